#pragma once
// The abstract network provider: the one object through which the multiplayer session
// reaches the other computers. It keeps the four computer slots, this computer's identity,
// the provider and game lists that the setup screens show, the connection flags and the send
// parameters, and gives the defaults of the optional operations. The lockstep machinery uses
// the part it needs (the computers, the host, the active flag, a send to one computer and a
// poll that hands what arrived to a receiver); the session uses the rest.
//
// A game on one computer runs the same road with `SingleComputerNet`, or with no interface
// at all: either way this computer is 1 and there are no peers.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/message_wire.h"

namespace qorse::net {

inline constexpr int kMaxComputers = 4;
inline constexpr uint32_t kNoProviderId = 0xffff;
inline constexpr int kComputerInfoSize = 37;
inline constexpr int kComputerNameSize = 25;
inline constexpr int kMaxProviderNames = 8;
inline constexpr int kMaxGameNames = 5;
inline constexpr int kDefaultMaxMessageSize = 261;

// One computer slot; computer number = slot index + 1. On the wire (COMPUTER_INFO) it is 37
// bytes: provider id, present, a 25-byte name, lost.
struct ComputerInfo {
    uint32_t provider_id = kNoProviderId;
    int32_t present = 0;  // non-zero while the computer takes part
    std::string name;
    int32_t lost = 0;  // non-zero once the computer is known to have left
};
std::array<uint8_t, kComputerInfoSize> EncodeComputerInfo(const ComputerInfo& info);
bool DecodeComputerInfo(std::span<const uint8_t> bytes, ComputerInfo* out);

// What a poll hands each arrived record to: the bytes as received (their count is the used
// length) and the number of the computer on the other end of the link (0 when unknown).
class Receiver {
public:
    virtual ~Receiver() = default;
    virtual void OnReceive(std::span<const uint8_t> wire, int from_computer) = 0;
};

// What a provider asks of the session around it.
class NetSession {
public:
    virtual ~NetSession() = default;
    // The receive loop, guarded against re-entry (a send retry runs it from inside a post).
    virtual void ReceiveLoop() = 0;
    virtual void MarkComputerLeft(int computer) = 0;
    // This computer lost its own connection (the online service went).
    virtual void MarkSelfLeft() {}
    // The computer is marked as left and waits for the next game tick to be handled: it is
    // gone, and nothing more can reach it.
    virtual bool HasLeft(int /*computer*/) const { return false; }
    virtual void UpdateComputerOptions() = 0;
    // `setmultiplayerflag`: the flag and the options of the new mode.
    virtual void SetMultiplayerFlag(int32_t on) = 0;
    // The online service's player names in its player order; empty when it was not used.
    virtual std::vector<std::string> KnownComputerNames() const { return {}; }
    // Ends the online-service session, when one is open.
    virtual void CloseOnlineSession() {}
};

class NetInterface {
public:
    NetInterface();
    virtual ~NetInterface();

    // ---- what the lockstep machinery uses ----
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

    // ---- the provider's operations, with the defaults of the base ----
    virtual void Cleanup();
    virtual int HostGame(const std::string& name);
    // A game index of the last enumeration, or -1 for the stored host address.
    virtual int JoinGame(int /*index*/) { return 0; }
    virtual int ModemCreate(const std::string&) { return 0; }
    virtual int ModemDial(const std::string&) { return 0; }
    virtual void GetNetworkComputers() {}
    virtual void EnumGames() { game_names_.clear(); }
    virtual int SelectProvider(int) { return 0; }
    virtual std::string ErrorText(uint32_t) { return {}; }
    virtual int AddProvider(const std::string&, uint32_t) { return 0; }
    virtual int AddFoundGame(const std::string&, uint32_t, const std::string&) { return 0; }
    virtual int MaxMessageSize() { return kDefaultMaxMessageSize; }
    virtual void LogSystemMessage(std::span<const uint8_t>, uint32_t) {}
    virtual bool IsDisconnected() { return own_provider_id_ == kNoProviderId; }
    virtual int Initialize() { return 1; }
    virtual void Close() {}
    virtual int EnumProviders() { return static_cast<int>(provider_names_.size()); }
    virtual void WaitForMessage() {}
    // Waits at most `ms` until traffic arrives; true when some did. A provider with nothing
    // to wait on answers at once.
    virtual bool WaitForTraffic(int /*ms*/) { return false; }
    // Sleeps `ms` while the provider keeps its connections served; nothing reaches the
    // session meanwhile.
    virtual void Sleep(int32_t ms);
    virtual void LockGame() {}
    // Provider id -> computer number 1..4, 0 when no slot holds it.
    virtual int ComputerNumber(uint32_t provider_id) const;
    virtual int GetProviderBackground(int) const { return -1; }
    virtual void SetProviderBackground(int, int) {}
    virtual int GetProviderButtonTexture(int) const { return -1; }
    virtual void SetProviderButtonTexture(int, int) {}
    // Command 103 of the online service; nothing for the other providers.
    virtual void OnServiceCommand() {}

