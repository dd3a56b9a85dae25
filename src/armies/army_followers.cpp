// The formation figures of a world-map army: its further units walk beside it as followers,
// placed around it by the formation table for its unit count and turned with its facing.
// The figures are map objects with sprite ids of their own, so they are made and freed only
// in the army's tick, which runs on every computer at the same game tick: never by a local
// redraw, which would hand out sprite ids on one computer alone.

#include <cmath>
#include <numbers>
#include <vector>

#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/follower.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/sprite_list.h"
#include "world/world.h"

namespace qorse {

namespace {

// The units that show as followers: every unit but the drawn one; with ships only the ships,
// water and air units (the land units ride aboard).
std::vector<int32_t> FollowerUnits(const Army& army) {
    const UnitTypeTable* t = army.Types();
    const bool ships = army.CountShips() > 0;
    std::vector<int32_t> shown;
    for (int32_t i = 0; i < army.unit_count; ++i) {
        if (i == army.CurrentUnit()) continue;
        const Unit& u = army.units[static_cast<size_t>(i)];
        if (ships && !u.IsShip(t) && !u.IsWaterUnit(t) && !u.IsAirUnit(t)) continue;
        shown.push_back(i);
    }
    return shown;
}

}  // namespace

Army::FollowerKey Army::CurrentFollowerKey() const {
    FollowerKey key;
    key.id = id;
    key.location = location;
    key.facing = facing;
    key.drawn = CurrentUnit();
    key.count = unit_count;
    key.types.fill(-1);
    for (int32_t i = 0; i < unit_count; ++i) key.types[static_cast<size_t>(i)] = units[static_cast<size_t>(i)].type;
    return key;
}

bool Army::FollowersOutOfDate() const { return !(CurrentFollowerKey() == follower_key_); }

void Army::UpdateFollowers() {
    if (!list || !FollowersOutOfDate()) return;
    World* world = GetWorld();
    Map* map = GetMap();
    FixedArmies* home = Home();
    if (!world || !map || !home || IsGate() || !map->ValidLocation(location)) return;
    follower_key_ = CurrentFollowerKey();

    // The figures it has, in sprite-list order; ghosts flying at it and its fallen riders'
    // mounts running off are not its figures.
    std::vector<Follower*> have;
    for (int32_t f = list->NextIdOfType(-1, kSpriteFollower); f >= 0; f = list->NextIdOfType(f, kSpriteFollower)) {
        auto* s = static_cast<Follower*>(list->GetSprite(f));
        if (s && s->leader_key == id && !(s->flags & (kFollowerGhost | kFollowerRunaway)))
            have.push_back(s);
    }
    const std::vector<int32_t> shown = FollowerUnits(*this);
    while (have.size() > shown.size()) {
        world->RemoveSprite(have.back());
        have.pop_back();
    }
    while (have.size() < shown.size()) {
        Follower* f = Follower::Create();
        f->leader_key = id;
        if (map->AddSprite(f, location) < 0) {
            Follower::Destroy(f);
            platform::DebugOutput("SetAnim follower logic error!\r\n");
            return;
        }
        f->target_location = location;
        have.push_back(f);
    }
    const float g = std::numbers::pi_v<float> / 2 + static_cast<float>(facing & 7) * std::numbers::pi_v<float> / 4;
    for (size_t e = 0; e < shown.size(); ++e) {
        Follower& f = *have[e];
        const int32_t index = shown[e];
        f.leader_key = id;
        f.second_key = index;
        f.unit_type = units[static_cast<size_t>(index)].type;
        f.cell_x = f.cell_y = 0;
        f.sub_x = f.sub_y = 0;
        if (const FormationSlot* slot = home->formations.GetSlot(unit_count, static_cast<int32_t>(e) + 1)) {
            f.sub_x = std::cos(slot->angle - g) * slot->distance;
            f.sub_y = std::sin(slot->angle - g) * slot->distance;
        }
        f.UpdateGraphics();
    }
}

}  // namespace qorse
