#pragma once
// The combat state as the world core needs it until the combat subsystem exists: the combat
// kind (a city siege orders the drawing by wall layers), the two armies of the automatic
// combat resolution, and the sprite classes of spell effects and missiles.

#include <array>
#include <cstdint>

#include "armies/army.h"
#include "game/game_parts.h"
#include "world/sprite_kinds.h"
#include "world/sprite_list.h"

namespace qorse {

inline constexpr uint8_t kCombatKindSiege = 2;

class SpellEffect : public Sprite {
public:
    SpellEffect() { type = kSpriteSpellEffect; }
};

class Missile : public Sprite {
public:
    Missile() { type = kSpriteMissile; }
};

void RegisterCombatKinds(SpriteKinds& kinds);

class CombatState final : public CombatPart, public SiegeLayering {
public:
    Army* AutocalcArmy(int side) override {
        return side == 0 || side == 1 ? &autocalc_[static_cast<size_t>(side)] : nullptr;
    }
    void ClearSpellRequests() override {}

    bool Active() const override { return combat_kind == kCombatKindSiege; }
    void SetLayerOrderForView() override {}
    // The rank of the wall layer that the sprite's location holds.
    int32_t SpriteLayer(const Sprite& sprite) const override;

    uint8_t combat_kind = 0;
    // The map whose wall bits the layers come from; not owned.
    const Map* map = nullptr;

private:
    std::array<Army, 2> autocalc_;
};

}  // namespace qorse
