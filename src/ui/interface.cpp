#include "ui/interface.h"

#include "app/app.h"
#include "armies/army.h"
#include "game/game.h"
#include "graphics/display.h"
#include "platform/window.h"
#include "ui/selection.h"

namespace qorse {

Interface::~Interface() {
    Display* display = dialogs.display();
    if (display && display->dialogs == &dialogs) display->dialogs = nullptr;
}

void Interface::Attach(App* app) {
    if (Display* old = dialogs.display(); old && old->dialogs == &dialogs) old->dialogs = nullptr;
    app_ = app;
    dialogs.Attach(app);
    dialogs.tooltip = &cursor;
    cursor.AttachApp(app);
    path_display.Attach(app);
    if (Display* display = dialogs.display()) display->dialogs = &dialogs;
}

void Interface::DestroyDialogs() { dialogs.DestroyAll(); }

void Interface::OnArmyMoved(int32_t army) {
    path_display.OnArmyMoved(army);
    if (!app_) return;
    if (Army* a = app_->game.FindArmy(army, kFindSpriteArmy | kFindLookOnly))
        selection::CenterOnMovingArmy(*app_, app_->LocalSelection(), *a);
}

void Interface::SetEditMode(int32_t on) {
    if (!on) {
        edit_input.Stop();
        return;
    }
    dialogs.CloseAll();
    edit_input.Start();
}

void Interface::BeginDragBox() {
    cursor.BeginDragBox();
    ChangeOrderMode(kOrderModeDragBox);
}

void Interface::EndDragBox() {
    cursor.EndDragBox();
    if (order_mode_ == kOrderModeDragBox) ChangeOrderMode(kOrderModeNone);
}

bool Interface::CursorPosition(int32_t* x, int32_t* y) {
    if (cursor.x() == -1000) return false;
    *x = cursor.x();
    *y = cursor.y();
    return true;
}

Interface* InterfaceOf(Interpreter& in) {
    App* app = HostOf(in);
    return app ? dynamic_cast<Interface*>(app->services.ui) : nullptr;
}

}  // namespace qorse
