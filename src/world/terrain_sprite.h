#pragma once
// Terrain sprites (`Tree`, type code TREE): fixed map features such as groves, ruins, temples
// and dungeon entrances, each of a terrain sprite type that gives its look and its footprint
// on the movement classes of the map. The scripts fill the type table and place the sprites.
//
// A sprite with a procedure id is an enterable place: it has an owner (15, the neutral
// keepers, until it is conquered), an occupant army that defends it, dungeon levels below it
// with their own armies, and procedures (the game's terrain sprite hooks) that say what it
// yields, which maps its battles use and what it is worth. The armies are the armies'
// objects, held through their sprite base and reached through the world's `ArmyKind`.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "script/object.h"
#include "world/dungeon_level.h"
#include "world/sprite.h"

namespace qorse {

class Game;
class Interpreter;
class Map;
class SpriteKind;
class World;
class WorldPart;

// What terrain sprites hold, for the memory statistics (the nominal size of the record, 96
// bytes; each type record the table has room for counts its footprint as an "XYWH"
// rectangle). Statistics of the process, never read by a rule.
namespace live_bytes {
inline int64_t tree = 0;
}  // namespace live_bytes
inline constexpr int64_t kTreeRecordSize = 96;

// The fields of a type in data-id order (TT_FOOTPRINT_X .. TT_GREAT_TEMPLE), then the kel
// the type loaded. Standard layout: the data-id table reads it by offset.
struct TerrainSpriteType {
    int32_t footprint_x = 0;
    int32_t footprint_y = 0;
    int32_t footprint_w = 1;
    int32_t footprint_h = 1;
    int32_t flags = 0x100000;  // the movement classes the footprint keeps: air only
    ScriptObject kel_file_proc{};  // a kel file name, or a procedure of the graphics set
    int32_t sight_radius = 3;
    int32_t faith = -1;
    int32_t great_temple = 0;
    int32_t kel_slot = -1;      // graphic pool slot of the loaded kel
    int32_t graphics_set = -1;  // the graphics set it was loaded for
};

class TerrainSpriteTypeTable {
public:
    TerrainSpriteTypeTable() = default;
    TerrainSpriteTypeTable(const TerrainSpriteTypeTable&) = delete;
    TerrainSpriteTypeTable& operator=(const TerrainSpriteTypeTable&) = delete;
    ~TerrainSpriteTypeTable() { Free(); }

    // Drops every type and makes room for n; 0 for n <= 0 (the table then stays as it was).
    int Allocate(int32_t n);
    // A copy of the record at the end: its index, or -1 when the table is full.
    int32_t Add(const TerrainSpriteType& record);
    TerrainSpriteType* Get(int32_t index) {
        return index >= 0 && index < Count() ? &records_[static_cast<size_t>(index)] : nullptr;
    }
    void Free();
    int32_t Count() const { return static_cast<int32_t>(records_.size()); }
    int32_t Capacity() const { return capacity_; }

    // The type's kel slot for the game's graphics set, loading the file that the type names
    // the first time; -1 when there is no kel to be had.
    static int32_t GetKel(TerrainSpriteType& type, World& world);
    // Unloads the type's kel and forgets its graphics set (its users look again); combat
    // start and end, view-mode switches and graphics-set changes release every type's.
    static void ReleaseKel(TerrainSpriteType& type, World& world);
    void ReleaseKels(World& world);

private:
    int32_t capacity_ = 0;
    std::vector<TerrainSpriteType> records_;
};

// Bits of a terrain sprite's flag word beside the base's new bit.
inline constexpr uint32_t kTreeSelected = 0x002;
inline constexpr uint32_t kTreeConquered = 0x004;
inline constexpr uint32_t kTreeYieldKnown = 0x008;  // the cache of HasResourceYield is valid
inline constexpr uint32_t kTreeHasYield = 0x010;
inline constexpr uint32_t kTreeDoorwayBits = 0x060;
inline constexpr uint32_t kInactiveDoorway = 0x020;
inline constexpr uint32_t kActiveDoorway = 0x040;
inline constexpr uint32_t kNotDoorway = 0x000;
inline constexpr uint32_t kTreeAiLeaveAlone = 0x080;
inline constexpr uint32_t kTreeMultiLevel = 0x100;
inline constexpr uint32_t kTreeUniqueSummoned = 0x200;
inline constexpr uint32_t kTreeLevelsLoaded = 0x400;
inline constexpr uint32_t kTreeScenarioEnterProc = 0x800;  // SCENARIO_ENTER_PROC
inline constexpr uint32_t kTreeUserBit0 = 0x10000;          // << player 0..15

// The game's terrain sprite hook slots (Game::TerrainSpriteHooks).
enum TerrainSpriteHook : int {
    kTreeHookDelta,
    kTreeHookTileSet,
    kTreeHookMapFile,
    kTreeHookSetup,
    kTreeHookChangeOwnership,
    kTreeHookScenarioEnter,
    kTreeHookDungeonArmy,
    kTreeHookBarterValue,
    kTreeHookBrain,
};

inline constexpr int32_t kNeutralKeepers = 15;  // the owner of an unconquered place
inline constexpr int kCombatSiteValues = 7;     // the value slots a battle setup fills

class Tree final : public Sprite {
public:
    explicit Tree(int32_t tree_type = 0);
    ~Tree() override;

