#include "platform/tcp_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/debug_output.h"
#include "platform/net_frame.h"
#include "platform/paths.h"
#include "platform/record_io.h"
#include "platform/temp_path.h"

namespace qorse::platform {

namespace {

// A peer that stops reading may hold this much of ours before it counts as gone.
constexpr size_t kMaxOutgoingBytes = 1u << 20;
constexpr int kJoinWaitMs = 5000;
// How long the host waits, after a player said that its link to another broke, before it
// lets the higher-numbered of the two go: a player that left on its own is seen to go
// meanwhile, and then nobody else is let go.
constexpr uint32_t kLostReportWaitMs = 1000;
// How long a joiner whose host left before it answered looks for the game's next host.
constexpr uint32_t kNewHostWaitMs = 10000;
// How long a player that leaves goes on serving its links for what it still owes them.
constexpr uint32_t kLeaveLingerMs = 1000;
constexpr size_t kMaxGameFileBytes = 512;
constexpr int kMaxGameFiles = 64;
// What a connection may send before its claim to a player id can be checked.
constexpr size_t kMaxPendingBytes = 1u << 16;
// What one pump reads from one link at most: a flooding peer must neither fill our memory
// nor hold the pump, and a player's traffic is a few hundred bytes a tick.
constexpr size_t kMaxReadPerPump = 1u << 16;
constexpr int kMaxAcceptsPerPump = 8;
// Connections that have not said who they are yet: at most this many wait at once, a new one
// closing the oldest, and each waits at most this long for its hello, which a joiner sends
// with its connect (a shorter silence limit shortens the wait).
constexpr size_t kMaxStrangers = 8;
constexpr uint32_t kHelloWaitMs = 5000;
// A player's link that sends this many refused frames within one window is closed; of the
// refusals of one connection a few are logged in each window and the others counted.
constexpr uint32_t kRefusalWindowMs = 10000;
constexpr int kMaxRefusals = 32;
constexpr int kLoggedPerWindow = 8;
// The messages read but not yet taken: beyond this the players' links are not read until
// the game takes some (their senders then wait as TCP makes them).
constexpr size_t kMaxInbound = 1u << 14;
// "Nothing due" for MsToNextDue.
constexpr int kNothingDue = 1 << 30;
// The player of our connection to a host whose id its welcome will tell.
constexpr int kJoinLink = -2;

// Set by SIGUSR1 in a process started with QORSE_NET_CUT: the next pump cuts that link.
volatile sig_atomic_t cut_requested = 0;

void RequestCut(int) { cut_requested = 1; }

uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Log(const std::string& text) { DebugOutput("tcp: " + text + "\r\n"); }

bool SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void SetNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// "a.b.c.d:port" into a socket address; false for anything else.
bool ParseAddress(const std::string& text, sockaddr_in* out) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() || text.size() > 64) return false;
    const std::string host = text.substr(0, colon), port = text.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5) return false;
    const long p = std::strtol(port.c_str(), nullptr, 10);
    if (p < 1 || p > 65535) return false;
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<uint16_t>(p));
    return inet_pton(AF_INET, host.c_str(), &out->sin_addr) == 1;
}

std::string RendezvousFolder() {
    if (const char* dir = std::getenv("QORSE_NET_DIR"); dir && *dir) return std::string(dir) + "/";
    return TempPath() + "qorse-net/";
}

uint32_t EnvMs(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    const long n = std::strtol(v, nullptr, 10);
    return n > 0 && n < 600000 ? static_cast<uint32_t>(n) : fallback;
}

std::string AddressText(uint32_t ip, uint16_t port) {
    in_addr a{};
    a.s_addr = ip;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
}

uint32_t NewKey() {
    std::random_device device;
    uint32_t key = 0;
    while (key == 0) key = device();
    return key;
}

std::vector<uint8_t> Fixed(std::string_view text, size_t n) {
    RecordWriter w;
    w.WriteFixedString(text.substr(0, n - 1), n);
    return w.Take();
}

}  // namespace

TcpSession::TcpSession() {
    if (const char* d = std::getenv("QORSE_NET_DELAY"); d && *d) {
        char* end = nullptr;
        const long ms = std::strtol(d, &end, 10);
        long jitter = 0;
        if (end && *end == ':') jitter = std::strtol(end + 1, nullptr, 10);
        delay_ms_ = ms > 0 && ms < 10000 ? static_cast<uint32_t>(ms) : 0;
        jitter_ms_ = jitter > 0 && jitter < 10000 ? static_cast<uint32_t>(jitter) : 0;
    }
    if (const char* c = std::getenv("QORSE_NET_CUT"); c && *c >= '0' && *c < '0' + kMaxPlayers && !c[1]) {
        cut_player_ = *c - '0';
        struct sigaction action{};
        action.sa_handler = RequestCut;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, nullptr);
    }
    silence_ms_ = EnvMs("QORSE_NET_SILENCE_MS", silence_ms_);
    hello_wait_ms_ = std::min(kHelloWaitMs, silence_ms_);
}

TcpSession::~TcpSession() { End(); }

std::vector<NetProvider> TcpSession::Providers() {
    return {{1, "Loopback TCP/IP"}, {2, "Serial on COM1"}, {3, "Parallel on LPT2"}, {4, "Modem"}};
}

bool TcpSession::InitProvider(uint32_t provider_id) {
    provider_ready_ = provider_id == 1;
    if (!provider_ready_) last_error_ = kNetErrorBadProvider;
    return provider_ready_;
}

