// The table of the levels of the current dungeon battle. Levels are told apart by their ids
// as 16-bit numbers, the width the table keeps.

#include <algorithm>

#include "game/game.h"

namespace qorse {

void Game::RecordCombatLevels() {
    const int32_t id = parts_.world ? parts_.world->FirstDoorwayLevel() : -1;
    if (id < 0 || std::find(LevelIds.begin(), LevelIds.end(), static_cast<int16_t>(id)) != LevelIds.end()) return;
    SetLevelExplored(id, 0);
}

}  // namespace qorse
