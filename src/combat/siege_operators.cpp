// The operators of a city siege: the wall and gate pieces, placing walls, ladders and the
// gate, the gate's state, the siege's heights and click offsets, and the siege map's
// preparation and its defenders. They change this computer's map at once and post nothing:
// the battle scripts that run them run on every computer of the battle alike.

#include "combat/siege_operators.h"

#include "app/app.h"
#include "armies/army.h"
#include "combat/combat_of.h"
#include "combat/combat_state.h"
#include "script/operand_pop.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// Turns script operands into calls on the battle's city walls and map. An operator pops its
// operands first and gives up if that fails, then gathers the world, map and walls into a Siege,
// which tests true only when all three are there. Operators that change something do nothing when
// the parts they need are absent, while the queries still push a default, so a script finds the
// same number of results either way. The gate queries read the state kept in the walls, and the
// heights are kept twice, in the walls and in the map.
struct Siege {
    World* world = nullptr;
    Map* map = nullptr;
    CityWalls* walls = nullptr;
    explicit operator bool() const { return world && map && walls; }
};

// The map is part of the world, so it is null exactly when the world is. The walls come from the
// combat state instead, so either can be there without the other, and callers test the parts they
// use.
Siege SiegeOf(Interpreter& in) {
    Siege s;
    s.world = WorldOf(in);
    CombatState* c = CombatOf(in);
    s.map = s.world ? &s.world->map() : nullptr;
    s.walls = c ? &c->walls : nullptr;
    return s;
}

// The five types are indexed by wall kind, which is why the ladder kinds serve as indexes into the
// same array. Only the walls are required: without a world the types are still stored and just the
// ladder flags are left alone.
void op_setcitywallpieces(Interpreter& in) {
    std::array<int32_t, 5> t{};
    if (!PopInts(in, t)) return;
    Siege s = SiegeOf(in);
    if (!s.walls) return;
    s.walls->SetWallPieces(t);
    // A ladder's own footprint lets nothing through: the cell under it says who may climb.
    if (World* world = s.world)
        for (int32_t kind : {kFrontLadder, kSideLadder})
            if (TerrainSpriteType* type = world->terrain_sprite_types.Get(t[static_cast<size_t>(kind)]))
                type->flags &= ~static_cast<int32_t>(kMoveClasses);
}

// Unlike the wall pieces, this needs the world and the map to be there as well as the walls.
void op_setgatepieces(Interpreter& in) {
    std::array<int32_t, 3> t{};
    if (!PopInts(in, t)) return;
    if (Siege s = SiegeOf(in)) s.walls->SetGatePartTypes(t);
}

// The kind is fixed by the table entry, not popped. The test relies on the wall kinds being
// numbered up to kCornerWall and the ladder kinds after it, so a new kind must keep that order.
template <int32_t Kind>
void op_placewall(Interpreter& in) {
    int32_t column, row;
    if (!PopInts(in, column, row)) return;
    Siege s = SiegeOf(in);
    if (!s) return;
    if (Kind <= kCornerWall)
        s.walls->PlaceCityWall(*s.map, column, row, Kind);
    else
        s.walls->PlaceLadder(*s.map, column, row, Kind);
}

void op_placecitywall_gate(Interpreter& in) {
    int32_t column, row, facing;
    if (!PopInts(in, column, row, facing)) return;
    Siege s = SiegeOf(in);
    if (!s) return;
    if (Geography* g = s.map->geography()) {
        auto ready = g->Ready(*s.map);
    }
    s.walls->PlaceGate(*s.world, *s.map, column, row, facing);
}

// Blocks part of one row: two columns, then the row. The vertical form takes the column first and
// then two rows.
void op_cantwalkhorizontal(Interpreter& in) {
    int32_t first, last, row;
    if (!PopInts(in, first, last, row)) return;
    if (Siege s = SiegeOf(in)) CityWalls::BlockCellRow(*s.map, first, last, row);
}

void op_cantwalkvertical(Interpreter& in) {
    int32_t column, first, last;
    if (!PopInts(in, column, first, last)) return;
    if (Siege s = SiegeOf(in)) CityWalls::BlockCellColumn(*s.map, column, first, last);
}

