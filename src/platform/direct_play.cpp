/*
 * Runs DirectPlay-style sessions over a TCP session, using a folder of small text files to find
 * them: the host writes a file with its address, and enumerating or joining reads it. Open only
 * stores the settings; CreatePlayer then hosts or joins, and the calls that send, receive or list
 * players fail until it has succeeded. Pump sorts arriving frames into queued messages and stored
 * player data, while TCP events add system messages to the same queue, from which Receive takes
 * one at a time. DestroyPlayer and Close end the TCP session and remove the host's file.
 */
#include "platform/direct_play.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/record_io.h"
#include "platform/tcp_session.h"
#include "platform/temp_path.h"

namespace qorse::platform {

namespace {

// Player ids are the TCP session's ids moved above the slot numbers 0..3, the system
// sender 0 and "none" 0xffff.
constexpr uint32_t kPlayerIdBase = 0x100;
// Bounds the TCP slot numbers that index player_data_, so valid player ids run from 0x100 to
// 0x103.
constexpr int kMaxSessionPlayers = 4;
constexpr size_t kMaxPlayerData = 64;
constexpr size_t kMaxSessionFileBytes = 1024;
constexpr int kMaxSessionFiles = 64;
// The first byte of a frame tells its kind: this one is followed by the message itself,
// kFramePlayerData by a four-byte player id and then that player's data.
constexpr uint8_t kFrameMessage = 'M';
constexpr uint8_t kFramePlayerData = 'D';
constexpr int kJoinListWaitMs = 5000;

void Log(const std::string& text) { DebugOutput("dplay: " + text + "\r\n"); }

// The first three fields are stored low byte first and the last eight bytes high byte first:
// 0x36E95EE0 becomes E0 5E E9 36, while a d beginning 0x960C is stored as 96 0C. Text and Parse
// rely on this order.
Guid MakeGuid(uint32_t a, uint16_t b, uint16_t c, uint64_t d) {
    Guid g;
    for (int i = 0; i < 4; ++i) g.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(a >> (8 * i));
    g.bytes[4] = static_cast<uint8_t>(b);
    g.bytes[5] = static_cast<uint8_t>(b >> 8);
    g.bytes[6] = static_cast<uint8_t>(c);
    g.bytes[7] = static_cast<uint8_t>(c >> 8);
    for (int i = 0; i < 8; ++i) g.bytes[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(d >> (8 * (7 - i)));
    return g;
}

const Guid kSerialProvider = MakeGuid(0x0F1D6860, 0x88D9, 0x11CF, 0x9C4E00A0C905425Eull);

// guid may be null, for a provider that is listed by name only.
struct ProviderEntry {
    const Guid* guid;
    const char* name;
};

// Host and joiner must arrive at the same folder to find each other. The result ends in a slash
// because callers append file names directly.
std::string MeetingFolder() {
    if (const char* dir = std::getenv("QORSE_NET_DIR"); dir && *dir) return std::string(dir) + "/";
    return TempPath() + "qorse-net/";
}

void WriteString(RecordWriter& w, const std::string& s) {
    w.WriteU32(static_cast<uint32_t>(s.size()));
    w.WriteBytes(std::string_view(s));
}
// The length is checked before any bytes are taken, so a damaged length cannot ask for more than
// 256, and *out is untouched on failure.
bool ReadString(RecordReader& r, std::string* out) {
    uint32_t n = 0;
    std::span<const uint8_t> bytes;
    if (!r.ReadU32(&n) || n > 256 || !r.ReadSpan(n, &bytes)) return false;
    out->assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}
void WriteGuid(RecordWriter& w, const Guid& g) { w.WriteBytes(std::span<const uint8_t>(g.bytes)); }
bool ReadGuid(RecordReader& r, Guid* g) { return r.ReadBytes(g->bytes.data(), g->bytes.size()); }

}  // namespace

const Guid DPSPGUID_TCPIP = MakeGuid(0x36E95EE0, 0x8577, 0x11CF, 0x960C0080C7534E82ull);
const Guid DPAID_INet = MakeGuid(0xC4A54DA0, 0xE0AF, 0x11CF, 0x9C4E00A0C905425Eull);

// ---- GUIDs ----

std::string Guid::Text() const {
    const auto& b = bytes;
    char text[40];
    // Indices 3 to 0, 5 to 4 and 7 to 6 undo the low-byte-first storage; the rest prints in order.
    // DPAID_INet gives {C4A54DA0-E0AF-11CF-9C4E-00A0C905425E}.
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2],
                  b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
    // 38 characters are 32 hex digits, four dashes and two braces.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    std::string hex;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        // With the opening brace at index 0, the dashes fall at these places. They are left out of
        // hex, so the fields below start at digits 0, 8, 12, 16 and 20.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != '-') return std::nullopt;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        hex += c;
    }
    auto field = [&](size_t at, size_t digits) { return std::strtoull(hex.substr(at, digits).c_str(), nullptr, 16); };
    // The last two groups form one 64-bit value: 9C4E shifted up by 48 bits, joined with
    // 00A0C905425E, gives 0x9C4E00A0C905425E.
    return MakeGuid(static_cast<uint32_t>(field(0, 8)), static_cast<uint16_t>(field(8, 4)),
                    static_cast<uint16_t>(field(12, 4)), (field(16, 4) << 48) | field(20, 12));
}

