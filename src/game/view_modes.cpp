// The view modes. Each mode has its fog, tick interval and camera scale (the App's mode
// settings), and the switch decides how map objects are hit-tested, whether the world wraps
// and where the view is centred. The local interface's mode lives in its Selection; the
// Game keeps the mode last applied to the world.

#include "game/view_modes.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/app.h"
#include "platform/paths.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

constexpr int kCitySiege = 2;  // the combat kind of a siege
// The screen point the view centres on: the middle of the 640 x 384 map view.
constexpr int32_t kCentreX = 320;
constexpr int32_t kCentreY = 192;

bool ValidMode(int32_t mode) { return mode >= 0 && mode < kViewModes; }

// What a mode does to the world beyond its settings.
struct ModeFrame {
    int32_t detail_level;
    int32_t wrapping;
    enum Recentre { kNo, kOnCentre, kOnMiddle } recentre;
};

constexpr ModeFrame FrameOf(int32_t mode) {
    switch (mode) {
    case kScrollingMapScreen: return {2, 1, ModeFrame::kOnCentre};
    case kCombatScreen:
    case kLocationScreen:
    case kFaithSelectScreen: return {1, 0, ModeFrame::kNo};
    case kRegionScreen: return {1, 1, ModeFrame::kOnCentre};
    case kWorldScreen: return {3, 0, ModeFrame::kOnMiddle};
    default: return {0, 0, ModeFrame::kNo};
    }
}

}  // namespace

// ---- the mode settings ----

int App::SetModeTickTime(int32_t mode, int32_t ms) {
    if (!ValidMode(mode) || ms <= 0) return 0;
    ModeSettings[static_cast<size_t>(mode)].tick_time = ms;
    return 1;
}

int App::SetModeScale(int32_t mode, float scale) {
    if (!ValidMode(mode)) return 0;
    ModeSettings[static_cast<size_t>(mode)].scale = scale;
    return 1;
}

int App::GetModeTickTime(int32_t mode, int32_t* out) const {
    if (!ValidMode(mode)) return 0;
    *out = ModeSettings[static_cast<size_t>(mode)].tick_time;
    return 1;
}

int App::GetModeScale(int32_t mode, float* out) const {
    if (!ValidMode(mode)) return 0;
    *out = ModeSettings[static_cast<size_t>(mode)].scale;
    return 1;
}

int App::SetZoomMode(int32_t mode) {
    if (LocalSelection().view_mode == kCombatScreen) return 0;
    game.ApplyViewMode(mode);
    SetViewMode(mode);
    return 1;
}

// ---- the world's side of a switch ----

int Game::CenterViewOn(int32_t location) {
    WorldPart* world = parts_.world.get();
    int32_t column = 0, row = 0;
    if (!world || !world->LocationCell(location, &column, &row)) return 0;
    return world->RecenterView(column, row, kCentreX, kCentreY);
}

int Game::CenterView(Army& army) {
    ArmiesPart* armies = parts_.armies.get();
    return armies ? CenterViewOn(armies->LocationOf(army)) : 0;
}

void Game::ViewCentre(int32_t* column, int32_t* row) {
    int32_t width = 0, height = 0;
    WorldPart* world = parts_.world.get();
    if (world) world->MapExtent(&width, &height);
    int32_t location = -1;
    if (world && width > 0) location = world->LocationAtScreenPoint(kCentreX, kCentreY);
    if (location < 0) {
        *column = width / 2;
        *row = height / 2;
        return;
    }
    *column = location % width;
    *row = location / width;
}

int Game::ApplyViewMode(int32_t mode) {
    ViewMode = mode;
    const App* app = app_;
    const bool known = app && ValidMode(mode);
    const ModeSetting setting = known ? app->ModeSettings[static_cast<size_t>(mode)] : ModeSetting{};
    WorldPart* world = parts_.world.get();
    if (world) world->SetFog(app ? app->GetModeLineOfSight(mode) : 0);
    SetTickTime(setting.tick_time);

    int32_t column = 0, row = 0;
    ViewCentre(&column, &row);

    const bool siege = mode == kCombatScreen && LastCombatType == kCitySiege;
    const float scale = siege && app ? app->CityCombatScale : setting.scale;
    if (world) world->ApplyViewScale(scale);

    const ModeFrame frame = FrameOf(mode);
    MapDetailLevel = frame.detail_level;
    if (world) world->SetViewWrapping(frame.wrapping);
    if (frame.recentre == ModeFrame::kNo || !world) return 0;
    if (frame.recentre == ModeFrame::kOnMiddle) {
        int32_t width = 0, height = 0;
        world->MapExtent(&width, &height);
        column = width / 2;
        row = height / 2;
    }
    return world->RecenterView(column, row, kCentreX, kCentreY);
}

// The location view is played on the map object rebuilt as the location map, so the world
// is saved first and comes back from that save when the view is left.
int Game::EnterLocationView(int32_t army_id) {
    WorldPart* world = parts_.world.get();
    ArmiesPart* armies = parts_.armies.get();
    Army* army = FindArmy(army_id, kFindWriteScope);
    if (!world || !armies || !army) return 0;
    armies->SetCombatSides(*army);
    const int32_t location = armies->LocationOf(*army);
    const int32_t owner = armies->OwnerOf(*army);
    if (!EnterCloseUp(location, kLocationScreen)) return 0;
    // A computer player plays the location map as the attacking side.
    Player* p = GetPlayer(owner);
    if (p && (p->flags & kPlayerComputer) && parts_.combat) parts_.combat->StartCombatAI(*this, owner);
    return 1;
}

