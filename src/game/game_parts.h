#pragma once
// The parts of the world whose classes live in the libraries above the frame: the map with
// its sprite list (world), the fixed combat-time armies and the unit-type and aura-type
// tables (armies), the static building (cities), the automatic-combat armies (combat), the
// spells, missiles and bolts (magic), and the computer players' lists (ai). The Game owns them, but cannot
// name their classes, so each part is reached through a small interface here. The program
// builds the parts and hands them to the Game (`Game::Attach`); a Game without them is an
// empty world whose lookups find nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "messages/payloads.h"
#include "script/object.h"
#include "state/combat_record.h"

namespace qorse {

class Army;
class Building;
class City;
class Game;
class Map;
class RecordReader;
class RecordWriter;
class Sprite;
class World;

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

// What the player rules read of an army. An army held by a city, building or terrain sprite
// answers to its holder's id, as in `Game::FindArmy`.
struct ArmyFacts {
    int32_t owner = -1;
    int32_t unit_count = 0;
    bool prisoner = false;  // its escort still exists
    int32_t current_unit = -1;  // the unit that represents the army on the map; -1 none
    uint32_t movement = 0;  // its movement classes: land 0x40000, water 0x80000, air 0x100000
};

// What they read of one unit of an army: its type and its champion record.
struct UnitFacts {
    int32_t type = -1;           // unit type index
    int32_t champion_type = -1;  // 0 wizard, 1 warrior, 2 thief; -1 without a champion record
    bool leader = false;
    bool heir = false;
};

// The fields of a unit type that the player record takes over from its leader's type.
struct UnitTypeFacts {
    int32_t race = 0;
    int32_t faith = 0;
    int32_t special = -1;  // UNITTYPE_SPECIAL_UNIT_TYPE: champion type 0..2, -1 a plain unit
    uint32_t movement = 0;  // the classes its units move in: land 0x40000, water 0x80000, air 0x100000
    bool ship = false;      // water-only with a carrying capacity
    bool missile = false;   // a missile unit
};

// Unit-type data ids that the path finder reads.
inline constexpr int32_t kUnitTypeCostOnTerrain0 = 108;  // .. 139, one per terrain type 0..31
inline constexpr int32_t kUnitTypeMissileRange = 17;

// An aura type as the auras of players and armies are made from it: the graphic-pool kel of
// each of its four layers (-1: the layer shows nothing), its frame speed and its sound.
struct AuraTypeFacts {
    int32_t layer_kels[4] = {-1, -1, -1, -1};
    int32_t speed = 0;
    int32_t sound = -1;
    int32_t hotspot = 0;
};

// What they read of a city: its owner, its faith and its KEEP building slot (slot 0).
struct CityFacts {
    int32_t owner = -1;
    int32_t faith = -1;
    int32_t keep_level = 0;
    int32_t keep_initiates = 0;
    int32_t race = -1;
};

// What the regions read of a building: its owner, its building type (HUT 13 is a satellite
// village) and the cities it belongs to.
inline constexpr int32_t kBuildingTypeHut = 13;
struct BuildingFacts {
    int32_t owner = -1;
    int32_t type = -1;  // -1 while buildings have no type
    int32_t capitol1 = -1;  // city sprite ids, -1 none
    int32_t capitol2 = -1;
};

// The head of a path request and of its result: the first 36 bytes of the find-move record,
// which travel in FIND_MOVE and MOVE_ARMY.
struct PathRequestHead {
    int32_t army = -1;
    int32_t target_army = -1;  // carried unchanged to MOVE_ARMY
    uint32_t unit_mask = 0xffffffffu;
    int32_t step_count = 0;
    int32_t start = -1;
    int32_t target = -1;
    uint32_t army_flags = 0;
    int32_t event_id = -1;  // the computer player's order id, -1 none
    uint32_t prisoner_mask = 0;
    bool operator==(const PathRequestHead&) const = default;
};

// The longest path a MOVE_ARMY carries (two steps a byte in 200 bytes).
inline constexpr int32_t kMoveArmyMaxSteps = 400;

// A MOVE_ARMY as its handler applies it: the head and the steps, one direction 0..7 each.
struct PathOrder {
    PathRequestHead head;
    std::array<uint8_t, kMoveArmyMaxSteps> steps{};
    bool operator==(const PathOrder&) const = default;
};

// What the sprite questions read of any map object: its type code (ARMY 0 .. FLEE_MARK 10),
// its owner (`Sprite::GetOwner`) and its location, and whether it is plain scenery (a terrain
// sprite without a procedure).
struct SpriteFacts {
    int32_t type = -1;
    int32_t owner = -1;
    int32_t location = -1;
    bool scenery = false;
};

class WorldPart {
public:
    virtual ~WorldPart() = default;
    // The part as the World class (world/world.h), which the libraries that can name it use
    // directly; null for a world part of another class (a test's).
    virtual World* AsWorld() { return nullptr; }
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

