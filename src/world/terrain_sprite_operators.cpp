// The operators with which scripts define terrain sprite types, place terrain sprites, and
// read and change their fields, flags, hooks and temples.
//
// A terrain sprite operand is a sprite id. Three ways of meeting a missing one run through
// the tables: some raise "no such terrainsprite" and stop (`PoppedTree`), some raise "no
// terrain sprite" and go on with their stated result (`TreeOrNote`), and the rest quietly
// give their stated result.

#include <cstddef>
#include <mutex>

#include "app/app.h"
#include "world/map.h"
#include "script/data_id.h"
#include "script/operand_pop.h"
#include "world/terrain_sprite.h"
#include "world/terrain_sprite_messages.h"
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

Tree* TreeOf(Interpreter& in, int32_t id) { return FindTree(WorldOf(in), id); }

// The terrain sprite of an id; null after "no terrain sprite" when there is none.
Tree* TreeOrNote(Interpreter& in, int32_t id) {
    return FoundOrRaise(in, TreeOf(in, id), "no terrain sprite");
}

// Pops a terrain sprite; null after "no such terrainsprite" (or the operand's own error).
Tree* PoppedTree(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return nullptr;
    return FoundOrRaise(in, TreeOf(in, id), "no such terrainsprite");
}

// The type table changes under the location lock: the path worker reads the types' movement
// classes while it walks the chains.
std::unique_lock<std::mutex> LockTypes(World& world) { return std::unique_lock<std::mutex>(world.map().location_lock()); }

// ---- types and placement ----

// n ->
void op_maxterrainspritetypes(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    World* world = WorldOf(in);
    if (!world) return;
    int allocated = 0;
    if (FitsMemoryBound(in, n, sizeof(TerrainSpriteType))) {
        const auto lock = LockTypes(*world);
        allocated = world->terrain_sprite_types.Allocate(n);
    }
    if (!allocated) in.RaiseError("maxtreetypes failed");
}

// any -> index
void op_addterrainspritetype(Interpreter& in) {
    const ScriptObject o = in.Pop();
    World* world = WorldOf(in);
    if (o.is_null() || !world) {
        in.PushInt(-1);
        return;
    }
    int32_t index;
    {
        const auto lock = LockTypes(*world);
        index = world->terrain_sprite_types.Add(TerrainSpriteType{});
    }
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
    // The field is set on a copy: a refused value raises its error (which may run a script)
    // outside the lock, and only a whole record is put back under it.
    TerrainSpriteType edited = *record;
    in.Push(value);
    if (!TypeFields().Set(in, data_id, &edited)) return;
    const auto lock = LockTypes(*world);
    if (TerrainSpriteType* still = world->terrain_sprite_types.Get(type)) *still = edited;
}

// x y type ->
void op_addterrainsprite(Interpreter& in) {
    int32_t x, y, type;
    if (!PopInts(in, x, y, type)) return;
    Map* map = MapOf(in);
    if (map && map->Width() > 0) AddTree(*map, x, y, type);
}

// x y type ->
void op_naddterrainsprite(Interpreter& in) {
    int32_t x, y, type;
    if (!PopInts(in, x, y, type)) return;
    SendAddTree(HostOf(in), x, y, type);
}

// sprite ->
void op_destroyterrainsprite(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (Tree* tree = TreeOf(in, id)) WorldOf(in)->RemoveSprite(tree);
}

// ---- fields ----

// sprite -> type
void op_getterrainspritetype(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Tree* tree = TreeOrNote(in, id);
    in.PushInt(tree ? tree->tree_type : -1);
}

// sprite type ->   (the graphics and the footprint stay as they were)
void op_setterrainspritetype(Interpreter& in) {
    int32_t id, type;
    if (!PopInts(in, id, type)) return;
    if (Tree* tree = TreeOrNote(in, id))
        tree->tree_type = type;
    else
        in.PushInt(-1);
}

// sprite -> location
void op_getterrainspritelocation(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Tree* tree = TreeOrNote(in, id);
    in.PushInt(tree ? tree->location : -1);
}

// sprite location ->
void op_setterrainspritelocation(Interpreter& in) {
    int32_t id, location;
    if (!PopInts(in, id, location)) return;
    Tree* tree = TreeOrNote(in, id);
    Map* map = tree ? tree->GetMap() : nullptr;
    if (map) map->MoveSprite(tree, tree->location, location);
}

