#pragma once
// The diplomatic brain: after a barter, after a combat and at the start of each player's turn
// the engine fills one record with the parties and the outcome and asks the brain procedure
// for a procedure to run, which reads the record (`getdiplomaticdata`) and adjusts the
// relation records. The Game owns the record; its members hold the values of the last run.
// The players' historic events are walked by `enumhistoricevents`, which names the event that
// `gethistoriceventdata` reads.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "script/interpreter.h"
#include "script/object.h"

namespace qorse {

class Game;
class Player;

// Kinds pushed for the brain procedure.
inline constexpr int32_t kDiploBarterEffect = 0;
inline constexpr int32_t kDiploCombatEffect = 1;
inline constexpr int32_t kDiploTimeEffect = 2;

struct DiplomaticData {
    ScriptObject brain{};
    int32_t me = 0;
    int32_t player1 = 0;
    int32_t player2 = 0;
    int32_t player1_value = 0;
    int32_t player2_value = 0;
    int32_t winner = 0;
    int32_t loser = 0;
    int32_t contact1 = 0;
    int32_t contact2 = 0;
    // The current event: the player whose list holds it and its serial (0: none).
    int32_t current_event_player = -1;
    uint64_t current_event = 0;

    // The promise that `getpromisedata` reads, the one last found, added or enumerated: the
    // relation record holding it (me's about you) and its kind and target, which name one
    // promise there. me -1: none.
    int32_t promise_me = -1;
    int32_t promise_you = -1;
    int32_t promise_kind = 0;
    int32_t promise_target = 0;
    // Kept for the barter, which runs nothing with them here.
    ScriptObject promise_barter_value_proc{};
    ScriptObject treaty_barter_value_proc{};
    // The spells each side cast in the battle being fought: 0 the attacker's, 1 the
    // defender's; -1 free.
    std::array<std::array<int32_t, 50>, 2> spells_used_in_combat = [] {
        std::array<std::array<int32_t, 50>, 2> s{};
        for (auto& side : s) side.fill(-1);
        return s;
    }();

    // Data ids DIPLO_ME 0 .. DIPLO_CONTACT2 8; false for another id.
    bool GetData(int32_t id, int32_t* out) const;
    // Pushes the kind, runs the brain and pops its answer into *out: true when that is an
    // executable procedure. Without a brain the kind comes back as the answer.
    bool RunBrain(Interpreter& in, int32_t kind, ScriptObject* out) const;
};

// What the combat run reads of the combat whose outcome is being recorded: the owners of the
// attacking and the defending army, their pre-combat barter values (the defender's with the
// barter value of the city and the building at the site), and the winner and loser as
// `Game::GetCombatWinner` and `Game::GetCombatLoser` give them. The combat sets it.
struct DiplomacyCombatFacts {
    int32_t attacker = -1;
    int32_t defender = -1;
    int32_t attacker_value = 0;
    int32_t defender_value = 0;
    int32_t winner = -1;
    int32_t loser = -1;
};

// The diplomatic brain's runs with `me` as the player the brain speaks for. After a barter
// between `first` and `second`; `market_value` (judging player, side) is the barter session's
// market value of a side as that player judges it.
void RunBarterDiplomacyBrain(Game& game, Player& me, int32_t first, int32_t second,
                             const std::function<int32_t(int32_t judge, int32_t side)>& market_value);
void RunCombatDiplomacyBrain(Game& game, Player& me);
void RunTurnDiplomacyBrain(Game& game, Player& me);

std::span<const OperatorEntry> DiplomacyOperators();

}  // namespace qorse