    // The sprite-moving flag (bit 1) and the second movement flag (bit 2): set by movement
    // and by the start of the lockstep clock, cleared by `nospritemoving`; while either is
    // set the lockstep clock may not run ahead.
    virtual int SpriteMovingFlags() const { return 0; }
    virtual void SetSpriteMovingFlags(int /*bits*/) {}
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
    // Every sprite's screen position from its location (after the map view scrolled).
    virtual void UpdateScreenPositions() {}
    // The terrain grid projected again and the sprites' screen positions with it.
    virtual void ReprojectView() {}
    // The map's fog of war: on or off (the view mode's line of sight), and every shade
    // recomputed for a player.
    virtual void SetFog(int32_t /*fog*/) {}
    virtual void ResetVisibility(int32_t /*player*/) {}
    // The map loads the tile-set file; 1 loaded, 0 refused (a world without a map has no
    // tile set to load).
    virtual int LoadTileSet(const char* /*file_name*/) { return 0; }

    // The armies, cities and temples as the player rules and the lookup operators read them,
    // all by sprite id; the walks take the next id after a given one (-1: from the first),
    // so that a hook run between two steps cannot leave a walk holding a freed object. A
    // world without them has no armies, cities or temples.
    // The next army in sprite-list order, held armies included; -1 after the last.
    virtual int32_t NextArmyId(int32_t /*after*/) { return -1; }
    // False when no sprite of the list has the id.
    virtual bool GetSpriteFacts(int32_t /*id*/, SpriteFacts* /*facts*/) { return false; }
    virtual bool GetArmyFacts(int32_t /*army*/, ArmyFacts* /*facts*/) { return false; }
    virtual bool IsLeaderUnit(int32_t /*army*/, int32_t /*unit*/) { return false; }
    // False for an army or unit index that names none.
    virtual bool GetUnitFacts(int32_t /*army*/, int32_t /*unit*/, UnitFacts* /*facts*/) { return false; }
    // Sets or clears the leader (bit 0) or heir (bit 1) mark of the unit's champion record;
    // 0 when the unit has no champion record or names none.
    virtual int SetUnitLeader(int32_t /*army*/, int32_t /*unit*/, bool /*flag*/) { return 0; }
    virtual int SetUnitHeir(int32_t /*army*/, int32_t /*unit*/, bool /*flag*/) { return 0; }
    // The unit's upkeep per turn: five 24.8 amounts (FOOD .. INITIATES), negative for a cost.
    virtual void GetUnitMaintenance(int32_t /*army*/, int32_t /*unit*/, int32_t* /*five*/) {}
    // Removes and destroys every unit whose bit (1 << index) is set.
    virtual void RemoveUnits(int32_t /*army*/, uint32_t /*mask*/) {}
    // The next city (sprite type 3) in sprite-list order; -1 after the last.
    virtual int32_t NextCityId(int32_t /*after*/) { return -1; }
    virtual bool GetCityFacts(int32_t /*city*/, CityFacts* /*facts*/) { return false; }
    // The next building (sprite type 2) in sprite-list order; -1 after the last.
    virtual int32_t NextBuildingId(int32_t /*after*/) { return -1; }
    virtual bool GetBuildingFacts(int32_t /*building*/, BuildingFacts* /*facts*/) { return false; }
    // The regions' owners recomputed from what stands in them, at the start of a turn; the
    // changes are recorded in the players' histories. A world without regions has none.
    virtual void UpdateRegionOwners() {}
    // The region under a screen point of the map view; `fallback` when the point shows no
    // region the local player can see, or there is no map.
    virtual int32_t RegionAtScreen(int32_t /*x*/, int32_t /*y*/, int32_t fallback) { return fallback; }
    // The first terrain sprite that is the faith's temple, and its owner; -1 when none.
    virtual int32_t FirstTempleOf(int32_t /*faith*/, int32_t* /*owner*/) { return -1; }
    // The id of the first sprite of the type on the cell (x, y), wrapped into the map; -1
    // when there is none or no map.
    virtual int32_t SpriteIdAtCell(int32_t /*x*/, int32_t /*y*/, int32_t /*type*/) { return -1; }
    // Edits of the map that the game-core messages replicate; 0 when there is no map to
    // change (a world without them changes nothing).
    virtual int SetElevation(int32_t /*x*/, int32_t /*y*/, float /*elevation*/) { return 0; }
    virtual int SetTerrain(int32_t /*x*/, int32_t /*y*/, int32_t /*type*/) { return 0; }
    virtual int PaintElevation(int32_t /*location*/, int32_t /*type*/, float /*change*/) { return 0; }
    virtual int PaintTerrain(int32_t /*location*/, int32_t /*type*/) { return 0; }
    // A terrain sprite of the type on the cell (ADD_TREE): 1 when one stands there now.
    virtual int AddTree(int32_t /*x*/, int32_t /*y*/, int32_t /*type*/) { return 0; }
    // ADD_SPRITE_UNIT and SET_SPRITE_PROC on the map's objects; nothing without them.
    virtual void AddSpriteUnit(int32_t /*object*/, int32_t /*unit_type*/, int32_t /*owner*/) {}
    virtual void SetTerrainSpriteProc(int32_t /*sprite_id*/, int32_t /*procedure_id*/) {}
    // The cell (x, y) of the location; false outside the map.
    virtual bool LocationCell(int32_t /*location*/, int32_t* /*x*/, int32_t* /*y*/) { return false; }
    // The location of the cell, wrapped into the map; -1 without a map.
    virtual int32_t CellLocation(int32_t /*x*/, int32_t /*y*/) { return -1; }

