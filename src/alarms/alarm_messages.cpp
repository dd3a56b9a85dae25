// The alarms' game messages and their handlers.

#include "alarms/alarm_messages.h"

#include <cstdio>

#include "app/app.h"
#include "app/game_scripts.h"
#include "game/game.h"
#include "platform/debug_output.h"

namespace qorse {

// The alarm system is reached through the game's computer players part. The result is null without
// a game or when that part is no AlarmSystem, so callers test it.
AlarmSystem* AlarmsOf(Game* game) {
    return game ? dynamic_cast<AlarmSystem*>(game->computer_players()) : nullptr;
}
AlarmSystem* AlarmsOf(Interpreter& in) { return AlarmsOf(GameOf(in)); }

namespace {

// A record whose count says more arguments than travel does not decode.
template <class M, class List>
bool DecodeCounted(const List& list, MessageView msg, M* out, const AlarmArguments& (*args)(const M&)) {
    // Decoding goes into a local record, and out is written only after the count has passed, so a
    // failed decode leaves the caller's message as it was.
    M m{};
    if (!DecodeWire(list, msg, &m)) return false;
    const int32_t count = args(m).count;
    // Both 0 and kAlarmArguments are valid counts. The script callback handler later uses the
    // count as the number of values the procedure takes off the stack, so it has to be checked
    // before then.
    if (count < 0 || count > kAlarmArguments) return false;
    *out = m;
    return true;
}

// A procedure that a peer names must be one of this computer's names: an unknown one is
// dropped with a debug line.
bool KnownName(Game& game, ScriptObject proc, const char* what) {
    Interpreter* in = ScriptsOf(game);
    // The tag is tested before the value is looked up, because the value is a name number only if
    // the object is an executable name.
    if (in && IsExecutableName(proc) && in->ValidName(proc.value)) return true;
    char line[96];
    std::snprintf(line, sizeof line, "%s: no such procedure (%08x %08x), dropped\r\n", what, proc.tag, proc.value);
    platform::DebugOutput(line);
    return false;
}

}  // namespace

GameMessage Encode(const EventAlarmMessage& m) { return EncodeWire(kEventAlarmWire, m); }
// The lambda only tells DecodeCounted where this message keeps its arguments; the wire list is the
// one Encode uses, so both directions share one layout.
bool Decode(MessageView msg, EventAlarmMessage* out) {
    return DecodeCounted<EventAlarmMessage>(kEventAlarmWire, msg, out,
                                            [](const EventAlarmMessage& m) -> const AlarmArguments& { return m.alarm.args; });
}

GameMessage Encode(const ChampionBrainMessage& m) { return EncodeWire(kChampionBrainWire, m); }
bool Decode(MessageView msg, ChampionBrainMessage* out) {
    return DecodeCounted<ChampionBrainMessage>(
        kChampionBrainWire, msg, out, [](const ChampionBrainMessage& m) -> const AlarmArguments& { return m.brain.args; });
}

GameMessage Encode(const ScriptCallbackMessage& m) { return EncodeWire(kScriptCallbackWire, m); }
bool Decode(MessageView msg, ScriptCallbackMessage* out) {
    return DecodeCounted<ScriptCallbackMessage>(
        kScriptCallbackWire, msg, out, [](const ScriptCallbackMessage& m) -> const AlarmArguments& { return m.args; });
}

// ---------------------------------------------------------------- handlers

namespace {

// False means only that the message did not decode. A message dropped for an unknown procedure or
// a missing alarm system still counts as handled.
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
    // Removal is settled before the name check, since it needs only the champion; the procedure in
    // such a message is not looked at. Removing a brain that is not there leaves just a debug
    // line.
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
    // Once the game is over, only callbacks marked run_always still run; the others are dropped as
    // handled.
    if (game.GameOver == 1 && m.run_always == 0) return true;
    Interpreter* in = ScriptsOf(game);
    if (!in || !KnownName(game, m.proc, "SCRIPTCALLBACK")) return true;
    PushArguments(*in, m.args);
    // The negative count matches the arguments just pushed: with 2 arguments the procedure is run
    // with -2, as it is to take both off the stack.
    in->ExecuteChecked(m.proc, -m.args.count);
    return true;
}

constexpr MessageHandlerEntry<Game> kAlarmMessageHandlers[] = {
    {EVENT_ALARM_NOTIFICATION, msg_EventAlarmNotification},
    {CHAMPION_BRAIN_NOTIFICATION, msg_ChampionBrainNotification},
    {SCRIPTCALLBACK, msg_ScriptCallback},
};

}  // namespace

// Like the handlers' names, the table is private to this source; the span into its static storage
// is the way to reach them from outside.
std::span<const MessageHandlerEntry<Game>> AlarmMessageHandlers() { return kAlarmMessageHandlers; }

}  // namespace qorse
