#pragma once
// The world object, a member of the App. It owns the world's content: the map with its
// sprite list, the sixteen players, the fixed combat-time armies, the computer players'
// lists, the turn and tick counters and the tick clock. Every structure and every game
// message refers to a map object by its sprite id and looks it up again here each time.
//
// The classes of the map objects live in the libraries above the frame, so the Game holds
// those parts through the interfaces of game_parts.h; the program attaches them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "app/services.h"
#include "app/view_mode.h"
#include "game/diplomacy.h"
#include "game/faith_selection.h"
#include "game/game_parts.h"
#include "game/multiplayer_options.h"
#include "game/player.h"
#include "game/quest_list.h"
#include "messages/game_message.h"
#include "script/object.h"
#include "state/game_state.h"

namespace qorse {

class App;
class FileProgress;
struct OperatorEntry;

inline constexpr int kInterfaceCallbackSlots = 11;
inline constexpr int kMultiplayerCallbackSlots = 4;
inline constexpr int kReservedInts = 50;
inline constexpr int kTileSetNameSize = 260;
inline constexpr int32_t kMaxTickInterval = 500;  // what a TICK_TIME may ask for, at most
inline constexpr int kTurnLimitNone = 4;          // the multiplayer turn-limit setting "none"
inline constexpr int32_t kTurnLimitMs[kTurnLimitNone] = {30000, 60000, 180000, 300000};
inline constexpr int kMinimumKnowledgeRequest = 10;  // request code of the generic procedure
// The save game's leader records: for each player, its leader unit type and its name.
inline constexpr int kSaveLeaderRecordSize = 36;
inline constexpr int kSaveLeaderRecordsSize = kPlayerCount * kSaveLeaderRecordSize;

// The state that the lower subsystems keep is its base (GameState).
class Game : public GameState {
public:
    // `app`: the App this game belongs to, whose interpreter, interface records and services
    // its rules use; null for a game on its own (tests, benchmarks), which then runs no
    // script, posts no message and sees the intro screen as the local view mode.
    explicit Game(App* app = nullptr);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    App* app() const { return app_; }
    // Takes over the parts of the world; parts already held are reset and replaced.
    void Attach(GameParts parts);
    WorldPart* world() const { return parts_.world.get(); }
    // The world as its own class (`WorldOf` in world/world.h reads it); null for a test's
    // world part or none.
    World* world_object() const { return world_object_; }
    ArmiesPart* armies() const { return parts_.armies.get(); }
    CitiesPart* cities() const { return parts_.cities.get(); }
    CombatPart* combat() const { return parts_.combat.get(); }
    ComputerPlayersPart* computer_players() const { return parts_.ai.get(); }
    FindMovePart* find_move() const { return parts_.find_move.get(); }
    MagicPart* magic() const { return parts_.magic.get(); }
    // The map, or null while no world is attached.
    Map* GetMap() const;
    // The tile-set files of the world map and of the tactical maps: 0 for a null name or one
    // of kTileSetNameSize characters or more; otherwise the name is kept and the map loads
    // it at once when it is the map's current use (the combat's on the combat screen, the
    // world's everywhere else). 1.
    int SetMapTileSet(const char* name);
    int SetCombatTileSet(const char* name);

    // One pass of the game clock: acts when its interval has elapsed. The result of the
    // sprite update (nonzero when sprites moved); 0 when no tick ran.
    int Tick();
    // A tick time that is not above 0 is refused: the interval keeps its last good value,
    // since every due test and the backlog divide by it.
    void SetTickTime(int32_t ms);
    void SendTickTime(int32_t ms);
    // TICK_TIME handler; values outside 1..500 are refused on every computer alike.
    void OnTickTime(int32_t ms);
    // Catch-up of the network clock: ticks without drawing until the lockstep tick is target.
    void RunToTick(uint32_t target);
    void TickPlayers(uint32_t time);
    int RealTimeNetworkCombat();
    int AllCombatantsAI();

