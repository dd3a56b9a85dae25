#pragma once
// Our stand-in for the network library the Tarn provider was written against: a list of
// providers (one of them TCP/IP), games that a host creates and others join by address,
// players with ids and names, and messages between players. It runs over TCP on the main
// thread. Every player listens; a joiner says hello to the host, which gives it an id (dense
// in join order, the host's is 0; an id stays with its player and is never given again), a
// key, and a roster of the players with their listening addresses and keys. Every pair of
// players holds one connection of its own, opened by the higher-numbered one, which shows
// its key: a message goes straight to its addressee and stays in order on that link. What
// is sent to a player whose link is not up yet waits for it.
//
// So the game outlives its host: when the host leaves, the lowest-numbered remaining player
// becomes the host (it takes joiners and keeps the roster from then on) and the links
// between the others are not touched, so nothing they sent each other is lost or reordered.
// A joiner whose host leaves before it answers joins the next host, found by its file. A
// link between two players that breaks while the host still reaches both is told to the
// host, which lets the higher-numbered of the two go a moment later (unless one left
// meanwhile) and tells it so: that player is out of the game, as one whose connection was
// lost, and every player that stays reaches every other.
//
// Everything is non-blocking and happens inside the calls: Receive reads what is waiting,
// writes what is due and delivers the player events (2 joined, 3 left) to the handler
// before it returns. A connection that closes, errors, sends a frame that cannot be
// followed or stays silent too long is a player that left; a link with nothing to say sends
// a keepalive now and then. Wait sleeps on the sockets until one of them has something or
// the session has something due (a held frame, a keepalive), so a caller that waits for
// traffic uses no processor meanwhile. A player that leaves first writes, for a moment at
// most, what it still owes the others; a link it opens says who it is at once.
//
// A peer cannot make us hold more than it is owed: a link keeps at most a few frames
// unparsed (a claim that waits for the roster a little more), a pump reads a bounded amount
// from each link, a connection that has not said hello is closed at its first frame that is
// no hello, when it stays silent a few seconds or when too many others wait, and a player's
// link is closed after too many refused frames. Refusals are logged a few at a time per
// connection, and the rest counted.
//
// Games are found through a folder (QORSE_NET_DIR, else "qorse-net" in the temporary
// folder): the host puts a small file there with its game's name, description and address
// and takes it away when the game ends (a new host replaces the file of the one that left).
// Players listen on the loopback address (or QORSE_NET_ADDRESS) at a port the system picks.
//
// For tests, QORSE_NET_DELAY="MS[:JITTER]" holds every frame this process sends for MS plus
// up to JITTER milliseconds (in order), and QORSE_NET_SILENCE_MS sets how long a peer may
// say nothing (30000 by default; a connection owes its hello for 5000 at most).
// QORSE_NET_CUT=PLAYER makes SIGUSR1 cut this process's link to that player as CutLink does,
// so that a test of separate processes can break one link of a running game.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct pollfd;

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
    // Joins the game at the address; waits at most a few seconds for the host's answer. A
    // host that leaves before it answers is followed to the game's next host, found by its
    // file.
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
    // One waiting message: true with its sender and bytes; false when none is waiting. The
    // sockets are read when nothing read before is waiting, and once what one read brought
    // has been handed out a call answers false before reading again, so that a caller that
    // takes messages until there are none stops even while a peer floods.
    bool Receive(uint32_t* from, std::vector<uint8_t>* data);
    // Waits at most `ms` for traffic, or less when something of ours is due; true when
    // something is ready to be read, written or delivered.
    bool Wait(int ms);
    // Sleeps `ms` while the connections are served: what they have is read, answered and
    // written as it comes, and nothing is handed to the caller (messages and player events
    // wait for the next Receive), so that the others hear from us while a script sleeps.
    void ServeFor(int ms);
    void SetEventHandler(EventHandler handler) { handler_ = std::move(handler); }

    // Leaves the game (the host's file goes) and closes every connection.
    void End();
    // Breaks the link to a player as a failed cable would: both ends see it end. For tests of
    // a game whose links fail one by one.
    void CutLink(uint32_t player);
    bool InGame() const { return in_game_; }
    bool IsHost() const { return host_; }
    uint32_t OwnId() const { return own_id_; }
    // This player's listening address, "a.b.c.d:port"; empty when not in a game.
    const std::string& Address() const { return address_; }
    // The player that hosts now; 0xffff when not in a game.
    uint32_t HostId() const { return own_id_ != 0xffff ? host_id_ : 0xffff; }

