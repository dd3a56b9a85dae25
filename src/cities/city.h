#pragma once
// The city sprite as the world core and the buildings need it until the city itself comes:
// an owner, a faith, a garrison army (null when empty) and its nine building slots' levels
// and initiate counts. Its saved record is the sprite base record followed by the owner and
// the faith. The cities' part of the game holds what every building shares.

#include <array>
#include <cstdint>
#include <memory>

#include "armies/army.h"
#include "cities/building.h"
#include "game/game_parts.h"
#include "world/sprite.h"
#include "world/sprite_kinds.h"

namespace qorse {

inline constexpr int32_t kBuildingSlots = 9;
inline constexpr int32_t kKeepSlot = 0;

struct CityBuildingSlot {
    int32_t level = 0;
    int32_t initiates = 0;  // a whole number
};

class City : public Sprite {
public:
    City() { type = kSpriteCity; }
    int32_t GetOwner() override { return owner; }
    int Save(RecordWriter& out) override;
    int Load(RecordReader& in) override;

    int32_t owner = -1;
    int32_t faith = 0;
    std::unique_ptr<Army> garrison;
    std::array<CityBuildingSlot, kBuildingSlots> buildings{};
};

void RegisterCityKinds(SpriteKinds& kinds);

// The cities' part of the game: the rules every building shares, and the static building
// reached by the id TEMP_BUILDING.
class CitiesState final : public CitiesPart {
public:
    Building* StaticBuilding() override { return &static_building_; }

    BuildingRules building_rules;

private:
    Building static_building_;
};

}  // namespace qorse
