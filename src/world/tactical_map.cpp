// The two sides on a tactical map: where each may retreat to, the flee marks that show it,
// and the dark, blocked ground outside the round area of a battle.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

#include "world/geography.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/world.h"

namespace qorse {

namespace {

// Indexed by side, 0 for the attacker and 1 for the defender; the same two numbers pick the fixed
// combat army in SideOf.
constexpr uint32_t kSideFlag[2] = {kLocRetreatAttacker, kLocRetreatDefender};
constexpr int32_t kNoFaith = 8;  // the flee mark of player 15 or of a faith outside 0..7
constexpr int32_t kNeutralPlayer = 15;

// What the retreat areas read of a side's combat army.
struct Side {
    int32_t owner = -1;
    int32_t facing = -1;
    bool ships = false;
    bool land = false;   // a unit that moves on land
    bool water = false;  // a unit that moves on water
};

// Folds the units of a side's fixed army into three movement facts. With no army, no sprite or no
// army kind the defaults come back: the facing of -1 makes FacingRect refuse, and with no movement
// set the side falls to the air case of an open field battle.
Side SideOf(World& world, int side) {
    Side out;
    ArmiesPart* armies = world.armies();
    Army* army = armies ? armies->FixedArmy(side) : nullptr;
    const ArmyKind* kind = world.kinds().army();
    Sprite* s = world.ArmySprite(army);
    if (!army || !kind || !s) return out;
    out.owner = s->GetOwner();
    out.facing = kind->Facing(*army);
    const int32_t n = kind->UnitCount(*army);
    for (int32_t u = 0; u < n; ++u) {
        UnitFacts unit;
        UnitTypeFacts type;
        // A unit whose facts or type cannot be read counts for nothing. The flags only accumulate,
        // so a single ship among many units is enough to set ships.
        if (!kind->GetUnit(*army, u, &unit) || !armies->GetUnitType(unit.type, &type)) continue;
        out.ships = out.ships || type.ship;
        out.land = out.land || (type.movement & kMoveLand) != 0;
        out.water = out.water || (type.movement & kMoveWater) != 0;
    }
    return out;
}

// A rectangle of columns x0..x1 by rows y0..y1, ends inclusive.
struct Rect {
    int32_t x0, x1, y0, y1;
};

// The retreat rectangle that a facing gives on a w x h map around a round area of radius a;
// false for a facing outside 0..7.
bool FacingRect(int32_t facing, int32_t w, int32_t h, int32_t a, Rect* r) {
    const int32_t cx = w / 2, cy = h / 2;
    switch (facing) {
        case 0:
        case 4:
            *r = {0, cx - a, cy - 3, cy + 3};
            return true;
        case 1:
        case 5:
            *r = {cx - a, cx - a + 3, cy - a, cy - a + 3};
            return true;
        case 2:
        case 6:
            *r = {cx - 3, cx + 3, 0, cy - a};
            return true;
        case 3:
        case 7:
            *r = {cx - a, cx - a + 3, cy + a - 3, cy + a};
            return true;
        default:
            return false;
    }
}

// The attacker's and the defender's areas on the 48 x 48 siege map, by the direction of
// the city's front wall.
void SiegeRects(int32_t wall_direction, Rect* attacker, Rect* defender) {
    switch (wall_direction) {
        case 0:
        case 7:
            *attacker = {0, 6, 20, 28};
            *defender = {42, 47, 20, 28};
            break;
        case 1:
        case 2:
            *attacker = {20, 28, 0, 6};
            *defender = {20, 28, 42, 47};
            break;
        case 3:
        case 4:
            *attacker = {42, 47, 20, 28};
            *defender = {0, 6, 20, 28};
            break;
        default:
            *attacker = {20, 28, 42, 47};
            *defender = {20, 28, 0, 6};
            break;
    }
}

}  // namespace

// Takes the first army of the player in the sprite list's order and looks no further. The -1 for
// no army is a facing that FacingRect turns down.
int32_t Map::FirstArmyFacing(int32_t player) const {
    const ArmyKind* kind = world_ ? world_->kinds().army() : nullptr;
    if (!kind) return -1;
    for (int32_t id = sprites.NextIdOfType(-1, kSpriteArmy); id >= 0; id = sprites.NextIdOfType(id, kSpriteArmy)) {
        Sprite* s = sprites.GetSprite(id);
        if (s && s->GetOwner() == player) return kind->Facing(kind->AsArmy(*s));
    }
    return -1;
}

// An army is judged by its unit 0 alone, so a mixed army counts only for the classes of its first
// unit. The -1 for no match is passed on as a reference that MarkRetreatArea treats as absent.
int32_t Map::FirstArmyLocationOfClass(int32_t player, uint32_t movement_class) const {
    const ArmyKind* kind = world_ ? world_->kinds().army() : nullptr;
    ArmiesPart* armies = world_ ? world_->armies() : nullptr;
    if (!kind || !armies) return -1;
    for (int32_t id = sprites.NextIdOfType(-1, kSpriteArmy); id >= 0; id = sprites.NextIdOfType(id, kSpriteArmy)) {
        Sprite* s = sprites.GetSprite(id);
        if (!s || s->GetOwner() != player) continue;
        UnitFacts unit;
        UnitTypeFacts type;
        if (kind->GetUnit(kind->AsArmy(*s), 0, &unit) && armies->GetUnitType(unit.type, &type) &&
            (type.movement & movement_class & kMoveClasses))
            return s->location;
    }
    return -1;
}

// Flags the rectangle's cells for the side, each moved first to a cell that the movement class can
// use. Several cells may move to the same place, so fewer locations than the rectangle holds can
// end up flagged, and some may lie outside it.
void Map::MarkRetreatArea(int side, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint32_t movement_class,
                          int32_t reference) {
    if ((side != 0 && side != 1) || location_count_ == 0) return;
    const uint32_t classes = movement_class & kMoveClasses;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_ - 1);
    y1 = std::min(y1, height_ - 1);
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            int32_t location = x + width_ * y;
            if (classes) {
                // With a valid reference the search asks for ground connected to it, so that the
                // side's army can reach its area; without one the nearest free cell will do.
                const int32_t fitting = ValidLocation(reference) ? FindEmptyConnectedNear(location, classes, reference)
                                                                 : FindNearestFreeCell(location, classes);
                // When the search finds nothing, the rectangle's own cell is flagged as it stands.
                if (ValidLocation(fitting)) location = fitting;
            }
            Flags(location) |= kSideFlag[side];
        }
    }
}