// sprite -> player   (the stored owner, not the occupant's)
void op_getterrainspriteowner(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Tree* tree = TreeOrNote(in, id);
    in.PushInt(tree ? tree->owner : -1);
}

// sprite player ->
void op_setterrainspriteowner(Interpreter& in) {
    int32_t id, player;
    if (!PopInts(in, id, player)) return;
    Tree* tree = TreeOrNote(in, id);
    if (!tree) return;
    tree->owner = player;
    // The keepers hold a place without having conquered it.
    if (player >= 0 && player != kNeutralKeepers) tree->flags |= kTreeConquered;
}

// sprite -> player action
void op_getterrainspriteflagoverride(Interpreter& in) {
    Tree* tree = PoppedTree(in);
    if (!tree) return;
    in.PushInt(tree->flag_player);
    in.PushInt(tree->flag_action);
}

// sprite player action ->
void op_setterrainspriteflagoverride(Interpreter& in) {
    int32_t player, action;
    if (!PopInts(in, player, action)) return;
    Tree* tree = PoppedTree(in);
    if (!tree) return;
    tree->flag_player = static_cast<int8_t>(player);
    tree->flag_action = static_cast<uint8_t>(action);
}

// sprite -> status
void op_getterrainspritedoorwaystatus(Interpreter& in) {
    if (Tree* tree = PoppedTree(in)) in.PushInt(static_cast<int32_t>(tree->flags & kTreeDoorwayBits));
}

// sprite status ->
void op_setterrainspritedoorwaystatus(Interpreter& in) {
    int32_t status;
    if (!in.PopInt(&status)) return;
    if (Tree* tree = PoppedTree(in)) tree->SetDoorwayStatus(static_cast<uint32_t>(status));
}

// ---- flags ----

// sprite -> bool   (a conquered place is no longer left alone)
void op_getterrainspriteaileavealone(Interpreter& in) {
    if (Tree* tree = PoppedTree(in)) in.PushBool((tree->flags & kTreeAiLeaveAlone) && !tree->IsConquered());
}

template <uint32_t Bit>
void GetTreeFlag(Interpreter& in) {
    if (Tree* tree = PoppedTree(in)) in.PushBool((tree->flags & Bit) != 0);
}

// sprite flag ->
template <uint32_t Bit>
void SetTreeFlag(Interpreter& in) {
    int32_t on;
    if (!in.PopInt(&on)) return;
    Tree* tree = PoppedTree(in);
    if (!tree) return;
    tree->flags = on ? tree->flags | Bit : tree->flags & ~Bit;
}

// The user bit of a player 0..15; 0 for any other player.
uint32_t UserBit(int32_t player) {
    return player >= 0 && player < 16 ? kTreeUserBit0 << player : 0;
}

// sprite player -> bool
void op_getterrainspriteuserbitflag(Interpreter& in) {
    int32_t id, player;
    if (!PopInts(in, id, player)) return;
    Tree* tree = TreeOf(in, id);
    in.PushBool(tree && (tree->flags & UserBit(player)) != 0);
}

// sprite player flag ->
void op_setterrainspriteuserbitflag(Interpreter& in) {
    int32_t id, player, on;
    if (!PopInts(in, id, player, on)) return;
    Tree* tree = TreeOf(in, id);
    const uint32_t bit = UserBit(player);
    if (!tree || !bit) return;
    tree->flags = on ? tree->flags | bit : tree->flags & ~bit;
}

// sprite -> bool
void op_isconquered(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Tree* tree = TreeOrNote(in, id);
    in.PushBool(tree && tree->IsConquered());
}

// sprite ->
void op_reoccupy(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (Tree* tree = TreeOrNote(in, id))
        tree->Reoccupy();
    else
        in.PushInt(0);
}

// The retreat bit of the local player; players 8 to 15 have none.
uint8_t LocalRetreatBit(Interpreter& in) {
    App* app = HostOf(in);
    const int32_t player = app ? app->LocalSelection().player : -1;
    return player >= 0 && player < 8 ? static_cast<uint8_t>(1u << player) : 0;
}

// sprite -> bit
void op_have_retreated(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (Tree* tree = TreeOf(in, id)) in.PushInt(tree->retreated_players & LocalRetreatBit(in));
}

// sprite ->
void op_set_retreat_flag(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (Tree* tree = TreeOf(in, id)) tree->retreated_players |= LocalRetreatBit(in);
}

