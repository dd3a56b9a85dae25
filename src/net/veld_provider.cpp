/*
 * Carries a game through the online service's session. Initialize opens the session, which waits
 * for a game to start, and fills computers_ so that computer n is service player n - 1. The
 * session belongs to the OnlineService held by reference, not to the provider, so closing it after
 * a failed start or a lost connection is seen by whoever shares that service. TrySend and Poll
 * then move records, shifting between the two numberings.
 */
#include "net/veld_provider.h"

#include <cstdio>

#include "messages/message_types.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/quit.h"

namespace qorse::net {

namespace {

void Log(const char* text) { platform::DebugOutput(text); }

constexpr uint32_t MB_OK = 0;
constexpr uint32_t MB_RETRYCANCEL = 5;
constexpr int IDRETRY = 4;

}  // namespace

// Does nothing without a session. The game is closed first, because Close may unload the library
// that GameClose calls.
void OnlineService::CloseSession() {
    if (!session) return;
    session->GameClose();
    session->Close();
    session.reset();
}

CVeld::~CVeld() = default;

int CVeld::Initialize() {
    if (service_.session) {
        service_.session->GameClose();
        service_.CloseSession();
    }
    service_.session = std::make_unique<AVELDSession>(service_.library_folder, service_.hooks);
    const std::string path = platform::ProgramFilePath().substr(0, 260);
    // Keeps the final slash: "/games/qorse" gives "/games/". Without a slash, npos + 1 wraps to 0
    // and the directory is empty.
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    const int r = service_.session->Open(directory, path, kProductCode);
    // This result ends the whole program; the other failures only refuse the start.
    if (r == -2) {
        platform::PostQuitMessage(0);
        return 0;
    }
    if (r == -1) {
        Log("InitializeVELD - got FAILED_TO_UPDATE\n");
        service_.CloseSession();
        return 0;
    }
    if (r != 0 || !service_.session->IsConnected()) {
        service_.CloseSession();
        return 0;
    }
    AVELDSession& s = *service_.session;
    game_names_.clear();
    in_game_ = 1;
    host_computer_ = 1;
    connected_ = 1;
    const int me = s.MyPlayerNumber();
    // Four computers at most; a player number the service gives outside its players is a
    // start that did not happen.
    const int n = std::min(s.NumberOfPlayers(), kMaxComputers);
    if (n < 1 || me < 0 || me >= n) {
        Log("InitializeVELD - the service's players do not add up\n");
        service_.CloseSession();
        return 0;
    }
    service_.service_player_number = me;
    service_.known_names.clear();
    for (int i = 0; i < n; ++i) {
        std::string name;
        // Keeps at most 23 characters. If the service gives no name the string stays empty, and
        // the slot still counts as present.
        s.PlayerName(&name, 23, i);
        computers_[static_cast<size_t>(i)] = {static_cast<uint32_t>(i), i + 1, name, 0};
        service_.known_names.push_back(name);
    }
    // One more than the provider_id in this computer's slot: service player 2 has 2 there and 3
    // here. Poll depends on this, as it compares the value with a sender's computer number.
    own_provider_id_ = static_cast<uint32_t>(me + 1);
    this_computer_ = me + 1;
    computer_count_ = n;
    if (s.IsPlayerZero()) host_computer_ = ThisComputer();
    game_name_ = "VELD Game";
    if (session_) session_->SetMultiplayerFlag(1);
    return 1;
}

void CVeld::Close() {
    if (service_.session) Cleanup();
}

void CVeld::WaitForMessage() { platform::Sleep(100); }

// The session is closed before the computer is marked as left and the box is shown, so
// IsDisconnected is already true by then.
NetInterface::SendTry CVeld::TrySend(std::span<const uint8_t> wire, const ComputerInfo&, int n) {
    if (!service_.session->IsConnected()) {
        // The service is gone: so is this computer's game.
        service_.CloseSession();
        if (session_) session_->MarkSelfLeft();
        Cleanup();
        if (service_.hooks.message_box)
            service_.hooks.message_box("VELD connection lost.", "Communications Error", MB_OK);
        return SendTry::kAbandoned;
    }
    return service_.session->SendTo(n - 1, wire) ? SendTry::kSent : SendTry::kFailed;
}

bool CVeld::RetrySpentSends() {
    const std::string text = service_.script_string ? service_.script_string("errorsending") : "";
    const std::string caption = service_.script_string ? service_.script_string("gametitle") : "";
    // Without a box hook the answer is 2, which is not IDRETRY, so the sends are given up.
    const int answer = service_.hooks.message_box ? service_.hooks.message_box(text, caption, MB_RETRYCANCEL) : 2;
    return answer == IDRETRY;
}

int CVeld::ReceiveNetworkMessage(std::vector<uint8_t>* wire, int* sender_computer) {
    Log("CVeld::ReceiveNetworkMessage() called: ERROR!\r\n");
    if (!service_.session) return 1;
    wire->assign(kGameMessageSize, 0);
    int sender = 0;
    const int got = service_.session->Receive(wire->data(), kGameMessageSize, &sender);
    if (got <= 0) return 1;
    // The buffer was sized for the largest receive; cutting it lets Poll test the real length.
    wire->resize(static_cast<size_t>(got));
    *sender_computer = sender + 1;
    return 0;
}

void CVeld::Poll(Receiver& receiver) {
    if (connected_ != 1) return;
    keep_receiving_ = 1;
    std::vector<uint8_t> bytes;
    int from = 0;
    while (keep_receiving_) {
        if (ReceiveNetworkMessage(&bytes, &from) != 0) {
            keep_receiving_ = 0;
            break;
        }
        if (from == static_cast<int>(own_provider_id_)) continue;
        if (bytes.size() > kOffsetType && bytes[kOffsetType] == COMPUTER_INFO) {
            TakeComputerInfo(bytes);
            continue;
        }
        receiver.OnReceive(bytes, from);
    }
}

}  // namespace qorse::net