void op_cantmovehere(Interpreter& in) {
    int32_t column, row;
    if (!PopInts(in, column, row)) return;
    if (Siege s = SiegeOf(in)) CityWalls::MakeCellAirOnly(*s.map, column, row);
}

// Bits are only added to the cell, never cleared. The bounds test matters because the cell index
// is column + width * row: on a map 100 wide, column 100 of row 2 would give 300, which is column
// 0 of row 3.
void op_setgridflag(Interpreter& in) {
    int32_t column, row, bits;
    if (!PopInts(in, column, row, bits)) return;
    Siege s = SiegeOf(in);
    if (!s || column < 0 || row < 0 || column >= s.map->Width() || row >= s.map->Height()) return;
    s.map->Flags(column + s.map->Width() * row) |= static_cast<uint32_t>(bits);
    // Paths found earlier may rest on the flags this cell had before.
    s.map->InvalidatePaths();
}

// Only the gate's owner can move it; a call for another player is ignored without an error.
template <bool Open>
void op_gate(Interpreter& in) {
    int32_t player;
    if (!PopInts(in, player)) return;
    Siege s = SiegeOf(in);
    if (!s || player != s.walls->gate_owner) return;
    if (Open)
        s.walls->OpenGate(*s.world);
    else
        s.walls->CloseGate(*s.world);
}

// Anything but a closed gate counts as open, so a destroyed gate, a wall without a gate and a
// battle without walls all give true.
void op_iscitygateopen(Interpreter& in) {
    Siege s = SiegeOf(in);
    in.PushBool(!s.walls || s.walls->gate_state != kGateClosed);
}

// The exact opposite of op_iscitygateopen in each case, including the one without walls, which
// gives false here.
void op_iscitygateclose(Interpreter& in) {
    Siege s = SiegeOf(in);
    in.PushBool(s.walls && s.walls->gate_state == kGateClosed);
}

// A missing gate counts as destroyed, but missing walls do not. A destroyed gate therefore answers
// true both here and to op_iscitygateopen.
void op_isgatedestroy(Interpreter& in) {
    Siege s = SiegeOf(in);
    in.PushBool(s.walls && (s.walls->gate_state == kGateDestroyed || s.walls->gate_state == kNoGate));
}

void op_getgatearmy(Interpreter& in) {
    Siege s = SiegeOf(in);
    in.PushInt(s.walls ? s.walls->gate_army : -1);
}

// Pushes three values in each case, with the facing on top; without walls they are -1, -1 and 255.
void op_getgateinfo(Interpreter& in) {
    Siege s = SiegeOf(in);
    in.PushInt(s.walls ? s.walls->gate_column : -1);
    in.PushInt(s.walls ? s.walls->gate_row : -1);
    in.PushInt(s.walls ? s.walls->gate_facing : 255);
}

// One body reads whichever integer field of the walls the table entry names, and gives -1 without
// walls.
template <int32_t CityWalls::* Field>
void op_getwallint(Interpreter& in) {
    Siege s = SiegeOf(in);
    in.PushInt(s.walls ? s.walls->*Field : -1);
}

// The map's current rotation goes into the answer, so a script should ask again after the map is
// turned. The table uses 0 for the front wall, 1 for the side and 2 for the corner.
template <int32_t Which>
void op_walldirection(Interpreter& in) {
    Siege s = SiegeOf(in);
    in.PushInt(s.walls && s.map ? s.walls->GetWallDirection(Which, s.map->rotation_index) : 0);
}

// The heights also raise figures and sight lines on the map.
template <float CityWalls::* Field, float Map::* MapField>
void op_setheight(Interpreter& in) {
    float h;
    if (!PopFloats(in, h)) return;
    Siege s = SiegeOf(in);
    if (!s.walls) return;
    // The getters read the walls' copy and the map keeps its own, so both are written here to stay
    // equal.
    s.walls->*Field = h;
    if (s.map) s.map->*MapField = h;
}

template <float CityWalls::* Field>
void op_getheight(Interpreter& in) {
    Siege s = SiegeOf(in);
    in.Push(MakeReal(s.walls ? s.walls->*Field : 0.0f));
}

template <int32_t CityWalls::* Field>
void op_setpixels(Interpreter& in) {
    int32_t p;
    if (!PopInts(in, p)) return;
    if (Siege s = SiegeOf(in); s.walls) s.walls->*Field = p;
}

