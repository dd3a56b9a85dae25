#pragma once
// Prisoners and the stealth switch: the senders and handlers of REMOVE_PRISONERS,
// EXE_PRISONERS, PRISONER_ESCAPE, PRISONER_ESCORT, MAINTAIN_PRISONER and
// MOVE_ARMY_STEALTHILY; the relation itself is the army's (Army::BecomePrisonerOf and its
// kin). Senders post nothing when the prisoner army is not on the map.

#include <cstdint>
#include <span>

#include "messages/payloads.h"
#include "script/interpreter.h"

namespace qorse {

class Game;

inline constexpr int32_t kPrisonerEscaped = 1;
inline constexpr int32_t kPrisonerRescued = 2;
inline constexpr int32_t kPrisonerFreedByEscort = 3;

int SendRemovePrisoners(Game& game, int32_t prisoner, int32_t reason);
int SendExePrisoners(Game& game, int32_t escort, int32_t prisoner);
int SendPrisonerEscape(Game& game, int32_t prisoner, int32_t mask, int32_t rescuer, int32_t mode);
int SendPrisonerEscort(Game& game, int32_t prisoner, int32_t escort);
int SendMaintainPrisoner(Game& game, int32_t prisoner);
// Only for an army with a thief that may move stealthily.
int SendMoveArmyStealthily(Game& game, int32_t army, int32_t mode);

void msg_RemovePrisoners(Game& game, int32_t prisoner, int32_t reason);
void msg_ExePrisoners(Game& game, int32_t escort, int32_t prisoner);
void msg_PrisonerEscape(Game& game, int32_t prisoner, uint32_t mask, int32_t rescuer, int32_t mode);
void msg_PrisonerEscort(Game& game, int32_t prisoner, int32_t escort);
void msg_MaintainPrisoner(Game& game, int32_t prisoner);
void msg_MoveArmyStealthily(Game& game, int32_t army, int32_t mode);
// ENTER_BUILDING (forced) and GET_ARMY_OUT.
void msg_EnterBuilding(Game& game, int32_t army, int32_t container);
void msg_GetArmyOut(Game& game, int32_t army);

std::span<const OperatorEntry> PrisonerOperators();
std::span<const MessageHandlerEntry<Game>> PrisonerMessageHandlers();

}  // namespace qorse
