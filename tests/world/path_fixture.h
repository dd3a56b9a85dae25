#pragma once
// Small hand-made maps for the path finder: a map painted from rows of characters over a
// tile set in which each tile is its own terrain type, and unit types with known costs.
//   '.' plain (type 0)   '~' water (type 1)   '#' rock (type 2, no movement at all)
//   'h' hill (type 3)    'f' forest (type 4)  'c' coast (type 6: water with land on every side)

#include <string>
#include <vector>

#include "armies/army_kinds.h"
#include "world/map.h"
#include "world_fixture.h"

namespace qorse::testing {

class PaintedTerrain : public TerrainTypes {
public:
    int32_t TypeOfTile(int32_t tile) const override { return tile >= 0 && tile < 32 ? tile : -1; }
    int32_t TypeValue(int32_t type) const override { return type == 1 || type == 6 ? 1 : type == 2 ? 2 : 0; }
    int32_t TileSideType(int32_t tile, int32_t) const override { return tile == 6 ? 0 : tile; }
};

// Unit types of the fixture.
enum : int32_t { kWalker = 0, kShip = 1, kFlyer = 2, kArcher = 3, kFreeWalker = 4, kNegativeWalker = 5 };

class PathTest : public WorldTest {
protected:
    PathTest() {
        auto costs = [](int32_t classes, int32_t plain, int32_t water, int32_t hill, int32_t forest) {
            UnitType t;
            t.flags = classes;
            t.cost_on_terrain[0] = plain;
            t.cost_on_terrain[1] = water;
            t.cost_on_terrain[3] = hill;
            t.cost_on_terrain[4] = forest;
            return t;
        };
        UnitType walker = costs(kUnitTypeLand, 1, 9, 3, 2);
        UnitType ship = costs(kUnitTypeWater, 9, 1, 9, 9);
        ship.carrying_capacity = 4;
        UnitType flyer;  // the type's default costs: every step costs 1
        flyer.flags = kUnitTypeAir;
        UnitType archer = walker;
        archer.flags |= kUnitTypeMissile;
        archer.missile_range = 4;
        UnitType free_walker = costs(kUnitTypeLand, 0, 0, 0, 0);
        UnitType negative_walker = costs(kUnitTypeLand, -5, -5, -5, -5);
        types_ = {walker, ship, flyer, archer, free_walker, negative_walker};
        armies_->unit_types.Allocate(static_cast<int32_t>(types_.size()));
        for (const UnitType& t : types_) armies_->unit_types.Append(t);
    }

    // Re-creates the map from the rows (all of one width) and recomputes its movement classes.
    void Paint(const std::vector<std::string>& rows) {
        width_ = static_cast<int32_t>(rows[0].size());
        height_ = static_cast<int32_t>(rows.size());
        ASSERT_EQ(map().Create(width_, height_, true), 1);
        map().hooks.terrain = &terrain_;
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                map().Cells()[static_cast<size_t>(At(x, y))].tile = static_cast<int16_t>(TileOf(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]));
        map().InitMovementFlags(true);
        world_->ClearGeography();
    }
    static int32_t TileOf(char c) {
        switch (c) {
            case '~': return 1;
            case '#': return 2;
            case 'h': return 3;
            case 'f': return 4;
            case 'c': return 6;
            default: return 0;
        }
    }
    int32_t At(int32_t x, int32_t y) const { return x + width_ * y; }

    // An army of one unit of the type at (x, y), moving as the type does.
    Army* AddMover(int32_t x, int32_t y, int32_t unit_type, int32_t owner = 0) {
        auto* a = new Army(owner);
        Unit u;
        u.type = unit_type;
        a->AddUnit(u);
        a->movement_classes = static_cast<uint32_t>(types_[static_cast<size_t>(unit_type)].flags) & (kMoveLand | kMoveWater | kMoveAir);
        EXPECT_GE(map().AddSprite(a, At(x, y)), 0);
        return a;
    }

    // The move list of the last path as "x,y x,y ...", start first.
    std::string PathText() {
        const MoveMap& mm = map().move_map;
        std::string out;
        for (int32_t i = 0; i <= mm.move_count && mm.move_count > 0; ++i) {
            const int32_t l = mm.moves[static_cast<size_t>(i)];
            if (!out.empty()) out += ' ';
            out += std::to_string(l % width_) + "," + std::to_string(l / width_);
        }
        return out;
    }

    // A request from the army to (x, y) in the mode; the planner runs on the army itself.
    int Plan(Army* army, int32_t x, int32_t y, uint32_t mode = 0, FindMoveRequest* out = nullptr) {
        FindMoveRequest r;
        r.army = army->id;
        r.start = army->location;
        r.target = At(x, y);
        r.mode = mode;
        const int ok = map().move_map.FindPath(*army, r);
        if (out) *out = r;
        return ok;
    }

    PaintedTerrain terrain_;
    std::vector<UnitType> types_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace qorse::testing
