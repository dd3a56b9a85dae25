/*
 * Carries the game's messages over a DirectPlay session and maps DirectPlay's player ids to the
 * game's computer numbers. A provider is selected first; hosting and joining then both open a
 * lobby connection, create one DirectPlay player for this computer and read the player list. Each
 * computer's number is kept in its player's remote data, so that all computers read the same
 * numbering. Poll drains the queue: system messages are used up while receiving, computer records
 * are taken in here, and game messages go on to the receiver. A null dplay_ means that no session
 * is open, and cleanup must destroy the player before that session is closed.
 */
#include "net/direct_play_provider.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "messages/message_types.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/record_io.h"

namespace qorse::net {

namespace {

using namespace qorse::platform;

void Log(const std::string& text) { DebugOutput(text); }

// If the host leaves, another computer takes over its duties, and DirectPlay watches for links
// that have died.
constexpr uint32_t kSessionFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;  // 0x44
constexpr int kRetryWaitMs = 100;
constexpr int kMessageWaitMs = 33;
constexpr uint32_t kReceiveBufferSize = kGameMessageSize;

struct ErrorName {
    uint32_t code;
    const char* text;
};
// Searched from the top by ErrorText; a code without a row is printed as numbers instead.
constexpr ErrorName kErrorTexts[] = {
    {0, "Ok"},
    {0x80004005, "Generic Error"},
    {0x80040110, "CLASS_E_NOAGGREGATION"},
    {0x8007000E, "DPERR_OUTOFMEMORY"},
    {0x80070057, "Invalid Parameters"},
    {0x88770005, "DPERR_ALREADYINITIALIZED"},
    {0x8877001E, "Buffer Too Small"},
    {0x8877005A, "DPERR_EXCEPTION"},
    {0x88770082, "Invalid Object"},
    {0x88770096, "Invalid Player"},
    {0x887700AA, "DPERR_NOCONNECTION"},
    {0x887700BE, "No Messages"},
    {0x887700FA, "DPERR_UNAVAILABLE"},
    {0x8877010E, "Busy"},
    {0x88770406, "DPERR_INVALIDINTERFACE"},
    {0x8877042E, "DPERR_NOTLOBBIED"},
};

struct SystemName {
    uint32_t type;
    const char* name;
};
constexpr SystemName kSystemNames[] = {
    {3, "CREATEPLAYERORGROUP"}, {5, "DESTROYPLAYERORGROUP"}, {7, "ADDPLAYERTOGROUP"},
    {32, "DELETEGROUP"},        {33, "DELETEPLAYERFROMGROUP"}, {49, "SESSIONLOST"},
    {257, "HOST"},              {258, "SETPLAYERORGROUPDATA"}, {259, "SETPLAYERORGROUPNAME"},
    {18507, "CONNECT"},
};

// The text must be a well-formed GUID, because the parse result is used without a test. Meant for
// literals only.
Guid FixedGuid(const char* text) { return *Guid::Parse(text); }

}  // namespace

const Guid kApplicationGuid = FixedGuid("{3E61D9B2-47AC-4C15-8F0E-B52A6C930D71}");
// Host and joiner both put this fixed instance in their session description, so a joiner needs
// only the host's address and not a search for the session.
const Guid kSessionInstanceGuid = FixedGuid("{7C2F0E94-5A1B-4D63-B8E7-2E94C1A05F36}");

// The text is compared as a string with one built from a found session's two checksums, so it must
// have the same "cksum=%d,%d" form as in EnumGames.
CDPlay::CDPlay(std::string checksum_text, uint32_t script_checksum, uint32_t program_checksum)
    : checksum_text_(std::move(checksum_text)), script_checksum_(script_checksum), program_checksum_(program_checksum) {}

// The class is named because a destructor runs this class's version in any case.
CDPlay::~CDPlay() { CDPlay::Cleanup(); }

std::string CDPlay::ErrorText(uint32_t code) {
    for (const ErrorName& e : kErrorTexts)
        if (e.code == code) return e.text;
    // The same 32 bits in three forms: 0x80004002 gives hex 80004002, decimal -2147467262 and
    // unsigned 2147500034.
    char text[96];
    std::snprintf(text, sizeof text, "Unknown error: Hex: %x  Dec: %d Unsigned: %u", code, static_cast<int32_t>(code),
                  code);
    return text;
}

// ---- providers ----

int CDPlay::Initialize() {
    EnumProviders();
    // Takes the first provider with TCP in its name that can also be opened; one that fails to
    // open is passed over and the search goes on.
    for (int i = 0; i < ProviderCount() && selected_provider_ < 0; ++i) {
        std::string upper = provider_names_[static_cast<size_t>(i)].substr(0, 128);
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which letters outside ASCII can have.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find("TCP") != std::string::npos && SelectProvider(i)) selected_provider_ = i;
    }
    // These are set even when no provider was found; only the return value tells the caller. Poll
    // does nothing unless connected_ is 1, and EnumGames does nothing while in_game_ is set.
    in_game_ = 1;
    connected_ = 1;
    host_computer_ = 1;
    game_names_.clear();
    return selected_provider_ >= 0 ? 1 : 0;
}

