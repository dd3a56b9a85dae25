#pragma once
// Our stand-in for the session library and its lobby that the DirectPlay provider and the
// lobby stub were written against. It offers the calls they make, with the results they
// test, and no more:
//
// - the service providers (one TCP/IP, one serial, one modem without a provider GUID), and a
//   session object made for one of them;
// - the lobby: connection settings handed to a program it starts (in a file whose name the
//   program finds in QORSE_LOBBY_SETTINGS: a program started otherwise is not lobbied), a
//   session opened from the settings (hosted, or joined at an address), the addresses, and
//   the applications registered in the machine settings, started and watched until they end;
// - a session: players with ids and names, player data that every member of the session
//   sees, the sessions that hosts offer, guaranteed messages between players and the system
//   messages of players that come and go.
//
// A session is carried by our TCP stand-in (platform/tcp_session.h), so a session outlives
// its host as a game there does. A host leaves a file of its session's description in the
// meeting folder (QORSE_NET_DIR) beside the TCP stand-in's game file; a joiner finds the
// session at its address there. Everything runs on the calling thread, inside the calls.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qorse::platform {

class TcpSession;

// Results, with the library's numbers.
inline constexpr uint32_t DP_OK = 0;
inline constexpr uint32_t DPERR_GENERIC = 0x80004005;
inline constexpr uint32_t DPERR_OUTOFMEMORY = 0x8007000E;
inline constexpr uint32_t DPERR_INVALIDPARAMS = 0x80070057;
inline constexpr uint32_t DPERR_ALREADYINITIALIZED = 0x88770005;
inline constexpr uint32_t DPERR_BUFFERTOOSMALL = 0x8877001E;
inline constexpr uint32_t DPERR_INVALIDOBJECT = 0x88770082;
inline constexpr uint32_t DPERR_INVALIDPLAYER = 0x88770096;
inline constexpr uint32_t DPERR_NOCONNECTION = 0x887700AA;
inline constexpr uint32_t DPERR_NOMESSAGES = 0x887700BE;
inline constexpr uint32_t DPERR_UNAVAILABLE = 0x887700FA;
inline constexpr uint32_t DPERR_CANTCREATEPROCESS = 0x887703F2;
inline constexpr uint32_t DPERR_UNKNOWNAPPLICATION = 0x8877041A;
inline constexpr uint32_t DPERR_NOTLOBBIED = 0x8877042E;

inline constexpr uint32_t DPLCONNECTION_JOINSESSION = 1;
inline constexpr uint32_t DPLCONNECTION_CREATESESSION = 2;
inline constexpr uint32_t DPSESSION_MIGRATEHOST = 0x4;
inline constexpr uint32_t DPSESSION_KEEPALIVE = 0x40;
inline constexpr uint32_t DPENUMSESSIONS_AVAILABLE = 1;
inline constexpr uint32_t DPESC_TIMEDOUT = 1;
inline constexpr uint32_t DPSEND_GUARANTEED = 1;
inline constexpr uint32_t DPSEND_OPENSTREAM = 8;
inline constexpr uint32_t DPRECEIVE_ALL = 1;
inline constexpr uint32_t DPGET_REMOTE = 0;
inline constexpr uint32_t DPSET_REMOTE = 0;
inline constexpr uint32_t DPID_SYSMSG = 0;
inline constexpr uint32_t DPSYS_CREATEPLAYERORGROUP = 3;
inline constexpr uint32_t DPSYS_DESTROYPLAYERORGROUP = 5;
inline constexpr uint32_t DPLMSG_SYSTEM = 1;
inline constexpr uint32_t DPLSYS_APPTERMINATED = 4;
// The largest message a player sends; one frame of the TCP stand-in holds it with its kind.
inline constexpr uint32_t kDirectPlayMaxMessage = 260;

struct Guid {
    std::array<uint8_t, 16> bytes{};
    bool operator==(const Guid&) const = default;
    bool IsNull() const { return *this == Guid{}; }
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    std::string Text() const;
    static std::optional<Guid> Parse(std::string_view text);
};

