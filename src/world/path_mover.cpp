/*
 * Gathers an army's movement data into a flat profile and answers step and cost questions from it.
 * MakePathMover must succeed first, since the other functions read the movement class, cost table
 * and combat flag it stored. MoverStepTarget joins the map's passability test with MoverCanEnter,
 * and MoverClosedIn asks it for the eight directions. The profile is a snapshot: later changes to
 * the army do not reach it.
 */
#include "world/path_mover.h"

#include <algorithm>
#include <mutex>

#include "world/map.h"
#include "world/sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// The preset goes in before the lookup, so it stays as the cost when there is no type table or the
// unit type is negative.
void ReadTerrainCosts(ArmiesPart* types, int32_t unit_type, int32_t preset,
                      std::array<int32_t, kTerrainTypeCount>* costs) {
    for (int32_t t = 0; t < kTerrainTypeCount; ++t) {
        int32_t v = preset;
        if (types && unit_type >= 0) types->UnitTypeValue(unit_type, kUnitTypeCostOnTerrain0 + t, &v);
        (*costs)[static_cast<size_t>(t)] = v;
    }
}

}  // namespace

// Without an army kind it returns false before touching the output, so the caller's old profile
// stays as it was.
bool MakePathMover(const Map& map, Army& army, PathMover* mover) {
    World* world = map.world();
    const ArmyKind* kind = world ? world->kinds().army() : nullptr;
    if (!kind) return false;
    GameState& state = world->state();
    ArmiesPart* types = world->armies();
    Sprite& sprite = kind->AsSprite(army);
    *mover = PathMover{};
    mover->army_id = sprite.id;
    mover->owner = sprite.GetOwner();
    mover->location = sprite.location;
    mover->army_flags = sprite.flags;
    mover->movement = kind->MovementClass(army) & kMoveClasses;
    mover->unit_count = kind->UnitCount(army);

    // A unit that cannot be read gives type -1, which the cost and missile lookups below skip.
    auto type_of = [&](int32_t unit) {
        UnitFacts facts;
        return kind->GetUnit(army, unit, &facts) ? facts.type : -1;
    };
    mover->lead_unit_type = type_of(0);
    ReadTerrainCosts(types, mover->lead_unit_type, 1, &mover->lead_costs);

    // A water army pays what its first ship pays, the first unit when it has none.
    int32_t cost_unit_type = mover->lead_unit_type;
    if (mover->movement == kMoveWater && types) {
        for (int32_t u = 0; u < mover->unit_count; ++u) {
            UnitTypeFacts facts;
            const int32_t t = type_of(u);
            if (t >= 0 && types->GetUnitType(t, &facts) && facts.ship) {
                cost_unit_type = t;
                break;
            }
        }
    }
    // Preset 0 here against 1 for the lead costs: a lead unit whose type cannot be read costs 1
    // per terrain in one table and 0 in the other.
    ReadTerrainCosts(types, cost_unit_type, 0, &mover->move_costs);

    int32_t drawn = kind->CurrentUnit(army);
    if (drawn < 0) drawn = 0;
    const int32_t drawn_type = type_of(drawn);
    UnitTypeFacts drawn_facts;
    if (types && drawn_type >= 0 && types->GetUnitType(drawn_type, &drawn_facts)) {
        mover->lead_missile = drawn_facts.missile;
        types->UnitTypeValue(drawn_type, kUnitTypeMissileRange, &mover->missile_range);
    }

    // In combat while its owner is no player or fights on a combat side. The local view mode
    // of a location screen also counts once the view modes reach the world.
    const Player* owner = mover->owner >= 0 && mover->owner < kPlayerCount ? state.GetPlayer(mover->owner) : nullptr;
    // An owner outside 0..kPlayerCount - 1 gives a null player and so counts as in combat.
    mover->in_combat = !owner || (owner->flags & (kPlayerAttackingSide | kPlayerDefendingSide)) != 0;
    return true;
}

bool MoverCanEnter(const Map& map, const PathMover& mover, int32_t location) {
    // Out of combat other armies do not matter, so the chain is not walked and the lock not taken.
    if (!mover.in_combat) return true;
    std::lock_guard lock(map.location_lock());
    for (const Sprite* s = map.ChainHead(location); s; s = s->next)
        if (s->type == kSpriteArmy && s->id != mover.army_id) return false;
    return true;
}

int32_t MoverStepTarget(const Map& map, const PathMover& mover, int32_t location, int32_t direction) {
    // The location itself is the answer for "no step", so callers compare it with where they
    // started.
    const int32_t n = map.StepIfPassable(location, direction, mover.movement);
    if (n == location || !MoverCanEnter(map, mover, n)) return location;
    return n;
}

int32_t MoverMoveCost(const Map& map, const PathMover& mover, int32_t location) {
    const int32_t t = map.TerrainTypeAt(location);
    if (t < 0 || t >= kTerrainTypeCount) return 0;
    // Negative costs are raised to 0: a stored -3 gives 0, a stored 4 stays 4.
    return std::max(mover.move_costs[static_cast<size_t>(t)], 0);
}

// Reads the whole profile again for one location; a loop over many locations should make one
// PathMover and call MoverMoveCost.
int32_t Map::MoveCost(int32_t location, Army& army) const {
    PathMover mover;
    if (!MakePathMover(*this, army, &mover)) return 0;
    return MoverMoveCost(*this, mover, location);
}

bool MoverClosedIn(const Map& map, const PathMover& mover, int32_t location) {
    for (int32_t d = 0; d < 8; ++d)
        if (MoverStepTarget(map, mover, location, d) != location) return false;
    return true;
}

}  // namespace qorse
