#pragma once
// The armies' part of the world: the army and follower kinds of the sprite list, and the
// fixed combat-time armies that the Game answers for with negative ids.

#include <array>
#include <vector>

#include "armies/army.h"
#include "game/game_parts.h"
#include "world/sprite_kinds.h"

namespace qorse {

void RegisterArmyKinds(SpriteKinds& kinds);

class FixedArmies final : public ArmiesPart {
public:
    Army* FixedArmy(int index) override {
        return index >= 0 && index < kFixedArmyCount ? &armies_[static_cast<size_t>(index)] : nullptr;
    }
    void ResetFixedArmies() override;
    void ClearUnitRegistry() override { unit_registry.clear(); }

    // The armies module's own army object, which a reset also makes forget its units.
    Army static_army;
    // Unique id, unit type and portrait of every unit made.
    std::vector<std::array<int32_t, 3>> unit_registry;

private:
    std::array<Army, kFixedArmyCount> armies_;
};

}  // namespace qorse
