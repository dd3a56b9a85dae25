#pragma once
// The identifier that tells this computer apart from the others of a network game: a random
// 128-bit GUID (version 4), kept as its 16 bytes in memory order (the first three fields
// little-endian, as the configuration file and the wire carry it).

#include <array>
#include <cstdint>

namespace qorse::platform {

using MachineId = std::array<uint8_t, 16>;

// A new identifier from the system's random source, never from a seeded generator: two
// computers (or two instances on one computer) must never draw the same one. False when the
// source cannot be read; *out is then all zero.
bool NewMachineId(MachineId* out);

}  // namespace qorse::platform
