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

inline constexpr int32_t kUnitTypeTerrainCosts = 32;

// The least of a unit type that path finding reads: its movement classes, ship and missile
// marks, missile range and its cost on each terrain type. The armies subsystem's unit-type
// table, read from the game's data, replaces it.
struct UnitTypeRecord {
    UnitTypeFacts facts;
    int32_t missile_range = 0;
    bool has_terrain_costs = false;  // without them a unit costs what the path finder presets
    std::array<int32_t, kUnitTypeTerrainCosts> terrain_costs{};
};

class FixedArmies : public ArmiesPart {
public:
    Army* FixedArmy(int index) override {
        return index >= 0 && index < kFixedArmyCount ? &armies_[static_cast<size_t>(index)] : nullptr;
    }
    void ResetFixedArmies() override;
    void ClearUnitRegistry() override { unit_registry.clear(); }
    std::vector<std::array<int32_t, 3>>* UnitHistory() override { return &unit_registry; }
    // -1 while the table is empty (no table present).
    int32_t UnitTypeCount() override;
    bool GetUnitType(int32_t type, UnitTypeFacts* facts) override;
    bool UnitTypeValue(int32_t type, int32_t data_id, int32_t* value) override;

    std::vector<UnitTypeRecord> unit_types;

    // The army rules of the game-core messages (army_rules.cpp).
    void StopArmy(Army& army) override { army.Stop(); }
    int ApplyPathOrder(Game& game, Army& army, const PathOrder& order) override;
    int SwapUnits(Army& army, int32_t a, int32_t b) override { return army.SwapUnits(a, b); }
    int SwapChampions(Army& army, int32_t a, int32_t b) override { return army.SwapChampions(a, b); }
    int MoveUnitToChampion(Army& army, int32_t unit, int32_t champion) override {
        return army.MoveUnitToChampion(unit, champion);
    }
    int AddUnitOnMap(Game& game, int32_t x, int32_t y, int32_t player, int32_t unit_type, int32_t facing,
                     int32_t* army_id, int32_t* unit_index) override;
    int32_t OwnerOf(Army& army) override { return army.owner; }
    int32_t LocationOf(Army& army) override { return army.location; }
    uint32_t FlagsOf(Army& army) override { return army.flags; }
    void SetFlags(Army& army, uint32_t flags) override { army.flags = flags; }
    int IsInCombat(Army& army) override { return army.IsInCombat(); }

    // The armies module's own army object, which a reset also makes forget its units.
    Army static_army;
    // Unique id, unit type and portrait of every unit made.
    std::vector<std::array<int32_t, 3>> unit_registry;

private:
    std::array<Army, kFixedArmyCount> armies_;
};

}  // namespace qorse