    // ---- turns ----
    int EndTurn(int32_t player);
    int NextTurn();
    int NextCombatant();
    void SendEndTurn(int32_t player);
    void OnEndTurn(int32_t player);
    int RequestEndTurn(int32_t player);
    // Work queued by the last decisions is still under way: game messages wait in the local
    // queue, the path worker has requests or results or is computing, or the game is paused.
    // A computer player's next decision waits for it.
    bool IsBusy();
    // The current player may end its turn: nothing is busy, no purchase, move or combat
    // outcome was applied in this tick, and no army of the player waits for a decision.
    bool CanEndTurn();
    void CheckAutoEndTurn();
    void StartTurnTimer();
    void ResumeTurnTimer();
    int TurnTimerApplies();
    void TickTurnTimer();
    void SetPause(int32_t value);
    int GetPause() const { return Paused; }

    // ---- resources ----
    void SendSetPlayerData(int32_t player, int32_t kind, int32_t resource, int32_t value);
    int OnSetPlayerData(int32_t player, int32_t kind, int32_t resource, int32_t value);
    void NotifyResourcesChanged(int32_t player);
    void BeginPlayerTurn(int32_t player);
    // User procedure slot 44 at the turn start of a player whose resources thieves took.
    void RunStealingFeedback(int32_t player);
    // The least that `me` knows of `you`, as the generic procedure answers it; 50 without one.
    int32_t AskKnowledgeFloor(int32_t me, int32_t you);
    void CheckNegativeResources(int32_t player);
    // The predicted stocks, only while they are out of date (flag 0x40).
    void UpdatePrediction(int32_t player);
    // The integer part of the upkeep per turn of the player's units that are not leaders
    // (negative for a cost), and the income of the player's map objects before upkeep.
    int32_t GetUnitsExpense(int32_t player, int32_t resource);
    int32_t GetIncome(int32_t player, int32_t resource);
    // The upkeep of the army selected in the local interface: the units whose bit is set in
    // the mask (0: all of them), leaders left out.
    int32_t GetCurrentArmyExpense(int32_t resource, uint32_t unit_mask);
    // The player's armies, those held by cities, buildings and terrain sprites included, and
    // their units.
    int32_t CountArmies(int32_t player, int32_t* units);
    // The initiates in the KEEP slots of the player's cities.
    int32_t CountInitiates(int32_t player);
    // Disbands units, leaders never, until the predicted FOOD, GOLD and CRYSTALS are covered.
    void Repossess(int32_t player);
    // The highest KEEP level of the player's cities (-1: no city) and a city that has it,
    // one of the player's own faith when there is one.
    int32_t GetHighestKeepLevel(int32_t player, int32_t* city);
    // The owner of both the faith's first temple and its first city; -1 otherwise.
    int32_t GetFaithController(int32_t faith);
    bool ControlsFaith(int32_t player, int32_t faith) { return GetFaithController(faith) == player; }
    bool IsSimulatedHere(int32_t player);
    void SetControllingComputer(int32_t player, int32_t computer);
    void SendPlayerName(int32_t player, std::string_view name);
    // SET_PLAYER_NAME handler: at most 30 characters are kept; 0 for a bad player.
    int OnSetPlayerName(int32_t player, std::string_view name);
    // Shutdown, and before a world is replaced.
    void Reset();
    // The serials start again; the sprite list calls it when it is cleared or freed. Outside
    // a combat the combat serial continues from the world's last one.
    void ResetUnitCounters();
    // 0 for more than 16 players, else 1.
    int NewGame(int32_t players);
    // Frees the sprites removed since the last call; the tick and the message pump call it
    // once their tick or message is done.
    void FreeRemovedSprites();

    // ---- path requests (the find-move service) ----
    // App::Init starts the worker once; shutdown and the Game's end stop and join it.
    void StartFindMoveThread();
    void StopFindMoveThread();
    // Discards the queued requests and, once a running batch ended, the results.
    void FlushFindMove();
    // Queues a request for the worker directly (tactical orders); null queues a resize of
    // the visit map. 1 when queued, 0 when refused.
    int QueueFindMove(const PathRequestHead* head, uint32_t mode);
    // Posts FIND_MOVE when the army exists; the path is computed on the computer that
    // simulates its owner and comes back as MOVE_ARMY.
    int SendFindMove(const PathRequestHead& head, uint32_t mode);
    // FIND_MOVE handler: stops the army on every computer and queues the request where its
    // owner is simulated. 0 when the army no longer exists.
    int HandleFindMove(const PathRequestHead& head, uint32_t mode);
    // The worker's results as MOVE_ARMY messages; the message pump calls it every frame.
    void DeliverFindMoveResults();

