#include "net/network_frame.h"

#include "net/lockstep_operators.h"

namespace qorse::net {

NetworkFrame::NetworkFrame(App& app) : app_(app), lockstep_(app.MessageQueue, *this) {
    SetScriptLockstep(&lockstep_);
}

NetworkFrame::~NetworkFrame() { SetScriptLockstep(nullptr); }

}  // namespace qorse::net
