// The alarms' game messages and their handlers.

#include "alarms/alarm_messages.h"

#include <cstdio>

#include "app/app.h"
#include "game/game.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {

void WriteArgs(GameMessage& msg, int offset, const AlarmArguments& a) {
    for (int i = 0; i < kAlarmArguments; ++i) msg.SetPayloadI32(offset + 4 * i, a.values[static_cast<size_t>(i)]);
}

bool ReadArgs(RecordReader& r, AlarmArguments* a) {
    for (int32_t& v : a->values)
        if (!r.ReadI32(&v)) return false;
    return true;
}

bool ReadProc(RecordReader& r, ScriptObject* proc) { return r.ReadU32(&proc->tag) && r.ReadU32(&proc->value); }

// A procedure that a peer names must be one of this computer's names: an unknown one is
// dropped with a debug line.
bool KnownName(Game& game, ScriptObject proc, const char* what) {
    App* app = game.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (in && IsExecutableName(proc) && in->ValidName(proc.value)) return true;
    char line[96];
    std::snprintf(line, sizeof line, "%s: no such procedure (%08x %08x), dropped\r\n", what, proc.tag, proc.value);
    platform::DebugOutput(line);
    return false;
}

}  // namespace

// ---- EVENT_ALARM_NOTIFICATION: procedure, 10 arguments, count, id ----

GameMessage Encode(const EventAlarmMessage& m) {
    GameMessage msg = Built(EVENT_ALARM_NOTIFICATION);
    msg.SetPayloadI32(0, static_cast<int32_t>(m.alarm.proc.tag));
    msg.SetPayloadI32(4, static_cast<int32_t>(m.alarm.proc.value));
    WriteArgs(msg, 8, m.alarm.args);
    msg.SetPayloadI32(48, m.alarm.args.count);
    msg.SetPayloadI32(52, m.alarm.id);
    return msg;
}

bool Decode(MessageView msg, EventAlarmMessage* out) {
    RecordReader r = PayloadOf(msg, EVENT_ALARM_NOTIFICATION);
    EventAlarm a;
    if (!ReadProc(r, &a.proc) || !ReadArgs(r, &a.args) || !r.ReadI32(&a.args.count) || !r.ReadI32(&a.id)) return false;
    if (a.args.count < 0 || a.args.count > kAlarmArguments) return false;
    out->alarm = a;
    return true;
}

// ---- CHAMPION_BRAIN_NOTIFICATION: the brain record without its link ----

GameMessage Encode(const ChampionBrainMessage& m) {
    const ChampionBrain& b = m.brain;
    GameMessage msg = Built(CHAMPION_BRAIN_NOTIFICATION);
    msg.SetPayloadI32(0, b.response_code);
    msg.SetPayloadI32(4, b.champion);
    msg.SetPayloadI32(8, b.killer_player);
    msg.SetPayloadI32(12, b.killer_champion);
    msg.SetPayloadI32(16, b.flags);
    msg.SetPayloadI32(20, static_cast<int32_t>(b.proc.tag));
    msg.SetPayloadI32(24, static_cast<int32_t>(b.proc.value));
    WriteArgs(msg, 28, b.args);
    msg.SetPayloadI32(68, b.args.count);
    msg.SetPayloadI32(72, b.army);
    return msg;
}

bool Decode(MessageView msg, ChampionBrainMessage* out) {
    RecordReader r = PayloadOf(msg, CHAMPION_BRAIN_NOTIFICATION);
    ChampionBrain b;
    if (!r.ReadI32(&b.response_code) || !r.ReadI32(&b.champion) || !r.ReadI32(&b.killer_player) ||
        !r.ReadI32(&b.killer_champion) || !r.ReadI32(&b.flags) || !ReadProc(r, &b.proc) || !ReadArgs(r, &b.args) ||
        !r.ReadI32(&b.args.count) || !r.ReadI32(&b.army))
        return false;
    if (b.args.count < 0 || b.args.count > kAlarmArguments) return false;
    out->brain = b;
    return true;
}

// ---- SCRIPTCALLBACK: run-always, procedure, count, 10 arguments ----

GameMessage Encode(const ScriptCallbackMessage& m) {
    GameMessage msg = Built(SCRIPTCALLBACK);
    msg.SetPayloadI32(0, m.run_always);
    msg.SetPayloadI32(4, static_cast<int32_t>(m.proc.tag));
    msg.SetPayloadI32(8, static_cast<int32_t>(m.proc.value));
    msg.SetPayloadI32(12, m.args.count);
    WriteArgs(msg, 16, m.args);
    return msg;
}

bool Decode(MessageView msg, ScriptCallbackMessage* out) {
    RecordReader r = PayloadOf(msg, SCRIPTCALLBACK);
    ScriptCallbackMessage m;
    if (!r.ReadI32(&m.run_always) || !ReadProc(r, &m.proc) || !r.ReadI32(&m.args.count) || !ReadArgs(r, &m.args))
        return false;
    if (m.args.count < 0 || m.args.count > kAlarmArguments) return false;
    *out = m;
    return true;
}

// ---------------------------------------------------------------- handlers

namespace {

bool msg_EventAlarmNotification(Game& game, MessageView msg) {
    EventAlarmMessage m;
    if (!Decode(msg, &m)) return false;
    AlarmSystem* alarms = AlarmsOf(&game);
    if (alarms && KnownName(game, m.alarm.proc, "EVENT_ALARM_NOTIFICATION")) alarms->ReceiveEvent(m.alarm);
    return true;
}

bool msg_ChampionBrainNotification(Game& game, MessageView msg) {
    ChampionBrainMessage m;
    if (!Decode(msg, &m)) return false;
    AlarmSystem* alarms = AlarmsOf(&game);
    if (!alarms) return true;
    if (m.brain.flags & kBrainRemove) {
        if (!alarms->RemoveBrain(m.brain.champion)) {
            char line[96];
            std::snprintf(line, sizeof line, "CHAMPION_BRAIN_NOTIFICATION: champion %d has no brain\r\n", m.brain.champion);
            platform::DebugOutput(line);
        }
        return true;
    }
    if (KnownName(game, m.brain.proc, "CHAMPION_BRAIN_NOTIFICATION")) alarms->SetBrain(m.brain);
    return true;
}

bool msg_ScriptCallback(Game& game, MessageView msg) {
    ScriptCallbackMessage m;
    if (!Decode(msg, &m)) return false;
    if (game.GameOver == 1 && m.run_always == 0) return true;
    App* app = game.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (!in || !KnownName(game, m.proc, "SCRIPTCALLBACK")) return true;
    PushArguments(*in, m.args);
    in->ExecuteChecked(m.proc, -m.args.count);
    return true;
}

constexpr MessageHandlerEntry<Game> kAlarmMessageHandlers[] = {
    {EVENT_ALARM_NOTIFICATION, msg_EventAlarmNotification},
    {CHAMPION_BRAIN_NOTIFICATION, msg_ChampionBrainNotification},
    {SCRIPTCALLBACK, msg_ScriptCallback},
};

}  // namespace

std::span<const MessageHandlerEntry<Game>> AlarmMessageHandlers() { return kAlarmMessageHandlers; }

}  // namespace qorse
