#pragma once
// What the game keeps of the battle under way or coming: the armies and the place it is
// fought over, the leave-combat record, the battle map's scroll and placement, the countdowns
// and the go hooks, the end question, the spoils and the automatic-combat procedure. The
// combat reads and changes it from below the Game, which keeps it in its state.

#include <array>
#include <cstdint>

#include "script/object.h"

namespace qorse {

struct BattleRecord {
    int32_t AttackerArmySpriteId = -1;
    int32_t DefenderArmySpriteId = -1;
    // The city, building or terrain sprite a battle is fought over; its garrison read back
    // after the battle goes into it again.
    int32_t CombatObjectId = -1;
    std::array<int32_t, 3> LeaveCombatFlags{};
    int32_t LeaveCombatMessageId = 0;
    int32_t LeaveCombatExecuteTick = 0;
    int32_t CombatScrollX = 1280;
    int32_t CombatScrollY = 768;
    int32_t CombatPlacementRadius = 12;
    int32_t CombatCountdown = 250;
    int32_t CombatReserved = 0;
    int32_t GoCountdown = 0;
    int32_t PlayerGo = -1;
    ScriptObject GoProc{};
    ScriptObject EndCombatQuestionProc{};
    int32_t EndCombatQuestionTicks = 0;
    ScriptObject LuckySurvivorProc{};
    std::array<int32_t, 2> CombatIds{0, -1};
    int32_t LastCombatType = -1;
    std::array<int32_t, 5> AttackerSpoils{};
    std::array<int32_t, 5> DefenderSpoils{};
    // The automatic-combat procedure (`setautocombatmode`) and the multiplayer option of the
    // combat computers (value times scale); the multiplayer session writes both.
    ScriptObject AutoCombatProc{};
    int32_t CombatComputersOption = 0;
    // The player whose tactical computer player ran last: its casters' start and finish of a
    // cast run the start- and finish-magic procedures. -1 none.
    int32_t LastCombatAiPlayer = -1;
};

}  // namespace qorse
