#pragma once
// The application object: it owns nearly all run-time state of the game program, from the
// main window and the archives to the interpreter, the hook tables, the game and the
// game-message queue. `main` builds the program's one App; tests may build several side by
// side, since every operator finds its App through the interpreter it runs in (HostOf).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/loaded_file.h"
#include "app/queue.h"
#include "app/services.h"
#include "game/game.h"
#include "platform/window.h"
#include "script/interpreter.h"

namespace qorse {

namespace platform {
class Archive;
}
class ScriptWindow;
class ScriptWindowFrontEnd;

inline constexpr int kArchiveCount = 5;
inline constexpr const char* kArchiveNames[kArchiveCount] = {
    "special.pkx", "pic.pkx", "gs.pkx", "sndfx.pkx", "kel.pkx",
};
enum ArchiveNumber : int {
    kArchiveSpecial = 0, kArchivePictures = 1, kArchiveScripts = 2, kArchiveSounds = 3,
    kArchiveKels = 4,
};

inline constexpr int kViewModes = 9;
inline constexpr int kUserProcSlots = 45;
inline constexpr int kRuleProcSlots = 12;
inline constexpr int kSelections = 8;
inline constexpr int kMessageQueueRecords = 1000;
inline constexpr int kTempKinds = 8;

inline constexpr int kSelectionListSize = 30;

// One entry of a selection: where the object stood when it was picked (-1 unknown; commands
// look it up again), its sprite id (-1 empty) and the units picked of an army (bit n = unit n;
// 0 and -1 both mean all of them).
struct SelectionSlot {
    int32_t location = -1;
    int32_t sprite_id = -1;
    int32_t unit_bits = 0;
    bool operator==(const SelectionSlot&) const = default;
};

// The interface state of one player seat on this computer: which player it shows, what that
// player has picked (up to thirty map objects, by sprite id: nothing here keeps a pointer),
// the view mode, the army panel's display mode and the last path request it sent. The rules
// that pick, widen and cycle belong to the interface (`App::Rules`); what is here only reads
// and edits the record.
// The army panel's display mode: the page, three block values and three block unit indexes.
inline constexpr std::array<int32_t, 7> kInitialDisplayMode{0, 0, 0, 0, -1, -1, -1};

struct Selection {
    int32_t player = -1;
    // The map editor's brush: a terrain type (kind 0) or an elevation change (kind 1).
    int32_t brush_value = 0;
    int32_t brush_kind = 0;
    float brush_elevation = 1.0f;
    std::array<SelectionSlot, kSelectionListSize> slots{};
    int32_t view_mode = -1;
    int32_t center_on_movement = 0;
    // The army panel's display mode.
    std::array<int32_t, 7> display_mode = kInitialDisplayMode;
    // The last FIND_MOVE this seat sent and the tick count (ms) of that moment; a request
    // that repeats it within five seconds is not sent again. Not saved.
    PathRequestHead last_move{};
    uint32_t last_move_time = 0;