bool TcpSession::Listen() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    const char* bind_to = std::getenv("QORSE_NET_ADDRESS");
    if (!ParseAddress(std::string(bind_to && *bind_to ? bind_to : "127.0.0.1") + ":1", &addr)) {
        ::close(fd);
        return false;
    }
    addr.sin_port = 0;  // the system picks a free port
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || !SetNonBlocking(fd)) {
        Log(std::string("cannot listen: ") + std::strerror(errno));
        ::close(fd);
        return false;
    }
    listen_fd_ = fd;
    listen_ip_ = addr.sin_addr.s_addr;
    listen_port_ = ntohs(addr.sin_port);
    address_ = AddressText(listen_ip_, listen_port_);
    return true;
}

bool TcpSession::CreateGame(const std::string& name, const std::string& description, int max_players,
                            const std::string& player_name, uint32_t* player_id) {
    if (!provider_ready_ || in_game_) {
        last_error_ = kNetErrorBadProvider;
        return false;
    }
    if (!Listen()) return false;
    host_ = true;
    in_game_ = true;
    own_id_ = 0;
    host_id_ = 0;
    key_ = NewKey();
    next_id_ = 1;
    max_players_ = std::clamp(max_players, 1, kMaxPlayers);
    names_ = {};
    present_ = {};
    names_[0] = player_name.substr(0, kPlayerNameSize - 1);
    present_[0] = true;
    ips_[0] = listen_ip_;
    ports_[0] = listen_port_;
    keys_[0] = key_;
    game_name_ = name.substr(0, kGameNameSize - 1);
    description_ = description.substr(0, kDescriptionSize - 1);
    *player_id = 0;
    WriteGameFile();
    Log("hosting " + address_);
    return true;
}

// The game's file for those who look for games.
void TcpSession::WriteGameFile() {
    std::error_code ec;
    std::filesystem::create_directories(RendezvousFolder(), ec);
    game_file_ = RendezvousFolder() + "game-" + std::to_string(listen_port_) + ".txt";
    std::ofstream file(game_file_, std::ios::binary | std::ios::trunc);
    file << game_name_ << '\n' << description_ << '\n' << address_ << '\n';
    if (!file) Log("cannot write " + game_file_);
}

std::vector<NetGameEntry> TcpSession::ListGames() {
    std::vector<NetGameEntry> games;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(RendezvousFolder(), ec)) {
        const std::string leaf = entry.path().filename().string();
        if (leaf.rfind("game-", 0) == 0 && entry.path().extension() == ".txt") files.push_back(entry.path());
        if (files.size() >= kMaxGameFiles) break;
    }
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::string data;
        if (std::filesystem::file_size(path, ec) > kMaxGameFileBytes || !ReadWholeFile(path.string(), &data)) continue;
        std::istringstream lines(data);
        NetGameEntry g;
        sockaddr_in check{};
        if (!std::getline(lines, g.name) || !std::getline(lines, g.description) || !std::getline(lines, g.address) ||
            !ParseAddress(g.address, &check))
            continue;
        g.id = static_cast<uint32_t>(games.size());
        games.push_back(std::move(g));
    }
    return games;
}

bool TcpSession::JoinGame(const std::string& address, const std::string& player_name, uint32_t* player_id) {
    sockaddr_in addr{};
    if (!provider_ready_ || in_game_ || !ParseAddress(address, &addr)) {
        last_error_ = kNetErrorGameNotFound;
        return false;
    }
    // The game as its file shows it: when its host leaves before it answers us, the player
    // that hosts after it puts up a file of the same game at its own address.
    const std::vector<NetGameEntry> games = ListGames();
    const auto listed = std::find_if(games.begin(), games.end(), [&](const NetGameEntry& g) { return g.address == address; });
    std::vector<std::string> tried;
    std::string at = address;
    for (;;) {
        if (JoinAt(at, player_name)) break;
        tried.push_back(at);
        if (listed == games.end() || last_error_ != kNetErrorHostUnreachable || tried.size() >= static_cast<size_t>(kMaxPlayers))
            return false;
        at = FindNewHost(listed->name, listed->description, tried);
        if (at.empty()) return false;
        Log("the host at " + tried.back() + " left before it answered: joining " + at);
    }
    in_game_ = true;
    *player_id = own_id_;
    return true;
}

// The address of a game of this name and description whose host is none of those tried,
// once one appears within a few seconds; empty when none does.
std::string TcpSession::FindNewHost(const std::string& name, const std::string& description,
                                    const std::vector<std::string>& tried) {
    const uint32_t start = NowMs();
    while (NowMs() - start < kNewHostWaitMs) {
        for (const NetGameEntry& g : ListGames())
            if (g.name == name && g.description == description &&
                std::find(tried.begin(), tried.end(), g.address) == tried.end())
                return g.address;
        ::poll(nullptr, 0, 20);
    }
    return {};
}

// One attempt at joining through the player at `address`; on failure LastError tells
// whether it refused us (game not found, full) or went before it answered (unreachable).
bool TcpSession::JoinAt(const std::string& address, const std::string& player_name) {
    sockaddr_in addr{};
    if (!ParseAddress(address, &addr)) {
        last_error_ = kNetErrorGameNotFound;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Log("cannot reach " + address + ": " + std::strerror(errno));
        ::close(fd);
        last_error_ = kNetErrorHostUnreachable;
        return false;
    }
    // The others will connect to us here once the host has named us to them.
    if (listen_fd_ < 0 && !Listen()) {
        ::close(fd);
        last_error_ = kNetErrorHostUnreachable;
        return false;
    }
    SetNoDelay(fd);
    SetNonBlocking(fd);
    auto link = std::make_unique<Link>();
    link->fd = fd;
    link->player = kJoinLink;
    link->last_heard = link->last_sent = NowMs();
    RecordWriter hello;
    hello.WriteU32(kHelloMagic);
    hello.WriteBytes(Fixed(player_name, kPlayerNameSize));
    hello.WriteBytes(std::span(reinterpret_cast<const uint8_t*>(&listen_ip_), 4));
    hello.WriteU16(listen_port_);
    Enqueue(*link, BuildFrame(FrameKind::kHello, kNoPlayer, 0, hello.bytes()));
    links_.push_back(std::move(link));
    Log("asking the host at " + address + " to let us join");
    host_ = false;
    host_id_ = 0;
    own_id_ = 0xffff;
    last_error_ = 0;
    // Wait for the welcome (or the refusal) with the rest of the traffic.
    const uint32_t start = NowMs();
    while (own_id_ == 0xffff && !links_.empty() && NowMs() - start < kJoinWaitMs) {
        Pump();
        if (own_id_ == 0xffff) Wait(10);
    }
    if (own_id_ == 0xffff) {
        Log("no welcome from " + address);
        // A link that ended without a refusal is a host that went before it answered.
        const uint32_t error = last_error_ != 0 ? last_error_ : links_.empty() ? kNetErrorHostUnreachable : 0;
        End();
        last_error_ = error != 0 ? error : kNetErrorGameNotFound;
        return false;
    }
    return true;
}

