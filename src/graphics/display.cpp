#include "graphics/display.h"

namespace qorse {

bool Display::Init(platform::WindowHandle window, bool /*exclusive*/) {
    window_ = window;
    return true;
}

void Display::Release() { window_ = {}; }

}  // namespace qorse
