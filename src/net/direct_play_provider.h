#pragma once
// The DirectPlay provider: the `NetInterface` over the session library and its lobby (our
// own layer, platform/direct_play.h) with the TCP/IP service provider. It never opens a
// session by itself: hosting and joining go through the lobby's connection settings, which
// is why the program must be started by a lobby (the lobby stub). Computers are numbered by
// the online service's player order (the session's known computer names), each player's
// data being its `ComputerInfo`; sends are guaranteed and retried; the session's system
// messages tell of players that come and go.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/net_interface.h"
#include "platform/direct_play.h"

namespace qorse::net {

// The fixed values of the lobby connection.
extern const platform::Guid kApplicationGuid;      // {3E61D9B2-47AC-4C15-8F0E-B52A6C930D71}
extern const platform::Guid kSessionInstanceGuid;  // {7C2F0E94-5A1B-4D63-B8E7-2E94C1A05F36}
inline constexpr const char* kLobbyGameName = "KEP GAME";

class CDPlay final : public NetInterface {
public:
    // The two checksums of this program (scripts, program file) and their text.
    CDPlay(std::string checksum_text, uint32_t script_checksum, uint32_t program_checksum);
    ~CDPlay() override;

    void Poll(Receiver& receiver) override;
    void Cleanup() override;
    int HostGame(const std::string& name) override;
    int JoinGame(int index) override;
    void GetNetworkComputers() override;
    void EnumGames() override;
    int SelectProvider(int index) override;
    std::string ErrorText(uint32_t code) override;
    int MaxMessageSize() override { return kDefaultMaxMessageSize; }
    void LogSystemMessage(std::span<const uint8_t> wire, uint32_t sender) override;
    bool IsDisconnected() override { return dplay_ == nullptr; }
    int Initialize() override;
    void Close() override;
    int EnumProviders() override;
    void WaitForMessage() override;
    bool WaitForTraffic(int ms) override;
    void Sleep(int32_t ms) override;
    void LockGame() override {}
    int ComputerNumber(uint32_t provider_id) const override;

    // The host address to join, at most 128 characters.
    void SetHostAddress(const std::string& address) { host_address_ = address.substr(0, 128); }
    const std::string& host_address() const { return host_address_; }
    int selected_provider() const { return selected_provider_; }
    // The found game's listed name and instance.
    int AddFoundSession(const std::string& name, const platform::Guid& instance, const std::string& checksum_text);

    // One receive: 0 with a record from a player, 1 when nothing (or nothing usable) came.
    int ReceiveNetworkMessage(std::vector<uint8_t>* wire, uint32_t* sender, uint32_t* addressee);

protected:
    bool SendNetworkMessage(std::span<const uint8_t> wire, int computer) override;
    SendTry TrySend(std::span<const uint8_t> wire, const ComputerInfo& to, int n) override;
    void AfterFailedSend(int n, int attempt) override;
    bool ConnectionGone() const override { return dplay_ == nullptr; }
    const char* ProviderName() const override { return "CDPlay"; }

private:
    bool LobbyConnect(bool host);
    bool CreateOwnPlayer();
    void ReleaseSession();

    std::string checksum_text_;
    uint32_t script_checksum_ = 0;
    uint32_t program_checksum_ = 0;
    std::vector<std::optional<platform::Guid>> provider_guids_;
    std::vector<platform::Guid> found_game_guids_;
    platform::Guid join_instance_;
    std::unique_ptr<platform::DirectPlay> direct_play_;
    std::string host_address_;
    int selected_provider_ = -1;
    std::unique_ptr<platform::DirectPlaySession> dplay_;
    std::unique_ptr<platform::DirectPlayLobby> lobby_;
};

}  // namespace qorse::net
