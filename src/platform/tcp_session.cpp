#include "platform/tcp_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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
constexpr size_t kMaxGameFileBytes = 512;
constexpr int kMaxGameFiles = 64;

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
    silence_ms_ = EnvMs("QORSE_NET_SILENCE_MS", silence_ms_);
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

bool TcpSession::CreateGame(const std::string& name, const std::string& description, int max_players,
                            const std::string& player_name, uint32_t* player_id) {
    if (!provider_ready_ || in_game_) {
        last_error_ = kNetErrorBadProvider;
        return false;
    }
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
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    address_ = std::string(text) + ":" + std::to_string(ntohs(addr.sin_port));
    listen_fd_ = fd;
    host_ = true;
    in_game_ = true;
    own_id_ = 0;
    next_id_ = 1;
    max_players_ = std::clamp(max_players, 1, kMaxPlayers);
    names_ = {};
    present_ = {};
    names_[0] = player_name.substr(0, kPlayerNameSize - 1);
    present_[0] = true;
    *player_id = 0;

    // The game's file for those who look for games.
    std::error_code ec;
    std::filesystem::create_directories(RendezvousFolder(), ec);
    game_file_ = RendezvousFolder() + "game-" + std::to_string(ntohs(addr.sin_port)) + ".txt";
    std::ofstream file(game_file_, std::ios::binary | std::ios::trunc);
    file << name.substr(0, kGameNameSize - 1) << '\n'
         << description.substr(0, kDescriptionSize - 1) << '\n'
         << address_ << '\n';
    if (!file) Log("cannot write " + game_file_);
    Log("hosting " + address_);
    return true;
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
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Log("cannot reach " + address + ": " + std::strerror(errno));
        ::close(fd);
        last_error_ = kNetErrorHostUnreachable;
        return false;
    }
    SetNoDelay(fd);
    SetNonBlocking(fd);
    auto link = std::make_unique<Link>();
    link->fd = fd;
    link->player = 0;
    link->last_heard = NowMs();
    RecordWriter hello;
    hello.WriteU32(kHelloMagic);
    hello.WriteBytes(Fixed(player_name, kPlayerNameSize));
    Enqueue(*link, BuildFrame(FrameKind::kHello, kNoPlayer, 0, hello.bytes()));
    links_.push_back(std::move(link));
    host_ = false;
    own_id_ = 0xffff;
    // Wait for the welcome (or the refusal) with the rest of the traffic.
    const uint32_t start = NowMs();
    while (own_id_ == 0xffff && !links_.empty() && NowMs() - start < kJoinWaitMs) {
        Pump();
        if (own_id_ == 0xffff) Wait(10);
    }
    if (own_id_ == 0xffff) {
        Log("no welcome from " + address);
        for (auto& l : links_) CloseLink(*l, "join failed");
        links_.clear();
        events_.clear();
        if (last_error_ == 0) last_error_ = kNetErrorGameNotFound;
        return false;
    }
    in_game_ = true;
    *player_id = own_id_;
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
    return true;
}

uint32_t TcpSession::MaxMessageSize() const { return kMaxDataBody; }

TcpSession::Link* TcpSession::LinkOf(int player) {
    if (!host_) return links_.empty() || links_[0]->fd < 0 ? nullptr : links_[0].get();
    for (auto& l : links_)
        if (l->player == player && l->fd >= 0) return l.get();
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
    Pump();
    if (inbound_.empty()) return false;
    *from = inbound_.front().from;
    *data = std::move(inbound_.front().bytes);
    inbound_.pop_front();
    return true;
}

void TcpSession::Wait(int ms) {
    std::vector<pollfd> fds;
    if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
    for (auto& l : links_)
        if (l->fd >= 0) fds.push_back({l->fd, static_cast<short>(POLLIN | (l->out.empty() ? 0 : POLLOUT)), 0});
    if (fds.empty()) return;
    ::poll(fds.data(), fds.size(), std::max(0, ms));
}

void TcpSession::End() {
    for (auto& l : links_) CloseLink(*l, "session ended");
    links_.clear();
    events_.clear();
    inbound_.clear();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    if (!game_file_.empty()) {
        std::error_code ec;
        std::filesystem::remove(game_file_, ec);
        game_file_.clear();
    }
    in_game_ = false;
    host_ = false;
    own_id_ = 0xffff;
    present_ = {};
    address_.clear();
}

