#pragma once
// The network as the frame sees it: the lockstep message road over the App's message queue,
// with the App and the game answering the road's questions. Without a network provider the
// same road runs with one computer.

#include <cstdint>
#include <functional>

#include "app/app.h"
#include "net/lockstep.h"
#include "net/lockstep_host.h"
#include "net/multiplayer.h"

namespace qorse::net {

class NetworkFrame : public NetworkService, public LockstepHost {
public:
    explicit NetworkFrame(App& app);
    ~NetworkFrame() override;

    Lockstep& lockstep() { return lockstep_; }
    Multiplayer& multiplayer() { return multiplayer_; }

    // NetworkService
    void PumpMessages() override { lockstep_.PumpMessages(); }
    void WaitForNextTick() override;
    void Sleep(int32_t ms) override;
    void PulseLockstep() override { lockstep_.PulseLockstep(); }
    void SendPulse() override { lockstep_.SendPulse(); }
    void Disconnect() override { multiplayer_.Disconnect(); }
    int PostGameMessage(GameMessage& msg) override { return lockstep_.PostGameMessage(msg); }
    void OnServiceCommand(uint32_t, intptr_t) override {}
    bool GetLobbySessionName(std::string* command_line) override;
    bool SpawnLobbyStub(const std::string& command_line) override;
    int LockstepClockTick() override { return lockstep_.LockstepClockTick(); }
    uint32_t LockstepCurrentTick() override { return lockstep_.current_tick(); }
    bool LockstepClockStopped() override { return lockstep_.stopped(); }
    bool LockstepClockHeld() override { return IsClockHeld(); }
    int ComputerCount() override;
    int ThisComputer() override { return lockstep_.ThisComputer(); }
    int HostComputer() override;
    bool ComputerPresent(int computer) override;
    int IsMessageTypePending(int type) override { return lockstep_.IsMessageTypePending(type); }
    void StartLockstepClock() override { lockstep_.StartLockstepClock(); }
    void SaveLockstepTick() override { lockstep_.SaveLockstepTick(); }
    void RestoreLockstepTick() override { lockstep_.RestoreLockstepTick(); }
    void StopLockstepClock() override { lockstep_.StopLockstepClock(); }
    void RecomputeStopTick() override { lockstep_.RecomputeStopTick(); }
    int DropPhaseMessages(int phase) override { return lockstep_.DropPhaseMessages(phase); }
    void SetCombatComputers(int a, int b) override { lockstep_.SetCombatComputers(a, b); }
    void HoldForEndCombat(bool hold) override { lockstep_.HoldForEndCombat(hold); }
    bool LeaveCombatWhileStopped() override { return lockstep_.LeaveCombatWhileStopped(); }
    int FlushMessages() override { return lockstep_.FlushMessages(); }
    int ReplayMessageFile() override { return lockstep_.ReplayMessageFile(); }
    void SetProviderActive(bool active) override {
        if (NetInterface* net = lockstep_.Interface()) net->SetActive(active);
    }
    // The computers awaited at a network start: every other present one, each until its
    // GAME_STARTED.
    void SetAwaitedComputers() override { multiplayer_.SetAwaitedComputers(); }
    void ClearComputerBits(int computer) override { multiplayer_.ClearComputerBits(computer); }
    uint32_t AwaitedComputers() override { return multiplayer_.AwaitedComputers(); }
    void ResetChecksums() override { multiplayer_.ResetChecksums(); }
    void RunOpenWaitDialogProc() override { multiplayer_.RunOpenWaitDialog(); }
    void ProcessLeftComputers() override { multiplayer_.ProcessLeftComputers(); }
    void CloseOnlineSession() override { multiplayer_.CloseOnlineSession(); }
    // A test may stand in for the transfer (to count what is sent without sending it).
    int DoXfer(char kind, int computer, int32_t number) override {
        return xfer ? xfer(kind, computer, number) : multiplayer_.DoXfer(kind, computer, number);
    }
    std::function<int(char kind, int computer, int32_t number)> xfer;
    void ReceiveXferChunk(MessageView msg) override;
    void XferProgress(int percent) override { multiplayer_.XferProgress(percent, 0, 0); }

    // LockstepHost
    bool IsQuitting() override { return app_.QuitFlag != 0; }
    bool IsNetworkGame() override { return app_.NetworkGame != 0; }
    bool IsClockHeld() override { return app_.ModalDepth > 0; }
    bool LogTrimmingOn() override { return app_.TrimLogs != 0; }
    void TrimLogFile(int kind, int lines) override { app_.TrimLogFile(kind, lines); }
    int NetPhase() override;
    int GoCountdown() override { return app_.game.GoCountdown; }
    int TickIntervalMs() override { return app_.game.TickInterval; }
    int CombatComputersOption() override { return app_.game.CombatComputersOption; }
    bool MayPostCombatMessage(GameMessage& msg) override { return app_.game.MayPostCombatMessage(msg) != 0; }
    bool CheckLeaveCombatMessage(GameMessage& msg) override { return app_.game.CheckLeaveCombatMessage(msg) != 0; }
    // The find-move worker's results become MOVE_ARMY messages before the queue is run; the
    // game-selection screen's procedure, an idle transfer and the message lines meanwhile.
    void BeforeQueuePass() override;
    bool ConsumeOnReceipt(const GameMessage& msg) override { return multiplayer_.ConsumeOnReceipt(msg); }
    void SendChecksum(const GameMessage& msg) override { multiplayer_.SendChecksum(static_cast<int32_t>(msg.id()), msg.type()); }
    void RunToTick(Lockstep& lockstep, uint32_t target) override;
    // network_status.cpp: the status overlay, the run-ahead test of a world at rest, the
    // sprite-moving flags, the game-over hold and the popups closed before some messages.
    void DrawNetworkStatus(const Lockstep& lockstep) override;
    bool WorldAtRest() override;
    void SetSpriteMovingFlags() override;
    int GameOverState() override;
    void ClosePopups() override;

private:
    App& app_;
    Lockstep lockstep_;
    Multiplayer multiplayer_;
};

}  // namespace qorse::net
