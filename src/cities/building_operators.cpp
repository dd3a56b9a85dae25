// The buildings' script operators: data ids and hooks, the description and cost tables,
// placement and hierarchy, entering and leaving, and levels with their costs. Without a game
// an operator takes its operands, finds nothing and changes nothing.

#include "cities/building_operators.h"

#include <algorithm>
#include <array>

#include "app/app.h"
#include "cities/building.h"
#include "cities/building_messages.h"
#include "cities/city.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kAnyBuilding = kFindSprite | kFindTurnObject | kFindStaticBuilding;
constexpr int32_t kMaxLevelOutsideCities = 3;

BuildingRules* RulesOf(Interpreter& in) { return BuildingRulesOf(GameOf(in)); }

// A building id, TURN_BUILDING or TEMP_BUILDING; the static building is on no map and is
// told its game here.
Building* FindAny(Interpreter& in, int32_t id) {
    Game* game = GameOf(in);
    Building* b = game ? game->FindBuilding(id, kAnyBuilding) : nullptr;
    if (b && !b->GetGame()) b->SetHome(game);
    return b;
}

City* CityOf(Interpreter& in, int32_t id) {
    Game* game = GameOf(in);
    return game ? game->FindCity(id, kFindSprite | kFindTurnObject) : nullptr;
}

Building* SpriteBuilding(Interpreter& in, int32_t id) {
    Game* game = GameOf(in);
    return game && id >= 0 ? game->FindBuilding(id, kFindSprite) : nullptr;
}

City* SpriteCity(Interpreter& in, int32_t id) {
    Game* game = GameOf(in);
    return game && id >= 0 ? game->FindCity(id, kFindSprite) : nullptr;
}

const ArmyKind* ArmiesOf(Interpreter& in) {
    Game* game = GameOf(in);
    World* world = game ? dynamic_cast<World*>(game->world()) : nullptr;
    return world ? world->kinds().army() : nullptr;
}

void PushFives(Interpreter& in, const std::array<int32_t, 5>& five, bool fixed) {
    for (int32_t v : five) in.Push(fixed ? MakeFixed(v) : MakeInt(v));
}

void PushBools(Interpreter& in, std::initializer_list<bool> flags) {
    for (bool f : flags) in.PushBool(f);
}

// ---- the least of a city that the building operators need, until the city comes ----

// City::CanAfford: the city's requirement record of (type, its faith, level) against its
// keep initiates and the player's stocks.
bool CityCanAfford(BuildingRules& rules, Game& game, City& city, int32_t type, int32_t level, int32_t player,
                   BuildingRequirements* out) {
    const BuildingRequirements* req = rules.requirements.Find(type, city.faith, level);
    if (!req || player < 0 || player >= kPlayerCount) return false;
    if (out) *out = *req;
    const Player& p = game.Players[static_cast<size_t>(player)];
    return static_cast<int64_t>(city.buildings[kKeepSlot].initiates) * 256 >= req->initiates &&
           p.stocks[kFood] >= req->food && p.stocks[kGold] >= req->gold && p.stocks[kCrystals] >= req->crystals;
}

int32_t KeepLevel(const City& city) { return city.buildings[kKeepSlot].level; }

// ---- 6.101: data ids and hooks ----

// building data_id -> value
void op_getbuildingdata(Interpreter& in) {
    int32_t id, data_id;
    if (!PopInts(in, id, data_id)) return;
    Building* b = FoundOrRaise(in, FindAny(in, id), "building doesn't exist");
    if (b && !GetBuildingData(in, *b, data_id)) in.RaiseError("Invalid data_id");
}

// building data_id value ->
void op_setbuildingdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id, data_id;
    if (!PopInts(in, id, data_id) || value.is_null()) return;
    Building* b = FoundOrRaise(in, FindAny(in, id), "building doesn't exist");
    if (!b) return;
    in.Push(value);
    if (!SetBuildingData(in, *b, data_id)) in.RaiseError("Invalid data_id");
}

// building data_id value ->
void op_nsetbuildingdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id, data_id;
    if (!PopInts(in, id, data_id) || value.is_null()) return;
    const uint32_t t = value.type();
    if (t >= kArray && t <= kOperator) return;  // a handle of this process only
    Building* b = FoundOrRaise(in, FindAny(in, id), "building doesn't exist");
    if (b) SendSetBuildingData(*GameOf(in), b->id, data_id, value);
}