// ---- connection settings ----

std::vector<uint8_t> EncodeConnection(const DpLobbyConnection& c) {
    RecordWriter w;
    w.WriteU32(c.size);
    w.WriteU32(c.flags);
    // Each optional part is preceded by a byte, 1 when it follows and 0 when it is absent.
    // DecodeConnection reads the fields in exactly this order, so the two must change together.
    w.WriteU8(c.session ? 1 : 0);
    if (c.session) {
        const DpSessionDesc& s = *c.session;
        w.WriteU32(s.size);
        w.WriteU32(s.flags);
        WriteGuid(w, s.instance);
        WriteGuid(w, s.application);
        w.WriteU32(s.max_players);
        w.WriteU32(s.current_players);
        WriteString(w, s.session_name);
        w.WriteU32(s.user1);
        w.WriteU32(s.user2);
    }
    w.WriteU8(c.player_name ? 1 : 0);
    if (c.player_name) {
        w.WriteU32(c.player_name->size);
        WriteString(w, c.player_name->short_name);
        WriteString(w, c.player_name->long_name);
    }
    WriteGuid(w, c.service_provider);
    w.WriteU32(static_cast<uint32_t>(c.address.size()));
    w.WriteBytes(std::span<const uint8_t>(c.address));
    return w.bytes();
}

// Decodes into a local and moves it to *out only at the end, so a failure part way leaves the
// caller's value as it was.
bool DecodeConnection(std::span<const uint8_t> bytes, DpLobbyConnection* out) {
    RecordReader r(bytes);
    DpLobbyConnection c;
    uint8_t has = 0;
    // A presence byte other than 0 or 1 means the data is not in this format.
    if (!r.ReadU32(&c.size) || !r.ReadU32(&c.flags) || !r.ReadU8(&has) || has > 1) return false;
    if (has) {
        DpSessionDesc s;
        if (!r.ReadU32(&s.size) || !r.ReadU32(&s.flags) || !ReadGuid(r, &s.instance) || !ReadGuid(r, &s.application) ||
            !r.ReadU32(&s.max_players) || !r.ReadU32(&s.current_players) || !ReadString(r, &s.session_name) ||
            !r.ReadU32(&s.user1) || !r.ReadU32(&s.user2))
            return false;
        c.session = s;
    }
    if (!r.ReadU8(&has) || has > 1) return false;
    if (has) {
        DpName n;
        if (!r.ReadU32(&n.size) || !ReadString(r, &n.short_name) || !ReadString(r, &n.long_name)) return false;
        c.player_name = n;
    }
    uint32_t n = 0;
    std::span<const uint8_t> address;
    // The address length is limited to 1024 before its bytes are taken.
    if (!ReadGuid(r, &c.service_provider) || !r.ReadU32(&n) || n > 1024 || !r.ReadSpan(n, &address)) return false;
    c.address.assign(address.begin(), address.end());
    *out = std::move(c);
    return true;
}

