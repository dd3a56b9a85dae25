// An army's units seen as up to three groups (a champion, three other units and a ship
// each), the ship and passenger questions answered from that layout, reordering by drag and
// drop; and the questions about the combat armies that stand for the units of the two sides
// on a battle map, per unit (by combat index) and per group.

#include "armies/unit_group_operators.h"

#include <algorithm>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/army_kinds.h"
#include "armies/polymorph.h"
#include "armies/unit_rules.h"
#include "game/game.h"
#include "graphics/terrain_view.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Place in the UserProcTable of the script hook that MoveUnitInSelection runs after reordering.
constexpr int kArmyChangedSlot = 6;
constexpr int32_t kMaxHitPointsDataId = 47;  // UNITTYPE_MAX_HIT_POINTS
constexpr int32_t kCodeCR2 = 7;

// The army by a plain sprite id, else in the reading scope.
Army* LayoutArmy(Interpreter& in, int32_t id) {
    World* world = WorldOf(in);
    if (!world) return nullptr;
    if (Army* a = world->AsArmy(world->FindSprite(id, kSpriteArmy))) return a;
    return world->FindArmy(id, kFindReadScope | kFindLookOnly);
}

// The combat armies of the battle map in sprite order (first dynamic id to the highest).
template <class Visit>
void ForEachCombatArmy(World& world, Visit visit) {
    // The visitor returns true to end the walk and false to go on. The next army is looked up by
    // the id of the last one, not through its pointer.
    SpriteList& list = world.map().sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy))
        if (Army* a = world.AsArmy(list.GetSprite(id)))
            if (visit(*a)) return;
}

// ---- layouts ----

// army id -> last group
template <bool kSelection>
void op_getarmycontainers(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    Army* army = LayoutArmy(in, id);
    if (!army || !armies) {
        in.PushInt(0);
        return;
    }
    // The result is the last group's index, but the layout filled on the way matters as much: the
    // matching bitgetunit operator reads it afterwards. If the army is not found, the layout keeps
    // its former content.
    in.PushInt(BuildUnitGroups(*army, kSelection ? armies->selection_layout : armies->generic_layout));
}

// slot -> unit index
template <bool kSelection>
void op_bitgetunit(Interpreter& in) {
    int32_t slot;
    if (!in.PopInt(&slot)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    const UnitLayout* layout = armies ? (kSelection ? &armies->selection_layout : &armies->generic_layout) : nullptr;
    // Reads the layout as the last build left it and does not rebuild, so scripts call the
    // matching getarmycontainers operator first. A slot that is empty or out of range gives -1.
    in.PushInt(layout && slot >= 0 && slot < kLayoutSlots ? (*layout)[static_cast<size_t>(slot)] : -1);
}

// army -> count
void op_numunitgroups(Interpreter& in) {
    Army* army = PopArmy(in);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !armies) return;
    // BuildUnitGroups returns 0 for an empty army as well as for a single group, so the empty army
    // needs its own test.
    in.PushInt(army->unit_count == 0 ? 0 : BuildUnitGroups(*army, armies->generic_layout) + 1);
}

// army unit -> group position
void op_ui2gp(Interpreter& in) {
    int32_t unit;
    Army* army = PopArmyUnit(in, &unit);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !armies) return;
    int32_t group, position;
    // A failed search leaves 2 and 3 in the outputs, which would look like a real place; scripts
    // get -1 for both instead.
    if (!UnitIndexToGroupPosition(*army, armies->generic_layout, unit, &group, &position, true)) group = position = -1;
    in.PushInt(group);
    in.PushInt(position);
}