// ---- the traffic ----

void TcpSession::Pump() {
    if (host_) Accept();
    const uint32_t now = NowMs();
    for (size_t i = 0; i < links_.size(); ++i) {
        Link& link = *links_[i];
        if (link.fd < 0) continue;
        if (!ReadLink(link)) continue;
        if (link.fd >= 0 && !Flush(link)) CloseLink(link, "write failed");
        // Reading may have heard the peer after `now` was taken.
        if (link.fd >= 0 && static_cast<int32_t>(now - link.last_heard) > static_cast<int32_t>(silence_ms_))
            CloseLink(link, "silent too long");
    }
    links_.erase(std::remove_if(links_.begin(), links_.end(), [](const auto& l) { return l->fd < 0; }),
                 links_.end());
    // Events go out last, so that a handler that asks for the players sees them all.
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
    for (;;) {
        const int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        SetNoDelay(fd);
        SetNonBlocking(fd);
        auto link = std::make_unique<Link>();
        link->fd = fd;
        link->last_heard = NowMs();
        links_.push_back(std::move(link));
    }
}

bool TcpSession::ReadLink(Link& link) {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(link.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            link.in.insert(link.in.end(), buffer, buffer + n);
            link.last_heard = NowMs();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        CloseLink(link, n == 0 ? "closed by the peer" : "read failed");
        return false;
    }
    size_t at = 0;
    while (link.fd >= 0) {
        Frame frame;
        size_t consumed = 0;
        const char* why = "";
        const FrameResult r = ParseFrame(std::span(link.in).subspan(at), &frame, &consumed, &why);
        if (r == FrameResult::kNeedMore) break;
        if (r == FrameResult::kBad) {
            CloseLink(link, why);
            return false;
        }
        if (r == FrameResult::kUnknown)
            Log(std::string("frame refused: ") + why);
        else if (!HandleFrame(link, frame))
            return false;
        at += consumed;
    }
    if (link.fd >= 0) link.in.erase(link.in.begin(), link.in.begin() + static_cast<std::ptrdiff_t>(at));
    return link.fd >= 0;
}

