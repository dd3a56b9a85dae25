#pragma once
// One level below an enterable place: the army that holds it and whether it was conquered.
// The army is the world's `Army`, held through its sprite base because the world cannot name
// the armies' class.

#include <cstdint>
#include <memory>

#include "world/sprite.h"

namespace qorse {

inline constexpr int32_t kLevelConquered = 0x1;

struct DungeonLevel {
    int32_t level_id = -1;  // -1: an empty level
    int32_t flags = 0;
    std::unique_ptr<Sprite> army;
};

}  // namespace qorse
