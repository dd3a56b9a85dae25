#include "ui/interface.h"

#include "app/app.h"
#include "platform/window.h"

namespace qorse {

int Interface::GetActiveDialogId() { return -1; }

void Interface::OnKey(uint32_t key, bool is_character, bool is_release) {
    if (!app || is_character) return;
    int32_t direction;
    switch (key) {
    case platform::VK_UP: direction = 0; break;
    case platform::VK_RIGHT: direction = 2; break;
    case platform::VK_DOWN: direction = 4; break;
    case platform::VK_LEFT: direction = 6; break;
    default: return;
    }
    app->SetScrollDirection(is_release ? -1 : direction);
}

void Interface::OnMouse(uint32_t message, int x, int y) {
    if (app && message == platform::WM_MOUSEMOVE) app->UpdateScrollDirection(x, y);
}

}  // namespace qorse
