// The orders that brain procedures give armies on the world map: long moves toward
// locations, sprites and enemies, merges of two armies (at a meeting place when they cannot
// reach each other), short moves, stepping away from a point, toward or out of a location,
// and landing a boat's passengers. Every move is a path request (FIND_MOVE) of the army; the
// merge goes out as NETMERGE, so that every computer merges the armies at one tick.

#include <cstdio>
#include <mutex>
#include <span>

#include "ai/computer_players.h"
#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "game/game_settings.h"
#include "platform/debug_output.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Turns script orders into path requests. An operator pops its operands, last argument first,
// finds the armies, checks the destination and calls Request with the flags that tell a long move,
// a merge or an attack apart. A unit mask says which units go, and a negative event means that
// none is wanted. Connected and Reaches judge whole journeys by continent and ocean, while
// MayEnter and EnterableNear judge single cells. Only op_merge goes another way: it sends a
// network message and changes no army itself.
constexpr uint32_t kAllUnits = 0xffffffffu;
constexpr uint32_t kClassLand = 0x40000;
constexpr uint32_t kClassWater = 0x80000;
constexpr uint32_t kClassAir = 0x100000;

// The landing directions, relative to the boat's facing: ahead first, then alternately
// nearer the bow, the stern last.
constexpr int32_t kLandingOffsets[] = {0, 7, 1, 6, 2, 5, 4, 3};

// Uses the write scope, unlike the estimate operators, because the army found is about to be given
// orders.
Army* FindArmy(World* world, int32_t id) { return world ? world->FindArmy(id, kFindWriteScope) : nullptr; }

Sprite* FindAnySprite(World* world, int32_t id) { return world ? world->map().sprites.GetSprite(id) : nullptr; }

bool ValidLocation(World* world, int32_t location) { return world && world->map().ValidLocation(location); }

// Event 0 is a real event and sets the flag; only negative numbers mean that there is none.
uint32_t EventFlags(int32_t event) { return event >= 0 ? kArmyEventAtDestination : 0; }
// Merges announce themselves through a flag of their own, so EventFlags must not be used for them.
uint32_t MergeFlags(int32_t event) {
    return kArmyLongMove | kArmyMergeAtDestination | (event >= 0 ? kArmyMergeEvent : 0);
}

// Drops the result of RequestMove. An operator that has to tell the script whether the move was
// accepted calls RequestMove itself, as op_moveaway does.
void Request(Army& army, int32_t target, uint32_t flags, uint32_t mask, int32_t to_army, int32_t event) {
    army.RequestMove(target, flags, mask, to_army, event, 0);
}

// Whether units of the classes get from one location to the other: by air anywhere, by
// land and water anywhere, by land on one continent, by water on one ocean. A map without
// geography connects everything.
bool Connected(const Map& map, uint32_t classes, int32_t from, int32_t to) {
    if ((classes & kClassAir) || ((classes & kClassLand) && (classes & kClassWater))) return true;
    // Units without any of the three classes get nowhere, even on a map without geography.
    if (!(classes & (kClassLand | kClassWater))) return false;
    Geography* geo = map.geography();
    if (!geo) return true;
    // The continents and oceans numbered for this map, held still while they are read.
    const std::unique_lock<std::recursive_mutex> ids = geo->Ready(map);
    // Just one of land and water is left at this point, so testing land decides between continents
    // and oceans.
    return (classes & kClassLand) ? geo->SameContinent(from, to) : geo->SameOcean(from, to);
}

// Asks for the classes of the chosen units, not of the whole army, since only those units will
// travel.
bool Reaches(const Map& map, const Army& army, uint32_t mask, int32_t location) {
    return Connected(map, army.MovementMaskOfUnits(mask), army.location, location);
}

// The army may stand on the cell: it lies on the map, admits the army's classes and no
// battle keeps the army out of it.
bool MayEnter(const Map& map, const Army& army, int32_t cell) {
    // The location must be checked first, because the other two tests read the cell. One class in
    // common with the cell is enough.
    return map.ValidLocation(cell) && (map.MovementClasses(cell) & army.movement_classes) &&
           army.CanEnterCellAt(cell);
}

