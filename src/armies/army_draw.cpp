// How an army looks on a map: the graphics of its drawn unit, where it stands on the screen
// (between two cells while it steps), what is drawn in which order, its banner, and where
// it can be hit. Everything here is the local view of the army: a draw mode, a screen
// position or a hit test never feeds a replicated rule.

#include <algorithm>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/army_stealth.h"
#include "armies/unit_type_graphics.h"
#include "game/game.h"
#include "state/player_aura.h"
#include "graphics/display.h"
#include "graphics/graphic_pool.h"
#include "graphics/kel_player.h"
#include "graphics/terrain_view.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/map_view.h"
#include "world/world.h"

namespace qorse {

int32_t SequenceOfAction(int32_t action) {
    return action >= 0 && action < kUnitSequenceCount ? action : kSeqStand;
}

namespace {

constexpr int32_t kDeadDepthShift = 1000;
constexpr int32_t kBannerHotspot = 8;
// The indicator marks: drawn above the interface's bottom rows, this far above the figure in
// a battle and on the map, and the thief mark this far left of the stealth mark.
constexpr int32_t kIndicatorClipRow = 384;
constexpr int32_t kIndicatorLiftCombat = 50;
constexpr int32_t kIndicatorLiftMap = 25;
constexpr int32_t kDetectGap = 8;
// Auras show on a figure drawn normally; the owner's aura is display-option group 3 and
// plays its layer 2 beneath the figure and layer 0 over it.
constexpr int kAuraDrawMode = 2;
constexpr int kPlayerAuraGroup = 3;
constexpr size_t kAuraUnderLayer = 2;
constexpr size_t kAuraOverLayer = 0;

// The neighbour an army facing 0..7 stepped from.
constexpr int32_t kPreviousDx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int32_t kPreviousDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

// Flag sequences: air unit selected and not, other units selected and not.
constexpr int32_t kFlagAirSelected = 2;
constexpr int32_t kFlagAirUnselected = 3;
constexpr int32_t kFlagUnitSelected = 4;
constexpr int32_t kFlagUnitUnselected = 5;

const App* AppOf(const Army& army) {
    const Game* game = army.GetGame();
    return game ? game->app() : nullptr;
}

int32_t LocalPlayer(const Army& army) {
    const App* app = AppOf(army);
    return app ? app->LocalSelection().player : -1;
}

int32_t ViewModeOf(const Army& army) {
    const App* app = AppOf(army);
    return app ? app->LocalSelection().view_mode : 0;
}

SpriteGraphics* GraphicsOf(const Army& army) {
    Map* map = army.GetMap();
    return map ? map->hooks.graphics : nullptr;
}

// A player of the kel behind the handle, attached to `player` (made when missing); the
// player is deleted for a handle without a kel.
int AttachPlayer(const Army& army, SpriteAnimation*& player, int32_t handle) {
    SpriteGraphics* graphics = GraphicsOf(army);
    const Kel* kel = graphics ? graphics->KelOfHandle(handle) : nullptr;
    if (!kel) {
        delete player;
        player = nullptr;
        return 0;
    }
    if (player) {
        player->SetKel(kel);
        return 1;
    }
    player = graphics->NewAnimation(kel).release();
    return player ? 1 : 0;
}

// Where a cell's centre lies on the screen: its column and row at the army's height (the
// ground, or `height` for a flier), the row of the ground under it, and the depth it sorts
// by. The terrain view projects; a map with only a projection (no view) has no heights, so
// it answers the ground for both rows.
struct CellPoint {
    float x = 0;
    float row = 0;
    float ground_row = 0;
    float depth = 0;
};

bool ProjectCell(const Army& army, Map& map, int32_t location, const float* height, CellPoint* out) {
    if (!map.ValidLocation(location)) return false;
    const int32_t x = location % map.Width(), y = location / map.Width();
    if (map.hooks.view) {
        ProjectedPoint p;
        const bool ok = army.IsInCombat() && !(army.flags & kArmyCityGate)
                            ? map.ProjectSpritePosition(&p, x, y, army.movement_classes)
                            : map.ProjectCellCenter(&p, x, y);
        if (!ok) return false;
        *out = {p.screen_x, p.screen_y, p.screen_y, p.ground_y};
        if (height) {
            p.z = *height;
            map.hooks.view->MapToScreen(&p);
            out->row = p.screen_y;
        }
        return true;
    }
    MapProjection* projection = map.hooks.projection;
    float px, py, depth;
    if (!projection || !projection->ProjectCellCenter(x, y, &px, &py, &depth)) return false;
    *out = {px, py, py, depth};
    return true;
}

}  // namespace

bool Army::ShowsOptionGroup(int group) const {
    const FixedArmies* home = Home();
    if (!home || group < 0 || group > 4) return false;
    const uint32_t bits = (home->display_options >> (4 * group)) & 0xf;
    if (bits == 0xf) return true;
    if (bits == 0) return false;
    const bool selected = (flags & kArmySelected) != 0;
    const bool local = owner == LocalPlayer(*this);
    if ((bits & 1) && !selected) return false;
    if ((bits & 2) && selected) return false;
    if ((bits & 4) && !local) return false;
    if ((bits & 8) && local) return false;
    return true;
}

// ---- graphics ----

int Army::SetShadowKel(int32_t handle) { return AttachPlayer(*this, shadow, handle); }
int Army::SetOverlayKel(int32_t handle) { return AttachPlayer(*this, overlay, handle); }

void Army::SetShadowAction(int32_t action_) {
    if (!shadow) return;
    shadow->SetAction(mount_layers.IsPresent() ? MountActionOf(action_) : SequenceOfAction(action_));
}

void Army::SetLayersAction(int32_t action_) {
    SetShadowAction(action_);
    mount_layers.SetAction(MountActionOf(action_));
}

// The army's own figure, of its chosen unit unless told which; its further units are
// followers, which its tick makes (a local refresh makes no sprite, which would take sprite
// ids on one computer alone).
int Army::SetAnim(int32_t drawn) {
    drawn_unit = drawn >= 0 && drawn < unit_count ? drawn : ChooseDrawnUnit();
    FixedArmies* home = Home();
    Unit* unit = UnitAt(CurrentUnit());
    UnitType* type = unit && home ? home->unit_types.Get(unit->type) : nullptr;
    if (!type) {
        platform::DebugOutput("Unknown drawn_unit type\r\n");
        animation.reset();
        return 0;
    }
    const UnitGraphicsHost host = UnitGraphicsHost::Of(GetGame());
    const int32_t sequence = SequenceOfAction(action);
    if ((flags & kArmyDeath) && type->HasDeathKel(host)) {
        SetKel(type->GetDeathKel(host));
        SetOverlayKel(type->GetDeathAlphaKel(host));
        SetShadowKel(-1);
        mount_layers.Clear();
    } else {
        if (!SetKel(type->GetKel(host))) animation.reset();
        SetShadowKel(type->GetShadowKel(host));
        SetOverlayKel(type->GetOverlayKel(host));
        mount_layers.SetMountType(home->mount_types.Get(type->mount_type), host, GraphicsOf(*this));
    }
    // The standing aura is chosen again, unless a cast's or a one-shot's is showing.
    if (cast_countdown <= 0 && !(aura.IsShowing() && (aura.flags & kAuraOneShot))) UpdateAura();
    SetAction(sequence);
    SetLayersAction(action);
    if (overlay) overlay->SetAction(sequence);
    const int32_t f = facing & 7;
    Sprite::SetFacing(f);
    if (shadow) shadow->SetFacing(f);
    if (overlay) overlay->SetFacing(f);
    mount_layers.SetFacing(f);
    if (Map* map = GetMap(); map && map->ValidLocation(location)) {
        const float ground = map->Cells()[static_cast<size_t>(location)].elevation + 0.5f;
        altitude = std::max(altitude, ground);
    }
    UpdateScreenPosition();
    return 1;
}

void Army::RefreshKel(const Kel* kel) {
    Sprite::RefreshKel(kel);
    if (shadow && shadow->GetKel() == kel) shadow->Refresh();
    if (overlay && overlay->GetKel() == kel) overlay->Refresh();
    mount_layers.RefreshKel(kel);
    aura.RefreshKel(kel);
}

// ---- where it stands ----

int Army::UpdateScreenPosition() {
    Map* map = GetMap();
    if (!animation || !map || map->Width() <= 0) return 0;
    const Unit* unit = UnitAt(CurrentUnit());
    const bool flying = shadow && unit && unit->IsAirUnit(Types());
    int32_t ox, oy;
    GetDrawOffset(&ox, &oy);
    const bool stepping = (flags & kArmyMoving) && step_length > 0 && step_progress < step_length;
    if (!stepping) {
        CellPoint p;
        const float height = altitude;
        if (!ProjectCell(*this, *map, location, flying ? &height : nullptr, &p)) return 0;
        screen_x = WrapAdd(ox, ScreenCoordinate(p.x));
        screen_y = WrapAdd(oy, ScreenCoordinate(p.row));
        depth = p.depth - ((flags & kArmyDeath) ? kDeadDepthShift : 0);
        shadow_offset = flying ? ScreenCoordinate(p.ground_row) - ScreenCoordinate(p.row) : 0;
        return 1;
    }
    const int32_t f = facing & 7;
    const int32_t x = location % map->Width(), y = location / map->Width();
    const int32_t previous = map->LocationIndex(x + kPreviousDx[f], y + kPreviousDy[f]);
    float height = altitude + climb_per_step * static_cast<float>(step_progress) / static_cast<float>(step_length);
    height = std::clamp(height, std::min(altitude_floor, altitude_ceiling), std::max(altitude_floor, altitude_ceiling));
    CellPoint from, to;
    if (!ProjectCell(*this, *map, previous, flying ? &height : nullptr, &from) ||
        !ProjectCell(*this, *map, location, flying ? &height : nullptr, &to))
        return 0;
    // In 64 bits: the step's progress times the distance may pass 32 bits.
    const auto lerp = [this](float a, float b) {
        const int64_t ia = ScreenCoordinate(a), ib = ScreenCoordinate(b);
        return static_cast<int32_t>(ia + (ib - ia) * step_progress / step_length);
    };
    screen_x = WrapAdd(ox, lerp(from.x, to.x));
    screen_y = WrapAdd(oy, lerp(from.row, to.row));
    const float t = static_cast<float>(step_progress) / static_cast<float>(step_length);
    depth = from.depth + (to.depth - from.depth) * t - ((flags & kArmyDeath) ? kDeadDepthShift : 0);
    shadow_offset = flying ? WrapAdd(lerp(from.ground_row, to.ground_row), -lerp(from.row, to.row)) : 0;
    return 1;
}

// ---- drawing ----

int Army::GetDrawMode() {
    Map* map = GetMap();
    const int32_t local = LocalPlayer(*this);
    if (map && map->fog && owner != local) {
        int32_t shade = 0;
        if (map->CellShade(location, &shade) && shade >= map->unseen_darkness) return 0;
    }
    if (!(flags & kArmyMovingStealthily)) return 2;
    if (owner == local) return 3;
    return local >= 0 && local < 32 && (hidden_from & (1u << local)) ? 0 : 3;
}

int Army::Draw(int32_t x, int32_t y, int32_t /*light*/) {
    if (flags & (kArmyRetreated | kArmyThroughDoorway | kArmyAboardShip)) {
        drawn_x = kOffScreen;
        return 0;
    }
    const int mode = GetDrawMode();
    if (mode == 0) {
        drawn_x = kOffScreen;
        if (flags & kArmyShowDetect) DrawBanner(x, y);
        return 0;
    }
    if ((flags & kArmyPrisoner) && escort >= 0) {
        World* world = GetWorld();
        const Army* keeper = world ? world->FindArmy(escort, kFindWriteScope | kFindLookOnly) : nullptr;
        if (keeper && keeper->CountShips() > 0) return 0;
    }
    // A rider sits where its mount's body says.
    mount_layers.AddHotspotOffset(&x, &y);
    shadow_screen_row = shadow_offset + y;
    const bool dead = (flags & kArmyDeath) != 0;
    // The aura's under pair and the owner's aura lie beneath everything, then the shadow and
    // the mount's back; a stealthy figure shows no aura.
    const bool auras = mode == kAuraDrawMode;
    Aura* owners = dead ? nullptr : OwnerAura();
    if (!dead) aura.DrawUnder(animation.get(), x, y, auras);
    if (!dead && shadow) shadow->DrawToScreen(x, shadow_screen_row, -1, mode, false);
    if (!dead) mount_layers.DrawBack(x, y, outline_colour, mode);
    if (owners && auras) DrawOwnerAuraLayer(*owners, kAuraUnderLayer, x, y);
    if (ViewModeOf(*this) != kWorldScreen || (flags & kArmySelected)) DrawBanner(x, y);
    DrawWith(x, y, mode, overlay);
    if (dead) return 1;
    mount_layers.DrawFront(x, y, outline_colour, mode);
    aura.DrawOver(animation.get(), x, y, auras);
    if (owners && auras) DrawOwnerAuraLayer(*owners, kAuraOverLayer, x, y);
    if (IsInCombat()) DrawHealthBar(x, y);
    DrawIndicators(x, y);
    return 1;
}

void Army::DrawHealthBar(int32_t x, int32_t y) {
    Game* game = GetGame();
    const Player* p = game ? game->GetPlayer(owner) : nullptr;
    Map* map = GetMap();
    Display* display = map && map->hooks.view ? map->hooks.view->display() : nullptr;
    const Unit* unit = UnitAt(CurrentUnit());
    if (!p || !display || !unit) return;
    GraphicPool& pool = display->graphic_pool;
    int32_t slot = -1, ox = 0, oy = 0;
    if (ShowsOptionGroup(0)) {
        slot = p->first_bar;
        unit->GetHealthBarOffset(Types(), &ox, &oy);
    } else if (ShowsOptionGroup(1)) {
        slot = p->second_bar;
        unit->GetSmallHealthBarOffset(Types(), &ox, &oy);
    }
    const PoolObject* bar = pool.KindOf(slot) == Type_BarGraph ? pool.GetSlot(slot) : nullptr;
    if (!bar || !bar->widget()) return;
    GraphicPage* back = display->LockBackBuffer();
    if (!back) return;
    // The bar is drawn into the rows above the interface only.
    GraphicPage above;
    above.SetSubPage(*back, 0, 0, back->width - 1, std::min(back->height, kIndicatorClipRow) - 1);
    const int32_t bx = WrapAdd(x, ox), by = WrapAdd(y, oy);
    if (above.m_ptr) {
        bar->widget()->DrawShowing(pool, above, bx, by, GetAverageHealth());
        const int32_t w = bar->widget()->GetWidth(pool), h = bar->widget()->GetHeight(pool);
        if (w > 0 && h > 0) display->ScreenList().Add(bx, by, WrapAdd(bx, w - 1), WrapAdd(by, h - 1));
        const PoolObject* digit = owner == LocalPlayer(*this) ? pool.GetSlot(p->group_number_object) : nullptr;
        if (digit && !digit->empty()) {
            // The digit object shows the game's group-number text, whose first character is
            // this army's digit, a blank when it has none.
            game->GroupNumberBuffer[0] = group_digit <= 9 ? static_cast<char>('0' + group_digit) : ' ';
            const int32_t dx = WrapAdd(x, game->GroupNumberOffsetX), dy = WrapAdd(y, game->GroupNumberOffsetY);
            digit->Draw(above, dx, dy, -1, 0);
            PoolRect r;
            if (digit->GetRect(&r, dx, dy) && r.right > r.left && r.bottom > r.top)
                display->ScreenList().Add(r.left, r.top, r.right - 1, r.bottom - 1);
        }
    }
    display->UnlockBackBuffer(back);
}

// The marks over an army: thinking and confused figures in a battle, a stealthy army that
// is seen and a thief detector, on the back buffer above the interface's row.
void Army::DrawIndicators(int32_t x, int32_t y) {
    FixedArmies* home = Home();
    Map* map = GetMap();
    Display* display = map && map->hooks.view ? map->hooks.view->display() : nullptr;
    if (!home || !display) return;
    GraphicPool& pool = display->graphic_pool;
    const Doodad* thinking = (flags & kArmyThinking) ? pool.GetDoodad(home->thinking_image.doodad) : nullptr;
    const Doodad* confused = (flags & kArmyConfused) ? pool.GetDoodad(home->confused_image.doodad) : nullptr;
    const Doodad* stealth = pool.GetDoodad(home->stealth_seen_image.doodad);
    const Doodad* detect = (flags & kArmyDetectThief) ? pool.GetDoodad(home->detect_thief_image.doodad) : nullptr;
    const int32_t local = LocalPlayer(*this);
    const auto sees = [this](int32_t player) {
        return player >= 0 && player < 32 && player != owner && !(hidden_from & (1u << player));
    };
    bool show_stealth = false;
    int32_t lift = kIndicatorLiftCombat;
    if (IsInCombat()) {
        // Our own stealthy figure tells us once the other side has seen it.
        const Army* attacker = home->FixedArmyOfId(kAttackerArmyId);
        const Army* defender = home->FixedArmyOfId(kDefenderArmyId);
        const int32_t other = attacker && attacker->owner == owner ? (defender ? defender->owner : -1)
                                                                   : (attacker ? attacker->owner : -1);
        show_stealth = owner == local && sees(other);
    } else {
        // On the map only the stealth and thief marks, nearer the figure.
        thinking = confused = nullptr;
        lift = kIndicatorLiftMap;
        const uint32_t others = kHiddenFromAll & ~(owner >= 0 && owner < 16 ? 1u << owner : 0u);
        show_stealth = owner == local ? (hidden_from & others) != others : sees(local);
    }
    const Doodad* stealth_place = stealth;
    if (!(flags & kArmyMovingStealthily) || !show_stealth) stealth = nullptr;
    if (!thinking && !confused && !stealth && !detect) return;
    GraphicPage* back = display->LockBackBuffer();
    if (!back) return;
    const auto blit = [back](const Doodad* d, int32_t at_x, int32_t at_y) {
        if (!d || at_y >= kIndicatorClipRow) return;
        Doodad clipped = *d;
        clipped.height = std::min(clipped.height, kIndicatorClipRow - at_y);
        back->DrawDoodadTransparent(clipped, at_x, at_y, 0);
    };
    blit(thinking, WrapAdd(x, home->thinking_image.x), WrapAdd(y, home->thinking_image.y));
    blit(confused, WrapAdd(x, home->confused_image.x), WrapAdd(y, home->confused_image.y));
    // The thief's mark sits left of the stealth mark's place, on its row; without a stealth
    // image that place is an empty one at the figure's point.
    const int32_t mark_w = stealth_place ? stealth_place->width : 0;
    const int32_t mark_row = WrapAdd(y, -((stealth_place ? stealth_place->height / 2 : 0) + lift));
    if (stealth) blit(stealth, WrapAdd(x, -stealth->width / 2), mark_row);
    if (detect) blit(detect, WrapAdd(x, -(mark_w + kDetectGap)), mark_row);
    display->UnlockBackBuffer(back);
}

Aura* Army::OwnerAura() {
    Game* game = GetGame();
    Player* p = game ? game->GetPlayer(owner) : nullptr;
    if (!p || !IsInCombat() || !ShowsOptionGroup(kPlayerAuraGroup)) return nullptr;
    // Each figure shows the owner's aura at its own frame, so that a side does not pulse as one.
    const int32_t frame = static_cast<int32_t>(static_cast<uint32_t>(id) + static_cast<uint32_t>(game->TickCounter));
    for (std::unique_ptr<OwnedKelPlayer>& layer : p->aura.layers)
        if (layer) layer->SetFrame(frame);
    return &p->aura;
}

void Army::DrawOwnerAuraLayer(Aura& owners, size_t layer, int32_t x, int32_t y) {
    if (OwnedKelPlayer* player = owners.layers[layer].get()) player->DrawToScreen(x, y);
}

void Army::DrawBanner(int32_t x, int32_t y) {
    Game* game = GetGame();
    Player* p = game ? game->GetPlayer(owner) : nullptr;
    if (!p || ViewModeOf(*this) == kFaithSelectScreen) return;
    if (IsInCombat() && !ShowsOptionGroup(2)) return;
    OwnedKelPlayer* flag = p->flag_player.get();
    if (!flag) return;
    const bool selected = (flags & kArmySelected) != 0;
    const Unit* unit = UnitAt(CurrentUnit());
    const bool air = unit && unit->IsAirUnit(Types()) && !(flags & kArmyContainerBits);
    flag->SetAction(air ? (selected ? kFlagAirSelected : kFlagAirUnselected)
                        : (selected ? kFlagUnitSelected : kFlagUnitUnselected));
    // A flag kel of a sequence without frames shows nothing (and must not be divided by).
    const int32_t n = flag->FrameCount();
    if (n <= 0) return;
    const uint32_t phase = (static_cast<uint32_t>(id) + static_cast<uint32_t>(game->TickCounter)) %
                           static_cast<uint32_t>(n);
    flag->SetFrame(static_cast<int32_t>(phase) - 1);
    flag->NextFrame();
    int32_t fx = p->flag_offset_x, fy = p->flag_offset_y;
    if (const KelPlayer* main = KelPlayerOfAnimation(animation.get())) {
        int32_t hx = 0, hy = 0;
        if (main->GetHotspot(&hx, &hy, kBannerHotspot, -1)) {
            fx = hx;
            fy = hy;
        }
    }
    flag->DrawToScreen(x + fx, y + fy);
    if (unit && (unit->IsLeader() || unit->IsHeir())) flag->DrawToScreen(x + fx, y + fy - game->DoubleFlagDistance);
}

// ---- hit tests and rectangles ----

bool Army::HitTestPixel(int32_t x, int32_t y) {
    if (GetDrawMode() == 0) return false;
    return Sprite::HitTestPixel(x, y) || (id >= 0 && mount_layers.HitTestPixel(x, y, drawn_x, drawn_y));
}

bool Army::HitTestRect(int32_t x, int32_t y) {
    if (GetDrawMode() == 0) return false;
    return Sprite::HitTestRect(x, y) || (id >= 0 && mount_layers.HitTestRect(x, y, drawn_x, drawn_y));
}

bool Army::IntersectsRect(const ScreenRect& rect) {
    if (id < 0) return false;
    if (animation && Overlaps(animation->FrameRect(screen_x, screen_y), rect)) return true;
    if (mount_layers.IntersectsRect(rect, screen_x, screen_y)) return true;
    if (aura.IntersectsRect(rect, animation.get(), screen_x, screen_y)) return true;
    return shadow && Overlaps(shadow->FrameRect(screen_x, screen_y + shadow_offset), rect);
}

int Army::GetBounds(ScreenRect* rect) {
    return mount_layers.AddBounds(rect, Sprite::GetBounds(rect), drawn_x, drawn_y);
}

void Army::InvalidateRect(DirtyRectSink* sink) {
    if (!animation || !sink) return;
    const bool changed = overlay || (draw_flags & kDrawDirty) || drawn_x != screen_x || drawn_y != screen_y;
    if (!changed) return;
    sink->Add(animation->FrameRect(screen_x, screen_y));
    if (shadow) sink->Add(shadow->FrameRect(screen_x, screen_y + shadow_offset));
    mount_layers.AddDirtyRects(sink, screen_x, screen_y);
    aura.AddDirtyRects(sink, animation.get(), screen_x, screen_y);
}

}  // namespace qorse
