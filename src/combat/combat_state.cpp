#include "combat/combat_state.h"

#include "world/map.h"

namespace qorse {

namespace {

class SpellEffectKind final : public SpriteKind {
public:
    std::unique_ptr<Sprite> Create() const override { return std::make_unique<SpellEffect>(); }
};

class MissileKind final : public SpriteKind {
public:
    std::unique_ptr<Sprite> Create() const override { return std::make_unique<Missile>(); }
};

}  // namespace

void RegisterCombatKinds(SpriteKinds& kinds) {
    static const SpellEffectKind spell_effect;
    static const MissileKind missile;
    kinds.Set(kSpriteSpellEffect, &spell_effect);
    kinds.Set(kSpriteMissile, &missile);
}

CombatState::CombatState() {
    for (CombatRecord& r : result_records) ClearResultRecord(r);
}

int32_t CombatState::SpriteLayer(const Sprite& sprite) const {
    uint32_t f = 0;
    if (!map || !map->GetLocationFlags(sprite.location, &f)) return 0;
    return static_cast<int32_t>((f & kLocCityWallBits) >> 12);
}

}  // namespace qorse
