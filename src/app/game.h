#pragma once
// The world object, a member of the App. It owns the world's content: the map with its
// sprite list, the sixteen players, the fixed combat-time armies, the computer players'
// lists, the turn and tick counters and the tick clock. Every structure and every game
// message refers to a map object by its sprite id and looks it up again here each time.
//
// The classes of the map objects live in the libraries above the frame, so the Game holds
// those parts through the interfaces of game_parts.h; the program attaches them.

#include <array>
#include <cstdint>

#include "app/game_parts.h"
#include "app/player.h"
#include "script/object.h"

namespace qorse {

class FileProgress;

// The serial a new unit gets outside and inside a combat, and the artifact serial; the
// sprite list resets them when it is cleared or freed.
extern int32_t WorldUnitSerial;
extern int32_t CombatUnitSerial;
extern int32_t ArtifactSerial;

inline constexpr int kGameCallbackSlots = 12;
inline constexpr int kInterfaceCallbackSlots = 11;
inline constexpr int kMultiplayerCallbackSlots = 4;
inline constexpr int kReservedInts = 50;
inline constexpr int kTileSetNameSize = 260;
inline constexpr int kCombatScreen = 3;  // the view mode of a real-time combat

class Game {
public:
    Game();
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Takes over the parts of the world; parts already held are reset and replaced.
    void Attach(GameParts parts);
    WorldPart* world() const { return parts_.world.get(); }
    ArmiesPart* armies() const { return parts_.armies.get(); }
    CitiesPart* cities() const { return parts_.cities.get(); }
    CombatPart* combat() const { return parts_.combat.get(); }
    ComputerPlayersPart* computer_players() const { return parts_.ai.get(); }
    // The map, or null while no world is attached.
    Map* GetMap() const;

    // One pass of the game clock: acts when its interval has elapsed.
    void Tick() {}
    // Shutdown, and before a world is replaced.
    void Reset();
    // 0 for more than 16 players, else 1.
    int NewGame(int32_t players);
    // Frees the sprites removed since the last call; the tick and the message pump call it
    // once their tick or message is done.
    void FreeRemovedSprites();

    // ---- lookups by sprite id ----
    Sprite* FindSprite(int32_t id, int32_t type);
    Army* FindArmy(int32_t id, int32_t flags);
    int32_t GetSpriteId(const Army* army);
    int32_t GetSpriteId(const Sprite* sprite);
    Building* FindBuilding(int32_t id, int32_t flags);
    City* FindCity(int32_t id, int32_t flags);
    // Takes the sprite off its location and out of the sprite list at once; it is freed at
    // the next fixed point (FreeRemovedSprites).
    void RemoveSprite(Sprite* sprite);

    // ---- players ----
    int IsAiPlayer(int32_t player) const;
    void SetPlayerAI(int32_t player, int32_t flag);
    int32_t GetPlayerLeaderUnitType(int32_t player) const;
    void SetPlayerLeaderUnitType(int32_t player, int32_t unit_type);

    // Members, in the order the game keeps them.
    int32_t Version = 0;  // save-format version of the file being read
    int32_t CheatMode = 0;
    std::array<uint8_t, 16> MachineId{};
    std::array<int32_t, 4> LastAudioSettings{55, 90, 90, 55};
    int32_t VorlachCounter = 0;
    std::array<ScriptObject, kGameCallbackSlots> CallbackSlots{};
    int32_t FileActivity = -1;
    ScriptObject FileActivityProc{};
    ScriptObject EnterExitFileNameProc{};
    FileProgress* CurrentReporter = nullptr;  // not owned
    int32_t ExpectedFileSize = 600000;
    int32_t SavedCameraMode = 2;
    float SavedCameraAngle = 45.0f;
    std::array<ScriptObject, kInterfaceCallbackSlots> InterfaceCallbackSlots{};
    int32_t CenterOnMovement = 0;
    int32_t ShowCompletedQuests = 1;
    std::array<ScriptObject, kMultiplayerCallbackSlots> MultiplayerCallbackSlots{};
    int32_t MessageLineCounter = 0;
    int32_t ViewMode = 2;
    std::array<int32_t, 2> CombatantPlayers{0, 0};
    int32_t AttackerArmySpriteId = -1;
    int32_t DefenderArmySpriteId = -1;
    std::array<int32_t, 6> DoorwayState{0, 0, 0, -1, 0, 0};
    int32_t GameOver = 0;
    City* CurrentCity = nullptr;          // TURN_CITY
    Army* CurrentArmy = nullptr;          // TURN_ARMY
    Building* CurrentBuilding = nullptr;  // TURN_BUILDING
    int32_t ScenarioProperties = 1;
    std::array<char, kTileSetNameSize> CombatTileSet{};
    std::array<char, kTileSetNameSize> MapTileSet{};
    int32_t PlayingQuest = 0;
    int32_t ActionThisTick = 0;
    int32_t PreviousScreenCenterRegion = 0;
    int32_t ScreenCenterRegion = 0;
    int32_t CurrentScenario = 1;
    ScriptObject ScenarioProc{};
    ScriptObject NewUnitProc{};
    int32_t DifficultyLevel = 1;
    std::array<int32_t, 8> FaithStartingLeaderType{};
    std::array<int32_t, 3> LeaveCombatFlags{};
    int32_t LeaveCombatMessageId = 0;
    int32_t LeaveCombatExecuteTick = 0;
    int32_t LockstepWord = 0;
    int32_t Turn = 0;
    int32_t TickCounter = 0;  // the game tick count
    int32_t CombatScrollX = 1280;
    int32_t CombatScrollY = 768;
    int32_t CombatPlacementRadius = 12;
    int32_t CombatRetreatRadius = 18;
    int32_t CombatCountdown = 250;
    int32_t CombatReserved = 0;
    int32_t GoCountdown = 0;
    int32_t PlayerGo = -1;
    ScriptObject GoProc{};
    std::array<int32_t, 3> StartRequest{};
    ScriptObject EndCombatQuestionProc{};
    int32_t EndCombatQuestionTicks = 0;
    ScriptObject LuckySurvivorProc{};
    int32_t MapDisabled = 0;
    std::array<uint32_t, 3> TurnTimer{};
    int32_t Paused = 0;
    std::array<Player, kPlayerCount> Players{};
    int32_t CurrentPlayer = 0;
    int32_t TickInterval = 100;
    uint32_t LastTickTime = 0;
    int32_t TickReport = 0;
    std::array<int32_t, 2> CombatIds{0, -1};
    int32_t LastCombatType = -1;
    ScriptObject ResourceChangeProc{};
    int32_t LevelWords = 0;
    int32_t LocationCode = 0;
    int16_t CombatValue = -1;
    std::array<int32_t, 5> AttackerSpoils{};
    std::array<int32_t, 5> DefenderSpoils{};
    std::array<int32_t, 2> LevelConquestWords{};
    int32_t TerrainSpriteSlot = -1;
    std::array<int32_t, kReservedInts> ReservedInts{};
    int32_t NewGameSeed = 1;
    // Set by the sprite list when a sprite shows for the first time: the view redraws.
    int32_t RedrawRequest = 0;

private:
    Army* FixedArmyById(int32_t id) const;

    GameParts parts_;
};

}  // namespace qorse
