// Every mouse message of the main window: the button bookkeeping, the pointer, edge
// scrolling, then the open dialogs, the order mode and the screen that shows. A click never
// changes the world itself: moves become FIND_MOVE requests and merges NETMERGE messages.

#include "app/app.h"
#include "armies/army.h"
#include "combat/combat_session.h"
#include "combat/orders.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "platform/clock.h"
#include "graphics/graphic_pool.h"
#include "ui/interface.h"
#include "ui/selection.h"
#include "ui/selection_commands.h"
#include "ui/selection_orders.h"
#include "world/map.h"
#include "world/sprite.h"

namespace qorse {

namespace {


// Turns mouse messages into dialog input, pointer shapes and orders for the current army.
// RouteMouse is the trunk: it offers a message to a container drag, the dialogs, the edit mode,
// OnMapMouse and last the screen in view, and returns at the first that uses it. OnMapMouse
// completes a pending order mode on the left release, while OnWorldLeftClick acts on the press
// when no mode is pending. The order mode, last_down_to_dialog_ and the pointer's shape outlive a
// message and tie these steps together.
bool IsStrategic(int32_t mode) { return mode == kScrollingMapScreen || mode == kRegionScreen || mode == kWorldScreen; }

// The arrows are tested as one range of ids, so an arrow numbered outside it would not be replaced
// when the scroll ends.
bool IsArrow(int32_t shape) { return shape >= kCursorUpArrow && shape <= kCursorDown; }

using selection::AnyArmy;

bool IsPrisoner(App& app, Army& a) {
    // An escort id counts only while an army with that id can still be found.
    return a.HasPrisonerFlag() || (a.escort >= 0 && app.game.FindArmy(a.escort, kFindWriteScope | kFindLookOnly));
}

void RunCallback(App& app, ScriptObject proc) {
    if (app.interpreter && proc.is_proc()) app.interpreter->Execute(proc);
}

}  // namespace

void Interface::OnMouse(uint32_t message, int x, int y) { RouteMouse(message, x, y); }

void Interface::UpdateEdgeScroll(int32_t x, int32_t y) {
    if (!app_) return;
    // The direction is renewed before the screen is tested, so AutoScrollDirection is current for
    // the code after this call even where no arrow is shown.
    app_->UpdateScrollDirection(x, y);
    const int32_t mode = app_->LocalSelection().view_mode;
    if ((mode != kScrollingMapScreen && mode != kCombatScreen && mode != kRegionScreen) || map_disabled) return;
    switch (app_->AutoScrollDirection) {
        case 0: cursor.SetCursorType(kCursorUpArrow); break;
        case 2: cursor.SetCursorType(kCursorRight); break;
        case 4: cursor.SetCursorType(kCursorDown); break;
        case 6: cursor.SetCursorType(kCursorLeft); break;
        default: break;  // the corners keep the shape
    }
    // Only the outermost pixels are the edge: x = 638 is inside, x = 639 is not.
    if (x > 0 && x < 639 && y > 0 && y < 479) {
        // Setting the same mode again brings back its own shape, for example the plain pointer for
        // no mode or shape 4 for a move. The drag-box mode has no shape, so there the arrow stays.
        if (IsArrow(cursor.cursor_type())) ChangeOrderMode(order_mode_);
        // The scroll has ended: the ambience follows what the map now shows.
        if (ambience_pending_ && app_->services.sound) app_->services.sound->PlayTerrainAmbiance();
        ambience_pending_ = false;
    } else {
        // Set while the pointer is at the edge and cleared by the first message back inside, so
        // the ambience is played once for a visit to the edge and not on every move.
        ambience_pending_ = true;
    }
}

// Returns 1 for a message that is dealt with here and 0 when there is no app; a container drag and
// the edit mode give back their own result.
int Interface::RouteMouse(uint32_t message, int32_t x, int32_t y) {
    if (!app_) return 0;
    // One reading serves the whole message, so the press time kept in mouse and the one kept for
    // the right-click hold are equal.
    const uint32_t now = platform::TickCount();
    bool offered = true;
    switch (message) {
        case platform::kMessageLeftDown:
            // Cleared on the press of either button and set again only if a dialog takes that
            // press, so it describes the latest press. A press on the map followed by a release
            // over a dialog finds it false, and the dialog is not asked.
            last_down_to_dialog_ = false;
            mouse.left_held = 1;
            mouse.left_press_time = now;
            mouse.left_press_x = x;
            mouse.left_press_y = y;
            break;
        case platform::kMessageRightDown:
            last_down_to_dialog_ = false;
            mouse.right_held = 1;
            mouse.right_press_time = now;
            mouse.right_press_x = x;
            mouse.right_press_y = y;
            // A right press cancels any order mode.
            ChangeOrderMode(kOrderModeNone);
            // This comes before the dialogs are asked, so a right press on a dialog cancels the
            // mode as well.
            break;
        case platform::kMessageLeftUp:
            mouse.left_held = 0;
            mouse.left_release_time = now;
            mouse.left_release_x = x;
            mouse.left_release_y = y;
            offered = last_down_to_dialog_;
            break;
        case platform::kMessageRightUp:
            mouse.right_held = 0;
            mouse.right_release_time = now;
            mouse.right_release_x = x;
            mouse.right_release_y = y;
            offered = last_down_to_dialog_;
            break;
        default: break;
    }
    // The pointer is moved before anything below can return, so it follows the mouse during a
    // container drag too.
    if (message == platform::kMessageMouseMove) cursor.MoveTo(x, y);
    // A container drag takes every message until it ends.
    if (container_drag.source >= 0) {
        GraphicPool* pool = dialogs.pool();
        // If the pool or the container is gone, the drag is dropped and the message takes the
        // normal way.
        if (Container* c = pool ? pool->GetContainer(container_drag.source) : nullptr)
            return c->OnMouse(*pool, *this, app_->interpreter.get(), message, x, y);
        container_drag.source = -1;
    }
    UpdateEdgeScroll(x, y);

    Selection& local = app_->LocalSelection();
    // The dialogs first: a release goes to them only when its press did, so that a drag
    // that started on the map never clicks an item, and one that started on an item always
    // ends there.
    if (order_mode_ != kOrderModeDragBox && offered) {
        // Kept to tell afterwards whether the dialog chose a shape of its own.
        const int32_t shape = cursor.cursor_type();
        // When mouse_dialogs is set it replaces the dialog stack altogether: the stack is not
        // asked, even if mouse_dialogs has nothing open.
        const bool taken = mouse_dialogs ? mouse_dialogs->AnyOpen() && mouse_dialogs->RouteMouse(message, x, y) == 1
                                         : dialogs.HandleMouse(message, x, y);
        if (taken) {
            // A dialog that left the shape alone gets the plain pointer, so that the shape of a
            // map order does not linger over it. A scroll arrow is kept.
            if (cursor.cursor_type() == shape && (local.view_mode == kScrollingMapScreen || local.view_mode == kCombatScreen) &&
                app_->AutoScrollDirection < 0)
                cursor.SetCursorType(kCursorPointer);
            if (message == platform::kMessageLeftDown || message == platform::kMessageRightDown)
                last_down_to_dialog_ = true;
            return 1;
        }
    }

    // The edit mode takes whatever the dialogs left, ahead of the pause test, so editing goes on
    // while the game is paused.
    if (edit_input.on) {
        if (message == platform::kMessageMouseMove) HoverForTooltip(x, y, true);
        return edit_input.OnMouse(*app_, message, x, y);
    }
    // A pause stops the map and the screens below, but the dialogs above have had their turn.
    if (app_->game.GetPause()) return 1;
    if (OnMapMouse(message, x, y)) return 1;

    const int32_t view = local.view_mode;
    if (IsStrategic(view)) {
        // These screens use no drag box, so one left from another screen is ended by the first
        // message that gets here.
        EndDragBox();
        switch (message) {
            case platform::kMessageLeftDown: OnWorldLeftClick(x, y); break;
            case platform::kMessageLeftDoubleClick:
                // This order differs from the single click's in one flag: 1, 1, 0 here against 1,
                // 0, 0 in OnWorldLeftClick.
                if (selection::CurrentArmyId(*app_, local) >= 0) selection::MoveTo(*app_, local, x, y, 1, 1, 0);
                break;
            case platform::kMessageRightDown:
                app_->RightClickHoldPending = 1;
                app_->RightClickPressTime = now;
                break;
            case platform::kMessageRightUp:
                // Inside a modal loop the release is handed to FireRightClickUp and the selection
                // stays as it is.
                if (app_->ModalDepth > 0) {
                    app_->FireRightClickUp();
                } else {
                    app_->Rules().Clear(*app_, local);
                    path_display.HideBalls();
                    app_->Rules().Clear(*app_, local);
                    // The procedure runs last, when the selection is cleared and the path is
                    // hidden.
                    selection::RunUserProc(*app_, kProcArmyReplaced);
                }
                app_->CancelRightClickHold();
                break;
            default: break;
        }
        return 1;
    }
    if (view == kCombatScreen || view == kLocationScreen) {
        switch (message) {
            case platform::kMessageLeftDown:
                // A box starts only in the top 640 by 384 pixels: a press at y = 383 begins one, a
                // press at y = 384 ends any that is open.
                if (x >= 0 && x <= 639 && y >= 0 && y <= 383)
                    BeginDragBox();
                else
                    EndDragBox();
                break;
            case platform::kMessageLeftUp: {
                Map* map = app_->game.GetMap();
                // A box that is too small counts as a plain click at the point of release.
                if (cursor.IsDragBoxBigEnough() && map) {
                    const DirtyRect box = cursor.GetDragBox();
                    map->sprites.SelectArmiesInRect(local, ScreenRect{box.left, box.top, box.right, box.bottom});
                } else if (map) {
                    int32_t target = -1;
                    // Only army sprites are asked for, so a sprite of another type does not stand
                    // in for the army. Over open ground target stays -1, which leads to a move.
                    selection::ArmyUnder(*app_, map->SpriteIdAtScreenOfType(x, y, kSpriteArmy), &target);
                    Army* a = target >= 0 ? AnyArmy(*app_, target) : nullptr;
                    // An open gate and an army out of play are walked to; a closed gate and
                    // every other army are attacked (an own one is selected instead).
                    if (!a || a->IsOutOfPlay() || (a->IsGate() && IsOpenGate(*a)))
                        selection::MoveTo(*app_, local, x, y, 0, 0, 0);
                    else
                        selection::AttackTarget(*app_, local, target);
                }
                // The box is ended only now, because its size and corners were needed above.
                EndDragBox();
                break;
            }
            case platform::kMessageRightUp:
                app_->Rules().Clear(*app_, local);
                selection::RunUserProc(*app_, kProcArmyReplaced);
                break;
            default: break;
        }
        return 1;
    }
    // This must come before the exit below, or a press beside the dialogs of this screen would end
    // the program.
    if (view == kFaithSelectScreen) return 1;
    // The intro, the set-up and the unnamed screens: a press that no dialog took ends the
    // program.
    if (message == platform::kMessageLeftDown) app_->Exit();
    return 1;
}

// Uses app_ without a test; RouteMouse has made sure of it before any call from here.
void Interface::HoverForTooltip(int32_t x, int32_t y, bool edit_mode) {
    Map* map = app_->game.GetMap();
    const int32_t under = map ? map->SpriteIdAtScreen(x, y) : -1;
    // The tooltip is reset only when the sprite under the pointer changes, so moving about on one
    // sprite does not restart it. Open ground is -1 and counts as a change too.
    if (under != tooltip_sprite) {
        cursor.ResetTooltip();
        tooltip_sprite = under;
    }
    cursor.HoverSprite(under, edit_mode);
}

// Returns 1 when the message is used up and 0 when RouteMouse should go on to the screen's own
// handling. A disabled map uses up everything.
int Interface::OnMapMouse(uint32_t message, int32_t x, int32_t y) {
    if (map_disabled) return 1;
    Selection& local = app_->LocalSelection();
    Map* map = app_->game.GetMap();
    const int32_t under = map ? map->SpriteIdAtScreen(x, y) : -1;
    if (message == platform::kMessageMouseMove) HoverForTooltip(x, y, false);
    if (order_mode_ == kOrderModeNone && message == platform::kMessageMouseMove) {
        // What a click here would do, shown by the pointer's shape.
        // While the map scrolls the pointer shows the scroll's arrow.
        if (local.view_mode != kScrollingMapScreen || y >= 384 || app_->AutoScrollDirection >= 0) return 0;
        Army* current = selection::CurrentArmy(*app_, local);
        int32_t hovered_id = -1;
        Army* hovered = selection::ArmyUnder(*app_, under, &hovered_id);
        // With no current army the shape tells an own army (66) from a foreign one (67). With one,
        // a foreign army gives 62, another own army 54 if the two can merge, and open ground 51 or
        // 52 by whether the cell can be entered. A sprite that is no army changes nothing.
        if (hovered && !current)
            cursor.SetCursorType(hovered->owner == local.player ? 66 : 67);
        else if (hovered && hovered->owner != local.player)
            cursor.SetCursorType(62);
        else if (hovered && hovered != current)
            cursor.SetCursorType(current->CanMergeWith(hovered) ? 54 : kCursorPointerInvalid);
        else if (hovered)
            cursor.SetCursorType(kCursorPointer);
        else if (current && under < 0)
            cursor.SetCursorType(current->CanEnterCellAt(map->LocationAtScreen(x, y)) ? 51 : 52);
        else if (!current && under < 0)
            cursor.SetCursorType(kCursorPointer);
        return 0;
    }
    // Modes are completed by the release. The press before it was used up by the last line of this
    // method, so it never became an ordinary map click.
    if (message == platform::kMessageLeftUp) {
        int32_t target = -1;
        switch (order_mode_) {
            case kOrderModeAttack:
                if (under >= 0) selection::AttackWithCurrentArmy(*app_, local, under);
                return 1;
            case kOrderModeSpellAtLocation:
            case kOrderModeSpellAtTarget:
            case kOrderModeSpellByProc:
                // TargetSpell ends the mode itself when the target is valid. Otherwise the mode
                // stays for another try, but the release is used up either way.
                TargetSpell(map ? map->LocationAtScreen(x, y) : -1, under, 0);
                return 1;
            case kOrderModeZoomInTile:
                // A battle started at a cell of the campaign map.
                if (under < 0 && local.view_mode == kScrollingMapScreen && map && map->LocationAtScreen(x, y) >= 0) {
                    const int32_t cell = map->LocationAtScreen(x, y);
                    // The cell has been read by now, and the mode is left first so that its end
                    // procedure runs before the battle starts.
                    ChangeOrderMode(kOrderModeNone);
                    StartCombatAt(app_->game, local.player, cell);
                }
                return 1;
            // The release goes on to the map's own handling, which takes no left release.
            case kOrderModeTeleport:
                // OrderModeHoverShape makes the same call with false, to choose the shape. Here
                // the mode ends whatever the result, unlike a spell's.
                if (map) selection::TeleportTo(*app_, local, map->LocationAtScreen(x, y), true);
                ChangeOrderMode(kOrderModeNone);
                return 0;
            case kOrderModeTeleportArtifacts:
                if (map) selection::TeleportArtifactsTo(*app_, local, map->SpriteIdAtScreenOfType(x, y, kSpriteArmy), true);
                ChangeOrderMode(kOrderModeNone);
                return 0;
            case kOrderModeGroupDefend:
                // The mode can be left before the order because DefendOrMove works from its
                // arguments and does not read the mode.
                ChangeOrderMode(kOrderModeNone);
                DefendOrMove(x, y, under);
                return 1;
            case kOrderModeDefend: DefendOrMove(x, y, under); return 1;
            case kOrderModeGuardLocation:
            case kOrderModeMoveTo: {
                const int32_t at = map ? map->LocationAtScreen(x, y) : -1;
                // Only open ground will do: a click on a sprite is used up without an order.
                if (under < 0 && at >= 0) {
                    if (order_mode_ == kOrderModeGuardLocation)
                        selection::GuardLocation(*app_, local, at);
                    else
                        selection::MoveToCell(*app_, local, at);
                }
                return 1;
            }
            case kOrderModeMeleeAttack:
            case kOrderModeBerserk:
            case kOrderModeBreath:
            case kOrderModeWeb:
            case kOrderModeSubdue:
            case kOrderModeAimedAttack:
            case kOrderModeGroupSubdue:
            case kOrderModeGroupAttack:
            case kOrderModeAllOutAttack:
            case kOrderModeGroupMissile:
                // These modes need an army under the pointer, and target receives its id. A click
                // elsewhere is used up and gives no order.
                if (selection::ArmyUnder(*app_, under, &target)) OrderOnArmy(order_mode_, target);
                return 1;
            // A release with no mode or in the drag-box mode comes here, and the 0 lets it reach
            // the combat screen's code, which selects, moves or attacks.
            default: return 0;
        }
    }
    if (message == platform::kMessageMouseMove && order_mode_ != kOrderModeNone) {
        if (order_mode_ != kOrderModeDragBox) UpdateEdgeScroll(x, y);
        // While the map scrolls the arrow stays; otherwise the shape is chosen anew on each move.
        if (app_->AutoScrollDirection < 0) {
            const int32_t shape = OrderModeHoverShape(x, y, under);
            if (shape >= 0) cursor.SetCursorType(shape);
        }
        return 0;
    }
    // A pending mode holds back the other messages, so a press does not also select or move on the
    // screen below.
    return order_mode_ != kOrderModeNone ? 1 : 0;
}

// What a click in the order mode would do at the point, as a pointer shape; -1 leaves the
// shape as it is.
int32_t Interface::OrderModeHoverShape(int32_t x, int32_t y, int32_t under) {
    const Selection& local = app_->LocalSelection();
    const int32_t view = local.view_mode;
    if (view != kScrollingMapScreen && view != kCombatScreen) return -1;
    if (y >= 384) return kCursorPointer;
    int32_t id = -1;
    Army* army = selection::ArmyUnder(*app_, under, &id);
    const bool enemy = army && army->owner != local.player;
    // Over open ground, or over a sprite that is no army, both enemy and own are false.
    const bool own = army && !enemy;
    // The valid and invalid shapes of an attack mode on the combat screen.
    auto attack = [&](int32_t valid) { return enemy ? valid : valid + 1; };
    switch (order_mode_) {
        case kOrderModeAttack: return under >= 0 ? 1 : 2;
        case kOrderModeDefend:
        case kOrderModeGroupDefend:
            if (own) return 5;
            if (enemy) return 6;
            if (view == kScrollingMapScreen) return 3;
            // On the combat screen a sprite that is no army shows 6, as an enemy does, and open
            // ground shows 4.
            return under >= 0 ? 6 : 4;
        case kOrderModeZoomInTile:
            if (view != kScrollingMapScreen) return -1;
            return under >= 0 ? kCursorPointer : 46;
        case kOrderModeBreath:
        case kOrderModeWeb:
            // Off the combat screen these two modes leave the switch, fail the attack test below
            // and end as -1.
            if (view != kCombatScreen) break;
            return SpellCursorFor(SpellCursorFaith(), under >= 0 ? 1 : 2);
        case kOrderModeTeleport: {
            if (view != kScrollingMapScreen) return -1;
            Map* map = app_->game.GetMap();
            // The order of the tests matters: TeleportTo is asked only over open ground and with a
            // map to turn the point into a cell.
            const bool valid = under < 0 && map &&
                               selection::TeleportTo(*app_, app_->LocalSelection(), map->LocationAtScreen(x, y), false);
            return SpellCursorFor(SpellCursorFaith(), valid ? 1 : 2);
        }
        case kOrderModeTeleportArtifacts: {
            if (view != kScrollingMapScreen) return -1;
            if (!app_->game.GetPlayer(local.player)) return kCursorPointerInvalid;
            Map* map = app_->game.GetMap();
            const bool valid = under >= 0 && map &&
                               selection::TeleportArtifactsTo(*app_, app_->LocalSelection(),
                                                              map->SpriteIdAtScreenOfType(x, y, kSpriteArmy), false);
            return SpellCursorFor(SpellCursorFaith(), valid ? 1 : 2);
        }
        case kOrderModeSpellAtLocation:
        case kOrderModeSpellAtTarget:
        case kOrderModeSpellByProc:
            // Only the mode that needs a target shows the invalid shape over open ground. The
            // spell's full check is made at the click, in TargetSpell.
            return SpellCursorFor(SpellCursorFaith(), under >= 0 || order_mode_ != kOrderModeSpellAtTarget ? 1 : 2);
        default: break;
    }
    const bool attack_mode =
        order_mode_ == kOrderModeMeleeAttack || order_mode_ == kOrderModeBerserk ||
        order_mode_ == kOrderModeSubdue || order_mode_ == kOrderModeAimedAttack ||
        order_mode_ == kOrderModeGroupSubdue || order_mode_ == kOrderModeGroupAttack ||
        order_mode_ == kOrderModeAllOutAttack || order_mode_ == kOrderModeGroupMissile;
    // The modes without a case of their own, such as guarding or moving, keep the shape that
    // ChangeOrderMode gave them.
    if (!attack_mode) return -1;
    // The campaign map shows the plain attack shapes for every attack mode.
    if (view == kScrollingMapScreen) return under < 0 ? 0 : enemy ? 1 : 2;
    // The shapes of an attack come in threes: the one ChangeOrderMode sets, then valid, then
    // invalid. For berserk these are 16, 17 and 18, so attack(17) gives 17 over an enemy and 18
    // elsewhere.
    switch (order_mode_) {
        case kOrderModeBerserk: return attack(17);
        case kOrderModeSubdue:
        case kOrderModeGroupSubdue: return attack(14);
        case kOrderModeAimedAttack: return attack(11);
        case kOrderModeGroupMissile: return attack(8);
        default: return attack(1);
    }
}

// Modes 7 and 22: an own army is defended, open ground walked to, an enemy left alone.
void Interface::DefendOrMove(int32_t x, int32_t y, int32_t under) {
    Selection& local = app_->LocalSelection();
    Map* map = app_->game.GetMap();
    int32_t id = -1;
    if (Army* a = selection::ArmyUnder(*app_, under, &id)) {
        if (a->owner == local.player) selection::DefendArmy(*app_, local, id);
        return;
    }
    // A sprite that is no army does not stop the move, unlike in the move-to mode, which wants
    // open ground.
    const int32_t at = map ? map->LocationAtScreen(x, y) : -1;
    if (at >= 0) selection::MoveToCell(*app_, local, at);
}

// The cases must match the modes that OnMapMouse sends here: a mode listed there but not here
// would use up the click and give no order.
void Interface::OrderOnArmy(int32_t mode, int32_t target) {
    Selection& local = app_->LocalSelection();
    switch (mode) {
        case kOrderModeMeleeAttack:
        case kOrderModeGroupAttack: selection::MeleeAttackTarget(*app_, local, target); break;
        case kOrderModeBerserk: selection::BerserkTarget(*app_, local, target); break;
        case kOrderModeBreath: selection::CastBreathAt(*app_, local, target); break;
        case kOrderModeWeb: selection::SpitWebAt(*app_, local, target); break;
        case kOrderModeSubdue: selection::SubdueTarget(*app_, local, target); break;
        case kOrderModeAimedAttack: selection::AimedAttackTarget(*app_, local, target); break;
        case kOrderModeGroupSubdue: selection::GroupSubdueTarget(*app_, local, target); break;
        case kOrderModeAllOutAttack: selection::AllOutAttackTarget(*app_, local, target); break;
        case kOrderModeGroupMissile: selection::GroupMissileTarget(*app_, local, target); break;
        default: break;
    }
}

// Works out what was clicked, an army, a place or both, and then acts by whether there is a
// current army: without one the click selects, with one it mostly gives an order.
void Interface::OnWorldLeftClick(int32_t x, int32_t y) {
    Selection& local = app_->LocalSelection();
    Map* map = app_->game.GetMap();
    if (!map) return;
    const int32_t under = map->SpriteIdAtScreen(x, y);
    // Set afresh by each click, so a click on anything but a tree puts it back to -1.
    app_->CurrentTerrainSprite = app_->game.FindSprite(under, kSpriteTree) ? under : -1;
    int32_t army_id = -1;
    Army* clicked = selection::ArmyUnder(*app_, under, &army_id);
    if (!clicked) {
        // A place may hold an army: it answers to the place's id.
        clicked = under >= 0 ? app_->game.FindArmy(under, kFindWriteScope | kFindLookOnly) : nullptr;
        if (clicked) army_id = under;
    }
    clicked_sprite = clicked ? army_id : under;
    Sprite* place = nullptr;
    // The first type that matches wins, and place stays null over open ground.
    for (int32_t type : {kSpriteBuilding, kSpriteCity, kSpriteTree})
        if (!place && under >= 0) place = app_->game.FindSprite(under, type);
    const int32_t current_id = selection::CurrentArmyId(*app_, local);
    Army* current = AnyArmy(*app_, current_id);

    // An army found through a place's id has place set as well and is handled as a click on the
    // place further down.
    if (clicked && !place) {
        // A gate cannot be selected or walked to from here, and the click leaves no clicked sprite
        // behind.
        if (clicked->IsGate()) {
            clicked_sprite = -1;
            return;
        }
        if (clicked == current) {
            if (!IsPrisoner(*app_, *clicked)) selection::PlayAcknowledgeSound(*app_, *clicked, 23);
            RunCallback(*app_, app_->game.InterfaceCallbackSlots[0]);
            return;
        }
        if (current) {
            // Two armies of one owner in one cell ask for a merge. If they cannot merge, the click
            // does nothing and does not turn into a move.
            if (clicked->owner == current->owner && clicked->location == current->location) {
                if (current->CanMergeWith(clicked)) SendNetMerge(app_->game, current_id, army_id);
            } else if (clicked->location == current->destination && (current->flags & kArmyPaused)) {
                selection::UnpauseArmy(*app_, current_id);
            } else {
                selection::MoveTo(*app_, local, x, y, 1, 0, 0);
            }
            return;
        }
        // The sound, the callback and the path follow only if the selection succeeded.
        if (selection::SelectSprite(*app_, local, army_id)) {
            if (!IsPrisoner(*app_, *clicked)) selection::PlayAcknowledgeSound(*app_, *clicked, 23);
            RunCallback(*app_, app_->game.InterfaceCallbackSlots[0]);
            path_display.Update();
        }
        return;
    }
    if (place) {
        if (!current) {
            if (place->type == kSpriteCity) selection::SelectCity(*app_, local, under);
            if (place->type == kSpriteBuilding) selection::SelectBuilding(*app_, local, under);
            if (place->type == kSpriteTree) selection::SelectTerrainSprite(*app_, local, under);
            return;
        }
        // The current army is the one the place answered for. The busy mode covers the reselection
        // and has no shape of its own; leaving it brings back the plain pointer.
        if (clicked == current && (place->flags & kSpriteSelectedMark)) {
            ChangeOrderMode(kOrderModeBusy);
            selection::ReselectCurrentArmy(*app_, local);
            ChangeOrderMode(kOrderModeNone);
        } else if (place->location == current->location && (current->flags & kArmyPaused)) {
            // A paused army already in the place's cell has no way to go, so it sends a request to
            // enter instead of a move.
            SendReenter(app_->game, current_id, under);
        } else if (place->location == current->destination && (current->flags & kArmyPaused)) {
            selection::UnpauseArmy(*app_, current_id);
        } else {
            selection::MoveTo(*app_, local, x, y, 1, 0, 0);
        }
        return;
    }
    // Open ground and sprites that are neither army nor place mean something only to a current
    // army.
    if (!current) return;
    // Clicking the destination again lets a paused army go on: with destination 120, a click in
    // cell 120 resumes the march and any other cell gives a new move.
    if (map->LocationAtScreen(x, y) == current->destination && (current->flags & kArmyPaused))
        selection::UnpauseArmy(*app_, current_id);
    else
        selection::MoveTo(*app_, local, x, y, 1, 0, 0);
}

}  // namespace qorse