// -> id
void op_currentbuilding(Interpreter& in) {
    App* app = HostOf(in);
    int32_t found = -1;
    if (app) {
        const Selection& s = app->LocalSelection();
        for (int32_t i = 0; i < s.object_count && i < kSelectionListSize && found < 0; ++i) {
            const int32_t id = s.objects[static_cast<size_t>(i)];
            if (SpriteBuilding(in, id)) found = id;
        }
    }
    in.PushInt(found);
}

template <ScriptObject BuildingRules::*Slot>
void SetBuildingProc(Interpreter& in) {
    const ScriptObject o = in.Pop();
    if (BuildingRules* rules = RulesOf(in)) rules->*Slot = o;
}

// building -> value
void op_buildingbartervalue(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    if (Building* b = FoundOrRaise(in, FindAny(in, id), "building doesn't exist")) {
        const int32_t value = b->GetBarterValue();
        in.PushInt(value);
    }
}

// ---- 6.102: descriptions and costs ----

// n ->
void op_createbuildinginfolist(Interpreter& in) {
    int32_t n;
    if (!PopInts(in, n)) return;
    BuildingRules* rules = RulesOf(in);
    if (!rules || !rules->infos.Create(n)) {
        in.RaiseError("failed to create building info list");
        return;
    }
    rules->data_ids_valid = true;
    rules->info_fields.Init(BuildingInfoFields());
}

// faith ignored type level name beginturnproc proc icon kelfileproc pos1 pos2 pos3 pos4
// value76 value48 ->
void op_addbuildinginfo(Interpreter& in) {
    BuildingInfo r;
    int32_t value48, value76, pos[4], icon, level, type_, ignored, faith;
    if (!PopInts(in, value48) || !PopInts(in, value76) || !PopInts(in, std::span<int32_t>(pos))) return;
    r.kel_file_proc = in.Pop();
    if (!PopInts(in, icon)) return;
    r.extra_proc = in.Pop();
    r.begin_turn_proc = in.Pop();
    const ScriptObject name = in.Pop();
    if (in.GetString(name)) {
        r.name = name.value;
    } else {
        in.RaiseCode(kErrInvalidType);
    }
    if (!PopInts(in, level) || !PopInts(in, type_) || !PopInts(in, ignored) || !PopInts(in, faith)) return;
    r.faith = static_cast<int16_t>(faith);
    r.type = type_;
    r.level = level;
    r.icon = icon;
    r.extra_value = value48;
    r.last_value = value76;
    std::copy(std::begin(pos), std::end(pos), std::begin(r.positions));
    BuildingRules* rules = RulesOf(in);
    if (!rules || rules->infos.Add(r) < 0) in.RaiseError("addbuildinginfo failed");
}

// ignored faith type level pos1 pos2 pos3 pos4 ->
void op_setbuildingposition(Interpreter& in) {
    int32_t ignored, faith, type_, level;
    std::array<int32_t, 4> pos;
    if (!PopInts(in, std::span<int32_t>(pos)) || !PopInts(in, ignored, faith, type_, level)) return;
    BuildingRules* rules = RulesOf(in);
    BuildingInfo* r = rules ? rules->infos.FindRecord(faith, type_, level) : nullptr;
    if (!r) {
        in.RaiseError("setbuildingposition failed");
        return;
    }
    std::copy(pos.begin(), pos.end(), std::begin(r->positions));
}

BuildingInfo* InfoOf(Interpreter& in, int32_t type_, int32_t faith, int32_t level) {
    BuildingRules* rules = RulesOf(in);
    return FoundOrRaise(in, rules ? rules->infos.FindRecord(faith, type_, level) : nullptr, "buildinginfo not found");
}

// type faith level data_id -> value
void op_getbuildinginfodata(Interpreter& in) {
    int32_t type_, faith, level, data_id;
    if (!PopInts(in, type_, faith, level, data_id)) return;
    if (BuildingInfo* r = InfoOf(in, type_, faith, level)) RulesOf(in)->info_fields.Get(in, data_id, r);
}

// type faith level data_id value ->
void op_setbuildinginfodata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t type_, faith, level, data_id;
    if (!PopInts(in, type_, faith, level, data_id) || value.is_null()) return;
    BuildingInfo* r = InfoOf(in, type_, faith, level);
    if (!r) return;
    const DataIdTable& fields = RulesOf(in)->info_fields;
    if (data_id < 0 || data_id >= fields.count) {
        in.RaiseError("invalid data_id");
        return;
    }
    in.Push(value);
    fields.Set(in, data_id, r);
}

// n ->
void op_createbuildingrequirementslist(Interpreter& in) {
    int32_t n;
    if (!PopInts(in, n)) return;
    BuildingRules* rules = RulesOf(in);
    if (!rules || !rules->requirements.Create(n)) in.RaiseError("failed to create building requirements list");
}

