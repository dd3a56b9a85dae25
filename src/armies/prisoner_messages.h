#pragma once
// The prisoners' and the containers' messages, each described once by the list of its fields
// that both its sender and its handler walk: REMOVE_PRISONERS, EXE_PRISONERS, PRISONER_ESCAPE,
// PRISONER_ESCORT, MAINTAIN_PRISONER, MOVE_ARMY_STEALTHILY, ENTER_BUILDING and GET_ARMY_OUT.

#include <cstdint>

#include "messages/wire_fields.h"

namespace qorse {

struct RemovePrisonersMessage {
    int32_t prisoner = -1;
    int32_t reason = 0;
    bool operator==(const RemovePrisonersMessage&) const = default;
};
inline constexpr auto kRemovePrisonersWire = Wire<RemovePrisonersMessage>(
    REMOVE_PRISONERS, Int32<&RemovePrisonersMessage::prisoner>("prisoner army"),
    Int32<&RemovePrisonersMessage::reason>("reason"));

struct ExePrisonersMessage {
    int32_t escort = -1;
    int32_t prisoner = -1;
    bool operator==(const ExePrisonersMessage&) const = default;
};
inline constexpr auto kExePrisonersWire =
    Wire<ExePrisonersMessage>(EXE_PRISONERS, Int32<&ExePrisonersMessage::escort>("escort"),
                              Int32<&ExePrisonersMessage::prisoner>("prisoner army"));

struct PrisonerEscapeMessage {
    int32_t prisoner = -1;
    int32_t unit_mask = -1;  // the units that go free, -1 all
    int32_t rescuer = -1;
    uint8_t mode = 0;  // 1 escape, 2 rescued, 3 freed by the escort
    bool operator==(const PrisonerEscapeMessage&) const = default;
};
inline constexpr auto kPrisonerEscapeWire = Wire<PrisonerEscapeMessage>(
    PRISONER_ESCAPE, Int32<&PrisonerEscapeMessage::prisoner>("prisoner army"),
    Int32<&PrisonerEscapeMessage::unit_mask>("unit mask"), Int32<&PrisonerEscapeMessage::rescuer>("rescuer"),
    Byte<&PrisonerEscapeMessage::mode>("mode"));

struct PrisonerEscortMessage {
    int32_t prisoner = -1;
    int32_t escort = -1;
    bool operator==(const PrisonerEscortMessage&) const = default;
};
inline constexpr auto kPrisonerEscortWire =
    Wire<PrisonerEscortMessage>(PRISONER_ESCORT, Int32<&PrisonerEscortMessage::prisoner>("prisoner army"),
                                Int32<&PrisonerEscortMessage::escort>("escort"));

struct MaintainPrisonerMessage {
    int32_t prisoner = -1;
    bool operator==(const MaintainPrisonerMessage&) const = default;
};
inline constexpr auto kMaintainPrisonerWire =
    Wire<MaintainPrisonerMessage>(MAINTAIN_PRISONER, Int32<&MaintainPrisonerMessage::prisoner>("prisoner army"));

// 1 starts moving stealthily, 2 stops.
struct MoveArmyStealthilyMessage {
    int32_t army = -1;
    int32_t mode = 0;
    bool operator==(const MoveArmyStealthilyMessage&) const = default;
};
inline constexpr auto kMoveArmyStealthilyWire =
    Wire<MoveArmyStealthilyMessage>(MOVE_ARMY_STEALTHILY, Int32<&MoveArmyStealthilyMessage::army>("army"),
                                    Int32<&MoveArmyStealthilyMessage::mode>("mode"));

// The container is a building, a city or a terrain sprite, by its id.
struct EnterBuildingMessage {
    int32_t army = -1;
    int32_t container = -1;
    bool operator==(const EnterBuildingMessage&) const = default;
};
inline constexpr auto kEnterBuildingWire =
    Wire<EnterBuildingMessage>(ENTER_BUILDING, Int32<&EnterBuildingMessage::army>("army"),
                               Int32<&EnterBuildingMessage::container>("container"));

struct GetArmyOutMessage {
    int32_t army = -1;
    bool operator==(const GetArmyOutMessage&) const = default;
};
inline constexpr auto kGetArmyOutWire = Wire<GetArmyOutMessage>(GET_ARMY_OUT, Int32<&GetArmyOutMessage::army>("army"));

}  // namespace qorse
