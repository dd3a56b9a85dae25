// Terrain sprites: how they are drawn by the shade of their cell and the screen, whose flag
// flies over a place, what their footprint and type say about paths, their record with its
// occupant and levels in every version, and the rules of conquest, owners and defenders.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "world/terrain_sprite_messages.h"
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
    // An occupant flag or a level count without the records they announce: the record is
    // refused.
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

// The record of an occupied place with levels, as a file holds it: the base, the type, the
// flag bytes, the procedure id, the occupant's flag and army record, the owner, the retreat
// byte, and each level's id, flags and army. It reads back into the same place.
TEST_F(TerrainSpriteTest, AnOccupiedPlaceWithLevelsRoundTripsByteForByte) {
    tree_->procedure_id = 40;
    tree_->owner = 15;
    tree_->retreated_players = 0x81;
    tree_->flags |= kTreeMultiLevel;
    tree_->occupant = std::make_unique<Army>(6);
    tree_->levels.resize(3);
    tree_->levels[0].level_id = 41;
    tree_->levels[0].army = std::make_unique<Army>(7);
    tree_->levels[2].level_id = 43;
    tree_->levels[2].flags = kLevelConquered;
    RecordWriter w;
    ASSERT_EQ(tree_->Save(w), 1);
    const std::vector<uint8_t> bytes = w.Take();

    RecordWriter want;
    want.WriteBytes(std::span<const uint8_t>(bytes.data(), kSpriteBaseRecordSize));
    want.WriteI32(0);
    want.WriteU8(0xff);
    want.WriteU8(1);
    want.WriteI32(40);
    want.WriteI32(1);
    tree_->occupant->Save(want);
    want.WriteI32(15);
    want.WriteU8(0x81);
    want.WriteI16(3);
    want.WriteI32(41);
    want.WriteI32(0);
    want.WriteI32(1);
    tree_->levels[0].army->Save(want);
    for (int32_t word : {-1, 0, 0, 43, 1, 0}) want.WriteI32(word);
    EXPECT_EQ(bytes, want.bytes());

    game().Version = 111;
    Tree copy;
    copy.list = &list();
    RecordReader r(bytes);
    ASSERT_EQ(copy.Load(r), 1);
    EXPECT_EQ(r.remaining(), 0u);
    ASSERT_NE(copy.occupant, nullptr);
    EXPECT_EQ(copy.occupant->GetOwner(), 6);
    EXPECT_EQ(copy.GetOwner(), 6);
    EXPECT_EQ(copy.owner, 15);
    ASSERT_EQ(copy.levels.size(), 3u);
    EXPECT_EQ(copy.levels[0].army->GetOwner(), 7);
    EXPECT_EQ(copy.levels[1].army, nullptr);
    EXPECT_EQ(copy.levels[2].flags, kLevelConquered);
    RecordWriter again;
    copy.Save(again);
    EXPECT_EQ(again.bytes(), bytes);
}

