// The local interface state as scripts read it: the player this computer's interface shows
// (its Selection), the current screen, the map point under the cursor; the mouse-message
// numbers the editor's input recorder stores; and the drag box, order mode, cursor and
// centring actions of the interface.

#include "game/interface_operators.h"

#include "app/app.h"
#include "app/order_mode.h"
#include "platform/window.h"

namespace qorse {

namespace {

constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;

int32_t LocalViewMode(Interpreter& in) {
    App* app = HostOf(in);
    return app ? app->LocalSelection().view_mode : 0;
}

void op_currentuser(Interpreter& in) {
    App* app = HostOf(in);
    in.PushInt(app ? app->LocalSelection().player : -1);
}

void op_currentscreen(Interpreter& in) { in.PushInt(LocalViewMode(in)); }

void op_incombat(Interpreter& in) { in.PushBool(LocalViewMode(in) == kCombatScreen); }

void op_inmainview(Interpreter& in) {
    const int32_t mode = LocalViewMode(in);
    in.PushBool(mode == kScrollingMapScreen || mode == kRegionScreen || mode == kWorldScreen);
}

void op_lastcombattype(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->LastCombatType : -1);
}

void op_getmouseloc(Interpreter& in) {
    App* app = HostOf(in);
    int32_t x = -1, y = -1;
    WorldPart* world = app ? app->game.world() : nullptr;
    const bool known = app && app->services.ui && app->services.ui->CursorPosition(&x, &y);
    const bool on_screen = known && x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
    in.PushInt(on_screen && world ? world->LocationAtScreenPoint(x, y) : -1);
}

template <uint32_t kMessage>
void PushMouseMessage(Interpreter& in) {
    in.PushInt(static_cast<int32_t>(kMessage));
}

void op_startdragbox(Interpreter& in) {
    App* app = HostOf(in);
    if (app && app->services.ui) app->services.ui->BeginDragBox();
}

void op_stopdragbox(Interpreter& in) {
    App* app = HostOf(in);
    if (app && app->services.ui) app->services.ui->EndDragBox();
}

void op_showwindowscursor(Interpreter& in) {
    App* app = HostOf(in);
    if (app && app->services.ui) app->services.ui->ShowWindowsCursor();
}

// Order mode 1 first, so that the end-of-order-mode procedure runs, then the plain mode.
void op_cancelordermode(Interpreter& in) {
    App* app = HostOf(in);
    if (!app || !app->services.ui) return;
    app->services.ui->SetOrderMode(kOrderModeBusy);
    app->services.ui->SetOrderMode(kOrderModeNone);
}

// army ->
void op_centeronarmy(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    App* app = HostOf(in);
    if (!app) return;
    Game& game = app->game;
    Army* army = game.FindArmy(id, kFindReadScope | kFindLookOnly);
    if (!army) {
        in.RaiseError("no army");
        return;
    }
    ArmiesPart* armies = game.armies();
    game.CenterView(*army);
    app->Redraw(true, false);
    // Players above 7 have no Selection record: nobody's interface selects their army.
    const int32_t owner = armies ? armies->OwnerOf(*army) : -1;
    if (owner >= 0 && owner < kSelections) app->Rules().SelectArmy(*app, app->Selections[static_cast<size_t>(owner)], id, 0);
}

constexpr OperatorEntry kInterfaceStateOperators[] = {
    {"currentuser", op_currentuser},
    {"currentscreen", op_currentscreen},
    {"getzoommode", op_currentscreen},
    {"incombat", op_incombat},
    {"inmainview", op_inmainview},
    {"lastcombattype", op_lastcombattype},
    {"getmouseloc", op_getmouseloc},
    {"mousemove", PushMouseMessage<platform::kMessageMouseMove>},
    {"lbuttondown", PushMouseMessage<platform::kMessageLeftDown>},
    {"lbuttonup", PushMouseMessage<platform::kMessageLeftUp>},
    {"rbuttondown", PushMouseMessage<platform::kMessageRightDown>},
    {"rbuttonup", PushMouseMessage<platform::kMessageRightUp>},
    {"startdragbox", op_startdragbox},
    {"stopdragbox", op_stopdragbox},
    {"showwindowscursor", op_showwindowscursor},
    {"cancelordermode", op_cancelordermode},
    {"centeronarmy", op_centeronarmy},
};

}  // namespace

std::span<const OperatorEntry> InterfaceStateOperators() { return kInterfaceStateOperators; }

}  // namespace qorse