// The TCP/IP provider's GUID and the address data type of an internet address.
extern const Guid DPSPGUID_TCPIP;
extern const Guid DPAID_INet;

struct DpName {
    uint32_t size = 16;  // stored as the caller gave it, never checked
    std::string short_name, long_name;
};

struct DpSessionDesc {
    uint32_t size = 80;
    uint32_t flags = 0;
    Guid instance, application;
    uint32_t max_players = 0, current_players = 0;
    std::string session_name;
    uint32_t user1 = 0, user2 = 0;
};

// What a lobby hands a program it starts.
struct DpLobbyConnection {
    uint32_t size = 40;
    uint32_t flags = 0;
    std::optional<DpSessionDesc> session;
    std::optional<DpName> player_name;
    Guid service_provider;
    std::vector<uint8_t> address;
};
std::vector<uint8_t> EncodeConnection(const DpLobbyConnection& c);
bool DecodeConnection(std::span<const uint8_t> bytes, DpLobbyConnection* out);

// One player's part of a session.
class DirectPlaySession {
public:
    DirectPlaySession();
    ~DirectPlaySession();
    DirectPlaySession(const DirectPlaySession&) = delete;
    DirectPlaySession& operator=(const DirectPlaySession&) = delete;

    // This computer's player: it hosts the session or joins it (the lobby's Connect said
    // which); at most one per session. Ids are 4 or more, never 0 or 0xffff.
    uint32_t CreatePlayer(uint32_t* id, const DpName& name);
    uint32_t DestroyPlayer(uint32_t id);
    // Calls back each player of the session with its id and name, lowest id first.
    uint32_t EnumPlayers(const std::function<bool(uint32_t id, const DpName& name)>& callback);
    // The player's data: the size query (out null) answers DPERR_BUFFERTOOSMALL with the
    // size; a player with no data has size 0.
    uint32_t GetPlayerData(uint32_t id, std::vector<uint8_t>* out, uint32_t* size, uint32_t flags);
    // Sets the data of any player of the session; every member sees it.
    uint32_t SetPlayerData(uint32_t id, std::span<const uint8_t> data, uint32_t flags);
    // The sessions of the application that hosts offer, then one call that says the time is
    // up (flags DPESC_TIMEDOUT, no description); a callback that answers false stops.
    uint32_t EnumSessions(const DpSessionDesc& wanted, uint32_t timeout_ms,
                          const std::function<bool(const DpSessionDesc* desc, uint32_t* timeout, uint32_t flags)>& callback,
                          uint32_t flags);
    uint32_t Send(uint32_t from, uint32_t to, uint32_t flags, std::span<const uint8_t> data);
    // The next message for this computer's player: a player's (from its id) or a system
    // message (from DPID_SYSMSG: a u32 type and the u32 id of the player it is about).
    // *size holds the buffer's size; DPERR_BUFFERTOOSMALL with the size needed leaves the
    // message waiting; DPERR_NOMESSAGES when none waits.
    uint32_t Receive(uint32_t* from, uint32_t* to, uint32_t flags, uint8_t* buffer, uint32_t* size);
    // Waits at most `ms` for a message; true when one waits.
    bool WaitForMessage(int ms);
    // Sleeps `ms` while the session's links are served; what arrives waits for Receive.
    void ServeFor(int ms);
    uint32_t Close();

    // What the lobby's Connect sets up.
    void Open(const DpLobbyConnection& settings, std::string host_address);
    bool IsOpen() const { return open_; }

private:
    struct Inbound {
        uint32_t from = 0;
        std::vector<uint8_t> bytes;
    };
    void Pump();
    void OnTcpEvent(int event, uint32_t tcp_id);
    void ShareAllPlayerData(uint32_t tcp_id);
    void SendPlayerData(uint32_t tcp_id, uint32_t player, std::span<const uint8_t> data);
    bool WriteSessionFile();
    void RemoveSessionFile();

