#pragma once
// What the subsystems under the Game read and change of the running game: the save-format
// version, the turn, the current player and the combatants, the tick count, the scenario's
// properties, the place of the coming battle, the terrain sprites' procedures, the serials of
// new units and artifacts, the generator of replicated choices, the table of a dungeon
// battle's levels and the sixteen players. Plain data with the few rules that only touch it, so that the world and the
// libraries beside it can keep it without the Game that owns it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "script/object.h"
#include "state/battle_record.h"
#include "state/combat_site.h"
#include "state/player.h"

namespace qorse {

class Army;
class Building;
class City;

// The save format this program writes.
inline constexpr int32_t kSaveGameVersion = 111;

inline constexpr int kTerrainSpriteHookSlots = 9;  // the procedures that places run
inline constexpr int kGameCallbackSlots = 12;      // the game's callbacks that scripts set

class Building;
class City;

// The battle's record is a base of its own, so that the combat keeps to what it names.
struct GameState : BattleRecord {
    int32_t Version = 0;  // save-format version of the file being read
    int32_t Turn = 0;
    int32_t TickCounter = 0;  // the game tick count
    int32_t CurrentPlayer = 0;
    std::array<int32_t, 2> CombatantPlayers{0, 0};
    int32_t ScenarioProperties = 1;
    // The round area of every battle and location map, in locations: outside it the ground
    // is dark and blocked, the retreat areas lie at its edge and relative points are pulled
    // onto it.
    int32_t CombatRetreatRadius = 18;

    // The place of the coming battle, and the doorways of a dungeon battle.
    CombatSiteInfo CombatSite;
    // The battle's procedure id as the scripts set and read it (`setcombatprocid`), 16 bits.
    int16_t CombatValue = -1;
    DoorwayRecord Doorway;
    // The procedures of terrain sprites, one slot each (resource delta, tile-set file, map
    // file, battle setup, change of ownership, scenario enter, dungeon army, barter value,
    // brain): the scripts set them, the places run them with their own id.
    std::array<ScriptObject, kTerrainSpriteHookSlots> TerrainSpriteHooks{};

    // The levels of the current dungeon battle: a status and a level id each, -1 for an
    // unused entry.
    static constexpr int kLevelTableSize = 10;
    std::array<int16_t, kLevelTableSize> LevelStatus{};
    std::array<int16_t, kLevelTableSize> LevelIds{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    void ResetLevelExploredTable();
    // Stores the status at the id's entry, or in the first unused one; nothing when the
    // table is full.
    void SetLevelExplored(int32_t id, int32_t status);
    // Kept for the scripts (`setmultilevelconquered`); a saved level is recorded with it.
    int32_t MultiLevelConquered = 0;

    // The state of the generator of replicated choices (Park-Miller): every computer of a
    // network game keeps the same state, so every computer draws the same numbers.
    int32_t RandomState = 1;
    // lo + (next state mod (hi - lo + 1)); lo when the range holds one value or none. The
    // state always advances.
    int32_t Random(int32_t lo, int32_t hi);

    // The serial a new unit gets outside and inside a combat, and the artifact serial.
    int32_t WorldUnitSerial = 0;
    int32_t CombatUnitSerial = 0;
    int32_t ArtifactSerial = 0;
    // The serials start again. Outside a combat the combat serial continues from the world's
    // last one.
    void RestartSerials(bool on_combat_screen);

    // What the world's map objects read and set of the game: the objects whose turn it is
    // (TURN_CITY, TURN_ARMY, TURN_BUILDING; not owned), the slot of a terrain sprite's army
    // that an id names, the view's redraw request when a sprite shows for the first time, the
    // file activity code that the file-progress procedure reads, the faith and race graphics
    // set that the armies draw with (the players' flag kels are loaded for it), and the army
    // procedures of `setarmyplaceholderproc` (run once a battle's sprites are read onto the
    // tactical map) and `setarmyleavealonecheck` (asked whether a computer player should
    // leave an army alone).
    City* CurrentCity = nullptr;
    Army* CurrentArmy = nullptr;
    Building* CurrentBuilding = nullptr;
    int32_t TerrainSpriteSlot = -1;
    int32_t RedrawRequest = 0;
    int32_t FileActivity = -1;
    int32_t GraphicsSet = 0;
    ScriptObject ArmyPlaceholderProc{};
    ScriptObject ArmyLeaveAloneCheck{};
    // What the cities and buildings read and set of the game: the procedures of the game's
    // callbacks (the building-destroyed one among them), and the procedure a unit trained or
    // hired in a city runs.
    std::array<ScriptObject, kGameCallbackSlots> CallbackSlots{};
    ScriptObject NewUnitProc{};

    // The long file operation under way hears of the position reached in the file being
    // written or read; the Game sets it to its current reporter.
    std::function<void(size_t position)> FileProgressHook;
    void UpdateFileProgress(size_t position) const {
        if (FileProgressHook) FileProgressHook(position);
    }

    // ---- the players ----
    // The sixteen player slots; the Game numbers them when it is made.
    std::array<Player, kPlayerCount> Players{};
    // A player of this index, or null.
    Player* GetPlayer(int32_t p) {
        return p >= 0 && p < kPlayerCount ? &Players[static_cast<size_t>(p)] : nullptr;
    }
};

}  // namespace qorse