    // The world's sections of a save game, in the format of the Game's Version while
    // loading: the map with its location flags and the scenario properties, the sprite
    // list, the geography. Each load is checked before it changes the world and logs its own
    // line when it refuses; 0 then. A world without a map has none to save or load.
    virtual int SaveMapSection(RecordWriter& /*out*/) { return 0; }
    virtual int LoadMapSection(RecordReader& /*in*/) { return 0; }
    virtual int SaveSprites(RecordWriter& /*out*/) { return 0; }
    virtual int LoadSprites(RecordReader& /*in*/) { return 0; }
    virtual int SaveRegions(RecordWriter& /*out*/) { return 0; }
    virtual int LoadRegions(RecordReader& /*in*/) { return 0; }
    // What a loaded game needs before it runs: the world map's tile set, the movement flags
    // of every location and every sprite's place on the screen.
    virtual void FinishGameLoad(const char* /*tile_set*/) {}
    // The map view as a view-mode switch sets it up; a world without a map or view answers
    // "no map" and changes nothing. The map's size in cells (0 x 0 without cells); the
    // location under a screen point, -1 when none.
    virtual void MapExtent(int32_t* width, int32_t* height) { *width = *height = 0; }
    virtual int32_t LocationAtScreenPoint(int32_t /*x*/, int32_t /*y*/) { return -1; }
    virtual int ApplyViewScale(float /*scale*/) { return 0; }
    virtual void SetViewWrapping(int32_t /*on*/) {}
    // The grid projected again, then the cell put under the screen point.
    virtual int RecenterView(int32_t /*column*/, int32_t /*row*/, int32_t /*x*/, int32_t /*y*/) { return 0; }
    // The location view's steps on the map: the 3 x 3 sub-area around the cell and the
    // combat snapshot of what stands in it (0: not written); the location map built on the
    // tile set named; the snapshot's sprites put onto it. A world without a map has no
    // location view.
    virtual int BeginLocationView(int32_t /*column*/, int32_t /*row*/) { return 0; }
    virtual int BuildLocationMap(const char* /*tile_set_file*/) { return 0; }
    // A battle at a site with its own map: the map file (and its tile set when one is named)
    // in place of the location map, turned and darkened as the battle asks. 0 when the map
    // does not load.
    virtual int BuildCombatSiteMap(const char* /*map_file*/, const char* /*tile_set_file*/) { return 0; }
    // With append, the map's own sprites stay (a site map's places and doorways).
    virtual int LoadLocationSprites(bool /*append*/) { return 0; }
    // The level id of the first doorway place on the map that has one; -1 when none.
    virtual int32_t FirstDoorwayLevel() { return -1; }
    // The world's sprites and their cached graphics (a network start begins afresh).
    virtual void FreeWorldSprites() {}
    // The sprites' cached graphics rebuilt for a new view mode.
    virtual void RebuildSpriteGraphics(int32_t /*mode*/) {}
};

class ArmiesPart {
public:
    virtual ~ArmiesPart() = default;
    virtual Army* FixedArmy(int index) = 0;  // 0..8 for the ids -4..-12
    // The fixed armies forget or destroy their units as a game reset asks.
    virtual void ResetFixedArmies() = 0;
    virtual void ClearUnitRegistry() = 0;
    // The unit history (unique id, unit type, portrait of every unit made, newest first)
    // that the save game keeps; null while the armies keep none.
    virtual std::vector<std::array<int32_t, 3>>* UnitHistory() { return nullptr; }
    // The unit-type table: the number of unit types, -1 while no table is present.
    virtual int32_t UnitTypeCount() { return -1; }
    virtual bool GetUnitType(int32_t /*type*/, UnitTypeFacts* /*facts*/) { return false; }
    // The faith's leader unit type for a champion type (0..2); -1 when there is none.
    virtual int32_t FindLeaderType(int32_t /*faith*/, int32_t /*champion_type*/) { return -1; }
    // A unit type's value of a unit-type data id (`EffectiveValue` without the unit's
    // modifiers); false, and *value unchanged, when the type has no such field.
    virtual bool UnitTypeValue(int32_t /*type*/, int32_t /*data_id*/, int32_t* /*value*/) { return false; }
    // The aura-type table: the number of aura types, -1 while no table is present.
    // Unloads every unit type's kels (kept handles load again when next drawn): a view-mode
    // switch and a battle's start and end do it.
    virtual void ReleaseUnitTypeKels(Game& /*game*/) {}
    virtual int32_t AuraTypeCount() { return -1; }
    // The type's layers are loaded for the game's view mode when they are asked for.
    virtual bool GetAuraType(Game& /*game*/, int32_t /*type*/, AuraTypeFacts* /*facts*/) { return false; }

