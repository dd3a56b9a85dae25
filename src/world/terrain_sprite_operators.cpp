// The operators with which scripts define terrain sprite types and place scenery on the map.

#include <cstddef>

#include "app/app.h"
#include "game/game.h"
#include "world/map.h"
#include "script/data_id.h"
#include "script/operand_pop.h"
#include "world/terrain_sprite.h"
#include "world/world.h"
#include "world/terrain_sprite_operators.h"

namespace qorse {

namespace {

constexpr DataIdField kTypeFields[] = {
    {offsetof(TerrainSpriteType, footprint_x), kDataInt32},
    {offsetof(TerrainSpriteType, footprint_y), kDataInt32},
    {offsetof(TerrainSpriteType, footprint_w), kDataInt32},
    {offsetof(TerrainSpriteType, footprint_h), kDataInt32},
    {offsetof(TerrainSpriteType, flags), kDataInt32},
    {offsetof(TerrainSpriteType, kel_file_proc), kDataObject},
    {offsetof(TerrainSpriteType, sight_radius), kDataInt32},
    {offsetof(TerrainSpriteType, faith), kDataInt32},
    {offsetof(TerrainSpriteType, great_temple), kDataInt32},
    {0, kDataEnd},
};

const DataIdTable& TypeFields() {
    static const DataIdTable table = [] {
        DataIdTable t;
        t.Init(kTypeFields);
        return t;
    }();
    return table;
}

// The world whose map the game shows (a map of a test's own has none).
World* WorldOf(Interpreter& in) {
    Game* game = GameOf(in);
    Map* map = game ? game->GetMap() : nullptr;
    return map ? map->world() : nullptr;
}

// The terrain sprite of an id; null after "no terrain sprite" when there is none.
Tree* TerrainSpriteOrNote(Interpreter& in, int32_t id) {
    Game* game = GameOf(in);
    return FoundOrRaise(in, game ? FindTree(*game, id) : nullptr, "no terrain sprite");
}

// any -> index
void op_addterrainspritetype(Interpreter& in) {
    const ScriptObject o = in.Pop();
    World* world = WorldOf(in);
    if (o.is_null() || !world) {
        in.PushInt(-1);
        return;
    }
    const int32_t index = world->terrain_sprite_types.Add(TerrainSpriteType{});
    in.PushInt(index);
    if (index < 0) in.RaiseError("addtreetype failed");
}

// type data_id -> value
void op_getterrainspritetypedata(Interpreter& in) {
    int32_t type, data_id;
    if (!PopInts(in, type, data_id)) return;
    World* world = WorldOf(in);
    TerrainSpriteType* record = world ? world->terrain_sprite_types.Get(type) : nullptr;
    if (!FoundOrRaise(in, record, "no such terrainspritetype")) return;
    TypeFields().Get(in, data_id, record);
}

// type data_id value ->
void op_setterrainspritetypedata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t type, data_id;
    if (!PopInts(in, type, data_id)) return;
    World* world = WorldOf(in);
    TerrainSpriteType* record = world ? world->terrain_sprite_types.Get(type) : nullptr;
    if (!FoundOrRaise(in, record, "no such terrainspritetype") || value.is_null()) return;
    in.Push(value);
    TypeFields().Set(in, data_id, record);
}

// x y type ->
void op_addterrainsprite(Interpreter& in) {
    int32_t x, y, type;
    if (!PopInts(in, x, y, type)) return;
    Game* game = GameOf(in);
    Map* map = game ? game->GetMap() : nullptr;
    if (map && map->Width() > 0) AddTree(*map, x, y, type);
}

// sprite -> location
void op_getterrainspritelocation(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Tree* tree = TerrainSpriteOrNote(in, id);
    in.PushInt(tree ? tree->location : -1);
}

// sprite location ->
void op_setterrainspritelocation(Interpreter& in) {
    int32_t id, location;
    if (!PopInts(in, id, location)) return;
    Tree* tree = TerrainSpriteOrNote(in, id);
    Map* map = tree ? tree->GetMap() : nullptr;
    if (map) map->MoveSprite(tree, tree->location, location);
}

constexpr OperatorEntry kTerrainSpriteOperators[] = {
    {"addterrainspritetype", op_addterrainspritetype},
    {"getterrainspritetypedata", op_getterrainspritetypedata},
    {"setterrainspritetypedata", op_setterrainspritetypedata},
    {"addterrainsprite", op_addterrainsprite},
    {"getterrainspritelocation", op_getterrainspritelocation},
    {"setterrainspritelocation", op_setterrainspritelocation},
};

}  // namespace

std::span<const OperatorEntry> TerrainSpriteOperators() { return kTerrainSpriteOperators; }

}  // namespace qorse