// Each version gate of the record: a file of that version holds only the fields it had, and
// the missing ones take their defaults (an automatic flag with action 1, no procedure id, no
// owner, no retreats, no levels).
TEST_F(TerrainSpriteTest, OlderRecordsReadWithTheDefaultsOfWhatTheyLack) {
    RecordWriter base_writer;
    tree_->Save(base_writer);
    const std::span<const uint8_t> base(base_writer.bytes().data(), kSpriteBaseRecordSize);
    Army army(6);
    for (int32_t version : {111, 102, 101, 98, 97, 96, 95, 74, 73, 54, 53}) {
        SCOPED_TRACE(version);
        RecordWriter w;
        w.WriteBytes(base);
        w.WriteI32(0);
        if (version >= 98) {
            w.WriteU8(3);
            w.WriteU8(0);
        } else {
            w.WriteI32(0x09090909);
            w.WriteI32(0x09090909);
        }
        if (version >= 54) {
            w.WriteI32(12);
            w.WriteI32(1);
            army.Save(w);
        }
        if (version >= 74) w.WriteI32(4);
        if (version >= 96) w.WriteU8(5);
        if (version >= 102) {
            w.WriteI16(1);
            for (int32_t word : {41, 1, 0}) w.WriteI32(word);
        }
        game().Version = version;
        Tree t;
        t.list = &list();
        RecordReader r(w.bytes());
        ASSERT_EQ(t.Load(r), 1);
        EXPECT_EQ(r.remaining(), 0u);
        EXPECT_EQ(t.flag_player, version >= 98 ? 3 : -1);
        EXPECT_EQ(t.flag_action, version >= 98 ? 0 : 1);
        EXPECT_EQ(t.procedure_id, version >= 54 ? 12 : -1);
        EXPECT_EQ(t.occupant != nullptr, version >= 54);
        EXPECT_EQ(t.owner, version >= 74 ? 4 : -1);
        EXPECT_EQ(t.retreated_players, version >= 96 ? 5 : 0);
        EXPECT_EQ(t.levels.size(), version >= 102 ? 1u : 0u);
    }
}

// A damaged record is refused and gives the place neither an occupant nor levels: cut short
// anywhere, an army flag that is neither 0 nor 1, a negative level count, and a count the
// remaining bytes cannot hold.
TEST_F(TerrainSpriteTest, DamagedRecordsAreRefused) {
    tree_->occupant = std::make_unique<Army>(6);
    tree_->levels.resize(1);
    tree_->levels[0].level_id = 41;
    tree_->levels[0].army = std::make_unique<Army>(7);
    RecordWriter w;
    tree_->Save(w);
    const std::vector<uint8_t> whole = w.Take();
    const size_t occupant_flag = kSpriteBaseRecordSize + 10;
    RecordWriter army;
    Army(7).Save(army);
    const size_t level_count = whole.size() - 12 - army.size() - 2;  // before one level and its army
    const size_t level_army_flag = level_count + 2 + 8;
    ASSERT_EQ(whole[occupant_flag], 1);
    ASSERT_EQ(whole[level_count], 1);
    ASSERT_EQ(whole[level_army_flag], 1);
    game().Version = 111;
    auto refused = [&](const std::vector<uint8_t>& file) {
        Tree t;
        t.list = &list();
        RecordReader r(file);
        return t.Load(r) == 0 && !t.occupant && t.levels.empty() && t.procedure_id == -1;
    };
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_TRUE(refused({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)})) << n;
    struct Damage {
        size_t at;
        std::vector<uint8_t> bytes;
    } damages[] = {
        {occupant_flag, {2}},
        {level_count, {0xff, 0xff}},
        {level_count, {0x00, 0x04}},
        {level_army_flag, {5}},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> file = whole;
        std::copy(d.bytes.begin(), d.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(d.at));
        EXPECT_TRUE(refused(file)) << d.at;
    }
}

// A location holds one terrain sprite: placing another there, also from across the seam,
// succeeds without adding one.
TEST_F(TerrainSpriteTest, AddTreeOnAnOccupiedLocationAddsNone) {
    auto count = [&] {
        int n = 0;
        for (int32_t id = list().NextIdOfType(-1, kSpriteTree); id >= 0; id = list().NextIdOfType(id, kSpriteTree)) ++n;
        return n;
    };
    EXPECT_EQ(AddTree(map(), 3, 4, 0), 1);
    EXPECT_EQ(AddTree(map(), 3 + kWidth, 4, 0), 1);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(AddTree(map(), 5, 4, 0), 1);
    EXPECT_EQ(count(), 2);
}

