#pragma once
// The alarms' game messages: a replicated event alarm (EVENT_ALARM_NOTIFICATION), a champion
// brain set or removed on every computer (CHAMPION_BRAIN_NOTIFICATION), and a procedure run
// on every computer at the same tick (SCRIPTCALLBACK). Each is encoded by its sender and
// decoded and handled on every computer, the sender included.

#include <cstdint>
#include <span>

#include "alarms/alarms.h"
#include "messages/game_message.h"
#include "messages/payloads.h"

namespace qorse {

class Game;

struct EventAlarmMessage {
    EventAlarm alarm;
};

struct ChampionBrainMessage {
    ChampionBrain brain;  // flags bit 1: remove the champion's brain
};

struct ScriptCallbackMessage {
    int32_t run_always = 0;  // 1: runs after the local user's game is over as well
    ScriptObject proc{};
    AlarmArguments args;
};

GameMessage Encode(const EventAlarmMessage& m);
GameMessage Encode(const ChampionBrainMessage& m);
GameMessage Encode(const ScriptCallbackMessage& m);
// False for a record of another type, a short payload or an argument count outside 0..10.
bool Decode(MessageView msg, EventAlarmMessage* out);
bool Decode(MessageView msg, ChampionBrainMessage* out);
bool Decode(MessageView msg, ScriptCallbackMessage* out);

}  // namespace qorse
