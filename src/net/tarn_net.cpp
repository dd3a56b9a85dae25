/*
 * Runs a multiplayer game over a TCP session: it lists providers and games, hosts or joins one,
 * keeps the table of computers and moves messages in and out. EnumProviders and EnumGames fill
 * lists whose positions SelectProvider and JoinGame take as indexes. Hosting ends in OnConnected
 * and joining in OnJoined; both register the player events and have GetNetworkComputers build
 * computers_ from the session's player ids. Poll drains the session, keeps computer information
 * for itself and hands other records to the receiver under the sender's computer number. Sends go
 * the other way, by the provider id in the computer's slot.
 */
#include "net/tarn_net.h"

#include <cstdio>

#include "messages/message_types.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/tcp_session.h"

namespace qorse::net {

namespace {

void Log(const std::string& text) { platform::DebugOutput(text); }

struct ErrorName {
    uint32_t code;
    const char* name;
};
// ErrorText searches this in order, so a code listed twice would show its first name.
constexpr ErrorName kErrorNames[] = {
    {8, "TNET_ERROR_NOT_ENOUGH_MEMORY"},        {54, "TNET_ERROR_NETWORK_BUSY"},
    {68, "TNET_ERROR_TOO_MANY_NAMES"},          {87, "TNET_ERROR_INVALID_PARAMETER"},
    {164, "TNET_ERROR_MAX_THRDS_REACHED"},      {183, "TNET_ERROR_ALREADY_EXISTS"},
    {288, "TNET_ERROR_NOT_OWNER"},              {1204, "TNET_ERROR_BAD_PROVIDER"},
    {1222, "TNET_ERROR_NO_NETWORK"},            {1223, "TNET_ERROR_CANCELLED"},
    {1232, "TNET_ERROR_HOST_UNREACHABLE"},      {2250, "TNET_ERROR_NOT_CONNECTED"},
    {0x85100066, "TNET_ERROR_GAME_ALREADY_STARTED"}, {0x85100067, "TNET_ERROR_GAME_FULL"},
    {0x85100068, "TNET_ERROR_GAME_NOT_FOUND"},  {0x85100069, "TNET_ERROR_GAME_TERMINATED"},
    {0x8510006A, "TNET_ERROR_INVALID_PLAYER"},  {0x8510006B, "TNET_ERROR_NO_MESSAGES_WAITING"},
    {0x8510006E, "TNET_ERROR_NOT_IMPLEMENTED"}, {0x85100070, "TNET_ERROR_NOT_IN_GAME"},
    {0x85100073, "TNET_ERROR_NOT_REGISTERED"},  {0x85100077, "TNET_ERROR_REQUIRES_UPGRADE"},
    {0x85100078, "TNET_ERROR_STILL_ACTIVE"},    {0x85100079, "TNET_ERROR_VERSION_MISMATCH"},
};

}  // namespace

TarnNet::TarnNet(std::string checksum_text)
    : tnet_(std::make_unique<platform::TcpSession>()), checksum_text_(std::move(checksum_text)) {
    // -1 stands for no slot; the getters give the same for an index out of range.
    backgrounds_.fill(-1);
    button_textures_.fill(-1);
}

TarnNet::~TarnNet() {
    Log("Before TNetDestroy()\r\n");
    // The session is ended but not freed here, because Cleanup still calls SetEventHandler through
    // tnet_.
    tnet_->End();
    Log("After TNetDestroy()\r\n");
    TarnNet::Cleanup();
}

void TarnNet::Cleanup() {
    Log("Before TarnDestroy()\r\n");
    // The handler captures this, so it is taken away before the base cleanup; a later player event
    // would otherwise still act on this object.
    tnet_->SetEventHandler(nullptr);
    Log("After TarnDestroy()\r\n");
    NetInterface::Cleanup();
}

// Prints the code in hex, signed and unsigned, because the codes from 0x85100066 up pass the
// signed 32-bit range: 0x85100067 gives TNET_ERROR_GAME_FULL with Dec -2062548889 and Unsigned
// 2232418407. A code that is not in the table still gets its numbers.
std::string TarnNet::ErrorText(uint32_t code) {
    char text[160];
    for (const ErrorName& e : kErrorNames)
        if (e.code == code) {
            std::snprintf(text, sizeof text, "Error name=%s: Hex: %x  Dec: %d Unsigned: %u", e.name, code,
                          static_cast<int32_t>(code), code);
            return text;
        }
    std::snprintf(text, sizeof text, "Unknown error: Hex: %x  Dec: %d Unsigned: %u", code, static_cast<int32_t>(code),
                  code);
    return text;
}

// ---- providers and games ----

int TarnNet::EnumProviders() {
    // Both lists restart together, since SelectProvider finds an id by the position of its name.
    provider_names_.clear();
    provider_ids_.clear();
    for (const platform::NetProvider& p : platform::TcpSession::Providers())
        if (!AddProvider(p.name, p.id)) break;
    return ProviderCount();
}

// Stores no more than kMaxProviderNames ids. A result of 0 makes EnumProviders stop.
int TarnNet::AddProvider(const std::string& name, uint32_t id) {
    if (provider_ids_.size() < kMaxProviderNames) provider_ids_.push_back(id);
    return AddProviderName(name);
}

// The index is a position in the list AddProvider filled. A position outside it, or one that holds
// id 0, is refused before the session is asked.
int TarnNet::SelectProvider(int index) {
    if (index < 0 || index >= static_cast<int>(provider_ids_.size()) || provider_ids_[static_cast<size_t>(index)] == 0)
        return 0;
    return tnet_->InitProvider(provider_ids_[static_cast<size_t>(index)]) ? 1 : 0;
}

// Returns the position of the first name without a port, or -1. The leading space matters: "Cable
// on COM1" names a port and "TELECOM1" does not, so that pair gives 1. These are plain substring
// tests, so " COM10" matches as well.
int TarnNet::ModemProviderIndex(const std::vector<std::string>& names) {
    static const char* const kPorts[] = {" LPT1", " LPT2", " LPT3", " LPT4", " COM1", " COM2", " COM3", " COM4"};
    for (size_t i = 0; i < names.size(); ++i) {
        bool port = false;
        for (const char* p : kPorts) port = port || names[i].find(p) != std::string::npos;
        if (!port) return static_cast<int>(i);
    }
    return -1;
}

bool TarnNet::SelectModemProvider() {
    std::vector<std::string> names;
    std::vector<uint32_t> ids;
    for (const platform::NetProvider& p : platform::TcpSession::Providers()) {
        names.push_back(p.name);
        ids.push_back(p.id);
    }
    // The first provider that names no port and initialises.
    while (!names.empty()) {
        const int i = ModemProviderIndex(names);
        if (i < 0) return false;
        if (tnet_->InitProvider(ids[static_cast<size_t>(i)])) return true;
        // Name and id are erased together so that i keeps pairing them, and each failure shortens
        // the list until the loop ends. With ports at 0 and 2, a failure at 1 moves the old entry
        // 3 to position 2, which is tried next.
        names.erase(names.begin() + i);
        ids.erase(ids.begin() + i);
    }
    return false;
}

void TarnNet::EnumGames() {
    // During a game the lists of the last search stay as they are.
    if (in_game_) return;
    game_names_.clear();
    found_game_ids_.clear();
    found_game_addresses_.clear();
    for (const platform::NetGameEntry& g : tnet_->ListGames()) {
        // Goes in at the same position as the id and the name, because JoinGame looks the address
        // up by the listed position.
        found_game_addresses_.push_back(g.address);
        if (!AddFoundGame(g.name, g.id, g.description)) break;
    }
}

// A game whose description differs from our checksum text is still listed, but marked: "Duel"
// becomes "*Duel".
int TarnNet::AddFoundGame(const std::string& name, uint32_t id, const std::string& description) {
    if (found_game_ids_.size() < kMaxGameNames) found_game_ids_.push_back(id);
    return AddGame(description == checksum_text_ ? name : "*" + name);
}

// ---- hosting and joining ----

int TarnNet::HostGame(const std::string& name) {
    game_name_ = name.substr(0, 29);
    own_provider_id_ = 0;
    uint32_t id = 0;
    if (!tnet_->CreateGame(game_name_, checksum_text_, kMaxComputers, this_name_, &id)) {
        own_provider_id_ = kNoProviderId;
        return 0;
    }
    // Must be set before OnConnected, which copies it into the first slot and then has
    // GetNetworkComputers look for it among the players.
    own_provider_id_ = id;
    OnConnected(game_name_);
    return 1;
}

void TarnNet::OnConnected(const std::string& name) {
    game_name_ = name;
    in_game_ = 1;
    game_names_.clear();
    this_computer_ = 1;
    host_computer_ = 1;
    connected_ = 1;
    computers_[0] = {own_provider_id_, 1, this_name_.substr(0, 23), 0};
    // The slot filled above only holds until GetNetworkComputers, below, counts the players again
    // from zero.
    computer_count_ = 0;
    // Registered before the players are read, so that one who joins after the reading is still
    // reported.
    RegisterEvents();
    if (session_) session_->SetMultiplayerFlag(1);
    GetNetworkComputers();
}

// An index outside the found games is logged as game not found without asking the session. Either
// failure leaves own_provider_id_ at kNoProviderId; on success it is set before OnJoined, because
// GetNetworkComputers recognises this computer by it.
int TarnNet::JoinGame(int index) {
    if (index < 0 || index >= static_cast<int>(found_game_addresses_.size())) {
        Log("TNetJoinGame failed: " + ErrorText(platform::kNetErrorGameNotFound) + "\r\n");
        own_provider_id_ = kNoProviderId;
        return 0;
    }
    uint32_t id = 0;
    if (!tnet_->JoinGame(found_game_addresses_[static_cast<size_t>(index)], this_name_, &id)) {
        Log("TNetJoinGame failed: " + ErrorText(tnet_->LastError()) + "\r\n");
        own_provider_id_ = kNoProviderId;
        return 0;
    }
    own_provider_id_ = id;
    OnJoined(index);
    return 1;
}

void TarnNet::OnJoined(int index) {
    joined_game_id_ = index >= 0 && index < static_cast<int>(found_game_ids_.size())
                          ? found_game_ids_[static_cast<size_t>(index)] : 0;
    RegisterEvents();
    in_game_ = 1;
    // Taken before game_names_ is emptied, since the index refers to that list.
    const std::string name = GetGameName(index);
    game_names_.clear();
    connected_ = 1;
    GetNetworkComputers();
    // Not the first computer when we joined the one that hosts after the first left.
    const int host = ComputerNumber(tnet_->HostId());
    // The lookup needs the slots that GetNetworkComputers has just filled. A host with id 2 in a
    // dense game is computer 3; one that has no slot falls back to 1.
    host_computer_ = host >= 1 ? host : 1;
    game_name_ = name;
}

int TarnNet::ModemCreate(const std::string& name) {
    if (!SelectModemProvider()) return 0;
    return HostGame(name);
}

int TarnNet::ModemDial(const std::string& number) {
    // There is no modem behind the stand-in: the number cannot be dialled.
    if (!SelectModemProvider()) return 0;
    Log("TNetJoinGame failed: " + ErrorText(platform::kNetErrorHostUnreachable) + " (" + number + ")\r\n");
    return 0;
}

// A join reads the whole player table again, while a leave only marks the one computer, so the
// numbers of the others stay put.
void TarnNet::RegisterEvents() {
    tnet_->SetEventHandler([this](int event, uint32_t player) {
        if (event == platform::kEventPlayerJoined) {
            Log("OnPlayerJoin\r\n");
            GetNetworkComputers();
        } else if (event == platform::kEventPlayerLeft) {
            Log("OnPlayerLeave\r\n");
            // The slot that holds the player, not player + 1: the two differ after a gap.
            const int computer = ComputerNumber(player);
            if (computer >= 1 && session_) session_->MarkComputerLeft(computer);
        }
    });
}

// Rebuilds the numbering by walking the player ids upwards, one slot for each id. If ids 0 to 3
// were seated and id 1 has left, id 0 takes computer 1, the kept slot raises the count to 2, and
// ids 2 and 3 remain computers 3 and 4. computers_ is not cleared first, because its old contents
// tell who held a slot and who was lost.
void TarnNet::GetNetworkComputers() {
    provider_player_ids_.clear();
    computer_count_ = 0;
    // If the range cannot be read, is empty or ends above 20, the count stays 0, and the session
    // is still told to update its options.
    uint32_t first = 0, last = 0, count = 0;
    // From id 0, not from the first present: the host that left keeps computer 1 lost.
    if (tnet_->PlayerIdRange(&first, &last, &count) && count != 0 && last <= 20) {
        for (uint32_t id = 0; id <= last; ++id) {
            std::string name;
            if (!tnet_->PlayerName(id, &name)) {
                // A player that left keeps its slot (marked lost at the next tick, if it is not
                // yet), so that the numbers do not move.
                const int kept = ComputerNumber(id);
                if (kept >= 1) {
                    // The count is raised to the kept slot and never lowered, so the next id lands
                    // after it.
                    if (computer_count_ < kept) computer_count_ = kept;
                    AddProviderPlayerId(id);
                    continue;
                }
                // One whose name has not come yet, or one that left before we came: the
                // session gives every id once, in join order, so the others count it and we
                // must too, or our numbers for every computer after it would differ from
                // theirs. Its slot stays not present until its name arrives.
                Log("player gap\r\n");
                if (computer_count_ >= kMaxComputers) break;
                AddProviderPlayerId(id);
                // The zero in the second field means not present; the id is stored so that a later
                // pass can find the slot by it.
                computers_[static_cast<size_t>(computer_count_++)] = {id, 0, std::string(), 0};
                continue;
            }
            if (computer_count_ >= kMaxComputers) break;
            AddProviderPlayerId(id);
            const int n = ++computer_count_;
            ComputerInfo& slot = computers_[static_cast<size_t>(n - 1)];
            // Lost sticks only to the same player: a slot that held another id starts afresh. A
            // lost player keeps id and name but gets 0 as its number.
            const bool lost = slot.provider_id == id && slot.lost;
            slot = {id, lost ? 0 : n, name, lost ? 1 : 0};
            if (id == own_provider_id_) this_computer_ = n;
        }
    }
    if (session_) session_->UpdateComputerOptions();
}

// A size of 0 from the session means it has none to give, and the default is used.
int TarnNet::MaxMessageSize() {
    const uint32_t n = tnet_->MaxMessageSize();
    return n ? static_cast<int>(n) : kDefaultMaxMessageSize;
}

void TarnNet::LogSystemMessage(std::span<const uint8_t> wire, uint32_t sender) {
    // A record too short to hold the type byte is logged as type 0.
    const int type = wire.size() > kOffsetType ? wire[kOffsetType] : 0;
    char line[160];
    std::snprintf(line, sizeof line, "Type=%d", type);
    Log(line);
    std::snprintf(line, sizeof line, "%d received unprocessed message from %x length %ld: %s\r\n", ThisComputer(),
                  sender, static_cast<long>(wire.size()), GetMessageName(type).c_str());
    Log(line);
}

void TarnNet::WaitForMessage() { tnet_->Wait(100); }

// Without a connection this returns false at once, so a caller cannot count on it to pass the
// time.
bool TarnNet::WaitForTraffic(int ms) { return connected_ == 1 && tnet_->Wait(ms); }

// While connected, the time is spent in the session's ServeFor instead of a plain sleep.
void TarnNet::Sleep(int32_t ms) {
    if (connected_ == 1)
        tnet_->ServeFor(ms);
    else
        platform::Sleep(ms);
}

void TarnNet::LockGame() {
    if (!IsHost()) return;
    uint32_t flags = 0;
    // The flags are read first so that the others survive the write. If the read fails nothing is
    // written, since writing the closed flag alone would wipe them.
    if (!tnet_->ReadFlags(&flags)) return;
    tnet_->WriteFlags(flags | platform::kGameFlagClosed);
}

int TarnNet::GetProviderBackground(int index) const {
    return index >= 0 && index < kMaxProviderNames ? backgrounds_[static_cast<size_t>(index)] : -1;
}
void TarnNet::SetProviderBackground(int index, int slot) {
    if (index >= 0 && index < kMaxProviderNames) backgrounds_[static_cast<size_t>(index)] = slot;
}
int TarnNet::GetProviderButtonTexture(int index) const {
    return index >= 0 && index < kMaxProviderNames ? button_textures_[static_cast<size_t>(index)] : -1;
}
void TarnNet::SetProviderButtonTexture(int index, int slot) {
    if (index >= 0 && index < kMaxProviderNames) button_textures_[static_cast<size_t>(index)] = slot;
}

// ---- sending and receiving ----

NetInterface::SendTry TarnNet::TrySend(std::span<const uint8_t> wire, const ComputerInfo& to, int) {
    return tnet_->Send(to.provider_id, wire) ? SendTry::kSent : SendTry::kFailed;
}

// Only the first failed try is logged, so a run of retries gives one line. The receive loop runs
// after each failure, so incoming records are still taken between tries.
void TarnNet::AfterFailedSend(int n, int attempt) {
    if (attempt == 0) Log("send to computer " + std::to_string(n) + " failed: " + ErrorText(tnet_->LastError()) + "\r\n");
    RunReceiveLoop();
}

// Takes records until the session has none or keep_receiving_ is cleared. The flag is read again
// before each record, so clearing it during a delivery leaves the rest waiting for the next call.
void TarnNet::Poll(Receiver& receiver) {
    if (connected_ != 1) return;
    keep_receiving_ = 1;
    uint32_t from = 0;
    std::vector<uint8_t> bytes;
    while (keep_receiving_) {
        if (!tnet_->Receive(&from, &bytes)) {
            keep_receiving_ = 0;
            break;
        }
        // Our own records are logged and dropped, so the receiver does not see them as coming from
        // the network.
        if (from == own_provider_id_) {
            char line[48];
            std::snprintf(line, sizeof line, "ignored %d\r\n", bytes.size() > kOffsetType ? bytes[kOffsetType] : 0);
            Log(line);
            continue;
        }
        // Updates the computer table here and does not reach the receiver. The size test comes
        // first because a short record has no type byte to read.
        if (bytes.size() > kOffsetType && bytes[kOffsetType] == COMPUTER_INFO) {
            TakeComputerInfo(bytes);
            continue;
        }
        receiver.OnReceive(bytes, ComputerNumber(from));
    }
}

}  // namespace qorse::net
