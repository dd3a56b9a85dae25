#pragma once
// What the application frame calls in the subsystems above it (display, sound and movies,
// interface, network, the graphic pool's kels). Each of those libraries implements its
// interface and the program hands the implementations to the App (the kels to the Game) at
// start, so the frame depends on nothing above it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "messages/game_message.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "state/owned_kel_player.h"

namespace qorse {

class DisplayService {
public:
    virtual ~DisplayService() = default;
    // Opens the 640 x 480 display with 16-bit colour; exclusive full screen unless told not to.
    virtual bool Init(platform::WindowHandle window, bool exclusive) = 0;
    // The whole back buffer to the screen.
    virtual void Present() = 0;
    // The dirty rectangles of the back buffer to the screen, at the end of a game tick.
    virtual void FlushDirtyRects() = 0;
    virtual void Release() = 0;
    // The redraw steps by view mode; the defaults draw nothing, for a display that has no
    // map view or dialogs yet.
    virtual void FillBackBuffer(uint32_t /*colour*/) {}
    // Renders the map view into the render buffer (keep: over what is there); 0 when it
    // could not.
    virtual int RenderMapView(bool /*keep*/) { return 1; }
    // The map view's hold flag: a held view is re-rendered, not redrawn over.
    virtual bool MapViewHeld() { return false; }
    virtual bool HasMap() { return false; }
    // The map's sprites over the terrain: all of them (full), or those the tick's
    // invalidation asks for.
    virtual void DrawSprites(bool /*full*/) {}
    // The tick's drawing of the map view: what the sprites need redrawn is collected first;
    // the view then copies its changed areas to the back buffer (or renders again after a
    // cell it could not draw), or, while a scroll runs, takes one scroll step and redraws.
    virtual void InvalidateMapSprites() {}
    virtual void RefreshMapView() {}
    virtual void AutoScrollMapView() {}
    // The scroll direction the input asks for (0..7 clockwise from north, -1 none), and
    // whether a coarse scroll is under way (the input then leaves the tick's direction alone).
    virtual void SetScrollRequest(int32_t /*direction*/) {}
    virtual bool MapViewScrolling() { return false; }
    // The redraw of the faith selection screen: its picture, from the render buffer, onto the
    // back buffer.
    virtual void CopyRenderToBack() {}
    // Each drawn tick of the faith selection screen: its fixed panels over the back buffer,
    // then the dialogs, and the whole screen shown; with_extra adds the panel that the third
    // candidate asks for.
    virtual void DrawFaithScreenPanels(bool /*with_extra*/) {}
    virtual void RedrawDialogs(bool /*forced*/) {}
    // The whole render buffer, margins included.
    virtual void FillRenderBuffer(uint32_t /*colour*/) {}
    // The whole back buffer onto the screen, with nothing drawn over it.
    virtual void CopyBackToScreen() {}
    // The map view's world offset (its scroll position); setting it applies the scroll.
    virtual void GetMapViewOffset(int32_t* x, int32_t* y) {
        *x = 0;
        *y = 0;
    }
    virtual void SetMapViewOffset(int32_t /*x*/, int32_t /*y*/) {}
    // Text drawn straight onto the window, black on white, clipped to the rectangle (right
    // and bottom exclusive); what the next copy of the back buffer covers is gone again.
    virtual void DrawWindowText(std::string_view /*text*/, int32_t /*left*/, int32_t /*top*/,
                                int32_t /*right*/, int32_t /*bottom*/) {}
    // Pixels of the screen's 16-bit format; 5-6-5 until a display says otherwise. Values
    // 0..255 (others are not masked).
    virtual int32_t RGBToPixel(int32_t red, int32_t green, int32_t blue) const {
        return RGBToPixel565(red, green, blue);
    }
    virtual void PixelToRGB(int32_t* red, int32_t* green, int32_t* blue, int32_t pixel) const {
        PixelToRGB565(red, green, blue, pixel);
    }
    static int32_t RGBToPixel565(int32_t red, int32_t green, int32_t blue) {
        return static_cast<int32_t>((static_cast<uint32_t>(red >> 3) << 11) +
                                    (static_cast<uint32_t>(green >> 2) << 5) +
                                    static_cast<uint32_t>(blue >> 3));
    }
    static void PixelToRGB565(int32_t* red, int32_t* green, int32_t* blue, int32_t pixel) {
        const uint32_t p = static_cast<uint32_t>(pixel) & 0xFFFF;
        *red = static_cast<int32_t>(((p >> 11) << 3) & 0xFF);
        *green = static_cast<int32_t>(((p >> 5) << 2) & 0xFF);
        *blue = static_cast<int32_t>((p << 3) & 0xFF);
    }
};

// The graphic pool's kels as the player records make and reload them.
class KelService {
public:
    virtual ~KelService() = default;
    // A kel of the file with the flag's six logical sequence names (CITY_SELECTED,
    // CITY_UNSELECTED, AIRUNIT_SELECTED, AIRUNIT_UNSELECTED, UNIT_SELECTED, UNIT_UNSELECTED:
    // actions 0 to 5) and shadow index 1, in the lowest free slot. -1 when no slot is free or
    // the file does not load; no slot is then taken.
    virtual int32_t CreateFlagKel(const char* file_name) = 0;
    // Loads another file into the slot's kel in place, keeping its sequence names; 0 when the
    // slot holds no kel or the file does not load (the kel is then empty). The kel's users
    // look their frames up again either way.
    virtual int ReloadKel(int32_t slot, const char* file_name) = 0;
    // Unloads the slot's kel and lets its users look again; 0 when the slot holds no kel.
    virtual int UnloadKel(int32_t slot) = 0;
    // A player of the slot's kel at action 0; null when the slot holds no kel or no player
    // can be had.
    virtual std::unique_ptr<OwnedKelPlayer> CreateKelPlayer(int32_t slot) = 0;
};

// The terrain view, as the kel players that draw over it ask: its rotation, and where a
// rectangle drawn on the screen is reported (the view knows its origin and how it
// invalidates).
class MapViewService {
public:
    virtual ~MapViewService() = default;
    // The map's rotation index: 0, 2, 4 or 6.
    virtual int32_t RotationIndex() = 0;
    virtual void InvalidateScreenRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
};

class Kel;
// The users of kels outside the graphic pool (the map objects' animations): told when a kel
// was reloaded or unloaded, so that they look their frames up again.
class KelUsersService {
public:
    virtual ~KelUsersService() = default;
    virtual void RefreshKelUsers(const Kel* kel) = 0;
};

class SoundService {
public:
    virtual ~SoundService() = default;
    virtual bool Init(platform::WindowHandle window) = 0;  // false: the game runs silent
    virtual void Shutdown() = 0;
    virtual bool FaithMusicEnded() = 0;  // the music stream ended and its repeat mode is 1
    virtual void PlayFaithMusic(int selection) = 0;
    virtual void RestartLastTune() = 0;
    // Sound effects by requester: every sound a requester started stops; a sound of the sound
    // table plays for a requester at a volume (0..100) and pan, once or looping. A game that
    // runs silent plays nothing (0).
    virtual void StopRequester(int32_t /*requester*/) {}
    // Only the requester's looping sounds stop.
    virtual void StopRequesterLoops(int32_t /*requester*/) {}
    virtual int PlayFx(int32_t /*sound*/, int32_t /*requester*/, int32_t /*volume*/, int32_t /*pan*/, bool /*loop*/) {
        return 0;
    }
    // The volume of speech and of sound effects (0..100).
    virtual int32_t SpeechVolume() { return 100; }
    virtual int32_t FxVolume() { return 100; }
    // Every effect channel stops (the end of a turn).
    virtual void StopAllFx() {}
    // The game tick's sound steps after its drawing: the ambient one-shot's pitch drift on
    // the scrolling map, the ambient loop fading out while the map scrolls and back in after,
    // and now and then a one-shot of the terrain playing.
    virtual void GameTickSounds(int32_t /*view_mode*/, bool /*map_scrolling*/) {}
    // What a combat's start and end ask: the music faded out, the ambience stopped, the
    // static effects released, the dynamic ones that do not sound released; an effect kept
    // in a static buffer for the battle (0 when it is not); the combat music's mood
    // (negative losing, 0 neutral, positive winning; the magnitude the level) and the
    // strengths it is measured by, the local side's and the enemy's at the start, which are
    // also their current strengths until units fall.
    virtual void FadeOutMusic() {}
    virtual void StopAmbient() {}
    virtual void FreeStatic() {}
    virtual void FreeIdleDynamic() {}
    virtual int LoadStatic(int32_t /*effect*/) { return 0; }
    virtual void ModifyMood(int32_t /*value*/) {}
    virtual void SetCombatStrengths(float /*local*/, float /*enemy*/) {}
    // An army died, the local player's or another's, with a champion or without, worth its
    // barter value (on_map false: it stood on no map): the combat music takes the mood its
    // loss gives.
    virtual void ArmyDied(bool /*on_map*/, bool /*local*/, bool /*champion*/, int32_t /*worth*/) {}
    // The terrain that dominates the visible map chosen again, its ambience played when it
    // changed: whenever the view and scroll code changed what the map shows.
    virtual void PlayTerrainAmbiance() {}
};

class MovieService {
public:
    virtual ~MovieService() = default;
    virtual bool Playing() = 0;
    virtual void ShowFrame() = 0;
    virtual void WaitForNextFrame() = 0;
    virtual bool AtLastFrame() = 0;
    virtual void Close() = 0;
};

// Scripts name a dialog by this base + its slot; pool handles stay far below.
inline constexpr int32_t kDialogIdBase = 0x11000000;
inline constexpr int32_t kDialogIdLast = 0x11FFFFFF;

class PathBallView;

class InterfaceService {
public:
    virtual ~InterfaceService() = default;
    virtual void OnKey(uint32_t key, bool is_character, bool is_release) = 0;
    virtual void OnMouse(uint32_t message, int x, int y) = 0;
    virtual bool OnCommand(uint32_t command) = 0;
    virtual int GetActiveDialogId() = 0;
    virtual void CloseDialog(int id) = 0;
    virtual void DestroyDialogs() = 0;
    virtual bool TooltipPending() = 0;
    virtual void TooltipTick() = 0;
    virtual void ExpireMessageLines() = 0;
    virtual void ShowWindowsCursor() = 0;
    // The drag box at the mouse (order mode 6), and its end; the interface's order mode,
    // which runs the end-of-order-mode procedure first; the cursor's screen position (false
    // when the interface keeps none).
    virtual void BeginDragBox() {}
    virtual void EndDragBox() {}
    virtual void SetOrderMode(int32_t /*mode*/) {}
    virtual int32_t OrderMode() { return 0; }
    // The pointer's shape, by cursor type.
    virtual void SetCursorType(int32_t /*type*/) {}
    virtual bool CursorPosition(int32_t* /*x*/, int32_t* /*y*/) { return false; }
    // What lies under the pointer: 1 a map sprite (its id, -1), 2 a dialog item (the dialog's
    // id, the item's index), 0 nothing (-1, -1).
    virtual int32_t ThingUnderCursor(int32_t* first, int32_t* second) {
        *first = *second = -1;
        return 0;
    }
    // `free` of a dialog id (0: no such dialog); the button repeat's counting switch, off
    // while `refreshdirty` redraws on demand; the screen-mode switch's close of every dialog
    // (no activate procedure runs); the accelerator table the message pump applies.
    virtual int FreeDialog(int /*id*/) { return 0; }
    virtual void SetButtonRepeatCounting(int /*on*/) {}
    virtual void CloseAllDialogs() {
        for (int i = 0; i < 256 && GetActiveDialogId() >= 0; ++i) CloseDialog(GetActiveDialogId());
    }
    virtual std::span<const platform::Accelerator> Accelerators() { return {}; }
    // The script's close-popups procedure, run before a forced end of turn and when a battle
    // or a barter is about to start.
    virtual void ClosePopups() {}
    // The map editor's mouse recording on (every dialog closes) or off.
    virtual void SetEditMode(int32_t /*on*/) {}
    // The path display of this computer's current army: refreshed after the selection, the
    // armies or the turn changed; hidden; and shown again for an army that was given a new
    // path or stepped.
    virtual void UpdatePathDisplay() {}
    virtual void CancelPathDisplay() {}
    virtual void OnArmyMoved(int32_t /*army*/) {}
    // What the map's path balls ask while they are drawn; none: they are not drawn.
    virtual PathBallView* PathBalls() { return nullptr; }
};

class App;
struct Selection;

// The selection rules that code below the interface needs (the drag box of the sprite list,
// merges and owner changes of armies, the army operators). The interface implements them in
// full; what the App falls back to without one only edits the record: one slot per pick,
// no marks, no widening, no hooks.
class SelectionRulesService {
public:
    virtual ~SelectionRulesService() = default;
    // The army alone (Ctrl or Shift add it); 0 when no army has the id.
    virtual int SelectArmy(App& app, Selection& s, int32_t id, int32_t flags);
    // Into the first slot that names no army; 0 when none is free.
    virtual int AddArmy(App& app, Selection& s, int32_t id);
    // The drag box's armies (with their champions' bands).
    virtual void SelectArmyList(App& app, Selection& s, const int32_t* ids, int32_t n);
    virtual void AddSameGroupArmies(App& app, Selection& s);
    // The old id's slot takes the new one (-1 empties it); 0 when no slot held the old id.
    virtual int ReplaceArmy(App& app, Selection& s, int32_t old_id, int32_t new_id);
    // Every slot emptied, and the marks of what they held cleared.
    virtual void Clear(App& app, Selection& s);
    // Clear, then the sprite of the id when the Selection's player owns it (here only an army
    // of the world); 1 when it selected, else 0.
    virtual int SelectSprite(App& app, Selection& s, int32_t id);
    // Makes the seat of the index the local one (the marks, the centring and the seat's view
    // mode follow with the interface); 1.
    virtual int SetCurrentSelection(App& app, int32_t index);
    // The selection commands that start a spell, by ORDER_ code (the artifact uses and the
    // champion's casts); without an interface there is no pointer to target them: 0.
    virtual int RunSpellCommand(App& /*app*/, Selection& /*s*/, int32_t /*code*/) { return 0; }
};

class NetworkService {
public:
    virtual ~NetworkService() = default;
    virtual void PumpMessages() = 0;
    // For a script that pumps in a loop of its own: in a network game, waits until the next
    // game tick is due or traffic arrives, so that the loop idles between them; a game on
    // this computer alone goes on at once.
    virtual void WaitForNextTick() {}
    // A script's sleep: in a network game the connections are served meanwhile, so that the
    // others hear from this computer; nothing of the game runs.
    virtual void Sleep(int32_t ms) { platform::Sleep(ms); }
    virtual void PulseLockstep() = 0;
    virtual void SendPulse() = 0;
    virtual void Disconnect() = 0;
    // Posts a game message (stamped, sent and queued as the road says; the caller's record
    // then holds its id and stamp); 0 when it could not be posted, which the caller must not
    // treat as done.
    virtual int PostGameMessage(GameMessage& msg) = 0;
    virtual void OnServiceCommand(uint32_t command, intptr_t lparam) = 0;
    // The lobby that may have started this program; false when there is none.
    virtual bool GetLobbySessionName(std::string* command_line) = 0;
    // Starts the lobby stub with this program's path and arguments; false when it cannot.
    virtual bool SpawnLobbyStub(const std::string& command_line) = 0;