// ---- providers ----

uint32_t DirectPlayEnumerate(const std::function<bool(const Guid* guid, const std::string& name)>& callback) {
    static const ProviderEntry kProviders[] = {
        {&DPSPGUID_TCPIP, "Internet TCP/IP Connection For DirectPlay"},
        {&kSerialProvider, "Serial Connection For DirectPlay"},
        {nullptr, "Modem Connection For DirectPlay"},
    };
    // The callback ends the listing by returning false, which still counts as success. It must
    // accept a null guid, as the modem entry has none.
    for (const ProviderEntry& p : kProviders)
        if (!callback(p.guid, p.name)) break;
    return DP_OK;
}

uint32_t DirectPlayCreate(const Guid& provider, std::unique_ptr<DirectPlay>* out) {
    // Only the TCP/IP provider carries a session; the serial one is a name in the list.
    if (provider != DPSPGUID_TCPIP) return DPERR_UNAVAILABLE;
    *out = std::make_unique<DirectPlay>(provider);
    return DP_OK;
}

// Each call makes a new session that is not open yet.
uint32_t DirectPlay::QueryInterface(std::unique_ptr<DirectPlaySession>* out) {
    *out = std::make_unique<DirectPlaySession>();
    return DP_OK;
}

// ---- the session ----

DirectPlaySession::DirectPlaySession() = default;

DirectPlaySession::~DirectPlaySession() { Close(); }

// Ends any earlier session first, then only records what CreatePlayer will need; no connection is
// made here. Without a session description the default one is used.
void DirectPlaySession::Open(const DpLobbyConnection& settings, std::string host_address) {
    Close();
    desc_ = settings.session.value_or(DpSessionDesc{});
    hosting_ = (settings.flags & DPLCONNECTION_CREATESESSION) != 0;
    host_address_ = std::move(host_address);
    open_ = true;
}

