// The operators of the turn brain's events: the response code of each event type, and the
// current event as the response procedures and event alarms read it.

#include <span>

#include "ai/computer_players.h"
#include "app/app.h"

namespace qorse {

namespace {

void op_setairesponse(Interpreter& in) {
    int32_t code = 0, type = 0, player = 0;
    // Arguments come off in reverse: a script pushes the player, then the event type, then the
    // code.
    if (!in.PopInt(&code) || !in.PopInt(&type) || !in.PopInt(&player)) return;
    ComputerPlayers* ai = ComputerPlayersOf(in);
    TurnAI* t = ai ? ai->TurnAIOf(player) : nullptr;
    if (!t) {
        in.RaiseError("player not found");
        return;
    }
    // The only failure here is an event type outside the range of response codes.
    if (!t->SetResponseCode(type, code)) in.RaiseError("SetResponseCode failed");
}

// An unknown player raises an error and still pushes -1, so the operator leaves one number as it
// does on success. An event type out of range also gives -1, but without an error.
void op_getairesponse(Interpreter& in) {
    int32_t type = 0, player = 0;
    if (!in.PopInt(&type) || !in.PopInt(&player)) return;
    ComputerPlayers* ai = ComputerPlayersOf(in);
    TurnAI* t = ai ? ai->TurnAIOf(player) : nullptr;
    if (!t) {
        in.RaiseError("player not found");
        in.PushInt(-1);
        return;
    }
    in.PushInt(t->GetResponseCode(type));
}

// Before any event (or without a game) every field reads as a fresh record's.
const TurnAIEvent& Current(Interpreter& in) {
    // Static, because the function returns a reference that must outlive the call.
    static const TurnAIEvent kNone;
    ComputerPlayers* ai = ComputerPlayersOf(in);
    return ai ? ai->current_event : kNone;
}

// The member pointer is a template argument, so each field gets its own plain function that fits
// the operator table. A new integer field of the event needs only a table row.
template <int32_t TurnAIEvent::*Field>
void GetField(Interpreter& in) {
    in.PushInt(Current(in).*Field);
}

// Turns an integer field into a script boolean: 0 is false, any other value true.
template <int32_t TurnAIEvent::*Field>
void IsSet(Interpreter& in) {
    in.PushBool(Current(in).*Field != 0);
}

constexpr OperatorEntry kTurnAIEventOperators[] = {
    {"setairesponse", op_setairesponse},
    {"getairesponse", op_getairesponse},
    {"geteventtype", GetField<&TurnAIEvent::type>},
    {"geteventarmy", GetField<&TurnAIEvent::army>},
    {"geteventarmy2", GetField<&TurnAIEvent::army2>},
    {"geteventcity", GetField<&TurnAIEvent::city>},
    {"geteventbuilding", GetField<&TurnAIEvent::building>},
    {"geteventwinner", GetField<&TurnAIEvent::winner>},
    {"geteventloser", GetField<&TurnAIEvent::loser>},
    {"geteventattacker", GetField<&TurnAIEvent::attacker>},
    {"geteventdefender", GetField<&TurnAIEvent::defender>},
    {"geteventleaderwhodied", GetField<&TurnAIEvent::leader_who_died>},
    {"waseventaccepted?", IsSet<&TurnAIEvent::accepted>},
    {"waseventdeclined?", IsSet<&TurnAIEvent::declined>},
};

}  // namespace

// The span points into a table of static storage, so it stays valid after the return.
std::span<const OperatorEntry> TurnAIEventOperators() { return kTurnAIEventOperators; }

}  // namespace qorse
