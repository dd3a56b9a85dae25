#pragma once
// The boundary between the lockstep machinery and whatever carries messages to the other
// computers. This is the part of the network provider's interface that posting, routing and
// receiving need: the computers and their numbers, the host, the active flag, a send to one
// computer, and a poll that hands what arrived to a receiver. The providers (and the full
// provider interface with hosting, joining and enumeration) build on it.
//
// A game on one computer runs the same road with `SingleComputerNet`, or with no interface
// at all: either way this computer is 1 and there are no peers.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "net/game_message.h"

namespace qorse::net {

inline constexpr int kMaxComputers = 4;
inline constexpr uint32_t kNoProviderId = 0xffff;

// One computer slot; computer number = slot index + 1.
struct ComputerInfo {
    uint32_t provider_id = kNoProviderId;
    int32_t present = 0;  // non-zero while the computer takes part
    std::string name;
    int32_t lost = 0;  // non-zero once the computer is known to have left
};

// What a poll hands each arrived record to: the bytes as received (their count is the used
// length) and the number of the computer on the other end of the link (0 when unknown).
class Receiver {
public:
    virtual ~Receiver() = default;
    virtual void OnReceive(std::span<const uint8_t> wire, int from_computer) = 0;
};

class NetInterface {
public:
    virtual ~NetInterface() = default;

    // 1 while fewer than two computers are known, else this computer's number.
    int ThisComputer() const { return computer_count_ < 2 ? 1 : this_computer_; }
    // Number of computer slots in use, at least 1.
    int ComputerSlots() const { return computer_count_ < 1 ? 1 : computer_count_; }
    // The slot of computer n (1..4) while it is present; null otherwise.
    const ComputerInfo* GetComputer(int n) const;
    // 1 while fewer than two slots are in use; else the computers present and not lost.
    int CountComputers() const;
    int HostComputer() const { return host_computer_; }
    bool IsHost() const { return ThisComputer() == host_computer_; }
    bool IsActive() const { return active_ != 0; }
    void SetActive(bool on) { active_ = on ? 1 : 0; }

    // Sends the message's wire bytes to computer n after writing that link's next sequence
    // number into it (so the caller's record carries it afterwards). A computer that is not
    // present or is lost counts as sent. False when the provider could not send.
    bool SendTo(GameMessage& msg, int computer);

    // Hands every record that has arrived to the receiver, in arrival order.
    virtual void Poll(Receiver& receiver) = 0;

protected:
    // Carries the wire bytes to a present computer.
    virtual bool SendNetworkMessage(std::span<const uint8_t> wire, int computer) = 0;

    std::array<ComputerInfo, kMaxComputers> computers_{};
    int32_t computer_count_ = 0;
    int32_t this_computer_ = 1;
    int32_t host_computer_ = 1;
    int32_t active_ = 0;
    // Next sequence number per destination 1..4; never reset.
    std::array<uint8_t, kMaxComputers + 1> send_sequence_{};
};

// The interface of a game on one computer: nobody to send to, nothing arrives.
class SingleComputerNet final : public NetInterface {
public:
    SingleComputerNet();
    void Poll(Receiver&) override {}

protected:
    bool SendNetworkMessage(std::span<const uint8_t>, int) override { return true; }
};

}  // namespace qorse::net
