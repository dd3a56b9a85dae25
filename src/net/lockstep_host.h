#pragma once
// What the lockstep machinery asks of the application and the game around it. The frame
// implements this over the App, the Game and the session; every default is what a game on
// one computer with nothing else running would answer, so tests override only what they
// exercise.

#include <cstdint>

#include "net/message_wire.h"

namespace qorse::net {

class Lockstep;

class LockstepHost {
public:
    virtual ~LockstepHost() = default;

    // The phase of the local view mode: 1 on the campaign map (view modes 2, 5, 6), 2 on the
    // combat screen (3), 0 otherwise.
    virtual int NetPhase() { return 1; }
    // The application is quitting: the pump stops and the dispatcher runs nothing.
    virtual bool IsQuitting() { return false; }
    // The multiplayer flag: a network game is on.
    virtual bool IsNetworkGame() { return false; }
    // The application's hold flag, a running modal loop, or the game's hold flag.
    virtual bool IsClockHeld() { return false; }
    // The local game-over state; 1 lets only SCRIPTCALLBACK run.
    virtual int GameOverState() { return 0; }
    // The go countdown of the combat start.
    virtual int GoCountdown() { return 0; }
    // The game tick interval in ms (caps the latency).
    virtual int TickIntervalMs() { return 100; }
    // Multiplayer option 8 (value x scale): non-zero makes every computer a combat computer.
    virtual int CombatComputersOption() { return 0; }

    // The combat posting filter, asked while the local phase is 2; false refuses the post. It
    // also applies the leave-combat rule below.
    virtual bool MayPostCombatMessage(GameMessage&) { return true; }
    // The leave-combat rule for a received combat-phase message; false refuses it.
    virtual bool CheckLeaveCombatMessage(GameMessage&) { return true; }
    // A LEAVE_COMBAT was posted with this id.
    virtual void NoteLeaveCombatPosted(uint32_t) {}
    // Closes the open popups (before a network START_COMBAT and every BARTER_PROPOSE).
    virtual void ClosePopups() {}

    // Work of the pump before the queue is looked at, after the network poll: the find-move
    // results, the path estimator step, the game-selection screen's procedure.
    virtual void BeforeQueuePass() {}
    // Each pump while the status display flag is set.
    virtual void DrawNetworkStatus(const Lockstep&) {}
    // A received record that another part of the session takes at once instead of queueing
    // (a transfer chunk, a checksum record, computer info); true when it was taken.
    virtual bool ConsumeOnReceipt(const GameMessage&) { return false; }

    // The rest of the run-ahead test besides the phase: no sprite is moving and the second
    // movement flag is clear, the game's hold flag is clear, the current player has no army
    // decision pending, and every army with a path is paused or moved as far as it can.
    virtual bool WorldAtRest() { return true; }
    // Game::RunToTick: runs game ticks until the lockstep tick reaches the target; each tick
    // calls LockstepClockTick. The default runs the clock alone.
    virtual void RunToTick(Lockstep& lockstep, uint32_t target);
    // StartLockstepClock sets the sprite-moving flag and the second movement flag.
    virtual void SetSpriteMovingFlags() {}

    // After a handler of a type that is followed by a checksum.
    virtual void SendChecksum(const GameMessage&) {}
    // Log trimming is on, and trimming log file 1 to its last 20000 lines.
    virtual bool LogTrimmingOn() { return false; }
    virtual void TrimLogFile(int /*kind*/, int /*lines*/) {}
};

}  // namespace qorse::net
