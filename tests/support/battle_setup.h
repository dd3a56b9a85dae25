#pragma once
// A tactical battle set up as the combat start leaves it, for the tests and the benchmark of
// orders and close combat: a 48 x 48 open field, players 0 (attacking) and 1 (defending) on
// the combat screen, unit types for foot soldiers, archers, a squad, a ship and a chaos
// creature with a reaction aura, and the two sides' armies written to a sprite file and read
// onto the map through the tactical-map load, which deploys one figure per unit. Header
// only, so that the benchmark, built without the tests, can use it too.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "armies/army.h"
#include "armies/army_kinds.h"
#include "game/game.h"
#include "platform/record_io.h"
#include "world/map.h"
#include "world/terrain_types.h"

namespace qorse::testing {

// Tile 5 is water, every other tile plain land.
class BattleTerrain : public TerrainTypes {
public:
    static constexpr int32_t kWaterTile = 5;
    int32_t TypeOfTile(int32_t tile) const override { return tile >= 0 && tile < 32 ? tile : -1; }
    int32_t TypeValue(int32_t type) const override { return type == kWaterTile ? 1 : 0; }
    int32_t TileSideType(int32_t tile, int32_t) const override { return tile; }
};

// The game's map as a 48 x 48 tactical map of the terrain (land, unless the tile given).
inline void CreateBattleMap(Map& map, TerrainTypes& terrain, int32_t tile = 0) {
    map.Create(48, 48, true);
    map.hooks.terrain = &terrain;
    map.tactical_map = 1;
    map.wrap = 0;
    for (MapCell& c : map.Cells()) c.tile = static_cast<int16_t>(tile);
    map.InitMovementFlags(true);
}

enum BattleUnitType : int32_t {
    kFootType = 0,
    kArcherType = 1,
    kSquadOfFourType = 2,
    kShipOfWarType = 3,
    kChaosCreatureType = 4,
    kWizardType = 5,
    kWarriorType = 6,
    kBattleTypeCount = 7,
};

inline constexpr int32_t kBattleMapSize = 48;

// The unit types and the players of a battle on the game's (already created) map.
inline void SetUpBattleGame(Game& game, FixedArmies& armies) {
    armies.unit_types.Allocate(kBattleTypeCount);
    for (int32_t i = 0; i < kBattleTypeCount; ++i) {
        UnitType t;
        t.max_hit_points = 12;
        t.max_mps = 10;
        t.frames_per_grid = 2;
        t.military_units = 1;
        t.attack_recovery_ticks = 2;
        t.get_hit_recovery_ticks = 1;
        switch (i) {
        case kArcherType: t.flags = kUnitTypeLand | kUnitTypeMissile, t.missile_range = 4; break;
        case kSquadOfFourType: t.military_units = 4; break;
        case kShipOfWarType: t.flags = kUnitTypeWater, t.carrying_capacity = 3, t.code = 15; break;
        case kChaosCreatureType: t.code = 22, t.faith = 3; break;
        case kWizardType: t.special_unit_type = 0, t.code = 3; break;
        case kWarriorType: t.special_unit_type = 1, t.code = 4; break;
        default: break;
        }
        armies.unit_types.Append(t);
    }
    for (int p : {0, 1}) {
        Player& player = game.Players[static_cast<size_t>(p)];
        player.flags |= kPlayerActive | (p == 0 ? kPlayerAttackingSide : kPlayerDefendingSide);
    }
    game.ViewMode = kCombatScreen;
}

// An army of the owner with units of the types (unique ids from `first_id`), facing the way
// given, as the world map held it; it is in no list.
inline std::unique_ptr<Army> SourceArmy(Game& game, int32_t owner, int32_t facing, std::span<const int32_t> types,
                                        int32_t first_id) {
    auto owned = std::make_unique<Army>(owner);
    Army& army = *owned;
    army.Adopt(&game);
    army.facing = facing;
    for (size_t i = 0; i < types.size(); ++i) {
        Unit u;
        u.unique_id = first_id + static_cast<int32_t>(i);
        // Made on the world map, where a squad is one unit of several members.
        UnitContext context = army.MakeUnitContext(kArmyWrittenVersion);
        context.combat_view = false;
        u.InitFromType(context, types[i], kUnitRatingStale);
        u.hit_points = 12;
        army.AddUnit(u);
    }
    army.movement_classes = army.MovementMaskOfUnits(0xffffffffu);
    return owned;
}

// The sprite file of the armies, as the combat snapshot writes it.
inline std::vector<uint8_t> SpriteFileOf(std::span<Army* const> armies) {
    RecordWriter out;
    out.WriteI32(static_cast<int32_t>(armies.size()));
    for (Army* a : armies) {
        out.WriteI32(kSpriteArmy);
        a->Save(out);
    }
    return out.Take();
}

// The armies read onto the map; the fixed side records take the first army of each owner.
inline int DeployOntoTacticalMap(Game& game, FixedArmies& fixed, std::span<Army* const> armies) {
    for (Army* a : armies) {
        Army* side = fixed.FixedArmy(a->owner == 0 ? 0 : 1);
        side->owner = a->owner;
        side->facing = a->facing;
    }
    const std::vector<uint8_t> bytes = SpriteFileOf(armies);
    RecordReader in(bytes);
    return game.GetMap()->sprites.LoadOntoTacticalMap(in, true);
}

// The ids of the figures of an owner, in sprite-id order.
inline std::vector<int32_t> FiguresOf(Game& game, int32_t owner) {
    std::vector<int32_t> ids;
    Map* map = game.GetMap();
    for (int32_t id = map->sprites.NextIdOfType(-1, kSpriteArmy); id >= 0;
         id = map->sprites.NextIdOfType(id, kSpriteArmy)) {
        Sprite* s = map->sprites.GetSprite(id);
        if (s && s->GetOwner() == owner) ids.push_back(id);
    }
    return ids;
}

// An attacker (player 0) and a defender (player 1) of these unit types, facing each other,
// read onto the tactical map; the ids of every figure, the attacker's first, or none when the
// armies could not be deployed.
inline std::vector<int32_t> DeployTwoSides(Game& game, FixedArmies& fixed, std::span<const int32_t> attacker_types,
                                           std::span<const int32_t> defender_types) {
    auto attackers = SourceArmy(game, 0, 0, attacker_types, 100);
    auto defenders = SourceArmy(game, 1, 4, defender_types, 200);
    Army* both[] = {attackers.get(), defenders.get()};
    if (DeployOntoTacticalMap(game, fixed, both) != 1) return {};
    std::vector<int32_t> ids = FiguresOf(game, 0);
    for (int32_t id : FiguresOf(game, 1)) ids.push_back(id);
    return ids;
}

}  // namespace qorse::testing
