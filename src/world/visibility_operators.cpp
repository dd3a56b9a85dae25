/*
 * Connects script operators for darkness, fringe, exploration and line of sight to the current map
 * or to the host application. Operators that take operands pop them first and stop if that fails;
 * after that they look up the map or application and leave it alone when there is none. The
 * queries still push an answer in that case. The table at the end pairs each script name with its
 * function, and VisibilityOperators hands that table out.
 */
#include "world/visibility_operators.h"

#include "app/app.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Pops a darkness or fringe setting into `field`, or raises `error` for one outside
// 0..`highest`. The darkness error names 127 although 128, the unknown darkness itself, is
// accepted.
void PopSetting(Interpreter& in, int32_t highest, const char* error, int32_t Map::*field) {
    // The operand is popped and checked before the map is looked up, so a bad value raises its
    // error even without a map, and a good one is then consumed and dropped.
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (n < 0 || n > highest) {
        in.RaiseError(error);
        return;
    }
    if (Map* map = MapOf(in)) map->*field = n;
}

void op_unknowndarken(Interpreter& in) { PopSetting(in, 128, "must be 0 to 127", &Map::unknown_darkness); }
void op_unseendarken(Interpreter& in) { PopSetting(in, 128, "must be 0 to 127", &Map::unseen_darkness); }
void op_defaultfringe(Interpreter& in) { PopSetting(in, 20, "must be 0 to 20", &Map::fringe); }

// Pops nothing, because the player comes from the map itself; the next operator takes the player
// from the stack instead.
void op_resetvisibility(Interpreter& in) {
    if (Map* map = MapOf(in)) map->ResetVisibility(map->LocalPlayer());
}

void op_resetplayervisibility(Interpreter& in) {
    int32_t player;
    if (!in.PopInt(&player)) return;
    if (Map* map = MapOf(in)) map->ResetVisibility(player);
}

void op_zerovisibility(Interpreter& in) {
    if (Map* map = MapOf(in)) map->ZeroVisibility();
}

void op_locationseen(Interpreter& in) {
    int32_t location, player;
    if (!PopInts(in, location, player)) return;
    // With fog off the location counts as seen, and neither operand is looked at.
    Map* map = MapOf(in);
    // Without a map nothing is seen.
    in.PushBool(map && (!map->fog || map->IsSeenByPlayer(location, player)));
}

void op_locationexplored(Interpreter& in) {
    int32_t location, player;
    if (!PopInts(in, location, player)) return;
    Map* map = MapOf(in);
    // Fog plays no part here, unlike in the seen test above.
    in.PushBool(map && map->IsExplored(location, player));
}

void op_setexplored(Interpreter& in) {
    int32_t location, player, flag;
    if (!PopInts(in, location, player, flag)) return;
    // Any nonzero flag, such as 2 or -1, counts as true.
    if (Map* map = MapOf(in)) map->SetExplored(location, player, flag != 0);
}

void op_setlineofsite(Interpreter& in) {
    int32_t mode, value;
    if (!PopInts(in, mode, value)) return;
    if (App* app = HostOf(in)) app->SetModeLineOfSight(mode, value);
}

void op_getlineofsite(Interpreter& in) {
    int32_t mode;
    if (!in.PopInt(&mode)) return;
    App* app = HostOf(in);
    // A value is pushed even without an application, so the stack depth does not depend on whether
    // there is one.
    in.PushInt(app ? app->GetModeLineOfSight(mode) : 0);
}

constexpr OperatorEntry kVisibilityOperators[] = {
    {"unknowndarken", op_unknowndarken},
    {"unseendarken", op_unseendarken},
    {"defaultfringe", op_defaultfringe},
    {"resetvisibility", op_resetvisibility},
    {"resetplayervisibility", op_resetplayervisibility},
    {"zerovisibility", op_zerovisibility},
    {"locationseen?", op_locationseen},
    {"locationexplored?", op_locationexplored},
    {"setexplored", op_setexplored},
    {"setlineofsite", op_setlineofsite},
    {"getlineofsite", op_getlineofsite},
};

}  // namespace

// The span views a constant array of static storage, so it stays valid for the whole run.
std::span<const OperatorEntry> VisibilityOperators() { return kVisibilityOperators; }

}  // namespace qorse