// The requirement field of a resource data id; null for FAME and anything else.
int32_t* RequirementField(BuildingRequirements& r, int32_t data_id) {
    switch (data_id) {
        case 0: return &r.food;
        case 2: return &r.gold;
        case 3: return &r.crystals;
        case 4: return &r.initiates;
        default: return nullptr;
    }
}

BuildingRequirements* RequirementsOf(Interpreter& in, int32_t type_, int32_t faith, int32_t level) {
    BuildingRules* rules = RulesOf(in);
    return rules ? rules->requirements.Find(type_, faith, level) : nullptr;
}

// type faith level data_id -> value
void op_getbuildingrequirementdata(Interpreter& in) {
    int32_t type_, faith, level, data_id;
    if (!PopInts(in, type_, faith, level, data_id)) return;
    BuildingRequirements* r = FoundOrRaise(in, RequirementsOf(in, type_, faith, level), "buildingrequirements not found");
    if (!r) return;
    if (int32_t* f = RequirementField(*r, data_id)) {
        in.Push(MakeFixed(*f));
    } else {
        in.RaiseError("invalid data_id");
        in.PushInt(-1);
    }
}

// type faith level data_id value ->
void op_setbuildingrequirementdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t type_, faith, level, data_id;
    if (!PopInts(in, type_, faith, level, data_id)) return;
    BuildingRequirements* r = FoundOrRaise(in, RequirementsOf(in, type_, faith, level), "buildingrequirements not found");
    if (!r) return;
    int32_t* f = RequirementField(*r, data_id);
    if (!f) {
        in.RaiseError("invalid data_id");
        return;
    }
    int32_t fixed = 0;
    if (!CoerceNumber(value, nullptr, &fixed, nullptr)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    *f = fixed;
}

// type faith level -> bool
void op_canbuildbuilding(Interpreter& in) {
    int32_t type_, faith, level;
    if (!PopInts(in, type_, faith, level)) {
        in.RaiseError("invalid data");
        return;
    }
    in.PushBool(RequirementsOf(in, type_, faith, level) != nullptr);
}

// type faith level -> food gold crystals initiates
void op_costbuildbuilding(Interpreter& in) {
    int32_t type_, faith, level;
    if (!PopInts(in, type_, faith, level)) return;
    const BuildingRequirements* r = RequirementsOf(in, type_, faith, level);
    if (!r) {
        in.RaiseErrorF("building type %d level %d faith %d requirements not defined", type_, level, faith);
        for (int i = 0; i < 4; ++i) in.PushInt(0);
        return;
    }
    for (int32_t v : {r->food, r->gold, r->crystals, r->initiates}) in.PushInt(v >> 8);
}

// type faith proc ->
void op_enumbuildbuilding(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        in.RaiseError("invalid data");
        return;
    }
    int32_t type_, faith;
    if (!PopInts(in, type_, faith)) {
        in.RaiseError("invalid data");
        return;
    }
    for (int32_t level = 1; level <= 3; ++level) {
        if (!RequirementsOf(in, type_, faith, level)) continue;
        in.PushInt(level);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

// ---- 6.103: placement and hierarchy ----

// x y owner race faith type level ->
void op_addbuilding(Interpreter& in) {
    int32_t x, y, owner, race, faith, type_, level;
    if (!PopInts(in, x, y, owner, race, faith, type_, level)) return;
    Game* game = GameOf(in);
    if (!game) return;
    const Building made(nullptr, owner, race, faith, type_, level, -1, -1, -1);
    SendAddBuilding(*game, x, y, made.block);
}

// parent type x y ->
void op_addchildbuilding(Interpreter& in) {
    int32_t parent, type_, x, y;
    if (!PopInts(in, parent, type_, x, y)) return;
    Game* game = GameOf(in);
    BuildingBlock b;
    if (City* c = SpriteCity(in, parent)) {
        b.owner = c->owner;
        b.faith = static_cast<int16_t>(c->faith);  // the city stand-in has no race: 0
    } else if (Building* p = SpriteBuilding(in, parent)) {
        b.owner = p->block.owner;
        b.race = p->block.race;
        b.faith = p->block.faith;
    } else {
        return;
    }
    b.type = type_;
    b.level = 1;
    b.capitol1 = b.capitol2 = b.parent = parent;
    SendAddBuilding(*game, x, y, b);
}

// Which capitol's faith a new satellite at the location takes.
int32_t ChooseSatelliteFaith(Game& game, City& c1, City& c2, int32_t location) {
    int32_t s1 = 0, o1 = 0, s2 = 0, o2 = 0;
    Map* map = game.GetMap();
    SpriteList& list = map->sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteBuilding); id >= 0; id = list.NextIdOfType(id, kSpriteBuilding)) {
        Building* b = game.FindBuilding(id, kFindSprite);
        if (!b || b->block.type != kBuildingHut) continue;
        auto count = [&](City& c, int32_t* same, int32_t* other) {
            if (b->block.capitol1 != c.id && b->block.capitol2 != c.id) return;
            ++*(b->block.faith == c.faith ? same : other);
        };
        count(c1, &s1, &o1);
        count(c2, &s2, &o2);
    }
    if (s2 < s1) return c2.faith;
    if (s1 < s2) return c1.faith;
    if (o1 < o2) return c2.faith;
    if (o2 < o1) return c1.faith;
    const int32_t d1 = map->Distance(c1.location, location), d2 = map->Distance(c2.location, location);
    if (d1 < d2) return c2.faith;
    if (d2 < d1) return c1.faith;
    return std::max(c1.faith, c2.faith);
}

