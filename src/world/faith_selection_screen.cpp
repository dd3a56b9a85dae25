// The faith selection screen and its two operators.

#include "world/faith_selection_screen.h"

#include "app/app.h"
#include "game/game.h"
#include "graphics/display.h"
#include "graphics/graphics_host.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kFaithScreenTickMs = 66;
constexpr float kFaithScreenScale = 0.13f;
constexpr float kCampaignScale = 0.15f;
constexpr float kFaithScreenRotationX = 223.5f;
constexpr float kFaithScreenRotationZ = 22.5f;
// The screen position given to CenterOn for the map's middle cell, (12, 12) on the 24 x 24 map.
constexpr int32_t kCentreScreenX = 348;
constexpr int32_t kCentreScreenY = 228;

// The camera's z rotation turns the map with it, as `rotatez` does, so that the sprites
// stand where their cells are seen.
void RotateCamera(TerrainView& view, float x, float z) {
    // RotateMap turns by an amount, not to an angle, so it is given the difference: with the map
    // at 10 and z = 22.5 it turns by 12.5. The sprite positions depend on the map's rotation and
    // are refreshed after it.
    view.RotateX(x);
    view.RotateZ(z);
    if (TerrainMap* map = view.map()) {
        map->RotateMap(static_cast<float>(static_cast<double>(z) - map->MapRotation()));
        map->RefreshSpritePositions();
    }
}

}  // namespace

void FaithSelect(Game& game, Display* display) {
    World* world = WorldOf(game);
    if (!world) return;
    App* app = game.app();
    TerrainView* view = display ? &display->terrain_view : nullptr;
    if (view) {
        // The angles must be saved before RotateCamera changes them below. They are kept in the
        // Game, since FaithSelectCleanup runs later as a separate call.
        game.FaithScreenSavedRotationX = view->rotation_x;
        game.FaithScreenSavedRotationZ = view->rotation_z;
    }
    if (ComputerPlayersPart* ai = game.computer_players()) {
        ai->ClearAlarmLists();
        ai->ClearChampionBrains();
    }
    Map& map = world->map();
    // This builds over the world's own map, and FaithSelectCleanup does not bring the old one
    // back. The game that follows needs a map of its own.
    map.Create(kFaithScreenMapSize, kFaithScreenMapSize, true);
    if (view) {
        view->CenterOn(kFaithScreenMapSize / 2, kFaithScreenMapSize / 2, kCentreScreenX, kCentreScreenY);
        RotateCamera(*view, kFaithScreenRotationX, kFaithScreenRotationZ);
    }
    map.InitMovementFlags(true);
    // The size is read back from the map, so that the geography has the same cells as the map just
    // created.
    world->geography().Create(map.Width(), map.Height());

    if (display) {
        Display::FaithScreenPictures& pictures = display->faith_screen;
        pictures.background.Load(kFaithScreenBackground, display);
        pictures.foreground.Load(kFaithScreenForeground, display);
        pictures.origin_x = pictures.origin_y = 0;
        GraphicPage& bk = pictures.background;
        // A width of 0 means there is no picture to draw. The buffer is unlocked just when the
        // lock gave a page.
        if (bk.width > 0)
            if (GraphicPage* render = display->LockRenderBuffer()) {
                render->DrawDoodad(Doodad(&bk, 0, 0, bk.width, bk.height), 0, 0);
                display->UnlockRenderBuffer(render);
            }
    }

    if (app) {
        // The tick time and scale are set before the view switches to this mode, so its first
        // redraw already uses them. 66 ms is about 15 ticks a second.
        app->SetModeTickTime(kFaithSelectScreen, kFaithScreenTickMs);
        app->SetModeScale(kFaithSelectScreen, kFaithScreenScale);
    }
    game.ApplyViewMode(kFaithSelectScreen);
    if (app) {
        app->SetViewMode(kFaithSelectScreen);
        app->Redraw(true, false);
    }

    // The leaders are this computer's own pictures of the candidates, for the local player.
    const int32_t player = app ? app->CurrentSelection : 0;
    for (FaithSelection& entry : game.FaithSelections.entries()) {
        // Both ids start at -1 and the call's result is not looked at. An entry keeps its army id
        // just when the army can be found in the world. With -1 the candidate has no leader on the
        // landscape.
        int32_t army = -1, unit = -1;
        game.AddUnit(entry.start_x, entry.start_y, player, entry.unit_type, entry.facing, &army, &unit);
        entry.army = army >= 0 && world && world->FindSprite(army, kSpriteArmy) ? army : -1;
    }
}

void FaithSelectCleanup(Game& game, Display* display) {
    // This needs the angles FaithSelect saved, so it has to come after it. The small map and the
    // leader armies are left standing.
    if (display) RotateCamera(display->terrain_view, game.FaithScreenSavedRotationX, game.FaithScreenSavedRotationZ);
    if (App* app = game.app()) {
        app->SetModeTickTime(kScrollingMapScreen, kFaithScreenTickMs);
        // The faith screen's own scale, as the screen has always left it.
        app->SetModeScale(kFaithSelectScreen, kCampaignScale);
    }
    game.ApplyViewMode(kScrollingMapScreen);
}

namespace {

// Takes no operands and pushes nothing. Without a game it does nothing, and without a display the
// screen is set up undrawn.
void op_faithselect(Interpreter& in) {
    if (Game* game = GameOf(in)) FaithSelect(*game, DisplayOf(in));
}

void op_faithselectcleanup(Interpreter& in) {
    if (Game* game = GameOf(in)) FaithSelectCleanup(*game, DisplayOf(in));
}

constexpr OperatorEntry kFaithSelectionScreenOperators[] = {
    {"faithselect", op_faithselect},
    {"faithselectcleanup", op_faithselectcleanup},
};

}  // namespace

std::span<const OperatorEntry> FaithSelectionScreenOperators() { return kFaithSelectionScreenOperators; }

}  // namespace qorse
