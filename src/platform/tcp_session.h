#pragma once
// Our stand-in for the network library the Tarn provider was written against: a list of
// providers (one of them TCP/IP), games that a host creates and others join by address,
// players with ids and names, and messages between players. It runs over TCP on the main
// thread: the host listens, every joiner holds one connection to it, and the host relays
// the messages between joiners (a star, so a message reaches its addressee in order). Player
// ids are dense in join order (the host is 0) and stay with their player until it leaves.
//
// Everything is non-blocking and happens inside the calls: Receive reads what is waiting,
// relays, writes what is due and delivers the player events (2 joined, 3 left) to the
// handler before it returns. A connection that closes, errors, sends a frame that cannot be
// followed or stays silent too long is a player that left.
//
// Games are found through a folder (QORSE_NET_DIR, else "qorse-net" in the temporary
// folder): the host puts a small file there with its game's name, description and address
// and takes it away when the game ends. The host listens on the loopback address (or
// QORSE_NET_ADDRESS) at a port the system picks.
//
// For tests, QORSE_NET_DELAY="MS[:JITTER]" holds every frame this process sends for MS plus
// up to JITTER milliseconds (in order), and QORSE_NET_SILENCE_MS sets how long a peer may
// say nothing (30000 by default).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qorse::platform {

struct NetProvider {
    uint32_t id = 0;
    std::string name;
};

struct NetGameEntry {
    uint32_t id = 0;  // index in the list found
    std::string name;
    std::string description;
    std::string address;  // "a.b.c.d:port"
};

// The library's error codes that our stand-in gives.
inline constexpr uint32_t kNetErrorNotConnected = 2250;
inline constexpr uint32_t kNetErrorGameFull = 0x85100067;
inline constexpr uint32_t kNetErrorGameNotFound = 0x85100068;
inline constexpr uint32_t kNetErrorInvalidPlayer = 0x8510006A;
inline constexpr uint32_t kNetErrorNotInGame = 0x85100070;
inline constexpr uint32_t kNetErrorBadProvider = 1204;
inline constexpr uint32_t kNetErrorHostUnreachable = 1232;

inline constexpr uint32_t kGameFlagClosed = 8;
inline constexpr int kEventPlayerJoined = 2;
inline constexpr int kEventPlayerLeft = 3;

class TcpSession {
public:
    using EventHandler = std::function<void(int event, uint32_t player_id)>;

    TcpSession();
    ~TcpSession();
    TcpSession(const TcpSession&) = delete;
    TcpSession& operator=(const TcpSession&) = delete;

    // The providers, in list order: the loopback TCP/IP one first, then names that only
    // stand for the serial, parallel and modem transports (they never initialise).
    static std::vector<NetProvider> Providers();
    bool InitProvider(uint32_t provider_id);

    // Hosts a game for at most `max_players`; this player's id is 0.
    bool CreateGame(const std::string& name, const std::string& description, int max_players,
                    const std::string& player_name, uint32_t* player_id);
    // The games whose hosts left their file in the folder.
    std::vector<NetGameEntry> ListGames();
    // Joins the game at the address; waits at most a few seconds for the host's answer.
    bool JoinGame(const std::string& address, const std::string& player_name, uint32_t* player_id);
    // The range of ids of the players present; false when there are none.
    bool PlayerIdRange(uint32_t* first, uint32_t* last, uint32_t* count) const;
    bool PlayerName(uint32_t id, std::string* name) const;
    bool ReadFlags(uint32_t* flags) const;
    bool WriteFlags(uint32_t flags);
    uint32_t MaxMessageSize() const;

    // Queues a message for a player and writes what can be written; false (LastError says
    // why) when that player is not connected.
    bool Send(uint32_t to, std::span<const uint8_t> data);
    uint32_t LastError() const { return last_error_; }
    // One waiting message: true with its sender and bytes; false when none is waiting.
    bool Receive(uint32_t* from, std::vector<uint8_t>* data);
    // Waits at most `ms` for traffic.
    void Wait(int ms);
    void SetEventHandler(EventHandler handler) { handler_ = std::move(handler); }

    // Leaves the game (the host's file goes) and closes every connection.
    void End();
    bool InGame() const { return in_game_; }
    bool IsHost() const { return host_; }
    uint32_t OwnId() const { return own_id_; }
    // The host's listening address, "a.b.c.d:port"; empty when not hosting.
    const std::string& Address() const { return address_; }

private:
    struct Outgoing {
        uint32_t due = 0;
        std::vector<uint8_t> bytes;
    };
    struct Link {
        int fd = -1;
        int player = -1;  // -1 until the host has welcomed it
        std::vector<uint8_t> in;
        std::deque<Outgoing> out;
        size_t out_bytes = 0;
        uint32_t last_heard = 0;
    };
    struct Inbound {
        uint32_t from;
        std::vector<uint8_t> bytes;
    };

    void Pump();
    void Accept();
    bool ReadLink(Link& link);
    bool HandleFrame(Link& link, const struct Frame& frame);
    void Enqueue(Link& link, std::vector<uint8_t> frame);
    bool Flush(Link& link);
    void CloseLink(Link& link, const char* why);
    void BroadcastRoster();
    void ApplyRoster(const std::vector<struct RosterEntry>& roster);
    void Event(int event, uint32_t player);
    Link* LinkOf(int player);
    std::string GameFilePath() const;

    bool host_ = false;
    bool in_game_ = false;
    bool provider_ready_ = false;
    int listen_fd_ = -1;
    uint32_t own_id_ = 0xffff;
    int max_players_ = 4;
    int next_id_ = 1;
    uint32_t flags_ = 0;
    uint32_t last_error_ = 0;
    std::string address_;
    std::string game_file_;
    std::array<std::string, 4> names_{};
    std::array<bool, 4> present_{};
    std::vector<std::unique_ptr<Link>> links_;
    std::deque<Inbound> inbound_;
    std::deque<std::pair<int, uint32_t>> events_;
    EventHandler handler_;
    uint32_t delay_ms_ = 0;
    uint32_t jitter_ms_ = 0;
    uint32_t jitter_state_ = 1;
    uint32_t silence_ms_ = 30000;
    bool delivering_ = false;
};

}  // namespace qorse::platform