// army group position -> unit
void op_gp2ui(Interpreter& in) {
    int32_t group, position;
    if (!PopInts(in, group, position)) return;
    Army* army = PopArmy(in);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !armies) return;
    BuildUnitGroups(*army, armies->generic_layout);
    // Five slots per group: group 1, position 2 is slot 7. The product is 64-bit so that a huge
    // group number from a script cannot overflow before the range check.
    const int64_t slot = int64_t{group} * 5 + position;
    in.PushInt(slot >= 0 && slot < kLayoutSlots ? armies->generic_layout[static_cast<size_t>(slot)] : -1);
}

// army unit -> flag
void op_isboat(Interpreter& in) {
    int32_t unit;
    Army* army = PopArmyUnit(in, &unit);
    if (army) in.PushBool(army->units[static_cast<size_t>(unit)].IsShip(army->Types()));
}

// army -> count
void op_getnumboats(Interpreter& in) {
    if (Army* army = PopArmy(in)) in.PushInt(army->CountShips());
}

// army -> faith
void op_getshipfaith(Interpreter& in) {
    Army* army = PopArmy(in);
    if (!army) return;
    const UnitTypeTable* types = army->Types();
    // The first ship in unit order decides, even if the army has several.
    for (int32_t i = 0; i < army->unit_count; ++i)
        if (army->units[static_cast<size_t>(i)].IsShip(types)) {
            in.PushInt(army->units[static_cast<size_t>(i)].GetFaith(types));
            return;
        }
    platform::DebugOutput("no ship found!\r\n");
    in.PushInt(-1);
}

// army unit -> flag
void op_isshiphaspassenger(Interpreter& in) {
    int32_t unit;
    Army* army = PopArmyUnit(in, &unit);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !armies) return;
    const bool ship = army->units[static_cast<size_t>(unit)].IsShip(army->Types());
    // Uses the generic layout without building it, so the answer reflects the army for which it
    // was last built. A unit that is not in the layout counts as -1 and gives false.
    in.PushBool(ship && CountShipPassengers(armies->generic_layout, unit) > 0);
}

// army from to ->
void op_moveselectedunit(Interpreter& in) {
    int32_t from, to;
    if (!PopInts(in, from, to)) return;
    Army* army = PopArmy(in);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !armies || from == to) return;
    platform::DebugOutput("todo - CommandMoveSelectedUnit\r\n");
    // Both numbers are slots of the selection layout, not unit indices, so that layout must have
    // been built for this army beforehand.
    MoveUnitInSelection(*army, armies->selection_layout, from, to);
}

// ---- combat groups ----

// army -> count
void op_combat_numgroupinarmy(Interpreter& in) {
    Army* army = PopArmy(in);
    FixedArmies* armies = FixedArmiesOf(in);
    // Unlike numunitgroups this has no test for an empty army, which therefore counts as one
    // group.
    if (army && armies) in.PushInt(BuildUnitGroups(*army, armies->generic_layout) + 1);
}

// The live combat armies of the army's owner that stand for a unit of the group.
std::vector<Army*> GroupCombatArmies(Interpreter& in, Army& army, int32_t group, bool* in_range) {
    // Joins the two views of a battle: the layout gives the unit indices of the group, and a
    // combat army belongs to it when its combat_slot is one of them. `in_range` tells a group that
    // does not exist from one with no army left.
    std::vector<Army*> found;
    FixedArmies* armies = FixedArmiesOf(in);
    World* world = WorldOf(in);
    *in_range = false;
    if (!armies || !world) return found;
    const int32_t last = BuildUnitGroups(army, armies->generic_layout);
    if (group < 0 || group > last) return found;
    *in_range = true;
    // A copy, so the walk compares against the layout just built for this army, whatever happens
    // to the shared one.
    const UnitLayout layout = armies->generic_layout;
    const int32_t owner = army.owner;
    ForEachCombatArmy(*world, [&](Army& a) {
        if (a.owner != owner || (a.flags & kArmyDeath) || a.IsOutOfPlay() || a.IsGate()) return false;
        // Group 1 covers slots 5 to 9. The break adds an army only once, and a combat_slot of 255
        // never matches.
        for (int32_t p = 0; p < 5; ++p)
            if (layout[static_cast<size_t>(group * 5 + p)] == a.combat_slot && a.combat_slot != 255) {
                found.push_back(&a);
                break;
            }
        return false;
    });
    return found;
}