    void SetPlayer(int32_t p) { player = p; }
    void SetViewMode(int32_t m) { view_mode = m; }
    // Every slot emptied; no mark on the map changes.
    void Reset() { slots.fill(SelectionSlot{}); }
    int32_t SlotId(int i) const { return slots[static_cast<size_t>(i)].sprite_id; }
    // The first slot holding the id, or -1.
    int FindSlot(int32_t id) const {
        for (int i = 0; i < kSelectionListSize; ++i)
            if (id >= 0 && SlotId(i) == id) return i;
        return -1;
    }
    bool Holds(int32_t id) const { return FindSlot(id) >= 0; }
    // The id of the first slot that is not empty, or -1.
    int32_t FirstSlotId() const {
        for (const SelectionSlot& s : slots)
            if (s.sprite_id != -1) return s.sprite_id;
        return -1;
    }
    // The slots holding the id are emptied in place (the others keep their places).
    void DropSprite(int32_t id) {
        for (SelectionSlot& s : slots)
            if (id >= 0 && s.sprite_id == id) s = SelectionSlot{};
    }
    void ReplaceSprite(int32_t old_id, int32_t new_id) {
        for (SelectionSlot& s : slots)
            if (old_id >= 0 && s.sprite_id == old_id) s.sprite_id = new_id;
    }
    // The number of slots that are not empty.
    int32_t CountFilled() const {
        int32_t n = 0;
        for (const SelectionSlot& s : slots) n += s.sprite_id != -1 ? 1 : 0;
        return n;
    }
    // The id of the first slot whose sprite is an army of the world (held armies answer to
    // their holder's id), -1 when none.
    int32_t CurrentArmyId(WorldPart* world) const;
};

struct ModeSetting {
    int32_t line_of_sight = 0;
    int32_t tick_time = 0;
    float scale = 0;
};

// The services of the subsystems above the frame; stand-ins until each subsystem exists.
struct AppServices {
    DisplayService* display = nullptr;
    SoundService* sound = nullptr;
    MovieService* movie = nullptr;
    InterfaceService* ui = nullptr;
    NetworkService* net = nullptr;
    KelUsersService* kel_users = nullptr;
    SelectionRulesService* selection = nullptr;
};

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    int Init(platform::WindowHandle window, const std::string& command_line);
    void ParseCommandLine(const std::string& command_line);
    int32_t ReadSpecialEdition();
    void ReadCdPath();
    int OpenArchive(int number);
    void CloseArchives();
    void RunFrame();
    void Shutdown();
    void Exit();
    void OpenScriptWindow();
    // Every change of shared game state travels as a game message posted here.
    int PostGameMessage(GameMessage& msg) {
        return services.net ? services.net->PostGameMessage(msg) : 0;
    }
    // The local interface's record (a selection index out of range reads as the first).
    Selection& LocalSelection() {
        return Selections[static_cast<size_t>(CurrentSelection >= 0 && CurrentSelection < kSelections ? CurrentSelection : 0)];
    }
    const Selection& LocalSelection() const {
        return Selections[static_cast<size_t>(CurrentSelection >= 0 && CurrentSelection < kSelections ? CurrentSelection : 0)];
    }
    // The interface that shows the player, -1 when none does (no person plays it).
    int SeatOf(int32_t player) const {
        for (int i = 0; i < kSelections; ++i)
            if (Selections[static_cast<size_t>(i)].player == player) return i;
        return -1;
    }
    // Switches the local view mode: the dialogs close, the sprites' cached graphics are
    // rebuilt when the mode changes, the screen is cleared, the mode's tick time applies, the
    // visit map is resized, and the mode procedure runs (unchecked).
    void SetViewMode(int32_t mode);
    // The fog of war of a view mode 0..8 (0 for others). Setting the local view mode's value
    // switches the map's fog at once and recomputes the local player's shades.
    int32_t GetModeLineOfSight(int32_t mode) const;
    void SetModeLineOfSight(int32_t mode, int32_t value);
    // The tick time (ms, above 0) and camera scale of a view mode 0..8, taking effect at the
    // next switch to it; 0 for a mode outside 0..8 or a tick time not above 0. The getters
    // leave `out` alone when they fail.
    int SetModeTickTime(int32_t mode, int32_t ms);
    int SetModeScale(int32_t mode, float scale);
    int GetModeTickTime(int32_t mode, int32_t* out) const;
    int GetModeScale(int32_t mode, float* out) const;
    // The camera scale of the combat screen during a city siege.
    void SetCityCombatScale(float scale) { CityCombatScale = scale; }
    float GetCityCombatScale() const { return CityCombatScale; }
    // The world set up for the mode, then the interface switched to it; 0 (nothing changes)
    // while a combat is shown.
    int SetZoomMode(int32_t mode);
    // The local interface shows this player when this computer plays it for a person;
    // otherwise the lowest such player that has a Selection. 0 when the player has no
    // Selection or nobody here can be shown; 1 otherwise. Without `force`, a Selection that
    // is already the local one is left as it is.
    int SwitchToPlayer(int32_t player, int32_t force);
    // Runs a hook whose `arguments` are pushed, expecting it to leave `results`. True when
    // the stack came out as expected; otherwise the interpreter has reported the change and
    // the stack is left as the hook left it: the caller still pops its results, and reports
    // what it finds missing or wrong, so that one bad hook shows every consequence.
    bool RunHookChecked(ScriptObject proc, int arguments, int results);
    // Shows the cursor, then a message box of the original style; the pressed button
    // (headless: the default or a scripted answer).
    int ShowMessage(std::string_view text, std::string_view caption, uint32_t type);
    // Runs a copy of the text as a script and takes the string it leaves; "" otherwise.
    std::string EvaluateScriptString(std::string_view text);
    // The right-button hold: checked each frame while pending.
    void CheckRightClickHold();
    void FireRightClickDown();
    void FireRightClickUp();
    void CancelRightClickHold();
    // Empties the selection lists of all eight interfaces (operator `initusers`).
    void InitUsers();
    // The save game's interface section: the eight records, 784 bytes each. The load is
    // checked whole (a record cut short, a player outside -1..15 or a view mode outside 0..8
    // refuses it) before any record changes; 0 then.
    int SaveSelections(RecordWriter& out) const;
    int LoadSelections(RecordReader& in);
    void Redraw(bool present) { Redraw(present, false); }
    // The whole screen by the local view mode; 0 only when the map view was not rendered.
    int Redraw(bool present, bool keep);
    // The key state, kept from the window's key messages (cleared when the window loses
    // the focus, so no key stays held).
    void NoteKey(uint32_t key, bool down) {
        if (key < KeysHeld.size()) KeysHeld[key] = down ? 1 : 0;
    }
    int IsCtrlDown() const { return KeysHeld[platform::VK_CONTROL]; }
    int IsShiftDown() const { return KeysHeld[platform::VK_SHIFT]; }
    std::array<uint8_t, 256> KeysHeld{};
    void Present();
    // Black over the whole render buffer, or over the back buffer and then the screen; only
    // while the window is active.
    void BlackRenderBuffer();
    void BlackBackBuffer();
    // Bounds of the map view's world offset while scrolling: the area w x h pixels, or n x m
    // screens, about the map's centre; a width (or n) of 0 removes the bounds.
    void LimitScrollingInPixels(int32_t width, int32_t height);
    void LimitScrollingInScreens(int32_t columns, int32_t rows);
    int32_t IsScrollLimited() const { return ScrollLimited; }
    // The input's scroll request: the mouse at the screen's border (on the map screens, no
    // modal loop running), or a direction of the keys (-1 none). The tick's direction takes
    // it too unless a coarse scroll is under way.
    void UpdateScrollDirection(int32_t x, int32_t y);
    void SetScrollDirection(int32_t direction);
    // The map view scrolled by arrow (direction 0..3, clamped to the world's extent).
    void ArrowScroll(int32_t direction, int32_t amount);
    // A message box "before N after" when less than 100,000,000 bytes of memory are left.
    void WarnLowMemory(std::string_view caption, std::string_view before, std::string_view after);
    // Bytes of memory still available (physical and swap); negative when unknown, which
    // never warns. Tests replace it.
    int64_t (*AvailableMemory)() = ReadAvailableMemory;
    static int64_t ReadAvailableMemory();
    // The screen's pixel format, through the display.
    int32_t RGBToPixel(int32_t red, int32_t green, int32_t blue) const;
    void PixelToRGB(int32_t* red, int32_t* green, int32_t* blue, int32_t pixel) const;
    // Runs the movie end procedure with the movie's end argument (not negative); the movie
    // player calls it when it closes a movie.
    void RunVideoShutdownCallback(int32_t end_argument);