    // ---- the game-core messages: senders and handlers ----
    int SendSetElevation(int32_t x, int32_t y, float elevation);
    int SendSetTerrain(int32_t x, int32_t y, int32_t type);
    // 0 without posting when the unit type is not in the unit-type table.
    int SendAddUnit(int32_t x, int32_t y, int32_t unit_type, int32_t player);
    void OnAddUnit(int32_t x, int32_t y, int32_t player, int32_t unit_type, int32_t facing);
    // On the combat screen the unit is a figure of its own on its player's side; a roster
    // slot of 0 or more places it beside that slot's figure without the side's limits.
    int AddUnit(int32_t x, int32_t y, int32_t player, int32_t unit_type, int32_t facing, int32_t* army_id,
                int32_t* unit_index, int32_t roster_slot = -1);
    int SendSwitchUnits(int32_t army, int32_t a, int32_t b);
    int SendSwitchCommanders(int32_t army, int32_t a, int32_t b);
    int SendSetUnitCommander(int32_t army, int32_t unit, int32_t champion);
    void OnSwitchUnits(int32_t army, int32_t a, int32_t b);
    void OnSwitchCommanders(int32_t army, int32_t a, int32_t b);
    void OnSetUnitCommander(int32_t army, int32_t unit, int32_t champion);
    // Packs the order's steps two a byte and posts MOVE_ARMY.
    int SendMoveArmy(const PathOrder& order);
    // MOVE_ARMY handler: gives the army its path on every computer; 0 when the army is gone
    // or got no steps.
    int OnMoveArmy(const PathOrder& order);
    // The `movearmy` path: plans on the main thread and posts MOVE_ARMY; 0 when refused.
    int MoveArmy(int32_t army, uint32_t unit_mask, int32_t x, int32_t y, int32_t long_move);
    int SendStopArmy(int32_t army);
    // STOP_ARMY handler.
    void OnStopArmy(int32_t army);
    int SendPaintElevation(int32_t location, int32_t type, float change);
    int SendPaintTerrain(int32_t location, int32_t type);
    // The posting filter of a combat: MOVE_ARMY, WIELD_ARTIFACT, ORDERS and BATCH_ORDERS go
    // out only from the computer that decides for the battle's sides; then the leave-combat
    // rule. 0 refuses the post.
    int MayPostCombatMessage(GameMessage& msg);
    // Once a LEAVE_COMBAT is recorded, combat messages stamped for its tick or later are
    // dropped (0); XFER and END_COMBAT are moved to the campaign phase.
    int CheckLeaveCombatMessage(GameMessage& msg);
    // The computer that may post for the player: the one that simulates it (replicated, so
    // every computer decides a received message alike).
    bool IsSimulatedOn(int32_t player, int computer);

    // ---- lookups by sprite id ----
    // The libraries that can name the World look up through it (World::FindArmy and the
    // rest); the game's own rules look up here, through the world part.
    Sprite* FindSprite(int32_t id, int32_t type);
    Army* FindArmy(int32_t id, int32_t flags);
    int32_t GetSpriteId(const Army* army);
    int32_t GetSpriteId(const Sprite* sprite);
    Building* FindBuilding(int32_t id, int32_t flags);
    City* FindCity(int32_t id, int32_t flags);
    // The objects of the fixed ids, which are in no sprite list: the turn objects, the
    // fixed combat-time armies, the automatic-combat armies and the static building (with
    // the FindBuilding and FindCity flags that allow them). Null for any other id.
    Army* FixedArmy(int32_t id) const;
    Building* FixedBuilding(int32_t id, int32_t flags) const;
    City* FixedCity(int32_t id, int32_t flags) const;
    // The fixed id of an army that has one; -1 for any other army.
    int32_t FixedArmyId(const Army* army) const;
    // Takes the sprite off its location and out of the sprite list at once; it is freed at
    // the next fixed point (FreeRemovedSprites).
    void RemoveSprite(Sprite* sprite);

