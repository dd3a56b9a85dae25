#include "net/network_frame.h"

#include <algorithm>

#include "net/lockstep_operators.h"

namespace qorse::net {

NetworkFrame::NetworkFrame(App& app) : app_(app), lockstep_(app.MessageQueue, *this) {
    SetScriptLockstep(&lockstep_);
}

NetworkFrame::~NetworkFrame() { SetScriptLockstep(nullptr); }

int NetworkFrame::PostGameMessage(uint8_t* record) {
    GameMessage msg = GameMessage::FromRecord(record);
    int posted = lockstep_.PostGameMessage(msg);
    std::copy(msg.data(), msg.data() + kGameMessageSize, record);  // the caller sees the stamp
    return posted;
}

}  // namespace qorse::net
