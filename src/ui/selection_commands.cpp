#include "ui/selection_commands.h"

#include <vector>

#include "armies/army.h"
#include "armies/army_messages.h"
#include "game/game.h"
#include "platform/clock.h"
#include "script/operand_pop.h"
#include "ui/interface.h"
#include "ui/selection.h"
#include "world/map.h"

namespace qorse {

namespace selection {

namespace {

constexpr uint32_t kRepeatWindowMs = 5000;

Army* SlotArmy(App& app, const Selection& s, int i) {
    return AnyArmy(app, s.SlotId(i));
}

bool IsPrisonerArmy(App& app, Army& a) {
    return a.escort >= 0 && app.game.FindArmy(a.escort, kFindWriteScope | kFindLookOnly);
}

void CentreOnCell(App& app, int32_t location) {
    WorldPart* world = app.game.world();
    int32_t column = 0, row = 0;
    if (world && world->LocationCell(location, &column, &row)) world->RecenterView(column, row, 320, 192);
}

}  // namespace

int IsRepeatedMoveRequest(const Selection& s, const PathRequestHead& r, uint32_t now) {
    const PathRequestHead& last = s.last_move;
    if (s.last_move_time == 0 || now - s.last_move_time > kRepeatWindowMs) return 0;
    const bool same = r.army == last.army && r.unit_mask == last.unit_mask && r.target == last.target &&
                      r.prisoner_mask == last.prisoner_mask && r.target_army == last.target_army &&
                      r.event_id == last.event_id;
    // A plan of the move already started counts as the same move; a start after a plan
    // does not.
    const bool mode = r.army_flags == last.army_flags || r.army_flags == (last.army_flags | kArmyPaused);
    return same && mode ? 1 : 0;
}

int MoveTo(App& app, Selection& s, int32_t x, int32_t y, int aim, int at_once, int cells) {
    Map* map = app.game.GetMap();
    if (!map) return 0;
    const int32_t target = cells ? (map->LocationCount() > 0 ? map->LocationIndex(x, y) : -1) : TargetLocationAt(app, x, y);
    if (!map->ValidLocation(target)) return 0;
    int32_t aimed_at = -1;
    if (aim && !cells) ArmyUnder(app, map->SpriteIdAtScreen(x, y), &aimed_at);
    if (aimed_at != -1 && !app.game.FindSprite(aimed_at, kSpriteArmy)) aimed_at = -1;
    int commanded = 0;
    for (int i = 0; i < kSelectionListSize; ++i) {
        Army* a = SlotArmy(app, s, i);
        if (!a || a->owner != s.player || IsPrisonerArmy(app, *a)) continue;
        if (a->IsOnStrategicMap() && a->owner != app.game.CurrentPlayer) continue;
        if (a->location == target || (a->flags & kArmyDetectThief)) continue;
        ++commanded;
        SelectionSlot& slot = s.slots[static_cast<size_t>(i)];
        if (a->IsInCombat()) {
            // Tactical moves are orders of the combat layer, which gives them their cells.
            slot.unit_bits = 0;
            continue;
        }
        PathRequestHead head;
        head.army = slot.sprite_id;
        head.target_army = aim ? aimed_at : -1;
        head.unit_mask = slot.unit_bits == 0 ? 0xffffffffu : static_cast<uint32_t>(slot.unit_bits);
        head.step_count = 0;
        head.start = a->location;
        head.target = target;
        head.army_flags = 0;
        if (aimed_at != -1) head.army_flags |= kArmyLongMove;
        if (!at_once && s.view_mode != kCombatScreen && s.view_mode != kFaithSelectScreen)
            head.army_flags |= kArmyPaused;
        head.event_id = -1;
        head.prisoner_mask = 0;
        const uint32_t now = platform::TickCount();
        if (!IsRepeatedMoveRequest(s, head, now)) {
            app.game.SendFindMove(head, 0);
            s.last_move = head;
            // A time of 0 means "none": a request at that very tick still counts.
            s.last_move_time = now == 0 ? 1 : now;
        }
        slot.unit_bits = 0;
    }
    return commanded > 0 ? 1 : 0;
}

int UnpauseArmy(App& app, int32_t army) {
    if (army < 0 || !app.game.FindArmy(army, kFindWriteScope | kFindLookOnly)) return 0;
    return SendUnpauseArmy(app.game, army);
}

int UnpauseCurrentArmy(App& app, Selection& s) { return UnpauseArmy(app, CurrentArmyId(app, s)); }

int UnpauseAllArmies(App& app, Selection& s) { return SendUnpauseAllArmies(app.game, s.player); }

int HandleCombatGroupKey(App& app, Selection& s, int32_t key) {
    if (s.view_mode != kCombatScreen) return 0;
    const int32_t range = key / 1000;
    if (key < 1000 || key > 4009 || key % 1000 > 9) return 0;
    const uint8_t group = static_cast<uint8_t>(key % 10);
    WorldPart* world = app.game.world();
    std::vector<Army*> own;
    for (int32_t id = world ? world->NextArmyId(-1) : -1; id >= 0; id = world->NextArmyId(id))
        if (!app.game.FindSprite(id, kSpriteArmy)) {
            continue;
        } else if (Army* a = app.game.FindArmy(id, kFindSpriteArmy | kFindLookOnly); a && a->owner == s.player) {
            own.push_back(a);
        }
    if (range == 1) {
        for (Army* a : own)
            if (!a->IsOutOfPlay() && a->group_digit == group) a->group_digit = 255;
        for (int i = 0; i < kSelectionListSize; ++i)
            if (Army* a = SlotArmy(app, s, i); a && a->owner == s.player) a->group_digit = group;
        return 1;
    }
    if (range == 2 || range == 4) {
        for (SelectionSlot& slot : s.slots) slot = SelectionSlot{};
        int n = 0;
        int64_t sum_x = 0, sum_y = 0;
        for (Army* a : own) {
            a->flags &= ~kArmySelected;
            a->draw_flags |= kDrawDirty;
            if (a->IsOutOfPlay() || a->group_digit != group || n >= kSelectionListSize) continue;
            a->flags |= kArmySelected;
            s.slots[static_cast<size_t>(n++)] = SelectionSlot{a->location, a->id, 0};
            int32_t cx = 0, cy = 0;
            if (world->LocationCell(a->location, &cx, &cy)) {
                sum_x += cx;
                sum_y += cy;
            }
        }
        if (range == 2 && n > 0) {
            CentreOnCell(app, world->CellLocation(static_cast<int32_t>(sum_x / n), static_cast<int32_t>(sum_y / n)));
            app.BlackRenderBuffer();
            app.Redraw(true, false);
        }
    } else if (range == 3) {
        for (Army* a : own) {
            if (a->IsOutOfPlay() || a->group_digit != group || s.Holds(a->id)) continue;
            for (int i = 0; i < kSelectionListSize; ++i) {
                Army* held = SlotArmy(app, s, i);
                if (held && held->owner == s.player && !held->IsOutOfPlay()) continue;
                s.slots[static_cast<size_t>(i)] = SelectionSlot{a->location, a->id, 0};
                a->flags |= kArmySelected;
                break;
            }
        }
    }
    RunUserProc(app, kProcSelectArmy);
    return 1;
}

}  // namespace selection

namespace {

void op_startattackmode(Interpreter& in) {
    if (Interface* ui = InterfaceOf(in)) ui->SetOrderMode(kOrderModeAttack);
}

void op_unpauseallarmies(Interpreter& in) {
    if (App* app = HostOf(in)) selection::UnpauseAllArmies(*app, app->LocalSelection());
}

void op_handlecombatgroupkey(Interpreter& in) {
    int32_t key;
    if (!in.PopInt(&key)) return;
    if (App* app = HostOf(in)) selection::HandleCombatGroupKey(*app, app->LocalSelection(), key);
}

constexpr OperatorEntry kSelectionCommandOperators[] = {
    {"startattackmode", op_startattackmode},
    {"unpauseallarmies", op_unpauseallarmies},
    {"handlecombatgroupkey", op_handlecombatgroupkey},
};

}  // namespace

std::span<const OperatorEntry> SelectionCommandOperators() { return kSelectionCommandOperators; }

}  // namespace qorse