// The cell itself when the army may enter it, else the nearest empty one admitting it;
// -1 when the army may enter neither.
int32_t EnterableNear(const Map& map, const Army& army, int32_t cell) {
    if (!MayEnter(map, army, cell)) cell = map.FindEmptyLocation(cell, army.movement_classes);
    // The search knows only the movement classes, so the cell it finds has to pass MayEnter as
    // well, which also asks about battles.
    return cell >= 0 && MayEnter(map, army, cell) ? cell : -1;
}

// Scripts have signed numbers only: a mask of -1 arrives as 0xffffffff and selects all units.
bool PopUnsigned(Interpreter& in, uint32_t* out) {
    int32_t v = 0;
    if (!in.PopInt(&v)) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// ---------------------------------------------------------------- long moves

void op_longmoveattack(Interpreter& in) {
    uint32_t mask = 0;
    int32_t target = 0, army_id = 0;
    if (!PopUnsigned(in, &mask) || !in.PopInt(&target) || !in.PopInt(&army_id)) return;
    World* world = WorldOf(in);
    Army* army = FindArmy(world, army_id);
    if (!army) return in.RaiseError("no army found");
    Sprite* s = FindAnySprite(world, target);
    if (!s) return in.RaiseError("target sprite not found");
    // The army heads for the place where the target stands now. The id goes along only for an
    // army, so that a city or another sprite is treated as a plain destination.
    Request(*army, s->location, kArmyLongMove | kArmyEnterCombatAtDestination, mask,
            s->type == kSpriteArmy ? target : -1, -1);
}

void op_longmovetolocation(Interpreter& in) {
    int32_t location = 0;
    uint32_t mask = 0;
    if (!in.PopInt(&location) || !PopUnsigned(in, &mask)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    // The location comes straight from the script as a number, so it must be checked before it
    // becomes a destination.
    if (!ValidLocation(WorldOf(in), location)) return in.RaiseError("invalid location");
    Request(*army, location, kArmyLongMove, mask, -1, -1);
}

void op_longmovetosprite(Interpreter& in) {
    int32_t sprite = 0;
    uint32_t mask = 0;
    if (!in.PopInt(&sprite) || !PopUnsigned(in, &mask)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    Sprite* s = FindAnySprite(WorldOf(in), sprite);
    if (!s) return in.RaiseError("sprite not found");
    Request(*army, s->location, kArmyLongMove, mask, sprite, -1);
}

// The operands are army, mask, target and event, with the event on top. The event number is passed
// on even when it is negative; the flag alone is left out then.
void op_longmoveevent(Interpreter& in) {
    int32_t event = 0, target = 0, army_id = 0;
    uint32_t mask = 0;
    if (!in.PopInt(&event) || !in.PopInt(&target) || !PopUnsigned(in, &mask) || !in.PopInt(&army_id)) return;
    World* world = WorldOf(in);
    Army* army = FindArmy(world, army_id);
    Sprite* s = FindAnySprite(world, target);
    if (!army || !s) return in.RaiseError("army and/or target not found");
    Request(*army, s->location, kArmyLongMove | EventFlags(event), mask, s->type == kSpriteArmy ? target : -1, event);
}

void op_longmoveeventtolocation(Interpreter& in) {
    int32_t event = 0, location = 0;
    uint32_t mask = 0;
    if (!in.PopInt(&event) || !in.PopInt(&location) || !PopUnsigned(in, &mask)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    if (!ValidLocation(WorldOf(in), location)) return in.RaiseError("invalid destination");
    Request(*army, location, kArmyLongMove | EventFlags(event), mask, -1, event);
}

// ---------------------------------------------------------------- merges

void op_longmovemerge(Interpreter& in) {
    // The script pushes the two ids, the two masks and then the event, so the second army's values
    // come off before the first's.
    int32_t event = 0, id1 = 0, id2 = 0;
    uint32_t mask1 = 0, mask2 = 0;
    if (!in.PopInt(&event) || !PopUnsigned(in, &mask2) || !PopUnsigned(in, &mask1) || !in.PopInt(&id2) ||
        !in.PopInt(&id1))
        return;
    World* world = WorldOf(in);
    Army* a1 = FindArmy(world, id1);
    Army* a2 = FindArmy(world, id2);
    if (!a1 || !a2) return in.RaiseError("army not found");
    const Map& map = world->map();
    // The classes are those of the units that are to merge. What stays behind does not limit where
    // they can meet.
    const uint32_t m1 = a1->MovementMaskOfUnits(mask1), m2 = a2->MovementMaskOfUnits(mask2);
    const int32_t l1 = a1->location, l2 = a2->location;
    uint32_t flags = MergeFlags(event);
    // Only classes that both groups share count here, so that either could make the whole journey.
    // Each army then heads for the other's place and carries the other's id. With a mask1 of 0
    // only the second army moves.
    if (Connected(map, m1 & m2, l1, l2)) {
        if (mask1 != 0) Request(*a1, l2, flags, mask1, id2, event);
        if (mask2 != 0) Request(*a2, l1, flags, mask2, id1, event);
        return;
    }
    // No shared way exists, for example between a land group and a ship, so a place between them
    // is sought that suits the classes of both.
    const int32_t meet = map.FindEmptyLocationBetween(l1, l2, m1, m2);
    // Finding no meeting place is not a script error: neither army gets an order, and only the
    // debug output tells of it.
    if (meet < 0) {
        platform::DebugOutput("no connected location!\r\n");
        return;
    }
    // Tells the path request that both armies were given the same cell, rather than each other's
    // places.
    flags |= kArmyCommonLocation;
    Request(*a1, meet, flags, mask1, id2, event);
    Request(*a2, meet, flags, mask2, id1, event);
}

// Like op_longmovemerge, but the script names the meeting place. All checks come before the first
// request, so a refused merge does not leave one army marching alone.
void op_longmovemergeat(Interpreter& in) {
    int32_t location = 0, event = 0, id1 = 0, id2 = 0;
    uint32_t mask1 = 0, mask2 = 0;
    if (!in.PopInt(&location) || !in.PopInt(&event) || !PopUnsigned(in, &mask2) || !PopUnsigned(in, &mask1) ||
        !in.PopInt(&id2) || !in.PopInt(&id1))
        return;
    World* world = WorldOf(in);
    Army* a1 = FindArmy(world, id1);
    Army* a2 = FindArmy(world, id2);
    if (!a1 || !a2) return in.RaiseError("army not found");
    if (a1->owner != a2->owner) return in.RaiseError("different owners");
    // One army named twice would otherwise be ordered to merge with itself.
    if (a1 == a2) return in.RaiseError("same army");
    if (!ValidLocation(world, location)) return in.RaiseError("invalid destination");
    const Map& map = world->map();
    if (!Reaches(map, *a1, mask1, location) || !Reaches(map, *a2, mask2, location))
        return in.RaiseError("armies can't reach location");

    // One of the two already standing there keeps its merging units on the place; the rest
    // step to its far side, away from the other army, to make room.
    Sprite* first = map.SpriteAt(location, kSpriteArmy);
    // Null when neither of the two armies is the one found on the place; then both get a move
    // request below.
    Army* stays = first == a1 ? a1 : first == a2 ? a2 : nullptr;
    if (stays) {
        const Army& comer = stays == a1 ? *a2 : *a1;
        const uint32_t keep = stays == a1 ? mask1 : mask2;
        // Goes one cell on in the direction in which the other army arrives: if it comes from the
        // west, the units step to the eastern neighbour.
        int32_t aside = map.Neighbour(location, map.DirectionTo(comer.location, location));
        if (aside < 0 || !stays->CanEnterCellAt(aside)) {
            const int32_t from = aside;
            aside = -1;
            // The far side is barred, so its eight neighbours are tried and the first one that
            // admits the army is taken. If the far side lies off the map, the loop does not run.
            for (int32_t d = 0; d < 8 && aside < 0 && from >= 0; ++d) {
                const int32_t n = map.Neighbour(from, d);
                if (n >= 0 && stays->CanEnterCellAt(n)) aside = n;
            }
            // Nothing has been requested yet, so giving up here leaves both armies as they were.
            if (aside < 0) return;
        }
        // Moves the units that do not merge: with keep 0x3, the mask 0xfffffffc sends all but the
        // first two aside. The flags are 0, so this is a short move without a merge.
        Request(*stays, aside, 0, ~keep, -1, -1);
    }
    const uint32_t flags = MergeFlags(event) | kArmyCommonLocation;
    // The army already on the place needs no order of its own; the other one brings the merge
    // request.
    if (stays != a1) Request(*a1, location, flags, mask1, id2, event);
    if (stays != a2) Request(*a2, location, flags, mask2, id1, event);
}

// The army on top of the stack is the one that the other is tested against. A missing army answers
// false instead of stopping the brain.
void op_canmerge(Interpreter& in) {
    Army* a = PopArmy(in);
    if (!a) return in.PushInt(0);
    Army* b = PopArmy(in);
    in.PushBool(b && b->CanMergeWith(a));
}

// The operands are army and mask of the one group, then army and mask of the other. The chosen
// units are copied into two temporary armies, so the usual merge test can judge just these parts.
void op_partialcanmerge(Interpreter& in) {
    uint32_t mask_x = 0, mask_y = 0;
    if (!PopUnsigned(in, &mask_x)) return;
    Army* x = PopArmy(in);
    if (!x) return in.PushInt(0);
    if (!PopUnsigned(in, &mask_y)) return;
    Army* y = PopArmy(in);
    if (!y) return in.PushInt(0);
    // The copies hold plain records that own nothing, so dropping them frees no unit.
    Army part_y, part_x;
    y->CopyUnitsTo(part_y, mask_y);
    x->CopyUnitsTo(part_x, mask_x);
    const bool can = part_y.CanMergeWith(&part_x);
    // The test must be over before the units are detached, and both copies must be emptied before
    // they go out of scope. A return between the copying and this line would break that.
    part_y.DetachUnits(0);
    part_x.DetachUnits(0);
    in.PushBool(can);
}

// Pushes the id of the army on top of the stack when the merge was sent, else -1. The id tells
// that the message went out, not that the armies are already one.
void op_merge(Interpreter& in) {
    int32_t id_a = 0, id_b = 0;
    Army* a = PopArmy(in, &id_a);
    if (!a) return in.PushInt(-1);
    Army* b = PopArmy(in, &id_b);
    Game* game = GameOf(in);
    // Tested before sending, so that a merge which is already impossible here does not go out to
    // the other computers.
    if (!b || !game || !b->CanMergeWith(a)) return in.PushInt(-1);
    // The brain runs on one computer only: the merge itself runs on all of them.
    if (!SendNetMerge(*game, id_b, id_a)) return in.PushInt(-1);
    in.PushInt(id_a);
}

// ---------------------------------------------------------------- short moves

void op_shortmove(Interpreter& in) {
    int32_t location = 0, army_id = 0;
    uint32_t mask = 0;
    if (!in.PopInt(&location) || !PopUnsigned(in, &mask) || !in.PopInt(&army_id)) return;
    World* world = WorldOf(in);
    Army* army = FindArmy(world, army_id);
    if (!army) return in.RaiseError("no such army");
    if (!ValidLocation(world, location)) return in.RaiseError("invalid destination");
    // Without the long-move flag, merge or event, this is the plainest form of a path request.
    Request(*army, location, 0, mask, -1, -1);
}

void op_moveaway(Interpreter& in) {
    // The operands are army, x and y, so y comes off first.
    int32_t x = 0, y = 0;
    if (!in.PopInt(&y) || !in.PopInt(&x)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    World* world = WorldOf(in);
    const Map& map = world->map();
    const int32_t from = map.LocationIndex(x, y);
    // The army's own cell stands for having nowhere to go; if it is still the goal at the end,
    // false is pushed.
    int32_t goal = army->location;
    // A point on the army's own cell gives no direction to flee in, and neither does a point off
    // the map.
    if (map.ValidLocation(from) && from != army->location) {
        const int32_t d = map.DirectionTo(from, army->location);
        int32_t cell = army->location;
        // Aims ten cells further along the line from the point through the army. If the walk
        // leaves the map, the cell turns negative and the army stays where it is.
        for (int step = 0; step < 10 && cell >= 0; ++step) cell = map.Neighbour(cell, d);
        if (cell >= 0 && !MayEnter(map, *army, cell)) cell = map.FindEmptyLocation(cell, army->movement_classes);
        if (cell >= 0 && MayEnter(map, *army, cell)) goal = cell;
    }
    // The order of the tests matters: no path is requested to the cell where the army already
    // stands. The answer is true only when the request was accepted.
    const bool moved = goal != army->location && army->RequestMove(goal, 0, kAllUnits, -1, -1, 0) != 0;
    in.PushBool(moved);
}

void op_movetoward(Interpreter& in) {
    int32_t location = 0;
    uint32_t mask = 0;
    if (!in.PopInt(&location) || !PopUnsigned(in, &mask)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    World* world = WorldOf(in);
    if (!ValidLocation(world, location)) return in.RaiseError("invalid location");
    // There is no direction from a cell to itself, and nothing is left to do.
    if (army->location == location) return;
    const Map& map = world->map();
    // The direction runs from the target back to the army, so the goal is the cell next to the
    // target on the army's side, not the target itself. For an army in the east that is the
    // eastern neighbour.
    const int32_t cell = EnterableNear(map, *army, map.Neighbour(location, map.DirectionTo(location, army->location)));
    if (cell >= 0) Request(*army, cell, 0, mask, -1, -1);
}

void op_moveout(Interpreter& in) {
    uint32_t mask = 0;
    if (!PopUnsigned(in, &mask)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    const Map& map = WorldOf(in)->map();
    // Adding 4 of the 8 directions turns round, and the mask wraps the result: facing 6 gives 10 &
    // 7 = 2.
    const int32_t behind = map.Neighbour(army->location, (army->facing + 4) & 7);
    // At the edge of the map there may be no cell behind; the search then starts from the army's
    // own cell.
    Request(*army, army->FindFreeCellNear(behind >= 0 ? behind : army->location), 0, mask, -1, -1);
}

// Lands the passengers on the first passable cell around the boat. They go in one group to one
// cell, and nothing is ordered when no direction will do.
void op_unloadboat(Interpreter& in) {
    int32_t event = 0;
    if (!in.PopInt(&event)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    const UnitTypeTable* types = army->Types();
    uint32_t units = 0;
    // The unit mask has 32 bits, so units from index 32 on cannot be named in it.
    for (int32_t i = 0; i < army->unit_count && i < 32; ++i) {
        const Unit& u = army->units[static_cast<size_t>(i)];
        // Land and air units are the passengers: if they sit at indexes 1 and 2, the mask is 2 + 4
        // = 6, and the boat at index 0 stays out of it.
        if (u.IsLandUnit(types) || u.IsAirUnit(types)) units |= 1u << i;
    }
    if (units == 0) return;
    // The classes of the passengers alone are tested below; with the boat's included, open water
    // would pass as a landing place.
    const uint32_t classes = army->MovementMaskOfUnits(units);
    const Map& map = WorldOf(in)->map();
    for (int32_t offset : kLandingOffsets) {
        // Makes the offset absolute: a boat facing 2 tries direction 2, then (2 + 7) & 7 = 1, then
        // 3.
        const int32_t d = (army->facing + offset) & 7;
        const int32_t cell = map.StepIfPassable(army->location, d, classes);
        // A negative cell or the boat's own cell means that this step is barred, so the next
        // direction is tried.
        if (cell < 0 || cell == army->location) continue;
        char line[128];
        std::snprintf(line, sizeof line, "self=%d, unit_bits=%d, old loc=%d new loc=%d dir=%d em=%d\r\n", army->id,
                      static_cast<int32_t>(units), army->location, cell, d, static_cast<int32_t>(classes));
        platform::DebugOutput(line);
        Request(*army, cell, kArmyLongMove | kArmyEventAtDestination, units, -1, event);
        return;
    }
}

// Scripts find the operators by these names. The entries ending in a question mark push a truth
// value and order no move.
constexpr OperatorEntry kTurnAIMovementOperators[] = {
    {"longmoveattack", op_longmoveattack},
    {"longmovetolocation", op_longmovetolocation},
    {"longmovetosprite", op_longmovetosprite},
    {"longmoveevent", op_longmoveevent},
    {"longmoveeventtolocation", op_longmoveeventtolocation},
    {"longmovemerge", op_longmovemerge},
    {"longmovemergeat", op_longmovemergeat},
    {"shortmove", op_shortmove},
    {"moveaway", op_moveaway},
    {"movetoward", op_movetoward},
    {"moveout", op_moveout},
    {"unloadboat", op_unloadboat},
    {"canmerge?", op_canmerge},
    {"partialcanmerge?", op_partialcanmerge},
    {"merge", op_merge},
};

}  // namespace

// Hands out the static table without copying it, so the span does not expire.
std::span<const OperatorEntry> TurnAIMovementOperators() { return kTurnAIMovementOperators; }

}  // namespace qorse
