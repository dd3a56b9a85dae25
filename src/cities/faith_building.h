#pragma once
// Special buildings: the faith of the building chooses what it does to the army inside when
// its owner uses it (SPECIAL_BUILDING_ACTION, run on every computer): LIFE heals, DEATH
// sacrifices a prisoner, ORDER trains and knights, CHAOS holds a blood rite, FIRE a fire rite,
// WATER refreshes, EARTH opens a gateway to a place and AIR flies to a location. Scripts ask
// first what the building would do for an army (an applicability code per faith) and hear what
// happened through the special-building callback. A shrine of teleport sends the AIR units of
// a building's army to a location at once.

#include <cstdint>
#include <span>

#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"
#include "script/interpreter.h"

namespace qorse {

class Army;
class Building;
class Game;

struct SpecialBuildingActionMessage {
    int32_t building = -1;
    int32_t argument = 0;  // EARTH: the gateway's sprite id; AIR: the location
    bool operator==(const SpecialBuildingActionMessage&) const = default;
};
inline constexpr auto kSpecialBuildingActionWire = Wire<SpecialBuildingActionMessage>(
    SPECIAL_BUILDING_ACTION, Int32<&SpecialBuildingActionMessage::building>("building id"),
    Int32<&SpecialBuildingActionMessage::argument>("argument"));

GameMessage Encode(const SpecialBuildingActionMessage& m);
bool Decode(MessageView msg, SpecialBuildingActionMessage* out);
// Posts the message; 0 when there is no App to post through.
int SendSpecialBuildingAction(Game& game, int32_t building, int32_t argument);

// The applicability code of the building's faith for the army (the army inside when null);
// -1 for a faith outside 0..7.
int32_t GetSpecialResult(Game& game, Building& b, Army* army);
// Whether the army would gain from the building; false without an army.
bool CouldBenefit(Game& game, Building& b, Army* army);
// The faith's effect on the army inside; nothing without one.
void ApplySpecialEffect(Game& game, Building& b, int32_t argument);
// The AIR units of the army inside that are not mercenaries lose their movement and go to
// the location; a negative location does nothing.
void ShrineOfTeleport(Game& game, Building& b, int32_t location);

std::span<const MessageHandlerEntry<Game>> SpecialBuildingMessageHandlers();
std::span<const OperatorEntry> SpecialBuildingOperators();

}  // namespace qorse
