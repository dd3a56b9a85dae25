// Our service library of the online service: it pairs two to four players of this machine
// into one game and carries messages between them. Each player that initialises takes the
// first free place in the meeting folder (QORSE_VELD_DIR, else "veld" in QORSE_NET_DIR, else
// "qorse-veld" in the temporary folder) with its name (QORSE_VELD_NAME, else "Player" and
// its place) and the port it listens on (loopback only); the game runs once all the places
// that QORSE_VELD_PLAYERS asks for (2 by default) are taken, place 0 hosting. A file "lost"
// in the folder ends every player's connection to the service, as a lost connection would.
//
// The status query is asked from the game's monitor thread while the game's main thread
// sends and receives: every entry takes the one lock.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxPlayers = 4;
constexpr uint32_t kMaxMessage = 4096;
constexpr size_t kMaxBuffered = 1u << 20;

struct Connection {
    int fd = -1;
    std::vector<uint8_t> in;
};

struct Service {
    std::mutex mu;
    bool initialised = false;
    bool running = false;
    std::string folder;
    int players = 2;
    int me = -1;
    int listen_fd = -1;
    uint16_t port = 0;
    std::array<std::string, kMaxPlayers> names{};
    std::array<uint16_t, kMaxPlayers> ports{};
    std::array<int, kMaxPlayers> out{-1, -1, -1, -1};
    std::vector<Connection> incoming;
    std::array<std::deque<std::vector<uint8_t>>, kMaxPlayers> messages{};
};

Service& S() {
    static Service s;
    return s;
}

std::string Folder() {
    if (const char* d = std::getenv("QORSE_VELD_DIR"); d && *d) return std::string(d) + "/";
    if (const char* d = std::getenv("QORSE_NET_DIR"); d && *d) return std::string(d) + "/veld/";
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/qorse-veld/";
}

bool ReadPlace(const std::string& folder, int k, std::string* name, uint16_t* port) {
    char path[512];
    std::snprintf(path, sizeof path, "%splace-%d.txt", folder.c_str(), k);
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char text[128] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    char* nl = std::strchr(text, '\n');
    if (!nl) return false;
    *nl = 0;
    const long p = std::strtol(nl + 1, nullptr, 10);
    if (p < 1 || p > 65535 || std::strlen(text) > 40) return false;
    *name = text;
    *port = static_cast<uint16_t>(p);
    return true;
}

bool Lost(const Service& s) {
    struct stat st;
    return ::stat((s.folder + "lost").c_str(), &st) == 0;
}

// Every place is taken: the names and ports are known from now on.
bool CheckRunning(Service& s) {
    if (s.running) return true;
    for (int k = 0; k < s.players; ++k)
        if (!ReadPlace(s.folder, k, &s.names[static_cast<size_t>(k)], &s.ports[static_cast<size_t>(k)])) return false;
    s.running = true;
    return true;
}

void Accept(Service& s) {
    for (;;) {
        const int fd = ::accept(s.listen_fd, nullptr, nullptr);
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        s.incoming.push_back({fd, {}});
    }
}

// Reads what arrived; a frame is a u32 length, the u32 sender and the bytes.
void Pump(Service& s) {
    if (s.listen_fd < 0) return;
    Accept(s);
    for (Connection& c : s.incoming) {
        if (c.fd < 0) continue;
        uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::read(c.fd, buf, sizeof buf);
            if (n > 0) {
                c.in.insert(c.in.end(), buf, buf + n);
                if (c.in.size() <= kMaxBuffered) continue;
                // A sender that floods: its connection goes.
                c.in.clear();
            }
            if (n > 0 || n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                ::close(c.fd);
                c.fd = -1;
            }
            break;
        }
        while (c.in.size() >= 8) {
            uint32_t length = 0, sender = 0;
            std::memcpy(&length, c.in.data(), 4);
            std::memcpy(&sender, c.in.data() + 4, 4);
            if (length > kMaxMessage || sender >= kMaxPlayers) {
                c.in.clear();
                if (c.fd >= 0) ::close(c.fd);
                c.fd = -1;
                break;
            }
            if (c.in.size() < 8 + length) break;
            s.messages[sender].emplace_back(c.in.begin() + 8, c.in.begin() + 8 + length);
            c.in.erase(c.in.begin(), c.in.begin() + 8 + length);
        }
    }
}

bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