    // ---- the lists and names ----
    // With fewer than 2 computers and i = 0 this computer's name; for 0 <= i < count the
    // name in slot i; otherwise false.
    bool GetComputerName(int i, std::string* out) const;
    // False (unchanged) while in a game unless forced; otherwise at most 23 characters.
    bool SetThisComputerName(const std::string& name, bool force);
    const std::string& ThisComputerName() const { return this_name_; }
    bool GetProviderName(int i, std::string* out) const;
    std::string GetGameName(int i) const;
    void SelectGameName(int i) { game_name_ = GetGameName(i).substr(0, 29); }
    // 1 while fewer than 7 names are stored.
    int AddProviderName(const std::string& name);
    // 1 while fewer than 5 games are stored.
    int AddGame(const std::string& name);
    // 0 when the list already holds four.
    int AddProviderPlayerId(uint32_t id);
    int ProviderCount() const { return static_cast<int>(provider_names_.size()); }
    int GameCount() const { return static_cast<int>(game_names_.size()); }
    const std::string& GameName() const { return game_name_; }

    // Computer n marked lost and not present (the session's loss of a computer).
    void MarkLost(int computer);
    // A COMPUTER_INFO record that arrived: stored as its computer's slot (not on the host).
    void TakeComputerInfo(std::span<const uint8_t> wire);
    void SetHostComputer(int n) { host_computer_ = n; }
    void SetSession(NetSession* session) { session_ = session; }
    bool IsConnected() const { return connected_ != 0; }
    bool InGame() const { return in_game_ != 0; }
    uint32_t OwnProviderId() const { return own_provider_id_; }
    int32_t send_attempts() const { return send_attempts_; }
    int32_t send_spacing_ms() const { return send_spacing_ms_; }
    void set_send_timing(int32_t attempts, int32_t spacing_ms) {
        send_attempts_ = attempts;
        send_spacing_ms_ = spacing_ms;
    }

protected:
    // Carries the wire bytes to a present computer; by default the providers' shared send.
    virtual bool SendNetworkMessage(std::span<const uint8_t> wire, int computer) {
        return SendWithRetries(wire, computer);
    }

    // ---- the send that the providers share ----
    // It checks that this computer and computer n have provider ids (a lost destination
    // counts as sent), and that the provider is connected; then it makes up to send-attempts
    // tries, spaced at least send-spacing ms apart, each failed one followed by
    // AfterFailedSend. When they are spent, RetrySpentSends may start them again; otherwise
    // one more receive loop, and a destination still not lost is the computer that left.
    // A destination that went lost or a connection that went meanwhile counts as sent.
    bool SendWithRetries(std::span<const uint8_t> wire, int n);
    enum class SendTry { kSent, kFailed, kAbandoned /* the send fails at once */ };
    virtual SendTry TrySend(std::span<const uint8_t> /*wire*/, const ComputerInfo& /*to*/, int /*n*/) {
        return SendTry::kFailed;
    }
    virtual void AfterFailedSend(int /*n*/, int /*attempt*/) { RunReceiveLoop(); }
    // The provider's connection is gone (checked before the tries and after each failure).
    virtual bool ConnectionGone() const { return false; }
    // After the last failed try: true starts all the tries again.
    virtual bool RetrySpentSends() { return false; }
    // Whether the first try is spaced from the previous send too; the name in the spacing's
    // log line.
    virtual bool SpacesFirstTry() const { return false; }
    virtual const char* ProviderName() const { return "NetInterface"; }
    void RunReceiveLoop() {
        if (session_) session_->ReceiveLoop();
    }

    std::array<ComputerInfo, kMaxComputers> computers_{};
    int32_t connected_ = 0;
    int32_t in_game_ = 0;
    int32_t active_ = 0;
    int32_t keep_receiving_ = 0;
    std::string game_name_;
    int32_t computer_count_ = 0;
    std::string this_name_ = "NeedID";
    int32_t this_computer_ = 1;
    std::vector<uint32_t> provider_player_ids_;
    std::vector<std::string> provider_names_;
    std::vector<std::string> game_names_;
    uint32_t own_provider_id_ = kNoProviderId;
    int32_t send_attempts_ = 10;
    int32_t send_spacing_ms_ = 10;
    int32_t host_computer_ = 1;
    NetSession* session_ = nullptr;
    // Next sequence number per destination 1..4; never reset.
    std::array<uint8_t, kMaxComputers + 1> send_sequence_{};
    // When the last spaced try started (the platform's millisecond tick count).
    uint32_t last_send_time_ = 0;

private:
    // Lost, or known to have left: a computer that left is marked lost only at the next game
    // tick, and until then every send to it would spend all its tries and waits in vain (for
    // each acknowledgement of a pump), holding this computer back by seconds.
    bool DestinationLost(int n) const {
        return computers_[static_cast<size_t>(n - 1)].lost != 0 || (session_ && session_->HasLeft(n));
    }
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