    // The army rules that the game-core messages and the path requests apply to an army the
    // Game found. Without an armies part nothing changes.
    virtual void StopArmy(Army& /*army*/) {}
    // MOVE_ARMY's changes to the army: its flags, destination, target and order, the move
    // to the start location and the path. 0 when the army got no path (zero steps).
    virtual int ApplyPathOrder(Game& /*game*/, Army& /*army*/, const PathOrder& /*order*/) { return 0; }
    // REENTER: the army goes into the container (or joins its garrison); 1 when it did.
    virtual int EnterContainer(Army& /*army*/, Sprite& /*container*/, bool /*forced*/) { return 0; }
    // NETMERGE: the army's units join the other (`Army::MergeInto`); 0 when refused.
    virtual int MergeArmies(Army& /*army*/, Army& /*other*/) { return 0; }
    virtual int SwapUnits(Army& /*army*/, int32_t /*a*/, int32_t /*b*/) { return 0; }
    virtual int SwapChampions(Army& /*army*/, int32_t /*a*/, int32_t /*b*/) { return 0; }
    virtual int MoveUnitToChampion(Army& /*army*/, int32_t /*unit*/, int32_t /*champion*/) { return 0; }
    // Game::AddUnit: a unit of the type for the player at the cell, on the world map in the
    // army there or a new one, on the combat screen a figure of its own on the player's side
    // (in the roster slot given, else appended with the side's limits); 0 when none was
    // added. The outputs are -1 until known.
    virtual int AddUnitOnMap(Game& /*game*/, int32_t /*x*/, int32_t /*y*/, int32_t /*player*/,
                             int32_t /*unit_type*/, int32_t /*facing*/, int32_t /*roster_slot*/,
                             int32_t* /*army_id*/, int32_t* /*unit_index*/) {
        return 0;
    }
    // A unit of the type made and appended to the army of a map object (AddSpriteUnit): its
    // index after the units are arranged, -1 when it cannot be found; 0 when the army refused
    // the type or the unit could not be made.
    virtual int AddSpriteUnit(Game& /*game*/, Army& /*army*/, int32_t /*unit_type*/, int32_t* /*unit_index*/) {
        return 0;
    }
    // What the Game reads of an army it found.
    virtual int32_t OwnerOf(Army& /*army*/) { return -1; }
    virtual int32_t LocationOf(Army& /*army*/) { return -1; }
    virtual uint32_t FlagsOf(Army& /*army*/) { return 0; }
    virtual void SetFlags(Army& /*army*/, uint32_t /*flags*/) {}
    virtual int IsInCombat(Army& /*army*/) { return 0; }
    // Every army of the map made ready for a battle or location map.
    virtual void PrepareArmiesForBattleMap(Game& /*game*/) {}
    // The location view: the army becomes both combat sides (the attacking and defending
    // fixed armies take its id, place and owner), so that the snapshot carries it.
    virtual void SetCombatSides(Army& /*army*/) {}
    // `Game::ResolveArmyArrival`, once per game tick outside combat: one army of the current
    // player that waits for a decision at its destination is resolved. Nothing without
    // armies.
    virtual void ResolveArmyArrival(Game& /*game*/) {}
    // `Game::HasPendingArmyDecision`: an army of the current player waits for a decision.
    virtual bool HasPendingArmyDecision(Game& /*game*/) { return false; }
    // An army has a path and is neither paused nor moved as far as it can: the world is not
    // at rest, so the lockstep clock may not run ahead.
    virtual bool AnyArmyUnderWay(Game& /*game*/) { return false; }
    // The start of the player's turn: its stealthy armies hide from everyone again and are
    // rolled against at once.
    virtual void HideStealthedArmiesOf(Game& /*game*/, int32_t /*player*/) {}
    // At the end of a player's turn no two armies stay on one cell: they merge, enter the
    // container there or step aside.
    virtual void ResolveArmyStacks(Game& /*game*/) {}
};

class CitiesPart {
public:
    virtual ~CitiesPart() = default;
    virtual Building* StaticBuilding() = 0;
    // What the arrival of armies asks of the cities once per tick: the new initiates a city
    // of the current player has waiting (`City::GetNewInitiates`) and clearing them; and the
    // first building in sprite-list order whose research completes (`Building::
    // CompleteResearch` grants a spell) offered to the research-done procedure with its id,
    // true when one was. Until the cities answer, no city waits and no research completes.
    virtual int32_t GetNewInitiates(Game& /*game*/, int32_t /*city*/) { return 0; }
    virtual void ClearNewInitiates(Game& /*game*/, int32_t /*city*/) {}
    virtual bool OfferCompletedResearch(Game& /*game*/) { return false; }
    // The end of a battle gives a city to the army that took it (`City::ChangeOwner`: its
    // buildings go to the new owner too). The city's owner word is already set when this is
    // called; the cities hand their buildings over.
    virtual void ChangeOwnerAfterCombat(Game& /*game*/, int32_t /*city*/, int32_t /*owner*/) {}
};

// Combat kinds.
inline constexpr int32_t kCombatOpenField = 1;  // in the open or at a building
inline constexpr int32_t kCombatCitySiege = 2;
inline constexpr int32_t kCombatDungeon = 3;  // at a special place

// The eight armies that a battle's survivors are sorted into (group 2k + side: 0 main,
// 1 dead, 2 retreated, 3 captured; side 0 attacker, 1 defender); null for a group that got
// no army. They are private copies, in no list and on no location.
inline constexpr int kResultGroupCount = 8;
using ResultGroups = std::array<std::unique_ptr<Sprite>, kResultGroupCount>;

struct CombatSession;

class CombatPart {
public:
    virtual ~CombatPart() = default;
    // The battle's own state (combat/combat_session.h); null without one.
    virtual CombatSession* Session() { return nullptr; }
    // The end check of every game tick on the combat screen; nothing without a combat.
    virtual void CheckCombatEnd(Game& /*game*/) {}
    // Posts LEAVE_COMBAT (`Game::SendLeaveCombat`), as the host does for a combat whose
    // computer left; 0 when none was posted, as without a combat.
    virtual int SendLeaveCombat(Game& /*game*/) { return 0; }
    virtual Army* AutocalcArmy(int side) = 0;  // 0 attacker (-13), 1 defender (-14)
    // `Autocalc::Resolve` of the automatic-resolution record with its die-action flag set
    // (`incombatautocalc`): the figures still on the battle map take the fates the autocalc
    // hook gives them.
    virtual void ResolveAutocalc(Game& /*game*/) {}
    // The sides' relative frames learn the size of the map a battle or the location view is
    // played on.
    virtual void SetFrameMapSize(int32_t /*width*/, int32_t /*height*/) {}

