#pragma once
// The thieves' messages, each described once by the list of its fields that both its sender
// and its handler walk: DETECT_THIEF, THIEF_MESSAGE and THIEF_STOLEN_RESOURCE.

#include <cstdint>

#include "messages/wire_fields.h"

namespace qorse {

struct DetectThiefMessage {
    int32_t army = -1;
    bool operator==(const DetectThiefMessage&) const = default;
};
inline constexpr auto kDetectThiefWire = Wire<DetectThiefMessage>(DETECT_THIEF, Int32<&DetectThiefMessage::army>("army"));

// A thief's mission and its result, handed on to the scripts' thief procedure.
struct ThiefMessage {
    int32_t thief = -1;
    int32_t target = -1;
    int32_t value = 0;
    int32_t mission = 0;
    int32_t result = 0;
    bool operator==(const ThiefMessage&) const = default;
};
inline constexpr auto kThiefMessageWire = Wire<ThiefMessage>(
    THIEF_MESSAGE, Int32<&ThiefMessage::thief>("thief army"), Int32<&ThiefMessage::target>("target"),
    Int32<&ThiefMessage::value>("free value"), Int32<&ThiefMessage::mission>("mission"),
    Int32<&ThiefMessage::result>("result"));

struct ThiefStolenResourceMessage {
    int32_t player = -1;
    int32_t other = -1;
    int32_t value = 0;
    int32_t entry = 0;  // 0..2 an amount, 3 or more an id kept
    bool operator==(const ThiefStolenResourceMessage&) const = default;
};
inline constexpr auto kThiefStolenResourceWire = Wire<ThiefStolenResourceMessage>(
    THIEF_STOLEN_RESOURCE, Int32<&ThiefStolenResourceMessage::player>("player"),
    Int32<&ThiefStolenResourceMessage::other>("other player"), Int32<&ThiefStolenResourceMessage::value>("value"),
    Int32<&ThiefStolenResourceMessage::entry>("entry"));

}  // namespace qorse