// Hosts or joins according to the flag Open stored, waits until the session lists the new player,
// and only then gives out its id. A session object holds one local player at a time, and an
// existing tcp_ marks it as taken.
uint32_t DirectPlaySession::CreatePlayer(uint32_t* id, const DpName& name) {
    if (!open_) return DPERR_NOCONNECTION;
    if (tcp_) return DPERR_ALREADYINITIALIZED;
    // The TCP session stays local until hosting or joining succeeds, so an early failure leaves
    // tcp_ null and the call can be repeated.
    auto tcp = std::make_unique<TcpSession>();
    const std::vector<NetProvider> providers = TcpSession::Providers();
    if (providers.empty() || !tcp->InitProvider(providers.front().id)) return DPERR_UNAVAILABLE;
    uint32_t tcp_id = 0;
    if (hosting_) {
        // The player limit is brought into 1 to 4: a description with 0 gives 1, and one with 10
        // gives 4.
        if (!tcp->CreateGame(desc_.session_name, "dplay", static_cast<int>(std::clamp<uint32_t>(desc_.max_players, 1, 4)),
                             name.short_name, &tcp_id))
            return DPERR_GENERIC;
    } else {
        // The session at the host's address with our instance: the host's file names its port.
        std::string address;
        // With an error code, a folder that cannot be opened yields no entries instead of an
        // exception, and the join ends in DPERR_NOCONNECTION.
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(MeetingFolder(), ec)) {
            const std::string leaf = entry.path().filename().string();
            if (leaf.rfind("dplay-", 0) == 0 && entry.path().extension() == ".txt") files.push_back(entry.path());
            if (files.size() >= kMaxSessionFiles) break;
        }
        // Directories list their files in no fixed order; sorting makes the choice below
        // repeatable.
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            std::string data, line;
            // On an error file_size returns the largest value of its type, so a file that vanished
            // meanwhile is skipped like one that is too big.
            if (std::filesystem::file_size(path, ec) > kMaxSessionFileBytes || !ReadWholeFile(path.string(), &data))
                continue;
            std::istringstream lines(data);
            std::vector<std::string> fields;
            while (std::getline(lines, line)) fields.push_back(line);
            // A complete file has the eight lines WriteSessionFile writes; line index 1 is the
            // instance and 7 the address.
            if (fields.size() < 8) continue;
            const auto instance = Guid::Parse(fields[1]);
            const std::string& at = fields[7];
            // The colon makes the host match whole: "host1" does not match "host12:2300". The loop
            // goes on after a match, so the last one in name order is used.
            if (instance && *instance == desc_.instance && at.rfind(host_address_ + ":", 0) == 0) address = at;
        }
        if (address.empty()) {
            Log("no session at " + host_address_);
            return DPERR_NOCONNECTION;
        }
        if (!tcp->JoinGame(address, name.short_name, &tcp_id)) return DPERR_NOCONNECTION;
    }
    tcp_ = std::move(tcp);
    // Installed only once tcp_ is set, because OnTcpEvent asks tcp_ whether this side has become
    // the host.
    tcp_->SetEventHandler([this](int event, uint32_t player) { OnTcpEvent(event, player); });
    // A player that was created is in the session's list, with its name, when the call
    // returns: a joiner waits for the host's list of the players (what arrives meanwhile
    // waits in the queue).
    std::string listed;
    auto named = [&] { return tcp_->PlayerName(tcp_id, &listed) && !listed.empty(); };
    const auto start = std::chrono::steady_clock::now();
    // Tries for up to 5000 ms, pumping and then waiting 10 ms at a time. A player already listed
    // with a name skips the loop.
    while (!named() &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kJoinListWaitMs)) {
        Pump();
        if (!tcp_) return DPERR_NOCONNECTION;
        tcp_->Wait(10);
    }
    if (!named()) {
        Log("the session does not list the new player");
        // The half-made session is ended and dropped, so that a later CreatePlayer is not refused
        // as already initialized.
        tcp_->End();
        tcp_.reset();
        return DPERR_NOCONNECTION;
    }
    // TCP id 2 becomes player id 0x102.
    own_id_ = kPlayerIdBase + tcp_id;
    // The session is announced only when its first player is ready. A file that cannot be written
    // is logged but does not fail the call.
    if (hosting_) WriteSessionFile();
    *id = own_id_;
    return DP_OK;
}

// Accepts only the local player's id, since it ends the whole TCP session on this side. The
// settings from Open remain, so CreatePlayer may be called again.
uint32_t DirectPlaySession::DestroyPlayer(uint32_t id) {
    if (!tcp_ || id != own_id_) return DPERR_INVALIDPLAYER;
    RemoveSessionFile();
    tcp_->End();
    tcp_.reset();
    own_id_ = 0;
    return DP_OK;
}

bool DirectPlaySession::WriteSessionFile() {
    std::error_code ec;
    std::filesystem::create_directories(MeetingFolder(), ec);
    const std::string& address = tcp_->Address();
    // The file is named after the port, the part behind the last colon: "host:2300" gives
    // "dplay-2300.txt". Sessions on different ports thus get separate files.
    session_file_ = MeetingFolder() + "dplay-" + address.substr(address.rfind(':') + 1) + ".txt";
    std::ofstream file(session_file_, std::ios::binary | std::ios::trunc);
    // One field per line, read back by position in EnumSessions and CreatePlayer, so the order is
    // a format. The name is cut to 64 bytes because readers skip files above kMaxSessionFileBytes.
    file << desc_.application.Text() << '\n'
         << desc_.instance.Text() << '\n'
         << desc_.flags << '\n'
         << desc_.max_players << '\n'
         << desc_.user1 << '\n'
         << desc_.user2 << '\n'
         << desc_.session_name.substr(0, 64) << '\n'
         << address << '\n';
    if (!file) {
        Log("cannot write " + session_file_);
        return false;
    }
    return true;
}

