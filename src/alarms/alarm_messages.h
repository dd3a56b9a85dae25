#pragma once
// The alarms' game messages: a replicated event alarm (EVENT_ALARM_NOTIFICATION), a champion
// brain set or removed on every computer (CHAMPION_BRAIN_NOTIFICATION), and a procedure run
// on every computer at the same tick (SCRIPTCALLBACK). Each is encoded by its sender and
// decoded and handled on every computer, the sender included.

#include <cstdint>
#include <span>

#include "alarms/alarms.h"
#include "messages/game_message.h"
#include "messages/wire_fields.h"

namespace qorse {

class Game;

struct EventAlarmMessage {
    EventAlarm alarm;
    bool operator==(const EventAlarmMessage&) const = default;
};

struct ChampionBrainMessage {
    ChampionBrain brain;  // flags bit 1: remove the champion's brain
    bool operator==(const ChampionBrainMessage&) const = default;
};

struct ScriptCallbackMessage {
    int32_t run_always = 0;  // 1: runs after the local user's game is over as well
    ScriptObject proc{};
    AlarmArguments args;
    bool operator==(const ScriptCallbackMessage&) const = default;
};

// The messages' fields, in payload order: a procedure with its ten argument words, of which
// the count says how many it is called with.
inline constexpr auto kEventAlarmWire = Wire<EventAlarmMessage>(
    EVENT_ALARM_NOTIFICATION, Object<&EventAlarmMessage::alarm, &EventAlarm::proc>("procedure tag", "procedure value"),
    Int32Array<&EventAlarmMessage::alarm, &EventAlarm::args, &AlarmArguments::values>("arguments"),
    Int32<&EventAlarmMessage::alarm, &EventAlarm::args, &AlarmArguments::count>("argument count"),
    Int32<&EventAlarmMessage::alarm, &EventAlarm::id>("alarm id"));
// The brain record without its link.
inline constexpr auto kChampionBrainWire = Wire<ChampionBrainMessage>(
    CHAMPION_BRAIN_NOTIFICATION, Int32<&ChampionBrainMessage::brain, &ChampionBrain::response_code>("response code"),
    Int32<&ChampionBrainMessage::brain, &ChampionBrain::champion>("champion"),
    Int32<&ChampionBrainMessage::brain, &ChampionBrain::killer_player>("killer player"),
    Int32<&ChampionBrainMessage::brain, &ChampionBrain::killer_champion>("killer champion"),
    Int32<&ChampionBrainMessage::brain, &ChampionBrain::flags>("flags"),
    Object<&ChampionBrainMessage::brain, &ChampionBrain::proc>("procedure tag", "procedure value"),
    Int32Array<&ChampionBrainMessage::brain, &ChampionBrain::args, &AlarmArguments::values>("arguments"),
    Int32<&ChampionBrainMessage::brain, &ChampionBrain::args, &AlarmArguments::count>("argument count"),
    Int32<&ChampionBrainMessage::brain, &ChampionBrain::army>("army"));
inline constexpr auto kScriptCallbackWire = Wire<ScriptCallbackMessage>(
    SCRIPTCALLBACK, Int32<&ScriptCallbackMessage::run_always>("run always"),
    Object<&ScriptCallbackMessage::proc>("procedure tag", "procedure value"),
    Int32<&ScriptCallbackMessage::args, &AlarmArguments::count>("argument count"),
    Int32Array<&ScriptCallbackMessage::args, &AlarmArguments::values>("arguments"));

GameMessage Encode(const EventAlarmMessage& m);
GameMessage Encode(const ChampionBrainMessage& m);
GameMessage Encode(const ScriptCallbackMessage& m);
// False for a record of another type, a short payload or an argument count outside 0..10.
bool Decode(MessageView msg, EventAlarmMessage* out);
bool Decode(MessageView msg, ChampionBrainMessage* out);
bool Decode(MessageView msg, ScriptCallbackMessage* out);

}  // namespace qorse
