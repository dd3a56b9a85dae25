/*
 * Turns mouse messages into map editing in one of two ways. With an edit procedure set, OnMouse
 * stores the event through Note, Classify names the gesture from the recent kinds and times, and
 * the procedure runs; its geteditdata calls reach GetData, which classifies the same records
 * again. Without a procedure or an interpreter, Paint sends terrain or elevation changes while a
 * button is down. Start has to come first, as it turns the input on and clears the records.
 */
#include "ui/edit_input.h"

#include <cmath>

#include "app/app.h"
#include "game/game.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/operand_pop.h"
#include "ui/interface.h"
#include "ui/selection.h"
#include "world/map.h"
#include "world/sprite.h"

namespace qorse {

namespace {

constexpr uint32_t kClickMs = 500;
constexpr int32_t kBrushElevation = 1;

int32_t CellUnder(const Map& map, int32_t x, int32_t y) {
    int32_t fractions[2];
    return map.ScreenToMapPoint(x, y, fractions);
}

}  // namespace

void EditInput::Start() {
    on = 1;
    previous_kind = last_kind = -1;
    records.fill(Record{});
    press_index = release_index = kNone;
}

void EditInput::Note(int kind, uint32_t time, int32_t x, int32_t y, int32_t location, int32_t sprite) {
    // Moves must not push the press out of previous_kind: press, move, move leaves it at the
    // press, so the second move still reads as dragging.
    if (last_kind != kMove) previous_kind = last_kind;
    last_kind = kind;
    records[static_cast<size_t>(kind)] = Record{time, x, y, location, sprite};
}

int32_t EditInput::Classify() {
    // A gesture without a press or release leaves that index at kNone. OnMouse never writes that
    // record, so its sprite and screen coordinates read -1 in GetData.
    press_index = release_index = kNone;
    auto release = [&](int press, int rel, int32_t click, int32_t complete) {
        press_index = press;
        release_index = rel;
        Record& p = records[static_cast<size_t>(press)];
        const Record& r = records[static_cast<size_t>(rel)];
        // With no press recorded since Start, the release stands in for it and counts as a click.
        // The copy gives the script a press position, and a second Classify then sees a gap of 0
        // and answers click again.
        if (p.time == 0) {
            p = r;
            return click;
        }
        // Unsigned subtraction stays right when the tick counter wraps. A press at 10000 released
        // at 10499 is a click (499 < 500), at 10500 a completed drag; the distance moved plays no
        // part.
        return r.time - p.time < kClickMs ? click : complete;
    };
    switch (last_kind) {
        case kLeftRelease: return release(kLeftPress, kLeftRelease, EDITMODE_LEFT_CLICK, EDITMODE_LEFT_DRAG_COMPLETE);
        case kRightRelease:
            return release(kRightPress, kRightRelease, EDITMODE_RIGHT_CLICK, EDITMODE_RIGHT_DRAG_COMPLETE);
        case kMove:
            if (previous_kind == kLeftPress) {
                press_index = kLeftPress;
                return EDITMODE_LEFT_DRAGGING;
            }
            if (previous_kind == kRightPress) {
                press_index = kRightPress;
                return EDITMODE_RIGHT_DRAGGING;
            }
            return EDITMODE_MOVE_WHILE_UP;
        // A press alone is no gesture yet: it is stored, but runs no procedure and makes GetData
        // answer -1.
        default: return EDITMODE_NOTHING;
    }
}

int32_t EditInput::GetData(int32_t selector, int32_t map_width) {
    const int32_t kind = Classify();
    if (kind == EDITMODE_NOTHING) return -1;
    const Record& down = records[static_cast<size_t>(press_index)];
    const Record& up = records[static_cast<size_t>(release_index)];
    const Record& move = records[kMove];
    // Locations count cells row by row: with width 100, location 205 is x 5, y 2. Width 0 stands
    // for no map and must not reach the division.
    auto tx = [&](const Record& r) { return map_width > 0 ? r.location % map_width : -1; };
    auto ty = [&](const Record& r) { return map_width > 0 ? r.location / map_width : -1; };
    switch (selector) {
        case 0: return kind;
        case 1: return down.sprite;
        case 2: return up.sprite;
        case 3: return move.sprite;
        case 4: return tx(down);
        case 5: return ty(down);
        case 6: return tx(up);
        case 7: return ty(up);
        case 8: return tx(move);
        case 9: return ty(move);
        case 10: return down.x;
        case 11: return down.y;
        case 12: return up.x;
        case 13: return up.y;
        case 14: return move.x;
        case 15: return move.y;
        default: return -1;
    }
}

void EditInput::Paint(App& app, uint32_t message, int32_t x, int32_t y) {
    Map* map = app.game.GetMap();
    auto* ui = dynamic_cast<Interface*>(app.services.ui);
    Selection& local = app.LocalSelection();
    const bool elevation = local.brush_kind == kBrushElevation;
    auto paint = [&](int32_t location) {
        if (location < 0) return;
        if (elevation) app.game.SendPaintElevation(location, local.brush_value, local.brush_elevation);
        else app.game.SendPaintTerrain(location, local.brush_value);
    };
    const int32_t location = map ? CellUnder(*map, x, y) : -1;
    switch (message) {
        case platform::kMessageMouseMove:
            if (ui && (ui->mouse.left_held || ui->mouse.right_held)) {
                // Moves within one cell send nothing. Off the map location is -1, so coming back
                // to the same cell paints it again.
                if (location != last_painted) {
                    last_painted = location;
                    paint(location);
                }
                ui->UpdateEdgeScroll(x, y);
            }
            break;
        case platform::kMessageLeftDown:
        case platform::kMessageRightDown:
            last_painted = location;
            // The button picks the sign: a brush of 0.5 sends 0.5 on the left and -0.5 on the
            // right. It is stored before paint reads it, and the moves of the drag reuse it.
            if (elevation) {
                const float amount = std::fabs(local.brush_elevation);
                local.brush_elevation = message == platform::kMessageLeftDown ? amount : -amount;
            }
            paint(location);
            break;
        case platform::kMessageLeftUp:
        case platform::kMessageRightUp:
            last_painted = -1;
            break;
        default: break;
    }
}

int EditInput::OnMouse(App& app, uint32_t message, int32_t x, int32_t y) {
    if (!on) return 0;
    const ScriptObject proc = app.UserProcTable[22];
    // Painting answers 0 because nothing was recorded; the path below answers 1 even for a press
    // that runs no procedure.
    if (!(app.interpreter && proc.is_proc())) {
        Paint(app, message, x, y);
        return 0;
    }
    int kind;
    switch (message) {
        case platform::kMessageMouseMove: kind = kMove; break;
        case platform::kMessageLeftDown: kind = kLeftPress; break;
        case platform::kMessageLeftUp: kind = kLeftRelease; break;
        case platform::kMessageRightDown: kind = kRightPress; break;
        case platform::kMessageRightUp: kind = kRightRelease; break;
        default: return 0;
    }
    Map* map = app.game.GetMap();
    const int32_t location = map ? CellUnder(*map, x, y) : -1;
    int32_t sprite = map ? map->SpriteIdAtScreen(x, y) : -1;
    if (sprite >= 0) selection::ArmyUnder(app, sprite, &sprite);
    Note(kind, platform::TickCount(), x, y, location, sprite);
    if (Classify() != EDITMODE_NOTHING) app.interpreter->Execute(proc);
    return 1;
}

// ---------------------------------------------------------------- operators

namespace {

void op_geteditdata(Interpreter& in) {
    int32_t selector;
    if (!in.PopInt(&selector)) return;
    Interface* ui = InterfaceOf(in);
    Game* g = GameOf(in);
    Map* map = g ? g->GetMap() : nullptr;
    // A missing map passes width 0, which turns the cell selectors into -1 but leaves the others
    // working.
    in.PushInt(ui ? ui->edit_input.GetData(selector, map ? map->Width() : 0) : -1);
}

void op_spritetype(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Game* g = GameOf(in);
    Map* map = g ? g->GetMap() : nullptr;
    const Sprite* s = map ? map->sprites.GetSprite(id) : nullptr;
    in.PushInt(s ? s->type : -1);
}

constexpr OperatorEntry kEditInputOperators[] = {
    {"geteditdata", op_geteditdata},
    {"spritetype", op_spritetype},
};

}  // namespace

std::span<const OperatorEntry> EditInputOperators() { return kEditInputOperators; }

}  // namespace qorse
