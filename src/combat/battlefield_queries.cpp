// The battlefield's shared questions and the breath cone.

#include "combat/battlefield_queries.h"

#include <array>
#include <cmath>

#include "armies/army.h"
#include "combat/location_frame.h"
#include "script/object.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Straight facings: offsets for facing north, far end first.
constexpr int32_t kConeX[kConeCells] = {-1, 0, 1, -2, -1, 0, 1, 2, -2, -1, 0, 1, 2, -2, -1, 0, 1, 2, -1, 0, 1, -1, 0, 1, 0};
// Paired with kConeX by index. From seven rows away to one, the rows hold 3, 5, 5, 5, 3, 3 and 1
// cells, which makes the 25 entries.
constexpr int32_t kConeY[kConeCells] = {-7, -7, -7, -6, -6, -6, -6, -6, -5, -5, -5, -5, -5,
                                        -4, -4, -4, -4, -4, -3, -3, -3, -2, -2, -2, -1};
// Diagonal facings: column and row distances.
constexpr int32_t kConeDx[kConeCells] = {1, 2, 3, 4, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 4};
// Paired with kConeDx by index. Unlike the straight table this one starts near the army: entry 0
// is the cell at distance (1,1) and entry 24 the one at (4,6).
constexpr int32_t kConeDy[kConeCells] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6};
// Values are indexes into the cone tables, so reordering those moves the aiming points. Entry 1 is
// (0,-7), the middle of the far end; 13 and 17 are (-2,-4) and (2,-4), its flanks.
constexpr int32_t kAimStraight[kConeAimingPoints] = {1, 0, 2, 3, 7, 13, 17};
// Entry 23 is the distance (5,5) on the diagonal itself; the rest come in mirrored pairs, such as
// 24 and 19 for (4,6) and (6,4).
constexpr int32_t kAimDiagonal[kConeAimingPoints] = {23, 24, 19, 20, 8, 14, 3};

constexpr int32_t kMaxRetinueIds = 100;

// Compares addresses, so the very same army object must be in the cell's chain.
bool Holds(Map& map, int32_t cell, const Army& target) {
    for (const Sprite* s = map.ChainHead(cell); s; s = s->next)
        if (s == &target) return true;
    return false;
}

}  // namespace

int32_t ConeCell(const Map& map, int32_t cell, int32_t facing, int32_t index) {
    if (index < 0 || index >= kConeCells || !map.ValidLocation(cell) || facing < 0 || facing > 7) return -1;
    const int32_t column = cell % map.Width(), row = cell / map.Width();
    int32_t x = 0, y = 0;
    if (facing % 2 == 0) {
        const FrameOffset r = LocationFrame::Rotate(kConeX[index], kConeY[index], facing);
        x = column - r.dx;
        y = row + r.dy;
    } else {
        const int32_t dx = kConeDx[index], dy = kConeDy[index];
        // The tables hold plain distances and the facing supplies the signs: 1 and 3 add columns,
        // 3 and 5 add rows. From column 10, row 10, entry 24 gives (14,4) for facing 1 and (14,16)
        // for facing 3.
        x = facing == 1 || facing == 3 ? column + dx : column - dx;
        y = facing == 3 || facing == 5 ? row + dy : row - dy;
    }
    // Column and row are checked separately, because x = -1 in row 5 would otherwise become the
    // last cell of row 4.
    if (x < 0 || y < 0 || x >= map.Width() || y >= map.Height()) return -1;
    return x + map.Width() * y;
}

int32_t ConeAimingIndex(int32_t facing, int32_t i) {
    if (i < 0 || i >= kConeAimingPoints) return -1;
    return facing % 2 == 0 ? kAimStraight[i] : kAimDiagonal[i];
}

std::vector<Army*> ArmiesInPlay(Map& map) {
    std::vector<Army*> out;
    for (int32_t id = map.sprites.NextIdOfType(-1, kSpriteArmy); id >= 0; id = map.sprites.NextIdOfType(id, kSpriteArmy)) {
        Sprite* s = map.sprites.GetSprite(id);
        if (s && s->type == kSpriteArmy && !static_cast<Army*>(s)->IsOutOfPlay()) out.push_back(static_cast<Army*>(s));
    }
    return out;
}

int TargetInCone(Map& map, const Army& army, const Army& target, int32_t facing) {
    for (int32_t i = 0; i < kConeCells; ++i) {
        const int32_t cell = ConeCell(map, army.location, facing, i);
        if (cell >= 0 && Holds(map, cell, target)) return 1;
    }
    return 0;
}

int32_t FacingForCone(Map& map, const Army& army, const Army& target, int32_t preferred) {
    // A preferred facing outside 0..7 simply means that there is no preference.
    if (preferred >= 0 && preferred < 8 && TargetInCone(map, army, target, preferred)) return preferred;
    for (int32_t f = 0; f < 8; ++f)
        if (TargetInCone(map, army, target, f)) return f;
    return -1;
}

