/*
 * Keeps the four computer slots and the name lists, and carries outgoing messages through a shared
 * retry loop. SendTo numbers a message and passes its bytes to SendNetworkMessage, which by
 * default enters SendWithRetries; that calls the provider's TrySend and, between failures, the
 * session's receive loop. That loop can change the slots in the middle of a send, so lost and
 * connection state are tested again after it runs. TakeComputerInfo fills slots from the wire on
 * computers that are not the host, and MarkLost retires them.
 */
#include "net/net_interface.h"

#include <cstdio>

#include "messages/message_types.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/record_io.h"

namespace qorse::net {

// The name is cut to 24 characters so that its 25-byte field keeps room for a terminator. The
// sizes add up as 4 + 4 + 25 + 4 = 37, which the copy into the fixed array relies on; a new field
// must raise kComputerInfoSize too.
std::array<uint8_t, kComputerInfoSize> EncodeComputerInfo(const ComputerInfo& info) {
    RecordWriter w;
    w.WriteU32(info.provider_id);
    w.WriteI32(info.present);
    w.WriteFixedString(info.name.substr(0, kComputerNameSize - 1), kComputerNameSize);
    w.WriteI32(info.lost);
    std::array<uint8_t, kComputerInfoSize> out{};
    std::copy(w.bytes().begin(), w.bytes().end(), out.begin());
    return out;
}

bool DecodeComputerInfo(std::span<const uint8_t> bytes, ComputerInfo* out) {
    RecordReader in(bytes);
    // Decoding goes into a local, so a record that is cut short leaves the caller's slot
    // untouched.
    ComputerInfo info;
    if (!in.ReadU32(&info.provider_id) || !in.ReadI32(&info.present) ||
        !in.ReadFixedString(kComputerNameSize, &info.name) || !in.ReadI32(&info.lost))
        return false;
    *out = std::move(info);
    return true;
}

NetInterface::NetInterface() = default;

NetInterface::~NetInterface() = default;

const ComputerInfo* NetInterface::GetComputer(int n) const {
    if (n < 1 || n > kMaxComputers) return nullptr;
    const ComputerInfo& info = computers_[static_cast<size_t>(n - 1)];
    return info.present ? &info : nullptr;
}

// With two or more slots in use the result can be smaller than the slot count, since departed
// computers keep their slot.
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
    // The number is used up even if the send then fails, while retries inside one send repeat the
    // same bytes and number. The counter is one byte, so 255 is followed by 0.
    msg.set_sequence(send_sequence_[static_cast<size_t>(computer)]++);
    return SendNetworkMessage(msg.WireBytes(), computer);
}

void NetInterface::Sleep(int32_t ms) { platform::Sleep(ms); }

bool NetInterface::SendWithRetries(std::span<const uint8_t> wire, int n) {
    if (own_provider_id_ == kNoProviderId) {
        platform::DebugOutput("No ThisComputerDPID\r\n");
        return false;
    }
    if (n < 1 || n > kMaxComputers || computers_[static_cast<size_t>(n - 1)].provider_id == kNoProviderId) {
        platform::DebugOutput("No dpId\r\n");
        return false;
    }
    // Tested before the connection, so a send to a lost computer reports success even when the
    // connection is gone too.
    if (DestinationLost(n)) return true;
    if (ConnectionGone()) return false;
    for (;;) {
        for (int attempt = 0; attempt < send_attempts_; ++attempt) {
            if ((attempt > 0 || SpacesFirstTry()) && send_spacing_ms_ > 0) {
                // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
                // With a spacing of 10 ms and 4 ms elapsed, the wait is 6 ms.
                const uint32_t since = platform::TickCount() - last_send_time_;
                if (since < static_cast<uint32_t>(send_spacing_ms_)) {
                    const int32_t wait = send_spacing_ms_ - static_cast<int32_t>(since);
                    char line[96];
                    std::snprintf(line, sizeof line, "%s: delaying %d before send %d\r\n", ProviderName(),
                                  static_cast<int>(wait), attempt);
                    platform::DebugOutput(line);
                    platform::Sleep(wait);
                }
                // Taken after the sleep, so the next gap is measured from the actual start of this
                // try. An unspaced first try does not update it.
                last_send_time_ = platform::TickCount();
            }
            // The slot's own provider id: after a gap in the ids it is not n - 1.
            switch (TrySend(wire, computers_[static_cast<size_t>(n - 1)], n)) {
                case SendTry::kSent: return true;
                case SendTry::kAbandoned: return false;
                // Leaves only the switch; the failure handling below still runs.
                case SendTry::kFailed: break;
            }
            AfterFailedSend(n, attempt);
            // AfterFailedSend may have run the receive loop, which can report the departure of the
            // very computer being sent to.
            if (ConnectionGone() || DestinationLost(n)) return true;
        }
        if (!RetrySpentSends()) break;
    }
    // A last chance for a departure already on its way to be handled before computer n is declared
    // gone.
    RunReceiveLoop();
    if (ConnectionGone() || DestinationLost(n)) return true;
    platform::DebugOutput("Connection Lost\r\n");
    if (session_) session_->MarkComputerLeft(n);
    return false;
}

