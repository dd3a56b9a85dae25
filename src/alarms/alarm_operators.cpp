// The alarm operators: setting, cancelling and finding alarms, the alarm being run, and the
// current tick or turn alarm's own record.

#include <iterator>

#include "alarms/alarm_messages.h"
#include "alarms/alarms.h"
#include "app/app.h"
#include "world/map.h"
#include "world/world.h"
#include "world/sprite_list.h"

namespace qorse {

namespace {

// Pops the leading numbers, deepest last in `out` order: out[0] is the one on top.
template <size_t N>
bool PopNumbers(Interpreter& in, int32_t (&out)[N]) {
    // The loop takes the top of the stack first, so a script's operands come out in reverse of the
    // order it wrote them. After a failed pop the numbers already taken are gone, and the operator
    // ends without a result.
    for (size_t i = 0; i < N; ++i)
        if (!in.PopInt(&out[i])) return false;
    return true;
}

void PushId(Interpreter& in, int32_t id) { in.PushInt(id); }

void op_tickalarm(Interpreter& in) {
    int32_t n[4];  // event mask, repeat count, interval, due tick
    // The numbers must come off before the procedure: PopProcedureAndArguments would take them for
    // the procedure's arguments. For tickalarm the stack holds, from the bottom, the name, its
    // arguments, due tick, interval, repeat count and mask.
    if (!PopNumbers(in, n)) return;
    TickAlarm a;
    if (!PopProcedureAndArguments(in, &a.proc, &a.args)) return;
    a.mask = static_cast<uint32_t>(n[0]);
    a.repeat = n[1];
    a.interval = n[2];
    a.due = static_cast<uint32_t>(n[3]);
    AlarmSystem* alarms = AlarmsOf(in);
    // Once the operands are good the script gets exactly one number back, -1 standing for no alarm
    // set.
    PushId(in, alarms ? alarms->AddTick(a) : -1);
}

void op_turnalarm(Interpreter& in) {
    int32_t n[5];  // flags, repeat count, repeat turn, player, turn
    if (!PopNumbers(in, n)) return;
    TurnAlarm a;
    if (!PopProcedureAndArguments(in, &a.proc, &a.args)) return;
    a.flags = n[0];
    a.repeat = n[1];
    a.repeat_turn = n[2];
    a.player = n[3];
    a.turn = n[4];
    AlarmSystem* alarms = AlarmsOf(in);
    PushId(in, alarms ? alarms->AddTurn(a) : -1);
}

template <bool kReplicated>
void op_eventalarm(Interpreter& in) {
    int32_t type = 0;
    if (!in.PopInt(&type)) return;
    EventAlarm a;
    if (!PopProcedureAndArguments(in, &a.proc, &a.args)) return;
    AlarmSystem* alarms = AlarmsOf(in);
    if (!alarms) {
        PushId(in, -1);
        return;
    }
    // The id is fixed here first and travels inside the message, so every computer files the alarm
    // under the same number. ReceiveEvent ignores an id its list already holds, so the record is
    // not doubled where it was set.
    a.id = alarms->AddEvent(a, type);
    if (kReplicated) Post(HostOf(in), EventAlarmMessage{a});
    PushId(in, a.id);
}

void op_movealarm(Interpreter& in) {
    int32_t repeat = 0;
    if (!in.PopInt(&repeat)) return;
    MoveAlarm a;
    a.repeat = repeat;
    // The test's name lies directly under the repeat count, and must be taken before the
    // arguments: left there, it would be read as the procedure itself.
    a.test = in.Pop();
    if (a.test.is_null()) return;
    if (!IsExecutableName(a.test)) {
        in.RaiseError("invalid arg");
        return;
    }
    if (!PopProcedureAndArguments(in, &a.proc, &a.args)) return;
    AlarmSystem* alarms = AlarmsOf(in);
    PushId(in, alarms ? alarms->AddMove(a) : -1);
}

void op_discoveralarm(Interpreter& in) {
    int32_t n[3];  // sprite id, flags, player mask
    if (!PopNumbers(in, n)) return;
    DiscoverAlarm a;
    if (!PopProcedureAndArguments(in, &a.proc, &a.args)) return;
    a.sprite = n[0];
    a.flags = n[1];
    a.player_mask = static_cast<uint32_t>(n[2]);
    AlarmSystem* alarms = AlarmsOf(in);
    Map* map = MapOf(in);
    // RefreshPlayerMask also narrows the mask in this record, so what is stored below names only
    // players whom the flags admit. A mask that narrows to nothing is refused like an unknown
    // sprite, with both an error and -1.
    if (!alarms || !map || !map->sprites.GetSprite(a.sprite) || !alarms->RefreshPlayerMask(a)) {
        in.RaiseError("can't set alarm - bad parameters");
        PushId(in, -1);
        return;
    }
    PushId(in, alarms->AddDiscover(a));
}

template <int (AlarmSystem::*kCancel)(int32_t)>
void op_cancel(Interpreter& in) {
    int32_t id = 0;
    if (!in.PopInt(&id)) return;
    AlarmSystem* alarms = AlarmsOf(in);
    // The cancel answers 0 for an unknown id, and also for any id but the running alarm's own
    // while that list is being walked; both end in the same error.
    if (!alarms || !(alarms->*kCancel)(id)) in.RaiseError("delete failed");
}

void op_findeventalarm(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (proc.is_null()) return;
    if (!IsExecutableName(proc)) {
        in.RaiseError("invalid operand type");
        return;
    }
    AlarmSystem* alarms = AlarmsOf(in);
    in.PushInt(alarms ? alarms->FindEventByProcedure(proc) : -1);
}

void op_armythatdiscovered(Interpreter& in) {
    AlarmSystem* alarms = AlarmsOf(in);
    in.PushInt(alarms ? alarms->army_that_discovered() : -1);
}

void op_getalarmself(Interpreter& in) {
    AlarmSystem* alarms = AlarmsOf(in);
    in.PushInt(alarms ? alarms->current_alarm_id() : -1);
}

void op_cancelendofcombattickalarms(Interpreter& in) {
    AlarmSystem* alarms = AlarmsOf(in);
    // This runs the alarms whose mask has the end-of-combat bit, and with them those already due
    // at the current tick. Nothing happens if tick alarms are being fired already.
    if (GameState* state = GameStateOf(in); alarms && state) alarms->FireTickAlarms(state->TickCounter, kTickAlarmEndOfCombat);
}

// ---------------------------------------------------------------- the current alarm's record

// The int32 fields of a tick or turn alarm by data id; the procedure's data id comes after.
int32_t* TickField(TickAlarm& a, int32_t id) {
    // The ids follow the order in which the save section writes the fields. The pointer leads into
    // the record itself, which is how one function serves both reading and writing; the unsigned
    // fields are reached through their signed type.
    switch (id) {
    case 0: return reinterpret_cast<int32_t*>(&a.due);
    case 1: return &a.interval;
    case 2: return &a.repeat;
    case 3: return reinterpret_cast<int32_t*>(&a.mask);
    default: return nullptr;
    }
}
// One past the last number field. TickField answers null for it, so the operators test for this id
// before asking for a field.
constexpr int32_t kTickProcId = 4;

int32_t* TurnField(TurnAlarm& a, int32_t id) {
    switch (id) {
    case 0: return &a.turn;
    case 1: return &a.player;
    case 2: return &a.repeat_turn;
    case 3: return &a.repeat;
    case 4: return &a.flags;
    default: return nullptr;
    }
}
constexpr int32_t kTurnProcId = 5;

template <class Record, Record* (AlarmSystem::*kCurrent)(), int32_t* (*kField)(Record&, int32_t), int32_t kProcId>
void op_getcurrentdata(Interpreter& in) {
    int32_t id = 0;
    if (!in.PopInt(&id)) return;
    AlarmSystem* alarms = AlarmsOf(in);
    // The record exists only while an alarm of that kind is running; outside a run the script gets
    // an error.
    Record* a = alarms ? (alarms->*kCurrent)() : nullptr;
    if (!a) {
        in.RaiseError("no current alarm");
        return;
    }
    if (id == kProcId) {
        in.Push(a->proc);
    } else if (int32_t* field = kField(*a, id)) {
        in.PushInt(*field);
    } else {
        in.RaiseError("invalid data_id");
    }
}

template <class Record, Record* (AlarmSystem::*kCurrent)(), int32_t* (*kField)(Record&, int32_t), int32_t kProcId>
void op_setcurrentdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id = 0;
    if (!in.PopInt(&id)) return;
    // Checked only after the id is popped, so that both operands are off the stack whichever of
    // them is bad.
    if (value.is_null()) return;
    AlarmSystem* alarms = AlarmsOf(in);
    // The write goes to the stored record, and the firing walk reads it again after the run. A
    // tick alarm with interval 100 that sets its due tick to 500 is therefore next due at 600, and
    // one that sets its repeat count to 0 stays in the list.
    Record* a = alarms ? (alarms->*kCurrent)() : nullptr;
    if (!a) {
        in.RaiseError("no current alarm");
        return;
    }
    if (id == kProcId) {
        // Only a name can be saved with the game: any other procedure is refused here.
        if (!IsExecutableName(value)) {
            in.RaiseCode(kErrInvalidType);
            return;
        }
        a->proc = value;
    } else if (int32_t* field = kField(*a, id)) {
        if (!value.is_number()) {
            in.RaiseCode(kErrInvalidType);
            return;
        }
        *field = IntegerPart(value);
    } else {
        in.RaiseError("invalid data_id");
    }
}

// ---------------------------------------------------------------- script callbacks

template <int32_t kRunAlways>
void op_sendcallback(Interpreter& in) {
    ScriptCallbackMessage m;
    if (!PopProcedureAndArguments(in, &m.proc, &m.args)) return;
    m.run_always = kRunAlways;
    // Nothing is run here: the procedure runs when the message is handled, on this computer as on
    // the others.
    Post(HostOf(in), m);
}

constexpr OperatorEntry kAlarmOperators[] = {
    {"tickalarm", op_tickalarm},
    {"turnalarm", op_turnalarm},
    {"eventalarm", op_eventalarm<false>},
    {"neventalarm", op_eventalarm<true>},
    {"movealarm", op_movealarm},
    {"discoveralarm", op_discoveralarm},
    {"canceltickalarm", op_cancel<&AlarmSystem::CancelTick>},
    {"cancelturnalarm", op_cancel<&AlarmSystem::CancelTurn>},
    {"canceleventalarm", op_cancel<&AlarmSystem::CancelEvent>},
    {"cancelmovealarm", op_cancel<&AlarmSystem::CancelMove>},
    {"canceldiscoveralarm", op_cancel<&AlarmSystem::CancelDiscover>},
    {"findeventalarm", op_findeventalarm},
    {"armythatdiscovered", op_armythatdiscovered},
    {"getalarmself", op_getalarmself},
    {"cancelendofcombattickalarms", op_cancelendofcombattickalarms},
    {"getcurrenttickalarmdata", op_getcurrentdata<TickAlarm, &AlarmSystem::CurrentTick, TickField, kTickProcId>},
    {"setcurrenttickalarmdata", op_setcurrentdata<TickAlarm, &AlarmSystem::CurrentTick, TickField, kTickProcId>},
    {"getcurrentturnalarmdata", op_getcurrentdata<TurnAlarm, &AlarmSystem::CurrentTurn, TurnField, kTurnProcId>},
    {"setcurrentturnalarmdata", op_setcurrentdata<TurnAlarm, &AlarmSystem::CurrentTurn, TurnField, kTurnProcId>},
    {"sendcallbackmessage", op_sendcallback<0>},
    {"sendgameovercallbackmessage", op_sendcallback<1>},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole program.
std::span<const OperatorEntry> AlarmOperators() { return kAlarmOperators; }

}  // namespace qorse