    // What the game tick asks of the lockstep road. The defaults are the answers of a game
    // on this computer alone, so a network stand-in overrides only what it exercises.
    // 1 when the next game tick may run (the lockstep tick advanced), 0 when it must not.
    virtual int LockstepClockTick() { return 1; }
    virtual uint32_t LockstepCurrentTick() { return 0; }
    // The clock is stopped (a TICK_TIME is then not posted) or held by a modal loop.
    virtual bool LockstepClockStopped() { return false; }
    virtual bool LockstepClockHeld() { return false; }
    // Computers taking part (1 without a network provider), this computer's number.
    virtual int ComputerCount() { return 1; }
    virtual int ThisComputer() { return 1; }
    // The session's host computer (1 without a network provider).
    virtual int HostComputer() { return 1; }
    // Computer n (1..4) is present in the session; false without a network provider.
    virtual bool ComputerPresent(int /*computer*/) { return false; }
    virtual int IsMessageTypePending(int /*type*/) { return 0; }
    // Sends the transfer file of the kind ('D' a level file of the number, 'S' the combat
    // result, 'G' the running game, 'M' the scenario file) to computer n, or to every other
    // computer for 0; 0 when it could not. A game on one computer sends nothing.
    virtual int DoXfer(char /*kind*/, int /*computer*/, int32_t /*number*/) { return 1; }
    // What the network game start asks of the multiplayer session. The lockstep clock from
    // tick 0; the provider's active flag (set once the connection is complete); the
    // divergence checks reset; the computers awaited until their GAME_STARTED.
    virtual void StartLockstepClock() {}
    // What a battle asks of the lockstep clock: the campaign tick kept while the combat map is
    // played and put back when it is left, the clock stopped until READY, the computers of
    // the battle, the combat phase's messages dropped, and the wait of a computer outside the
    // battle for its END_COMBAT.
    virtual void SaveLockstepTick() {}
    virtual void RestoreLockstepTick() {}
    virtual void StopLockstepClock() {}
    virtual void RecomputeStopTick() {}
    virtual int DropPhaseMessages(int /*phase*/) { return 0; }
    virtual void SetCombatComputers(int /*a*/, int /*b*/) {}
    virtual void HoldForEndCombat(bool /*hold*/) {}
    // A LEAVE_COMBAT may go while the battle's clock stands: the computer whose READY would
    // start it has left.
    virtual bool LeaveCombatWhileStopped() { return false; }
    // Every fully acknowledged message of the current phase made due, then one pump.
    virtual int FlushMessages() { return 1; }
    // The messages kept in the replay file run and the file goes.
    virtual int ReplayMessageFile() { return 1; }
    virtual void SetProviderActive(bool /*active*/) {}
    virtual void ResetChecksums() {}
    virtual void SetAwaitedComputers() {}
    virtual void ClearComputerBits(int /*computer*/) {}
    virtual uint32_t AwaitedComputers() { return 0; }
    virtual void RunOpenWaitDialogProc() {}
    virtual void CloseOnlineSession() {}
    // Each game tick of a network game: the computers that left since the last one.
    virtual void ProcessLeftComputers() {}
    // The chunks of a transfer as they arrive, and the progress display.
    virtual void ReceiveXferChunk(MessageView /*msg*/) {}
    virtual void XferProgress(int /*percent*/) {}
};

}  // namespace qorse