// army group procedure ->
void op_combat_enumgrouparmies(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (in.error_code) return;
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    int32_t group;
    if (!in.PopInt(&group)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    bool in_range;
    // The ids are collected before any script runs, so no army pointer is held while the procedure
    // may move or delete armies.
    std::vector<int32_t> ids;
    for (Army* a : GroupCombatArmies(in, *army, group, &in_range)) ids.push_back(a->id);
    for (int32_t id : ids) {
        in.PushInt(id);
        in.Execute(proc);
    }
}

// army group -> location
void op_combat_grouploc(Interpreter& in) {
    int32_t group;
    if (!in.PopInt(&group)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    bool in_range;
    const std::vector<Army*> found = GroupCombatArmies(in, *army, group, &in_range);
    // The first army found is the one with the lowest sprite id; with none left, or a group out of
    // range, the answer is -1.
    in.PushInt(found.empty() ? -1 : found.front()->location);
}

// The fixed attacker's owner is the player the tactical computer player runs for.
template <bool kMine>
void op_getmyarmy(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    const Army* attacker = armies ? armies->FixedArmyOfId(kAttackerArmyId) : nullptr;
    // If the attacker is not found, this is false, and the two operators answer as if the running
    // player were the defender.
    const bool attacker_is_running = attacker && attacker->owner == armies->combat_ai_player;
    in.PushInt(attacker_is_running == kMine ? kAttackerArmyId : kDefenderArmyId);
}

// The combat armies of the owner standing for the unit of that combat index.
template <class Visit>
void ForUnitCombatArmies(Interpreter& in, int32_t player, int32_t index, Visit visit) {
    World* world = WorldOf(in);
    if (!world) return;
    // Dead armies are passed on too; a visitor that wants only the living must test kArmyDeath
    // itself.
    ForEachCombatArmy(*world, [&](Army& a) {
        if (a.owner == player && a.combat_slot == index) visit(a);
        return false;
    });
}

// player index -> count
void op_militaryunitsremainingincombat(Interpreter& in) {
    int32_t player, index;
    if (!PopInts(in, player, index)) return;
    int32_t n = 0;
    ForUnitCombatArmies(in, player, index, [&](Army& a) { n += (a.flags & kArmyDeath) ? 0 : 1; });
    in.PushInt(n);
}

// player index -> percent
void op_getaveunithealth(Interpreter& in) {
    int32_t player, index;
    if (!PopInts(in, player, index)) return;
    // The living figures' hit points are set against the full strength of the whole unit, so
    // losses lower the result. With four figures of at most 10 points, of which three live with
    // 10, 5 and 5, it is 20 * 100 / 40 = 50.
    int64_t sum = 0, total = 0;
    bool have_total = false;
    ForUnitCombatArmies(in, player, index, [&](Army& a) {
        if ((a.flags & kArmyDeath) || a.unit_count == 0) return;
        Unit& u = a.units[0];
        const UnitTypeTable* types = a.Types();
        const UnitType* t = u.GetType(types);
        sum += u.hit_points;
        const int32_t most = EffectiveValueOr(u, types, kMaxHitPointsDataId, 0);
        // The full strength is taken once, from the first living figure that has a type, and not
        // summed over the figures.
        if (!have_total && t) {
            total = int64_t{most} * t->military_units;
            have_total = true;
        }
        // A polymorphed figure of a single-figure unit counts as one figure.
        const UnitContext context = a.MakeUnitContext(kArmyWrittenVersion);
        if (IsUnitPolymorphed(context, u)) {
            const UnitType* registered = types ? types->Get(OriginalUnitType(context, u)) : nullptr;
            // Without this, a lone champion turned into a type of four figures with 10 points each
            // would be measured against 40 instead of 10 and seem badly hurt at full health.
            if (registered && registered->military_units == 1) total = most;
        }
    });
    // -1 stands for no result, be it that no figure lives or that the full strength is unknown. It
    // also avoids the division by zero.
    in.PushInt(sum == 0 || total == 0 ? -1 : static_cast<int32_t>(sum * 100 / total));
}

// dataid player index -> value
void op_getavecombatunitdata(Interpreter& in) {
    int32_t data_id, player, index;
    if (!PopInts(in, data_id, player, index)) return;
    int64_t sum = 0, counted = 0;
    ForUnitCombatArmies(in, player, index, [&](Army& a) {
        if (a.unit_count == 0) return;
        int32_t v;
        // The whole value is tried first. Ids that exist only in 24.8, such as experience, come
        // through the second call and lose their fraction before the averaging: 384 (1.5) counts
        // as 1.
        if (EffectiveValue(a.units[0], a.Types(), data_id, &v)) {
            sum += v;
        } else if (EffectiveFixedValue(a.units[0], a.Types(), data_id, &v)) {
            sum += v >> 8;
        } else {
            return;
        }
        ++counted;
    });
    // Armies without the value do not enter the divisor, and if none has it the result is 0. Dead
    // figures are included.
    in.PushInt(counted ? static_cast<int32_t>(sum / counted) : 0);
}

// player index -> level
void op_getcombatunitlevel(Interpreter& in) {
    int32_t player, index;
    if (!PopInts(in, player, index)) return;
    int32_t best = 0;
    // GetUnitLevel is handed the interpreter, so the walk only gathers ids, and each army is
    // looked up afresh before its level is asked for.
    std::vector<int32_t> ids;
    ForUnitCombatArmies(in, player, index, [&](Army& a) { ids.push_back(a.id); });
    World* world = WorldOf(in);
    for (int32_t id : ids)
        if (Army* a = world ? world->AsArmy(world->FindSprite(id, kSpriteArmy)) : nullptr; a && a->unit_count > 0)
            best = std::max(best, GetUnitLevel(in, *a, id, 0));
    in.PushInt(best);
}

// player index -> army id
void op_unitindex2realarmy(Interpreter& in) {
    int32_t player, index;
    if (!PopInts(in, player, index)) return;
    int32_t found = -1;
    ForUnitCombatArmies(in, player, index, [&](Army& a) {
        // Keeps the first match in sprite order, dead or alive.
        if (found < 0) found = a.id;
    });
    in.PushInt(found);
}

// index ->
void op_centermilitaryunit(Interpreter& in) {
    int32_t index;
    if (!in.PopInt(&index)) return;
    Game* game = GameOf(in);
    FixedArmies* armies = FixedArmiesOf(in);
    World* world = WorldOf(in);
    App* app = in.host();
    if (!game || !armies || !world || !app) return;
    const int32_t local = app->LocalSelection().player;
    const Army* a = armies->FixedArmyOfId(kAttackerArmyId);
    const Army* d = armies->FixedArmyOfId(kDefenderArmyId);
    // Only a player who owns one of the two armies in this battle gets the view moved.
    if (local < 0 || (a->owner != local && d->owner != local)) return;
    const int32_t cell = GetPlayerArmiesCenter(*game, local, index);
    Map& map = world->map();
    TerrainView* view = map.hooks.view;
    if (cell < 0 || map.Width() <= 0 || !view) return;
    // The cell number is split into column and row: on a map 100 wide, cell 205 is column 5, row
    // 2.
    view->CenterOn(cell % map.Width(), cell / map.Width(), 320, 192);
    app->BlackRenderBuffer();
    app->Redraw(true);
}

// excluded excluded ignored player -> army id
void op_combat_playerdeadtarget(Interpreter& in) {
    // `ignored` is popped only to take its operand off the stack.
    int32_t a, b, ignored, player;
    if (!PopInts(in, a, b, ignored, player)) return;
    World* world = WorldOf(in);
    int32_t best = -1, best_class = 0;
    if (world)
        ForEachCombatArmy(*world, [&](Army& c) {
            if (c.owner != player || !(c.flags & kArmyDeath) || c.id == a || c.id == b) return false;
            const int32_t k = CombatTargetClass(c);
            // Class 0 is a leader, which nothing later should displace, so the walk ends here.
            if (k == 0) {
                best = c.id;
                return true;
            }
            // The lowest class wins and ties stay with the earlier army. Testing `best` first is
            // needed because best_class starts at 0, which no higher class would undercut.
            if (best < 0 || k < best_class) {
                best = c.id;
                best_class = k;
            }
            return false;
        });
    in.PushInt(best);
}

// excluded excluded ignored -> army id
void op_combat_deadtarget(Interpreter& in) {
    int32_t a, b, ignored;
    if (!PopInts(in, a, b, ignored)) return;
    World* world = WorldOf(in);
    int32_t found = -1;
    if (world)
        ForEachCombatArmy(*world, [&](Army& c) {
            if (!(c.flags & kArmyDeath) || c.id == a || c.id == b || c.unit_count == 0) return false;
            const UnitType* t = c.units[0].GetType(c.Types());
            if (!t || t->code == kCodeCR2) return false;
            // Overwritten at each match: a dead champion ends the walk at once, and without one
            // the last match in sprite order is the answer. Both sides' dead are considered.
            found = c.id;
            return c.units[0].HasChampionRecord();
        });
    in.PushInt(found);
}

// army -> army id
void op_combat_controltarget(Interpreter& in) {
    int32_t id;
    Army* army = PopArmy(in, &id);
    World* world = WorldOf(in);
    if (!army || !world) return;
    const int32_t level = army->unit_count > 0 ? GetUnitLevel(in, *army, id, 0) : 0;
    // As in the level operator, candidates are kept as ids while the levels are worked out, and
    // each is looked up again.
    std::vector<int32_t> candidates;
    ForEachCombatArmy(*world, [&](Army& c) {
        if (c.IsOutOfPlay() || c.unit_count == 0) return false;
        const UnitType* t = c.units[0].GetType(c.Types());
        if (t && t->code >= 4) candidates.push_back(c.id);
        return false;
    });
    int32_t found = -1;
    for (int32_t cid : candidates) {
        Army* c = world->AsArmy(world->FindSprite(cid, kSpriteArmy));
        // The target must be at least two levels lower: an army of level 5 can take one of level 3
        // but not of level 4. The first that fits in sprite order is used.
        if (c && c->unit_count > 0 && GetUnitLevel(in, *c, cid, 0) <= level - 2) {
            found = cid;
            break;
        }
    }
    in.PushInt(found);
}

// The layout operators work in pairs: getarmycontainers fills what selectionbitgetunit reads, and
// getgenericarmycontainers what genericbitgetunit reads. Mixing them reads the other layout.
constexpr OperatorEntry kUnitGroupOperators[] = {
    {"getarmycontainers", op_getarmycontainers<true>},
    {"getgenericarmycontainers", op_getarmycontainers<false>},
    {"selectionbitgetunit", op_bitgetunit<true>},
    {"genericbitgetunit", op_bitgetunit<false>},
    {"numunitgroups", op_numunitgroups},
    {"ui2gp", op_ui2gp},
    {"gp2ui", op_gp2ui},
    {"isboat?", op_isboat},
    {"getnumboats", op_getnumboats},
    {"getshipfaith", op_getshipfaith},
    {"isshiphaspassenger?", op_isshiphaspassenger},
    {"moveselectedunit", op_moveselectedunit},
    {"combat_numgroupinarmy", op_combat_numgroupinarmy},
    {"combat_enumgrouparmies", op_combat_enumgrouparmies},
    {"combat_grouploc", op_combat_grouploc},
    {"getmyarmy", op_getmyarmy<true>},
    {"getopponentarmy", op_getmyarmy<false>},
    {"militaryunitsremainingincombat", op_militaryunitsremainingincombat},
    {"getaveunithealth", op_getaveunithealth},
    {"getavecombatunitdata", op_getavecombatunitdata},
    {"getcombatunitlevel", op_getcombatunitlevel},
    {"unitindex2realarmy", op_unitindex2realarmy},
    {"centermilitaryunit", op_centermilitaryunit},
    {"combat_playerdeadtarget", op_combat_playerdeadtarget},
    {"combat_deadtarget", op_combat_deadtarget},
    {"combat_controltarget", op_combat_controltarget},
};

}  // namespace

// Deals the units in army order into groups of five slots: champion first, three others, ship
// last. `n` is the next slot to consider. Example: champion, two foot units, ship, champion fill
// slots 0, 1, 2, 4 and 5, slot 3 stays -1, and the result is 1. The result is 0 for an empty army
// too.
int32_t BuildUnitGroups(const Army& army, UnitLayout& layout) {
    layout.fill(-1);
    const UnitTypeTable* types = army.Types();
    int32_t n = 0;
    for (int32_t i = 0; i < army.unit_count; ++i) {
        const Unit& u = army.units[static_cast<size_t>(i)];
        // A champion after the start opens the next group even if the present one still has room,
        // since each group has a single champion slot.
        if (u.GetTypeChampionType(types) >= 0) {
            if (n == 0) {
                layout[0] = i;
                n = 1;
            } else if (n <= 5) {
                layout[5] = i;
                n = 6;
            } else {
                layout[10] = i;
                n = 11;
            }
        } else if (u.IsShip(types)) {
            if (n < 10) {
                // The ship closes its group: whatever room is left before it stays empty, and the
                // following unit starts in the next group.
                const int32_t slot = n <= 4 ? 4 : 9;
                layout[static_cast<size_t>(slot)] = i;
                n = slot + 1;
            } else {
                layout[14] = i;
                n = 15;
            }
        } else {
            // The ship slot is stepped over first and the champion slot second. In this order a
            // full group leads from 4 over 5 to 6, so four plain units without a champion land in
            // slots 1, 2, 3 and 6.
            if (n == 4 || n == 9 || n == 14) ++n;
            if (n == 0 || n == 5 || n == 10) ++n;
            // Once the third group is full, further plain units get no slot and cannot be found
            // through the layout.
            if (n < 15) layout[static_cast<size_t>(n++)] = i;
        }
    }
    // Since `n` is one past the last slot used, 5 still means group 0 and 10 still means group 1.
    return n <= 5 ? 0 : n <= 10 ? 1 : 2;
}

int UnitIndexToGroupPosition(const Army& army, UnitLayout& layout, int32_t unit, int32_t* group, int32_t* position,
                             bool rebuild) {
    if (rebuild) BuildUnitGroups(army, layout);
    // The position is capped at 3, so slot 8 and slot 9 both come back as group 1, position 3. A
    // unit without a slot yields 2 and 3 together with the return value 0.
    for (int32_t s = 0; s < kLayoutSlots; ++s)
        if (layout[static_cast<size_t>(s)] == unit) {
            *group = std::min(s / 5, 2);
            *position = std::min(s % 5, 3);
            return 1;
        }
    *group = 2;
    *position = 3;
    return 0;
}

// Counts the filled slots of the group in front of the ship: for a ship in slot 9 these are 5 to
// 8, the champion's included. The caller must make sure that the unit is a ship; -1 means it has
// no slot that could have four others before it.
int32_t CountShipPassengers(const UnitLayout& layout, int32_t unit) {
    int32_t slot = -1;
    for (int32_t s = 0; s < kLayoutSlots && slot < 0; ++s)
        if (layout[static_cast<size_t>(s)] == unit) slot = s;
    if (slot < 4 || slot > 14) return -1;
    int32_t n = 0;
    for (int32_t s = slot - 4; s < slot; ++s) n += layout[static_cast<size_t>(s)] >= 0 ? 1 : 0;
    return n;
}

void MoveUnitInSelection(Army& army, const UnitLayout& layout, int32_t from, int32_t to) {
    if (from < 0 || from >= kLayoutSlots) return;
    const int32_t u = layout[static_cast<size_t>(from)];
    if (!army.UnitAt(u)) return;
    int32_t target = -1;
    // The unit goes in front of the first occupied slot at or after `to`. If there is none, it
    // moves to the end of the army.
    for (int32_t s = std::max(to, 0); s < kLayoutSlots && target < 0; ++s)
        if (army.UnitAt(layout[static_cast<size_t>(s)])) target = layout[static_cast<size_t>(s)];
    auto first = army.units.begin();
    // The records move whole: every list and extension stays with its unit.
    if (target < 0) {
        std::rotate(first + u, first + u + 1, first + army.unit_count);
    } else if (u < target) {
        // Moving back shifts the units between one place forward. With A B C D, moving B in front
        // of D rotates B and C and gives A C B D, with D untouched.
        std::rotate(first + u, first + u + 1, first + target);
    } else if (u > target) {
        // Moving forward is the mirror case: taking D in front of B gives A D B C.
        std::rotate(first + target, first + u, first + u + 1);
    } else {
        // The unit would land where it already is, so neither the graphics nor the hook are
        // touched.
        return;
    }
    army.UpdateGraphics();
    Game* game = army.GetGame();
    App* app = game ? game->app() : nullptr;
    // The hook runs only for the local player's selected army, and after the units have moved, so
    // that the script sees the new order.
    if (app && app->interpreter && army.owner == app->LocalSelection().player && (army.flags & kArmySelected)) {
        const ScriptObject proc = app->UserProcTable[kArmyChangedSlot];
        if (!proc.is_null()) app->RunHookChecked(proc, 0, 0);
    }
}

// Ranks what an army is worth as a target, lower being better; op_combat_playerdeadtarget picks by
// it. The order of the tests matters: a leader who is a wizard is 0, not 1, and a flying warrior
// is 3, not 13. Without a unit or a type the result is -1.
int32_t CombatTargetClass(const Army& army) {
    if (army.unit_count == 0) return -1;
    const Unit& u = army.units[0];
    const UnitTypeTable* types = army.Types();
    const UnitType* t = u.GetType(types);
    if (!t) return -1;
    if (u.IsLeader()) return 0;
    const UnitExtension* c = u.ChampionRecord();
    if (c && c->kind == kExtensionWizard) return 1;
    if (c && c->kind == kExtensionThief) return 2;
    if (u.IsAirUnit(types)) return 3;
    if (u.IsMissileUnit(types)) return 4;
    if (c && c->kind == kExtensionWarrior) return 13;
    struct CodeClass {
        int32_t code, value;
    };
    static constexpr CodeClass kClasses[] = {
        {0, 18},  {2, 16},  {6, 20},  {7, 11},  {8, 10},  {9, 22},  {20, 14}, {21, 7},  {34, 7},  {22, 9},  {24, 5},
        {25, 5},  {26, 5},  {27, 21}, {28, 12}, {29, 12}, {30, 17}, {31, 15}, {32, 19}, {33, 8},  {35, 6},  {36, 6},
    };
    // Each code occurs once in the table, so the order of its entries has no effect. A code that
    // is not listed ranks last with 99.
    for (const CodeClass& k : kClasses)
        if (k.code == t->code) return k.value;
    return 99;
}

std::span<const OperatorEntry> UnitGroupOperators() { return kUnitGroupOperators; }

}  // namespace qorse
