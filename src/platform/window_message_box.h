#pragma once
// The buttons a message box of each original style shows, left to right, with the answers
// they give. Shared by the box a display shows and by its tests.

#include <cstdint>

namespace qorse::platform {

struct MessageBoxButton {
    int answer = 0;
    const char* label = "";
};

struct MessageBoxButtons {
    int count = 0;
    MessageBoxButton buttons[3];
    // The answer Escape or closing the box gives; 0 where the original offered no way out
    // but a button.
    int escape_answer = 0;
};

// Styles 0..5 by their low four bits; any other behaves as 0 (OK).
MessageBoxButtons ButtonsForStyle(uint32_t style);

}  // namespace qorse::platform