    // ---- files (loaded whole from an archive, or loose) ----
    LoadedFile LoadFile(const char* name, uint32_t flags, char* buffer, int32_t buffer_size,
                        int archive);
    std::FILE* OpenFile(const char* name);
    std::optional<std::string> FindFile(const char* name);
    std::optional<std::string> CdPathName(const char* name);
    std::string GetTempFileName(int kind, int number = 0);
    void InitTempFiles();
    // The work files of this run (the terrain sprites' file and the dungeon levels' files
    // that it named): removed when the game ends normally. The script output stays.
    void RemoveWorkFiles();
    void TrimLogFile(int kind, int keep);
    bool SetTempDirectory(std::string_view path);

    // The interpreter, which runs this App's game operators from now on.
    void AdoptInterpreter(std::unique_ptr<Interpreter> in) {
        interpreter = std::move(in);
        if (interpreter) interpreter->set_host(this);
    }
    // "cksum=%d,%d": the script checksum and the program-file checksum of the session.
    const char* GetChecksumText();

    AppServices services;
    // The interface's selection rules, or the record-only stand-in when none is attached.
    SelectionRulesService& Rules() { return services.selection ? *services.selection : standin_rules_; }
    // Set when the program must end: the frame loop, the game tick, the message pump and every
    // long inner loop test it. Main thread only.
    int QuitFlag = 0;
    // 1 when the program was started directly (by the lobby stub, or because it could not be
    // started); 0 when a lobby supplied the command line.
    int NotFromLobby = 0;
    // The "/testseed=" value; nonzero replaces drawn seeds.
    int32_t TestSeed = 0;
    int32_t ProgramChecksum = 0;
    // The one game-operator table, handed in by the program.
    std::span<const OperatorEntry> game_operators;
    // What shows the script console (the terminal when there is no display); not owned.
    ScriptWindowFrontEnd* console_front_end = nullptr;

