#pragma once
// The building and city sprites as the world core needs them until the cities subsystem
// exists: an owner and a garrison army (null when empty); a city also has a faith and its
// nine building slots' levels and initiate counts. Their saved records are the sprite base
// record followed by the owner (and the city's faith).

#include <array>
#include <cstdint>
#include <memory>

#include "armies/army.h"
#include "game/game_parts.h"
#include "world/sprite.h"
#include "world/sprite_kinds.h"

namespace qorse {

class Building : public Sprite {
public:
    Building() { type = kSpriteBuilding; }
    int32_t GetOwner() override { return owner; }
    int Save(RecordWriter& out) override;
    int Load(RecordReader& in) override;

    int32_t owner = -1;
    std::unique_ptr<Army> garrison;
};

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

// The cities' part of the game: the static building reached by the id TEMP_BUILDING.
class CitiesState final : public CitiesPart {
public:
    Building* StaticBuilding() override { return &static_building_; }

private:
    Building static_building_;
};

}  // namespace qorse
