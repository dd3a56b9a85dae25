/*
 * Lays an army's planned walk on the map as a trail of balls and draws the label with the number
 * of turns. Update and OnArmyMoved decide whether the trail is wanted and go through Show, which
 * calls ShowArmyPath to walk the steps, price them and pass the balls to the map's sprite list.
 * That walk also stores turns_to_destination, which DrawTurnsLabel later reads when the label is
 * drawn. The shown flag ties Show to Cancel, while HideBalls and ShowArmyPath work on the balls
 * without touching it.
 */
#include "ui/path_display.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app.h"
#include "app/view_mode.h"
#include "armies/army.h"
#include "armies/army_predicate_operators.h"
#include "armies/army_stealth.h"
#include "graphics/display.h"
#include "graphics/font.h"
#include "graphics/graphic_pool.h"
#include "platform/clock.h"
#include "ui/interface.h"
#include "ui/selection.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

// The text is scanned by hand and only a checked conversion reaches snprintf. With 3 turns, "+%d
// turns" gives "+3 turns" and "%s %d" gives "%s 3".
std::string FormatTurnsLabel(const std::string& format, int32_t turns) {
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Flags and a width of at most two digits, then the conversion.
        size_t j = i + 1;
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos) ++j;
        // A leading 0 was already taken as a flag, so "%05d" has width 5. The two digit limit
        // keeps the output under 100 characters, within the buffer; "%100d" fails the test below
        // and stays as text.
        const size_t width_at = j;
        while (j < format.size() && j - width_at < 2 && format[j] >= '0' && format[j] <= '9') ++j;
        if (!filled && j < format.size() && (format[j] == 'd' || format[j] == 'i')) {
            // The conversion letter is left out of the substring and "d" put in its place, so
            // "%-4i" is formatted as "%-4d".
            const std::string conversion = format.substr(i, j - i) + "d";
            char buffer[128];
            const int n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), turns);
            if (n > 0) out.append(buffer, static_cast<size_t>(std::min(n, static_cast<int>(sizeof buffer) - 1)));
            filled = true;
            i = j;
            continue;
        }
        // Only the percent sign is copied and i stays on it, so the characters after it pass
        // through the loop as plain text. A second integer conversion and a percent at the end of
        // the text also come here.
        out += c;
    }
    return out;
}

// Null when there is no app, world or map, or when the list has no balls reserved; callers test
// for it.
SpriteList* PathDisplay::Balls() {
    World* world = app_ ? WorldOf(app_->game) : nullptr;
    Map* map = world ? &world->map() : nullptr;
    return map && map->sprites.Reserved() > 0 ? &map->sprites : nullptr;
}

void PathDisplay::Update() {
    if (!app_) return;
    Selection& local = app_->LocalSelection();
    // In combat the balls are left as they are, neither shown nor cancelled, so a target marker is
    // not wiped.
    if (local.view_mode == kCombatScreen) return;
    Army* army = selection::CurrentArmy(*app_, local);
    // An army is only found on a world's map, so there is a world to ask for the turn.
    World* world = WorldOf(app_->game);
    if (army && world && army->path_position >= 0 && local.player == world->state().CurrentPlayer)
        Show(*army);
    else
        Cancel();
}

// The path is not tested here: an army without one still reaches ShowArmyPath, which hides the old
// balls and lays no new ones.
void PathDisplay::OnArmyMoved(int32_t army_id) {
    if (!app_ || !indicators_on) return;
    World* world = WorldOf(app_->game);
    Army* army = world ? world->FindArmy(army_id, kFindSpriteArmy | kFindLookOnly) : nullptr;
    if (army && (army->flags & kArmySelected) && army->owner == app_->LocalSelection().player) Show(*army);
}

void PathDisplay::Show(Army& army) {
    start_tick = platform::TickCount();
    ShowArmyPath(army);
    shown = 1;
}

// Does nothing while shown is 0, so balls laid by a direct ShowArmyPath or ShowTargetBall call
// stay until HideBalls or another path display.
void PathDisplay::Cancel() {
    if (!shown) return;
    if (SpriteList* list = Balls()) list->HidePathBalls();
    shown = 0;
}

void PathDisplay::HideBalls() {
    if (SpriteList* list = Balls()) list->HidePathBalls();
}

