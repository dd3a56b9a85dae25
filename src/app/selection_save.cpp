// The interfaces' section of a save game: for each of the eight Selection records, in index
// order, its first 784 bytes. The army list is kept as slots of (location, sprite id, unit
// bits); the record keeps its list count at 0 and a slot whose sprite id is -1 ends the list.
// The second list is reserved: it is written empty and read past.

#include <array>

#include "app/app.h"
#include "platform/record_io.h"

namespace qorse {

namespace {

constexpr size_t kSelectionRecordSize = 784;
constexpr int32_t kViewModeCount = 9;

void WriteEmptySlots(RecordWriter& out, int from) {
    for (int i = from; i < kSelectionListSize; ++i) {
        out.WriteI32(-1);
        out.WriteI32(-1);
        out.WriteI32(0);
    }
}

// One record into `s`; false when a field is out of its range.
bool ReadRecord(RecordReader& in, Selection* s) {
    in.ReadI32(&s->player);
    in.ReadI32(&s->brush_value);
    in.ReadI32(&s->brush_kind);
    in.ReadF32(&s->brush_elevation);
    in.Skip(4);  // the list count, which stays 0
    s->army_count = 0;
    bool listed = true;
    for (int i = 0; i < kSelectionListSize; ++i) {
        int32_t id = -1;
        in.Skip(4);  // location
        in.ReadI32(&id);
        in.Skip(4);  // unit bits
        if (id == -1) listed = false;
        if (listed) s->armies[static_cast<size_t>(s->army_count++)] = id;
    }
    in.Skip(4 + 12 * kSelectionListSize);  // the reserved list
    in.ReadI32(&s->view_mode);
    in.Skip(4);  // reserved
    in.ReadI32(&s->center_on_movement);
    for (int32_t& w : s->display_mode) in.ReadI32(&w);
    return !in.failed() && s->player >= -1 && s->player < kPlayerCount && s->view_mode >= 0 &&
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
        const int listed = s.army_count < 0 ? 0 : std::min(s.army_count, kSelectionListSize);
        for (int i = 0; i < listed; ++i) {
            out.WriteI32(-1);
            out.WriteI32(s.armies[static_cast<size_t>(i)]);
            out.WriteI32(-1);
        }
        WriteEmptySlots(out, listed);
        out.WriteI32(0);
        WriteEmptySlots(out, 0);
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
    Selections = read;
    // The game remembers the local flag apart, as `setcenteronmovement` set it last.
    Selections[0].center_on_movement = game.CenterOnMovement;
    return 1;
}

}  // namespace qorse