int CDPlay::EnumProviders() {
    provider_names_.clear();
    provider_guids_.clear();
    // Names and GUIDs are parallel lists, so that one index serves both. A provider without a GUID
    // still takes a place, as an empty entry that SelectProvider refuses. Returning false ends the
    // enumeration.
    DirectPlayEnumerate([this](const Guid* guid, const std::string& name) {
        if (provider_guids_.size() < kMaxProviderNames)
            provider_guids_.push_back(guid ? std::optional<Guid>(*guid) : std::nullopt);
        return AddProviderName(name) != 0;
    });
    return ProviderCount();
}

int CDPlay::SelectProvider(int index) {
    // A provider cannot be changed while an interface is held; Close or Cleanup has to release it
    // first.
    if (dplay_) {
        Log("SelectProvider called with lpDirectPlay3A already set\r\n");
        return 0;
    }
    if (index < 0 || index >= static_cast<int>(provider_guids_.size())) return 0;
    const std::optional<Guid>& guid = provider_guids_[static_cast<size_t>(index)];
    if (!guid) {
        Log("non-dplay modem not currently implemented\r\n");
        return 0;
    }
    // Two steps: DirectPlay hands out its basic object, which is then asked for the newer
    // interface that the rest of the class works with.
    if (DirectPlayCreate(*guid, &direct_play_) != DP_OK) return 0;
    if (direct_play_->QueryInterface(&dplay_) != DP_OK) return 0;
    selected_provider_ = index;
    return 1;
}

// ---- the lobby connection ----

bool CDPlay::LobbyConnect(bool host) {
    game_names_.clear();
    found_game_guids_.clear();
    // The game list is reduced to one entry. Passing this computer's own checksum text keeps the
    // name free of the star that marks a mismatch.
    AddFoundSession(kLobbyGameName, kSessionInstanceGuid, checksum_text_);

    lobby_.reset();
    if (DirectPlayLobbyCreate(&lobby_) != DP_OK) return false;
    uint32_t size = 0;
    // The first call passes no buffer and only asks for the size, so "buffer too small" is the
    // answer that means success here. The second call fetches the settings.
    if (lobby_->GetConnectionSettings(0, nullptr, &size) != DPERR_BUFFERTOOSMALL) return false;
    DpLobbyConnection settings;
    if (lobby_->GetConnectionSettings(0, &settings, &size) != DP_OK) return false;

    settings.size = 40;
    settings.flags = host ? DPLCONNECTION_CREATESESSION : DPLCONNECTION_JOINSESSION;
    // Without a usable selection, the provider already in the lobby's settings is kept.
    if (selected_provider_ >= 0 && selected_provider_ < static_cast<int>(provider_guids_.size()) &&
        provider_guids_[static_cast<size_t>(selected_provider_)])
        settings.service_provider = *provider_guids_[static_cast<size_t>(selected_provider_)];
    DpSessionDesc desc;
    desc.size = 80;
    desc.flags = kSessionFlags;
    desc.max_players = kMaxComputers;
    desc.application = kApplicationGuid;
    desc.instance = kSessionInstanceGuid;
    desc.session_name = kLobbyGameName;
    // The two user fields carry the checksums to computers that list sessions; EnumGames turns
    // them back into text.
    desc.user1 = script_checksum_;
    desc.user2 = program_checksum_;
    settings.address.clear();
    if (!host) {
        // Only a joiner needs an address. It is made in two calls as well: one for the length, one
        // to fill the buffer.
        uint32_t address_size = 0;
        if (lobby_->CreateAddress(settings.service_provider, DPAID_INet, host_address_, nullptr, &address_size) !=
            DPERR_BUFFERTOOSMALL)
            return false;
        settings.address.resize(address_size);
        if (lobby_->CreateAddress(settings.service_provider, DPAID_INet, host_address_, settings.address.data(),
                                  &address_size) != DP_OK)
            return false;
        desc.session_name.clear();
    }
    settings.session = desc;
    std::unique_ptr<DirectPlaySession> session;
    // The settings must be in place before Connect, which opens the session they describe. On
    // failure dplay_ still holds what it held before.
    if (lobby_->SetConnectionSettings(0, 0, settings) != DP_OK || lobby_->Connect(0, &session) != DP_OK) return false;
    dplay_ = std::move(session);
    return true;
}