int32_t BestConeTarget(Map& map, const Army& army) {
    const std::vector<Army*> armies = ArmiesInPlay(map);
    int32_t total = 0;
    std::array<const Army*, 8> first{};
    for (const Army* a : armies) {
        if (a->owner == army.owner) continue;
        // Enemies of all owners and at any distance are counted, because the total is the base of
        // the percentage below.
        ++total;
        if (a->location == army.location) continue;
        const float d = map.EuclideanDistance(army.location, a->location);
        if (!(d <= 6.0f)) continue;
        const int32_t dir = map.DirectionTo(army.location, a->location);
        // The first enemy found in a direction represents it, which is the one with the lowest id.
        // Its owner decides whose armies are counted in that cone.
        if (dir >= 0 && dir < 8 && !first[static_cast<size_t>(dir)]) first[static_cast<size_t>(dir)] = a;
    }
    int32_t best = -1, best_k = 0;
    for (int32_t dir = 0; dir < 8; ++dir) {
        const Army* enemy = first[static_cast<size_t>(dir)];
        if (!enemy) continue;
        int32_t k = 1;
        for (int32_t i = 0; i < kConeCells; ++i) {
            const int32_t cell = ConeCell(map, army.location, dir, i);
            if (cell < 0) continue;
            for (const Sprite* s = map.ChainHead(cell); s; s = s->next)
                if (s->type == kSpriteArmy && !static_cast<const Army*>(s)->IsOutOfPlay() &&
                    static_cast<const Army*>(s)->owner == enemy->owner)
                    ++k;
        }
        // Strictly greater, so equal counts go to the lower direction.
        if (k > best_k) {
            best_k = k;
            best = enemy->id;
        }
    }
    // The total is tested before the division. The quotient is truncated: 3 of 20 gives 15 and
    // passes, 2 of 14 gives 14 and fails.
    if (best < 0 || total == 0 || best_k * 100 / total < 15) return -1;
    return best;
}

uint32_t SideZoneBit(World& world, int32_t player) {
    Army* attacker = world.FindArmy(kAttackerArmyId, kFindFixedArmy);
    // A player who is not the attacker is treated as the defender, even one who takes no part in
    // the battle.
    return attacker && attacker->owner == player ? kLocRetreatAttacker : kLocRetreatDefender;
}

int32_t NearestRetreatCell(World& world, Map& map, const Army& army, int32_t excluded) {
    const uint32_t bit = SideZoneBit(world, army.owner);
    int32_t best = -1, best_d = 0;
    for (int32_t l = 0; l < map.LocationCount(); ++l) {
        // One movement class in common is enough to admit the army. Whether another army already
        // stands on the cell is not considered.
        if (l == excluded || !(map.Flags(l) & bit) || !(map.MovementClasses(l) & army.movement_classes)) continue;
        const int32_t d = map.DistanceSquared(army.location, l);
        // Squared distances suffice for comparing, and the strict test keeps the lowest cell
        // number on a tie.
        if (best < 0 || d < best_d) {
            best = l;
            best_d = d;
        }
    }
    return best;
}

int32_t RetreatCellNearCentre(World& world, Map& map, int32_t player) {
    const uint32_t bit = SideZoneBit(world, player);
    const int32_t middle = map.LocationCount() / 2;
    int32_t best = -1, best_d = 0;
    for (int32_t l = 0; l < map.LocationCount(); ++l) {
        // No army is involved, so unlike NearestRetreatCell this does not look at movement
        // classes.
        if (!(map.Flags(l) & bit)) continue;
        const int32_t d = map.DistanceSquared(middle, l);
        if (best < 0 || d < best_d) {
            best = l;
            best_d = d;
        }
    }
    return best;
}

int32_t PlayerAverageMissileRange(Map& map, int32_t player) {
    int64_t sum = 0;
    int32_t n = 0;
    for (const Army* a : ArmiesInPlay(map))
        if (a->owner == player && a->IsLeadUnitMissile()) {
            sum += a->GetLeadMissileRange();
            ++n;
        }
    // Integer division drops the fraction: ranges 7 and 10 average to 8.
    return n ? static_cast<int32_t>(sum / n) : 0;
}

int32_t DensestArmyOfPlayer(Map& map, int32_t radius, int32_t player) {
    std::vector<Army*> own;
    for (Army* a : ArmiesInPlay(map))
        if (a->owner == player) own.push_back(a);
    int32_t best = -1, best_n = 0;
    for (const Army* a : own) {
        int32_t n = 0;
        for (const Army* b : own)
            if (b != a && TruncToInt32(map.EuclideanDistance(a->location, b->location)) < radius) ++n;
        // Starting from 0 with a strict test means that an army without a neighbour is never
        // chosen, and that ties stay with the lowest id.
        if (n > best_n) {
            best_n = n;
            best = a->id;
        }
    }
    return best;
}

std::vector<int32_t> CollectRetinue(Map& map, const Army& army) {
    std::vector<int32_t> out;
    // The walk starts behind the army's own id, so the army itself is not part of its retinue.
    for (int32_t id = map.sprites.NextIdOfType(army.id, kSpriteArmy); id >= 0 && out.size() < kMaxRetinueIds;
         id = map.sprites.NextIdOfType(id, kSpriteArmy)) {
        Sprite* s = map.sprites.GetSprite(id);
        if (!s || s->type != kSpriteArmy) continue;
        const Army& a = static_cast<const Army&>(*s);
        // This filter comes before the champion test, so a fallen, retreated or captured
        // champion's army, or one of another owner, is passed over without ending the retinue.
        if (a.owner != army.owner || (a.flags & (kArmyDeath | kArmyRetreated | kArmyPrisoner)) || a.IsGate()) continue;
        if (a.FirstChampionRecord()) break;
        out.push_back(a.id);
    }
    return out;
}

}  // namespace qorse