    // ---- players ----
    int IsAiPlayer(int32_t player) const;
    void SetPlayerAI(int32_t player, int32_t flag);
    int32_t GetPlayerLeaderUnitType(int32_t player) const;
    void SetPlayerLeaderUnitType(int32_t player, int32_t unit_type);
    // Makes unit `unit_index` of the army (or the current unit of the city's army) its
    // owner's leader, on every computer: posts SET_LEADER.
    void SendSetLeader(int32_t sprite_id, int32_t unit_index);
    // SET_LEADER handler. An unknown sprite, a bad unit index or an owner that is no player
    // changes nothing and reports nothing.
    void OnSetLeader(int32_t sprite_id, int32_t unit_index);
    // The players' auras take their types again (after a screen-mode change).
    void RefreshPlayerAuras();

    // ---- the save-game file (save_game.cpp) ----
    // The whole world to the file, written beside it and renamed over it: 1, or 0 when it
    // could not be written (the file that was there is left whole).
    int SaveGame(const std::string& name);
    // The file's sections in the order they come until its end. A section that fails (or a
    // tag that names none) refuses the load with the section's debug line: 0, and the game
    // as it was before the call. A section the file lacks leaves that part of the world as
    // it was; a file that ends between two sections counts as loaded.
    int LoadGame(const std::string& name);
    // The version and the multiplayer header only, for the lists of saved games: 1, also for
    // a file that ends before its header; 0 when it cannot be opened or is damaged.
    int ReadSaveHeader(const std::string& name, std::array<uint8_t, kMultiplayerOptionsSize>* options,
                       std::array<uint8_t, kSaveLeaderRecordsSize>* leaders);
    // The two halves of SaveGame and LoadGame around the file itself.
    void WriteSaveGame(RecordWriter& out);
    int ReadSaveGame(std::span<const uint8_t> bytes);
    // ---- view modes (view_modes.cpp) ----
    // Sets the world up for the view mode: the fog, the tick interval, the camera scale,
    // the hit-test detail, the map wrapping and the view's centre. The result of the
    // recentring (0 when the mode does not recentre).
    int ApplyViewMode(int32_t mode);
    // The location of the view's centre as the view shows it now, split into column and
    // row; the map's middle when no location lies under the centre.
    void ViewCentre(int32_t* column, int32_t* row);
    // The map view centred on the cell of the location (0 when it is not on the map), and
    // `Army::CenterView`, on the army's cell.
    int CenterViewOn(int32_t location);
    int CenterView(Army& army);
    // The army's 3 x 3 locations in close-up (view mode 4); 0 when the world could not be
    // saved or the location map made (then the world is as it was).
    int EnterLocationView(int32_t army);
    // A tactical battle's map: the 3 x 3 locations around the defender's location in
    // close-up on the combat screen (view mode 3), the world saved first; 0 when the world
    // could not be saved or the map made (then the world is as it was).
    int EnterCombatView(int32_t location);
    // Back from the location view: the world as it was saved on entering. 0 when the save
    // did not load.
    int ReturnToWorldMap();
    // The file the world is kept in meanwhile (temporary file kind 0).
    std::string WorldSaveFileName() const;