// x y city1 city2 ->
void op_addsatellite(Interpreter& in) {
    int32_t x, y, id1, id2;
    if (!PopInts(in, x, y, id1, id2)) return;
    City* c1 = FoundOrRaise(in, SpriteCity(in, id1), "city_1 doesn't exist");
    if (!c1) return;
    City* c2 = FoundOrRaise(in, SpriteCity(in, id2), "city_2 doesn't exist");
    if (!c2) return;
    Game& game = *GameOf(in);
    Map* map = game.GetMap();
    const int32_t faith = ChooseSatelliteFaith(game, *c1, *c2, map->LocationIndex(x, y));
    BuildingBlock b;
    b.race = b.faith = static_cast<int16_t>(faith);
    b.type = kBuildingHut;
    b.level = 1;
    b.capitol1 = id1;
    b.capitol2 = id2;
    AddBuilding(game, x, y, b);
}

// building ->
void op_destroybuilding(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    if (Building* b = FoundOrRaise(in, FindAny(in, id), "building in destroy building doesn't exist")) b->Destroy();
}

constexpr const char* kNoUpgradeBuilding = "building in upgradebuilding doesn't exist";

// building -> id
void op_getbuildingparent(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    if (Building* b = FoundOrRaise(in, FindAny(in, id), kNoUpgradeBuilding)) in.PushInt(b->block.parent);
}

// building -> bool
void op_issatellite(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Building* b = FindAny(in, id);
    in.PushBool(b && b->block.type == kBuildingHut);
}

// The higher keep level of the building's capitols that its owner holds; -1 for none.
int32_t HeldKeepLevel(Building& b) {
    int32_t level = -1;
    for (City* c : {b.GetCapitol1(), b.GetCapitol2()})
        if (c && c->owner == b.block.owner) level = std::max(level, KeepLevel(*c));
    return level;
}

// building -> level
void op_satellitegetstrongholdlevel(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Building* b = FoundOrRaise(in, FindAny(in, id), kNoUpgradeBuilding);
    in.PushInt(b ? HeldKeepLevel(*b) : -1);
}

// building -> faith1 faith2
void op_getcapitolfaiths(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Building* b = FindAny(in, id);
    City* c1 = b ? b->GetCapitol1() : nullptr;
    City* c2 = b ? b->GetCapitol2() : nullptr;
    in.PushInt(c1 ? c1->faith : -1);
    in.PushInt(c2 ? c2->faith : -1);
}

// id proc ->
void op_enumchildren(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t id;
    if (!PopInts(in, id)) return;
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    Game* game = GameOf(in);
    int32_t parent = -1;
    if (City* c = CityOf(in, id)) {
        parent = c->id;
    } else if (Building* b = FindAny(in, id)) {
        parent = b->id;
    } else {
        in.RaiseError("No building or city");
        return;
    }
    Map* map = game->GetMap();
    if (!map) return;
    SpriteList& list = map->sprites;
    // The next child is found before the procedure runs, so that it may destroy the current.
    auto next = [&](int32_t after) {
        for (int32_t c = list.NextIdOfType(after, kSpriteBuilding); c >= 0; c = list.NextIdOfType(c, kSpriteBuilding)) {
            Building* b = game->FindBuilding(c, kFindSprite);
            if (b && b->block.parent == parent) return c;
        }
        return -1;
    };
    for (int32_t c = next(-1); c >= 0;) {
        const int32_t following = next(c);
        in.PushInt(c);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) return;
        c = following;
    }
}

