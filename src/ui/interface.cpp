/*
 * Ties the interface's parts to one App and its display, and answers what lies under the pointer.
 * Attach hands the App to the dialogs, the cursor and the path display, then registers the dialogs
 * with the display; the destructor takes that registration back. The drag box calls change the
 * cursor and the order mode together.
 */
#include "ui/interface.h"

#include "app/app.h"
#include "armies/army.h"
#include "graphics/display.h"
#include "platform/window.h"
#include "world/map.h"
#include "world/world.h"
#include "ui/selection.h"

namespace qorse {

Interface::~Interface() {
    Display* display = dialogs.display();
    // Cleared only while it still points here, since another Interface may have registered its own
    // dialogs on the same display.
    if (display && display->dialogs == &dialogs) display->dialogs = nullptr;
}

void Interface::Attach(App* app) {
    // Has to come before dialogs.Attach: display() may name another display afterwards, and the
    // old one would keep its pointer to these dialogs.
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
    World* world = WorldOf(app_->game);
    if (Army* a = world ? world->FindArmy(army, kFindSpriteArmy | kFindLookOnly) : nullptr)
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
    // An order mode chosen during the drag is kept.
    if (order_mode_ == kOrderModeDragBox) ChangeOrderMode(kOrderModeNone);
}

bool Interface::CursorPosition(int32_t* x, int32_t* y) {
    // An x of -1000 marks a cursor that has no position.
    if (cursor.x() == -1000) return false;
    *x = cursor.x();
    *y = cursor.y();
    return true;
}

int32_t Interface::ThingUnderCursor(int32_t* first, int32_t* second) {
    *first = *second = -1;
    int32_t x, y;
    if (!CursorPosition(&x, &y)) return 0;
    World* world = app_ ? WorldOf(app_->game) : nullptr;
    Map* map = world ? &world->map() : nullptr;
    // A map sprite wins over a dialog item. The result tells how to read the outputs: 1 for a
    // sprite id in first, 2 for a dialog and its item, 0 for nothing.
    if (const int32_t id = map ? map->SpriteIdAtScreen(x, y) : -1; id >= 0) {
        *first = id;
        return 1;
    }
    // The item the dialogs' routing last found under the pointer.
    if (dialogs.hovered_dialog < 0 || dialogs.hovered_item < 0) return 0;
    *first = dialogs.hovered_dialog;
    *second = dialogs.hovered_item;
    return 2;
}

Interface* InterfaceOf(Interpreter& in) {
    App* app = HostOf(in);
    return app ? dynamic_cast<Interface*>(app->services.ui) : nullptr;
}

}  // namespace qorse