bool TcpSession::HandleFrame(Link& link, const Frame& frame) {
    auto refuse = [](const char* why) {
        Log(std::string("frame refused: ") + why);
        return true;
    };
    if (host_) {
        if (link.player < 0) {
            if (frame.kind != FrameKind::kHello) {
                CloseLink(link, "spoke before its hello");
                return false;
            }
            RecordReader in(frame.body);
            uint32_t magic = 0;
            std::string name;
            in.ReadU32(&magic);
            in.ReadFixedString(kPlayerNameSize, &name);
            int players = 0;
            for (bool p : present_) players += p;
            const uint8_t reason = magic != kHelloMagic ? 1 : (flags_ & kGameFlagClosed) ? 2
                                   : players >= max_players_ || next_id_ >= kMaxPlayers ? 3 : 0;
            if (reason != 0) {
                const uint8_t body[1] = {reason};
                Enqueue(link, BuildFrame(FrameKind::kRefuse, 0, kNoPlayer, body));
                Flush(link);
                CloseLink(link, "refused a joiner");
                return false;
            }
            const int id = next_id_++;
            link.player = id;
            names_[static_cast<size_t>(id)] = name;
            present_[static_cast<size_t>(id)] = true;
            RecordWriter welcome;
            welcome.WriteU8(static_cast<uint8_t>(id));
            std::string game_name, description;
            {
                std::string data;
                if (ReadWholeFile(game_file_, &data)) {
                    std::istringstream lines(data);
                    std::getline(lines, game_name);
                    std::getline(lines, description);
                }
            }
            welcome.WriteBytes(Fixed(game_name, kGameNameSize));
            welcome.WriteBytes(Fixed(description, kDescriptionSize));
            Enqueue(link, BuildFrame(FrameKind::kWelcome, 0, static_cast<uint8_t>(id), welcome.bytes()));
            BroadcastRoster();
            Event(kEventPlayerJoined, static_cast<uint32_t>(id));
            return true;
        }
        if (frame.kind != FrameKind::kData) return refuse("only data after the hello");
        if (frame.from != link.player) return refuse("sender is not the connection's player");
        if (frame.to == 0) {
            inbound_.push_back({frame.from, std::vector<uint8_t>(frame.body.begin(), frame.body.end())});
            return true;
        }
        if (frame.to >= kMaxPlayers || !present_[frame.to]) return refuse("addressee not in the game");
        if (Link* target = LinkOf(frame.to)) {
            Enqueue(*target, BuildFrame(FrameKind::kData, frame.from, frame.to, frame.body));
        }
        return true;
    }
    // A joiner hears only the host, which speaks for itself and relays for the others.
    switch (frame.kind) {
        case FrameKind::kWelcome: {
            if (own_id_ != 0xffff || frame.body[0] == 0 || frame.body[0] >= kMaxPlayers)
                return refuse("unexpected welcome");
            own_id_ = frame.body[0];
            return true;
        }
        case FrameKind::kRefuse:
            last_error_ = frame.body[0] == 3 ? kNetErrorGameFull : kNetErrorGameNotFound;
            CloseLink(link, "the host refused us");
            return false;
        case FrameKind::kRoster: {
            std::vector<RosterEntry> roster;
            if (!DecodeRoster(frame.body, &roster)) return refuse("roster does not decode");
            ApplyRoster(roster);
            return true;
        }
        case FrameKind::kData:
            if (own_id_ == 0xffff || frame.to != own_id_) return refuse("data not addressed to us");
            if (frame.from >= kMaxPlayers || frame.from == own_id_ || !present_[frame.from])
                return refuse("sender not in the game");
            inbound_.push_back({frame.from, std::vector<uint8_t>(frame.body.begin(), frame.body.end())});
            return true;
        case FrameKind::kHello: return refuse("a hello to a joiner");
    }
    return true;
}

void TcpSession::Enqueue(Link& link, std::vector<uint8_t> frame) {
    uint32_t due = 0;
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
    while (!link.out.empty() && link.fd >= 0) {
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

void TcpSession::CloseLink(Link& link, const char* why) {
    if (link.fd < 0) return;
    ::close(link.fd);
    link.fd = -1;
    link.out.clear();
    link.out_bytes = 0;
    Log(std::string("connection to player ") + std::to_string(link.player) + " closed: " + why);
    if (host_) {
        if (link.player >= 1 && link.player < kMaxPlayers && present_[static_cast<size_t>(link.player)]) {
            present_[static_cast<size_t>(link.player)] = false;
            BroadcastRoster();
            Event(kEventPlayerLeft, static_cast<uint32_t>(link.player));
        }
        return;
    }
    // A joiner that loses the host loses everyone it reached through the host.
    for (uint32_t id = 0; id < kMaxPlayers; ++id)
        if (present_[id] && id != own_id_) {
            present_[id] = false;
            Event(kEventPlayerLeft, id);
        }
}

void TcpSession::BroadcastRoster() {
    std::vector<RosterEntry> roster;
    for (uint8_t id = 0; id < kMaxPlayers; ++id)
        if (present_[id]) roster.push_back({id, names_[id]});
    const std::vector<uint8_t> body = EncodeRoster(roster);
    for (auto& l : links_)
        if (l->fd >= 0 && l->player >= 1) Enqueue(*l, BuildFrame(FrameKind::kRoster, 0, static_cast<uint8_t>(l->player), body));
}

void TcpSession::ApplyRoster(const std::vector<RosterEntry>& roster) {
    std::array<bool, 4> now{};
    for (const RosterEntry& e : roster) {
        now[e.id] = true;
        names_[e.id] = e.name;
    }
    for (uint32_t id = 0; id < kMaxPlayers; ++id) {
        if (now[id] && !present_[id]) Event(kEventPlayerJoined, id);
        if (!now[id] && present_[id]) Event(kEventPlayerLeft, id);
    }
    present_ = now;
}

void TcpSession::Event(int event, uint32_t player) { events_.push_back({event, player}); }

}  // namespace qorse::platform
