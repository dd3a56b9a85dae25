#pragma once
// The players' section of a save game: for each player that is active or has sworn fealty,
// its index and its record, then the index -1, then the leader unit types of players 0..7.
// The save-game file writes and reads it under its tag; the Game's Version is the format of
// the file being read.

#include <cstdint>

#include "state/game_state.h"

namespace qorse {

class Game;
class RecordReader;
class RecordWriter;

// 1.
int SavePlayersSection(Game& game, RecordWriter& out);
// Read and checked whole before any player changes: an index outside 0..15 ("error loading
// players"), a record that does not read ("error loading player") or a section cut short
// is refused with its line in the debug output, 0, and the players and the reader's position
// as they were. Otherwise every player's active bit is cleared, the listed players take their
// records, and players 0..7 that are not active take the leader unit types that follow.
int LoadPlayersSection(Game& game, RecordReader& in);

}  // namespace qorse
