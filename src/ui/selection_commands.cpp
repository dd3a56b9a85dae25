/*
 * Carries out the orders a player gives to a whole selection: moving it, releasing paused armies
 * and handling numbered groups in combat. MoveTo finds the target, then walks the slots and lets
 * TakesPart decide which armies obey. Armies in combat get a cell in a formation, which
 * PrepareFormation lays out beforehand by sorting the slots; the others send a path request unless
 * it repeats the last one. Slots hold ids, so each step looks its army up again and skips a slot
 * that yields none.
 */
#include "ui/selection_commands.h"

#include <algorithm>
#include <vector>

#include "armies/army.h"
#include "armies/army_messages.h"
#include "armies/unit_type.h"
#include "combat/combat_state.h"
#include "combat/order_replication.h"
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
    // An escort id alone isn't enough: once the escorting army can no longer be found, this one
    // counts as free and takes orders again.
    return a.escort >= 0 && app.game.FindArmy(a.escort, kFindWriteScope | kFindLookOnly);
}

void CentreOnCell(App& app, int32_t location) {
    WorldPart* world = app.game.world();
    int32_t column = 0, row = 0;
    if (world && world->LocationCell(location, &column, &row)) world->RecenterView(column, row, 320, 192);
}

}  // namespace

// The start cell isn't compared, so an army that has walked on since still counts as repeating its
// request. MoveTo renews the time only when it sends, so the window runs from the last request
// sent, not from the last click.
int IsRepeatedMoveRequest(const Selection& s, const PathRequestHead& r, uint32_t now) {
    const PathRequestHead& last = s.last_move;
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFF00 to 0x100 is
    // 0x200, or 512 ms.
    if (s.last_move_time == 0 || now - s.last_move_time > kRepeatWindowMs) return 0;
    const bool same = r.army == last.army && r.unit_mask == last.unit_mask && r.target == last.target &&
                      r.prisoner_mask == last.prisoner_mask && r.target_army == last.target_army &&
                      r.event_id == last.event_id;
    // A plan of the move already started counts as the same move; a start after a plan
    // does not.
    const bool mode = r.army_flags == last.army_flags || r.army_flags == (last.army_flags | kArmyPaused);
    return same && mode ? 1 : 0;
}

