#pragma once
// Missiles: map objects that fly from a source (an army and one of its units, or a bare
// location) to a destination (an army or a location) in the map's 3-D space, drawn with up to
// three kel animations (the missile, its ground shadow and an alpha mask), and that on arrival
// hit the target army, run a spell's missile-hit procedure, hit the ground or fly on.
//
// Every computer of a network game flies every missile alike: the flight is computed from
// the launch record and the map alone, in single precision in the order written here, and
// the only random choice (a wandering missile's new heading) comes from the game's Random.
// What depends on this computer's screen (the projection, the animations) only draws: a
// missile's release point and aim height do not read the local animation's hotspots, and a
// missile that reaches the ground is removed at once rather than after its impact frames.

#include <cstdint>
#include <memory>

#include "magic/missile_type.h"
#include "messages/wire_fields.h"
#include "script/data_id.h"
#include "world/sprite.h"

namespace qorse {

class Army;
class Map;
class World;
class Magic;
class SpriteKinds;

// MISSILE_FLAGS bits.
inline constexpr int32_t kMissileGuided = 1;
inline constexpr int32_t kMissileAimed = 2;
inline constexpr int32_t kMissileTerrainFollowing = 4;
inline constexpr int32_t kMissileWandering = 8;
inline constexpr int32_t kMissileVortex = 16;
inline constexpr int32_t kMissileHitsAnyArmy = 32;
inline constexpr int32_t kMissileUseStartLocation = 64;
inline constexpr int32_t kMissileUseStartElevation = 128;
inline constexpr int32_t kMissileDestroyAtDestination = 256;
inline constexpr int32_t kMissileNoSource = 0x10000;
inline constexpr int32_t kMissileNoTarget = 0x20000;
inline constexpr int32_t kMissileNeverGrounded = 0x100000;

// The sprite flag of a launched, visible missile (a bit of the missile's own part of the
// word: the base's hidden bit stays the base's).
inline constexpr uint32_t kMissileLaunched = 0x10;

// The launch record: 23 words, 92 bytes, in this order on the wire and in the save game.
// Standard layout: the data-id table addresses the fields by offset.
struct MissileLaunch {
    int32_t start_location = -1;
    float start_elevation = 0;
    int32_t destination_location = -1;
    int32_t source = -1;
    int32_t source_unit = 0;
    int32_t source_unit_unique_id = -1;
    int32_t destination = -1;
    int32_t destination_unit = 0;
    int32_t type = 0;
    float speed = 1;
    float gravity = 0;
    int32_t flags = 0;
    int32_t hit_aura_channel = 0;
    int32_t hit_aura_type = -1;
    int32_t action = -1;
    int32_t hotspot = 1;
    int32_t spell = -1;
    int32_t lifespan = 0;
    int32_t launch_sound = -1;
    int32_t hit_sound = -1;
    float vortex_da = 0;
    float vortex_dda = 0;
    int32_t vortex_turn_time = 0;

    bool operator==(const MissileLaunch&) const = default;
    // As ADD_MISSILE carries it (kMissileLaunchWire).
    void Write(RecordWriter& out) const;
    bool Read(RecordReader& in);
};

// ADD_MISSILE's fields, which are the save game's launch record too.
inline constexpr auto kMissileLaunchWire = Wire<MissileLaunch>(
    ADD_MISSILE, Int32<&MissileLaunch::start_location>("start location"),
    Float32Bits<&MissileLaunch::start_elevation>("start elevation"),
    Int32<&MissileLaunch::destination_location>("destination location"), Int32<&MissileLaunch::source>("source"),
    Int32<&MissileLaunch::source_unit>("source unit"),
    Int32<&MissileLaunch::source_unit_unique_id>("source unit unique id"),
    Int32<&MissileLaunch::destination>("destination"), Int32<&MissileLaunch::destination_unit>("destination unit"),
    Int32<&MissileLaunch::type>("missile type"), Float32Bits<&MissileLaunch::speed>("speed"),
    Float32Bits<&MissileLaunch::gravity>("gravity"), Int32<&MissileLaunch::flags>("flags"),
    Int32<&MissileLaunch::hit_aura_channel>("hit aura channel"), Int32<&MissileLaunch::hit_aura_type>("hit aura type"),
    Int32<&MissileLaunch::action>("action"), Int32<&MissileLaunch::hotspot>("hotspot"),
    Int32<&MissileLaunch::spell>("spell"), Int32<&MissileLaunch::lifespan>("lifespan"),
    Int32<&MissileLaunch::launch_sound>("launch sound"), Int32<&MissileLaunch::hit_sound>("hit sound"),
    Float32Bits<&MissileLaunch::vortex_da>("vortex turn"), Float32Bits<&MissileLaunch::vortex_dda>("vortex turn change"),
    Int32<&MissileLaunch::vortex_turn_time>("vortex turn time"));
static_assert(kMissileLaunchWire.End() == 92);

inline constexpr int kMissileLaunchSize = 92;
inline constexpr int32_t kMissileDataIds = 22;
const DataIdField* MissileFields();

// A point of the map's space: x, y in cells from the map's centre, z in elevation units.
struct MapPoint {
    float x = 0, y = 0, z = 0;
};

class Missile final : public Sprite {
public:
    Missile();
    ~Missile() override;

    int Draw(int32_t x, int32_t y, int32_t light) override;
    bool IntersectsRect(const ScreenRect& rect) override;
    int Tick(int32_t arg) override;
    // Only the screen position: the flight itself moves in the tick.
    int UpdateScreenPosition() override;
    int Save(RecordWriter& out) override;
    int Load(RecordReader& in) override;
    int LoadOntoTacticalMap(RecordReader& in) override;
    int UpdateGraphics() override;
    void RefreshKel(const Kel* kel) override;

    // `Missile::Launch`: start point, velocity and flight ticks from the record and the map.
    void Launch(World& world);
    // One tick of flight: the new position, the cell it is over and whether it is grounded.
    void Fly(World& world);
    bool launched() const { return (flags & kMissileLaunched) != 0; }

    MissileLaunch launch;
    // Saved flight state.
    int32_t ticks_flown = 0;
    MapPoint start;  // the start point (a guided missile's previous point)
    MapPoint velocity;
    MapPoint acceleration;
    // Not saved.
    float heading = 0;
    MapPoint current;
    bool grounded = false;
    int32_t shadow_offset = 0;
    MapPoint target;
    int32_t flight_ticks = 0;
    std::unique_ptr<SpriteAnimation> shadow;
    std::unique_ptr<SpriteAnimation> mask;

private:
    void Steer(World& world);
    void Wander(World& world);
    // The destination army is hit (or the spell's hit procedure runs); false when the
    // missile is gone afterwards.
    bool Hit(World& world, Magic& magic, Sprite& destination);
    void Remove(World& world);
};

// `Game::AddMissile`: the missile on the map at its starting location; null when it could
// not be added ("Insufficient memory to add missile").
Missile* AddMissile(World& world, const MissileLaunch& launch);
// `Army::FireMissile`: the army's ranged shot at the target, launched at once. 1 when a
// missile flies.
int FireMissile(World& world, Army& army, Army& target);
// The record is usable: both locations on the map (the destination may be -1 with a
// destination sprite) and a finite, positive speed.
bool CheckLaunch(World& world, const MissileLaunch& launch);

// The centre of a cell in the map's space, its z the cell's mean elevation.
MapPoint CellCentre(const Map& map, int32_t location);

void RegisterMissileKind(SpriteKinds& kinds);

}  // namespace qorse