// building -> bool
void op_iscontrolledbuilding(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Building* b = FindAny(in, id);
    in.PushBool(b && b->IsControlled());
}

// id -> bool
void op_canstayinside(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    City* city = nullptr;
    if (Building* b = FindAny(in, id)) {
        city = b->GetOwningCity();
    } else {
        city = CityOf(in, id);
    }
    if (!city) {
        platform::DebugOutput("This building has no capital-something wrong with placing building\r\n");
        in.PushBool(false);
        return;
    }
    in.PushBool(KeepLevel(*city) > 0);
}

Army* ArmyOf(Interpreter& in, int32_t id) {
    Game* game = GameOf(in);
    return game ? game->FindArmy(id, kFindWriteScope) : nullptr;
}

// building army ->
void op_enterbuilding(Interpreter& in) {
    int32_t building, army_id;
    if (!PopInts(in, building, army_id)) return;
    Army* army = ArmyOf(in, army_id);
    if (!army) {
        platform::DebugOutput("SF_enterbuilding - no army\r\n");
        return;
    }
    Building* b = FindAny(in, building);
    const ArmyKind* armies = ArmiesOf(in);
    if (!b || !armies) return;
    // A foreign army entering a selected building of the local player: the building leaves
    // the local selection.
    App* app = HostOf(in);
    if (app && b->block.owner == app->LocalSelection().player && army->owner != b->block.owner &&
        (b->flags & kSpriteFlagHidden)) {
        Selection& s = app->LocalSelection();
        for (int32_t& id : s.armies)
            if (id == b->id) id = -1;
        for (int32_t& id : s.objects)
            if (id == b->id) id = -1;
    }
    armies->EnterContainer(*army, *b);
}

// target army ->
void op_entersprite(Interpreter& in) {
    int32_t target, army_id;
    if (!PopInts(in, target, army_id)) return;
    Army* army = ArmyOf(in, army_id);
    if (!army) {
        platform::DebugOutput("SF_enterbuilding - no army\r\n");
        return;
    }
    Game* game = GameOf(in);
    Sprite* container = FindAny(in, target);
    if (!container) container = CityOf(in, target);
    if (!container && game && target >= 0) container = game->FindSprite(target, kSpriteTree);
    const ArmyKind* armies = ArmiesOf(in);
    if (container && armies) armies->EnterContainer(*army, *container);
}

// building mask ->
void op_exitbuilding(Interpreter& in) {
    int32_t id, mask;
    if (!PopInts(in, id, mask)) return;
    Building* b = FoundOrRaise(in, FindAny(in, id), kNoUpgradeBuilding);
    if (b && b->garrison) b->ExitUnits(static_cast<uint32_t>(mask));
}

// army ->
void op_kickarmyout(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Army* army = FoundOrRaise(in, ArmyOf(in, id), "no army");
    Game* game = GameOf(in);
    Map* map = game ? game->GetMap() : nullptr;
    if (!army || !map) return;
    const int32_t behind = map->Neighbour(army->location, ((army->facing - 4) % 8 + 8) % 8);
    const int32_t cell = behind >= 0 ? map->FindEmptyLocation(behind, army->movement_classes) : -1;
    if (cell < 0) return;
    // The army's own move request comes with its movement rules; the path request is it.
    PathRequestHead head;
    head.army = army->id;
    head.start = army->location;
    head.target = cell;
    head.army_flags = 0;
    game->SendFindMove(head, 0);
}

// dx9 dy9 dx10 dy10 dx12 dy12 ->
template <std::array<ChildOffset, 3> BuildingRules::*Table>
void SetChildOffsets(Interpreter& in) {
    BuildingRules* rules = RulesOf(in);
    for (size_t i = 3; i-- > 0;) {
        int32_t dx, dy;
        if (!PopInts(in, dx, dy)) return;
        if (rules) (rules->*Table)[i] = {dx, dy};
    }
}

template <ChildOffset BuildingRules::*Offset>
void SetOffset(Interpreter& in) {
    int32_t dx, dy;
    if (!PopInts(in, dx, dy)) return;
    if (BuildingRules* rules = RulesOf(in)) rules->*Offset = {dx, dy};
}

// r0 r1 r2 r3 ->
void op_setwatchtowersightradius(Interpreter& in) {
    std::array<int32_t, 4> r;
    if (!PopInts(in, std::span<int32_t>(r))) return;
    if (BuildingRules* rules = RulesOf(in)) rules->watch_tower_radius = r;
}

