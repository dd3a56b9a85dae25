#pragma once
// The view modes of an interface (`Selection::view_mode`, the game's `ViewMode`), one name
// each for every subsystem that asks which screen is shown. Mode 7 has no screen.

#include <cstdint>

namespace qorse {

enum ViewModeId : int32_t {
    kIntroScreen = 0,
    kSetupScreen = 1,
    kScrollingMapScreen = 2,
    kCombatScreen = 3,  // a real-time combat
    kLocationScreen = 4,
    kRegionScreen = 5,
    kWorldScreen = 6,
    kFaithSelectScreen = 8,
};

}  // namespace qorse