// Needs an open session. If the player cannot be created the session is closed too, so a failed
// host or join leaves none open.
bool CDPlay::CreateOwnPlayer() {
    uint32_t id = kNoProviderId;
    const uint32_t r = dplay_->CreatePlayer(&id, DpName{16, this_name_, this_name_});
    if (r != DP_OK) {
        ReleaseSession();
        Log("Error Creating DirectPlay Player\r\n");
        own_provider_id_ = kNoProviderId;
        return false;
    }
    own_provider_id_ = id;
    return true;
}

void CDPlay::ReleaseSession() {
    // Closed before the pointer is dropped. With no session both steps do nothing.
    if (dplay_) dplay_->Close();
    dplay_.reset();
}

int CDPlay::HostGame(const std::string& name) {
    if (!LobbyConnect(true)) return 0;
    game_name_ = name.substr(0, 29);
    if (!CreateOwnPlayer()) return 0;
    in_game_ = 1;
    game_names_.clear();
    this_computer_ = 1;
    host_computer_ = ThisComputer();
    // The host enters itself as computer 1 before the player list is read. GetNetworkComputers may
    // then replace that number with the one found for its name.
    computers_[0] = {own_provider_id_, 1, this_name_.substr(0, 23), 0};
    connected_ = 1;
    computer_count_ = 0;
    GetNetworkComputers();
    // Set last, so that a failed attempt does not leave the game marked as multiplayer.
    if (session_) session_->SetMultiplayerFlag(1);
    return 1;
}

int CDPlay::JoinGame(int index) {
    if (!LobbyConnect(false)) return 0;
    join_instance_ = kSessionInstanceGuid;
    platform::Sleep(100);
    // Player data can be read only once the session holds a player of our own id, by which
    // GetNetworkComputers recognises this computer.
    if (!CreateOwnPlayer() || own_provider_id_ == kNoProviderId) return 0;
    // A placeholder until this computer's player data names it.
    this_computer_ = 3;
    host_computer_ = 1;
    in_game_ = 1;
    game_names_.clear();
    connected_ = 1;
    GetNetworkComputers();
    SelectGameName(index);
    if (session_) session_->SetMultiplayerFlag(1);
    return 1;
}

// ---- the computers ----