// ---- 6.104: levels and costs ----

// What a level request names: the id resolved (-3 the city whose turn runs) to a city or a
// building.
struct LevelTarget {
    int32_t id = -1;
    City* city = nullptr;
    Building* building = nullptr;
};

LevelTarget TargetOf(Interpreter& in, int32_t id) {
    LevelTarget t;
    t.city = CityOf(in, id);
    if (!t.city) t.building = FindAny(in, id);
    t.id = t.city ? t.city->id : t.building ? t.building->id : -1;
    return t;
}

template <bool Paid>
void UpgradeBuilding(Interpreter& in) {
    int32_t id, level;
    if (!PopInts(in, id, level)) return;
    LevelTarget t = TargetOf(in, id);
    if (!t.city && !t.building) {
        in.RaiseError("no such building");
        return;
    }
    SetCityBuildingMessage m;
    m.object = t.id;
    m.type = t.city ? kKeepSlot : t.building->block.type;
    m.level = level;
    m.payer = !Paid ? -1 : t.city ? t.city->owner : t.building->block.owner;
    SendSetCityBuilding(*GameOf(in), m);
}

// id type level payer ->
void op_buybuilding(Interpreter& in) {
    int32_t id, type_, level, payer;
    if (!PopInts(in, id, type_, level, payer)) return;
    LevelTarget t = TargetOf(in, id);
    if (!t.city && !t.building) {
        in.RaiseError("No building or city");
        return;
    }
    SendSetCityBuilding(*GameOf(in), {t.id, type_, level, payer, -1});
}

// id type level payer faith ->
void op_buybuildingoffaith(Interpreter& in) {
    int32_t id, type_, level, payer, faith;
    if (!PopInts(in, id, type_, level, payer, faith)) return;
    Game* game = GameOf(in);
    if (id == kTurnObjectId) id = game && game->CurrentCity ? game->CurrentCity->id : -1;
    if (id == -1 || !game) {
        if (id == -1) in.RaiseError("No building or city");
        return;
    }
    SendSetCityBuilding(*game, {id, type_, level, payer, faith});
}

// id type level ->
void op_givebuilding(Interpreter& in) {
    int32_t id, type_, level;
    if (!PopInts(in, id, type_, level)) return;
    LevelTarget t = TargetOf(in, id);
    if (!t.city && !t.building) {
        in.RaiseError("No building or city");
        return;
    }
    ApplySetCityBuilding(*GameOf(in), {t.id, type_, level, -1, -1});
}

// id -> bool
void op_canupgradebuilding(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    LevelTarget t = TargetOf(in, id);
    BuildingRules* rules = RulesOf(in);
    if (t.building) {
        in.PushBool(t.building->CanUpgrade(nullptr, t.building->block.type, t.building->block.level + 1,
                                           t.building->block.owner));
    } else if (t.city && rules) {
        in.PushBool(CityCanAfford(*rules, *GameOf(in), *t.city, kKeepSlot, KeepLevel(*t.city) + 1, t.city->owner, nullptr));
    } else {
        in.RaiseError("no building or city");
        in.PushBool(false);
    }
}

// The requirement record of the next level: (type, owning city's faith, level + 1) for a
// building whose owning city its owner holds; (KEEP, faith, keep + 1) for a city.
const BuildingRequirements* NextLevelRecord(Interpreter& in, const LevelTarget& t) {
    BuildingRules* rules = RulesOf(in);
    if (!rules) return nullptr;
    if (t.building) {
        City* city = t.building->GetOwningCity();
        if (!city || city->owner != t.building->block.owner) return nullptr;
        return rules->requirements.Find(t.building->block.type, city->faith, t.building->block.level + 1);
    }
    return rules->requirements.Find(kKeepSlot, t.city->faith, KeepLevel(*t.city) + 1);
}

// id -> food fame gold crystals initiates
void op_upgradebuildingcost(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    LevelTarget t = TargetOf(in, id);
    if (!t.city && !t.building) {
        in.RaiseError("no building or city");
        PushFives(in, {}, false);
        return;
    }
    const BuildingRequirements* r = NextLevelRecord(in, t);
    if (!r) {
        PushFives(in, {}, false);
        return;
    }
    in.Push(MakeFixed(r->food));
    in.PushInt(0);
    in.Push(MakeFixed(r->gold));
    in.Push(MakeFixed(r->crystals));
    in.Push(MakeFixed(r->initiates));
}

// A stock clamped at 0 and cut to whole units, in 24.8.
int32_t WholeUnits(int32_t stock) { return stock < 0 ? 0 : stock & ~0xff; }