namespace {

constexpr uint32_t kSpriteFlagStandTogether = 0x40;  // a terrain sprite all armies stand on
constexpr int kFormationRowSize = 6;
constexpr int32_t kSoundMove = 24;

// The rank of the army's first unit type in a formation: the front line first, the shooters
// and the mounted behind it; -1 for a code outside the table or no type.
int32_t FormationRank(const Army& a) {
    const Unit* u = a.UnitAt(0);
    const UnitType* t = u ? u->GetType(a.Types()) : nullptr;
    if (!t) return -1;
    switch (t->code) {
    case 14: case 15: return 0;
    case 0: case 2: case 4: case 6: case 7: case 8: case 11: case 19: case 20: return 1;
    case 1: case 33: return 2;
    case 3: case 5: case 10: case 12: case 13: case 21: case 34: return 3;
    case 9: case 16: case 17: case 18: return 4;
    // Codes 22 to 32 share rank 1. The -1 for the rest sorts before rank 0, so such armies form
    // the first row.
    default: return t->code >= 22 && t->code <= 32 ? 1 : -1;
    }
}

// The low byte is read as signed, so 255 becomes -1 and sorts ahead of unit 0.
int32_t CombatUnitIndex(const Army& a) { return static_cast<int8_t>(a.combat_slot); }

bool HasChampion(const Army& a) {
    for (int32_t i = 0; i < a.unit_count; ++i)
        if (a.UnitAt(i)->HasChampionRecord()) return true;
    return false;
}

// The armies of the seat that a move to the target commands.
bool TakesPart(App& app, const Selection& s, Army* a, int32_t target) {
    if (!a || a->owner != s.player || IsPrisonerArmy(app, *a)) return false;
    // On the strategic map armies obey only during their owner's turn; elsewhere the turn doesn't
    // matter.
    if (a->IsOnStrategicMap() && a->owner != app.game.CurrentPlayer) return false;
    return a->location != target && !(a->flags & kArmyDetectThief);
}

// What the combat screen's move prepares before the first army is placed.
struct Formation {
    bool together = false;  // every army goes to the target itself
    // The mean cell of the armies taking part, -1 when there are none.
    int32_t centre = -1;
    // The row of each slot, by slot index, or -1 for a slot that takes no part. Reordering the
    // slots afterwards would make it wrong.
    std::vector<int> row_of = std::vector<int>(kSelectionListSize, -1);
    std::vector<int> row_size;
    // How many armies of each row have had their place worked out, which is also the next one's
    // offset along the row.
    std::vector<int> placed;
    // Set by the first army ordered and then shared, so that the whole formation faces one way.
    int32_t facing = -1;
    CityWalls* walls = nullptr;  // in a siege
    bool inside_walls = false;
    int32_t free_cells = 0;
    int32_t next_free = 0;
};

// This reorders the selection itself, so the first slot, and with it the army CurrentArmy returns,
// may change.
void SortByFormationOrder(App& app, Selection& s) {
    // Slots without an army last; then the rank, the unit of the combined army and the id.
    std::stable_sort(s.slots.begin(), s.slots.end(), [&app](const SelectionSlot& x, const SelectionSlot& y) {
        const Army* a = AnyArmy(app, x.sprite_id);
        const Army* b = AnyArmy(app, y.sprite_id);
        // Two empty slots compare as equal, which the sort needs for a consistent order.
        if (!a || !b) return a && !b;
        if (FormationRank(*a) != FormationRank(*b)) return FormationRank(*a) < FormationRank(*b);
        if (CombatUnitIndex(*a) != CombatUnitIndex(*b)) return CombatUnitIndex(*a) < CombatUnitIndex(*b);
        return a->id < b->id;
    });
}

Formation PrepareFormation(App& app, Selection& s, Map& map, int32_t target) {
    Formation f;
    const Sprite* place = map.SpriteAt(target, kSpriteTree);
    f.together = place && (place->flags & kSpriteFlagStandTogether);
    // Has to come before the loop, which compares neighbouring armies and records rows by slot
    // index.
    SortByFormationOrder(app, s);
    int64_t sum_x = 0, sum_y = 0;
    int n = 0;
    const Army* previous = nullptr;
    for (int i = 0; i < kSelectionListSize; ++i) {
        Army* a = SlotArmy(app, s, i);
        if (!TakesPart(app, s, a, target)) continue;
        sum_x += a->location % map.Width();
        sum_y += a->location / map.Width();
        ++n;
        // A row closes at six armies, but never in the middle of a combined unit. If units of four
        // and five armies share a rank, the second starts when the row holds four and stays whole,
        // making a row of nine; the next unit opens a new row.
        const bool new_row = !previous || FormationRank(*a) != FormationRank(*previous) ||
                             (f.row_size.back() >= kFormationRowSize && CombatUnitIndex(*a) != CombatUnitIndex(*previous));
        if (new_row) f.row_size.push_back(0);
        f.row_of[static_cast<size_t>(i)] = static_cast<int>(f.row_size.size()) - 1;
        ++f.row_size.back();
        previous = a;
    }
    f.placed.assign(f.row_size.size(), 0);
    // Whole-number means: cells (10,4) and (13,5) give (11,4).
    if (n > 0) f.centre = map.LocationIndex(static_cast<int32_t>(sum_x / n), static_cast<int32_t>(sum_y / n));
    auto* combat = dynamic_cast<CombatState*>(app.game.combat());
    if (combat && combat->CombatKind() == kCombatKindSiege) {
        f.walls = &combat->walls;
        uint32_t flags = 0;
        f.inside_walls = map.GetLocationFlags(target, &flags) && (flags & kLocInsideWalls);
        // The cells found stay in the walls object, and OrderCombatMove takes them one by one; at
        // most one is needed per army.
        if (f.inside_walls) f.free_cells = f.walls->CollectFreeCellsInside(map, target, n);
    }
    return f;
}

// The army's cell in its row of the formation, its move order and the marker on its cell.
void OrderCombatMove(App& app, Selection& s, Map& map, Formation& f, int slot, Army& a, int32_t target) {
    if (f.facing < 0)
        f.facing = f.centre == target || f.centre < 0 ? a.facing : map.DirectionTo(f.centre, target);
    const int32_t facing = f.facing >= 0 && f.facing <= 7 ? f.facing : 0;
    int32_t cell = target;
    const int row = f.row_of[static_cast<size_t>(slot)];
    if (!f.together && row >= 0) {
        const auto step = [&](int32_t direction, int times) {
            // Adding 8 keeps the direction from going negative: facing 0 minus 2 becomes 6.
            for (int k = 0; k < times; ++k) cell = map.StepIfPassable(cell, (direction + 8) % 8, a.movement_classes);
        };
        // Each row stands two steps behind the one before. The army then goes half the row's
        // length to one side and its own number of places back: in a row of six the offsets run
        // from -3 to +2, as long as no step is blocked.
        step(facing + 4, 2 * row);
        step(facing - 2, f.row_size[static_cast<size_t>(row)] / 2);
        step(facing + 2, f.placed[static_cast<size_t>(row)]++);
    }
    // Only the primary army answers, so a large selection doesn't speak with many voices.
    if (&a == GetPrimaryArmy(app, s)) PlayAcknowledgeSound(app, a, kSoundMove);
    const bool champions_only = app.MilitarySelectionMode == 1;
    if (!f.walls) {
        if (champions_only && !HasChampion(a)) return;
        OrderMoveTo(app.game, a.id, cell);
    } else {
        if (a.IsGate() || (champions_only && !HasChampion(a))) return;
        // Inside the walls a collected free cell replaces the place in the formation. Once these
        // run out, the remaining armies keep their formation cells.
        if (f.inside_walls && f.next_free < f.free_cells) {
            const int32_t free = f.walls->GetCollectedCell(f.next_free++);
            if (map.ValidLocation(free)) cell = free;
        }
        if (app.NetworkGame)
            OrderMoveTo(app.game, a.id, cell);
        else
            OrderFindMoveTo(app.game, a.id, cell);
    }
    if (s.view_mode == kCombatScreen)
        if (auto* ui = dynamic_cast<Interface*>(app.services.ui)) ui->path_display.ShowTargetBall(cell, a.id);
}

}  // namespace