// ---- hooks ----

// any ->   (an empty stack reports the underflow and empties the slot)
template <int Slot>
void SetTreeHook(Interpreter& in) {
    const ScriptObject o = in.Pop();
    if (GameState* state = GameStateOf(in)) state->TerrainSpriteHooks[static_cast<size_t>(Slot)] = o;
}

// -> any
template <int Slot>
void GetTreeHook(Interpreter& in) {
    if (GameState* state = GameStateOf(in)) in.Push(state->TerrainSpriteHooks[static_cast<size_t>(Slot)]);
}

// ---- armies, barter and temples ----

// army sprite ->
void op_enterterrainsprite(Interpreter& in) {
    int32_t army_id, id;
    if (!PopInts(in, army_id, id)) return;
    World* world = WorldOf(in);
    Army* army = FoundOrRaise(in, world ? world->FindArmy(army_id, kFindWriteScope) : nullptr, "no army");
    if (!army) return;
    Tree* tree = TreeOrNote(in, id);
    if (tree && world && world->kinds().army()) world->kinds().army()->EnterContainer(*army, *tree);
}

// sprite -> value
void op_terrainspritebartervalue(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Tree* tree = TreeOrNote(in, id);
    int32_t value = 1;
    if (!tree || tree->GetBarterValue(&value)) in.PushInt(value);
}

// sprite -> bool
void op_isgreattemple(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Tree* tree = TreeOf(in, id);
    in.PushBool(tree && tree->GetGreatTemple() != 0);
}

// faith -> sprite
void op_findgreattemple(Interpreter& in) {
    int32_t faith;
    if (!in.PopInt(&faith)) return;
    World* world = WorldOf(in);
    int32_t owner = -1;
    in.PushInt(world ? world->FirstTempleOf(faith, &owner) : -1);
}

// city -> bool
void op_isgreattempleactive(Interpreter& in) {
    int32_t city;
    if (!in.PopInt(&city)) return;
    World* world = WorldOf(in);
    CityFacts facts;
    bool active = false;
    if (world && world->GetCityFacts(city, &facts) && facts.owner >= 0 && facts.keep_level >= 1) {
        int32_t temple_owner = -1;
        active = world->FirstTempleOf(facts.faith, &temple_owner) >= 0 && temple_owner == facts.owner;
    }
    in.PushBool(active);
}

// A number operand of the temple operators: a bad one also raises "invalid data".
bool PopTempleOperand(Interpreter& in, int32_t* out) {
    if (in.PopInt(out)) return true;
    in.RaiseError("invalid data");
    return false;
}

// The city of a temple's faith when it belongs to the temple's owner; -1 otherwise.
int32_t TempleCity(Interpreter& in, Tree* tree) {
    World* world = WorldOf(in);
    int32_t faith = -1;
    if (!tree || !world || !tree->GetTempleInfo(&faith)) return -1;
    const int32_t city = FindCityOfFaith(*world, faith);
    CityFacts facts;
    if (city < 0 || !world->GetCityFacts(city, &facts) || facts.owner != tree->GetOwner()) return -1;
    return city;
}

// sprite -> city
void op_templegetcity(Interpreter& in) {
    int32_t id;
    if (!PopTempleOperand(in, &id)) return;
    in.PushInt(TempleCity(in, TreeOf(in, id)));
}

// sprite building_type -> bool
void op_templecanbuildthistype(Interpreter& in) {
    int32_t building_type, id;
    if (!PopTempleOperand(in, &building_type) || !PopTempleOperand(in, &id)) return;
    const int32_t city = TempleCity(in, TreeOf(in, id));
    World* world = WorldOf(in);
    const BuildingKind* kind = world ? world->kinds().building() : nullptr;
    if (city < 0) {
        in.PushBool(false);
        return;
    }
    bool built = false;
    SpriteList& list = world->map().sprites;
    for (int32_t b = list.NextIdOfType(-1, kSpriteBuilding); kind && !built && b >= 0;
         b = list.NextIdOfType(b, kSpriteBuilding)) {
        const Sprite* s = list.GetSprite(b);
        built = s && kind->ParentCity(*s) == city && kind->BuildingType(*s) == building_type;
    }
    in.PushBool(!built);
}

