#pragma once
// The battle scripts' set-up of a tactical map: the sides placed in their groups, the retreat
// areas, the special maps and the exchange of the combat map.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "script/interpreter.h"

namespace qorse {

class Game;

// `Map::PlaceCombatArmies`: the attacking side's figures around its three group cells, the
// defending side's around its own, each side turned toward the other's first figure, the
// defender's retreat area near the hint (-1: the default rectangle), then the sides' zones
// and flee marks. `in` (may be null) takes the error of a figure outside its side's layout.
void PlaceCombatArmies(Game& game, Interpreter* in, const std::array<int32_t, 3>& attacker_cells,
                       const std::array<int32_t, 3>& defender_cells, int32_t hint);
// `Game::ChangeCombatMap`: the map and its terrain sprites from the file, the armies kept
// where they stand; 0 when the file is not there or does not read (nothing changed).
int ChangeCombatMap(Game& game, const std::string& name);

std::span<const OperatorEntry> PlacementOperators();

}  // namespace qorse
