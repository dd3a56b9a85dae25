#include "ui/interface.h"

#include "app/app.h"
#include "graphics/display.h"
#include "platform/window.h"

namespace qorse {

Interface::~Interface() {
    Display* display = dialogs.display();
    if (display && display->dialogs == &dialogs) display->dialogs = nullptr;
}

void Interface::Attach(App* app) {
    if (Display* old = dialogs.display(); old && old->dialogs == &dialogs) old->dialogs = nullptr;
    app_ = app;
    dialogs.Attach(app);
    if (Display* display = dialogs.display()) display->dialogs = &dialogs;
}

void Interface::DestroyDialogs() { dialogs.DestroyAll(); }

void Interface::OnMouse(uint32_t message, int x, int y) {
    if (app_ && message == platform::WM_MOUSEMOVE) app_->UpdateScrollDirection(x, y);
    dialogs.HandleMouse(message, x, y);
}

Interface* InterfaceOf(Interpreter& in) {
    App* app = HostOf(in);
    return app ? dynamic_cast<Interface*>(app->services.ui) : nullptr;
}

}  // namespace qorse
