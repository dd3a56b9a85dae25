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

// Told after `replacekel` loaded (or failed to load) a kel's file, so that the users of the
// kel outside the pool (map objects) look their frames up again; the pool's own players are
// refreshed in any case.
extern void (*RefreshKelUsers)(const Kel* kel);

// How `playkel` waits between its steps; the platform's sleep unless a test replaces it.
extern void (*KelPlaySleep)(int32_t milliseconds);

std::span<const OperatorEntry> KelOperators();

}  // namespace qorse
