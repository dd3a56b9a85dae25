#pragma once
// The Tarn network provider: the `NetInterface` over the network library's functions, here
// our TCP stand-in (platform/tcp_session.h). The setup scripts list its providers, select
// one, list the games and host or join one; from then on the computers are the players of
// the game, numbered by their player ids (computer = player id + 1 while the ids are dense,
// which the stand-in keeps them), and a player that leaves is a computer that left.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/net_interface.h"

namespace qorse::platform {
class TcpSession;
}

namespace qorse::net {

class TarnNet final : public NetInterface {
public:
    // `checksum_text` is the game's description, so that games of other script sets show.
    explicit TarnNet(std::string checksum_text);
    ~TarnNet() override;

    void Poll(Receiver& receiver) override;
    void Cleanup() override;
    int HostGame(const std::string& name) override;
    int JoinGame(int index) override;
    int ModemCreate(const std::string& name) override;
    int ModemDial(const std::string& number) override;
    void GetNetworkComputers() override;
    void EnumGames() override;
    int SelectProvider(int index) override;
    std::string ErrorText(uint32_t code) override;
    int AddProvider(const std::string& name, uint32_t id) override;
    int AddFoundGame(const std::string& name, uint32_t id, const std::string& description) override;
    int MaxMessageSize() override;
    void LogSystemMessage(std::span<const uint8_t> wire, uint32_t sender) override;
    int Initialize() override { return 1; }
    void Close() override {}
    int EnumProviders() override;
    void WaitForMessage() override;
    bool WaitForTraffic(int ms) override;
    void Sleep(int32_t ms) override;
    void LockGame() override;
    int GetProviderBackground(int index) const override;
    void SetProviderBackground(int index, int slot) override;
    int GetProviderButtonTexture(int index) const override;
    void SetProviderButtonTexture(int index, int slot) override;

    // The provider list of the library chose by name for modem play: the first whose name
    // names no serial or parallel port.
    static int ModemProviderIndex(const std::vector<std::string>& names);
    platform::TcpSession& tcp() { return *tnet_; }

protected:
    SendTry TrySend(std::span<const uint8_t> wire, const ComputerInfo& to, int n) override;
    void AfterFailedSend(int n, int attempt) override;
    const char* ProviderName() const override { return "TarnNet"; }

private:
    void OnConnected(const std::string& name);
    void OnJoined(int index);
    void RegisterEvents();
    bool SelectModemProvider();

    std::unique_ptr<platform::TcpSession> tnet_;
    std::string checksum_text_;
    std::vector<uint32_t> provider_ids_;
    std::vector<uint32_t> found_game_ids_;
    std::vector<std::string> found_game_addresses_;
    uint32_t joined_game_id_ = 0;
    std::array<int, kMaxProviderNames> backgrounds_;
    std::array<int, kMaxProviderNames> button_textures_;
};

}  // namespace qorse::net
