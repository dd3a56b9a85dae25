#pragma once
// The faith selection screen: a small landscape of 24 x 24 cells on which each candidate's
// leader stands, drawn over the screen's background picture in its own view mode
// (FAITHSELECT_SCREEN). The candidates are the Game's faith selection list.

#include <span>

#include "script/interpreter.h"

namespace qorse {

class Display;
class Game;

inline constexpr int32_t kFaithScreenMapSize = 24;
inline constexpr const char* kFaithScreenBackground = "lbm\\strt3_bk.lbm";
inline constexpr const char* kFaithScreenForeground = "lbm\\strt3_fr.lbm";

// Builds the landscape, draws the background and places one leader army per candidate, for
// the player of the local interface; then the view switches to the faith screen. The world's
// alarms and brains are cleared first: the game that follows sets its own. Without a world
// nothing happens; without a display no picture is drawn.
void FaithSelect(Game& game, Display* display);
// Gives the camera its rotations back and returns the settings to the campaign map view.
void FaithSelectCleanup(Game& game, Display* display);

// faithselect, faithselectcleanup.
std::span<const OperatorEntry> FaithSelectionScreenOperators();

}  // namespace qorse