    // The battle the map is set up for. Outside a combat there is none: kind 0. The round
    // area of a battle is the game's combat retreat radius.
    virtual int32_t CombatKind() const { return 0; }
    // The direction 0..7 of the besieged city's front wall, as the view is rotated.
    virtual int32_t FrontWallDirection() const { return 0; }
    // The kels of the flee marks: one per faith 0..7, 8 for a side without one; -1 unset.
    virtual int32_t FleeMarkKel(int32_t /*index*/) const { return -1; }
    virtual void SetFleeMarkKel(int32_t /*index*/, int32_t /*kel*/) {}
    // The side's record of its units' results (0 attacker, 1 defender); null without one.
    virtual CombatRecord* ResultRecord(int /*side*/) { return nullptr; }
    // Sorts the units of every army on the tactical map into the eight result groups and
    // records each slot in its side's result record. `result_file` is set for the result
    // file that carries the survivors back to the world (a level file keeps the dead
    // dead). Without a combat nothing is sorted and every group stays null.
    virtual void SortResultGroups(Map& /*map*/, bool /*result_file*/, ResultGroups* /*groups*/) {}

    // The battle's orders and blows. Game::SendPendingOrders, once per game tick before the
    // tick counter advances; from the army tick on a battle map Army::ExecuteOrder, the blow
    // at the end of an attack's strike timing (Army::StrikeTarget) and the turn toward the
    // target while the blow is held back (Army::FaceOrderTarget); from the army's death
    // Army::RetinueBerserkOnKiller. Without a combat none of them does anything.
    virtual void SendPendingOrders(Game& /*game*/) {}
    virtual void ExecuteOrder(Army& /*army*/) {}
    virtual void StrikeTarget(Army& /*army*/) {}
    virtual void FaceOrderTarget(Army& /*army*/) {}
    virtual void RetinueBerserkOnKiller(Army& /*army*/) {}
    // A city gate's army died: the gate is destroyed and its cells let everyone through.
    virtual void GateFell(Army& /*gate*/) {}
    // Army::CheckPursuit, on each battle step of an army that follows a path.
    virtual void CheckPursuit(Army& /*army*/) {}