// Flags a quarter of the map beyond the radius, chosen by angle from the centre. Rows grow with y,
// so facing 0 takes the higher rows: on a 48 x 48 map with radius 16, column 24 and row 44 give x
// = 0, y = 20, and 400 > 256 at angle 1.57 lies inside q1..q3. Facings are 45 degrees apart, so
// neighbouring sectors overlap by half.
void Map::MarkRetreatAreaBehind(int side, int32_t facing, int32_t radius) {
    if ((side != 0 && side != 1) || facing < 0 || facing > 7 || location_count_ == 0) return;
    // The sector bounds as the numbers the rule has always compared, against the angle
    // rounded to single precision.
    constexpr float q1 = 0.7853981635f, q2 = 1.570796327f, q3 = 2.3561944905f, q4 = 3.141592654f;
    const int64_t r2 = int64_t{radius} * radius;
    for (int32_t i = 0; i < location_count_; ++i) {
        const int32_t x = i % width_ - width_ / 2;
        const int32_t y = i / width_ - height_ / 2;
        // Squares are compared in 64 bits, without a root. A cell exactly on the circle counts as
        // inside, the same rule as in DarkenOutsideRadius.
        if (int64_t{x} * x + int64_t{y} * y <= r2) continue;
        const float a = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
        bool in = false;
        switch (facing) {
        case 0: in = a > q1 && a < q3; break;
        case 1: in = a > q2 && a < q4; break;
        // This sector straddles the jump of atan2 from pi to -pi, so it needs "or" where the
        // others need "and". The row straight along negative x has the angle pi and belongs to
        // this facing alone, as the bounds of 1 and 3 are strict.
        case 2: in = a > q3 || a < -q3; break;
        case 3: in = a > -q4 && a < -q2; break;
        case 4: in = a > -q3 && a < -q1; break;
        case 5: in = a > -q2 && a < 0.0f; break;
        case 6: in = a > -q1 && a < q1; break;
        case 7: in = a > 0.0f && a < q2; break;
        default: break;
        }
        if (in) Flags(i) |= kSideFlag[side];
    }
}