// The default type leaves only the air over its own location, unless the sprite is a place
// one may enter.
TEST_F(TerrainSpriteTest, TheDefaultFootprintIsAirOnlyUnlessEnterable) {
    for (int32_t procedure_id : {-1, 3}) {
        map().Flags(Loc(3, 4)) |= kMoveLand | kMoveWater | kMoveAir;
        tree_->procedure_id = procedure_id;
        tree_->ApplyFootprint(map());
        EXPECT_EQ(map().MovementClasses(Loc(3, 4)), procedure_id < 0 ? kMoveAir : kMoveLand | kMoveWater | kMoveAir)
            << procedure_id;
    }
}

// An empty place sees nothing whatever its type says; an occupied one sees as far as the
// type or the army, and answers with the army's owner.
TEST_F(TerrainSpriteTest, SightAndOwnerComeWithTheOccupant) {
    world_->terrain_sprite_types.Get(0)->sight_radius = 9;
    tree_->owner = 15;
    EXPECT_EQ(tree_->GetSightRadius(), 0);
    EXPECT_EQ(tree_->GetOwner(), 15);
    tree_->occupant = std::make_unique<Army>(4);
    EXPECT_EQ(tree_->GetSightRadius(), 9);
    EXPECT_EQ(tree_->GetOwner(), 4);
    tree_->tree_type = 7;  // no such type: the army's sight alone
    EXPECT_EQ(tree_->GetSightRadius(), tree_->occupant->GetSightRadius());
}

// Conquest of a place of several levels: each level empty or conquered, and the levels only
// count when the place says they do.
TEST_F(TerrainSpriteTest, ConquestOccupantsAndReoccupation) {
    tree_->levels.resize(2);
    tree_->levels[0].level_id = 3;
    EXPECT_FALSE(tree_->IsConquered());
    EXPECT_TRUE(tree_->HasOccupants());  // a level not yet conquered
    tree_->levels[0].flags = kLevelConquered;
    EXPECT_FALSE(tree_->IsConquered());
    tree_->flags |= kTreeMultiLevel;
    EXPECT_TRUE(tree_->IsConquered());  // the other record is empty
    EXPECT_TRUE(tree_->HasOccupants());  // but not marked conquered
    tree_->levels[1].flags = kLevelConquered;
    EXPECT_FALSE(tree_->HasOccupants());
    tree_->levels[1].army = std::make_unique<Army>(2);
    EXPECT_TRUE(tree_->HasOccupants());

    tree_->levels.clear();
    tree_->flags = kTreeYieldKnown | kTreeHasYield;
    tree_->Reoccupy();  // not conquered: nothing to take back
    EXPECT_EQ(tree_->flags, kTreeYieldKnown | kTreeHasYield);
    tree_->flags |= kTreeConquered | kTreeAiLeaveAlone;
    tree_->Reoccupy();
    EXPECT_EQ(tree_->flags, kTreeAiLeaveAlone);
}