    // ---- the network game start (network_start.cpp) ----
    // The host asks every other computer to confirm its scenario file; 0 when no request
    // was made (not the host, or a request already runs or waits to be sent).
    int RequestStartGame();
    void OnRequestStartGame();
    void SendRequestScenario();
    void OnRequestScenario(int32_t computer, int32_t length, int32_t sum);
    // Every game tick: once every computer answered, START_GAME goes out when all agreed.
    void CheckStartGame();
    void ClearStartRequest();
    void SendStartGame();
    void OnStartGame(int32_t seed);
    void SendComputersAssigned();
    void OnComputersAssigned(int32_t seed);
    void BeginNetGame();
    void SendGameStarted();
    void OnGameStarted(int32_t computer);
    // A computer that joins late asks the host for the running game; 0 on the host.
    int SendRequestGame();
    int OnRequestGame(int32_t computer);
    int OnSetPlayer(int32_t computer, int32_t player, int32_t current_player);
    void SetPlayerComputer(int32_t player, int32_t computer, int32_t switch_interface);
    void OnXfer(MessageView msg);
    // A received file is complete: kind 'G' a running game, 'M' the scenario file.
    void OnXferComplete(char kind, int32_t number);
    void SendXferProgress(int32_t percent);
    void OnXferProgress(int32_t percent);
    void SendAutoplay();
    void OnAutoplay();
    // The computer that hosts the session (this one without a network provider), and this
    // computer's number.
    int HostComputer() const;
    int ThisComputer() const;
    bool IsHost() const { return HostComputer() == ThisComputer(); }

    // ---- long file operations (file_progress.cpp) ----
    // The current reporter, when there is one, is told the position reached in the file
    // being written or read.
    void UpdateFileProgress(size_t position);

    // Members, in the order the game keeps them.
    int32_t CheatMode = 0;
    std::array<uint8_t, 16> MachineId{};
    std::array<int32_t, 4> LastAudioSettings{55, 90, 90, 55};
    int32_t VorlachCounter = 0;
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
    std::array<int32_t, 6> DoorwayState{0, 0, 0, -1, 0, 0};
    int32_t GameOver = 0;
    std::array<char, kTileSetNameSize> CombatTileSet{};
    std::array<char, kTileSetNameSize> MapTileSet{};
    int32_t PlayingQuest = 0;
    QuestList Quests;
    QuestDefinitionTable QuestDefinitions;  // kept across new games
    // The network panel's multiplayer options, which every save game keeps.
    MultiplayerOptions NetOptions;
    int32_t ActionThisTick = 0;
    int32_t PreviousScreenCenterRegion = 0;
    int32_t ScreenCenterRegion = 0;
    int32_t CurrentScenario = 1;
    ScriptObject ScenarioProc{};
    int32_t DifficultyLevel = 1;
    std::array<int32_t, 8> FaithStartingLeaderType{};
    int32_t LockstepWord = 0;
    std::array<int32_t, 3> StartRequest{};
    int32_t MapDisabled = 0;
    std::array<uint32_t, 3> TurnTimer{};
    int32_t Paused = 0;
    int32_t TickInterval = 100;
    uint32_t LastTickTime = 0;
    int32_t TickReport = 0;
    ScriptObject ResourceChangeProc{};
    int32_t LevelWords = 0;
    int32_t LocationCode = 0;
    std::array<int32_t, 2> LevelConquestWords{};
    // The level behind the combat map's first doorway joins the table (status 0) unless it is
    // there already; nothing when the table is full.
    void RecordCombatLevels();
    std::array<int32_t, kReservedInts> ReservedInts{};
    int32_t NewGameSeed = 1;
    // The multiplayer turn-limit setting (value times scale): 0..3 index kTurnLimitMs,
    // kTurnLimitNone is no limit. The multiplayer options write it.
    int32_t TurnLimitSetting = kTurnLimitNone;
    // The turn timer's text of the last due draw ("" when none was due), drawn into the
    // main window by the display.
    std::string TurnTimerText;
    // The minimum knowledge levels of the last turn start, by relation; the intelligence
    // records of the diplomacy subsystem take them from here.
    std::array<int32_t, kPlayerCount> LastKnowledgeFloor{};
    // The number of spell definitions, and the type word of one (false: no definition);
    // the magic subsystem sets both. Without it every spell below the count counts as an
    // ordinary spell of type 0.
    int32_t SpellDefinitionCount = 0;
    std::function<bool(int32_t spell, int32_t* type)> SpellTypeOf;
    // A field of a spell's definition by its SD_ data id (the research cost, the category,
    // the faith, the barter procedure); false when the spell has no definition. The magic
    // subsystem sets it; without it no spell has a definition to research or to value.
    std::function<bool(int32_t spell, int32_t field, ScriptObject* value)> SpellFieldOf;
    // A barter session is in progress (the cities' barter sets it): armies wait before
    // their next step, and the turn cannot end.
    bool BarterInProgress = false;
    // A leader died outside a battle.
    bool LeaderDied = false;
    // Pixels by which a second flag is raised over a leader's or heir's army, and where the
    // group digit of an army is drawn from its position.
    int32_t DoubleFlagDistance = 2;
    int32_t GroupNumberOffsetX = 0;
    int32_t GroupNumberOffsetY = 0;
    // The army drawing writes an army's group digit into the first character before it draws
    // the group-number object, which shows this text; the last byte always stays 0.
    std::array<char, 4> GroupNumberBuffer{};
    // The quest list's reset procedure, run when a quest is set to state 1.
    ScriptObject QuestResetProc{};
    void RunQuestResetProc();
    // The graphic pool's kels, which the flags and auras are made of; the program attaches
    // them (null: no kel can be had).
    KelService* Kels = nullptr;

