#pragma once
// The parts of the world whose classes live in the libraries above the frame: the map with
// its sprite list (world), the fixed combat-time armies (armies), the static building
// (cities), the automatic-combat armies and the spell requests (combat), and the computer
// players' lists (ai). The Game owns them, but cannot name their classes, so each part is
// reached through a small interface here. The program builds the parts and hands them to
// the Game (`Game::Attach`); a Game without them is an empty world whose lookups find
// nothing.

#include <cstdint>
#include <memory>

namespace qorse {

class Army;
class Building;
class City;
class Map;
class Sprite;

// Fixed ids of objects that are not in the sprite list.
inline constexpr int32_t kTempBuildingId = -2;  // TEMP_BUILDING, the static building
inline constexpr int32_t kTurnObjectId = -3;    // TURN_ARMY, TURN_CITY, TURN_BUILDING
inline constexpr int32_t kAttackerArmyId = -4;  // ATTACKER_ARMY
inline constexpr int32_t kDefenderArmyId = -5;  // DEFENDER_ARMY
inline constexpr int32_t kTemporaryArmyId = -12;  // TEMPORARY_ARMY
inline constexpr int32_t kAutocalcAttackerId = -13;
inline constexpr int32_t kAutocalcDefenderId = -14;
inline constexpr int kFixedArmyCount = 9;  // ids -4 .. -12

// Kind flags of `Game::FindArmy`: which kinds of object an id may name.
inline constexpr int32_t kFindSpriteArmy = 0x01;
inline constexpr int32_t kFindCityArmy = 0x02;
inline constexpr int32_t kFindBuildingArmy = 0x04;
inline constexpr int32_t kFindTerrainArmy = 0x08;
inline constexpr int32_t kFindFixedArmy = 0x10;
inline constexpr int32_t kFindTerrainSlot = 0x20;
inline constexpr int32_t kFindLookOnly = 0x40;  // no side effects on what is found
inline constexpr int32_t kFindWriteScope = 47;
inline constexpr int32_t kFindReadScope = 63;

// `Game::FindBuilding` and `Game::FindCity` flags.
inline constexpr int32_t kFindSprite = 0x1;
inline constexpr int32_t kFindTurnObject = 0x2;
inline constexpr int32_t kFindStaticBuilding = 0x4;

class WorldPart {
public:
    virtual ~WorldPart() = default;
    virtual Map* GetMap() = 0;
    // Releases the map and frees its sprites (the path-finding worker is flushed first).
    virtual void ReleaseMap() = 0;
    virtual void ClearGeography() = 0;
    // Frees the sprites removed since the last fixed point.
    virtual void FreeRemovedSprites() = 0;

    virtual Sprite* FindSprite(int32_t id, int32_t type) = 0;
    // The kinds of map object that an id may name: *decided is set when an object of an
    // allowed kind has the id (its army, or null, is then the answer).
    virtual Army* FindMapArmy(int32_t id, int32_t flags, int32_t terrain_slot, bool* decided) = 0;
    virtual Building* FindBuildingSprite(int32_t id) = 0;
    virtual City* FindCitySprite(int32_t id) = 0;
    // The army a sprite is, when it is one.
    virtual Army* AsArmy(const Sprite* sprite) = 0;
    virtual int32_t SpriteIdOf(const Sprite* sprite) = 0;
    virtual int32_t ArmyIdOf(const Army* army) = 0;
    virtual void RemoveSprite(Sprite* sprite) = 0;

    // The tick and turn steps of the sprite list; a world without them has nothing to move.
    // Every sprite's Tick; nonzero when sprites moved (the draw order is then rebuilt).
    virtual int TickSprites(uint32_t /*time*/) { return 0; }
    virtual void EndTurnAll() {}
    // The begin-turn of the player's map objects, the army turn flags reset first.
    virtual void BeginTurnOf(int32_t /*player*/) {}
    // Adds the resource deltas of every map object the player owns (sprite-list order).
    virtual void AddOwnedResourceDeltas(int32_t /*player*/, int32_t* /*five_sums*/) {}
    // The redraw flag of every army (after a pause).
    virtual void MarkArmiesForRedraw() {}
};

class ArmiesPart {
public:
    virtual ~ArmiesPart() = default;
    virtual Army* FixedArmy(int index) = 0;  // 0..8 for the ids -4..-12
    // The fixed armies forget or destroy their units as a game reset asks.
    virtual void ResetFixedArmies() = 0;
    virtual void ClearUnitRegistry() = 0;
};

class CitiesPart {
public:
    virtual ~CitiesPart() = default;
    virtual Building* StaticBuilding() = 0;
};

class CombatPart {
public:
    virtual ~CombatPart() = default;
    virtual Army* AutocalcArmy(int side) = 0;  // 0 attacker (-13), 1 defender (-14)
    virtual void ClearSpellRequests() = 0;
};

class ComputerPlayersPart {
public:
    virtual ~ComputerPlayersPart() = default;
    virtual void ResetBestEta() = 0;
    // The tick, turn, event, move and discover alarm lists.
    virtual void ClearAlarmLists() = 0;
    virtual void ClearChampionBrains() = 0;
    virtual void FireTickAlarms(int32_t /*tick*/) {}
    virtual void FireTurnAlarms(int32_t /*turn*/, int32_t /*player*/) {}
    virtual void TickCombatAI(int32_t /*player*/, uint32_t /*time*/) {}
    virtual void TickTurnAI(int32_t /*player*/, uint32_t /*time*/) {}
};

struct GameParts {
    std::unique_ptr<WorldPart> world;
    std::unique_ptr<ArmiesPart> armies;
    std::unique_ptr<CitiesPart> cities;
    std::unique_ptr<CombatPart> combat;
    std::unique_ptr<ComputerPlayersPart> ai;
};

}  // namespace qorse
