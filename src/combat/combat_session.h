#pragma once
// The combat session: one battle from its request (START_COMBAT) through the go countdown
// and the end check to its outcome (LEAVE_COMBAT, END_COMBAT), or resolved at once by the
// autocalc hook. The Game's own record keeps the fields it always had (the combatant
// players, the object of combat, the countdowns and hooks, the spoils, the level table, the
// surviving army ids); the rest of the battle's state lives here, in the combat part.
//
// Every function that changes replicated state runs from a message handler on every
// computer alike; the senders only post.

#include <array>
#include <cstdint>

#include "combat/autocalc.h"

namespace qorse {

class Army;
class Game;
class Interpreter;
class SpriteList;

struct StartCombatMessage {
    int32_t attacker = -1;
    int32_t attacker_owner = -1;
    int32_t defender = -1;
    int32_t defender_owner = -1;
    int32_t attacker_location = -1;
    int32_t defender_location = -1;
    int32_t seed = 0;
    int32_t flags = 0;  // bit 0: resolved automatically
    bool operator==(const StartCombatMessage&) const = default;
};

struct GoMessage {
    int32_t kind = 0;  // 0 set the countdown, 1 player ready, 2 player not ready
    int32_t player = 0;
    int32_t countdown = 0;
    bool operator==(const GoMessage&) const = default;
};

struct LeaveCombatMessage {
    uint8_t attacker_player = 0;
    uint8_t defender_player = 0;
    bool operator==(const LeaveCombatMessage&) const = default;
};

struct EndCombatMessage {
    int32_t attacker = -1;
    int32_t object = -1;
    int32_t seed = 0;
    std::array<int16_t, 10> level_ids{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int16_t, 10> level_status{};
    int32_t flags = 0;  // bit 0: the result flag
    std::array<int32_t, 5> attacker_spoils{};
    std::array<int32_t, 5> defender_spoils{};
    bool operator==(const EndCombatMessage&) const = default;
};

// Outcome codes.
inline constexpr int32_t kOutcomeOpenField = 1;
inline constexpr int32_t kOutcomeCity = 2;
inline constexpr int32_t kOutcomePlace = 3;
inline constexpr int32_t kOutcomeBuilding = 4;

struct CombatSession {
    Autocalc autocalc;
    std::array<int32_t, 2> had_leader{};
    std::array<int32_t, 2> lost_leader{};
    std::array<int32_t, 2> rating_sum{};
    std::array<int32_t, 2> barter_value{};
    std::array<int32_t, 2> combat_computers{1, 1};
    std::array<int32_t, 2> combat_centre{};
    int32_t in_combat_phase = 0;
    int32_t view_mode_at_start = 2;
    int32_t end_pending = 0;
    int32_t end_question_asked = 0;
    int32_t attacker_holds_field = 0;
    int32_t result_flag = 0;
    int32_t outcome = 0;
    int32_t spoils_army = -1;
    // The battle is fought over a place nobody has conquered yet (its sprite is not on the
    // combat map to ask).
    int32_t unconquered_place = 0;
    // What the last battle's outcome wrote, for the scripts and the tests: its lines.
    std::array<char, 512> outcome_text{};
};

// The session of the game's combat part; null for a game without one.
CombatSession* SessionOf(Game& game);

// ---- start (combat_start.cpp) ----
// `Game::RequestCombat`: 1 when START_COMBAT was posted.
int RequestCombat(Game& game, int32_t attacker_id, int32_t defender_id);
// `Game::StartCombatAt`, the campaign map's battle at a cell: the player's first army (in
// sprite-list order) against the next army of another owner after it, each made of one unit
// of type 0 when missing (the opponent for the wandering monsters, a column west), both
// moved onto the cell and the battle requested. 1 when it was.
int StartCombatAt(Game& game, int32_t player, int32_t location);
// `Game::ApplyStartCombat`, the handler: 1 when this computer set the battle up.
int ApplyStartCombat(Game& game, const StartCombatMessage& m);
int EnterCombatMap(Game& game);
// The effects of the armies' strikes kept in static buffers for the battle: the melee, ranged
// and subdue sounds of each army's first unit type.
void PreloadUnitSounds(Game& game, SpriteList& list);
uint32_t GoPlayersMask(Game& game);
// On the combat map: the middle of the map for a computer whose player fights on neither
// side, else the mean cell of its player's armies.
void CenterViewOnBattle(Game& game);
// Each side's computer player plays the battle from its start: the attacker's as side 1, the
// defender's as side 2.
void ResetCombatPlay(Game& game);
int SetGoCountdown(Game& game, int32_t ticks);
int ApplyGo(Game& game, const GoMessage& m);
int SendGoCountdown(Game& game, int32_t ticks);
int SendPlayerGo(Game& game, int32_t player, int32_t ready);
// `Game::ResetCombat`: the two sides rebuilt from the armies on the combat map.
void ResetCombat(Game& game);

// ---- end and outcome (combat_outcome.cpp) ----
// The end check of every game tick on the combat screen.
void CheckCombatEnd(Game& game);
int SendLeaveCombat(Game& game);
int ApplyLeaveCombat(Game& game, const LeaveCombatMessage& m);
int FinishCombat(Game& game);
int SendEndCombat(Game& game);
int ApplyEndCombat(Game& game, const EndCombatMessage& m);
// The one place where a battle's result is written into the world. `end` is null for an
// automatic battle.
int ApplyCombatOutcome(Game& game, int32_t attacker_id, int32_t defender_id, bool automatic,
                       const EndCombatMessage* end);
// -2 when neither side has units left, -1 while both have, else the owner of the side that
// has.
int32_t GetCombatWinner(Game& game);
int32_t GetCombatLoser(Game& game);

}  // namespace qorse