    // The tick's measurement of a network combat's backlog, and its other counters.
    int32_t BacklogMeasuring = 0;
    int32_t BacklogTicks = 0;
    uint32_t BacklogStart = 0;
    int32_t FastForwarding = 0;  // 1 while Game::RunToTick runs
    int32_t AutoEndTurnCount = 0;
    int32_t ScreenRegionCounter = 0;
    // The procedure run at a turn start when a stock is negative (null: nothing runs).
    ScriptObject NegativeResourcesProc{};
    // The hooks of `setfaithcallback` and `armystopmovingcallback`.
    ScriptObject FaithCallbackProc{};
    ScriptObject ArmyStopMovingCallback{};
    // The diplomatic brain's record, and what the combat run reads of the combat whose
    // outcome is being recorded (the combat sets it before the runs).
    DiplomaticData Diplomacy;
    DiplomacyCombatFacts CombatDiplomacy;
    // Runs the doorway procedure once per battle, on the computer that controls the first
    // combatant: 1 when it ran.
    int RunDoorwayProc();
    // 1 when a procedure was stored and ran.
    int RunPreDoorwayProc();
    int RunDoorwayStatusProc();

    // How map objects are hit-tested on the current screen (the army and follower hit
    // tests read it): 2 scrolling map, 1 combat, location, region and faith screens, 3 world.
    int32_t MapDetailLevel = 0;
    // The scenario file's length and byte sum as this computer last recorded them, the seed
    // the host gave with START_GAME, and the computer-play switch of AUTOPLAY.
    int32_t ScenarioFileLength = 0;
    int32_t ScenarioFileSum = 0;
    int32_t AssignedSeed = 0;
    int32_t Autoplay = 0;
    // The scenario file that a network game compares and transfers; the scenarios set it.
    std::string MultiplayerScenarioFile;
    // The map editor's switch (`editmode`), which the interface's editor reads once it
    // exists.
    int32_t EditMode = 0;
    // The location view's centre: the army's location, its column and row.
    int32_t LocationViewCentre = -1;
    int32_t LocationViewColumn = 0;
    int32_t LocationViewRow = 0;
    // Where the map view stood on the world map before a close-up (a battle, the location
    // view) replaced it, for the return.
    int32_t SavedWorldOffsetX = 0;
    int32_t SavedWorldOffsetY = 0;
    // The faith selection screen's candidates, and the camera's x and z rotations from before
    // the screen, which its clean-up gives back.
    FaithSelectionList FaithSelections;
    float FaithScreenSavedRotationX = 0;
    float FaithScreenSavedRotationZ = 0;
    // The terrain type under the local player's moving army that the new-location
    // procedure was last run for (the interface's, one for the program).
    int32_t LastReportedTerrainType = -1;

private:
    int EnterCloseUp(int32_t location, int32_t mode);

    // A save or a load is running: the progress procedure that it runs cannot start another.
    bool file_operation_running_ = false;

    App* app_ = nullptr;
    GameParts parts_;
    World* world_object_ = nullptr;  // parts_.world as its own class
};

// `savegame` and `loadgame`.
std::span<const OperatorEntry> SaveGameOperators();

}  // namespace qorse