private:
    struct Outgoing {
        uint32_t due = 0;
        std::vector<uint8_t> bytes;
    };
    // Lets a few lines through in each window of time and counts the rest, which the next
    // line that gets through names.
    struct LogLimit {
        uint32_t window_start = 0;
        int logged = 0;
        int suppressed = 0;
    };
    struct Link {
        int fd = -1;          // -1 while the peer's connection is awaited
        int player = -1;      // -1 for a connection that has not shown who it is
        bool connecting = false;  // our connect has not completed yet
        bool dead = false;
        int claimed = -1;     // an id shown with a key that the roster cannot check yet
        uint32_t claimed_key = 0;
        std::vector<uint8_t> in;
        std::deque<Outgoing> out;
        size_t out_bytes = 0;
        uint32_t last_heard = 0;
        uint32_t last_sent = 0;
        uint32_t opened = 0;  // when we accepted it: a connection must say hello soon
        uint32_t refusal_window_start = 0;
        int refusals = 0;     // refused frames in the current window
        LogLimit log_limit;
    };
    struct Inbound {
        uint32_t from;
        std::vector<uint8_t> bytes;
    };

    bool Listen();
    bool JoinAt(const std::string& address, const std::string& player_name);
    std::string FindNewHost(const std::string& name, const std::string& description,
                            const std::vector<std::string>& tried);
    void Pump(bool deliver = true);
    void DeliverEvents();
    void Accept();
    int MsToNextDue(uint32_t now) const;
    bool PollSockets(int timeout_ms);
    bool InboundFull() const;
    // Some player's link still holds frames for it.
    bool OwesFrames() const;
    bool Refuse(Link& link, const std::string& why);
    void LogLimited(LogLimit& limit, const std::string& text);
    bool FinishConnect(Link& link);
    bool ReadLink(Link& link);
    bool ParseBuffered(Link& link);
    bool HandleFrame(Link& link, const struct Frame& frame);
    bool Joined(Link& link, const struct Frame& frame);
    bool Introduce(Link& link, const struct Frame& frame);
    bool AdmitJoiner(Link& link, const struct Frame& frame);
    bool ClaimPeer(Link& link);
    void Enqueue(Link& link, std::vector<uint8_t> frame);
    bool Flush(Link& link);
    void CloseLink(Link& link, const std::string& why);
    void LinkBroke(uint32_t player);
    void ReportLost(uint32_t player);
    void SettleLostReports();
    void Dropped();
    void PlayerGone(uint32_t player);
    void BecomeHost(uint32_t departed);
    void WriteGameFile();
    void StopListening();
    void BroadcastRoster();
    void ApplyRoster(const struct Roster& roster);
    void LinkTo(uint32_t player);
    void Event(int event, uint32_t player);
    Link* LinkOf(int player);

    bool host_ = false;
    bool in_game_ = false;
    bool provider_ready_ = false;
    int listen_fd_ = -1;
    uint32_t own_id_ = 0xffff;
    uint32_t host_id_ = 0;
    uint32_t key_ = 0;
    int max_players_ = 4;
    int next_id_ = 1;
    uint32_t flags_ = 0;
    uint32_t last_error_ = 0;
    std::string address_;
    uint32_t listen_ip_ = 0;
    uint16_t listen_port_ = 0;
    std::string game_name_;
    std::string description_;
    std::string game_file_;
    std::array<std::string, 4> names_{};
    std::array<bool, 4> present_{};
    std::array<uint32_t, 4> ips_{};
    std::array<uint16_t, 4> ports_{};
    std::array<uint32_t, 4> keys_{};
    // Players whose link to us broke while the host still names them: the host decides which
    // of the two the game goes on without, and what we send them meanwhile is dropped.
    std::array<bool, 4> unreached_{};
    struct LostReport {
        uint32_t reporter;
        uint32_t lost;
        uint32_t at;
    };
    std::vector<LostReport> lost_reports_;  // the host's, settled a moment after they came
    bool dropped_ = false;  // the game went on without us
    int gone_reading_ = -1;  // the player whose last frames PlayerGone is reading
    std::vector<std::unique_ptr<Link>> links_;
    std::deque<Inbound> inbound_;
    std::deque<std::pair<int, uint32_t>> events_;
    EventHandler handler_;
    uint32_t delay_ms_ = 0;
    uint32_t jitter_ms_ = 0;
    uint32_t jitter_state_ = 1;
    uint32_t silence_ms_ = 30000;
    int cut_player_ = -1;  // QORSE_NET_CUT's player, -1 without it
    uint32_t hello_wait_ms_ = 5000;
    bool delivering_ = false;
    std::vector<::pollfd> poll_fds_;  // reused by every pump and wait
    bool handed_out_ = false;  // Receive handed out messages since its last read
    LogLimit stranger_log_;    // for connections that have not said who they are
};

}  // namespace qorse::platform
