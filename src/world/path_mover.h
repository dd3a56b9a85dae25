#pragma once
// What the path finder reads of a moving army, gathered once per request so that a flood
// reads plain numbers: its movement class, its lead unit's type and terrain costs, the
// costs of the unit that `Map::MoveCost` takes, its missile range and whether another army
// keeps it off a location. The armies subsystem's own accessors (`EffectiveValue`,
// `Army::CanEnterCellAt`, `Army::StepTarget`) replace the least forms used here.

#include <array>
#include <cstdint>

namespace qorse {

class Army;
class Map;

inline constexpr int32_t kTerrainTypeCount = 32;

struct PathMover {
    int32_t army_id = -1;
    int32_t owner = -1;
    int32_t location = -1;
    uint32_t army_flags = 0;
    uint32_t movement = 0;  // land 0x40000, water 0x80000, air 0x100000
    int32_t unit_count = 0;
    int32_t lead_unit_type = -1;
    // EffectiveValue (lead unit, UNITTYPE_COST_ON_TERRAIN_0 + t), preset to 1: a type without
    // the field costs 1. Not yet clamped (path and estimate floods clamp differently).
    std::array<int32_t, kTerrainTypeCount> lead_costs{};
    // The same for `Map::MoveCost`'s unit, preset to 0.
    std::array<int32_t, kTerrainTypeCount> move_costs{};
    bool lead_missile = false;  // the drawn unit is a missile unit
    int32_t missile_range = 0;  // of the drawn unit
    bool in_combat = false;     // `Army::IsInCombat`: another army on a location keeps it off
};

// Gathers the army's profile on the map's world; false when the map has no world with an
// army kind (nothing can be read of an army then).
bool MakePathMover(const Map& map, Army& army, PathMover* mover);

// `Army::CanEnterCellAt`: false when another army stands on the location and the mover is
// in combat. Takes the location lock.
bool MoverCanEnter(const Map& map, const PathMover& mover, int32_t location);
// `Army::StepTarget`: the neighbour in the direction when the mover's class may step there
// and it can enter it, else the location itself.
int32_t MoverStepTarget(const Map& map, const PathMover& mover, int32_t location, int32_t direction);
// `Map::MoveCost` for a mover already read: 0 for a terrain type outside the table.
int32_t MoverMoveCost(const Map& map, const PathMover& mover, int32_t location);
// No direction leads the mover out of the location (the target is closed in).
bool MoverClosedIn(const Map& map, const PathMover& mover, int32_t location);

}  // namespace qorse
