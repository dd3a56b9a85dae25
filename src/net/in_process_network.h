#pragma once
// Two to four computers in one process, for tests and benchmarks. Each computer has a
// `NetInterface`; what one sends reaches the others after a delay that the test chooses per
// record. Each link (from one computer to another) delivers in the order it was sent, as a
// guaranteed transport does; the links are independent of each other, so records from
// different computers interleave freely at a receiver.
//
// Time is the fake's own step counter, moved by `Advance`; a record sent at step s with
// delay d can be received from step s + d on (and never before an earlier record of its link).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "net/net_interface.h"

namespace qorse::net {

class InProcessNetwork {
public:
    // The delay in steps of one record on the link from -> to.
    using DelayFn = std::function<uint32_t(int from, int to)>;

    explicit InProcessNetwork(int computers);
    ~InProcessNetwork();
    InProcessNetwork(const InProcessNetwork&) = delete;
    InProcessNetwork& operator=(const InProcessNetwork&) = delete;

    int computers() const { return count_; }
    // The interface of computer n (1..computers()); computer 1 hosts.
    NetInterface& Computer(int n);
    void SetDelay(DelayFn delay) { delay_ = std::move(delay); }
    void Advance(uint32_t steps = 1) { now_ += steps; }
    uint32_t now() const { return now_; }
    // Records sent and not yet received; the second count leaves out pulses, which computers
    // send on their own every 250 ms.
    size_t InFlight() const;
    size_t InFlightExceptPulses() const;
    // Puts bytes on the link from -> to as if computer `from` had sent them (a test's way of
    // sending what no computer of ours would).
    void SendRaw(int from, int to, std::span<const uint8_t> bytes) { Send(from, to, bytes); }
    // Computer n stops taking part: every interface sees it lost and records to it vanish.
    void Disconnect(int n);
    // Records sent so far, and their bytes on the wire.
    uint64_t records_sent() const { return records_sent_; }
    uint64_t bytes_sent() const { return bytes_sent_; }

private:
    class Endpoint;
    struct Record {
        uint32_t deliver_at;
        std::vector<uint8_t> bytes;
    };
    bool Send(int from, int to, std::span<const uint8_t> wire);
    void Deliver(int to, Receiver& receiver);
    std::deque<Record>& Link(int from, int to) { return links_[static_cast<size_t>((from - 1) * kMaxComputers + to - 1)]; }

    int count_;
    uint32_t now_ = 0;
    DelayFn delay_;
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    std::vector<std::deque<Record>> links_;
    uint64_t records_sent_ = 0;
    uint64_t bytes_sent_ = 0;
};

}  // namespace qorse::net
