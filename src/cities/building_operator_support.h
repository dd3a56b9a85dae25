#pragma once
// What the buildings' operator files share: the lookups of the ids scripts give (a building,
// TURN_BUILDING, TEMP_BUILDING, a city), the pushing of their rows of five values and of
// flags, and the keep level of the capitols that a building's owner holds. Internal to the
// cities library.

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "app/app.h"
#include "cities/building.h"
#include "cities/city.h"
#include "world/world.h"

namespace qorse::building_operators {

inline constexpr int32_t kAnyBuilding = kFindSprite | kFindTurnObject | kFindStaticBuilding;
inline constexpr int32_t kMaxLevelOutsideCities = 3;

inline BuildingRules* RulesOf(Interpreter& in) { return BuildingRulesOf(WorldOf(in)); }

// A building id, TURN_BUILDING or TEMP_BUILDING; the static building is on no map and is
// told its game here.
inline Building* FindAny(Interpreter& in, int32_t id) {
    World* world = WorldOf(in);
    Building* b = world ? world->FindBuilding(id, kAnyBuilding) : nullptr;
    if (b && !b->GetWorld()) b->SetHome(world);
    return b;
}

inline City* CityOf(Interpreter& in, int32_t id) {
    World* world = WorldOf(in);
    return world ? world->FindCity(id, kFindSprite | kFindTurnObject) : nullptr;
}

// A number popped and the city of that id (TURN_CITY allowed); null when there is none.
inline City* PopCity(Interpreter& in) {
    int32_t id;
    return in.PopInt(&id) ? CityOf(in, id) : nullptr;
}

// The sprite id of the city or the building an id names (TURN_CITY, TURN_BUILDING and
// TEMP_BUILDING allowed); false after raising `error` when it names neither.
inline bool CityOrBuildingId(Interpreter& in, int32_t id, std::string_view error, int32_t* out) {
    if (City* c = CityOf(in, id)) {
        *out = c->id;
    } else if (Building* b = FindAny(in, id)) {
        *out = b->id;
    } else {
        in.RaiseError(error);
        return false;
    }
    return true;
}

inline Building* SpriteBuilding(Interpreter& in, int32_t id) {
    World* world = WorldOf(in);
    return world && id >= 0 ? world->FindBuilding(id, kFindSprite) : nullptr;
}

inline City* SpriteCity(Interpreter& in, int32_t id) {
    World* world = WorldOf(in);
    return world && id >= 0 ? world->FindCity(id, kFindSprite) : nullptr;
}

inline const ArmyKind* ArmiesOf(Interpreter& in) {
    World* world = WorldOf(in);
    return world ? world->kinds().army() : nullptr;
}

inline void PushFives(Interpreter& in, const std::array<int32_t, 5>& five, bool fixed) {
    for (int32_t v : five) in.Push(fixed ? MakeFixed(v) : MakeInt(v));
}

inline void PushBools(Interpreter& in, std::initializer_list<bool> flags) {
    for (bool f : flags) in.PushBool(f);
}

inline int32_t KeepLevel(const City& city) { return city.buildings[kKeepSlot].level; }

// The higher keep level of the building's capitols that its owner holds; -1 for none.
inline int32_t HeldKeepLevel(Building& b) {
    int32_t level = -1;
    for (City* c : {b.GetCapitol1(), b.GetCapitol2()})
        if (c && c->owner == b.block.owner) level = std::max(level, KeepLevel(*c));
    return level;
}

}  // namespace qorse::building_operators