    // The tactical computer player of a computer-controlled side: its play starts afresh
    // when a battle begins or restarts (or a location map opens), and its tick work runs
    // once per game tick on the combat screen.
    virtual void StartCombatAI(Game& /*game*/, int32_t /*player*/) {}
    virtual void TickCombatAI(Game& /*game*/, int32_t /*player*/) {}
};

// What happened to a computer player between the steps of its turn (TURNAI_ types), as its
// event-response procedure and the event alarms read it. Ids are sprite ids, players 0..15,
// -1 for none.
struct TurnAIEvent {
    int32_t type = -1;
    int32_t army = -1;
    int32_t army2 = -1;
    int32_t city = -1;
    int32_t building = -1;
    int32_t terrain_sprite = -1;
    int32_t winner = -1;
    int32_t loser = -1;
    int32_t attacker = -1;
    int32_t defender = -1;
    int32_t leader_who_died = -1;
    int32_t accepted = 0;
    int32_t declined = 0;
};

inline constexpr int32_t kTurnAITreatyBroken = 6;
inline constexpr int32_t kTurnAILeaderKilled = 8;
inline constexpr int32_t kTurnAICityAttacked = 9;
inline constexpr int32_t kTurnAIBuildingAttacked = 10;
inline constexpr int32_t kTurnAIPlaceAttacked = 11;
inline constexpr int32_t kTurnAIArmyAttacked = 12;
inline constexpr int32_t kTurnAITradeCompleted = 13;
inline constexpr int32_t kTurnAIThreat = 15;

class ComputerPlayersPart {
public:
    virtual ~ComputerPlayersPart() = default;
    // The turn brain of a player that is computer-controlled and controlled by this computer
    // answers an event with its event-response procedure; a barter move (BARTER_ states 1..6)
    // becomes its event first. Nothing for any other player.
    virtual void HandleTurnAIEvent(int32_t /*player*/, const TurnAIEvent& /*event*/) {}
    virtual void OnBarterMessage(int32_t /*player*/, int32_t /*state*/) {}
    // The owner's turn brain hears of its army's arrival with EVENT_AT_DESTINATION, of a
    // merge with MERGE_EVENT (the army it merged into, and its order's event alarm) and of an
    // order whose event alarm is cancelled, when the owner is controlled here.
    virtual void NotifyArmyAtDestination(Army& /*army*/) {}
    virtual void NotifyArmyMerged(Army& /*army*/, int32_t /*event*/) {}
    virtual void NotifyOrderCancelled(Army& /*army*/, int32_t /*event*/) {}
    virtual void ResetBestEta() = 0;
    // The tick, turn, event, move and discover alarm lists.
    virtual void ClearAlarmLists() = 0;
    virtual void ClearChampionBrains() = 0;
    // The save game's alarm section: the tick, turn, event, move and discover alarm lists and
    // the champion brains, in the format of `version` while loading (the discover list from
    // 69, the brains from 70). The load is checked whole before any list changes; 0 and the
    // debug line of the list that failed otherwise.
    virtual int SaveAlarms(RecordWriter& out);
    virtual int LoadAlarms(RecordReader& in, int32_t version);
    // The tick alarms due at the tick; with a mask, those of the moment it names (1 the end of
    // a battle, 2 the return to the world map).
    virtual void FireTickAlarms(int32_t /*tick*/, uint32_t /*mask*/ = 0) {}
    // The move alarms, then the discover alarms, of an army that stepped onto a new cell of
    // the world map; a fired alarm may remove the army.
    virtual void FireMoveAlarms(int32_t /*army*/) {}
    virtual void FireDiscoverAlarms(int32_t /*army*/) {}
    virtual void FireTurnAlarms(int32_t /*turn*/, int32_t /*player*/) {}
    // Champion brains: the one of the army's first unit with a brain runs at the army's turn;
    // its procedure (null without one) for the leave-alone checks; the brains of dead
    // champions run at every player's turn.
    virtual void RunArmyBrain(Army& /*army*/) {}
    virtual ScriptObject ArmyBrainProcedure(const Army& /*army*/) { return {}; }
    virtual bool ArmyBrainRunning(const Army& /*army*/) { return false; }
    virtual void RunTurnBrains() {}
    // Removes the brains of the army's units whose bits are set (bit i: unit i), as an army
    // that becomes a prisoner or changes hands loses them.
    virtual void RemoveChampionBrains(const Army& /*army*/, uint32_t /*unit_mask*/) {}
    virtual void TickTurnAI(int32_t /*player*/, uint32_t /*time*/) {}
    // The best-ETA estimator: requests wait or one is being worked on; and its step in
    // every message pump, after the path worker's results were delivered.
    virtual bool BestEtaBusy() { return false; }
    virtual void TickBestEta() {}
};

// The find-move service: the worker thread that computes paths from a request queue, and the
// main thread's side that queues requests and posts the results as MOVE_ARMY. The world owns
// the maps the worker reads, so it implements this; the Game starts, flushes and stops it.
class FindMovePart {
public:
    virtual ~FindMovePart() = default;
    // Starts the worker once; nothing happens before it (no request is queued, no result
    // delivered, Flush does nothing).
    virtual void StartThread() = 0;
    // Stops and joins the worker; pending requests and results are dropped. Idempotent.
    virtual void StopThread() = 0;
    virtual bool Started() const = 0;
    virtual void Flush() = 0;
    virtual bool HasRequests() = 0;
    virtual bool HasResults() = 0;
    // The worker runs a batch; read without a lock, as a hint.
    virtual bool Busy() const = 0;
    // Game::QueueFindMove: null queues a resize of the visit map. 1 when queued.
    virtual int QueueFindMove(const PathRequestHead* head, uint32_t mode) = 0;
    // Game::HandleFindMove, on every computer: 0 when the army no longer exists.
    virtual int HandleFindMove(const PathRequestHead& head, uint32_t mode) = 0;
    // Game::DeliverFindMoveResults, each frame on the main thread.
    virtual void DeliverResults() = 0;
    // The planning of Game::MoveArmy on the main thread (under the busy lock): 1 and the
    // order's steps when a path was found.
    virtual int PlanMove(PathOrder& /*order*/, int32_t /*x*/, int32_t /*y*/) { return 0; }
};

// Spells, missiles and lightning bolts (magic/): what the game's tick and the army tick hand
// over to them.
class MagicPart {
public:
    virtual ~MagicPart() = default;
    // The pending spell requests and the watched casts (a new game, a load).
    virtual void ClearSpellRequests() = 0;
    // Once per game tick outside the combat screen: waits while a world-map cast counts
    // down, else runs the oldest pending request. 1 when it waited or ran one.
    virtual int ProcessSpellRequests() = 0;
    // A spell request waits or a cast is watched: a computer player's turn waits for them.
    virtual bool HasSpellWork() { return false; }
    // The army's cast countdown ran out in its tick: the spell takes effect.
    virtual void InvokeCast(Army& army) = 0;
    // Once per game tick: the lightning bolts turn their casters, strike and end.
    virtual void TickLightning() = 0;
    // Every bolt inactive (a battle starts).
    virtual void ClearLightning() = 0;
    // The bolts whose casters face their targets, drawn over the map's sprites.
    virtual void DrawLightning() {}
    // A missile army's shot at its target (`Army::FireMissile`); 0 when nothing flies.
    virtual int FireMissile(Army& /*army*/, Army& /*target*/) { return 0; }
    // A SPELL_CAST order applied on the world map: the cast starts when the army may cast it
    // (`Army::CanCastSpell`, then `SpellContext::BeginCast`). False when it did not.
    virtual bool BeginCastOrder(Army& /*army*/, std::span<const uint8_t> /*context*/) { return false; }
    // The aura a caster shows while it casts the spell; -1 when the spell names none.
    virtual int32_t CasterAuraType(int32_t /*spell*/) { return -1; }
    // A cast in a battle: whether the cast data's spell exists and the army may cast it now
    // (`Army::CanCastSpell`), with the spell's range (0 or less: any); and the cast begun,
    // paid for (`SpellContext::BeginCast`) or, for a breath or web, free.
    virtual bool MayCastInBattle(Army& /*army*/, std::span<const uint8_t> /*context*/, int32_t* /*range*/) {
        return false;
    }
    virtual bool BeginBattleCast(std::span<const uint8_t> /*context*/, bool /*ability*/) { return false; }
    // A ghost reached its target: the spell's ghost-hit procedure runs with the spell, the
    // caster army and unit, and the target army and unit (`SpellDef::RunGhostHitProc`).
    virtual void RunGhostHitProc(int32_t /*spell*/, int32_t /*source_army*/, int32_t /*source_unit*/,
                                 int32_t /*target_army*/, int32_t /*target_unit*/) {}
};

struct GameParts {
    std::unique_ptr<WorldPart> world;
    std::unique_ptr<ArmiesPart> armies;
    std::unique_ptr<CitiesPart> cities;
    std::unique_ptr<CombatPart> combat;
    std::unique_ptr<ComputerPlayersPart> ai;
    std::unique_ptr<FindMovePart> find_move;
    std::unique_ptr<MagicPart> magic;
};

}  // namespace qorse
