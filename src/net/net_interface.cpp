#include "net/net_interface.h"

namespace qorse::net {

const ComputerInfo* NetInterface::GetComputer(int n) const {
    if (n < 1 || n > kMaxComputers) return nullptr;
    const ComputerInfo& info = computers_[static_cast<size_t>(n - 1)];
    return info.present ? &info : nullptr;
}

int NetInterface::CountComputers() const {
    if (computer_count_ < 2) return 1;
    int n = 0;
    for (int c = 1; c <= computer_count_ && c <= kMaxComputers; ++c) {
        const ComputerInfo* info = GetComputer(c);
        if (info && !info->lost) ++n;
    }
    return n;
}

bool NetInterface::SendTo(GameMessage& msg, int computer) {
    const ComputerInfo* info = GetComputer(computer);
    if (!info || info->lost) return true;
    msg.set_sequence(send_sequence_[static_cast<size_t>(computer)]++);
    return SendNetworkMessage(msg.WireBytes(), computer);
}

SingleComputerNet::SingleComputerNet() {
    computer_count_ = 1;
    computers_[0].present = 1;
    computers_[0].name = "NeedID";
    active_ = 1;
}

}  // namespace qorse::net
