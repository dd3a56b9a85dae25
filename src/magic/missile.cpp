/*
 * Flies missiles over the map, from the launch record through to the hit. AddMissile puts a
 * missile on the map unlaunched; Tick holds it until its source army releases it, then Launch
 * turns the record into a start, target, velocity and flight time. On later ticks Fly moves it,
 * Hit deals with whatever stands in its cell, and ground contact or a tick limit ends it.
 * FireMissile, for an army's own shot, skips the wait. Hit procedures can remove the missile, so
 * the result of Hit decides whether Tick may go on using the object.
 */
#include "magic/missile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "app/app.h"
#include "armies/army.h"
#include "armies/unit_type.h"
#include "combat/close_combat.h"
#include "graphics/magic_live_bytes.h"
#include "graphics/terrain_view.h"
#include "magic/magic.h"
#include "magic/magic_units.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/map_view.h"
#include "graphics/kel_player.h"
#include "world/sprite_kinds.h"
#include "world/world.h"

namespace qorse {

namespace {

// The size the memory statistics count per missile: the original record's.
constexpr int64_t kMissileRecordSize = 288;
// The gravity of an army's shot: 9.8 times the scripts' factor of -1/900.
constexpr float kArmyShotGravity = -0.0108888885f;
// A missile that nothing ends (its target gone, fired from a wall walk) goes after this many
// ticks beyond its flight.
constexpr int32_t kStrayTicks = 50;
// Bounds the flight time before it becomes an integer, so a tiny speed cannot overflow the
// conversion.
constexpr int32_t kMaxFlightTicks = 10000;
constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

#define ML_FIELD(member, kind) {static_cast<int32_t>(offsetof(MissileLaunch, member)), kind}
// Each entry pairs a member's offset with the type used to read it, so a member whose type changes
// must change its kind here too. MissileFields returns a bare pointer without a length; the
// kDataEnd entry marks the end.
constexpr DataIdField kMissileFields[] = {
    ML_FIELD(start_location, kDataInt32),       ML_FIELD(start_elevation, kDataFloat),
    ML_FIELD(destination_location, kDataInt32), ML_FIELD(source, kDataInt32),
    ML_FIELD(source_unit, kDataInt32),          ML_FIELD(destination, kDataInt32),
    ML_FIELD(destination_unit, kDataInt32),     ML_FIELD(type, kDataInt32),
    ML_FIELD(speed, kDataFloat),                ML_FIELD(gravity, kDataFloat),
    ML_FIELD(flags, kDataInt32),                ML_FIELD(hit_aura_channel, kDataInt32),
    ML_FIELD(hit_aura_type, kDataInt32),        ML_FIELD(action, kDataInt32),
    ML_FIELD(hotspot, kDataInt32),              ML_FIELD(spell, kDataInt32),
    ML_FIELD(lifespan, kDataInt32),             ML_FIELD(launch_sound, kDataInt32),
    ML_FIELD(hit_sound, kDataInt32),            ML_FIELD(vortex_da, kDataFloat),
    ML_FIELD(vortex_dda, kDataFloat),           ML_FIELD(vortex_turn_time, kDataInt32),
    {0, kDataEnd},
};
#undef ML_FIELD

class MissileKind final : public SpriteKind {
public:
    std::unique_ptr<Sprite> Create() const override { return std::make_unique<Missile>(); }
};

World* WorldOfSprite(const Sprite& s) {
    Map* map = s.GetMap();
    return map ? map->world() : nullptr;
}

// World, game and magic part may each be absent; callers get null and need only one test.
Magic* MagicOfWorld(World* world) { return world ? MagicOf(&world->game()) : nullptr; }

// The cast is valid because the lookup asks for the army type; an id of another kind of object is
// meant to give null.
Army* ArmySprite(World& world, int32_t id) {
    Sprite* s = world.FindSprite(id, kSpriteArmy);
    return s ? static_cast<Army*>(s) : nullptr;
}

// The limit must not be negative, since std::clamp requires the lower bound not to exceed the
// upper.
float Clamp(float v, float limit) { return std::clamp(v, -limit, limit); }

// The difference of two cells' columns or rows, the shorter way across a wrapping map.
int32_t ShortWay(int32_t d, int32_t size, bool wraps) {
    // On a wrapping map 100 cells wide, going from column 5 to column 95 gives 90, more than 50,
    // so the result is -10: ten cells back across the edge.
    if (!wraps || size <= 0) return d;
    if (d > size / 2) return d - size;
    if (d < -size / 2) return d + size;
    return d;
}

// The height above which the missile is clear of the ground at the cell.
float GroundHeight(const Map& map, int32_t location) { return CellCentre(map, location).z; }

void PlaySound(World& world, int32_t sound) {
    App* app = world.app();
    // A negative sound number means silence, and a world without an app or sound service plays
    // nothing.
    if (sound >= 0 && app && app->services.sound) app->services.sound->PlayFx(sound, -1000, 100, 0, false);
}

// The aim height over an army's cell: one unit, whatever its animation shows on this
// computer's screen.
constexpr float kAimHeight = 1.0f;

}  // namespace

const DataIdField* MissileFields() { return kMissileFields; }

void MissileLaunch::Write(RecordWriter& out) const { WriteWire(kMissileLaunchWire, *this, out); }

bool MissileLaunch::Read(RecordReader& in) { return ReadWire(kMissileLaunchWire, in, this); }

// Map points have their origin at the middle of the map: on a map 10 wide, column 3 becomes 3 +
// 0.5 - 5 = -1.5. Fly reverses this with a floor after adding half the width, so both must use the
// same integer halving. An invalid cell gives a default point.
MapPoint CellCentre(const Map& map_ref, int32_t location) {
    MapPoint p;
    const Map* map = &map_ref;
    if (map->Width() <= 0 || !map->ValidLocation(location)) return p;
    const int32_t w = map->Width(), h = map->Height();
    const int32_t x = location % w, y = location / w;
    p.x = static_cast<float>(x) + 0.5f - static_cast<float>(w / 2);
    p.y = static_cast<float>(y) + 0.5f - static_cast<float>(h / 2);
    // The height is the mean of the cell's four corners.
    p.z = (map->ElevationAt(x, y) + map->ElevationAt(x + 1, y) + map->ElevationAt(x, y + 1) +
           map->ElevationAt(x + 1, y + 1)) /
          4.0f;
    return p;
}

bool CheckLaunch(World& world, const MissileLaunch& l) {
    const Map* map = &world.map();
    if (!map->ValidLocation(l.start_location)) return false;
    // A location of -1 means the missile aims at a map object, which the next test then requires.
    if (l.destination_location != -1 && !map->ValidLocation(l.destination_location)) return false;
    if (l.destination_location == -1 && l.destination < 0) return false;
    // A NaN or infinite value would spread through every position computed from it, so such
    // records are refused before they fly.
    return std::isfinite(l.speed) && std::isfinite(l.gravity) && std::isfinite(l.start_elevation) &&
           std::isfinite(l.vortex_da) && std::isfinite(l.vortex_dda);
}

Missile::Missile() {
    type = kSpriteMissile;
    // The destructor takes the same amount off again, so the count follows the missiles alive.
    live_bytes::missile += kMissileRecordSize;
}

Missile::~Missile() { live_bytes::missile -= kMissileRecordSize; }

Missile* AddMissile(World& world, const MissileLaunch& launch) {
    Map* map = &world.map();
    auto m = std::make_unique<Missile>();
    m->launch = launch;
    // Until the map accepts the missile the unique pointer owns it, and a refusal deletes it on
    // return. After that it is released to the map, and the returned pointer is only for use.
    if (map->AddSprite(m.get(), launch.start_location) < 0) {
        platform::DebugOutput("Insufficient memory to add missile\r\n");
        return nullptr;
    }
    return m.release();
}

int FireMissile(World& world, Army& army, Army& target) {
    const Unit* unit = army.UnitAt(army.CurrentUnit() >= 0 ? army.CurrentUnit() : 0);
    const UnitType* type = unit ? unit->GetType(army.Types()) : nullptr;
    if (!type) {
        platform::DebugOutput("Can't fire missile - no kel");
        return 0;
    }
    MissileLaunch l;
    l.start_location = army.location;
    l.start_elevation = 0;
    // No fixed cell: the shot goes to wherever the target army stands at launch.
    l.destination_location = -1;
    l.source = army.id;
    l.source_unit = 0;
    l.source_unit_unique_id = army.UnitAt(0) ? army.UnitAt(0)->unique_id : -1;
    l.destination = target.id;
    l.destination_unit = 0;
    l.type = type->missile_type;
    l.speed = type->missile_speed;
    l.gravity = kArmyShotGravity;
    l.flags = army.order.code == 18 ? kMissileAimed : 0;
    l.hit_aura_channel = 0;
    l.hit_aura_type = -1;
    l.action = kArmyActionRangedAttack;
    l.hotspot = 1;
    l.spell = -1;
    l.lifespan = 0;
    l.launch_sound = -1;
    Magic* magic = MagicOfWorld(&world);
    const MissileType* mt = magic ? magic->missile_types.Get(l.type) : nullptr;
    l.hit_sound = mt ? mt->hit_sound : -1;
    Missile* m = AddMissile(world, l);
    if (!m) return 0;
    // Launched at once, so Tick does not hold it back for the source's release frame.
    m->Launch(world);
    return 1;
}

void Missile::Launch(World& world) {
    Map* map = &world.map();
    if (map->Width() <= 0) return;
    const bool wraps = (map->wrap != 0);
    MapPoint offset;
    int32_t start_cell = launch.start_location;
    Army* source = ArmySprite(world, launch.source);
    // A living source gives its present cell, not the one recorded at creation, as it may have
    // moved while the missile waited. Without a source the recorded cell and elevation are all
    // there is, so both flags are forced on.
    if (source)
        start_cell = source->location;
    else
        launch.flags |= kMissileUseStartLocation | kMissileUseStartElevation;
    if (launch.flags & kMissileUseStartLocation) start_cell = launch.start_location;
    if (launch.flags & kMissileUseStartElevation) offset.z = launch.start_elevation;
    // A bad start falls back to the missile's own cell, and below a bad target falls back to the
    // start, so the arithmetic works with valid cells.
    if (!map->ValidLocation(start_cell)) start_cell = location;

    Army* destination = ArmySprite(world, launch.destination);
    int32_t target_cell = destination ? destination->location : launch.destination_location;
    if (!map->ValidLocation(target_cell)) target_cell = start_cell;
    const float aim = destination ? kAimHeight : 0.0f;

    const int32_t w = map->Width(), h = map->Height();
    const int32_t dx = ShortWay(target_cell % w - start_cell % w, w, wraps);
    const int32_t dy = ShortWay(target_cell / w - start_cell / w, h, wraps);
    const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    // Adding a half before the floor rounds to the nearest tick: 3 cells across and 4 down is a
    // distance of 5, which at speed 0.3 takes 16.7 ticks and becomes 17.
    float ticks = launch.speed > 0 ? distance / launch.speed + 0.5f : 0.0f;
    if (!std::isfinite(ticks)) ticks = 0;
    flight_ticks = static_cast<int32_t>(std::min(std::floor(ticks), static_cast<float>(kMaxFlightTicks)));

    const MapPoint from = CellCentre(world.map(), start_cell);
    const MapPoint to = CellCentre(world.map(), target_cell);
    start = {from.x + offset.x, from.y + offset.y, from.z + offset.z};
    // The target is placed relative to the start, so on a wrapping map it may lie past the edge.
    // The path then runs straight across the seam instead of back over the whole map.
    target = {from.x + static_cast<float>(dx), from.y + static_cast<float>(dy), to.z + aim};
    acceleration = {0, 0, launch.gravity};
    const auto t = static_cast<float>(flight_ticks);
    if (flight_ticks > 0) {
        velocity.x = (target.x - start.x) / t;
        velocity.y = (target.y - start.y) / t;
        // Outside terrain following, the upward speed is solved so that gravity brings the missile
        // to the target height on the last tick. With equal heights, 10 ticks and gravity -0.02 it
        // is 0.1: the rise of 1.0 over the flight cancels the fall of 0.02 * 100 / 2 = 1.0.
        velocity.z = (launch.flags & kMissileTerrainFollowing)
                         ? (target.z - start.z) / t
                         : (target.z - start.z - t * (acceleration.z * 0.5f * t)) / t;
    } else {
        // A flight of no ticks covers the whole horizontal distance in its first move and avoids a
        // division by zero.
        velocity = {target.x - start.x, target.y - start.y, target.z - start.z};
    }
    current = start;
    ticks_flown = 0;
    flags |= kMissileLaunched;
    heading = std::atan2(velocity.y, velocity.x);
    PlaySound(world, launch.launch_sound);
    UpdateGraphics();
}

// Turns a guided missile toward its target's present place, called by Fly once a tick. The wanted
// velocity is the offset spread over the remaining ticks, and the change toward it is limited on
// each axis, so the missile curves instead of turning on the spot.
void Missile::Steer(World& world) {
    start = current;
    Army* destination = ArmySprite(world, launch.destination);
    const int32_t cell = destination ? destination->location : launch.destination_location;
    MapPoint aim = CellCentre(world.map(), cell);
    if (destination) aim.z += kAimHeight;
    // The target's centre nearest to the missile across a wrapping map.
    if (const Map* map = &world.map(); map->wrap != 0) {
        // The missile's own position is never wrapped, so it can be more than one map width away
        // and the steps repeat. With width 100, a missile at 45 and a target at -48 differ by -93,
        // so the aim moves to 52, seven cells ahead.
        const auto w = static_cast<float>(map->Width()), h = static_cast<float>(map->Height());
        while (aim.x - current.x > w / 2) aim.x -= w;
        while (aim.x - current.x < -w / 2) aim.x += w;
        while (aim.y - current.y > h / 2) aim.y -= h;
        while (aim.y - current.y < -h / 2) aim.y += h;
    }
    target = aim;
    const float ex = aim.x - current.x, ey = aim.y - current.y;
    const float ticks = launch.speed > 0 ? std::sqrt(ex * ex + ey * ey) / launch.speed : 0.0f;
    float wx = ex, wy = ey;
    // From one tick away or more, the division gives a velocity of exactly the launch speed.
    // Closer than that, the bare offset is kept so the missile does not overshoot.
    if (ticks >= 1) {
        wx = ex / ticks;
        wy = ey / ticks;
    }
    // At speed 0.4 each axis may change by 0.3 a tick.
    const float limit = 0.75f * launch.speed;
    acceleration.x = Clamp(wx - velocity.x, limit);
    acceleration.y = Clamp(wy - velocity.y, limit);
    velocity.x += acceleration.x;
    velocity.y += acceleration.y;
    current.x += velocity.x;
    current.y += velocity.y;
    heading = std::atan2(velocity.y, velocity.x);
}

// Turns by a random angle of up to a quarter circle either way and restores the full launch speed
// along the new heading. The vertical velocity is left alone.
void Missile::Wander(World& world) {
    heading += static_cast<float>(world.state().Random(-90, 90)) * kDegrees;
    velocity.x = launch.speed * std::cos(heading);
    velocity.y = launch.speed * std::sin(heading);
}

// Computes one tick of movement, then the cell and the ground contact. Only the plain flight takes
// its horizontal position from the start and elapsed ticks; guided, wandering and vortex missiles
// add the velocity to the current point. Leaving the map or being blocked is reported through
// grounded, which Tick acts on.
void Missile::Fly(World& world) {
    Map* map = &world.map();
    if (map->Width() <= 0) return;
    const auto t = static_cast<float>(ticks_flown);
    const bool terrain = (launch.flags & kMissileTerrainFollowing) != 0;
    if (launch.flags & kMissileGuided) {
        Steer(world);
    } else if (launch.flags & kMissileWandering) {
        current.x += velocity.x;
        current.y += velocity.y;
    } else if (launch.flags & kMissileVortex) {
        // Straight flight until the turn time, a quarter turn on that tick, then a turn that
        // changes each tick. With turn time 5, vortex_da 10 and vortex_dda -1, tick 5 turns 90
        // degrees, tick 6 turns 10 and tick 7 turns 9. The running rate is kept in the launch
        // record itself.
        if (ticks_flown > launch.vortex_turn_time) {
            heading += launch.vortex_da * kDegrees;
            launch.vortex_da += launch.vortex_dda;
        } else if (ticks_flown == launch.vortex_turn_time) {
            heading += std::numbers::pi_v<float> / 2;
        }
        if (ticks_flown >= launch.vortex_turn_time) {
            velocity.x = launch.speed * std::cos(heading);
            velocity.y = launch.speed * std::sin(heading);
        }
        current.x += velocity.x;
        current.y += velocity.y;
    } else {
        current.x = start.x + velocity.x * t + acceleration.x * t * t / 2;
        current.y = start.y + velocity.y * t + acceleration.y * t * t / 2;
    }
    if (terrain) {
        float climb = 0.5f;
        if (flight_ticks > 0) climb = std::max(0.5f, (target.z - start.z) / static_cast<float>(flight_ticks));
        // The location is still the cell held before this tick's move, so the ground is sampled
        // there. The wanted height is at least 0.5 above it, and the limits here and below smooth
        // the climb over steep ground.
        const float desired = Clamp(GroundHeight(*map, location) + climb - current.z, 2 * launch.speed);
        acceleration.z = Clamp(desired - velocity.z, 0.75f * launch.speed);
        velocity.z += acceleration.z;
        current.z += velocity.z;
    } else {
        current.z = start.z + velocity.z * t + acceleration.z * t * t / 2;
    }

    const int32_t w = map->Width(), h = map->Height();
    // Tested before the conversion to cell numbers, as converting NaN or infinity to an integer is
    // undefined.
    if (!std::isfinite(current.x) || !std::isfinite(current.y) || !std::isfinite(current.z)) {
        grounded = true;
        return;
    }
    auto column = static_cast<int64_t>(std::floor(current.x + static_cast<float>(w / 2)));
    auto row = static_cast<int64_t>(std::floor(current.y + static_cast<float>(h / 2)));
    if ((map->wrap != 0)) {
        // The second remainder is for negative values, whose remainder is negative in C++: column
        // -1 on a width of 10 becomes -1 + 10 = 9. Only the cell wraps; the current point keeps
        // its value.
        column = ((column % w) + w) % w;
        row = ((row % h) + h) % h;
    } else if (column < 0 || column >= w || row < 0 || row >= h) {
        grounded = true;
        return;
    }
    const auto cell = static_cast<int32_t>(row * w + column);
    if (cell != location) {
        const int32_t cx = location % w, cy = location / w;
        const int32_t ddx = ShortWay(static_cast<int32_t>(column) - cx, w, (map->wrap != 0));
        const int32_t ddy = ShortWay(static_cast<int32_t>(row) - cy, h, (map->wrap != 0));
        const bool adjacent = std::abs(ddx) <= 1 && std::abs(ddy) <= 1;
        // A fast missile can skip cells in one tick, so a longer jump needs a clear line at its
        // height above the ground at both ends. When blocked, it stops in its old cell.
        // Neighbouring cells and terrain followers need no test.
        if (!adjacent && !terrain) {
            const float above = current.z - GroundHeight(*map, location);
            if (!map->HasLineOfSight(location, above, cell, current.z - GroundHeight(*map, cell), 0)) {
                grounded = true;
                return;
            }
        }
        map->MoveSprite(this, location, cell);
    }
    // Touching the ground exactly counts as grounded.
    grounded = GroundHeight(*map, location) >= current.z;
}

int Missile::UpdateScreenPosition() {
    if (!launched()) return 0;
    Map* map = GetMap();
    TerrainView* view = map ? map->hooks.view : nullptr;
    if (!view) return 0;
    ProjectedPoint p{current.x, current.y, current.z};
    view->MapToScreen(&p);
    screen_x = ScreenCoordinate(p.screen_x);
    screen_y = ScreenCoordinate(p.screen_y);
    depth = p.ground_y;
    // The facing is the screen angle from the next tick's point to this one.
    ProjectedPoint next{current.x + velocity.x, current.y + velocity.y, current.z + velocity.z};
    view->MapToScreen(&next);
    // The angle less 90 can fall as low as -270, and adding 360 brings negative values into the
    // range that SetDirection is given. Movement straight to the left gives 0 - 90 = -90, hence
    // 270.
    int32_t degrees =
        static_cast<int32_t>(std::atan2(p.screen_y - next.screen_y, p.screen_x - next.screen_x) * 57.29577950560105) - 90;
    if (degrees < 0) degrees += 360;
    if (KelPlayer* k = KelPlayerOfAnimation(animation.get())) k->SetDirection(degrees, 360);
    if (KelPlayer* k = KelPlayerOfAnimation(mask.get())) k->SetDirection(degrees, 360);
    if (shadow) {
        const float ground = map->InterpolatedElevation(current.x, current.y);
        ProjectedPoint g{current.x, current.y, ground};
        view->MapToScreen(&g);
        // The shadow is kept as a vertical distance from the missile, so it follows wherever the
        // missile is drawn: ground at 340 and missile at 300 give 40.
        shadow_offset = ScreenCoordinate(g.screen_y) - screen_y;
        if (KelPlayer* k = KelPlayerOfAnimation(shadow.get())) k->SetDirection(degrees, 360);
    }
    return 1;
}

int Missile::Draw(int32_t x, int32_t y, int32_t light) {
    if (!launched() || !animation) return 0;
    if (mask)
        mask->DrawMasked(*animation, x, y, -1, false);
    else
        DrawWith(x, y, light, nullptr);
    if (shadow) shadow->DrawToScreen(x, y + shadow_offset, -1, 0, false);
    drawn_x = x;
    drawn_y = y;
    return 1;
}

bool Missile::IntersectsRect(const ScreenRect& rect) {
    if (!animation || id < 0) return false;
    // Edges count as touching. The shadow is tested apart from the body, since it can lie well
    // below a high missile.
    auto touches = [&rect](const ScreenRect& r) {
        return r.left <= rect.right && rect.left <= r.right && r.top <= rect.bottom && rect.top <= r.bottom;
    };
    if (touches(animation->FrameRect(screen_x, screen_y))) return true;
    return shadow && touches(shadow->FrameRect(screen_x, screen_y + shadow_offset));
}

int Missile::UpdateGraphics() {
    World* world = WorldOfSprite(*this);
    Magic* magic = MagicOfWorld(world);
    MissileType* t = magic ? magic->missile_types.Get(launch.type) : nullptr;
    Interpreter* in = magic ? magic->scripts() : nullptr;
    // Without a missile type or interpreter the animations stay as they are and only the position
    // is refreshed.
    if (!t || !in) return UpdateScreenPosition();
    const int32_t kel = magic->missile_types.GetGraphic(*t, 0, world->game(), *in);
    if (kel >= 0) SetKel(kel);
    Map* map = GetMap();
    SpriteGraphics* graphics = map ? map->hooks.graphics : nullptr;
    // Entry 1 of the type's kels is the shadow and entry 2 the mask. A kel can only be found
    // through the graphics hook, so the use of that hook further down cannot meet a null.
    for (int i = 1; i <= 2; ++i) {
        std::unique_ptr<SpriteAnimation>& player = i == 1 ? shadow : mask;
        const Kel* k = graphics ? graphics->KelOfHandle(t->kels[static_cast<size_t>(i)]) : nullptr;
        if (!k) {
            player.reset();
        } else if (player) {
            player->SetKel(k);
        } else {
            player = graphics->NewAnimation(k);
        }
    }
    return UpdateScreenPosition();
}

void Missile::RefreshKel(const Kel* kel) {
    Sprite::RefreshKel(kel);
    if (shadow && shadow->GetKel() == kel) shadow->Refresh();
    if (mask && mask->GetKel() == kel) mask->Refresh();
}

// Callers return straight after this and touch no member, because the object may no longer exist.
void Missile::Remove(World& world) { world.RemoveSprite(this); }

// Deals with one hit and returns whether the missile still flies; on false the caller must not
// touch it. An army is handled by OnMissileHit, any other object by the spell's hit procedure.
bool Missile::Hit(World& world, Magic& magic, Sprite& destination) {
    // Copied because the hit may destroy the missile, and the survival check below still needs the
    // id.
    const int32_t self = id;
    // The caster may have been merged or split since the launch: it is found by its unit.
    if (launch.source_unit_unique_id >= 0) {
        Army* source = ArmySprite(world, launch.source);
        const Unit* u = source ? source->UnitAt(launch.source_unit) : nullptr;
        if (!u || u->unique_id != launch.source_unit_unique_id) {
            int32_t unit = -1;
            if (Army* found = FindUnitByUniqueId(&world, launch.source_unit_unique_id, &unit)) {
                platform::DebugOutput("Missile::Tick - reaquired caster");
                launch.source = found->id;
                launch.source_unit = unit;
            }
        }
    }
    // Saved and put back, so a hit that occurs inside another hit leaves the outer one as the
    // current missile.
    const int32_t before = magic.current_missile;
    magic.current_missile = self;
    if (destination.type == kSpriteArmy) {
        MissileHit hit;
        hit.id = self;
        hit.source_army = launch.source;
        hit.aura_type = launch.hit_aura_type;
        hit.aura_channel = launch.hit_aura_channel;
        hit.aimed = (launch.flags & kMissileAimed) != 0;
        OnMissileHit(static_cast<Army&>(destination), hit);
    } else if (SpellDef* spell = magic.Spell(launch.spell); spell && IsRule(spell->missile_hit_proc)) {
        if (Interpreter* in = magic.scripts(); in && in->ExecuteChecked(spell->missile_hit_proc, 1) == 0) {
            // The procedure must leave a number; its value is dropped, but another type raises a
            // script error.
            if (!in->Pop().is_number()) in->RaiseCode(kErrInvalidType);
        }
    }
    magic.current_missile = before;
    // The hit procedure may have removed the missile.
    if (world.FindSprite(self, kSpriteMissile) != this) return false;
    // With a lifespan of 0 the first hit ends the missile. Any other lifespan lets it fly on and
    // hit again.
    if (launch.lifespan == 0) {
        Remove(world);
        return false;
    }
    if (launch.flags & kMissileWandering) Wander(world);
    return true;
}

// Returns 1 while the missile lives and 0 once it is removed, or when it has no world, magic or
// map. The limits come before the move, and the hits before the ground test, so a missile that
// comes down in its target's cell still hits.
int Missile::Tick(int32_t arg) {
    World* world = WorldOfSprite(*this);
    Magic* magic = MagicOfWorld(world);
    Map* map = GetMap();
    if (!world || !magic || !map) return 0;
    if (!launched()) {
        if (!(launch.flags & kMissileNoSource) && launch.action >= 0) {
            Army* source = ArmySprite(*world, launch.source);
            if (!source) {
                Remove(*world);
                return 0;
            }
            // The release waits for the hotspot of the release frame where the source's
            // animation exists; a source drawn nowhere releases at once.
            KelPlayer* player = KelPlayerOfAnimation(source->animation.get());
            // While the source performs the release action the missile waits for the hotspot. A
            // source that stands or rides releases it at once, and one doing anything else has
            // broken off, so the missile is removed.
            if (source->action == launch.action) {
                int32_t hx = 0, hy = 0;
                if (player && !player->GetHotspot(&hx, &hy, launch.hotspot, -1)) return 1;
            } else if (source->action != kArmyActionStand && source->action != kArmyActionRide) {
                Remove(*world);
                return 0;
            }
        }
        Launch(*world);
        return 1;
    }
    // Counted before Fly, so the first move uses a time of 1, not 0.
    ++ticks_flown;
    if (launch.lifespan > 0 && ticks_flown > launch.lifespan) {
        Remove(*world);
        return 0;
    }
    // For a flight of 13 ticks the limit is 2 * 13 + 50 = 76, and the missile goes on tick 77.
    if (launch.lifespan == 0 && ticks_flown > 2 * flight_ticks + kStrayTicks) {
        Remove(*world);
        return 0;
    }
    // Tested before the move, so a missile that reaches the cell has its hit test on that tick and
    // is removed on the next.
    if ((launch.flags & kMissileDestroyAtDestination) && location == launch.destination_location) {
        Remove(*world);
        return 0;
    }
    Fly(*world);
    UpdateScreenPosition();
    if (Sprite* destination = AnySprite(world, launch.destination);
        destination && destination->location == location) {
        if (!Hit(*world, *magic, *destination)) return 0;
    }
    if (launch.flags & kMissileHitsAnyArmy) {
        if (Army* army = map->ArmyAt(location)) {
            // The army met becomes the destination, so from here on the record names what was
            // really hit.
            launch.destination = army->id;
            if (!Hit(*world, *magic, *army)) return 0;
        }
    }
    if (launch.flags & kMissileNeverGrounded) grounded = false;
    if (grounded) {
        // Ground contact does not end a terrain follower; one that also wanders takes a new
        // heading.
        if (launch.flags & kMissileTerrainFollowing) {
            if (launch.flags & kMissileWandering) Wander(*world);
            grounded = false;
        } else {
            PlaySound(*world, launch.hit_sound);
            Remove(*world);
            return 0;
        }
    }
    if (animation) animation->Animate();
    if (shadow) shadow->Animate();
    if (mask) mask->Animate();
    (void)arg;
    return 1;
}

// Load reads in exactly this order. The current point, target, heading and flight time are not
// written.
int Missile::Save(RecordWriter& out) {
    SaveBase(out);
    launch.Write(out);
    out.WriteI32(ticks_flown);
    for (float v : {start.x, start.y, start.z, velocity.x, velocity.y, velocity.z, acceleration.x, acceleration.y,
                    acceleration.z})
        out.WriteF32(v);
    return 1;
}

int Missile::Load(RecordReader& in) {
    if (!LoadBase(in)) return 0;
    // Everything is read into locals first, so a record that ends early leaves the launch and
    // flight members unchanged.
    MissileLaunch l;
    int32_t ticks = 0;
    MapPoint s, v, a;
    if (!l.Read(in) || !in.ReadI32(&ticks)) return 0;
    for (float* f : {&s.x, &s.y, &s.z, &v.x, &v.y, &v.z, &a.x, &a.y, &a.z})
        if (!in.ReadF32(f)) return 0;
    launch = l;
    ticks_flown = ticks;
    start = s;
    velocity = v;
    acceleration = a;
    // The unsaved state as the flight's formulas give it from the saved one.
    current = s;
    flight_ticks = 0;
    heading = std::atan2(v.y, v.x);
    return 1;
}

int Missile::LoadOntoTacticalMap(RecordReader& in) {
    // Read whole and then left behind: missiles are not carried onto a tactical map.
    const int ok = Load(in);
    // Without this flag the missile is neither placed on the screen nor drawn.
    flags &= ~kMissileLaunched;
    return ok;
}

void RegisterMissileKind(SpriteKinds& kinds) {
    // Static because the table receives its address, which has to stay valid after this function
    // returns.
    static const MissileKind kind;
    kinds.Set(kSpriteMissile, &kind);
}

}  // namespace qorse
