// The table of the levels of the current dungeon battle. Levels are told apart by their ids
// as 16-bit numbers, the width the table keeps.

#include <algorithm>

#include "game/game.h"

namespace qorse {

void Game::ResetLevelExploredTable() {
    LevelStatus.fill(0);
    LevelIds.fill(-1);
}

void Game::RecordCombatLevels() {
    const int32_t id = parts_.world ? parts_.world->FirstDoorwayLevel() : -1;
    if (id < 0 || std::find(LevelIds.begin(), LevelIds.end(), static_cast<int16_t>(id)) != LevelIds.end()) return;
    SetLevelExplored(id, 0);
}

void Game::SetLevelExplored(int32_t id, int32_t status) {
    const auto key = static_cast<int16_t>(id);
    for (size_t i = 0; i < LevelIds.size(); ++i) {
        if (LevelIds[i] == key) {
            LevelStatus[i] = static_cast<int16_t>(status);
            return;
        }
    }
    for (size_t i = 0; i < LevelIds.size(); ++i) {
        if (LevelIds[i] == -1) {
            LevelIds[i] = key;
            LevelStatus[i] = static_cast<int16_t>(status);
            return;
        }
    }
}

}  // namespace qorse
