// The interfaces' section of a save game: for each of the eight Selection records, in index
// order, its first 784 bytes. The second list of thirty slots is reserved: it is written
// empty and read past. The last move request and its time are not saved.

#include <array>

#include "app/app.h"
#include "platform/record_io.h"

namespace qorse {

namespace {

constexpr size_t kSelectionRecordSize = 784;
constexpr int32_t kViewModeCount = 9;

// One record into `s`; false when a field is out of its range.
bool ReadRecord(RecordReader& in, Selection* s) {
    in.ReadI32(&s->player);
    in.ReadI32(&s->brush_value);
    in.ReadI32(&s->brush_kind);
    in.ReadF32(&s->brush_elevation);
    in.Skip(4);  // the list count, which stays 0
    for (SelectionSlot& slot : s->slots) {
        in.ReadI32(&slot.location);
        in.ReadI32(&slot.sprite_id);
        in.ReadI32(&slot.unit_bits);
    }
    in.Skip(4 + 12 * kSelectionListSize);  // the reserved list
    in.ReadI32(&s->view_mode);
    in.Skip(4);  // reserved
    in.ReadI32(&s->center_on_movement);
    for (int32_t& w : s->display_mode) in.ReadI32(&w);
    return !in.failed() && s->player >= -1 && s->player < kPlayerCount && s->view_mode >= -1 &&
           s->view_mode < kViewModeCount;
}

}  // namespace

int App::SaveSelections(RecordWriter& out) const {
    for (const Selection& s : Selections) {
        out.WriteI32(s.player);
        out.WriteI32(s.brush_value);
        out.WriteI32(s.brush_kind);
        out.WriteF32(s.brush_elevation);
        out.WriteI32(0);
        for (const SelectionSlot& slot : s.slots) {
            out.WriteI32(slot.location);
            out.WriteI32(slot.sprite_id);
            out.WriteI32(slot.unit_bits);
        }
        out.WriteI32(0);
        for (int i = 0; i < kSelectionListSize; ++i) {
            out.WriteI32(-1);
            out.WriteI32(-1);
            out.WriteI32(0);
        }
        out.WriteI32(s.view_mode);
        out.WriteI32(-1);
        out.WriteI32(s.center_on_movement);
        for (int32_t w : s.display_mode) out.WriteI32(w);
    }
    return 1;
}

int App::LoadSelections(RecordReader& in) {
    if (!in.Holds(kSelections, kSelectionRecordSize)) return 0;
    std::array<Selection, kSelections> read = Selections;
    RecordReader check = in;
    for (Selection& s : read)
        if (!ReadRecord(check, &s)) return 0;
    in = check;
    // The marks on the map are not read back: the next switch of seat sets them.
    for (size_t i = 0; i < read.size(); ++i) {
        read[i].last_move = Selections[i].last_move;
        read[i].last_move_time = Selections[i].last_move_time;
    }
    Selections = read;
    // The game remembers the local flag apart, as `setcenteronmovement` set it last.
    Selections[0].center_on_movement = game.CenterOnMovement;
    return 1;
}

}  // namespace qorse
