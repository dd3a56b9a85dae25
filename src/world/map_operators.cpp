// The operators with which scripts create the map and read and change its grid: its size,
// tile sets, elevations and terrain, the terrain view's grid, and the script's forms of a
// location; and where a map object was last drawn. They act on the host game's map; without
// one they take their operands and push what an empty map gives.

#include "world/map_operators.h"

#include <bit>
#include <string>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/graphics_host.h"
#include "script/operand_pop.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/sprite.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// A map that has its grid.
Map* GridOf(Interpreter& in) {
    Map* map = MapOf(in);
    return map && map->Width() > 0 ? map : nullptr;
}

TerrainView* ViewOf(Interpreter& in) {
    Display* display = DisplayOf(in);
    return display ? &display->terrain_view : nullptr;
}

// width height ->
void op_newmap(Interpreter& in) {
    int32_t width, height;
    if (!PopInts(in, width, height)) return;
    if (Map* map = MapOf(in)) map->Create(width, height, true);
}

void op_mapw(Interpreter& in) {
    Map* map = MapOf(in);
    in.PushInt(map ? map->Width() : 0);
}

void op_maph(Interpreter& in) {
    Map* map = MapOf(in);
    in.PushInt(map ? map->Height() : 0);
}

// type -> bool
void op_isvalidterraintype(Interpreter& in) {
    int32_t type;
    if (!in.PopInt(&type)) return;
    Map* map = MapOf(in);
    in.PushBool(map && map->TypeHasRules(type));
}

// type -> string
void op_getterraintypename(Interpreter& in) {
    int32_t type;
    if (!in.PopInt(&type)) return;
    Map* map = MapOf(in);
    const char* name = map ? map->tile_set.GetTypeName(type) : nullptr;
    if (!name) in.RaiseError("invalid terraintype");
    const ScriptObject s = in.NewStringFrom(name ? name : "");
    if (!s.is_null()) in.Push(s);
}

// x y elevation ->
void op_setelevation(Interpreter& in) {
    float elevation;
    int32_t x, y;
    if (!PopFloats(in, elevation) || !PopInts(in, x, y)) return;
    if (Map* map = GridOf(in)) map->SetElevation(x, y, elevation);
}

// x y -> real
void op_getelevation(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    Map* map = MapOf(in);
    in.Push(MakeReal(map ? map->ElevationAt(x, y) : 0.0f));
}

// x y type ->
void op_setterrain(Interpreter& in) {
    int32_t x, y, type;
    if (!PopInts(in, x, y, type)) return;
    if (Map* map = MapOf(in)) map->SetTerrain(x, y, type);
}

// x y -> type
void op_getterrain(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    Map* map = MapOf(in);
    in.PushInt(map ? map->tile_set.GetType(map->TextureAt(x, y)) : -1);
}

// x y tile ->
void op_forcetexture(Interpreter& in) {
    int32_t x, y, tile;
    if (!PopInts(in, x, y, tile)) return;
    if (Map* map = MapOf(in)) map->ForceTexture(x, y, tile);
}

void op_create3dmap(Interpreter& in) {
    if (TerrainView* view = ViewOf(in)) view->BuildGrid();
}

void op_rebuild3dmap(Interpreter& in) {
    if (TerrainView* view = ViewOf(in)) view->ProjectGrid(0);
}

// x y -> location
void op_x_y_to_xy(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    Map* map = MapOf(in);
    in.PushInt(map ? map->LocationIndex(x, y) : -1);
}

// location -> x y (truncating division: -1 gives -1 and 0)
void op_xy_to_x_y(Interpreter& in) {
    int32_t location;
    if (!in.PopInt(&location)) return;
    Map* map = MapOf(in);
    const int32_t width = map ? map->Width() : 0;
    // Without a grid every location lies on its first row.
    in.PushInt(width > 0 ? location % width : location);
    in.PushInt(width > 0 ? location / width : 0);
}

// sx sy -> location
void op_getlocationatscreenxy(Interpreter& in) {
    int32_t sx, sy;
    if (!PopInts(in, sx, sy)) return;
    Map* map = GridOf(in);
    in.PushInt(map ? map->LocationAtScreen(sx, sy) : -1);
}

// column row ->: the map vertex comes to the middle of the map view.
void op_centeron(Interpreter& in) {
    int32_t column, row;
    if (!PopInts(in, column, row)) return;
    if (TerrainView* view = ViewOf(in)) view->CenterOn(column, row, 320, 192);
}