void CDPlay::GetNetworkComputers() {
    // The list is rebuilt from nothing on each call, while computers_ is kept, because it
    // remembers which computers were lost.
    provider_player_ids_.clear();
    computer_count_ = 0;
    if (!dplay_) return;
    std::vector<std::string> names;
    dplay_->EnumPlayers([&](uint32_t id, const DpName& name) {
        // Pushed in step with the ids, so that names[i] belongs to provider_player_ids_[i] below.
        names.push_back(name.short_name);
        return AddProviderPlayerId(id) != 0;
    });
    const std::vector<std::string> known = session_ ? session_->KnownComputerNames() : std::vector<std::string>{};
    // Indexed by computer number, with place 0 unused. If the known names are A, B, B and two
    // players called B have no data, the first gets number 2 and the second, finding 2 taken, gets
    // 3.
    std::array<bool, kMaxComputers + 1> taken{};
    bool stored = false;
    char line[128];
    for (size_t i = 0; i < provider_player_ids_.size(); ++i) {
        const uint32_t p = provider_player_ids_[i];
        std::vector<uint8_t> data;
        uint32_t size = 0;
        // Asks for the size only. "Buffer too small" with a size above 0 means there is data to
        // fetch; with size 0 the player has not been numbered yet.
        uint32_t r = dplay_->GetPlayerData(p, nullptr, &size, DPGET_REMOTE);
        if (r == DPERR_BUFFERTOOSMALL && size > 0) r = dplay_->GetPlayerData(p, &data, &size, DPGET_REMOTE);
        else if (r == DPERR_BUFFERTOOSMALL) r = DP_OK;  // no data yet
        if (r != DP_OK) continue;
        ComputerInfo info;
        if (data.empty()) {
            // The first entry of that name whose computer no one else holds: two players of
            // one name must not share a computer.
            int number = 0;
            for (size_t k = 0; k < known.size() && k < static_cast<size_t>(kMaxComputers) && number == 0; ++k)
                if (known[k] == names[i] && !taken[k + 1]) number = static_cast<int>(k) + 1;
            if (number == 0) {
                Log("CDPlay::GetNetworkComputers()...Error, player name not found!\r\n");
                Log("(the player is named \"" + names[i] + "\"; the service knows " + std::to_string(known.size()) +
                    " names)\r\n");
                continue;
            }
            info = {p, number, names[i].substr(0, 23), 0};
            const auto bytes = EncodeComputerInfo(info);
            // Stored with the player on the network, so that the other computers read this number
            // instead of working out one of their own.
            dplay_->SetPlayerData(p, bytes, DPSET_REMOTE);
            data.assign(bytes.begin(), bytes.end());
            stored = true;
            Log("CDPlay::GetNetworkComputers()...Adding player\r\n");
        }
        // The length is tested before decoding, and the number before it serves as an index. The
        // id inside must be the player's own, so a record copied from another player is refused.
        if (data.size() != static_cast<size_t>(kComputerInfoSize) || !DecodeComputerInfo(data, &info) ||
            info.present < 1 || info.present > kMaxComputers || info.provider_id != p) {
            std::snprintf(line, sizeof line, "Error: Invalid player info: id=%d, dpId=%x, sz=%d\r\n", info.present, p,
                          static_cast<int>(data.size()));
            Log(line);
            continue;
        }
        const int n = info.present;
        taken[static_cast<size_t>(n)] = true;
        ComputerInfo& slot = computers_[static_cast<size_t>(n - 1)];
        // A computer that left stays lost in this connection.
        const bool lost = slot.provider_id == p && slot.lost;
        // The lost state had to be read before this line overwrites the slot. A lost computer is
        // then written back with present set to 0, keeping its id and name.
        slot = info;
        if (lost) slot = {p, 0, info.name, 1};
        std::snprintf(line, sizeof line, "Got info for player %d (dpId=%x)\r\n", n, p);
        Log(line);
        // Replaces the provisional number given while hosting or joining.
        if (p == own_provider_id_) {
            this_computer_ = n;
            Log("That's me!\r\n");
        }
        // The highest number in use, not a head count: computers 1 and 3 give 3.
        computer_count_ = std::max(computer_count_, n);
    }
    // Only when a number was handed out in this pass; merely reading existing numbers changes
    // nothing for the session.
    if (stored && session_) session_->UpdateComputerOptions();
}

int CDPlay::ComputerNumber(uint32_t provider_id) const {
    // Ids 0 to 3 are taken as positions, giving computers 1 to 4; larger ids are looked up by the
    // base class.
    if (provider_id <= 3) return static_cast<int>(provider_id) + 1;
    return NetInterface::ComputerNumber(provider_id);
}

