/*
 * Script operators that look for free locations on the map, and one that prints an army's flood to
 * a text file. The search operators pop integers, ask the map and push the result, with -1 or a
 * text in its place when there is no map or the location is not on it. The flood print runs in a
 * fixed order: read the mover, fit the visit map, fill its costs, flood, then format the
 * distances. PathOperators hands out the table that ties script names to these functions.
 */
#include "world/path_operators.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "platform/clock.h"
#include "platform/replace_file.h"
#include "script/operand_pop.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/path_mover.h"
#include "world/visit_map.h"
#include "world/world.h"

namespace qorse {

namespace {

bool OnMap(const Map* map, int32_t location) { return map && map->ValidLocation(location); }

void PushText(Interpreter& in, std::string_view text) { in.Push(in.NewStringFrom(text)); }

// location classes -> location
void op_findemptylocation(Interpreter& in) {
    int32_t location, classes;
    if (!PopInts(in, location, classes)) return;
    const Map* map = MapOf(in);
    // On failure a text takes the place of the location, so the script still finds one result on
    // its stack.
    if (!OnMap(map, location)) {
        PushText(in, "invalid location");
        return;
    }
    in.PushInt(map->FindEmptyLocation(location, static_cast<uint32_t>(classes)));
}

// location classes reference -> location
void op_findemptyconnectedlocation(Interpreter& in) {
    int32_t location, classes, reference;
    if (!PopInts(in, location, classes, reference)) return;
    const Map* map = MapOf(in);
    // Both the start and the reference must be on the map; either one failing gives the same text.
    if (!OnMap(map, location) || !OnMap(map, reference)) {
        PushText(in, "invalid near location");
        return;
    }
    in.PushInt(map->FindEmptyConnected(location, static_cast<uint32_t>(classes), reference));
}

// x y classes -> x y
void op_find_empty_x_y(Interpreter& in) {
    int32_t x, y, classes;
    if (!PopInts(in, x, y, classes)) return;
    const Map* map = MapOf(in);
    const int32_t found = map ? map->FindEmptyLocation(map->LocationIndex(x, y), static_cast<uint32_t>(classes)) : -1;
    // Splits the index back into column and row: on a map 100 wide, 523 gives x 23 and y 5. A
    // failed search pushes -1 twice, so the script pops two values either way.
    in.PushInt(found >= 0 ? found % map->Width() : -1);
    in.PushInt(found >= 0 ? found / map->Width() : -1);
}

// player location -> location
void LeastWatched(Interpreter& in, uint32_t classes) {
    int32_t player, location;
    if (!PopInts(in, player, location)) return;
    Map* map = MapOf(in);
    in.PushInt(map ? map->FindLeastWatchedLocation(player, location, classes) : -1);
}

void op_abracadabra(Interpreter& in) { LeastWatched(in, kMoveLand); }
void op_hocuspocus(Interpreter& in) { LeastWatched(in, kMoveWater); }

// from to -> location
void op_landingplace(Interpreter& in) {
    int32_t from, to;
    if (!PopInts(in, from, to)) return;
    const Map* map = MapOf(in);
    in.PushInt(map ? map->FindEmptyLocationBetween(from, to, kMoveWater, kMoveLand) : -1);
}

// Which locations the army can reach at all, as `testvisit` prints them.
bool Reachable(const Map& map, const Geography* geo, const PathMover& army, int32_t location) {
    const uint32_t c = army.movement;
    // Air movers, and those with both land and water, pass without a region test; the rest must
    // share the continent or ocean of the army's own location.
    if ((c & kMoveAir) || (c & (kMoveLand | kMoveWater)) == (kMoveLand | kMoveWater)) return true;
    // Without geography any movement class counts as reachable, and the flood has to find the
    // limits from costs alone.
    if (!geo) return c != 0;
    if (location >= geo->CellCount()) return false;
    if (c == kMoveLand) return geo->SameContinent(location, army.location);
    if (c == kMoveWater) return geo->SameOcean(location, army.location);
    return false;
}

// army -> nothing: the army's flood over the whole map, printed to "VISITEST.TXT".
void op_testvisit(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    World* world = WorldOf(in);
    Army* army = FoundOrRaise(in, world ? world->FindArmy(id, kFindWriteScope) : nullptr, "no army");
    if (!army) return;
    Map& map = world->map();
    PathMover mover;
    // Leaving here or at a failed allocation writes no file, so an earlier VISITEST.TXT stays as
    // it was.
    if (!MakePathMover(map, *army, &mover) || !map.ValidLocation(mover.location)) return;
    VisitMap& visit = world->test_visit_map;
    const uint32_t t0 = platform::TickCount();
    // The visit map is kept in the world between calls and allocated again only when the map's
    // location count differs.
    if (visit.LocationCount() != map.LocationCount() && !visit.Allocate(map.LocationCount())) return;
    visit.FitToMap(map);
    {
        Geography* geo = map.geography();
        std::unique_lock<std::recursive_mutex> ids;
        // The lock that Ready returns is held while Reachable reads the geography and is released
        // at the end of this block, before the flood. Without geography it holds nothing.
        if (geo) ids = geo->Ready(map);
        std::vector<int32_t>& costs = visit.Costs();
        for (int32_t i = 0; i < map.LocationCount(); ++i)
            costs[static_cast<size_t>(i)] = Reachable(map, geo, mover, i) ? MoverMoveCost(map, mover, i) : kVisitBlocked;
    }
    const uint32_t t1 = platform::TickCount();
    // The flood needs the costs filled in above; unreachable locations were marked blocked there.
    visit.Flood(mover.location);
    const uint32_t t2 = platform::TickCount();
    std::string text;
    char cell[16];
    for (int32_t y = 0; y < map.Height(); ++y) {
        for (int32_t x = 0; x < map.Width(); ++x) {
            const int32_t d = visit.Distance(x + map.Width() * y);
            if (d == kVisitBlocked) {
                text += " I ";
            } else if (d >= kVisitUnvisited) {
                text += " M ";
            } else {
                // Capped at 999 to keep three characters per location and the columns aligned: 7
                // prints as two spaces and 7, 1200 as 999.
                std::snprintf(cell, sizeof cell, "%3i", std::min(d, 999));
                text += cell;
            }
        }
        text += "\r\n";
    }
    // Taken before the file is written, so the third time covers building the text. The unsigned
    // differences stay right if the tick count wraps between two readings.
    const uint32_t t3 = platform::TickCount();
    char times[128];
    std::snprintf(times, sizeof times, "Time to set cost: %d\r\nTime to calculate: %d\r\nTime to write: %d\r\n",
                  static_cast<int>(t1 - t0), static_cast<int>(t2 - t1), static_cast<int>(t3 - t2));
    text += times;
    platform::ReplaceFile("VISITEST.TXT", text);
}

constexpr OperatorEntry kPathOperators[] = {
    {"findemptylocation", op_findemptylocation},
    {"findemptyconnectedlocation", op_findemptyconnectedlocation},
    {"find_empty_x_y", op_find_empty_x_y},
    {"abracadabra", op_abracadabra},
    {"hocuspocus", op_hocuspocus},
    {"landingplace", op_landingplace},
    {"testvisit", op_testvisit},
};

}  // namespace

// The span points at a constant table with static lifetime, so callers may keep it.
std::span<const OperatorEntry> PathOperators() { return kPathOperators; }

}  // namespace qorse