EXPORT int InitializeDLL(const char* address, int first, int second) {
    (void)address;
    (void)first;
    (void)second;
    Service& s = S();
    std::lock_guard lock(s.mu);
    if (s.initialised) return 1;
    s.folder = Folder();
    ::mkdir(s.folder.c_str(), 0700);
    if (const char* v = std::getenv("QORSE_VELD_PLAYERS"); v && *v) s.players = std::atoi(v);
    if (s.players < 2 || s.players > kMaxPlayers) return 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    s.listen_fd = fd;
    s.port = ntohs(addr.sin_port);
    // The first free place: a lock file taken alone, then the place's file written whole.
    for (int k = 0; k < s.players && s.me < 0; ++k) {
        const std::string lock_file = s.folder + "place-" + std::to_string(k) + ".lock";
        const int lf = ::open(lock_file.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (lf < 0) continue;
        ::close(lf);
        s.me = k;
    }
    if (s.me < 0) {
        ::close(s.listen_fd);
        s.listen_fd = -1;
        return 0;
    }
    std::string name = "Player " + std::to_string(s.me + 1);
    if (const char* n = std::getenv("QORSE_VELD_NAME"); n && *n) name = std::string(n).substr(0, 23);
    const std::string place = s.folder + "place-" + std::to_string(s.me) + ".txt";
    const std::string text = name + "\n" + std::to_string(s.port) + "\n";
    if (std::FILE* f = std::fopen((place + ".new").c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::rename((place + ".new").c_str(), place.c_str());
    }
    s.initialised = true;
    return 1;
}

EXPORT int CloseDLL() {
    Service& s = S();
    std::lock_guard lock(s.mu);
    if (s.listen_fd >= 0) ::close(s.listen_fd);
    s.listen_fd = -1;
    for (int& fd : s.out)
        if (fd >= 0) ::close(fd), fd = -1;
    for (Connection& c : s.incoming)
        if (c.fd >= 0) ::close(c.fd);
    s.incoming.clear();
    s.initialised = false;
    s.running = false;
    s.me = -1;
    return 1;
}

EXPORT int CheckGameConnectStatus() {
    Service& s = S();
    std::lock_guard lock(s.mu);
    if (!s.initialised || Lost(s)) return -1;
    return CheckRunning(s) ? 1 : 0;
}

EXPORT int GameClose() {
    Service& s = S();
    std::lock_guard lock(s.mu);
    s.running = false;
    return 1;
}

EXPORT int GetNumberOfPlayers() {
    Service& s = S();
    std::lock_guard lock(s.mu);
    return s.initialised && CheckRunning(s) ? s.players : 0;
}

EXPORT int GetMyPlayerNumber() {
    Service& s = S();
    std::lock_guard lock(s.mu);
    return s.me;
}

EXPORT int GetPlayerXName(char* buffer, int player) {
    Service& s = S();
    std::lock_guard lock(s.mu);
    if (!buffer || !s.initialised || !CheckRunning(s) || player < 0 || player >= s.players) return 0;
    std::snprintf(buffer, 512, "%s", s.names[static_cast<size_t>(player)].c_str());
    return 1;
}

// The player's address: this machine's loopback address, lowest byte first as a.b.c.d.
EXPORT int GetUDPPlayerData(int player, unsigned char* out) {
    Service& s = S();
    std::lock_guard lock(s.mu);
    if (!out || !s.initialised || !CheckRunning(s) || player < 0 || player >= s.players) return 0;
    const unsigned char address[4] = {127, 0, 0, 1};
    std::memcpy(out, address, 4);
    return 1;
}

EXPORT int SendTCPPointMessage(int player, const char* data, int length) {
    Service& s = S();
    std::lock_guard lock(s.mu);
    if (!s.initialised || !CheckRunning(s) || Lost(s) || player < 0 || player >= s.players || player == s.me ||
        !data || length <= 0 || static_cast<uint32_t>(length) > kMaxMessage)
        return 0;
    int& fd = s.out[static_cast<size_t>(player)];
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(s.ports[static_cast<size_t>(player)]);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (fd >= 0) ::close(fd);
            fd = -1;
            return 0;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    uint8_t head[8];
    const uint32_t n = static_cast<uint32_t>(length), from = static_cast<uint32_t>(s.me);
    std::memcpy(head, &n, 4);
    std::memcpy(head + 4, &from, 4);
    if (!WriteAll(fd, head, 8) || !WriteAll(fd, reinterpret_cast<const uint8_t*>(data), n)) {
        ::close(fd);
        fd = -1;
        return 0;
    }
    return 1;
}

EXPORT int SendTCPMessage(const char* data, int length) {
    int sent = 0;
    for (int p = 0; p < kMaxPlayers; ++p)
        if (p != GetMyPlayerNumber()) sent += SendTCPPointMessage(p, data, length);
    return sent;
}

// Nonzero when nothing waits.
EXPORT int CheckForAnyTCPMessage() {
    Service& s = S();
    std::lock_guard lock(s.mu);
    Pump(s);
    for (const auto& q : s.messages)
        if (!q.empty()) return 0;
    return 1;
}

// The length of the first message waiting from the player; 0 when none.
EXPORT int PeekForTCPMessage(char* buffer, int size, int player) {
    (void)buffer;
    (void)size;
    Service& s = S();
    std::lock_guard lock(s.mu);
    if (player < 0 || player >= kMaxPlayers) return 0;
    Pump(s);
    const auto& q = s.messages[static_cast<size_t>(player)];
    return q.empty() ? 0 : static_cast<int>(q.front().size());
}

EXPORT int RecvTCPMessage(char* buffer, int length, int player) {
    Service& s = S();
    std::lock_guard lock(s.mu);
    if (!buffer || player < 0 || player >= kMaxPlayers) return 0;
    auto& q = s.messages[static_cast<size_t>(player)];
    if (q.empty() || static_cast<int>(q.front().size()) > length) return 0;
    const int n = static_cast<int>(q.front().size());
    std::memcpy(buffer, q.front().data(), q.front().size());
    q.pop_front();
    return n;
}

// Bound by the game and never called; they answer as a service with nothing to tell.
EXPORT int GetGameOption(int) { return 0; }
EXPORT int TellMeGameMessReceived() { return 0; }
EXPORT int FreeGameMessageBuffer(void*) { return 1; }
EXPORT int PingTime(int) { return 0; }
EXPORT int TellMeSpecialChatReceived() { return 0; }
EXPORT int TellMePlayerLeftGame() { return 0; }