// One army in play inside the city area is enough; the walk over the army sprites ends at the
// first one found.
void op_isplayerinsidecity(Interpreter& in) {
    int32_t player;
    if (!PopInts(in, player)) return;
    Siege s = SiegeOf(in);
    bool inside = false;
    if (s.map) {
        SpriteList& list = s.map->sprites;
        for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0 && !inside; id = list.NextIdOfType(id, kSpriteArmy)) {
            const Army* a = static_cast<const Army*>(list.GetSprite(id));
            uint32_t f = 0;
            // The order of the tests matters: the flags are examined only after GetLocationFlags
            // has succeeded in filling them.
            inside = a && a->owner == player && !a->IsOutOfPlay() && s.map->GetLocationFlags(a->location, &f) &&
                     (f & kLocCityArea);
        }
    }
    in.PushBool(inside);
}

void op_preparedefendingcity(Interpreter& in) {
    if (Siege s = SiegeOf(in)) s.walls->PlaceDefenders(*s.world, *s.map);
}

// left top right bottom gate-column gate-row front side corner ->
void op_preparecitybattlemap(Interpreter& in) {
    std::array<int32_t, 9> v{};
    if (!PopInts(in, v)) return;
    if (Siege s = SiegeOf(in)) s.walls->PrepareBattleMap(*s.map, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

// Binds script names to operators. Several names share one template with a different field or
// kind, so a new height or pixel value needs only a table entry and its field.
constexpr OperatorEntry kSiegeOperators[] = {
    {"setcitywallpieces", op_setcitywallpieces},
    {"setgatepieces", op_setgatepieces},
    {"placefrontcitywall", op_placewall<kFrontWall>},
    {"placesidecitywall", op_placewall<kSideWall>},
    {"placecornercitywall", op_placewall<kCornerWall>},
    {"placefrontladder", op_placewall<kFrontLadder>},
    {"placesideladder", op_placewall<kSideLadder>},
    {"placecitywall_gate", op_placecitywall_gate},
    {"placecitywall_cantwalkhorizontal", op_cantwalkhorizontal},
    {"placecitywall_cantwalkvertical", op_cantwalkvertical},
    {"cantmovehere", op_cantmovehere},
    {"setgridflag", op_setgridflag},
    {"opencitygate", op_gate<true>},
    {"closecitygate", op_gate<false>},
    {"iscitygateopen?", op_iscitygateopen},
    {"iscitygateclose?", op_iscitygateclose},
    {"isgatedestroy?", op_isgatedestroy},
    {"getgatearmy", op_getgatearmy},
    {"getgateinfo", op_getgateinfo},
    {"defendingcityfaith", op_getwallint<&CityWalls::city_faith>},
    {"defendingcitywalllevel", op_getwallint<&CityWalls::wall_level>},
    {"defendingcityfrontwalldirection", op_walldirection<0>},
    {"defendingcitysidewalldirection", op_walldirection<1>},
    {"defendingcitycornerwalldirection", op_walldirection<2>},
    {"setgateheight", op_setheight<&CityWalls::gate_height, &Map::gate_height>},
    {"setwalkheight", op_setheight<&CityWalls::walk_height, &Map::walk_height>},
    {"setwallheight", op_setheight<&CityWalls::wall_height, &Map::wall_height>},
    {"getgateheight", op_getheight<&CityWalls::gate_height>},
    {"getwalkheight", op_getheight<&CityWalls::walk_height>},
    {"getwallheight", op_getheight<&CityWalls::wall_height>},
    {"setwalkpathpixels", op_setpixels<&CityWalls::walk_path_pixels>},
    {"setwallpathpixels", op_setpixels<&CityWalls::wall_path_pixels>},
    {"getwalkpathpixels", op_getwallint<&CityWalls::walk_path_pixels>},
    {"getwallpathpixels", op_getwallint<&CityWalls::wall_path_pixels>},
    {"isplayerinsidecity?", op_isplayerinsidecity},
    {"preparedefendingcity", op_preparedefendingcity},
    {"preparecitybattlemap", op_preparecitybattlemap},
};

}  // namespace

std::span<const OperatorEntry> SiegeOperators() { return kSiegeOperators; }

}  // namespace qorse