// With `cells` set, x and y are a map cell, otherwise a screen point. The result is 1 when at
// least one army took part, even if its request was dropped as a repeat.
int MoveTo(App& app, Selection& s, int32_t x, int32_t y, int aim, int at_once, int cells) {
    Map* map = app.game.GetMap();
    if (!map) return 0;
    const int32_t target = cells ? (map->LocationCount() > 0 ? map->LocationIndex(x, y) : -1) : TargetLocationAt(app, x, y);
    if (!map->ValidLocation(target)) return 0;
    int32_t aimed_at = -1;
    if (aim && !cells) ArmyUnder(app, map->SpriteIdAtScreen(x, y), &aimed_at);
    // Only an army with its own sprite on the map can be aimed at; otherwise the order becomes a
    // plain move to the place.
    if (aimed_at != -1 && !app.game.FindSprite(aimed_at, kSpriteArmy)) aimed_at = -1;
    Formation formation;
    // Under another view the formation keeps its defaults: with no row, an army in combat is sent
    // to the target cell itself.
    if (s.view_mode == kCombatScreen) formation = PrepareFormation(app, s, *map, target);
    int commanded = 0;
    for (int i = 0; i < kSelectionListSize; ++i) {
        Army* a = SlotArmy(app, s, i);
        if (!TakesPart(app, s, a, target)) continue;
        ++commanded;
        SelectionSlot& slot = s.slots[static_cast<size_t>(i)];
        if (a->IsInCombat()) {
            OrderCombatMove(app, s, *map, formation, i, *a, target);
            slot.unit_bits = 0;
            continue;
        }
        PathRequestHead head;
        head.army = slot.sprite_id;
        head.target_army = aim ? aimed_at : -1;
        // No bits set means the whole army; a value of 5 would move only units 0 and 2.
        head.unit_mask = slot.unit_bits == 0 ? 0xffffffffu : static_cast<uint32_t>(slot.unit_bits);
        head.step_count = 0;
        head.start = a->location;
        head.target = target;
        head.army_flags = 0;
        if (aimed_at != -1) head.army_flags |= kArmyLongMove;
        // Without `at_once` the move is only planned, and the army waits until it is unpaused.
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
        // The unit choice is used up by the order, even when the request was a repeat, so the next
        // order addresses the whole army again.
        slot.unit_bits = 0;
    }
    return commanded > 0 ? 1 : 0;
}

int UnpauseArmy(App& app, int32_t army) {
    if (army < 0 || !app.game.FindArmy(army, kFindWriteScope | kFindLookOnly)) return 0;
    return SendUnpauseArmy(app.game, army);
}

int UnpauseCurrentArmy(App& app, Selection& s) { return UnpauseArmy(app, CurrentArmyId(app, s)); }

// Works by player and not by slot, so armies outside the selection are released too.
int UnpauseAllArmies(App& app, Selection& s) { return SendUnpauseAllArmies(app.game, s.player); }

int HandleCombatGroupKey(App& app, Selection& s, int32_t key) {
    if (s.view_mode != kCombatScreen) return 0;
    const int32_t range = key / 1000;
    // The thousands choose the action and the last digit the group: 1007 assigns the selection to
    // group 7, 2007 recalls it and centres the view, 3007 adds it to the selection, and 4007
    // recalls it without moving the view.
    if (key < 1000 || key > 4009 || key % 1000 > 9) return 0;
    const uint8_t group = static_cast<uint8_t>(key % 10);
    WorldPart* world = app.game.world();
    std::vector<Army*> own;
    // Without a world the list stays empty, so the code below uses `world` only when there is one.
    for (int32_t id = world ? world->NextArmyId(-1) : -1; id >= 0; id = world->NextArmyId(id))
        if (!app.game.FindSprite(id, kSpriteArmy)) {
            continue;
        } else if (Army* a = app.game.FindArmy(id, kFindSpriteArmy | kFindLookOnly); a && a->owner == s.player) {
            own.push_back(a);
        }
    if (range == 1) {
        // Former members lose the digit first; done after the next loop, this would wipe the new
        // assignment. An army holds one digit, so joining this group takes it out of any other.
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
            // The mark is cleared before the filter, and a full selection skips on instead of
            // ending the loop, so that own armies left out still lose their mark.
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
                // A slot can be taken when it is empty or its army is another player's or out of
                // play. If no slot qualifies, the group's army is left out.
                if (held && held->owner == s.player && !held->IsOutOfPlay()) continue;
                s.slots[static_cast<size_t>(i)] = SelectionSlot{a->location, a->id, 0};
                a->flags |= kArmySelected;
                break;
            }
        }
    }
    // Runs last, when slots and marks are settled, and also when the group turned out to be empty.
    // Assigning a group returns earlier, since it leaves the selection as it was.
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
    // The result is dropped, so a script can't tell whether the key was accepted.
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
