// What the regions take from the map objects: the cities and satellite villages that regions
// grow around, and the armies, cities and villages whose strengths and points decide each
// region's owner at the start of a turn.

#include <array>

#include "world/world.h"

namespace qorse {

namespace {

// Types of the two history entries UpdateRegionOwners writes when a region changes hands: 9 goes
// to the player who gains it, 10 to the player who loses it.
constexpr int32_t kHistConqueredRegion = 9;
constexpr int32_t kHistLostRegion = 10;

// Turns a race or faith number into its bit of an 8-bit mask, so 3 gives 8. A number outside 0 to
// 7 gives 0, which adds nothing when masks are joined and keeps the shift in range.
uint8_t BitOf(int32_t n) { return n >= 0 && n < 8 ? static_cast<uint8_t>(1u << n) : 0; }

}  // namespace

// Returns false and leaves *facts as it was when the id names no building. On success the facts
// are first reset, so nothing from an earlier call survives.
bool World::GetBuildingFacts(int32_t id, BuildingFacts* facts) {
    Sprite* s = FindSprite(id, kSpriteBuilding);
    if (!s) return false;
    *facts = BuildingFacts{};
    facts->owner = s->GetOwner();
    // Without a building kind only the owner is filled in; type and capitols keep the defaults of
    // BuildingFacts.
    if (const BuildingKind* kind = kinds_.building()) {
        facts->type = kind->BuildingType(*s);
        facts->capitol1 = kind->Capitol(*s, 1);
        facts->capitol2 = kind->Capitol(*s, 2);
    }
    return true;
}

int32_t World::RegionAtScreen(int32_t x, int32_t y, int32_t fallback) {
    return geography_.RegionAtScreen(map_, x, y, fallback);
}

// Gives the geography one seed for each city and each hut, with the location and the race and
// faith masks, and passes its answer on.
int World::AutoRegions() {
    // One seed beyond each limit is enough for the geography to refuse.
    std::vector<RegionSeed> cities, villages;
    for (int32_t id = NextCityId(-1); id >= 0 && cities.size() <= kMaxCitySeeds; id = NextCityId(id)) {
        CityFacts city;
        if (!GetCityFacts(id, &city)) continue;
        cities.push_back({map_.sprites.GetSprite(id)->location, BitOf(city.race), BitOf(city.faith)});
    }
    for (int32_t id = NextBuildingId(-1); id >= 0 && villages.size() <= kMaxVillageSeeds; id = NextBuildingId(id)) {
        BuildingFacts building;
        if (!GetBuildingFacts(id, &building) || building.type != kBuildingTypeHut) continue;
        RegionSeed seed{map_.sprites.GetSprite(id)->location, 0, 0};
        // A village takes the races and faiths of both its capitols: races 1 and 3 give the mask 2
        // | 8 = 10. A negative capitol, or one that is no city, adds nothing, and the village is
        // still a seed.
        for (int32_t capitol : {building.capitol1, building.capitol2}) {
            CityFacts city;
            if (capitol < 0 || !GetCityFacts(capitol, &city)) continue;
            seed.races |= BitOf(city.race);
            seed.faiths |= BitOf(city.faith);
        }
        villages.push_back(seed);
    }
    return geography_.AutoRegions(map_, cities, villages);
}

// Walks the sprite ids upward, skipping empty slots, and makes one holding for each army, city and
// hut. Other sprites, and buildings of another type, are left out.
std::vector<RegionHolding> World::RegionHoldings() {
    std::vector<RegionHolding> holdings;
    SpriteList& list = map_.sprites;
    for (int32_t id = list.Reserved(); id <= list.HighestId(); ++id) {
        Sprite* s = list.GetSprite(id);
        if (!s) continue;
        RegionHolding h;
        h.location = s->location;
        if (s->type == kSpriteArmy) {
            ArmyFacts army;
            if (!GetArmyFacts(id, &army)) continue;
            h.kind = RegionHolding::kArmy;
            h.owner = army.owner;
            // The rating of a stale unit is worked out again here, as the strengths ask.
            Army* a = FindArmy(id, kFindWriteScope);
            // An army that can't be found for writing, or a world without an army kind, gives
            // rating 0; the holding still counts with its owner and movement.
            h.rating = a && kinds_.army() ? kinds_.army()->AiRating(*a) : 0;
            h.movement = army.movement;
        } else if (s->type == kSpriteCity) {
            h.kind = RegionHolding::kCity;
            h.owner = s->GetOwner();
        } else if (s->type == kSpriteBuilding) {
            BuildingFacts building;
            if (!GetBuildingFacts(id, &building) || building.type != kBuildingTypeHut) continue;
            h.kind = RegionHolding::kVillage;
            h.owner = building.owner;
        } else {
            continue;
        }
        holdings.push_back(h);
    }
    return holdings;
}

// The recount comes first, so that the owners are computed from the present holdings and not from
// those of an earlier turn.
void World::UpdateRegionOwners() {
    geography_.RecountRegions(RegionHoldings());
    std::array<int32_t, kRegionPlayers> races{};
    for (int p = 0; p < kRegionPlayers; ++p) races[static_cast<size_t>(p)] = state_.Players[static_cast<size_t>(p)].race;
    for (int32_t i = 0; i < geography_.RegionCount(); ++i) {
        Region& region = geography_.GetRegion(i);
        const int32_t was = region.owner;
        const int32_t now = region.ComputeOwner(races);
        // An unchanged owner leaves no history entry.
        if (now == was) continue;
        HistoricEvent event;
        event.what = i;
        event.first_time = event.last_time = state_.Turn;
        event.count = 1;
        // One event serves both sides; only type and who change, and who names the other party. If
        // region 5 passes from player 2 to player 0, player 2 gets type 10 with who 0, and player
        // 0 gets type 9 with who 2. An owner outside the player numbers, such as -1, has no
        // history to write to, so the range checks also guard the index.
        if (was >= 0 && was < kRegionPlayers) {
            event.type = kHistLostRegion;
            event.who = now;
            state_.Players[static_cast<size_t>(was)].AddHistoricEvent(event);
        }
        if (now >= 0 && now < kRegionPlayers) {
            event.type = kHistConqueredRegion;
            event.who = was;
            state_.Players[static_cast<size_t>(now)].AddHistoricEvent(event);
        }
        region.owner = now;
    }
}

}  // namespace qorse