    ScriptObject MemoryWarningProc{};
    // The movie player's end procedure (`video_shutdown_callback`).
    ScriptObject VideoShutdownProc{};
    int32_t SpecialEdition = 0;
    std::string StartScriptName = "START.GS";
    std::optional<std::string> CdPath;
    std::array<std::unique_ptr<platform::Archive>, kArchiveCount> Archives;
    bool ReservedMemory = false;  // the address-space reservation is not needed here
    int32_t UseArchives = 1;
    int32_t TrimLogs = 1;
    platform::WindowHandle MainWindow{};
    // The console while it has the input; the main loop then routes messages through it.
    ScriptWindow* ScriptConsoleWindow = nullptr;
    std::vector<platform::Accelerator> Accelerators;
    std::unique_ptr<ScriptWindow> script_window;
    int32_t ExclusiveMode = 1;
    int32_t DebugMode = 0;
    int32_t PercentComments = 1;
    int32_t NetworkGame = 0;
    int32_t WindowMinimized = 0;
    ScriptObject RightClickDownProc{};
    ScriptObject RightClickUpProc{};
    int32_t RightClickDelay = 1000;
    uint32_t RightClickPressTime = 0;
    int32_t RightClickHoldPending = 0;
    int32_t RightClickHoldFired = 0;
    int8_t AutoScrollDirection = -1;
    int32_t ScrollXMin = 0;
    int32_t ScrollYMin = 0;
    int32_t ScrollXMax = 0;
    int32_t ScrollYMax = 0;
    int32_t ScrollLimited = 0;
    int32_t WindowActive = 1;
    std::array<ModeSetting, kViewModes> ModeSettings{};
    float CityCombatScale = 0;
    std::unique_ptr<Interpreter> interpreter;
    std::array<ScriptObject, kViewModes> ModeProcTable{};
    std::array<ScriptObject, kUserProcSlots> UserProcTable{};
    std::array<ScriptObject, kRuleProcSlots> RuleProcTable{};
    int32_t CurrentSelection = 0;
    std::array<Selection, kSelections> Selections{};
    // How a plain click on an army widens the selection on the combat screen (0..2), and the
    // drag box's choice of armies.
    uint8_t MilitarySelectionMode = 0;
    // Highlight pixels by HIGHLIGHT_SELF 0, HIGHLIGHT_OTHER 1, HIGHLIGHT_INVALID 2; -1 none.
    std::array<int32_t, 3> HighlightColors{};
    // The terrain sprite last clicked on the map (-1 none), and the army that the view
    // follows while armies move.
    int32_t CurrentTerrainSprite = -1;
    int32_t LastCenteredArmy = -1;
    int32_t ModalDepth = 0;
    uint32_t DialogTimeout = 0;
    Game game{this};
    Queue MessageQueue;
    std::string TempDirectory;

private:
    std::array<std::string, kTempKinds> temp_slots_;
    std::set<int> level_file_numbers_;
    std::array<char, 48> checksum_text_{};
    bool shut_down_ = false;
    SelectionRulesService standin_rules_;
};

// The App whose game operators the interpreter runs, and its Game; null for an interpreter
// that serves no App (the script runner, bare tests): the operators then take their
// operands, push what they push without a game, and change nothing.
inline App* HostOf(Interpreter& in) { return in.host(); }
inline Game* GameOf(Interpreter& in) {
    App* app = in.host();
    return app ? &app->game : nullptr;
}
// What the subsystems under the Game keep of it, for their operators.
inline GameState* GameStateOf(Interpreter& in) {
    App* app = in.host();
    return app ? &app->game : nullptr;
}

// A data file read whole through the App's loader (from `archive`, or a loose file as
// `flags` allow); a loose file when there is no App, as in tools and tests. False when the
// file is missing or unreadable.
bool ReadDataFile(App* app, const char* name, uint32_t flags, int archive, std::vector<uint8_t>* out);

// The frame's own game operators, the setters and getters of the hook slots, and the App
// services' operators (entered into the game-operator table).
std::span<const OperatorEntry> AppGameOperators();
std::span<const OperatorEntry> HookOperators();
std::span<const OperatorEntry> ServiceOperators();

// The program entry: decides between lobby and direct start, creates the main window, runs
// the start-up, loops frames until the quit flag is set. Returns 1 when the lobby stub was
// started instead, otherwise 0.
int WinMain(App& app, const std::string& command_line);
intptr_t MainWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wparam,
                        intptr_t lparam);

// Encodes a message record (its `Encode` overload, found by its type) and posts it; false
// without an app or when the network refuses it.
template <class Message>
bool Post(App* app, const Message& m) {
    if (!app) return false;
    GameMessage msg = Encode(m);
    return app->PostGameMessage(msg) != 0;
}

}  // namespace qorse