    int Draw(int32_t x, int32_t y, int32_t light) override;
    // The record after the base's: type, flag player and action, procedure id, the occupant
    // (a flag, then its army record), owner, retreated players, and the dungeon levels (a
    // count, then per level its id, flags and army). Load reads the fields the version of the
    // file being read has; a record that does not hold together is refused (0), and the
    // fields after the base keep what they had.
    int Save(RecordWriter& out) override;
    int Load(RecordReader& in) override;
    int UpdateGraphics() override;
    void RefreshKel(const Kel* kel) override;
    // 0 for an empty place; else the larger of the type's and the occupant's.
    int32_t GetSightRadius() override;
    // The occupant's owner while it has one, else the stored owner.
    int32_t GetOwner() override;
    // The delta procedure's five amounts (24.8) and the occupant's; 0 without a procedure.
    int GetResourceDelta(std::array<int32_t, 5>* delta) override;
    int EndTurn() override;

    // Keeps only the type's movement classes on the footprint's locations; an enterable
    // place leaves its own location alone. The second form works on `flags`, one word per
    // location of the map, in place of the map's own.
    void ApplyFootprint(Map& map);
    void ApplyFootprint(const Map& map, std::span<uint32_t> flags) const;
    void SetDoorwayStatus(uint32_t status);
    bool IsConquered() const;
    bool HasResourceYield();
    // A conquered place is taken back by its keepers: the occupant leaves, and the conquest
    // and the yield are forgotten.
    void Reoccupy();
    bool HasOccupants() const;
    // The army that defends the place in the current battle, at the current level (the
    // world's dungeon level index) or on top; the army it replaces is freed.
    void SetDefender(std::unique_ptr<Sprite> army);
    void RemoveDefender();
    // The start of its owner's turn: the yield goes to the owner, the armies begin their turn.
    void BeginTurn();
    // The names the map-file and tile-set procedures give; false when they gave no string.
    bool GetMapFile(std::string* name);
    bool GetTileSetFile(std::string* name);
    // The seven values of the battle fought here, the last slot taken first; 0 at the first
    // null or missing value.
    int RunSetupProc(std::array<ScriptObject, kCombatSiteValues>* values);
    void InstantiateDungeonArmy();
    // Fills the game's combat-site record for a battle here (with search_levels, a place
    // without an occupant is fought at its first level that has an army) and the level table
    // of the battle's levels.
    void PrepareCombatSite(bool search_levels);
    // The number the barter-value procedure gives, as an integer; false (a type error raised)
    // when it gives none.
    bool GetBarterValue(int32_t* value);
    // Temples: the type's great-temple value (0 for a type outside the table), with its faith.
    int32_t GetGreatTemple() const;
    int32_t GetTempleInfo(int32_t* faith) const;
    int32_t GetTempleFor(int32_t faith) const;
    // The city a temple raises its buildings for: the first city of its faith, which must be
    // the owner's, as must the temple, unless the owner is negative (built free); -1 when
    // the temple cannot build.
    int32_t TempleCity(int32_t owner);

    uint8_t retreated_players = 0;
    int32_t tree_type;
    int8_t flag_player = -1;  // -1: automatic
    uint8_t flag_action = 1;
    int32_t procedure_id = -1;  // -1 plain scenery; an enterable place has one
    int32_t owner = -1;
    std::unique_ptr<Sprite> occupant;  // the army defending the place (an `Army`)
    std::vector<DungeonLevel> levels;

private:
    TerrainSpriteType* TypeRecord() const;
    // Calls keep(location, classes) for every location of the footprint.
    template <class Keep>
    void ForEachFootprintLocation(const Map& map, Keep keep) const;
    World* WorldOfTree() const;
    // Pushes the id and runs the hook's object; the operand count before the push, or -1
    // when there is no interpreter to run it.
    int RunHook(int slot, bool checked);
    // The object the hook left, if it left one above `base`.
    bool TakeResult(int base, ScriptObject* out);
    void DrawFlag(int32_t x, int32_t y, bool selected);
};

// A terrain sprite of the type on the cell (x, y), unless one stands there already (then
// nothing changes); 1, or 0 when the sprite list is full ("AddTree failed"). ADD_TREE, the
// operators, map loading and level files place them through it.
int AddTree(Map& map, int32_t x, int32_t y, int32_t type);

// The first city of the faith in sprite-list order, -1 when there is none.
int32_t FindCityOfFaith(WorldPart& world, int32_t faith);

// The terrain sprite of that id, or null.
Tree* FindTree(World* world, int32_t id);

// The kind the world gives type code TREE.
const SpriteKind& TreeKind();

}  // namespace qorse