// Lays areas only when at least one side has none, so flags already on the map for both sides are
// kept. Must run before AddFleeMarks, which finds the areas by these flags.
void Map::SetUpRetreatAreas() {
    if (!world_) return;
    bool marked[2] = {false, false};
    for (int32_t l = 0; l < location_count_; ++l) {
        const uint32_t f = Flags(l);
        marked[0] = marked[0] || (f & kLocRetreatAttacker);
        marked[1] = marked[1] || (f & kLocRetreatDefender);
    }
    if (marked[0] && marked[1]) return;
    CombatPart* combat = world_->combat();
    // Without a combat part the kind is 0. The siege branch below uses combat unchecked, so
    // kCombatCitySiege must not be 0.
    const int32_t kind = combat ? combat->CombatKind() : 0;
    const int32_t radius = world_->state().CombatRetreatRadius;
    const Side sides[2] = {SideOf(*world_, 0), SideOf(*world_, 1)};
    // One ship on either side turns the default class to water for both.
    const uint32_t default_class = sides[0].ships || sides[1].ships ? kMoveWater : kMoveLand;

    if (kind == kCombatOpenField) {
        // Both sides share the rectangle of the attacker's facing, and differ only in movement
        // class and reference. Without a usable attacker's facing nothing is marked.
        const int32_t facing = sides[0].facing;
        Rect r;
        if (!FacingRect(facing, width_, height_, radius, &r)) return;
        const bool north_or_west = facing == 0 || facing == 4 || facing == 2 || facing == 6;
        for (int side = 0; side < 2; ++side) {
            const Side& s = sides[side];
            auto reference = [&](uint32_t movement_class) { return FirstArmyLocationOfClass(s.owner, movement_class); };
            if (s.ships || (s.water && !s.land)) {
                const bool none = side == 0 && (facing == 2 || facing == 6);
                MarkRetreatArea(side, r.x0, r.x1, r.y0, r.y1, kMoveWater, none ? -1 : reference(kMoveWater));
            } else if (s.land && s.water) {
                const bool none = side == 1 && north_or_west;
                MarkRetreatArea(side, r.x0, r.x1, r.y0, r.y1, kMoveWater, none ? -1 : reference(kMoveWater));
                MarkRetreatArea(side, r.x0, r.x1, r.y0, r.y1, kMoveLand, none ? -1 : reference(kMoveLand));
            } else if (s.land) {
                MarkRetreatArea(side, r.x0, r.x1, r.y0, r.y1, kMoveLand, reference(kMoveLand));
            } else {
                MarkRetreatArea(side, r.x0, r.x1, r.y0, r.y1, kMoveAir, -1);
            }
        }
    } else if (kind == kCombatCitySiege) {
        Rect a, d;
        SiegeRects(combat->FrontWallDirection(), &a, &d);
        MarkRetreatArea(0, a.x0, a.x1, a.y0, a.y1, default_class, -1);
        MarkRetreatArea(1, d.x0, d.x1, d.y0, d.y1, default_class, -1);
    } else if (kind == kCombatDungeon) {
        // A side whose area is marked already has the other side retreat there too.
        if (marked[0]) {
            AddFlagWhere(kLocRetreatAttacker, kLocRetreatDefender);
        } else if (marked[1]) {
            AddFlagWhere(kLocRetreatDefender, kLocRetreatAttacker);
        } else {
            // The defender's facing decides, and the attacker's stands in when the defender has no
            // army with one.
            int32_t facing = FirstArmyFacing(sides[1].owner);
            if (facing < 0) facing = FirstArmyFacing(sides[0].owner);
            Rect r;
            if (!FacingRect(facing, width_, height_, radius, &r)) return;
            MarkRetreatArea(0, r.x0, r.x1, r.y0, r.y1, default_class, -1);
            MarkRetreatArea(1, r.x0, r.x1, r.y0, r.y1, default_class, -1);
        }
    }
}