int Game::EnterCombatView(int32_t location) { return EnterCloseUp(location, kCombatScreen); }

int Game::EnterCloseUp(int32_t location, int32_t mode) {
    WorldPart* world = parts_.world.get();
    if (!world) return 0;
    int32_t column = 0, row = 0;
    if (!world->LocationCell(location, &column, &row)) return 0;
    LocationViewCentre = location;
    LocationViewColumn = column;
    LocationViewRow = row;
    if (app_ && app_->services.display) app_->services.display->GetMapViewOffset(&SavedWorldOffsetX, &SavedWorldOffsetY);
    if (!world->BeginLocationView(column, row)) return 0;
    // The save folder may not exist yet in a fresh game folder.
    const std::filesystem::path save = platform::ResolvePath(WorldSaveFileName());
    std::error_code ignored;
    if (save.has_parent_path()) std::filesystem::create_directories(save.parent_path(), ignored);
    if (!SaveGame(WorldSaveFileName())) return 0;
    // The messages of the world's screen belong to the world.
    std::filesystem::remove(platform::ResolvePath("MESSAGE.DAT"), ignored);
    // A place or a building with a battle map of its own is fought there.
    const bool site = mode == kCombatScreen && CombatSite.map_file.has_value();
    const int built = site ? world->BuildCombatSiteMap(CombatSite.map_file->c_str(),
                                                       CombatSite.tile_set_file ? CombatSite.tile_set_file->c_str() : nullptr)
                           : world->BuildLocationMap(CombatTileSet.data());
    if (!built) {
        ReturnToWorldMap();
        return 0;
    }
    ApplyViewMode(mode);
    world->LoadLocationSprites(site);
    if (app_) app_->LimitScrollingInPixels(CombatScrollX, CombatScrollY);
    // A battle readies its frame and its armies itself once its start procedure has run.
    if (mode == kLocationScreen) {
        int32_t width = 0, height = 0;
        world->MapExtent(&width, &height);
        if (parts_.combat) parts_.combat->SetFrameMapSize(width, height);
        if (parts_.armies) parts_.armies->PrepareArmiesForBattleMap(*this);
    }
    // A battle preloads its units' sounds itself once the map stands.
    if (app_) app_->SetViewMode(mode);
    return 1;
}

std::string Game::WorldSaveFileName() const {
    return app_ ? app_->GetTempFileName(0) : std::string("savegame/lastsave.qor");
}

// Until combat returns its survivors, the world comes back as it was saved. What sounded on
// the close-up map, and the effects kept for it, go with it.
int Game::ReturnToWorldMap() {
    if (SoundService* sound = app_ ? app_->services.sound : nullptr) {
        sound->StopAllFx();
        sound->FreeStatic();
        sound->FreeIdleDynamic();
    }
    const int loaded = LoadGame(WorldSaveFileName());
    ApplyViewMode(kScrollingMapScreen);
    if (app_) app_->SetViewMode(kScrollingMapScreen);
    // The combatants may have taken turns at this computer's seats on the close-up map: the
    // world comes back with its own current player, whose seat shows it.
    if (loaded && app_) app_->SwitchToPlayer(CurrentPlayer, 0);
    // The world map reappears where it was left.
    if (app_ && app_->services.display) {
        app_->services.display->SetMapViewOffset(SavedWorldOffsetX, SavedWorldOffsetY);
        if (WorldPart* world = parts_.world.get()) world->UpdateScreenPositions();
    }
    // What was kept to be played on the world map when it came back.
    if (loaded && app_ && app_->services.net) app_->services.net->ReplayMessageFile();
    return loaded;
}

namespace {

// ---- operators ----

void ZoomTo(Interpreter& in, int32_t mode) {
    App* app = HostOf(in);
    if (app && !app->SetZoomMode(mode)) in.RaiseError("SetZoomMode failed");
}

void op_formationview(Interpreter& in) { ZoomTo(in, kScrollingMapScreen); }
void op_regionview(Interpreter& in) { ZoomTo(in, kRegionScreen); }
void op_worldview(Interpreter& in) { ZoomTo(in, kWorldScreen); }

void op_locationview(Interpreter& in) {
    App* app = HostOf(in);
    if (!app) return;
    const int32_t army = app->LocalSelection().CurrentArmyId(app->game.world());
    if (army < 0) {
        in.RaiseError("locationview - no selection");
        return;
    }
    app->game.EnterLocationView(army);
}

// x y ->
void op_setcombatscrollpixels(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    App* app = HostOf(in);
    if (!app) return;
    app->game.CombatScrollX = x;
    app->game.CombatScrollY = y;
    if (app->LocalSelection().view_mode == kCombatScreen) app->LimitScrollingInPixels(x, y);
}

void op_setcombatplacementradius(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (Game* g = GameOf(in)) g->CombatPlacementRadius = n;
}

void op_setcombatretreatradius(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (Game* g = GameOf(in)) g->CombatRetreatRadius = n;
}

constexpr OperatorEntry kViewModeOperators[] = {
    {"formationview", op_formationview},
    {"regionview", op_regionview},
    {"worldview", op_worldview},
    {"locationview", op_locationview},
    {"setcombatscrollpixels", op_setcombatscrollpixels},
    {"setcombatplacementradius", op_setcombatplacementradius},
    {"setcombatretreatradius", op_setcombatretreatradius},
};

}  // namespace

std::span<const OperatorEntry> ViewModeOperators() { return kViewModeOperators; }

}  // namespace qorse
