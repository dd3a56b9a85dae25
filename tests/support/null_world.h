#pragma once
// A world part with nothing in it: no map, no sprites, no armies, cities or temples, and
// steps that move nothing. Tests derive from it and override only what they look at.

#include <cstdint>

#include "game/game_parts.h"

namespace qorse::testing {

class NullWorld : public WorldPart {
public:
    Map* GetMap() override { return nullptr; }
    void ReleaseMap() override {}
    void ClearGeography() override {}
    void FreeRemovedSprites() override {}
    Sprite* FindSprite(int32_t, int32_t) override { return nullptr; }
    // No object has any id, so nothing is decided here.
    Army* FindMapArmy(int32_t, int32_t, int32_t, bool*) override { return nullptr; }
    Building* FindBuildingSprite(int32_t) override { return nullptr; }
    City* FindCitySprite(int32_t) override { return nullptr; }
    Army* AsArmy(const Sprite*) override { return nullptr; }
    int32_t SpriteIdOf(const Sprite*) override { return -1; }
    int32_t ArmyIdOf(const Army*) override { return -1; }
    void RemoveSprite(Sprite*) override {}
};

}  // namespace qorse::testing