bool TcpSession::PlayerIdRange(uint32_t* first, uint32_t* last, uint32_t* count) const {
    *first = *last = *count = 0;
    bool any = false;
    for (uint32_t id = 0; id < kMaxPlayers; ++id) {
        if (!present_[id]) continue;
        if (!any) *first = id;
        *last = id;
        ++*count;
        any = true;
    }
    return any && in_game_;
}

bool TcpSession::PlayerName(uint32_t id, std::string* name) const {
    if (id >= kMaxPlayers || !present_[id]) return false;
    *name = names_[id];
    return true;
}

bool TcpSession::ReadFlags(uint32_t* flags) const {
    if (!in_game_) return false;
    *flags = flags_;
    return true;
}

bool TcpSession::WriteFlags(uint32_t flags) {
    if (!in_game_ || !host_) return false;
    flags_ = flags;
    BroadcastRoster();  // a host that takes over must know them
    return true;
}

uint32_t TcpSession::MaxMessageSize() const { return kMaxDataBody; }

TcpSession::Link* TcpSession::LinkOf(int player) {
    for (auto& l : links_)
        if (l->player == player && !l->dead) return l.get();
    return nullptr;
}

bool TcpSession::Send(uint32_t to, std::span<const uint8_t> data) {
    if (!in_game_) {
        last_error_ = kNetErrorNotInGame;
        return false;
    }
    if (to >= kMaxPlayers || to == own_id_ || !present_[to] || data.empty() || data.size() > kMaxDataBody) {
        last_error_ = kNetErrorInvalidPlayer;
        return false;
    }
    // One of the two of a broken link leaves the game soon: what it would get is moot.
    if (unreached_[to]) return true;
    Link* link = LinkOf(static_cast<int>(to));
    if (!link) {
        last_error_ = kNetErrorNotConnected;
        return false;
    }
    Enqueue(*link, BuildFrame(FrameKind::kData, static_cast<uint8_t>(own_id_), static_cast<uint8_t>(to), data));
    if (!Flush(*link) || link->out_bytes > kMaxOutgoingBytes) {
        CloseLink(*link, "cannot send");
        last_error_ = kNetErrorNotConnected;
        return false;
    }
    return true;
}

bool TcpSession::Receive(uint32_t* from, std::vector<uint8_t>* data) {
    if (inbound_.empty()) {
        // What the last read brought has all been handed out: the caller's loop ends here,
        // and the next call reads again.
        if (std::exchange(handed_out_, false)) {
            DeliverEvents();
            return false;
        }
        Pump();
    }
    // A read while we slept left its events for now.
    DeliverEvents();
    if (inbound_.empty()) return false;
    handed_out_ = true;
    *from = inbound_.front().from;
    *data = std::move(inbound_.front().bytes);
    inbound_.pop_front();
    return true;
}

bool TcpSession::Wait(int ms) {
    if (!inbound_.empty() || !events_.empty()) return true;
    return PollSockets(std::max(0, std::min(ms, MsToNextDue(NowMs()))));
}

void TcpSession::ServeFor(int ms) {
    const uint32_t end = NowMs() + static_cast<uint32_t>(std::max(ms, 0));
    for (int32_t left = ms; left > 0; left = static_cast<int32_t>(end - NowMs())) {
        // So much waits to be taken that the players' links are not read: the rest of the
        // sleep is a plain one, and TCP holds what they send meanwhile.
        if (InboundFull()) {
            ::poll(nullptr, 0, left);
            return;
        }
        // What waits to be taken is no reason to wake: only the sockets and our own duties.
        if (PollSockets(std::min(left, MsToNextDue(NowMs()))) || MsToNextDue(NowMs()) == 0) Pump(false);
    }
}

// One poll of the listening socket and every connection, for what can be read and for what
// is due to be written; with no socket at all a plain sleep. True when any is ready.
bool TcpSession::PollSockets(int timeout_ms) {
    const uint32_t now = NowMs();
    poll_fds_.clear();
    if (listen_fd_ >= 0) poll_fds_.push_back({listen_fd_, POLLIN, 0});
    for (auto& l : links_) {
        if (l->fd < 0 || l->dead) continue;
        short events = l->connecting ? POLLOUT : POLLIN;
        // A held frame is no reason to wake before it is due: MsToNextDue counts it.
        if (!l->connecting && !l->out.empty() &&
            (l->out.front().due == 0 || static_cast<int32_t>(now - l->out.front().due) >= 0))
            events |= POLLOUT;
        poll_fds_.push_back({l->fd, events, 0});
    }
    return ::poll(poll_fds_.data(), poll_fds_.size(), std::max(0, timeout_ms)) > 0;
}

bool TcpSession::InboundFull() const { return inbound_.size() >= kMaxInbound; }

bool TcpSession::OwesFrames() const {
    for (const auto& l : links_)
        if (!l->dead && l->player >= 0 && !l->out.empty()) return true;
    return false;
}