// id -> goldok foodok crystalsok initiatesok
void op_canupgradebuilding_getresourcesinfo(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    LevelTarget t = TargetOf(in, id);
    if (!t.city && !t.building) {
        in.RaiseError("no building or city");
        PushBools(in, {false, false, false, false});
        return;
    }
    Game* game = GameOf(in);
    BuildingRules* rules = RulesOf(in);
    const BuildingRequirements* r = nullptr;
    City* keep = nullptr;
    int32_t player = -1;
    if (t.building && rules) {
        keep = t.building->GetOwningCity();
        player = t.building->block.owner;
        r = rules->requirements.Find(t.building->block.type, t.building->block.faith, t.building->block.level + 1);
    } else if (t.city && rules) {
        keep = t.city;
        player = t.city->owner;
        r = rules->requirements.Find(kKeepSlot, t.city->faith, KeepLevel(*t.city) + 1);
    }
    if (!r || !keep || player < 0 || player >= kPlayerCount) {
        PushBools(in, {false, false, false, false});
        return;
    }
    const Player& p = game->Players[static_cast<size_t>(player)];
    const int64_t initiates = std::max(keep->buildings[kKeepSlot].initiates, 0);
    PushBools(in, {WholeUnits(p.stocks[kGold]) >= r->gold, WholeUnits(p.stocks[kFood]) >= r->food,
                   WholeUnits(p.stocks[kCrystals]) >= r->crystals, initiates * 256 >= r->initiates});
}

// The city of a temple terrain sprite's faith, when the temple's owner holds it; null else.
City* TempleCityOf(Interpreter& in, int32_t id, int32_t* owner) {
    Game* game = GameOf(in);
    auto* tree = game && id >= 0 ? static_cast<Tree*>(game->FindSprite(id, kSpriteTree)) : nullptr;
    WorldPart* world = game ? game->world() : nullptr;
    int32_t faith = -1;
    if (!tree || !world || !tree->GetTempleInfo(&faith)) return nullptr;
    City* city = SpriteCity(in, FindCityOfFaith(*world, faith));
    *owner = tree->GetOwner();
    return city && city->owner == *owner ? city : nullptr;
}

// id type faith level -> bool
void op_canaffordbuilding(Interpreter& in) {
    int32_t id, type_, faith, level;
    if (!PopInts(in, id, type_, faith, level)) {
        in.RaiseError("invalid data");
        return;
    }
    Building* b = id != -1 ? FindAny(in, id) : nullptr;
    if (b) {
        in.PushBool(b->CanAfford(nullptr, faith < 0 ? b->block.faith : faith, type_, level, b->block.owner));
        return;
    }
    int32_t owner = -1;
    City* city = id != -1 ? TempleCityOf(in, id, &owner) : nullptr;
    BuildingRules* rules = RulesOf(in);
    in.PushBool(city && rules && CityCanAfford(*rules, *GameOf(in), *city, type_, level, owner, nullptr));
}

// id type faith level -> goldok foodok crystalsok initiatesok eligible
void op_canaffordbuilding_getresourcesinfo(Interpreter& in) {
    int32_t id, type_, faith, level;
    if (!PopInts(in, id, type_, faith, level)) {
        in.RaiseError("invalid data");
        PushBools(in, {true, true, true, true, true});
        return;
    }
    Building* b = id != -1 ? FindAny(in, id) : nullptr;
    City* city = nullptr;
    int32_t owner = -1;
    if (b) {
        city = b->GetOwningCity();
        owner = b->block.owner;
        if (city && city->owner != owner) city = nullptr;
    } else if (id != -1) {
        city = TempleCityOf(in, id, &owner);
    }
    BuildingRules* rules = RulesOf(in);
    const BuildingRequirements* r =
        city && rules ? rules->requirements.Find(type_, faith < 0 ? city->faith : faith, level) : nullptr;
    if (!r || owner < 0 || owner >= kPlayerCount) {
        PushBools(in, {true, true, true, true, false});
        return;
    }
    const Player& p = GameOf(in)->Players[static_cast<size_t>(owner)];
    PushBools(in, {p.stocks[kGold] >= r->gold, p.stocks[kFood] >= r->food, p.stocks[kCrystals] >= r->crystals,
                   static_cast<int64_t>(city->buildings[kKeepSlot].initiates) * 256 >= r->initiates, true});
}

