// Terrain sprites as scenery: how they are drawn by the shade of their cell and the screen, and
// what their footprint and type say about paths.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "world/terrain_sprite.h"
#include "world_fixture.h"

namespace qorse::testing {
namespace {

class TerrainSpriteTest : public WorldTest {
protected:
    TerrainSpriteTest() {
        world_->terrain_sprite_types.Add(TerrainSpriteType{});
        EXPECT_EQ(AddTree(map(), 3, 4, 0), 1);
        tree_ = static_cast<Tree*>(map().SpriteAt(Loc(3, 4), kSpriteTree));
        auto animation = std::make_unique<FakeAnimation>();
        animation_ = animation.get();
        tree_->animation = std::move(animation);
    }
    void SetShade(int32_t shade) { map().Cells()[static_cast<size_t>(Loc(3, 4))].shade = static_cast<int16_t>(shade); }

    Tree* tree_ = nullptr;
    FakeAnimation* animation_ = nullptr;
};

// The light a sprite is drawn with comes from its cell's shade; a cell darker than the unseen
// darkness hides it, and on the world screen plain scenery is never drawn.
TEST_F(TerrainSpriteTest, DrawnByTheShadeOfItsCell) {
    struct Case {
        int32_t view_mode;
        int32_t shade;
        int32_t light;
        int result;
        int draws;
        int32_t blit;
        int32_t drawn_x;
    } cases[] = {
        {2, 0, -1, 1, 1, 2, 100},  {2, 30, -1, 1, 1, 1, 100}, {2, 63, -1, 1, 1, 1, 100},
        {2, 64, -1, 0, 0, 0, kOffScreen}, {2, 0, 0, 0, 0, 0, 0}, {2, 90, 2, 1, 1, 2, 100},
        {6, 0, -1, 1, 0, 0, kOffScreen},
    };
    for (const Case& c : cases) {
        app_.LocalSelection().view_mode = c.view_mode;
        SetShade(c.shade);
        animation_->draws = 0;
        animation_->last_blit = 0;
        tree_->drawn_x = 0;
        EXPECT_EQ(tree_->Draw(100, 50, c.light), c.result) << c.view_mode << " " << c.shade << " " << c.light;
        EXPECT_EQ(animation_->draws, c.draws) << c.view_mode << " " << c.shade << " " << c.light;
        EXPECT_EQ(animation_->last_blit, c.blit) << c.view_mode << " " << c.shade << " " << c.light;
        EXPECT_EQ(tree_->drawn_x, c.drawn_x) << c.view_mode << " " << c.shade << " " << c.light;
    }
}

// A path is stopped by a terrain sprite whose type keeps a movement class on its footprint,
// and by one whose type the table does not hold; a type that keeps none lets paths through.
TEST_F(TerrainSpriteTest, WhatStopsAPath) {
    EXPECT_TRUE(map().IsBlockedForPath(Loc(3, 4)));
    world_->terrain_sprite_types.Get(0)->flags = 0;
    EXPECT_FALSE(map().IsBlockedForPath(Loc(3, 4)));
    tree_->tree_type = 7;
    EXPECT_TRUE(map().IsBlockedForPath(Loc(3, 4)));
}

// The footprint is a rectangle of locations around the sprite, across the seam; an enterable
// place leaves its own location alone.
TEST_F(TerrainSpriteTest, FootprintKeepsTheTypesClasses) {
    TerrainSpriteType& type = *world_->terrain_sprite_types.Get(0);
    type.footprint_x = -4;
    type.footprint_y = 0;
    type.footprint_w = 2;
    type.footprint_h = 1;
    type.flags = static_cast<int32_t>(kMoveLand);
    for (int32_t l = 0; l < map().LocationCount(); ++l) map().Flags(l) |= kMoveLand | kMoveWater | kMoveAir;
    tree_->ApplyFootprint(map());
    EXPECT_EQ(map().MovementClasses(Loc(kWidth - 1, 4)), kMoveLand);
    EXPECT_EQ(map().MovementClasses(Loc(0, 4)), kMoveLand);
    EXPECT_EQ(map().MovementClasses(Loc(3, 4)), kMoveLand | kMoveWater | kMoveAir);
    type.footprint_x = 0;
    tree_->procedure_id = 5;
    tree_->ApplyFootprint(map());
    EXPECT_EQ(map().MovementClasses(Loc(3, 4)), kMoveLand | kMoveWater | kMoveAir);
    EXPECT_EQ(map().MovementClasses(Loc(4, 4)), kMoveLand);
}

// The record after the base, field by field, and what a file of an older version holds.
TEST_F(TerrainSpriteTest, RecordsByTheFilesVersion) {
    tree_->owner = 4;
    tree_->procedure_id = 12;
    tree_->retreated_players = 0x05;
    tree_->flag_player = 3;
    tree_->flag_action = 0;
    RecordWriter w;
    ASSERT_EQ(tree_->Save(w), 1);
    std::vector<uint8_t> bytes = w.Take();
    const std::vector<uint8_t> after_base(bytes.begin() + kSpriteBaseRecordSize, bytes.end());
    EXPECT_EQ(after_base, (std::vector<uint8_t>{0, 0, 0, 0, 3, 0, 12, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0}));

    // As written, in a file of this program's version and while no file has said its version.
    for (int32_t version : {111, 0}) {
        game().Version = version;
        Tree copy;
        copy.list = &list();
        RecordReader r(bytes);
        ASSERT_EQ(copy.Load(r), 1) << version;
        EXPECT_EQ(r.remaining(), 0u) << version;
        EXPECT_EQ(copy.owner, 4) << version;
        EXPECT_EQ(copy.procedure_id, 12) << version;
        EXPECT_EQ(copy.retreated_players, 0x05) << version;
        EXPECT_EQ(copy.flag_player, 3) << version;
    }
    // Version 97: two words in place of the flag bytes, and an automatic flag with action 1;
    // version 53: no procedure id and no occupant after them.
    struct Old {
        int32_t version;
        std::vector<uint8_t> tail;
        int32_t procedure_id, owner;
    } olds[] = {
        {97, {9, 9, 9, 9, 9, 9, 9, 9, 12, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0}, 12, 4},
        {53, {9, 9, 9, 9, 9, 9, 9, 9}, -1, -1},
    };
    for (const Old& old : olds) {
        std::vector<uint8_t> file(bytes.begin(), bytes.begin() + kSpriteBaseRecordSize + 4);
        file.insert(file.end(), old.tail.begin(), old.tail.end());
        game().Version = old.version;
        Tree t;
        t.list = &list();
        RecordReader r(file);
        ASSERT_EQ(t.Load(r), 1) << old.version;
        EXPECT_EQ(t.flag_player, -1) << old.version;
        EXPECT_EQ(t.flag_action, 1) << old.version;
        EXPECT_EQ(t.procedure_id, old.procedure_id) << old.version;
        EXPECT_EQ(t.owner, old.owner) << old.version;
    }
    // An occupant or levels are not read here: the record is refused.
    game().Version = 111;
    for (size_t at : {kSpriteBaseRecordSize + 10, kSpriteBaseRecordSize + 19}) {
        std::vector<uint8_t> file = bytes;
        file[at] = 1;
        Tree t;
        t.list = &list();
        RecordReader r(file);
        EXPECT_EQ(t.Load(r), 0) << at;
    }
}

// A type outside the table has no graphics to take.
TEST_F(TerrainSpriteTest, AnUnknownTypeHasNoGraphics) {
    tree_->tree_type = 3;
    EXPECT_EQ(tree_->UpdateGraphics(), 0);
    tree_->tree_type = 0;
    EXPECT_EQ(tree_->UpdateGraphics(), 1);
}

}  // namespace
}  // namespace qorse::testing