// The milliseconds until the session has something to do of its own: a held frame to send,
// a keepalive, a peer that has been silent too long or a connection that owes its hello.
int TcpSession::MsToNextDue(uint32_t now) const {
    int next = kNothingDue;
    const auto until = [&](uint32_t at) { next = std::min(next, std::max(0, static_cast<int32_t>(at - now))); };
    for (const auto& l : links_) {
        if (l->dead) continue;
        if (l->fd >= 0 && !l->connecting && !l->out.empty() && l->out.front().due != 0) until(l->out.front().due);
        if (l->fd >= 0 && !l->connecting && l->player >= 0 && own_id_ != 0xffff)
            until(l->last_sent + silence_ms_ / 3 + 1);
        until(l->last_heard + silence_ms_ + 1);
        if (l->player == -1) until(l->opened + hello_wait_ms_ + 1);
    }
    for (const LostReport& r : lost_reports_) until(r.at + kLostReportWaitMs);
    return next;
}

void TcpSession::End() {
    // What we still owe the others goes out first, for a short while at most: a player that
    // leaves right after it sent would otherwise take its last messages with it, above all
    // those for a player whose link was not up yet. Nothing read meanwhile is handed out.
    const uint32_t start = NowMs();
    while (in_game_ && OwesFrames() && NowMs() - start < kLeaveLingerMs) {
        PollSockets(static_cast<int>(std::min<uint32_t>(10, kLeaveLingerMs - (NowMs() - start))));
        Pump(false);
    }
    for (auto& l : links_) {
        if (l->fd >= 0) {
            // What the peer sent and we never read would make the close a reset, and a reset
            // can take our own last frames from the peer before it reads them: send what
            // waits, read what came, and end our side with an orderly close.
            if (!l->dead) Flush(*l);
            uint8_t sink[4096];
            while (::recv(l->fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
            ::shutdown(l->fd, SHUT_WR);
            ::close(l->fd);
        }
        l->fd = -1;
    }
    links_.clear();
    events_.clear();
    inbound_.clear();
    StopListening();
    in_game_ = false;
    host_ = false;
    dropped_ = false;
    unreached_ = {};
    lost_reports_.clear();
    own_id_ = 0xffff;
    host_id_ = 0;
    present_ = {};
    address_.clear();
}

// No one finds or reaches us any more: the listener closes and our game's file goes.
void TcpSession::StopListening() {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    if (!game_file_.empty()) {
        std::error_code ec;
        std::filesystem::remove(game_file_, ec);
        game_file_.clear();
    }
}

// ---- the traffic ----

void TcpSession::Pump(bool deliver) {
    if (cut_player_ >= 0 && cut_requested) {
        cut_requested = 0;
        Log("the link to player " + std::to_string(cut_player_) + " is cut as asked");
        CutLink(static_cast<uint32_t>(cut_player_));
    }
    // One look at every socket tells which have something; the others cost nothing more.
    poll_fds_.clear();
    if (listen_fd_ >= 0) poll_fds_.push_back({listen_fd_, POLLIN, 0});
    const size_t first_link = poll_fds_.size();
    const size_t polled = links_.size();
    for (const auto& l : links_)
        poll_fds_.push_back({l->fd >= 0 && !l->dead ? l->fd : -1, static_cast<short>(l->connecting ? POLLOUT : POLLIN), 0});
    if (!poll_fds_.empty() && ::poll(poll_fds_.data(), poll_fds_.size(), 0) < 0)
        for (pollfd& p : poll_fds_) p.revents = 0;
    if (listen_fd_ >= 0 && (poll_fds_[0].revents & POLLIN)) Accept();
    const uint32_t now = NowMs();
    for (size_t i = 0; i < links_.size(); ++i) {
        Link& link = *links_[i];
        if (link.dead) continue;
        // A connection accepted or opened in this pump was not looked at: a read of it only
        // finds nothing, while its connect is best left for the next look.
        const short ready = i < polled ? poll_fds_[first_link + i].revents : static_cast<short>(link.connecting ? 0 : POLLIN);
        if (link.fd >= 0 && link.connecting && !(ready && FinishConnect(link))) {
            if (!link.dead && static_cast<int32_t>(now - link.last_heard) > static_cast<int32_t>(silence_ms_))
                CloseLink(link, "never connected");
            continue;
        }
        if (link.fd >= 0 && !link.connecting) {
            if (ready & (POLLIN | POLLHUP | POLLERR)) {
                if (link.player < 0 || !InboundFull()) {
                    if (!ReadLink(link)) continue;
                } else {
                    link.last_heard = NowMs();  // it speaks; we only do not listen yet
                }
            }
            // Said nothing for a while: say that we are still here.
            if (link.player >= 0 && own_id_ != 0xffff &&
                static_cast<int32_t>(now - link.last_sent) > static_cast<int32_t>(silence_ms_ / 3))
                Enqueue(link, BuildFrame(FrameKind::kAlive, static_cast<uint8_t>(own_id_),
                                         static_cast<uint8_t>(link.player), {}));
            if (!link.dead && !Flush(link)) CloseLink(link, "write failed");
        }
        // Reading may have heard the peer after `now` was taken. A connection the peer has not
        // made yet counts from the moment it was expected.
        if (!link.dead && static_cast<int32_t>(now - link.last_heard) > static_cast<int32_t>(silence_ms_))
            CloseLink(link, link.fd < 0 ? "never connected" : "silent too long");
        // A claim that waits for the roster is settled as soon as the host's roster comes.
        if (!link.dead && link.player == -1 &&
            static_cast<int32_t>(now - link.opened) > static_cast<int32_t>(hello_wait_ms_))
            CloseLink(link, link.claimed < 0 ? "said no hello" : "its claim was never settled");
    }
    SettleLostReports();
    links_.erase(std::remove_if(links_.begin(), links_.end(), [](const auto& l) { return l->dead; }), links_.end());
    if (deliver) DeliverEvents();
}

// Events go out after a read and before any message it brought, so that a handler that asks
// for the players sees them all and a message finds its sender known.
void TcpSession::DeliverEvents() {
    if (delivering_) return;
    delivering_ = true;
    while (!events_.empty()) {
        const auto [event, player] = events_.front();
        events_.pop_front();
        if (handler_) handler_(event, player);
    }
    delivering_ = false;
}

void TcpSession::Accept() {
    for (int n = 0; n < kMaxAcceptsPerPump; ++n) {
        const int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        SetNoDelay(fd);
        SetNonBlocking(fd);
        // Connections that owe their hello are few: the oldest makes room for the new one.
        Link* oldest = nullptr;
        size_t strangers = 0;
        for (auto& l : links_)
            if (!l->dead && l->player == -1) {
                ++strangers;
                if (!oldest || static_cast<int32_t>(l->opened - oldest->opened) < 0) oldest = l.get();
            }
        if (oldest && strangers >= kMaxStrangers) CloseLink(*oldest, "too many connections wait to say hello");
        auto link = std::make_unique<Link>();
        link->fd = fd;
        link->last_heard = link->last_sent = link->opened = NowMs();
        links_.push_back(std::move(link));
    }
}

// Called once the socket shows that our connect has ended, one way or the other.
bool TcpSession::FinishConnect(Link& link) {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(link.fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
        CloseLink(link, "cannot connect");
        return false;
    }
    link.connecting = false;
    return true;
}

// Reads a bounded amount and takes the frames as they come, so that the link holds at most
// a part of one frame unparsed (or what waits for a claim, up to its own bound).
bool TcpSession::ReadLink(Link& link) {
    uint8_t buffer[4096];
    size_t read = 0;
    while (read < kMaxReadPerPump && (link.player < 0 || !InboundFull())) {
        const ssize_t n = ::recv(link.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            read += static_cast<size_t>(n);
            link.in.insert(link.in.end(), buffer, buffer + n);
            link.last_heard = NowMs();
            if (!ParseBuffered(link)) return false;
            if (link.in.size() > kMaxPendingBytes) {
                CloseLink(link, "said too much before its claim was settled");
                return false;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        // What the peer sent before it went is taken first: a player that leaves often
        // writes its last frames and closes between two of our reads, and the others, which
        // read them in time, act on them.
        const char* why = n == 0 ? "closed by the peer" : "read failed";
        if (link.claimed < 0) ParseBuffered(link);
        CloseLink(link, why);
        return false;
    }
    return true;
}

// Takes the whole frames read so far; a connection whose claim waits for the roster keeps
// what follows its hello unread until the claim is settled.
bool TcpSession::ParseBuffered(Link& link) {
    size_t at = 0;
    while (!link.dead && link.claimed < 0) {
        Frame frame;
        size_t consumed = 0;
        const char* why = "";
        const FrameResult r = ParseFrame(std::span(link.in).subspan(at), &frame, &consumed, &why);
        if (r == FrameResult::kNeedMore) break;
        if (r == FrameResult::kBad) {
            CloseLink(link, why);
            return false;
        }
        at += consumed;
        if (r == FrameResult::kUnknown) {
            // Before its hello a connection has no game to keep: nothing it sends is skipped.
            if (link.player < 0) {
                CloseLink(link, std::string("before its hello: ") + why);
                return false;
            }
            if (!Refuse(link, why)) return false;
        } else if (!HandleFrame(link, frame)) {
            return false;
        }
    }
    if (!link.dead) link.in.erase(link.in.begin(), link.in.begin() + static_cast<std::ptrdiff_t>(at));
    return !link.dead;
}

// A refused frame of a player's link: logged within the link's limit; false when it was one
// too many and the link is closed.
bool TcpSession::Refuse(Link& link, const std::string& why) {
    const uint32_t now = NowMs();
    if (now - link.refusal_window_start >= kRefusalWindowMs) {
        link.refusal_window_start = now;
        link.refusals = 0;
    }
    LogLimited(link.log_limit, "frame refused: " + why);
    if (++link.refusals <= kMaxRefusals) return true;
    CloseLink(link, "too many refused frames");
    return false;
}

void TcpSession::LogLimited(LogLimit& limit, const std::string& text) {
    const uint32_t now = NowMs();
    if (now - limit.window_start >= kRefusalWindowMs || limit.logged == 0) {
        if (limit.suppressed > 0) Log(std::to_string(limit.suppressed) + " more lines like these were not logged");
        limit = {now, 0, 0};
    }
    if (limit.logged < kLoggedPerWindow) {
        ++limit.logged;
        Log(text);
    } else {
        ++limit.suppressed;
    }
}

bool TcpSession::HandleFrame(Link& link, const Frame& frame) {
    auto refuse = [&](const char* why) { return Refuse(link, why); };
    if (link.player == kJoinLink) return Joined(link, frame);
    if (link.player < 0) return Introduce(link, frame);
    if (frame.from != link.player) return refuse("sender is not the connection's player");
    switch (frame.kind) {
        case FrameKind::kData:
            if (own_id_ == 0xffff) return refuse("data before our welcome");
            if (frame.to >= kMaxPlayers || !present_[frame.to]) return refuse("addressee not in the game");
            if (frame.to != own_id_) return refuse("data not addressed to us");
            inbound_.push_back({frame.from, std::vector<uint8_t>(frame.body.begin(), frame.body.end())});
            return true;
        case FrameKind::kAlive: return true;
        case FrameKind::kWelcome:
        case FrameKind::kRefuse: return refuse("an answer to a hello we did not send");
        case FrameKind::kRoster: {
            if (host_ || static_cast<uint32_t>(link.player) != host_id_) return refuse("roster from a player that is not the host");
            Roster roster;
            if (!DecodeRoster(frame.body, &roster)) return refuse("roster does not decode");
            ApplyRoster(roster);
            return true;
        }
        case FrameKind::kLostLink: {
            const uint8_t lost = frame.body[0];
            if (!host_) return refuse("a broken link reported to a player that is not the host");
            if (lost >= kMaxPlayers || lost == frame.from) return refuse("a broken link to no other player");
            // One report of a pair waits at a time: a peer that repeats itself adds nothing.
            const bool waiting = std::any_of(lost_reports_.begin(), lost_reports_.end(), [&](const LostReport& r) {
                return r.reporter == frame.from && r.lost == lost;
            });
            if (present_[lost] && lost != own_id_ && !waiting) {
                Log("player " + std::to_string(frame.from) + " lost its link to player " + std::to_string(lost));
                lost_reports_.push_back({frame.from, lost, NowMs()});
            }
            return true;
        }
        case FrameKind::kDropped:
            if (frame.body[0] != own_id_) return refuse("another player's notice that the game goes on without it");
            Dropped();
            return false;
        case FrameKind::kHello:
        case FrameKind::kPeer: return refuse("a second hello");
    }
    return true;
}

// The host's answer to our hello, from whichever player hosts now.
bool TcpSession::Joined(Link& link, const Frame& frame) {
    if (frame.kind == FrameKind::kRefuse) {
        last_error_ = frame.body[0] == 3 ? kNetErrorGameFull : kNetErrorGameNotFound;
        CloseLink(link, "the host refused us");
        return false;
    }
    if (frame.kind != FrameKind::kWelcome || frame.from >= kMaxPlayers || frame.to != frame.body[0] ||
        frame.body[0] == frame.from || frame.body[0] >= kMaxPlayers) {
        CloseLink(link, "the host did not welcome us");
        return false;
    }
    RecordReader in(frame.body);
    uint8_t id = 0;
    in.ReadU8(&id);
    in.ReadFixedString(kGameNameSize, &game_name_);
    in.ReadFixedString(kDescriptionSize, &description_);
    in.ReadU32(&key_);
    own_id_ = id;
    host_id_ = frame.from;
    link.player = frame.from;
    present_[id] = true;
    ips_[id] = listen_ip_;
    ports_[id] = listen_port_;
    keys_[id] = key_;
    return true;
}

// The first frame of a connection made to us: a joiner's hello to the host, or a player's
// hello to a lower-numbered one.
bool TcpSession::Introduce(Link& link, const Frame& frame) {
    if (frame.kind == FrameKind::kHello && host_) return AdmitJoiner(link, frame);
    if (frame.kind != FrameKind::kPeer) {
        CloseLink(link, "spoke before its hello");
        return false;
    }
    RecordReader in(frame.body);
    uint32_t magic = 0;
    in.ReadU32(&magic);
    in.ReadU32(&link.claimed_key);
    if (magic != kHelloMagic || own_id_ == 0xffff || frame.to != own_id_ || frame.from >= kMaxPlayers) {
        CloseLink(link, "a hello not meant for us");
        return false;
    }
    link.claimed = frame.from;
    return ClaimPeer(link);
}

// A connection that shows a player id and key: it becomes that player's link when the
// roster gives the id that key and we expect that player's connection. A player the roster
// does not name yet may be one the host has just admitted: its claim waits for the roster.
bool TcpSession::ClaimPeer(Link& link) {
    const int id = link.claimed;
    const size_t i = static_cast<size_t>(id);
    if (!present_[i] && id >= next_id_ && !host_) return true;  // not named yet
    Link* expected = present_[i] ? LinkOf(id) : nullptr;
    if (!present_[i] || keys_[i] != link.claimed_key || static_cast<uint32_t>(id) <= own_id_ || !expected ||
        expected->fd >= 0) {
        CloseLink(link, "false claim: it claims player " + std::to_string(id) + ", an id it was not given");
        return false;
    }
    // What we sent that player meanwhile goes first, in order.
    link.out = std::move(expected->out);
    link.out_bytes = expected->out_bytes;
    expected->out.clear();
    expected->out_bytes = 0;
    expected->dead = true;
    link.player = id;
    link.claimed = -1;
    link.last_sent = NowMs();
    return true;
}

bool TcpSession::AdmitJoiner(Link& link, const Frame& frame) {
    RecordReader in(frame.body);
    uint32_t magic = 0, ip = 0;
    uint16_t port = 0;
    std::string name;
    in.ReadU32(&magic);
    in.ReadFixedString(kPlayerNameSize, &name);
    in.ReadBytes(reinterpret_cast<uint8_t*>(&ip), 4);
    in.ReadU16(&port);
    int players = 0;
    for (bool p : present_) players += p;
    const uint8_t reason = magic != kHelloMagic || port == 0 ? 1 : (flags_ & kGameFlagClosed) ? 2
                           : players >= max_players_ || next_id_ >= kMaxPlayers ? 3 : 0;
    if (reason != 0) {
        const uint8_t body[1] = {reason};
        Enqueue(link, BuildFrame(FrameKind::kRefuse, static_cast<uint8_t>(own_id_), kNoPlayer, body));
        Flush(link);
        CloseLink(link, "refused a joiner");
        return false;
    }
    const int id = next_id_++;
    const size_t i = static_cast<size_t>(id);
    link.player = id;
    names_[i] = name;
    present_[i] = true;
    ips_[i] = ip;
    ports_[i] = port;
    keys_[i] = NewKey();
    RecordWriter welcome;
    welcome.WriteU8(static_cast<uint8_t>(id));
    welcome.WriteBytes(Fixed(game_name_, kGameNameSize));
    welcome.WriteBytes(Fixed(description_, kDescriptionSize));
    welcome.WriteU32(keys_[i]);
    Enqueue(link, BuildFrame(FrameKind::kWelcome, static_cast<uint8_t>(own_id_), static_cast<uint8_t>(id), welcome.bytes()));
    BroadcastRoster();
    Event(kEventPlayerJoined, static_cast<uint32_t>(id));
    return true;
}

void TcpSession::Enqueue(Link& link, std::vector<uint8_t> frame) {
    uint32_t due = 0;
    link.last_sent = NowMs();
    if (delay_ms_ || jitter_ms_) {
        // A small generator of our own: the jitter needs no quality, only variety.
        jitter_state_ = jitter_state_ * 1103515245u + 12345u;
        due = NowMs() + delay_ms_ + (jitter_ms_ ? (jitter_state_ >> 16) % (jitter_ms_ + 1) : 0);
        if (!link.out.empty()) due = std::max(due, link.out.back().due);
    }
    link.out_bytes += frame.size();
    link.out.push_back({due, std::move(frame)});
}

bool TcpSession::Flush(Link& link) {
    const uint32_t now = NowMs();
    while (!link.out.empty() && link.fd >= 0 && !link.connecting) {
        Outgoing& o = link.out.front();
        if (o.due != 0 && static_cast<int32_t>(now - o.due) < 0) break;
        const ssize_t n = ::send(link.fd, o.bytes.data(), o.bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EINTR) continue;
            return false;
        }
        link.out_bytes -= static_cast<size_t>(n);
        if (static_cast<size_t>(n) < o.bytes.size()) {
            o.bytes.erase(o.bytes.begin(), o.bytes.begin() + n);
            break;
        }
        link.out.pop_front();
    }
    return true;
}

void TcpSession::CloseLink(Link& link, const std::string& why) {
    if (link.dead) return;
    if (link.fd >= 0) ::close(link.fd);
    link.fd = -1;
    link.dead = true;
    link.out.clear();
    link.out_bytes = 0;
    if (link.log_limit.suppressed > 0)
        Log(std::to_string(link.log_limit.suppressed) + " more refusals of this connection were not logged");
    const std::string text = "connection to player " + std::to_string(link.player) + " closed: " + why;
    // Strangers may come by the thousand: their farewells share one limit.
    if (link.player == -1)
        LogLimited(stranger_log_, text);
    else
        Log(text);
    if (link.player >= 0 && link.player < kMaxPlayers) LinkBroke(static_cast<uint32_t>(link.player));
}

// The link to a player ended. For the host, and when the player hosts, that player has
// left. Any other link may have broken alone while both players stay: the host hears of it
// and, when both still reach it a moment later, the game goes on without the higher-
// numbered one, so that every player that stays reaches every other.
void TcpSession::LinkBroke(uint32_t player) {
    if (host_ || own_id_ == 0xffff || dropped_ || player == host_id_ || !present_[player] ||
        static_cast<int>(player) == gone_reading_ || !LinkOf(static_cast<int>(host_id_))) {
        PlayerGone(player);
        return;
    }
    unreached_[player] = true;
    ReportLost(player);
}

void TcpSession::ReportLost(uint32_t player) {
    Link* host = LinkOf(static_cast<int>(host_id_));
    if (!host) return;
    Log("lost the link to player " + std::to_string(player) + ": the host decides");
    const uint8_t body[1] = {static_cast<uint8_t>(player)};
    Enqueue(*host, BuildFrame(FrameKind::kLostLink, static_cast<uint8_t>(own_id_), static_cast<uint8_t>(host_id_), body));
    if (!Flush(*host)) CloseLink(*host, "write failed");
}

void TcpSession::SettleLostReports() {
    const uint32_t now = NowMs();
    while (!lost_reports_.empty() && static_cast<int32_t>(now - lost_reports_.front().at) >= static_cast<int32_t>(kLostReportWaitMs)) {
        const LostReport r = lost_reports_.front();
        lost_reports_.erase(lost_reports_.begin());
        if (!host_ || !present_[r.reporter] || !present_[r.lost]) continue;
        const uint32_t out = std::max(r.reporter, r.lost);
        Log("players " + std::to_string(r.reporter) + " and " + std::to_string(r.lost) +
            " no longer reach each other: the game goes on without player " + std::to_string(out));
        PlayerGone(out);
    }
}

void TcpSession::CutLink(uint32_t player) {
    if (Link* link = LinkOf(static_cast<int>(player)); link && link->fd >= 0) CloseLink(*link, "cut");
}

// The host let us go: the others no longer take our messages, so this player is out of the
// game as one whose connection was lost.
void TcpSession::Dropped() {
    if (dropped_) return;
    dropped_ = true;
    Log("the game goes on without us");
    DebugOutput("Connection Lost\r\n");
    for (auto& l : links_) {
        if (l->fd >= 0) ::close(l->fd);
        l->fd = -1;
        l->dead = true;
        l->out.clear();
        l->out_bytes = 0;
    }
    StopListening();
    host_ = false;
    present_ = {};
    present_[own_id_] = true;
    unreached_ = {};
    lost_reports_.clear();
    Event(kEventPlayerLeft, own_id_);
}

// A player that left: its slot goes, everyone hears of it once, and when it hosted, the
// lowest-numbered player that remains hosts from now on.
void TcpSession::PlayerGone(uint32_t player) {
    if (player >= kMaxPlayers || player == own_id_ || !present_[player]) return;
    // What the player sent on its own link before it went is taken first: the host's word
    // that it left can come before we read that link. Its end there (an orderly close) then
    // finishes the player here.
    if (Link* own = LinkOf(static_cast<int>(player)); own && own->fd >= 0 && !own->connecting) {
        gone_reading_ = static_cast<int>(player);
        ReadLink(*own);
        gone_reading_ = -1;
        if (!present_[player]) return;
    }
    present_[player] = false;
    unreached_[player] = false;
    if (Link* other = LinkOf(static_cast<int>(player))) {
        // It may still think itself in the game (its link to another broke): it is told, and
        // the close is an orderly one after what it sent us is read, so that the notice
        // reaches it.
        if (other->fd >= 0 && !other->connecting) {
            const uint8_t body[1] = {static_cast<uint8_t>(player)};
            Enqueue(*other, BuildFrame(FrameKind::kDropped, static_cast<uint8_t>(own_id_), static_cast<uint8_t>(player), body));
            if (Flush(*other)) {
                uint8_t sink[4096];
                while (::recv(other->fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                }
                ::shutdown(other->fd, SHUT_WR);
            }
        }
        CloseLink(*other, "its player left");
    }
    Event(kEventPlayerLeft, player);
    if (host_) {
        BroadcastRoster();
        return;
    }
    if (player != host_id_ || own_id_ == 0xffff) return;
    for (uint32_t id = 0; id < kMaxPlayers; ++id)
        if (present_[id]) {
            host_id_ = id;
            break;
        }
    Log("the host left: player " + std::to_string(host_id_) + " hosts now");
    if (host_id_ == own_id_) {
        BecomeHost(player);
        return;
    }
    for (uint32_t id = 0; id < kMaxPlayers; ++id)
        if (unreached_[id] && present_[id]) ReportLost(id);
}

void TcpSession::BecomeHost(uint32_t departed) {
    host_ = true;
    // The players we lost our links to stay out: we cannot reach them.
    for (uint32_t id = 0; id < kMaxPlayers; ++id)
        if (unreached_[id] && present_[id]) PlayerGone(id);
    max_players_ = kMaxPlayers;
    // The departed host's file would send joiners to nobody.
    const std::string old_file = RendezvousFolder() + "game-" + std::to_string(ports_[departed]) + ".txt";
    std::string data;
    if (ReadWholeFile(old_file, &data) &&
        data.find("\n" + AddressText(ips_[departed], ports_[departed]) + "\n") != std::string::npos) {
        std::error_code ec;
        std::filesystem::remove(old_file, ec);
    }
    WriteGameFile();
    BroadcastRoster();
}

void TcpSession::BroadcastRoster() {
    Roster roster;
    roster.flags = flags_;
    roster.next_id = static_cast<uint8_t>(next_id_);
    for (uint8_t id = 0; id < kMaxPlayers; ++id)
        if (present_[id]) roster.players.push_back({id, names_[id], {ips_[id], ports_[id]}, keys_[id]});
    const std::vector<uint8_t> body = EncodeRoster(roster);
    for (auto& l : links_)
        if (!l->dead && l->player >= 0)
            Enqueue(*l, BuildFrame(FrameKind::kRoster, static_cast<uint8_t>(own_id_), static_cast<uint8_t>(l->player), body));
}

void TcpSession::ApplyRoster(const Roster& roster) {
    std::array<bool, 4> now{};
    flags_ = roster.flags;
    next_id_ = roster.next_id;
    for (const RosterEntry& e : roster.players) {
        now[e.id] = true;
        names_[e.id] = e.name;
        if (e.id == own_id_) continue;
        ips_[e.id] = e.address.ip;
        ports_[e.id] = e.address.port;
        keys_[e.id] = e.key;
    }
    for (uint32_t id = 0; id < kMaxPlayers; ++id) {
        if (id == own_id_) continue;
        if (now[id] && !present_[id]) {
            present_[id] = true;
            Event(kEventPlayerJoined, id);
            LinkTo(id);
        } else if (!now[id] && present_[id]) {
            PlayerGone(id);
        }
    }
    // Connections whose claims waited for this roster.
    for (size_t i = 0; i < links_.size(); ++i) {
        Link& l = *links_[i];
        if (!l.dead && l.claimed >= 0 && (present_[static_cast<size_t>(l.claimed)] || l.claimed < next_id_) &&
            ClaimPeer(l))
            ParseBuffered(l);
    }
}

// A player newly in the roster: we connect to it when it is the lower-numbered of the two,
// else we wait for its connection. Either way what we send it waits in its link.
void TcpSession::LinkTo(uint32_t player) {
    if (LinkOf(static_cast<int>(player))) return;
    auto link = std::make_unique<Link>();
    link->player = static_cast<int>(player);
    link->last_heard = link->last_sent = NowMs();
    if (player < own_id_) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = ips_[player];
        addr.sin_port = htons(ports_[player]);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0) {
            SetNoDelay(fd);
            SetNonBlocking(fd);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 || errno == EINPROGRESS) {
                link->fd = fd;
                link->connecting = true;
            } else {
                Log("cannot reach player " + std::to_string(player) + ": " + std::strerror(errno));
                ::close(fd);
            }
        }
        RecordWriter hello;
        hello.WriteU32(kHelloMagic);
        hello.WriteU32(key_);
        Enqueue(*link, BuildFrame(FrameKind::kPeer, static_cast<uint8_t>(own_id_), static_cast<uint8_t>(player), hello.bytes()));
    }
    const bool unreachable = player < own_id_ && link->fd < 0;
    links_.push_back(std::move(link));
    Link& added = *links_.back();
    if (unreachable) {
        CloseLink(added, "cannot connect");
        return;
    }
    // A connection on this machine is mostly made at once: the hello goes now, not at the
    // next pump, so that the player knows this link before either of us could send or leave.
    if (added.connecting) {
        pollfd p{added.fd, POLLOUT, 0};
        if (::poll(&p, 1, 0) > 0 && FinishConnect(added) && !Flush(added)) CloseLink(added, "write failed");
    }
}

void TcpSession::Event(int event, uint32_t player) { events_.push_back({event, player}); }

}  // namespace qorse::platform
