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

}  // namespace qorse
