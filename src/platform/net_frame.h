#pragma once
// The frames of the TCP stand-in for the network library: a 16-bit little-endian length of
// what follows, then a kind byte, the sender's and the addressee's player ids, and a body
// whose size the kind fixes (a data frame carries one game message of at most 261 bytes).
// Every frame that arrives goes through ParseFrame before any field of it is used.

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
    kHello = 1,    // joiner -> host: magic, player name
    kWelcome = 2,  // host -> joiner: the joiner's player id, game name, description
    kRefuse = 3,   // host -> joiner: why the game cannot be joined
    kRoster = 4,   // host -> everyone: the players present, by id with their names
    kData = 5,     // a message between two players, relayed by the host
};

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

struct RosterEntry {
    uint8_t id = 0;
    std::string name;
};
// False for a roster body that does not decode: a count outside 1..4, an id twice or above 3.
bool DecodeRoster(std::span<const uint8_t> body, std::vector<RosterEntry>* out);
std::vector<uint8_t> EncodeRoster(std::span<const RosterEntry> players);

}  // namespace qorse::platform
