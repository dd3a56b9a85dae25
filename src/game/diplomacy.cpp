// The diplomatic brain's record and its three runs, and the operators of the brain and of the
// players' historic events.

#include "game/diplomacy.h"

#include <iterator>

#include "app/app.h"
#include "app/game_scripts.h"
#include "game/game.h"

namespace qorse {

bool DiplomaticData::GetData(int32_t id, int32_t* out) const {
    // The position here is the data_id that getdiplomaticdata takes, from 0 for me to 8 for
    // contact2. Reordering would change what scripts read. On a bad id out is left untouched.
    const int32_t values[] = {me, player1, player2, player1_value, player2_value,
                              winner, loser, contact1, contact2};
    if (id < 0 || id >= static_cast<int32_t>(std::size(values))) return false;
    *out = values[id];
    return true;
}

bool DiplomaticData::RunBrain(Interpreter& in, int32_t kind, ScriptObject* out) const {
    in.PushInt(kind);
    // Without a brain the kind stays where it was pushed and comes back as the answer.
    if (!brain.is_null()) in.Execute(brain);
    *out = in.Pop();
    // True only when the brain answered with a procedure, which the caller may then run. With no
    // brain the integer kind itself is popped, so the answer is false and nothing runs.
    return out->is_proc();
}

// ---------------------------------------------------------------- the brain's runs

void RunBarterDiplomacyBrain(Game& game, Player& me, int32_t first, int32_t second,
                             const std::function<int32_t(int32_t judge, int32_t side)>& market_value) {
    // This record is shared by all three runs and is what scripts read through getdiplomaticdata,
    // so it has to be filled before the brain or its procedure executes.
    DiplomaticData& d = game.Diplomacy;
    d.me = me.index;
    d.player1 = first;
    d.player2 = second;
    // A party judges by its own values; anyone else by the party it stands better with.
    int32_t judge = first;
    if (me.index == second) {
        judge = second;
    } else if (me.index != first) {
        const auto level = [&me](int32_t p) {
            return p >= 0 && p < kPlayerCount ? me.relations[static_cast<size_t>(p)].diplomatic_level : -1;
        };
        // Equal levels go to the second party. An index outside the player range counts as -1.
        judge = level(second) >= level(first) ? second : first;
    }
    // Both sides are valued by the same judge, so the two numbers can be compared. Without a
    // market_value function both are 0, and the barter has no winner.
    d.player1_value = market_value ? market_value(judge, 1) : 0;
    d.player2_value = market_value ? market_value(judge, 0) : 0;
    // The party with the lower value is the winner: with player1_value 300 and player2_value 200,
    // second wins and first loses.
    if (d.player2_value < d.player1_value) {
        d.winner = second;
        d.loser = first;
    } else if (d.player1_value < d.player2_value) {
        d.winner = first;
        d.loser = second;
    } else {
        d.winner = d.loser = -1;
    }
    // The contact is added before the counts are read below. An onlooker who is neither party adds
    // none but still gets both counts.
    if (me.index == first) me.AddContact(second);
    else if (me.index == second) me.AddContact(first);
    d.contact1 = me.GetContactCount(first);
    d.contact2 = me.GetContactCount(second);
    Interpreter* in = ScriptsOf(game);
    ScriptObject proc;
    if (in && d.RunBrain(*in, kDiploBarterEffect, &proc)) in->Execute(proc);
}

// Takes its facts from game.CombatDiplomacy, which must describe the present battle before the
// call. RecordCombatOutcome calls this once for each player, so onlookers' brains are asked as
// well as the two fighters'.
void RunCombatDiplomacyBrain(Game& game, Player& me) {
    DiplomaticData& d = game.Diplomacy;
    const DiplomacyCombatFacts& c = game.CombatDiplomacy;
    d.me = me.index;
    d.player1 = c.attacker;
    d.player2 = c.defender;
    d.player1_value = c.attacker_value;
    d.player2_value = c.defender_value;
    d.winner = c.winner;
    d.loser = c.loser;
    if (me.index == c.attacker) me.AddContact(c.defender);
    else if (me.index == c.defender) me.AddContact(c.attacker);
    d.contact1 = me.GetContactCount(c.attacker);
    d.contact2 = me.GetContactCount(c.defender);
    Interpreter* in = ScriptsOf(game);
    ScriptObject proc;
    if (in && d.RunBrain(*in, kDiploCombatEffect, &proc)) in->Execute(proc);
}

void RunTurnDiplomacyBrain(Game& game, Player& me) {
    Interpreter* in = ScriptsOf(game);
    if (!in) return;
    DiplomaticData& d = game.Diplomacy;
    ScriptObject proc;
    // The brain is asked once per player and turn, and the procedure it returns is reused for
    // every opponent in the loop below.
    if (!d.RunBrain(*in, kDiploTimeEffect, &proc)) return;
    d.me = me.index;
    d.player1 = me.index;
    d.contact1 = 0;
    // A turn has no bargain or battle behind it, so values and winner are neutral. Only player2
    // and contact2 change from pass to pass.
    d.player1_value = d.player2_value = 0;
    d.winner = d.loser = -1;
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        if (i == me.index) continue;
        d.player2 = i;
        d.contact2 = me.GetContactCount(i);
        in->Execute(proc);
    }
}