// ---- games ----

void CDPlay::EnumGames() {
    if (!dplay_ || in_game_) return;
    game_names_.clear();
    found_game_guids_.clear();
    DpSessionDesc wanted;
    wanted.size = 80;
    wanted.application = kApplicationGuid;
    dplay_->EnumSessions(
        wanted, 50,
        [this](const DpSessionDesc* desc, uint32_t*, uint32_t flags) {
            // A timeout arrives as a call of its own, and returning false ends the search.
            if (flags & DPESC_TIMEDOUT || !desc) {
                Log("EnumGamesProc returning FALSE\r\n");
                return false;
            }
            char text[48];
            // Printed as signed numbers, so a user2 of 0xFFFFFFFF appears as -1. The text must
            // match checksum_text_ character for character.
            std::snprintf(text, sizeof text, "cksum=%d,%d", static_cast<int32_t>(desc->user1),
                          static_cast<int32_t>(desc->user2));
            return AddFoundSession(desc->session_name, desc->instance, text) != 0;
        },
        DPENUMSESSIONS_AVAILABLE);
}

int CDPlay::AddFoundSession(const std::string& name, const Guid& instance, const std::string& checksum_text) {
    if (found_game_guids_.size() < kMaxGameNames) found_game_guids_.push_back(instance);
    // A star before the name marks a game whose program or script checksums differ from ours.
    return AddGame(checksum_text == checksum_text_ ? name : "*" + name);
}

// ---- sending and receiving ----

bool CDPlay::SendNetworkMessage(std::span<const uint8_t> wire, int n) {
    Log("CDPlay::SendNetworkMessage called...\r\n");
    return SendWithRetries(wire, n);
}

// One attempt, needing an open session. Guaranteed delivery makes DirectPlay resend lost packets
// itself; any result but DP_OK counts as a failure.
NetInterface::SendTry CDPlay::TrySend(std::span<const uint8_t> wire, const ComputerInfo& to, int) {
    return dplay_->Send(own_provider_id_, to.provider_id, DPSEND_GUARANTEED | DPSEND_OPENSTREAM, wire) == DP_OK
               ? SendTry::kSent
               : SendTry::kFailed;
}

void CDPlay::AfterFailedSend(int, int) {
    // The pause between attempts is spent on incoming traffic, so that the queue is still served
    // while a send is failing.
    if (dplay_ && dplay_->WaitForMessage(kRetryWaitMs)) RunReceiveLoop();
}

int CDPlay::ReceiveNetworkMessage(std::vector<uint8_t>* wire, uint32_t* sender, uint32_t* addressee) {
    for (;;) {
        // Returns 0 with a message for the caller, and 1 when there is none, on an error or
        // without a session. The test is inside the loop because handling a system message calls
        // out to session_.
        if (!dplay_) return 1;
        wire->assign(kReceiveBufferSize, 0);
        uint32_t size = kReceiveBufferSize;
        uint32_t r = dplay_->Receive(sender, addressee, DPRECEIVE_ALL, wire->data(), &size);
        if (r == DPERR_BUFFERTOOSMALL && size > kReceiveBufferSize && size <= 1u << 16) {
            // Too long for a game message: taken off the queue and dropped, so that what
            // follows it is not held up behind it.
            wire->assign(size, 0);
            if (dplay_->Receive(sender, addressee, DPRECEIVE_ALL, wire->data(), &size) == DP_OK)
                Log("CDPlay: an oversized message was dropped\r\n");
            continue;
        }
        if (r != DP_OK) return 1;
        // The buffer was filled out to full length before the call; cutting it back lets the
        // length tests in Poll see the real size.
        wire->resize(size);
        Log("CDPlay::ReceiveNetworkMessage got a message...\r\n");
        if (*sender != DPID_SYSMSG) return 0;
        RecordReader in(*wire);
        uint32_t type = 0, player = 0;
        if (!in.ReadU32(&type)) continue;
        if (type == DPSYS_CREATEPLAYERORGROUP) {
            // A newcomer may still lack a number, so the whole list is read again.
            GetNetworkComputers();
        } else if (type == DPSYS_DESTROYPLAYERORGROUP && in.ReadU32(&player)) {
            const int computer = ComputerNumber(player);
            Log("CDPlay...A player left the game\r\n");
            if (session_) session_->MarkComputerLeft(computer);
        }
    }
}

