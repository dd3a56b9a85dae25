// The operators of building levels: the level requests that travel as SET_CITY_BUILDING, the
// affordability predicates, the cost and upkeep queries and the level cap.

#include "cities/building_operators.h"

#include <algorithm>
#include <array>

#include "cities/building_messages.h"
#include "cities/building_operator_support.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/terrain_sprite.h"

namespace qorse {

namespace {

using namespace building_operators;

// What a level request names: the id resolved (-3 the city whose turn runs) to a city or a
// building.
struct LevelTarget {
    // The real sprite id, never the -3 a script may pass; -1 when nothing was found.
    int32_t id = -1;
    City* city = nullptr;
    Building* building = nullptr;
};

LevelTarget TargetOf(Interpreter& in, int32_t id) {
    LevelTarget t;
    // A city is tried first and a building only if there is none, so at most one of the two
    // pointers is set. Callers must handle both being null.
    t.city = CityOf(in, id);
    if (!t.city) t.building = FindAny(in, id);
    t.id = t.city ? t.city->id : t.building ? t.building->id : -1;
    return t;
}

// Serves two operators with the operands id and level. The paid form charges the owner of the city
// or building; the other sends payer -1, which names nobody.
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
    // For a city the request is about its keep, for a building about its own type.
    m.type = t.city ? kKeepSlot : t.building->block.type;
    m.level = level;
    m.payer = !Paid ? -1 : t.city ? t.city->owner : t.building->block.owner;
    SendSetCityBuilding(HostOf(in), m);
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
    // The payer is passed on as the script gave it and is not compared with the owner here. Faith
    // -1 leaves the faith unnamed.
    SendSetCityBuilding(HostOf(in), {t.id, type_, level, payer, -1});
}

// id type level payer faith ->
void op_buybuildingoffaith(Interpreter& in) {
    int32_t id, type_, level, payer, faith;
    if (!PopInts(in, id, type_, level, payer, faith)) return;
    GameState* state = GameStateOf(in);
    // Only the id for the turn's city is resolved here; any other id is sent on without being
    // looked up. With no current city it becomes -1 and raises the error below.
    if (id == kTurnObjectId) id = state && state->CurrentCity ? state->CurrentCity->id : -1;
    if (id == -1 || !state) {
        if (id == -1) in.RaiseError("No building or city");
        return;
    }
    SendSetCityBuilding(HostOf(in), {id, type_, level, payer, faith});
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
    // Applied to the world directly, where the buying operators send a message. Payer and faith
    // are both -1: nobody is charged and no faith is named.
    ApplySetCityBuilding(*WorldOf(in), {t.id, type_, level, -1, -1});
}

// id -> bool
void op_canupgradebuilding(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    LevelTarget t = TargetOf(in, id);
    BuildingRules* rules = RulesOf(in);
    if (t.building) {
        // Asks about one level above the present one, at the building's own owner's expense. The
        // null record says that only the answer is wanted.
        in.PushBool(t.building->CanUpgrade(nullptr, t.building->block.type, t.building->block.level + 1,
                                           t.building->block.owner));
    } else if (t.city && rules) {
        in.PushBool(t.city->CanAfford(nullptr, kKeepSlot, KeepLevel(*t.city) + 1, t.city->owner));
    } else {
        in.RaiseError("no building or city");
        // The error path pushes an answer as well, so once the id is popped the script always
        // finds one boolean.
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
        // A building whose owner does not hold its owning city has no next level record, and its
        // cost is then answered with the empty five.
        if (!city || city->owner != t.building->block.owner) return nullptr;
        // The faith is the city's, not the building's. Barracks of level 2 look for type 10 at
        // level 3.
        return rules->requirements.Find(t.building->block.type, city->faith, t.building->block.level + 1);
    }
    // The city is used without a test, so the caller must already have turned away a target that
    // is neither building nor city.
    return rules->requirements.Find(kKeepSlot, t.city->faith, KeepLevel(*t.city) + 1);
}

// id -> food fame gold crystals initiates
void op_upgradebuildingcost(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    LevelTarget t = TargetOf(in, id);
    if (!t.city && !t.building) {
        in.RaiseError("no building or city");
        // Five values are pushed on the failing paths too, so the script can take the same number
        // off the stack whatever happened.
        PushFives(in, {}, false);
        return;
    }
    const BuildingRequirements* r = NextLevelRecord(in, t);
    if (!r) {
        PushFives(in, {}, false);
        return;
    }
    in.Push(MakeFixed(r->food));
    // Requirement records hold no fame, so a plain 0 keeps its place in the order of the five.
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
    GameState* state = GameStateOf(in);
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
    // One test for all the ways to have no answer: no rules, no record for the next level, no
    // owning city, or an owner outside the player table, which is indexed right after.
    if (!r || !keep || player < 0 || player >= kPlayerCount) {
        PushBools(in, {false, false, false, false});
        return;
    }
    const Player& p = state->Players[static_cast<size_t>(player)];
    // Initiates are a whole count kept in the city's keep slot, while the cost is 24.8, so 3
    // initiates compare as 768. The 64-bit product cannot overflow; in 32 bits it would from
    // 8388608 on.
    const int64_t initiates = std::max(keep->buildings[kKeepSlot].initiates, 0);
    // Stocks count in whole units only: 2.5 gold is stored as 640 and cut to 512, so it does not
    // meet a cost of 640. A negative stock counts as 0.
    PushBools(in, {WholeUnits(p.stocks[kGold]) >= r->gold, WholeUnits(p.stocks[kFood]) >= r->food,
                   WholeUnits(p.stocks[kCrystals]) >= r->crystals, initiates * 256 >= r->initiates});
}

// The city of a temple terrain sprite's faith, when the temple's owner holds it; null else.
City* TempleCityOf(Interpreter& in, int32_t id, int32_t* owner) {
    World* world = WorldOf(in);
    // The lookup is limited to tree sprites, which is what makes the cast to Tree valid.
    auto* tree = world && id >= 0 ? static_cast<Tree*>(world->FindSprite(id, kSpriteTree)) : nullptr;
    int32_t faith = -1;
    if (!tree || !world || !tree->GetTempleInfo(&faith)) return nullptr;
    City* city = SpriteCity(in, FindCityOfFaith(*world, faith));
    *owner = tree->GetOwner();
    // The owner is filled in even when the result is null because someone else holds the city, so
    // callers go by the returned city.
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
        // A negative faith stands for the building's own.
        in.PushBool(b->CanAfford(nullptr, faith < 0 ? b->block.faith : faith, type_, level, b->block.owner));
        return;
    }
    int32_t owner = -1;
    // An id that names no building may be a temple on the map; its city then answers, with the
    // temple's owner as the player.
    City* city = id != -1 ? TempleCityOf(in, id, &owner) : nullptr;
    BuildingRules* rules = RulesOf(in);
    in.PushBool(city && rules && city->CanAfford(nullptr, type_, level, owner));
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
        // A city held by another player counts as none, which leads to the not eligible answer
        // below.
        if (city && city->owner != owner) city = nullptr;
    } else if (id != -1) {
        city = TempleCityOf(in, id, &owner);
    }
    BuildingRules* rules = RulesOf(in);
    // A negative faith stands for the city's faith here.
    const BuildingRequirements* r =
        city && rules ? rules->requirements.Find(type_, faith < 0 ? city->faith : faith, level) : nullptr;
    if (!r || owner < 0 || owner >= kPlayerCount) {
        // Not eligible is told by the last value alone. The four resource values stay true, so
        // that no resource is shown as the one lacking.
        PushBools(in, {true, true, true, true, false});
        return;
    }
    const Player& p = GameStateOf(in)->Players[static_cast<size_t>(owner)];
    // Stocks are compared with their fractions here, not cut to whole units: 2.5 gold, stored as
    // 640, does meet a cost of 640.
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
    } else if (t.city) {
        // What the next keep level would cost each turn: the city's delta one keep level
        // up, its army set aside.
        City& c = *t.city;
        std::unique_ptr<Army> aside = std::move(c.garrison);
        BuildingBlock& keep = c.buildings[kKeepSlot];
        // The level is changed in the live city only for the calculation: a keep of level 2 is
        // reckoned as 3 and then set back to 2. Both steps wrap, so the second undoes the first
        // even at the largest integer. Nothing may return between them.
        keep.level = WrapAdd(keep.level, 1);
        c.GetResourceDelta(&delta);
        keep.level = WrapAdd(keep.level, -1);
        c.garrison = std::move(aside);
    } else {
        in.RaiseError("no building or city");
        PushFives(in, {}, false);
        return;
    }
    PushFives(in, delta, true);
}

// id -> level
void op_buildingmaxlevel(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    Building* b = FindAny(in, id);
    // The answer for an id that names no building, which raises no error here, and for a building
    // whose parent is neither a city nor a building.
    int32_t level = kMaxLevelOutsideCities;
    if (b) {
        // A building belonging directly to a city is capped by that city's keep: with a keep of
        // level 3 the answer is 3.
        if (City* c = SpriteCity(in, b->block.parent)) {
            level = KeepLevel(*c);
        } else if (Building* hut = SpriteBuilding(in, b->block.parent)) {
            // For a parent that is a building, the cap is the keep level found through it. A
            // negative value means there is none, and the general cap applies again.
            const int32_t held = HeldKeepLevel(*hut);
            level = held >= 0 ? held : kMaxLevelOutsideCities;
        }
    }
    in.PushInt(level);
}

// The names are what scripts call. The first two share one template and differ only in whether the
// owner is charged.
constexpr OperatorEntry kBuildingLevelOperators[] = {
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

// The span points at a constant table that lasts as long as the program, so the caller may keep
// it.
std::span<const OperatorEntry> BuildingLevelOperators() { return kBuildingLevelOperators; }

}  // namespace qorse