// n ->: the elevation step between the smoothing rings of setelevation.
void op_maxslope(Interpreter& in) {
    float slope;
    if (!PopFloats(in, slope)) return;
    if (Map* map = MapOf(in)) map->max_slope = slope;
}

// x y -> flags: the location's flag word (0 without a grid).
void op_getgridflags(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    Map* map = GridOf(in);
    uint32_t flags = 0;
    if (map) map->GetLocationFlags(map->LocationIndex(x, y), &flags);
    in.PushInt(static_cast<int32_t>(flags));
}

// l1 l2 -> int
void op_griddistance(Interpreter& in) {
    int32_t a, b;
    if (!PopInts(in, a, b)) return;
    Map* map = GridOf(in);
    in.PushInt(map ? map->Distance(a, b) : 0);
}

// l1 l2 -> real
void op_realgriddistance(Interpreter& in) {
    int32_t a, b;
    if (!PopInts(in, a, b)) return;
    Map* map = GridOf(in);
    in.Push(MakeReal(map ? map->EuclideanDistance(a, b) : 0.0f));
}

// l1 l2 -> bool: the same continent (or ocean), numbered first when it is not yet.
template <bool kWater>
void op_connected(Interpreter& in) {
    int32_t a, b;
    if (!PopInts(in, a, b)) return;
    Map* map = GridOf(in);
    Geography* geography = map ? map->geography() : nullptr;
    if (!geography || a < 0 || b < 0) {
        in.PushBool(false);
        return;
    }
    const auto lock = geography->Ready(*map);
    in.PushBool(kWater ? geography->SameOcean(a, b) : geography->SameContinent(a, b));
}

// id ->: the terrain sprite's battle-setup procedure runs again.
void op_resetcombatresultprocs(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    World* world = WorldOf(in);
    Sprite* s = world ? world->FindSprite(static_cast<int16_t>(static_cast<uint32_t>(id) & 0xffffu), kSpriteTree) : nullptr;
    if (s) static_cast<Tree*>(s)->RunSetupProc(&world->state().CombatSite.values);
}

// Any sprite of the host's map with that id; none without a game.
Sprite* SpriteOfId(Interpreter& in, int32_t id) {
    Map* map = MapOf(in);
    return map ? map->sprites.GetSprite(id) : nullptr;
}

// sprite -> x or y where it was last drawn
template <bool kY>
void op_getspritescreen(Interpreter& in) {
    int32_t id = 0;
    if (!PopInts(in, id)) return;
    const Sprite* s = FoundOrRaise(in, SpriteOfId(in, id), "no sprite");
    if (s) in.PushInt(kY ? s->drawn_y : s->drawn_x);
}

constexpr OperatorEntry kMapScreenOperators[] = {
    {"getspritescreenx", op_getspritescreen<false>},
    {"getspritescreeny", op_getspritescreen<true>},
};

constexpr OperatorEntry kMapOperators[] = {
    {"newmap", op_newmap},
    {"mapw", op_mapw},
    {"maph", op_maph},
    {"isvalidterraintype?", op_isvalidterraintype},
    {"getterraintypename", op_getterraintypename},
    {"setelevation", op_setelevation},
    {"getelevation", op_getelevation},
    {"setterrain", op_setterrain},
    {"getterrain", op_getterrain},
    {"forcetexture", op_forcetexture},
    {"create3dmap", op_create3dmap},
    {"rebuild3dmap", op_rebuild3dmap},
    {"x_y_to_xy", op_x_y_to_xy},
    {"xy_to_x_y", op_xy_to_x_y},
    {"getlocationatscreenxy", op_getlocationatscreenxy},
    {"centeron", op_centeron},
    {"maxslope", op_maxslope},
    {"getgridflags", op_getgridflags},
    {"griddistance", op_griddistance},
    {"realgriddistance", op_realgriddistance},
    {"connectedbyland", op_connected<false>},
    {"connectedbywater", op_connected<true>},
    {"resetcombatresultprocs", op_resetcombatresultprocs},
};

}  // namespace

std::span<const OperatorEntry> MapOperators() { return kMapOperators; }
std::span<const OperatorEntry> MapScreenOperators() { return kMapScreenOperators; }

}  // namespace qorse