void CDPlay::Poll(Receiver& receiver) {
    if (connected_ != 1) return;
    // A member, read again before each message.
    keep_receiving_ = 1;
    std::vector<uint8_t> bytes;
    uint32_t from = 0, to = 0;
    while (keep_receiving_) {
        if (ReceiveNetworkMessage(&bytes, &from, &to) != 0) {
            keep_receiving_ = 0;
            break;
        }
        // Our own messages are dropped first, before they could reach the receiver. The type byte
        // is read only if the message is long enough to have one.
        if (from == own_provider_id_) {
            char line[48];
            std::snprintf(line, sizeof line, "ignored %d\r\n", bytes.size() > kOffsetType ? bytes[kOffsetType] : 0);
            Log(line);
            continue;
        }
        // What is not addressed to our own player is logged and goes no further.
        if (to != own_provider_id_) {
            LogSystemMessage(bytes, from);
            continue;
        }
        if (bytes.size() > kOffsetType && bytes[kOffsetType] == COMPUTER_INFO) {
            TakeComputerInfo(bytes);
            continue;
        }
        // The receiver is given a computer number, not a DirectPlay id.
        receiver.OnReceive(bytes, ComputerNumber(from));
    }
}

void CDPlay::LogSystemMessage(std::span<const uint8_t> wire, uint32_t sender) {
    std::string text;
    if (sender == 0xffff || sender == DPID_SYSMSG) {
        RecordReader in(wire);
        uint32_t type = 0;
        text = "Unknown System Message";
        // A message too short to hold a type keeps the "unknown" text, as does a type that is not
        // in the table.
        if (in.ReadU32(&type))
            for (const SystemName& s : kSystemNames)
                if (s.type == type) text = s.name;
    } else {
        text = "Type=" + std::to_string(wire.size() > kOffsetType ? wire[kOffsetType] : 0);
    }
    char line[192];
    std::snprintf(line, sizeof line, "%d received unprocessed message from %x length %ld: %s\r\n", ThisComputer(), sender,
                  static_cast<long>(wire.size()), text.c_str());
    Log(line);
}

void CDPlay::WaitForMessage() {
    // Returns early when traffic arrives, and at once without a session.
    if (dplay_) dplay_->WaitForMessage(kMessageWaitMs);
}

// The frame waits for the next tick on the session's traffic, as on the Tarn network's.
bool CDPlay::WaitForTraffic(int ms) { return dplay_ && dplay_->WaitForMessage(ms); }

// A script's sleep keeps the session's links served, so that the others hear from us.
void CDPlay::Sleep(int32_t ms) {
    if (dplay_)
        dplay_->ServeFor(ms);
    else
        NetInterface::Sleep(ms);
}

// ---- the end ----

void CDPlay::Close() {
    // The session goes first, while session_ is told afterwards.
    ReleaseSession();
    if (session_) session_->CloseOnlineSession();
}

void CDPlay::Cleanup() {
    Log("Starting DPlay::Cleanup()...\n");
    if (dplay_) {
        // Must come before the session is closed, since the player can be destroyed only through
        // it. Ids 0 and kNoProviderId both mean that there is no player.
        if (own_provider_id_ != 0 && own_provider_id_ != kNoProviderId) dplay_->DestroyPlayer(own_provider_id_);
        own_provider_id_ = 0;
        ReleaseSession();
    }
    // Released after the session that was opened through them. With dplay_ now null,
    // SelectProvider can be used again.
    direct_play_.reset();
    lobby_.reset();
    NetInterface::Cleanup();
    Log("Exiting DPlay::Cleanup()...\n");
}

}  // namespace qorse::net
