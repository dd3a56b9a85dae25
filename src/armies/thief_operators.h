#pragma once
// The thieves' operators (stealth questions, thief levels, the thief messages and the
// stolen-resource records) and the handlers of DETECT_THIEF, THIEF_MESSAGE and
// THIEF_STOLEN_RESOURCE.

#include <span>

#include "messages/payloads.h"
#include "script/interpreter.h"

namespace qorse {

class Game;

std::span<const OperatorEntry> ThiefOperators();

bool handle_DetectThief(Game& game, MessageView msg);
bool handle_ThiefMessage(Game& game, MessageView msg);
bool handle_ThiefStolenResource(Game& game, MessageView msg);

}  // namespace qorse