// Returns 1 once the old balls are hidden, even if the army has no path and no new ones are laid.
int PathDisplay::ShowArmyPath(Army& army) {
    SpriteList* list = Balls();
    if (!list || army.IsInCombat()) return 0;
    list->HidePathBalls();
    list->end_marker_drawn = false;
    Map* map = list->map();
    if (army.path_position >= 0 && army.list == list && map) {
        int32_t moves_left = army.GetMovePointsLeft();
        int32_t at = army.location;
        int32_t shown_balls = 0;
        bool last_beyond = false;
        for (const uint8_t step : army.PathSteps()) {
            if (shown_balls >= list->Reserved()) break;
            // The low three bits hold the direction, 0 to 7; a step of 13 walks in direction 5.
            const int32_t direction = step & 7;
            const int32_t next = map->Neighbour(at, direction);
            if (next < 0) break;
            const int32_t cost = army.StepCost(next);
            // With 5 points left and steps costing 2 each, the balls compare 2 with 5, 3 and 1, so
            // the third is beyond reach. The points then go below zero, which keeps later steps
            // beyond as well.
            last_beyond = cost > moves_left;
            if (!list->ShowPathBall(shown_balls, {next, direction, cost, last_beyond ? kPathBallBeyond : kPathBallReachable},
                                    kel_handle))
                break;
            moves_left -= cost;
            at = next;
            ++shown_balls;
        }
        // The end of the trail gets its own mode, chosen by whether that last step could still be
        // paid for.
        if (shown_balls > 0)
            list->PathBall(shown_balls - 1)->mode = last_beyond ? kPathBallLastBeyond : kPathBallLastReached;
        turns_to_destination = GetSlowestTypeMaxMps(army) > 0 ? CountTurnsToDestination(army) : 0;
    }
    list->ShowPathBallsInDrawOrder(indicators_on != 0);
    return 1;
}

void PathDisplay::ShowTargetBall(int32_t location, int32_t army_id) {
    SpriteList* list = Balls();
    if (!list) return;
    int32_t x = 0, y = 0;
    if (app_->services.ui) app_->services.ui->CursorPosition(&x, &y);
    // A target marker switches the indicators back on, even after a script turned them off.
    indicators_on = 1;
    list->ShowTargetBall(location, army_id, target_delay, kel_handle, x, y);
}

void PathDisplay::SetIndicatorsOn(int32_t on) {
    indicators_on = on;
    if (SpriteList* list = Balls()) list->ShowPathBallsInDrawOrder(on != 0);
}

// The world's path indicator asks, so the world is there.
bool PathDisplay::BallsDrawn() {
    World* world = app_ ? WorldOf(app_->game) : nullptr;
    return world && app_->LocalSelection().player == world->state().CurrentPlayer;
}

void PathDisplay::OnFirstEndMarker(int32_t x, int32_t y) {
    if (Interface* ui = app_ ? dynamic_cast<Interface*>(app_->services.ui) : nullptr) ui->cursor.WarpMouse(x, y, true);
}

void PathDisplay::DrawTurnsLabel(int32_t x, int32_t y) {
    if (turns_to_destination < 1 || !app_) return;
    auto* display = dynamic_cast<Display*>(app_->services.display);
    const Font* font = display ? display->graphic_pool.GetFont(font_handle) : nullptr;
    if (!font) return;
    // Clipped to the map view's rows.
    const int32_t height = std::min(kTurnsLabelHeight, kMapViewRect.bottom + 1 - y);
    // A label starting four rows above the bottom row has at most 5 rows left. One starting above
    // the view is dropped, not clipped.
    if (height <= 0 || y < 0) return;
    // Every test that can leave early comes before the lock, so a locked buffer always reaches the
    // unlock below.
    GraphicPage* back = display->LockBackBuffer();
    if (!back) return;
    font->DrawText(*back, FormatTurnsLabel(label_format, turns_to_destination), x, y, kTurnsLabelWidth, height,
                   kAlignCentre, -1, 0);
    display->UnlockBackBuffer(back);
    display->ScreenList().Add(x, y, x + kTurnsLabelWidth - 1, y + height - 1);
}

}  // namespace qorse