void DirectPlaySession::RemoveSessionFile() {
    // An empty name means this side wrote no file, as for a joiner; clearing it afterwards makes a
    // second call do nothing.
    if (session_file_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(session_file_, ec);
    session_file_.clear();
}

uint32_t DirectPlaySession::EnumPlayers(const std::function<bool(uint32_t id, const DpName& name)>& callback) {
    if (!tcp_) return DPERR_NOCONNECTION;
    // Pumping first takes in joins and departures that have arrived but were not yet handled.
    Pump();
    for (uint32_t id = 0; id < kMaxSessionPlayers; ++id) {
        std::string name;
        // A slot without a player is passed over, so the ids reported may have gaps. The one name
        // known serves as both the short and the long name.
        if (!tcp_->PlayerName(id, &name)) continue;
        if (!callback(kPlayerIdBase + id, DpName{16, name, name})) break;
    }
    return DP_OK;
}

uint32_t DirectPlaySession::GetPlayerData(uint32_t id, std::vector<uint8_t>* out, uint32_t* size, uint32_t) {
    std::string name;
    if (!tcp_ || id < kPlayerIdBase || id >= kPlayerIdBase + kMaxSessionPlayers ||
        !tcp_->PlayerName(id - kPlayerIdBase, &name))
        return DPERR_INVALIDPLAYER;
    const std::vector<uint8_t>& data = player_data_[id - kPlayerIdBase];
    // A null out or too small a size only reports the size needed: with 40 bytes stored and *size
    // 16, *size becomes 40 and the caller can try again.
    if (!out || *size < data.size()) {
        *size = static_cast<uint32_t>(data.size());
        return DPERR_BUFFERTOOSMALL;
    }
    *out = data;
    *size = static_cast<uint32_t>(data.size());
    return DP_OK;
}

// Stores the data here first, then sends it to the other players present, so each keeps its own
// copy and GetPlayerData needs no network request.
uint32_t DirectPlaySession::SetPlayerData(uint32_t id, std::span<const uint8_t> data, uint32_t) {
    std::string name;
    if (!tcp_ || id < kPlayerIdBase || id >= kPlayerIdBase + kMaxSessionPlayers ||
        !tcp_->PlayerName(id - kPlayerIdBase, &name))
        return DPERR_INVALIDPLAYER;
    // The same limit is checked in Pump on the receiving side; raising it on one side alone would
    // get the data refused.
    if (data.size() > kMaxPlayerData) return DPERR_INVALIDPARAMS;
    player_data_[id - kPlayerIdBase].assign(data.begin(), data.end());
    for (uint32_t other = 0; other < kMaxSessionPlayers; ++other)
        if (kPlayerIdBase + other != own_id_ && tcp_->PlayerName(other, &name)) SendPlayerData(other, id, data);
    return DP_OK;
}

// Two kinds of id meet here: tcp_id is the slot the frame goes to, and player is the 0x100-based
// id the data belongs to. A failed send is only logged.
void DirectPlaySession::SendPlayerData(uint32_t tcp_id, uint32_t player, std::span<const uint8_t> data) {
    RecordWriter w;
    w.WriteU8(kFramePlayerData);
    w.WriteU32(player);
    w.WriteBytes(data);
    if (!tcp_->Send(tcp_id, w.bytes())) Log("player data not sent to " + std::to_string(tcp_id));
}

// Brings a newcomer up to date with the data this side holds for all slots, not just its own
// player's.
void DirectPlaySession::ShareAllPlayerData(uint32_t tcp_id) {
    for (uint32_t p = 0; p < kMaxSessionPlayers; ++p)
        if (!player_data_[p].empty()) SendPlayerData(tcp_id, kPlayerIdBase + p, player_data_[p]);
}

uint32_t DirectPlaySession::EnumSessions(
    const DpSessionDesc& wanted, uint32_t timeout_ms,
    const std::function<bool(const DpSessionDesc* desc, uint32_t* timeout, uint32_t flags)>& callback, uint32_t) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(MeetingFolder(), ec)) {
        const std::string leaf = entry.path().filename().string();
        if (leaf.rfind("dplay-", 0) == 0 && entry.path().extension() == ".txt") files.push_back(entry.path());
        if (files.size() >= kMaxSessionFiles) break;
    }
    std::sort(files.begin(), files.end());
    // The callback gets a pointer to this value, but the listing reads files and does not wait on
    // it.
    uint32_t timeout = timeout_ms;
    for (const auto& path : files) {
        std::string data, line;
        if (std::filesystem::file_size(path, ec) > kMaxSessionFileBytes || !ReadWholeFile(path.string(), &data)) continue;
        std::istringstream lines(data);
        std::vector<std::string> f;
        while (std::getline(lines, line)) f.push_back(line);
        if (f.size() < 8) continue;
        const auto application = Guid::Parse(f[0]), instance = Guid::Parse(f[1]);
        // Files with an unreadable GUID and sessions of another application are passed over
        // silently.
        if (!application || !instance || *application != wanted.application) continue;
        // The file does not hold the current number of players, so that field keeps its default.
        DpSessionDesc d;
        d.application = *application;
        d.instance = *instance;
        d.flags = static_cast<uint32_t>(std::strtoul(f[2].c_str(), nullptr, 10));
        d.max_players = static_cast<uint32_t>(std::strtoul(f[3].c_str(), nullptr, 10));
        d.user1 = static_cast<uint32_t>(std::strtoul(f[4].c_str(), nullptr, 10));
        d.user2 = static_cast<uint32_t>(std::strtoul(f[5].c_str(), nullptr, 10));
        d.session_name = f[6];
        // A callback that returns false stops at once and does not get the closing call below.
        if (!callback(&d, &timeout, 0)) return DP_OK;
    }
    // The closing call has no description and carries DPESC_TIMEDOUT. Its answer is ignored, so it
    // does not start another pass.
    callback(nullptr, &timeout, DPESC_TIMEDOUT);
    return DP_OK;
}

