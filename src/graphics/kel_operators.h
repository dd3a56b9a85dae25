#pragma once
// Script operators of kels and kel players: loading kel files into the graphic pool with one
// of the built-in sequence-name lists (`kel`, `unitkel`, `uniticonkel`, `flagkel`), replacing
// a kel's file, its hotspots, playing it in place through an animator (`playkel`,
// `drawkelframe`), and creating and steering pool kel players. They act on the graphic pool
// of the host App's display; without one every handle is refused.

#include <span>

#include "script/interpreter.h"

namespace qorse {

class Kel;

// The built-in logical sequence names, each list ended by a null pointer: 22 of units, 37 of
// unit icons, 6 of flags.
extern const char* const kUnitSequenceNames[];
extern const char* const kUnitIconSequenceNames[];
extern const char* const kFlagSequenceNames[];
inline constexpr int kUnitSequenceNameCount = 22;
inline constexpr int kUnitIconSequenceNameCount = 37;
inline constexpr int kFlagSequenceNameCount = 6;

// After `replacekel` loaded (or failed to load) a kel's file, the users of the kel outside
// the pool (map objects) are told through the host App's kel-users service, so that they look
// their frames up again; the pool's own players are refreshed in any case. `playkel` waits
// between its steps through the platform clock.

std::span<const OperatorEntry> KelOperators();

}  // namespace qorse
