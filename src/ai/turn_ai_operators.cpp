// The turn brain's operators: the brain and the scripts' dictionary of each player, the
// relationships, the current AI and the region to invade.

#include <span>

#include "ai/computer_players.h"
#include "app/app.h"

namespace qorse {

namespace {

// The flag tells two kinds of null apart: with popped false there was no usable player number and
// the callers just return; with popped true the number named no player and they raise their own
// error.
TurnAI* PopTurnAI(Interpreter& in, bool* popped) {
    int32_t player = 0;
    *popped = in.PopInt(&player);
    ComputerPlayers* ai = ComputerPlayersOf(in);
    return *popped && ai ? ai->TurnAIOf(player) : nullptr;
}

TurnAI* CurrentTurnAI(Interpreter& in) {
    ComputerPlayers* ai = ComputerPlayersOf(in);
    return ai ? ai->CurrentTurnAI() : nullptr;
}

// Shared by the brain and the dictionary setters. The script pushes the player first and the
// object second, so the object is popped first, whatever its type.
template <ScriptObject TurnAI::*Field>
void SetObject(Interpreter& in) {
    if (in.Count() < 2) {
        in.Pop();
        return;
    }
    const ScriptObject o = in.Pop();
    bool popped = false;
    TurnAI* ai = PopTurnAI(in, &popped);
    if (!popped) return;
    if (!ai) {
        in.RaiseError("player not found");
        return;
    }
    ai->*Field = o;
}

template <ScriptObject TurnAI::*Field>
void GetObject(Interpreter& in) {
    bool popped = false;
    TurnAI* ai = PopTurnAI(in, &popped);
    if (!popped) return;
    if (!ai) {
        in.RaiseError("no such player");
        // The 0 stands in for the object, so a script that goes on after the error still finds one
        // value.
        in.PushInt(0);
        return;
    }
    in.Push(ai->*Field);
}

// The script pushes the other player, the AI player and the value: 1 2 4 setrelationship stores 4
// for player 1 in player 2's record. All three are popped before the AI is tested, so an invalid
// AI player leaves no arguments behind.
void op_setrelationship(Interpreter& in) {
    int32_t value = 0;
    int32_t other = 0;
    if (!in.PopInt(&value)) return;
    bool popped = false;
    TurnAI* ai = PopTurnAI(in, &popped);
    if (!popped || !in.PopInt(&other)) return;
    if (!ai) {
        in.RaiseError("setrelationship - invalid ai_player");
        return;
    }
    // Fails for an other player outside the player range or a value outside 0 to 15.
    if (!ai->SetRelationship(other, value)) in.RaiseError("setrelationship failed");
}

void op_getrelationship(Interpreter& in) {
    int32_t other = 0;
    bool popped = false;
    TurnAI* ai = PopTurnAI(in, &popped);
    if (!popped || !in.PopInt(&other)) return;
    if (!ai) {
        in.RaiseError("getrelationship - invalid ai_player");
        return;
    }
    // A bad other player is no error here; the script gets kInvalidRelationship (16).
    in.PushInt(ai->GetRelationship(other));
}

// The number is the one AskBrain set last, and it stays after the brain returns; -1 means there
// are no computer players.
void op_currentai(Interpreter& in) {
    ComputerPlayers* ai = ComputerPlayersOf(in);
    in.PushInt(ai ? ai->current_ai_number : -1);
}

void op_getregiontoinvade(Interpreter& in) {
    TurnAI* ai = CurrentTurnAI(in);
    if (!ai) {
        in.RaiseError("no AI");
        in.PushInt(-1);
        return;
    }
    in.PushInt(ai->region_to_invade());
}

void op_setregiontoinvade(Interpreter& in) {
    int32_t region = 0;
    if (!in.PopInt(&region)) return;
    TurnAI* ai = CurrentTurnAI(in);
    if (!ai) {
        in.RaiseError("no AI");
        return;
    }
    // This replaces the planner's proposal when the set-region procedure calls it; a negative
    // region makes InvasionStep pass the invasion over.
    ai->set_region_to_invade(region);
}

constexpr OperatorEntry kTurnAIOperators[] = {
    {"setturnaibrain", SetObject<&TurnAI::brain>},
    {"getturnaibrain", GetObject<&TurnAI::brain>},
    {"setturnaidict", SetObject<&TurnAI::dictionary>},
    {"getturnaidict", GetObject<&TurnAI::dictionary>},
    {"setrelationship", op_setrelationship},
    {"getrelationship", op_getrelationship},
    {"currentai", op_currentai},
    {"getregiontoinvade", op_getregiontoinvade},
    {"setregiontoinvade", op_setregiontoinvade},
};

}  // namespace

std::span<const OperatorEntry> TurnAIOperators() { return kTurnAIOperators; }

}  // namespace qorse