uint32_t DirectPlaySession::Send(uint32_t from, uint32_t to, uint32_t, std::span<const uint8_t> data) {
    if (!tcp_) return DPERR_NOCONNECTION;
    // Only the local player can be the sender.
    if (from != own_id_) return DPERR_INVALIDPLAYER;
    if (data.empty() || data.size() > kDirectPlayMaxMessage) return DPERR_INVALIDPARAMS;
    std::string name;
    // The receiver must be one other player who is present; there is no sending to oneself or to
    // all at once.
    if (to < kPlayerIdBase || to >= kPlayerIdBase + kMaxSessionPlayers || to == own_id_ ||
        !tcp_->PlayerName(to - kPlayerIdBase, &name))
        return DPERR_INVALIDPLAYER;
    std::vector<uint8_t> frame;
    // The kind byte goes in front, so a 10-byte message travels as 11; the size limit above counts
    // the message alone.
    frame.reserve(data.size() + 1);
    frame.push_back(kFrameMessage);
    frame.insert(frame.end(), data.begin(), data.end());
    return tcp_->Send(to - kPlayerIdBase, frame) ? DP_OK : DPERR_NOCONNECTION;
}

// Turns a join or departure into a system message of two 32-bit values, the type and the player
// id, queued with DPID_SYSMSG as sender. It shares the queue with ordinary messages, so Receive
// gives both in the order they were queued. Other events are dropped.
void DirectPlaySession::OnTcpEvent(int event, uint32_t tcp_id) {
    if (tcp_id >= kMaxSessionPlayers) return;
    RecordWriter w;
    if (event == kEventPlayerJoined) {
        w.WriteU32(DPSYS_CREATEPLAYERORGROUP);
        // Sent once the session's call that tells of the player has returned.
        share_with_.push_back(tcp_id);
    } else if (event == kEventPlayerLeft) {
        w.WriteU32(DPSYS_DESTROYPLAYERORGROUP);
        // Cleared so that a player who later takes this slot does not inherit the data.
        player_data_[tcp_id].clear();
        // The player that hosts after one that left offers the session from now on.
        if (tcp_ && tcp_->IsHost() && !hosting_) {
            // Set before writing, so that later departures do not announce the session again. The
            // file combines the description kept since Open with this side's own address.
            hosting_ = true;
            WriteSessionFile();
        }
    } else {
        return;
    }
    w.WriteU32(kPlayerIdBase + tcp_id);
    inbound_.push_back({DPID_SYSMSG, w.bytes()});
}

