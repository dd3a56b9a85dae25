/*
 * Joins the lockstep to the app, the game and the multiplayer session. It answers the lockstep's
 * questions about computers and view phase, does the work due before each queue pass, and passes
 * waits to the network interface when there is one.
 */
#include "net/network_frame.h"

#include <algorithm>

#include "net/lobby_handover.h"
#include "net/lockstep_operators.h"
#include "platform/clock.h"

namespace qorse::net {

// The lockstep must be built before the session that is given it, which the order of the members
// in the class ensures.
NetworkFrame::NetworkFrame(App& app) : app_(app), lockstep_(app.MessageQueue, *this), multiplayer_(app, lockstep_) {
    // The session's own messages; the program enters the game's tables
    // (RegisterGameMessageHandlers).
    lockstep_.Handlers().RegisterTable(MultiplayerMessageHandlers(), multiplayer_);
}

int NetworkFrame::ComputerCount() {
    NetInterface* net = lockstep_.Interface();
    return net ? net->CountComputers() : 1;
}

int NetworkFrame::HostComputer() {
    NetInterface* net = lockstep_.Interface();
    return net ? net->HostComputer() : 1;
}

// Without a network interface this is false even for computer 1, although ComputerCount and
// HostComputer both return 1.
bool NetworkFrame::ComputerPresent(int computer) {
    NetInterface* net = lockstep_.Interface();
    return net && net->GetComputer(computer) != nullptr;
}

// View mode 3 is phase 2, modes 2, 5 and 6 are phase 1, and all others are phase 0.
int NetworkFrame::NetPhase() {
    const int mode = app_.Selections[static_cast<size_t>(app_.CurrentSelection)].view_mode;
    if (mode == 3) return 2;
    return mode == 2 || mode == 5 || mode == 6 ? 1 : 0;
}

void NetworkFrame::BeforeQueuePass() {
    app_.game.DeliverFindMoveResults();
    if (ComputerPlayersPart* ai = app_.game.computer_players()) ai->TickBestEta();
    multiplayer_.GameSelectPulse();
    multiplayer_.CheckXferTimeout();
    multiplayer_.ExpireLines(platform::TickCount());
}

void NetworkFrame::ReceiveXferChunk(MessageView msg) {
    XferChunk chunk;
    if (Decode(msg, &chunk)) multiplayer_.ReceiveXferChunk(chunk);
}

bool NetworkFrame::GetLobbySessionName(std::string* command_line) { return net::GetLobbySessionName(command_line); }

bool NetworkFrame::SpawnLobbyStub(const std::string& command_line) { return net::SpawnLobbyStub(command_line); }

void NetworkFrame::WaitForNextTick() {
    NetInterface* net = lockstep_.Interface();
    if (!net || IsQuitting()) return;
    // Behind its ticks (a network game catches up rather than skip) the game waits for nothing.
    const int32_t interval = app_.game.TickInterval;
    // The signed difference turns negative once the tick is overdue: last tick 1000 and interval
    // 50 leave 20 at time 1030 and -20 at 1070, when there is no wait.
    const int32_t left = static_cast<int32_t>(app_.game.LastTickTime + static_cast<uint32_t>(interval) - platform::TickCount());
    if (left > 0) net->WaitForTraffic(std::min(left, interval));
}

void NetworkFrame::Sleep(int32_t ms) {
    if (NetInterface* net = lockstep_.Interface())
        net->Sleep(ms);
    else
        platform::Sleep(ms);
}

void NetworkFrame::RunToTick(Lockstep&, uint32_t target) { app_.game.RunToTick(target); }

NetworkFrame::~NetworkFrame() = default;

}  // namespace qorse::net
