#pragma once
// The online-service provider: the `NetInterface` over the session with the service. Its
// initialisation opens the session and learns the players in the service's order, which of
// them this computer is and whether it hosts (service player 0 hosts: computer = service
// player + 1). The connect sequence then hands the game to the DirectPlay provider, while the
// session stays open until that provider closes it; this provider can also carry game
// messages through the service itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/net_interface.h"
#include "net/veld_session.h"

namespace qorse::net {

// The session with the service as the multiplayer session keeps it: it outlives the provider
// that opened it, and the DirectPlay provider numbers computers by its names.
struct OnlineService {
    std::unique_ptr<AVELDSession> session;
    // KnownComputerNames: the service players' names in service order, at most four.
    std::vector<std::string> known_names;
    int service_player_number = -1;
    // Where the libraries are looked for ("the system folder"): the folder ends in "/".
    std::string library_folder;
    AVELDSession::Hooks hooks;
    // The text of a script name (the send-failure box's texts).
    std::function<std::string(std::string_view)> script_string;

    // CloseVeldSession: the service's game closed, the session closed and freed.
    void CloseSession();
};

class CVeld final : public NetInterface {
public:
    explicit CVeld(OnlineService& service) : service_(service) {}
    ~CVeld() override;

    void Poll(Receiver& receiver) override;
    void Cleanup() override { NetInterface::Cleanup(); }
    int HostGame(const std::string& name) override { return NetInterface::HostGame(name); }
    void GetNetworkComputers() override {}
    bool IsDisconnected() override { return service_.session == nullptr; }
    int Initialize() override;
    void Close() override;
    int EnumProviders() override { return 0; }
    void WaitForMessage() override;
    void LockGame() override {}

    // One receive: 0 with a record, 1 when nothing came.
    int ReceiveNetworkMessage(std::vector<uint8_t>* wire, int* sender_computer);

protected:
    SendTry TrySend(std::span<const uint8_t> wire, const ComputerInfo& to, int n) override;
    bool ConnectionGone() const override { return service_.session == nullptr; }
    bool RetrySpentSends() override;
    bool SpacesFirstTry() const override { return true; }
    const char* ProviderName() const override { return "CVeld"; }

private:
    OnlineService& service_;
};

}  // namespace qorse::net
