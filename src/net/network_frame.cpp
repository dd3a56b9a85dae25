#include "net/network_frame.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "net/lockstep_operators.h"
#include "net/message_types.h"

namespace qorse::net {

NetworkFrame::NetworkFrame(App& app) : app_(app), lockstep_(app.MessageQueue, *this) {
    // The game-core messages of the tick and the turn; each runs on every computer.
    lockstep_.Handlers().Register(TICK_TIME, [this](const GameMessage& m) {
        app_.game.OnTickTime(m.PayloadI32(0));
    });
    lockstep_.Handlers().Register(END_TURN, [this](const GameMessage& m) {
        app_.game.OnEndTurn(m.PayloadI32(0));
    });
    lockstep_.Handlers().Register(SET_PLAYER_NAME, [this](const GameMessage& m) {
        std::array<uint8_t, 31> name{};
        m.ReadPayload(4, name);
        app_.game.OnSetPlayerName(m.PayloadI32(0), std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    });
    lockstep_.Handlers().Register(SET_PLAYER_DATA, [this](const GameMessage& m) {
        app_.game.OnSetPlayerData(m.PayloadI32(0), m.PayloadI32(4), m.PayloadI32(8), m.PayloadI32(12));
    });
    lockstep_.Handlers().Register(SET_LEADER, [this](const GameMessage& m) {
        app_.game.OnSetLeader(m.PayloadI32(0), m.PayloadI32(4));
    });
}

int NetworkFrame::ComputerCount() {
    NetInterface* net = lockstep_.Interface();
    return net ? net->CountComputers() : 1;
}

bool NetworkFrame::ComputerPresent(int computer) {
    NetInterface* net = lockstep_.Interface();
    return net && net->GetComputer(computer) != nullptr;
}

int NetworkFrame::NetPhase() {
    const int mode = app_.Selections[static_cast<size_t>(app_.CurrentSelection)].view_mode;
    if (mode == 3) return 2;
    return mode == 2 || mode == 5 || mode == 6 ? 1 : 0;
}

void NetworkFrame::RunToTick(Lockstep&, uint32_t target) { app_.game.RunToTick(target); }

NetworkFrame::~NetworkFrame() = default;

int NetworkFrame::PostGameMessage(uint8_t* record) {
    GameMessage msg = GameMessage::FromRecord(record);
    int posted = lockstep_.PostGameMessage(msg);
    std::copy(msg.data(), msg.data() + kGameMessageSize, record);  // the caller sees the stamp
    return posted;
}

}  // namespace qorse::net
