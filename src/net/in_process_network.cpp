/*
 * Carries records between simulated computers through one queue for each direction of each pair.
 * An endpoint's send goes to Send, which copies the bytes and stamps them with a delivery step;
 * its Poll goes to Deliver, which hands over what is due. The endpoints share the network's
 * queues, step counter and totals without locks, so they belong on one thread. With the default
 * delay, a record arrives only after the counter has been advanced and the receiver polled.
 */
#include "net/in_process_network.h"

#include <algorithm>
#include <string>

#include "messages/message_types.h"

namespace qorse::net {

// Fills in the base class's computer table itself, since there is no provider to ask. Computer
// numbers start at 1 and table slots at 0; the provider id equals the number.
class InProcessNetwork::Endpoint final : public NetInterface {
public:
    Endpoint(InProcessNetwork& network, int computer) : network_(network) {
        computer_count_ = network.count_;
        this_computer_ = computer;
        host_computer_ = 1;
        active_ = 1;
        for (int c = 1; c <= network.count_; ++c) {
            ComputerInfo& info = computers_[static_cast<size_t>(c - 1)];
            info.provider_id = static_cast<uint32_t>(c);
            info.present = 1;
            info.name = "computer " + std::to_string(c);
        }
    }

    void Poll(Receiver& receiver) override { network_.Deliver(this_computer_, receiver); }

protected:
    bool SendNetworkMessage(std::span<const uint8_t> wire, int computer) override {
        return network_.Send(this_computer_, computer, wire);
    }

private:
    InProcessNetwork& network_;
};

InProcessNetwork::InProcessNetwork(int computers)
    : count_(std::clamp(computers, 1, kMaxComputers)),
      delay_([](int, int) { return 1u; }),
      links_(static_cast<size_t>(kMaxComputers * kMaxComputers)) {
    for (int c = 1; c <= count_; ++c) endpoints_.push_back(std::make_unique<Endpoint>(*this, c));
}

InProcessNetwork::~InProcessNetwork() = default;

NetInterface& InProcessNetwork::Computer(int n) { return *endpoints_[static_cast<size_t>(n - 1)]; }

size_t InProcessNetwork::InFlight() const {
    size_t n = 0;
    for (const auto& link : links_) n += link.size();
    return n;
}

// A record too short to hold a type byte counts as a non-pulse.
size_t InProcessNetwork::InFlightExceptPulses() const {
    size_t n = 0;
    for (const auto& link : links_)
        for (const Record& r : link) n += r.bytes.size() <= kOffsetType || r.bytes[kOffsetType] != PULSE;
    return n;
}

void InProcessNetwork::Disconnect(int n) {
    if (n < 1 || n > count_) return;
    for (auto& endpoint : endpoints_) endpoint->MarkLost(n);
    // Only links towards n are emptied; what n sent earlier still arrives.
    for (int c = 1; c <= count_; ++c) Link(c, n).clear();
}

bool InProcessNetwork::Send(int from, int to, std::span<const uint8_t> wire) {
    if (to < 1 || to > count_ || to == from) return false;
    std::deque<Record>& link = Link(from, to);
    // Sent at step 10 with delay 5, a record is due at 15; one sent at 11 with delay 1 would be
    // due at 12 and is raised to 15.
    uint32_t at = now_ + delay_(from, to);
    // A guaranteed transport never lets a record overtake an earlier one of its link.
    if (!link.empty()) at = std::max(at, link.back().deliver_at);
    link.push_back({at, std::vector<uint8_t>(wire.begin(), wire.end())});
    ++records_sent_;
    bytes_sent_ += wire.size();
    return true;
}

void InProcessNetwork::Deliver(int to, Receiver& receiver) {
    // Across links: the earliest record first, ties by the sending computer, so that a run
    // with the same delays delivers in the same order.
    for (;;) {
        int best = 0;
        for (int from = 1; from <= count_; ++from) {
            const std::deque<Record>& link = Link(from, to);
            if (link.empty() || link.front().deliver_at > now_) continue;
            if (best == 0 || link.front().deliver_at < Link(best, to).front().deliver_at) best = from;
        }
        if (best == 0) return;
        std::deque<Record>& link = Link(best, to);
        // Taken off the link before the call, because the receiver may send or poll again from
        // inside OnReceive. The next pass then searches all links afresh.
        const std::vector<uint8_t> bytes = std::move(link.front().bytes);
        link.pop_front();
        receiver.OnReceive(bytes, best);
    }
}

}  // namespace qorse::net