// The defender of a battle at the place takes the place's identity and owner, at the level
// being fought or on top.
TEST_F(TerrainSpriteTest, DefendersTakeTheLevelBeingFought) {
    tree_->levels.resize(2);
    struct Case {
        int32_t level;
        int replaced;  // -1 the occupant, else the level record
    } cases[] = {{-1, -1}, {1, 1}, {0, 0}, {2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        world_->dungeon_level = c.level;
        auto army = std::make_unique<Army>(5 + c.level);
        Sprite* given = army.get();
        tree_->SetDefender(std::move(army));
        Sprite* held = c.replaced < 0 ? tree_->occupant.get() : tree_->levels[static_cast<size_t>(c.replaced)].army.get();
        EXPECT_EQ(held, given);
        EXPECT_EQ(given->id, tree_->id);
        EXPECT_EQ(given->location, tree_->location);
        EXPECT_NE(given->flags & 0x1000000u, 0u);
        EXPECT_EQ(tree_->owner, 5 + c.level);
        tree_->RemoveDefender();
        held = c.replaced < 0 ? tree_->occupant.get() : tree_->levels[static_cast<size_t>(c.replaced)].army.get();
        EXPECT_EQ(held, nullptr);
    }
    world_->dungeon_level = -1;
}

// An army lookup by the place's id finds its occupant, or with the terrain slot the army of a
// level; unless it only looks, the place notes the owner of the army found.
TEST_F(TerrainSpriteTest, ArmyLookupsFindTheOccupantOrALevelsArmy) {
    tree_->owner = 15;
    tree_->occupant = std::make_unique<Army>(4);
    tree_->levels.resize(2);
    tree_->levels[1].army = std::make_unique<Army>(9);
    Army* found = game().FindArmy(tree_->id, kFindWriteScope | kFindLookOnly);
    EXPECT_EQ(static_cast<Sprite*>(found), tree_->occupant.get());
    EXPECT_EQ(tree_->owner, 15);
    found = game().FindArmy(tree_->id, kFindWriteScope);
    EXPECT_EQ(static_cast<Sprite*>(found), tree_->occupant.get());
    EXPECT_EQ(tree_->owner, 4);
    EXPECT_EQ(tree_->occupant->id, tree_->id);
    EXPECT_EQ(tree_->occupant->location, tree_->location);
    game().TerrainSpriteSlot = 1;
    found = game().FindArmy(tree_->id, kFindWriteScope | kFindTerrainSlot);
    EXPECT_EQ(static_cast<Sprite*>(found), tree_->levels[1].army.get());
    EXPECT_EQ(tree_->owner, 9);
    game().TerrainSpriteSlot = 0;  // a level without an army: the first level that has one
    found = game().FindArmy(tree_->id, kFindWriteScope | kFindTerrainSlot);
    EXPECT_EQ(static_cast<Sprite*>(found), tree_->levels[1].army.get());
    game().TerrainSpriteSlot = -1;
}

// A player's flag as the place flies it: its action and phase, and where it is drawn.
class FakeFlag : public OwnedKelPlayer {
public:
    int SetKel(int32_t) override { return 1; }
    int SetAction(int32_t a) override {
        action = a;
        return 1;
    }
    void Refresh() override {}
    int32_t FrameCount() const override { return 4; }
    int SetFrame(int32_t n) override {
        frame = n;
        return 1;
    }
    int NextFrame() override { return 1; }
    int DrawToScreen(int32_t x, int32_t y) override {
        ++draws;
        at_x = x;
        at_y = y;
        return 1;
    }
    int32_t action = -1, frame = -9, at_x = 0, at_y = 0;
    int draws = 0;
};

// Whose flag flies over a place: scenery has none, an unconquered place shows the keepers',
// a conquered one its owner's when it yields, is a great temple or is held; a set flag player
// is shown as set. On the world screen only a selected place shows one.
TEST_F(TerrainSpriteTest, FlagRules) {
    FakeFlag* flags[16] = {};
    for (int32_t p : {2, 15}) {
        auto flag = std::make_unique<FakeFlag>();
        flags[p] = flag.get();
        game().Players[static_cast<size_t>(p)].flag_player = std::move(flag);
        game().Players[static_cast<size_t>(p)].flag_offset_x = p;
    }
    game().TickCounter = 7;
    SetShade(0);
    struct Case {
        int32_t view_mode;
        int32_t procedure_id;
        bool conquered, great_temple, occupied, selected;
        int8_t flag_player;
        uint8_t flag_action;
        int32_t player, action;  // drawn; -1: no flag
    } cases[] = {
        {2, -1, true, true, true, true, -1, 1, -1, -1},
        {2, 5, false, false, false, false, -1, 1, 15, 5},
        {2, 5, false, true, true, true, -1, 1, 15, 5},
        {2, 5, true, true, false, true, -1, 1, 2, 0},
        {2, 5, true, true, false, false, -1, 1, 2, 1},
        {2, 5, true, false, false, false, -1, 1, -1, -1},
        {2, 5, true, false, true, false, -1, 1, 2, 5},
        {2, -1, false, false, false, false, 2, 3, 2, 3},
        {2, 5, false, false, false, false, 9, 3, -1, -1},
        {6, 5, false, false, false, false, -1, 1, -1, -1},
        {6, 5, false, false, false, true, -1, 1, 15, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        app_.LocalSelection().view_mode = c.view_mode;
        tree_->procedure_id = c.procedure_id;
        tree_->flags = (c.conquered ? kTreeConquered : 0) | (c.selected ? kTreeSelected : 0);
        tree_->owner = 2;
        world_->terrain_sprite_types.Get(0)->great_temple = c.great_temple;
        tree_->occupant = c.occupied ? std::make_unique<Army>(2) : nullptr;
        tree_->flag_player = c.flag_player;
        tree_->flag_action = c.flag_action;
        for (int32_t p : {2, 15}) flags[p]->draws = 0;
        EXPECT_EQ(tree_->Draw(100, 50, -1), 1);
        for (int32_t p : {2, 15}) {
            EXPECT_EQ(flags[p]->draws, p == c.player ? 1 : 0) << p;
            if (p != c.player) continue;
            EXPECT_EQ(flags[p]->action, c.action);
            EXPECT_EQ(flags[p]->frame, (tree_->id + 7) % 4 - 1);
            EXPECT_EQ(flags[p]->at_x, 100 + p);
        }
    }
}

// ADD_TREE places a terrain sprite on every computer and DESTROY_TREE removes one; a record
// cut short changes nothing.
TEST_F(TerrainSpriteTest, AddAndDestroyMessages) {
    auto handle = [&](GameMessage msg) {
        for (const MessageHandlerEntry<World>& row : TerrainSpriteMessageHandlers())
            if (row.type == msg.type()) return row.handle(*world_, msg);
        return false;
    };
    AddTreeMessage add;
    EXPECT_TRUE(Decode(Encode(AddTreeMessage{5, 6, 0}), &add));
    EXPECT_EQ(add, (AddTreeMessage{5, 6, 0}));
    GameMessage short_add = Encode(AddTreeMessage{7, 6, 0});
    short_add.set_used_length(short_add.used_length() - 1);
    EXPECT_FALSE(handle(short_add));
    EXPECT_EQ(map().SpriteAt(Loc(7, 6), kSpriteTree), nullptr);

    EXPECT_TRUE(handle(Encode(AddTreeMessage{5 - kWidth, 6, 0})));
    Sprite* placed = map().SpriteAt(Loc(5, 6), kSpriteTree);
    ASSERT_NE(placed, nullptr);
    const int32_t id = placed->id;
    EXPECT_TRUE(handle(Encode(DestroyTreeMessage{id})));
    EXPECT_EQ(game().FindSprite(id, kSpriteTree), nullptr);
    EXPECT_EQ(map().SpriteAt(Loc(5, 6), kSpriteTree), nullptr);
    EXPECT_EQ(OnDestroyTree(*world_, id), 0);
    game().FreeRemovedSprites();
}

// The memory statistics count 96 bytes a terrain sprite and a rectangle for each type record
// the table has room for.
TEST_F(TerrainSpriteTest, LiveBytesOfSpritesAndTypeRecords) {
    const int64_t trees = live_bytes::tree, rectangles = live_bytes::xywh;
    {
        Tree t;
        EXPECT_EQ(live_bytes::tree, trees + 96);
    }
    EXPECT_EQ(live_bytes::tree, trees);
    TerrainSpriteTypeTable& table = world_->terrain_sprite_types;
    const int32_t room = table.Capacity();
    ASSERT_EQ(table.Allocate(room + 3), 1);
    EXPECT_EQ(live_bytes::xywh, rectangles + 3 * 16);
    EXPECT_EQ(table.Allocate(0), 0);
    EXPECT_EQ(live_bytes::xywh, rectangles + 3 * 16);
}

}  // namespace
}  // namespace qorse::testing