// Puts one mark per side at the average column and row of its flagged cells. Columns 0..8 by rows
// 21..27 on a map 48 wide average to 4 and 24, which is location 4 + 48 * 24 = 1156. A side with
// no flagged cell gets no mark. Marks from an earlier call are not looked for, so a second call
// adds more.
void Map::AddFleeMarks() {
    if (!world_ || location_count_ == 0) return;
    int64_t sum_x[2] = {0, 0}, sum_y[2] = {0, 0}, count[2] = {0, 0};
    for (int32_t l = 0; l < location_count_; ++l) {
        const uint32_t f = Flags(l);
        for (int side = 0; side < 2; ++side) {
            if (!(f & kSideFlag[side])) continue;
            sum_x[side] += l % width_;
            sum_y[side] += l / width_;
            ++count[side];
        }
    }
    int32_t centre[2] = {-1, -1};
    for (int side = 0; side < 2; ++side)
        if (count[side] > 0)
            centre[side] = static_cast<int32_t>(sum_x[side] / count[side]) +
                           width_ * static_cast<int32_t>(sum_y[side] / count[side]);
    // Sides that share an area would have their marks on one cell, so the defender's moves a
    // column on, from 1156 to 1157 in the example.
    if (centre[0] >= 0 && centre[0] == centre[1])
        centre[1] = LocationIndex(centre[1] % width_ + 1, centre[1] / width_);

    GameState& state = world_->state();
    CombatPart* combat = world_->combat();
    ArmiesPart* armies = world_->armies();
    for (int side = 0; side < 2; ++side) {
        if (centre[side] < 0) continue;
        Sprite* side_army = world_->ArmySprite(armies ? armies->FixedArmy(side) : nullptr);
        const int32_t owner = side_army ? side_army->GetOwner() : -1;
        const Player* player = owner != kNeutralPlayer ? state.GetPlayer(owner) : nullptr;
        // The result stays within 0..8, the range of indexes FleeMarkKel is given here.
        const int32_t faith = player && player->faith >= 0 && player->faith < kNoFaith ? player->faith : kNoFaith;
        auto mark = std::make_unique<Sprite>();
        mark->type = kSpriteFleeMark;
        mark->location = centre[side];
        mark->SetKel(combat ? combat->FleeMarkKel(faith) : -1);
        mark->SetAction(0);
        mark->SetFrame(0);
        mark->list = &sprites;
        mark->UpdateScreenPosition();
        // Ownership passes only when linking succeeds; on failure the unique_ptr still holds the
        // mark and frees it.
        if (sprites.Link(mark.get()) < 0) continue;
        static_cast<void>(mark.release());  // the sprite list holds it now
    }
    sprites.SortByDepth();
}

// Shades every cell beyond the retreat radius, and with block also closes it to movement. Block
// only adds the flag: a call without it does not reopen cells blocked before. Sieges are left out,
// as their areas are fixed strips at the edges and do not depend on the radius.
void Map::DarkenOutsideRadius(bool block) {
    CombatPart* combat = world_ ? world_->combat() : nullptr;
    if (!combat || combat->CombatKind() == kCombatCitySiege) return;
    const int64_t a = world_->state().CombatRetreatRadius;
    const int32_t cx = width_ / 2, cy = height_ / 2;
    for (int32_t l = 0; l < location_count_; ++l) {
        const int64_t dx = l % width_ - cx, dy = l / width_ - cy;
        if (a * a >= dx * dx + dy * dy) continue;
        cells_[static_cast<size_t>(l)].shade = static_cast<int16_t>(unseen_darkness);
        if (block) Flags(l) |= kLocBlocked;
    }
    // Told once after the whole pass, not per cell.
    if (hooks.shade_listener) hooks.shade_listener->ShadesChanged();
}

}  // namespace qorse