// ---------------------------------------------------------------- operators

namespace {

void op_setdiplomaticbrain(Interpreter& in) {
    if (in.Count() == 0) {
        in.Pop();  // reports the empty stack
        return;
    }
    ScriptObject proc = in.Pop();
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        // Anything but a procedure is stored as null, which switches the brain off and drops the
        // one set before.
        proc = kNullObject;
        in.RaiseError("invalid operand type");
    }
    if (Game* g = GameOf(in)) g->Diplomacy.brain = proc;
}

void op_getdiplomaticdata(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Game* g = GameOf(in);
    // Stands in when there is no game, so a valid id still gets an answer and a bad id the same
    // error.
    const DiplomaticData none{};
    int32_t value = 0;
    if (!(g ? g->Diplomacy : none).GetData(id, &value)) {
        in.RaiseError("invalid data_id");
        value = 0;
    }
    in.PushInt(value);
}

void op_enumhistoricevents(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t p = -1;
    if (!in.PopInt(&p) || p < 0 || p >= kPlayerCount) {
        in.RaiseError("enumhistoricevents - no such player");
        return;
    }
    Game* g = GameOf(in);
    if (!g) return;
    const Player& player = g->Players[static_cast<size_t>(p)];
    DiplomaticData& d = g->Diplomacy;
    // The walk holds its place by serial: the procedure may free events, clear the list or
    // load a game, and the walk then goes on after the event it visited, or stops when that
    // one is gone.
    size_t next = 0;
    while (next < player.historic_events.size()) {
        const uint64_t serial = player.historic_events[next].serial;
        // Set before each call, since gethistoriceventdata finds its event through this pair.
        d.current_event_player = p;
        d.current_event = serial;
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) break;
        size_t at = 0;
        while (at < player.historic_events.size() && player.historic_events[at].serial != serial) ++at;
        if (at == player.historic_events.size()) break;
        // Counts from where the event stands now. With serials 10, 11, 12 and 11 being visited,
        // freeing 10 moves 11 to index 0, so the walk goes on at index 1 with 12; the old index
        // plus one would miss it.
        next = at + 1;
    }
}

void op_gethistoriceventdata(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Game* g = GameOf(in);
    const DiplomaticData* d = g ? &g->Diplomacy : nullptr;
    const HistoricEvent* e = nullptr;
    // Looked up by serial on each call, so an event freed meanwhile leads to the error and a 0,
    // not to a stale pointer.
    if (d && d->current_event_player >= 0 && d->current_event_player < kPlayerCount)
        e = g->Players[static_cast<size_t>(d->current_event_player)].FindHistoricEvent(d->current_event);
    int32_t value = 0;
    if (!e || !e->GetData(id, &value)) {
        in.RaiseError("gethistoriceventdata error");
        value = 0;
    }
    in.PushInt(value);
}

constexpr OperatorEntry kDiplomacyOperators[] = {
    {"setdiplomaticbrain", op_setdiplomaticbrain},
    {"getdiplomaticdata", op_getdiplomaticdata},
    {"enumhistoricevents", op_enumhistoricevents},
    {"gethistoriceventdata", op_gethistoriceventdata},
};

}  // namespace

std::span<const OperatorEntry> DiplomacyOperators() { return kDiplomacyOperators; }

}  // namespace qorse