constexpr OperatorEntry kTerrainSpriteOperators[] = {
    {"maxterrainspritetypes", op_maxterrainspritetypes},
    {"addterrainspritetype", op_addterrainspritetype},
    {"getterrainspritetypedata", op_getterrainspritetypedata},
    {"setterrainspritetypedata", op_setterrainspritetypedata},
    {"addterrainsprite", op_addterrainsprite},
    {"naddterrainsprite", op_naddterrainsprite},
    {"destroyterrainsprite", op_destroyterrainsprite},
    {"getterrainspritetype", op_getterrainspritetype},
    {"setterrainspritetype", op_setterrainspritetype},
    {"getterrainspritelocation", op_getterrainspritelocation},
    {"setterrainspritelocation", op_setterrainspritelocation},
    {"getterrainspriteowner", op_getterrainspriteowner},
    {"setterrainspriteowner", op_setterrainspriteowner},
    {"getterrainspriteflagoverride", op_getterrainspriteflagoverride},
    {"setterrainspriteflagoverride", op_setterrainspriteflagoverride},
    {"getterrainspritedoorwaystatus", op_getterrainspritedoorwaystatus},
    {"setterrainspritedoorwaystatus", op_setterrainspritedoorwaystatus},
    {"getterrainspriteaileavealone", op_getterrainspriteaileavealone},
    {"setterrainspriteaileavealone", SetTreeFlag<kTreeAiLeaveAlone>},
    {"getterrainspriteenterspriteflag", GetTreeFlag<kTreeScenarioEnterProc>},
    {"setterrainspriteenterspriteflag", SetTreeFlag<kTreeScenarioEnterProc>},
    {"isuniquecreaturesummoned?", GetTreeFlag<kTreeUniqueSummoned>},
    {"setsummoneduniquecreature", SetTreeFlag<kTreeUniqueSummoned>},
    {"getterrainspriteuserbitflag", op_getterrainspriteuserbitflag},
    {"setterrainspriteuserbitflag", op_setterrainspriteuserbitflag},
    {"isconquered?", op_isconquered},
    {"reoccupy", op_reoccupy},
    {"have_retreated", op_have_retreated},
    {"set_retreat_flag", op_set_retreat_flag},
    {"setterrainspritedeltaproc", SetTreeHook<kTreeHookDelta>},
    {"getterrainspritedeltaproc", GetTreeHook<kTreeHookDelta>},
    {"setterrainspritetilesetproc", SetTreeHook<kTreeHookTileSet>},
    {"getterrainspritetilesetproc", GetTreeHook<kTreeHookTileSet>},
    {"setterrainspritemapfileproc", SetTreeHook<kTreeHookMapFile>},
    {"getterrainspritemapfileproc", GetTreeHook<kTreeHookMapFile>},
    {"setterrainspritesetupprocproc", SetTreeHook<kTreeHookSetup>},
    {"getterrainspritesetupprocproc", GetTreeHook<kTreeHookSetup>},
    {"setterrainspritechangeownershipproc", SetTreeHook<kTreeHookChangeOwnership>},
    {"getterrainspritechangeownershipproc", GetTreeHook<kTreeHookChangeOwnership>},
    {"setterrainspritescenarioenterproc", SetTreeHook<kTreeHookScenarioEnter>},
    {"getterrainspritescenarioenterproc", GetTreeHook<kTreeHookScenarioEnter>},
    {"setdungeonarmyinstantiateproc", SetTreeHook<kTreeHookDungeonArmy>},
    {"getdungeonarmyinstantiateproc", GetTreeHook<kTreeHookDungeonArmy>},
    {"setterrainspritebartervalueproc", SetTreeHook<kTreeHookBarterValue>},
    {"getterrainspritebartervalueproc", GetTreeHook<kTreeHookBarterValue>},
    {"enterterrainsprite", op_enterterrainsprite},
    {"terrainspritebartervalue", op_terrainspritebartervalue},
    {"isgreattemple?", op_isgreattemple},
    {"findgreattemple", op_findgreattemple},
    {"isgreattempleactive?", op_isgreattempleactive},
    {"templegetcity", op_templegetcity},
    {"templecanbuildthistype", op_templecanbuildthistype},
};
static_assert(std::size(kTerrainSpriteOperators) == 52);

}  // namespace

std::span<const OperatorEntry> TerrainSpriteOperators() { return kTerrainSpriteOperators; }

}  // namespace qorse
