#pragma once
// The frames of the TCP stand-in for the network library: a 16-bit little-endian length of
// what follows, then a kind byte, the sender's and the addressee's player ids, and a body
// whose size the kind fixes (a data frame carries one game message of at most 261 bytes).
// Every frame that arrives goes through ParseFrame before any field of it is used.
// Addresses travel as four IPv4 bytes in network order and a little-endian port.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qorse::platform {

inline constexpr size_t kFrameHeaderSize = 5;  // length (2), kind, from, to
inline constexpr size_t kMaxDataBody = 261;
inline constexpr size_t kPlayerNameSize = 25;
inline constexpr size_t kGameNameSize = 31;
inline constexpr size_t kDescriptionSize = 48;
inline constexpr int kMaxPlayers = 4;
inline constexpr uint8_t kNoPlayer = 0xff;  // the sender of a joiner's first frame
inline constexpr uint32_t kHelloMagic = 0x31544e51;  // "QNT1"

enum class FrameKind : uint8_t {
    kHello = 1,    // joiner -> host: magic, player name, the joiner's listening address
    kWelcome = 2,  // host -> joiner: the joiner's player id, game name, description, its key
    kRefuse = 3,   // host -> joiner: why the game cannot be joined
    kRoster = 4,   // host -> everyone: game flags, next id, the players present (see below)
    kData = 5,     // a message between two players, on the link between them
    kPeer = 6,     // player -> a lower-numbered player: magic, the sender's key
    kAlive = 7,    // nothing to say for a while, but still there (empty body)
    kLostLink = 8,  // player -> host: our link to the player named (1 byte) broke
    kDropped = 9,   // the game goes on without the addressee (1 byte: its id)
};

inline constexpr size_t kHelloBodySize = 4 + kPlayerNameSize + 6;
inline constexpr size_t kWelcomeBodySize = 1 + kGameNameSize + kDescriptionSize + 4;
inline constexpr size_t kPeerBodySize = 8;

struct Frame {
    FrameKind kind{};
    uint8_t from = 0;
    uint8_t to = 0;
    std::span<const uint8_t> body;
};

enum class FrameResult {
    kNeedMore,   // the bytes do not hold a whole frame yet
    kFrame,      // a frame, `consumed` bytes long
    kUnknown,    // a whole frame of an unknown kind or a wrong body size: skip `consumed` bytes
    kBad,        // a length no frame can have: the stream cannot be followed further
};

// Looks at the start of `bytes`. `why` names what was wrong for the two refusals.
FrameResult ParseFrame(std::span<const uint8_t> bytes, Frame* out, size_t* consumed, const char** why);

// A whole frame; the body must fit its kind (the caller builds only such bodies).
std::vector<uint8_t> BuildFrame(FrameKind kind, uint8_t from, uint8_t to, std::span<const uint8_t> body);

// A player's listening address; `ip` holds the four bytes as they stand in a sockaddr_in.
struct NetAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
};

// Every player learns from the roster where the others listen and the key each of them
// must show when it connects, so that no connection takes a player id it was not given.
struct RosterEntry {
    uint8_t id = 0;
    std::string name;
    NetAddress address;
    uint32_t key = 0;
};
// What a new host needs to go on with the game: its flags and the id the next joiner gets
// (ids are never given twice, even after their players left).
struct Roster {
    uint32_t flags = 0;
    uint8_t next_id = 1;
    std::vector<RosterEntry> players;
};
// False for a roster body that does not decode: a count outside 1..4, an id twice or above
// 3, a next id not above every id, or a port 0.
bool DecodeRoster(std::span<const uint8_t> body, Roster* out);
std::vector<uint8_t> EncodeRoster(const Roster& roster);

}  // namespace qorse::platform
