#pragma once
// The computer players' part of the game until that subsystem exists: its alarm lists,
// champion brains and best-ETA requests are empty, so clearing them has nothing to do.

#include "game/game_parts.h"

namespace qorse {

class ComputerPlayers final : public ComputerPlayersPart {
public:
    void ResetBestEta() override {}
    void ClearAlarmLists() override {}
    void ClearChampionBrains() override {}
};

}  // namespace qorse