// id -> food fame gold crystals initiates
void op_upkeepbuildingcost(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    LevelTarget t = TargetOf(in, id);
    std::array<int32_t, 5> delta{};
    if (t.building) {
        // The army inside is set aside: only the building's own upkeep counts.
        std::unique_ptr<Army> aside = std::move(t.building->garrison);
        t.building->GetResourceDelta(&delta);
        t.building->garrison = std::move(aside);
    } else if (!t.city) {
        in.RaiseError("no building or city");
        PushFives(in, {}, false);
        return;
    }
    // A city's upkeep comes with the city's own delta; until then it costs nothing.
    PushFives(in, delta, true);
}

// id -> level
void op_buildingmaxlevel(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Building* b = FindAny(in, id);
    int32_t level = kMaxLevelOutsideCities;
    if (b) {
        if (City* c = SpriteCity(in, b->block.parent)) {
            level = KeepLevel(*c);
        } else if (Building* hut = SpriteBuilding(in, b->block.parent)) {
            const int32_t held = HeldKeepLevel(*hut);
            level = held >= 0 ? held : kMaxLevelOutsideCities;
        }
    }
    in.PushInt(level);
}

constexpr OperatorEntry kBuildingOperators[] = {
    {"getbuildingdata", op_getbuildingdata},
    {"setbuildingdata", op_setbuildingdata},
    {"nsetbuildingdata", op_nsetbuildingdata},
    {"currentbuilding", op_currentbuilding},
    {"setbuildingdeltaproc", SetBuildingProc<&BuildingRules::delta_proc>},
    {"setbuildingbartervalueproc", SetBuildingProc<&BuildingRules::barter_proc>},
    {"buildingbartervalue", op_buildingbartervalue},

    {"createbuildinginfolist", op_createbuildinginfolist},
    {"addbuildinginfo", op_addbuildinginfo},
    {"setbuildingposition", op_setbuildingposition},
    {"getbuildinginfodata", op_getbuildinginfodata},
    {"setbuildinginfodata", op_setbuildinginfodata},
    {"createbuildingrequirementslist", op_createbuildingrequirementslist},
    {"getbuildingrequirementdata", op_getbuildingrequirementdata},
    {"setbuildingrequirementdata", op_setbuildingrequirementdata},
    {"canbuildbuilding?", op_canbuildbuilding},
    {"costbuildbuilding", op_costbuildbuilding},
    {"enumbuildbuilding", op_enumbuildbuilding},

    {"addbuilding", op_addbuilding},
    {"addchildbuilding", op_addchildbuilding},
    {"addsatellite", op_addsatellite},
    {"destroybuilding", op_destroybuilding},
    {"getbuildingparent", op_getbuildingparent},
    {"issatellite", op_issatellite},
    {"satellitegetstrongholdlevel", op_satellitegetstrongholdlevel},
    {"getcapitolfaiths", op_getcapitolfaiths},
    {"enumchildren", op_enumchildren},
    {"iscontrolledbuilding?", op_iscontrolledbuilding},
    {"canstayinside?", op_canstayinside},
    {"enterbuilding", op_enterbuilding},
    {"entersprite", op_entersprite},
    {"exitbuilding", op_exitbuilding},
    {"kickarmyout", op_kickarmyout},
    {"setcitychildoffsets", SetChildOffsets<&BuildingRules::city_children>},
    {"setsatellitechildoffsets", SetChildOffsets<&BuildingRules::satellite_children>},
    {"setlibraryoffset", SetOffset<&BuildingRules::library>},
    {"setwatchtoweroffset", SetOffset<&BuildingRules::watch_tower>},
    {"setspecialbuildingoffset", SetOffset<&BuildingRules::special>},
    {"setwatchtowersightradius", op_setwatchtowersightradius},

    {"upgradebuilding", UpgradeBuilding<true>},
    {"setbuildinglevel", UpgradeBuilding<false>},
    {"buybuilding", op_buybuilding},
    {"buybuildingoffaith", op_buybuildingoffaith},
    {"givebuilding", op_givebuilding},
    {"canupgradebuilding?", op_canupgradebuilding},
    {"upgradebuildingcost", op_upgradebuildingcost},
    {"canupgradebuilding_getresourcesinfo", op_canupgradebuilding_getresourcesinfo},
    {"canaffordbuilding?", op_canaffordbuilding},
    {"canaffordbuilding_getresourcesinfo", op_canaffordbuilding_getresourcesinfo},
    {"upkeepbuildingcost", op_upkeepbuildingcost},
    {"buildingmaxlevel", op_buildingmaxlevel},
};

}  // namespace

std::span<const OperatorEntry> BuildingOperators() { return kBuildingOperators; }

}  // namespace qorse