// Drains everything the TCP session has ready, without waiting for more. Messages go to inbound_,
// and player data goes straight into player_data_ without the caller seeing a message.
void DirectPlaySession::Pump() {
    if (!tcp_) return;
    uint32_t from = 0;
    std::vector<uint8_t> bytes;
    auto share = [this] {
        for (uint32_t id : share_with_) ShareAllPlayerData(id);
        share_with_.clear();
    };
    for (;;) {
        const bool got = tcp_->Receive(&from, &bytes);
        // Comes before the test of got, because a Receive that returned no frame may still have
        // reported a new player through OnTcpEvent.
        share();
        if (!got) break;
        if (bytes.empty() || from >= kMaxSessionPlayers) continue;
        // The kind byte is removed before queueing. A frame with nothing behind it does not count
        // as a message, matching Send, which refuses empty data.
        if (bytes[0] == kFrameMessage && bytes.size() > 1) {
            inbound_.push_back({kPlayerIdBase + from, std::vector<uint8_t>(bytes.begin() + 1, bytes.end())});
        } else if (bytes[0] == kFramePlayerData && bytes.size() >= 5) {
            RecordReader r(std::span<const uint8_t>(bytes).subspan(1));
            uint32_t player = 0;
            r.ReadU32(&player);
            // The id comes from the network and selects an element of player_data_, so it must lie
            // in 0x100 to 0x103. With at most 64 bytes of data, the largest accepted frame is 69
            // bytes.
            if (player >= kPlayerIdBase && player < kPlayerIdBase + kMaxSessionPlayers &&
                bytes.size() - 5 <= kMaxPlayerData)
                player_data_[player - kPlayerIdBase].assign(bytes.begin() + 5, bytes.end());
            else
                Log("player data refused");
        } else {
            Log("a frame of unknown kind refused");
        }
    }
}

uint32_t DirectPlaySession::Receive(uint32_t* from, uint32_t* to, uint32_t, uint8_t* buffer, uint32_t* size) {
    if (!tcp_) return DPERR_NOCONNECTION;
    // The network is read only when the queue is empty; messages already queued go out first.
    if (inbound_.empty()) Pump();
    if (inbound_.empty()) return DPERR_NOMESSAGES;
    const Inbound& next = inbound_.front();
    // The message stays queued when the buffer is missing or too small: for 12 bytes and *size 8,
    // *size becomes 12 and the next call can fetch the same message.
    if (!buffer || *size < next.bytes.size()) {
        *size = static_cast<uint32_t>(next.bytes.size());
        return DPERR_BUFFERTOOSMALL;
    }
    std::copy(next.bytes.begin(), next.bytes.end(), buffer);
    *size = static_cast<uint32_t>(next.bytes.size());
    *from = next.from;
    *to = own_id_;
    // Removed last, because next refers to the element in the queue.
    inbound_.pop_front();
    return DP_OK;
}

// Looks at the queue, then at what has already arrived, and only then waits, once, for up to ms.
// If what came in queued no message, such as player data, the answer is false.
bool DirectPlaySession::WaitForMessage(int ms) {
    if (!inbound_.empty()) return true;
    if (!tcp_) return false;
    Pump();
    if (inbound_.empty()) {
        tcp_->Wait(ms);
        Pump();
    }
    return !inbound_.empty();
}

// Without a TCP session it sleeps instead, so the caller spends its time either way.
void DirectPlaySession::ServeFor(int ms) {
    if (tcp_)
        tcp_->ServeFor(ms);
    else if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Can be called in any state and repeatedly; Open and the destructor rely on that. The file goes
// first, so that nobody finds a session that is already ending.
uint32_t DirectPlaySession::Close() {
    if (tcp_) {
        RemoveSessionFile();
        tcp_->End();
        tcp_.reset();
    }
    // Messages, pending shares and player data belong to the ended session and must not show up in
    // the next one.
    inbound_.clear();
    share_with_.clear();
    player_data_ = {};
    own_id_ = 0;
    open_ = false;
    return DP_OK;
}

}  // namespace qorse::platform