// The slots, the sequence numbers and this computer's name survive. With the count back at 1,
// ThisComputer answers 1 and so matches the reset host number.
void NetInterface::Cleanup() {
    platform::DebugOutput("Starting NetInterface::Cleanup()...\n");
    connected_ = in_game_ = active_ = 0;
    provider_names_.clear();
    game_names_.clear();
    computer_count_ = 1;
    own_provider_id_ = kNoProviderId;
    host_computer_ = 1;
    platform::DebugOutput("Exiting NetInterface::Cleanup()...\n");
}

int NetInterface::HostGame(const std::string& name) {
    game_name_ = name.substr(0, 30);
    return 0;
}

// Searches all four slots whatever the count or presence; the lowest match wins.
int NetInterface::ComputerNumber(uint32_t provider_id) const {
    for (int i = 0; i < kMaxComputers; ++i)
        if (computers_[static_cast<size_t>(i)].provider_id == provider_id) return i + 1;
    return 0;
}

bool NetInterface::GetComputerName(int i, std::string* out) const {
    if (computer_count_ < 2 && i == 0) {
        *out = this_name_;
        return true;
    }
    // The index is zero-based here, unlike the computer numbers, and a departed computer's name
    // can still be read.
    if (i < 0 || i >= computer_count_ || i >= kMaxComputers) return false;
    *out = computers_[static_cast<size_t>(i)].name;
    return true;
}

bool NetInterface::SetThisComputerName(const std::string& name, bool force) {
    if (in_game_ && !force) return false;
    this_name_ = name.substr(0, 23);
    return true;
}

bool NetInterface::GetProviderName(int i, std::string* out) const {
    if (i < 0 || i >= ProviderCount()) return false;
    *out = provider_names_[static_cast<size_t>(i)];
    return true;
}

std::string NetInterface::GetGameName(int i) const {
    return i >= 0 && i < GameCount() ? game_names_[static_cast<size_t>(i)] : std::string();
}

int NetInterface::AddProviderName(const std::string& name) {
    if (provider_names_.size() < kMaxProviderNames) provider_names_.push_back(name.substr(0, 48));
    // The result tells whether more may follow, not whether this name was stored: the seventh is
    // stored and yields 0, and a ninth is dropped.
    return provider_names_.size() < 7 ? 1 : 0;
}

int NetInterface::AddGame(const std::string& name) {
    char line[96];
    std::snprintf(line, sizeof line, "AddGame(%.40s,id) num_games(before)=%d\r\n", name.c_str(), GameCount());
    platform::DebugOutput(line);
    if (game_names_.size() < kMaxGameNames) game_names_.push_back(name.substr(0, 29));
    std::snprintf(line, sizeof line, "AddGame(%.40s,id) num_games(after)=%d\r\n", name.c_str(), GameCount());
    platform::DebugOutput(line);
    // The fifth game is stored and still yields 0, as does a sixth, which is dropped.
    return game_names_.size() < kMaxGameNames ? 1 : 0;
}

int NetInterface::AddProviderPlayerId(uint32_t id) {
    if (provider_player_ids_.size() >= kMaxComputers) return 0;
    provider_player_ids_.push_back(id);
    return 1;
}

void NetInterface::MarkLost(int computer) {
    if (computer < 1 || computer > kMaxComputers) return;
    ComputerInfo& info = computers_[static_cast<size_t>(computer - 1)];
    info.lost = 1;
    // Clearing present makes GetComputer return null, while the lost flag stops a retry loop
    // already under way. The slot and the count stay, so the other computers keep their numbers.
    info.present = 0;
}

void NetInterface::TakeComputerInfo(std::span<const uint8_t> wire) {
    if (IsHost()) {
        platform::DebugOutput("Host ignores COMPUTER_INFO\r\n");
        return;
    }
    ComputerInfo info;
    // The length must be checked first, because subspan requires the range to exist. Extra bytes
    // after the record are ignored.
    if (wire.size() < static_cast<size_t>(kHeaderSize + kComputerInfoSize) ||
        !DecodeComputerInfo(wire.subspan(kHeaderSize, kComputerInfoSize), &info)) {
        platform::DebugOutput("COMPUTER_INFO refused: cut short\r\n");
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "Got info for player %d from lpnm (dpId=%x)\r\n", info.present, info.provider_id);
    platform::DebugOutput(line);
    if (info.present < 1 || info.present > kMaxComputers) {
        platform::DebugOutput("Invalid computer_id\r\n");
        return;
    }
    // On the wire the present field carries the computer number. A value of 3 fills slot index 2,
    // raises a smaller count to 3 and, being non-zero, also marks the slot as present.
    const int n = info.present;
    if (info.provider_id == own_provider_id_) {
        platform::DebugOutput("It's me");
        this_computer_ = n;
    }
    computers_[static_cast<size_t>(n - 1)] = info;
    // The count only grows here, so records may arrive in any order.
    if (computer_count_ < n) computer_count_ = n;
}

// Slot 1 is marked present so that GetComputer(1) finds this computer, and a count of 1 makes it
// its own host.
SingleComputerNet::SingleComputerNet() {
    computer_count_ = 1;
    computers_[0].present = 1;
    computers_[0].name = "NeedID";
    active_ = 1;
}

}  // namespace qorse::net