    std::unique_ptr<TcpSession> tcp_;
    bool open_ = false;
    bool hosting_ = false;
    DpSessionDesc desc_;
    std::string host_address_;  // "a.b.c.d" of the host to join
    std::string session_file_;
    uint32_t own_id_ = 0;
    std::array<std::vector<uint8_t>, 4> player_data_{};
    std::deque<Inbound> inbound_;
    std::vector<uint32_t> share_with_;  // joined players that are to get the player data
};

// The object made for one service provider; it gives the session interface.
class DirectPlay {
public:
    explicit DirectPlay(const Guid& provider) : provider_(provider) {}
    uint32_t QueryInterface(std::unique_ptr<DirectPlaySession>* out);
    const Guid& provider() const { return provider_; }

private:
    Guid provider_;
};

// The providers in list order; a provider without a GUID is called back with null. The
// callback answers false to stop.
uint32_t DirectPlayEnumerate(const std::function<bool(const Guid* guid, const std::string& name)>& callback);
// DPERR_UNAVAILABLE for a provider that is not in the list or cannot carry a session.
uint32_t DirectPlayCreate(const Guid& provider, std::unique_ptr<DirectPlay>* out);

class DirectPlayLobby {
public:
    DirectPlayLobby();
    ~DirectPlayLobby();
    DirectPlayLobby(const DirectPlayLobby&) = delete;
    DirectPlayLobby& operator=(const DirectPlayLobby&) = delete;

    // The settings for the application (0: this program). The size query (out null)
    // answers DPERR_BUFFERTOOSMALL with the size when this program was started by a lobby,
    // DPERR_NOTLOBBIED otherwise; a read with a size below it answers DPERR_BUFFERTOOSMALL.
    uint32_t GetConnectionSettings(uint32_t app_id, DpLobbyConnection* out, uint32_t* size);
    uint32_t SetConnectionSettings(uint32_t flags, uint32_t app_id, const DpLobbyConnection& settings);
    // Opens the session that this program's settings describe: hosted (CREATESESSION) or
    // joined at their address (JOINSESSION).
    uint32_t Connect(uint32_t flags, std::unique_ptr<DirectPlaySession>* out);
    // An address of the data type from its text; the size query (buffer null, or *size too
    // small) answers DPERR_BUFFERTOOSMALL with the size.
    uint32_t CreateAddress(const Guid& provider, const Guid& data_type, std::string_view text, uint8_t* buffer,
                           uint32_t* size);
    // Starts the registered application that the settings' session names (its Path, File,
    // CommandLine and CurrentDirectory in the machine settings, below
    // "Software\Microsoft\DirectPlay\Applications") with the settings handed over.
    uint32_t RunApplication(uint32_t flags, uint32_t* app_id, const DpLobbyConnection& settings);
    // A message from a started application; the system message DPLSYS_APPTERMINATED (a u32)
    // once it has ended. DPERR_NOMESSAGES when none waits.
    uint32_t ReceiveLobbyMessage(uint32_t flags, uint32_t app_id, uint32_t* message_flags, uint8_t* buffer,
                                 uint32_t* size);

private:
    struct Started {
        uint32_t app_id = 0;
        int pid = 0;
        std::string settings_file;
        bool ended = false;
    };
    std::optional<DpLobbyConnection> own_;
    bool own_read_ = false;
    std::vector<Started> started_;
    uint32_t next_app_id_ = 1;
};

uint32_t DirectPlayLobbyCreate(std::unique_ptr<DirectPlayLobby>* out);

// The key of the registered applications, and the environment entry that names the settings
// file of a program a lobby started.
inline constexpr const char* kDirectPlayApplicationsKey = "Software\\Microsoft\\DirectPlay\\Applications";
inline constexpr const char* kLobbySettingsVariable = "QORSE_LOBBY_SETTINGS";

}  // namespace qorse::platform
