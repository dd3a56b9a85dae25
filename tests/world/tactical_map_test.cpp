// The tactical and level maps: which world sprites the combat snapshot carries, the result
// groups of the result file and the level file, the dungeon's level files, the retreat areas
// by the battle's kind and facing, the flee marks and the dark ground outside the round area;
// missing and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "armies/army_selection_operators.h"
#include "combat/combat_state.h"
#include "magic/missile.h"
#include "magic/spell_effect.h"
#include "game/player_save.h"
#include "platform/paths.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/tactical_operators.h"
#include "world/terrain_sprite.h"
#include "world_fixture.h"

namespace qorse {
namespace {

using testing::WorldTest;

// A unit type of each kind the retreat areas and the result limits tell apart.
constexpr int32_t kLandType = 0;
constexpr int32_t kShipType = 1;
constexpr int32_t kWaterType = 2;
constexpr int32_t kFlierType = 3;

// What a sprite file read back holds: type code, location and owner of each record.
using Record = std::tuple<int32_t, int32_t, int32_t>;

class TacticalMapTest : public WorldTest {
protected:
    TacticalMapTest() {
        EXPECT_TRUE(app_.SetTempDirectory(temp_.string()));
        auto type = [](uint32_t movement, bool ship) {
            UnitType t;
            t.flags = static_cast<int32_t>(movement);
            t.carrying_capacity = ship ? 4 : 0;
            return t;
        };
        armies_->unit_types.Allocate(4);
        for (const UnitType& t : {type(kMoveLand, false), type(kMoveWater, true), type(kMoveWater, false),
                                  type(kMoveAir, false)})
            armies_->unit_types.Append(t);
    }

    std::string TempFile(std::string_view name) { return temp_.File(name); }
    std::string FileBytes(std::string_view name) {
        std::string bytes;
        EXPECT_TRUE(platform::ReadWholeFile(platform::ResolvePath(TempFile(name)), &bytes)) << name;
        return bytes;
    }
    bool Exists(std::string_view name) { return std::filesystem::exists(TempFile(name)); }

    // The side's combat army becomes a copy of the army (its id, owner, location, facing).
    void SetSide(int side, Army& army) { army.CopyUnitsTo(*armies_->FixedArmy(side), ~0u); }
    void SetSide(int side, int32_t id, int32_t owner, int32_t location = -1) {
        Army* record = armies_->FixedArmy(side);
        record->id = id;
        record->owner = owner;
        record->location = location;
    }

    static Unit UnitOf(int32_t type, int32_t serial, int32_t champion = -1, bool leader = false) {
        Unit u;
        u.type = type;
        u.unique_id = serial;
        if (champion >= 0) {
            u.extension = CreateUnitExtension(champion).release();
            u.extension->flags = leader ? kChampionLeader : 0;
        }
        return u;
    }

    // Every location admits land and air (the grid has no tile set to say so).
    void OpenGround() {
        for (int32_t l = 0; l < map().LocationCount(); ++l) map().Flags(l) = kMoveLand | kMoveAir;
    }

    // The records of a sprite file as a second world reads them through the factory.
    std::vector<Record> ReadBack(std::string_view name) {
        const std::string bytes = FileBytes(name);
        App other;
        World* w = testing::AttachProgramWorld(other.game).world;
        EXPECT_EQ(w->map().Create(kWidth, kHeight, true), 1);
        RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_EQ(w->map().sprites.Load(in, false, nullptr), 1) << w->map().sprites.LastLoadError();
        std::vector<Record> out;
        SpriteList& l = w->map().sprites;
        for (int32_t id = l.Reserved(); id <= l.HighestId(); ++id)
            if (Sprite* s = l.GetSprite(id)) out.emplace_back(s->type, s->location, s->GetOwner());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Locations carrying the flag.
    std::vector<int32_t> Marked(uint32_t flag) {
        std::vector<int32_t> out;
        for (int32_t l = 0; l < map().LocationCount(); ++l)
            if (map().Flags(l) & flag) out.push_back(l);
        return out;
    }
    std::vector<int32_t> RectOf(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        std::vector<int32_t> out;
        for (int32_t y = std::max(y0, 0); y <= std::min(y1, map().Height() - 1); ++y)
            for (int32_t x = std::max(x0, 0); x <= std::min(x1, map().Width() - 1); ++x)
                out.push_back(x + map().Width() * y);
        std::sort(out.begin(), out.end());
        return out;
    }

    testing::TempFolder temp_{"tactical"};
};

// ---------------------------------------------------------------- the combat snapshot

TEST_F(TacticalMapTest, SnapshotCarriesTheSidesAndWhatStandsInTheSubArea) {
    map().sub_area_x = 2;
    map().sub_area_y = 2;
    map().sub_area_width = 4;
    map().sub_area_height = 4;
    Army* attacker = AddArmy(3, 3, 1);
    AddArmy(4, 4, 3);                       // inside, but no side's army
    Army* far_side = AddArmy(12, 10, 5);     // a side's army outside the sub-area
    Tree* place = Add<Tree>(9, 9);          // the defender: a place outside, with its occupant
    auto occupant = std::make_unique<Army>(4);
    occupant->location = place->location;
    place->occupant = std::move(occupant);
    Add<Tree>(5, 5);                        // scenery inside
    Add<Building>(2, 5);                    // a building inside that is no side
    Add<SpellEffect>(5, 2);
    Add<Missile>(8, 8);                     // outside
    Follower* f = Follower::Create();
    map().AddSprite(f, Loc(2, 2));
    auto* flee = new Sprite();
    flee->type = kSpriteFleeMark;
    flee->location = Loc(3, 4);
    list().Link(flee);
    SetSide(0, *attacker);
    SetSide(1, place->id, 4, place->location);
    (void)far_side;

    ASSERT_EQ(map().SaveCombatSnapshot(), 1);
    const std::vector<Record> expected = {
        {kSpriteArmy, Loc(3, 3), 1},
        {kSpriteArmy, Loc(9, 9), 4},
        {kSpriteSpellEffect, Loc(5, 2), -1},
        {kSpriteFollower, Loc(2, 2), -1},
    };
    std::vector<Record> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(ReadBack("QOR_TSPR.TMP"), sorted);

    // The side's army outside the sub-area is left behind; a place of a side without an
    // occupant goes itself only from inside.
    SetSide(0, *far_side);
    place->occupant.reset();
    ASSERT_EQ(map().SaveCombatSnapshot(), 1);
    sorted = {{kSpriteSpellEffect, Loc(5, 2), -1}, {kSpriteFollower, Loc(2, 2), -1}};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(ReadBack("QOR_TSPR.TMP"), sorted);
}

TEST_F(TacticalMapTest, SnapshotTakesOnlyTheDefendingCitysGarrison) {
    map().sub_area_width = map().sub_area_height = 0;  // nothing is inside
    Army* defender = AddArmy(6, 6, 2);
    SetSide(0, 900, 1);
    SetSide(1, *defender);
    auto city = [&](int32_t x, int32_t y, int32_t owner, int32_t garrison_owner) {
        City* c = Add<City>(x, y);
        c->owner = owner;
        if (garrison_owner >= 0) c->garrison = std::make_unique<Army>(garrison_owner);
        if (c->garrison) c->garrison->location = c->location;
    };
    city(6, 6, 2, 7);   // the defender's own city where it stands: its garrison goes
    city(6, 6, 2, -1);  // an empty one there: nothing
    city(6, 6, 6, 8);   // another owner's
    city(1, 1, 2, 9);   // the defender's, elsewhere
    ASSERT_EQ(map().SaveCombatSnapshot(), 1);
    EXPECT_EQ(ReadBack("QOR_TSPR.TMP"), (std::vector<Record>{{kSpriteArmy, Loc(6, 6), 7}}));
}

TEST_F(TacticalMapTest, SnapshotLoadsOntoATacticalMap) {
    EXPECT_EQ(map().LoadCombatSnapshot(false), 0);  // no file yet
    map().sub_area_width = map().sub_area_height = kWidth;
    Add<SpellEffect>(1, 1);
    ASSERT_EQ(map().SaveCombatSnapshot(), 1);
    ASSERT_EQ(FileBytes("QOR_TSPR.TMP").substr(0, 4), std::string("\x01\0\0\0", 4));

    // The battle's map, with something already standing on it.
    ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
    Army* present = AddArmy(2, 2, 1);
    game().Version = 40;
    EXPECT_EQ(map().LoadCombatSnapshot(true), 1);
    EXPECT_EQ(game().Version, kSaveGameVersion);
    EXPECT_EQ(map().ChainHead(Loc(2, 2)), present);  // appending keeps what stands there

    // A damaged snapshot is refused whole: the map, its chains and the version stay.
    temp_.Write("QOR_TSPR.TMP", std::string("\x02\0\0\0\x04\0\0\0\x01", 9));
    game().Version = 40;
    const int32_t before = list().Count();
    EXPECT_EQ(map().LoadCombatSnapshot(false), 0);
    EXPECT_EQ(list().Count(), before);
    EXPECT_EQ(map().ChainHead(Loc(2, 2)), present);
    EXPECT_EQ(game().Version, 40);
}

TEST_F(TacticalMapTest, EmptyingTheChainsKeepsTheSprites) {
    Army* a = AddArmy(1, 1);
    Army* b = AddArmy(1, 1);
    map().EmptyLocationChains();
    EXPECT_EQ(map().ChainHead(Loc(1, 1)), nullptr);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(list().GetSprite(a->id), a);
    EXPECT_FALSE(map().IsBlockedForPath(Loc(1, 1)));
    // The chain takes a sprite again as a fresh one.
    EXPECT_EQ(map().LinkSpriteAt(a, Loc(1, 1)), 1);
    EXPECT_EQ(map().ChainHead(Loc(1, 1)), a);
}

// ---------------------------------------------------------------- result and level files

class ResultFileTest : public TacticalMapTest {
protected:
    ResultFileTest() {
        SetSide(0, 400, kAttacker);
        SetSide(1, 401, kDefender);
    }
    static constexpr int32_t kAttacker = 1;
    static constexpr int32_t kDefender = 2;

    // A tactical army of one unit.
    Army* Fighter(int32_t owner, uint32_t flags, const Unit& unit) {
        Army* a = AddArmy(1 + list().Count() % 10, 1, owner);
        a->flags |= flags;
        a->AddUnit(unit);
        return a;
    }

    struct Group {
        int32_t owner;
        std::vector<int32_t> serials;
        bool operator==(const Group&) const = default;
    };
    // The result file as its reader sees it: the group armies in file order, the records.
    std::vector<Group> ReadResult(std::array<CombatRecord, 2>* records) {
        const std::string bytes = FileBytes("QORXFERS.TMP");
        RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        int32_t n = -1;
        EXPECT_TRUE(in.ReadI32(&n));
        std::vector<Group> groups;
        for (int32_t i = 0; i < n; ++i) {
            int32_t type = -1;
            Army a;
            EXPECT_TRUE(in.ReadI32(&type));
            EXPECT_EQ(type, kSpriteArmy);
            EXPECT_EQ(a.Load(in), 1);
            // The stand-in's record holds the owner; the units travel in the result records.
            groups.push_back({a.owner, {}});
        }
        for (CombatRecord& r : *records) EXPECT_TRUE(in.ReadBytes(r.data(), r.size()));
        EXPECT_EQ(in.remaining(), 0u);
        return groups;
    }
    ResultEntry Entry(int side, int32_t slot) { return GetResultEntry(combat_->result_records[size_t(side)], slot); }
};

TEST_F(ResultFileTest, UnitsGoToTheirGroupsAndTheirSlotsAreRecorded) {
    Fighter(kAttacker, 0, UnitOf(kLandType, 10));                          // main
    Fighter(kDefender, kArmyDeath, UnitOf(kLandType, 20));                 // dead
    Fighter(kAttacker, kArmyRetreated, UnitOf(kLandType, 11));             // retreated
    Army* held = Fighter(kDefender, kArmyPrisoner, UnitOf(kLandType, 21, 1));  // captured champion
    Army* leader = Fighter(kDefender, kArmyPrisoner, UnitOf(kLandType, 22, 0, true));
    Army* plain = Fighter(kDefender, kArmyPrisoner, UnitOf(kLandType, 23));
    Fighter(kDefender, 0, UnitOf(kLandType, 24));                          // main
    Fighter(9, 0, UnitOf(kLandType, 90));                                  // on neither side

    ASSERT_EQ(map().WriteCombatResultFile(), 1);
    std::array<CombatRecord, 2> records{};
    // Groups 0 (attacker main), 1 (defender main), 3 (defender dead), 4 (attacker
    // retreated), 7 (defender captured) in group order.
    EXPECT_EQ(ReadResult(&records), (std::vector<Group>{{kAttacker, {}}, {kDefender, {}}, {kDefender, {}},
                                                       {kAttacker, {}}, {kDefender, {}}}));
    EXPECT_EQ(records[0], combat_->result_records[0]);
    EXPECT_EQ(records[1], combat_->result_records[1]);

    struct Expected {
        int side;
        int32_t slot, group, index;
    };
    // Slots count each side's units in sprite order; the index is the unit's place in the
    // group it joined.
    const Expected table[] = {
        {0, 0, 0, 0},  // attacker main
        {0, 1, 4, 0},  // attacker retreated
        {1, 0, 3, 0},  // defender dead
        {1, 1, 7, 0},  // the champion is held
        {1, 2, 3, 1},  // a captured leader dies
        {1, 3, 3, 2},  // so does a captured unit that is no champion
        {1, 4, 1, 0},  // defender main
    };
    for (const Expected& e : table) {
        const ResultEntry got = Entry(e.side, e.slot);
        EXPECT_EQ(got.unit_type, kLandType) << e.side << "/" << e.slot;
        EXPECT_EQ(got.group, e.group) << e.side << "/" << e.slot;
        EXPECT_EQ(got.index, e.index) << e.side << "/" << e.slot;
    }
    EXPECT_LT(Entry(0, 2).index, 0);  // free from there on
    EXPECT_LT(Entry(1, 5).index, 0);
    // The flags that put an army in its group are spent; the ones that die are dead.
    EXPECT_EQ(held->flags & (kArmyPrisoner | kArmyDeath), 0u);
    EXPECT_EQ(leader->flags & (kArmyPrisoner | kArmyDeath), kArmyDeath);
    EXPECT_EQ(plain->flags & kArmyDeath, kArmyDeath);
}

// Each unit comes back under the slot it held in its side's army before the battle, with
// its own unique id, whether it fell, fled, was captured or rose again: a unit of the kind
// that rises (code 22 of Life) gets up when its side prevailed, and a figure a polymorph
// split off its squad takes its unit's id back.
TEST_F(ResultFileTest, EveryUnitReturnsToItsRecordedSlotWithItsUniqueId) {
    UnitType& rising = *armies_->unit_types.Get(kWaterType);
    rising.code = 22;
    rising.faith = 0;
    struct Case {
        int32_t owner;
        uint32_t flags;
        int32_t type, serial, champion;
        uint8_t slot;
        int group;
        int32_t index;
    };
    const Case cases[] = {
        {kAttacker, 0, kLandType, 10, -1, 3, 0, 0},                // stands
        {kAttacker, kArmyRetreated, kLandType, 11, -1, 1, 4, 0},   // fled
        {kAttacker, kArmyDeath, kLandType, 12, -1, 0, 2, 0},       // fell
        {kAttacker, kArmyDeath, kWaterType, 13, -1, 2, 0, 1},      // rose again
        {kDefender, kArmyDeath, kLandType, 20, -1, 0, 3, 0},       // fell
        {kDefender, kArmyPrisoner, kLandType, 21, 1, 2, 7, 0},     // captured champion
        {kDefender, kArmyDeath, kWaterType, 22, -1, 4, 3, 1},      // a split figure: its side lost
    };
    Army* split = nullptr;
    for (const Case& c : cases) {
        Unit u = UnitOf(c.type, c.serial, c.champion);
        Army* a = Fighter(c.owner, c.flags, u);
        a->combat_slot = c.slot;
        if (c.serial == 22) {
            split = a;
            a->units[0].unique_id = 22 + a->id + 100000;
            a->units[0].flags |= kUnitPolymorphCopy;
        }
    }
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(map().WriteCombatResultFile(), 1);

    // The groups in the file (0, 2, 3, 4 and 7 hold units), each with its units' ids.
    const std::string bytes = FileBytes("QORXFERS.TMP");
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    int32_t n = -1;
    ASSERT_TRUE(in.ReadI32(&n));
    ASSERT_EQ(n, 5);
    const int in_file[] = {0, 2, 3, 4, 7};
    std::map<int, std::vector<Unit>> groups;
    for (int g : in_file) {
        int32_t type = -1;
        Army a;
        ASSERT_TRUE(in.ReadI32(&type));
        ASSERT_EQ(a.Load(in), 1);
        for (int32_t i = 0; i < a.unit_count; ++i) groups[g].push_back(a.units[static_cast<size_t>(i)].PlainCopy());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        const int side = c.owner == kAttacker ? 0 : 1;
        const ResultEntry e = Entry(side, c.slot);
        EXPECT_EQ(e.unit_type, c.type);
        EXPECT_EQ(e.group, c.group);
        EXPECT_EQ(e.index, c.index);
        ASSERT_LT(static_cast<size_t>(c.index), groups[c.group].size());
        EXPECT_EQ(groups[c.group][static_cast<size_t>(c.index)].unique_id, c.serial);
    }
    EXPECT_EQ(groups[0][1].hit_points, 10) << "the risen unit gets up with ten hit points";
    // Marked to be registered anew when the world reads it back.
    EXPECT_EQ(split->units[0].flags & (kUnitPolymorphCopy | kUnitReRegister), kUnitReRegister);
}

// The figures that stood for one squad (one combat slot, one type) come back as its unit
// again, each figure a member of a new squad record with its own hit points and modifiers:
// those that stood into the main group, those that fell into the dead one.
TEST_F(ResultFileTest, ASquadsFiguresFoldBackIntoItsRecord) {
    armies_->unit_types.Get(kWaterType)->military_units = 3;
    struct Figure {
        int32_t owner;
        uint32_t flags;
        int32_t type;
        uint8_t slot;
        int32_t hit_points, modifier;  // the amount of its one modifier, 0 none
    };
    const Figure figures[] = {
        {kAttacker, 0, kWaterType, 2, 4, 0},
        {kAttacker, 0, kWaterType, 2, 5, 7},
        {kAttacker, 0, kWaterType, 2, 6, 0},
        {kDefender, kArmyDeath, kWaterType, 0, 0, 3},
        {kDefender, kArmyDeath, kWaterType, 0, 0, 0},
        {kDefender, 0, kLandType, 1, 9, 0},  // a plain unit beside them
    };
    for (const Figure& f : figures) {
        Unit u = UnitOf(f.type, 30 + f.owner);
        u.hit_points = f.hit_points;
        if (f.modifier) {
            UnitModifier m;
            m.data_id = 5;
            m.amount = f.modifier;
            ASSERT_EQ(u.AddModifier(m, true), 1);
        }
        Fighter(f.owner, f.flags, u)->combat_slot = f.slot;
    }
    ASSERT_EQ(map().WriteCombatResultFile(), 1);
    EXPECT_EQ(Entry(0, 2).group, 0);
    EXPECT_EQ(Entry(1, 0).group, 3);
    EXPECT_EQ(Entry(1, 1).group, 1);

    // Groups 0, 1 and 3 in the file.
    const std::string bytes = FileBytes("QORXFERS.TMP");
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    int32_t n = -1;
    ASSERT_TRUE(in.ReadI32(&n));
    ASSERT_EQ(n, 3);
    struct Expected {
        const char* what;
        int32_t unit_count;
        std::vector<int32_t> members;
        int32_t hit_points;
        std::vector<int32_t> modifiers;  // each member's first amount, 0 none
    };
    const Expected expected[] = {
        {"the attacker's squad stood", 1, {4, 5, 6}, 15, {0, 7, 0}},
        {"the defender's plain unit stood", 1, {}, 9, {}},
        {"the defender's squad fell", 1, {0, 0}, 0, {3, 0}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.what);
        int32_t type = -1;
        Army a;
        ASSERT_TRUE(in.ReadI32(&type));
        ASSERT_EQ(a.Load(in), 1);
        ASSERT_EQ(a.unit_count, e.unit_count);
        const Unit& u = a.units[0];
        EXPECT_EQ(u.hit_points, e.hit_points);
        EXPECT_EQ(u.modifiers, nullptr);
        const SquadExtension* squad = u.Squad();
        ASSERT_EQ(squad != nullptr, !e.members.empty());
        if (!squad) continue;
        ASSERT_EQ(squad->member_count, static_cast<int32_t>(e.members.size()));
        for (size_t k = 0; k < e.members.size(); ++k) {
            EXPECT_EQ(squad->member_hit_points[k], e.members[k]) << k;
            const UnitModifier* m = squad->member_modifiers[k];
            EXPECT_EQ(m ? m->amount : 0, e.modifiers[k]) << k;
        }
    }
}

TEST_F(ResultFileTest, ASideThatAllRetreatedComesBackAsItsMainGroup) {
    Fighter(kAttacker, kArmyRetreated, UnitOf(kLandType, 10));
    Fighter(kAttacker, kArmyDeath, UnitOf(kLandType, 11));
    Fighter(kDefender, 0, UnitOf(kLandType, 20));
    ASSERT_EQ(map().WriteCombatResultFile(), 1);
    EXPECT_EQ(Entry(0, 0).group, 0);
    EXPECT_EQ(Entry(0, 1).group, 2);
}

TEST_F(ResultFileTest, GroupsHoldAtMostThreeChampionsThreeShipsAndNineOthers) {
    for (int32_t i = 0; i < 4; ++i) Fighter(kAttacker, 0, UnitOf(kFlierType, 100 + i, 1));
    for (int32_t i = 0; i < 4; ++i) Fighter(kAttacker, 0, UnitOf(kShipType, 200 + i));
    for (int32_t i = 0; i < 10; ++i) Fighter(kAttacker, 0, UnitOf(kLandType, 300 + i));
    ASSERT_EQ(map().WriteCombatResultFile(), 1);
    const int32_t kept[] = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    for (int32_t slot = 0; slot < 15; ++slot)
        EXPECT_EQ(Entry(0, slot).index >= 0, kept[slot] != 0) << slot;
}

TEST_F(ResultFileTest, ADeadFigureOfASlotGivenToAnotherGroupIsDropped) {
    SetResultEntry(combat_->result_records[1], 0, {kLandType, 0, 1});
    Fighter(kDefender, kArmyDeath, UnitOf(kLandType, 20));
    ASSERT_EQ(map().WriteCombatResultFile(), 1);
    std::array<CombatRecord, 2> records{};
    EXPECT_TRUE(ReadResult(&records).empty());
    EXPECT_EQ(Entry(1, 0).group, 1);
}

TEST_F(ResultFileTest, LevelFileHoldsTheDefendersMainGroupOrNothing) {
    ASSERT_EQ(map().SaveLevel(7), 1);
    EXPECT_EQ(FileBytes("QORD0007.TMP"), std::string("\0\0\0\0", 4));

    Fighter(kDefender, 0, UnitOf(kLandType, 20));
    Fighter(kAttacker, 0, UnitOf(kLandType, 10));
    ASSERT_EQ(map().SaveLevel(7), 1);
    const std::string bytes = FileBytes("QORD0007.TMP");
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    int32_t count = 0, type = -1;
    Army a;
    ASSERT_TRUE(in.ReadI32(&count) && in.ReadI32(&type));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(type, kSpriteArmy);
    EXPECT_EQ(a.Load(in), 1);
    EXPECT_EQ(a.owner, kDefender);
    EXPECT_EQ(in.remaining(), 0u);
}

TEST_F(ResultFileTest, LevelFilesLoadOrAreRefused) {
    EXPECT_EQ(map().LoadLevel(3), 0);  // missing
    temp_.Write("QORD0003.TMP", std::string("\0\0\0\0", 4));
    game().Version = 40;
    EXPECT_EQ(map().LoadLevel(3), 1);
    EXPECT_EQ(game().Version, kSaveGameVersion);

    // Cut short, a count beyond the list, an unknown type code: refused, nothing changes.
    Army* present = AddArmy(2, 2, 1);
    const int32_t before = list().Count();
    const std::string damaged[] = {
        std::string("\x01\0\0\0\0\0\0\0\x05", 9),
        std::string("\xff\xff\xff\x7f", 4),
        std::string("\x01\0\0\0\x06\0\0\0", 8) + std::string(28, '\0'),
        std::string("\x01\0", 2),
    };
    for (const std::string& bytes : damaged) {
        temp_.Write("QORD0003.TMP", bytes);
        game().Version = 40;
        EXPECT_EQ(map().LoadLevel(3), 0) << bytes.size();
        EXPECT_EQ(list().Count(), before);
        EXPECT_EQ(map().ChainHead(Loc(2, 2)), present);
        EXPECT_EQ(game().Version, 40);
    }
}

// ---------------------------------------------------------------- the dungeon's level files

TEST_F(TacticalMapTest, DungeonLevelFilesForThePlaceAndItsHeldOrConqueredLevels) {
    // Files of an earlier dungeon, in either case.
    temp_.Write("qord0008.tmp", "old");
    temp_.Write("QORD0099.TMP", "old");
    temp_.Write("other.tmp", "keep");

    map().WriteDungeonLevelFiles(12345);  // no such place: only the old files go
    EXPECT_FALSE(Exists("qord0008.tmp"));
    EXPECT_FALSE(Exists("QORD0099.TMP"));
    EXPECT_TRUE(Exists("other.tmp"));

    Tree* place = Add<Tree>(4, 4);
    place->procedure_id = 5;
    auto level = [&](int32_t id, int32_t flags, int32_t army_owner) {
        DungeonLevel l;
        l.level_id = id;
        l.flags = flags;
        if (army_owner >= 0) l.army = std::make_unique<Army>(army_owner);
        place->levels.push_back(std::move(l));
    };
    level(6, 0, 3);                 // held
    level(7, kLevelConquered, -1);  // conquered and empty
    level(8, 0, -1);                // neither
    level(9, kLevelConquered, 4);   // conquered, held again
    temp_.Write("QORD0008.TMP", "stale");

    map().WriteDungeonLevelFiles(place->id);
    const std::string zero(4, '\0');
    EXPECT_EQ(FileBytes("QORD0005.TMP"), zero);  // the place without its occupant
    EXPECT_EQ(FileBytes("QORD0007.TMP"), zero + zero);
    EXPECT_FALSE(Exists("QORD0008.TMP"));
    for (auto [name, owner] : {std::pair{"QORD0006.TMP", 3}, std::pair{"QORD0009.TMP", 4}}) {
        const std::string bytes = FileBytes(name);
        RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        int32_t count = 0, type = -1;
        Army a;
        ASSERT_TRUE(in.ReadI32(&count) && in.ReadI32(&type)) << name;
        EXPECT_EQ(count, 1) << name;
        EXPECT_EQ(type, kSpriteArmy) << name;
        EXPECT_EQ(a.Load(in), 1) << name;
        EXPECT_EQ(a.owner, owner) << name;
        EXPECT_EQ(in.remaining(), 0u) << name;
    }

    // With its occupant the place's own file holds it; the level files read back.
    place->occupant = std::make_unique<Army>(2);
    map().WriteDungeonLevelFiles(place->id);
    EXPECT_EQ(FileBytes("QORD0005.TMP").substr(0, 8), std::string("\x01\0\0\0\0\0\0\0", 8));
    for (int32_t id : {5, 6, 7, 9}) EXPECT_EQ(map().LoadLevel(id), 1) << id;
}

// ---------------------------------------------------------------- retreat areas

class RetreatAreaTest : public TacticalMapTest {
protected:
    static constexpr int32_t kSize = 32;
    RetreatAreaTest() {
        EXPECT_EQ(map().Create(kSize, kSize, true), 1);
        OpenGround();
        combat_->SetCombatKind(kCombatOpenField);
        game().CombatRetreatRadius = 8;
        SideWith(0, 1, {kLandType});
        SideWith(1, 2, {kLandType});
    }
    void SideWith(int side, int32_t owner, std::initializer_list<int32_t> types, int32_t facing = 0) {
        Army* record = armies_->FixedArmy(side);
        record->owner = owner;
        record->facing = facing;
        record->Clear();
        int32_t serial = 0;
        for (int32_t t : types) record->AddUnit(UnitOf(t, serial++));
    }
};

TEST_F(RetreatAreaTest, OpenFieldAreaFollowsTheAttackersFacing) {
    struct Case {
        int32_t facing;
        int32_t x0, x1, y0, y1;  // of a 32 x 32 map with radius 8: centre 16, 16
    };
    const Case cases[] = {
        {0, 0, 8, 13, 19},   {4, 0, 8, 13, 19},   {1, 8, 11, 8, 11},   {5, 8, 11, 8, 11},
        {2, 13, 19, 0, 8},   {6, 13, 19, 0, 8},   {3, 8, 11, 21, 24},  {7, 8, 11, 21, 24},
    };
    for (const Case& c : cases) {
        OpenGround();
        armies_->FixedArmy(0)->facing = c.facing;
        map().SetUpRetreatAreas();
        EXPECT_EQ(Marked(kLocRetreatAttacker), RectOf(c.x0, c.x1, c.y0, c.y1)) << c.facing;
        EXPECT_EQ(Marked(kLocRetreatDefender), RectOf(c.x0, c.x1, c.y0, c.y1)) << c.facing;
    }
    OpenGround();
    armies_->FixedArmy(0)->facing = 8;
    map().SetUpRetreatAreas();
    EXPECT_TRUE(Marked(kLocRetreatAttacker | kLocRetreatDefender).empty());
}

TEST_F(RetreatAreaTest, EachSideRetreatsByTheWayItsUnitsMove) {
    // The west half is water, the east half land; every location admits air.
    for (int32_t l = 0; l < map().LocationCount(); ++l)
        map().Flags(l) = (l % kSize < kSize / 2 ? kMoveWater : kMoveLand) | kMoveAir;
    const std::vector<int32_t> rect = RectOf(13, 19, 0, 8);  // facing 2
    auto part = [&](uint32_t classes) {
        std::vector<int32_t> out;
        for (int32_t l : rect)
            if (map().Flags(l) & classes) out.push_back(l);
        return out;
    };
    struct Case {
        std::initializer_list<int32_t> units;
        uint32_t area;  // the classes whose locations the side marks
    };
    const Case cases[] = {
        {{kShipType, kLandType}, kMoveWater},  // with ships: water only
        {{kWaterType}, kMoveWater},
        {{kWaterType, kLandType}, kMoveWater | kMoveLand},
        {{kLandType}, kMoveLand},
        {{kFlierType}, kMoveAir},
        {{}, kMoveAir},
    };
    for (const Case& c : cases) {
        for (int32_t l = 0; l < map().LocationCount(); ++l) map().Flags(l) &= ~(kLocRetreatAttacker | kLocRetreatDefender);
        SideWith(0, 1, c.units, 2);
        SideWith(1, 2, {kFlierType});
        map().SetUpRetreatAreas();
        EXPECT_EQ(Marked(kLocRetreatAttacker), part(c.area)) << c.area;
        EXPECT_EQ(Marked(kLocRetreatDefender), rect) << c.area;
    }
}

// A land area is kept to the land its side's first land army stands on.
TEST_F(RetreatAreaTest, LandAreaIsConnectedToTheSidesFirstLandArmy) {
    // Land, with seas in columns 4 and 12: columns 5..11 are an island, the rest (wrapping
    // round) another.
    for (int32_t l = 0; l < map().LocationCount(); ++l)
        map().Flags(l) = (l % kSize == 4 || l % kSize == 12 ? kMoveWater : kMoveLand) | kMoveAir;
    world_->geography().Reset();
    SideWith(0, 1, {kLandType}, 0);
    SideWith(1, 2, {kLandType}, 0);
    AddArmy(2, 16, 1)->AddUnit(UnitOf(kLandType, 1));
    AddArmy(6, 16, 2)->AddUnit(UnitOf(kLandType, 2));
    map().SetUpRetreatAreas();
    // Facing 0: columns 0..8, rows 13..19.
    EXPECT_EQ(Marked(kLocRetreatAttacker), RectOf(0, 3, 13, 19));
    std::vector<int32_t> east = RectOf(5, 8, 13, 19);
    EXPECT_EQ(Marked(kLocRetreatDefender), east);
}

TEST_F(RetreatAreaTest, NothingChangesOnceBothAreasExist) {
    map().Flags(3) |= kLocRetreatAttacker;
    map().Flags(5) |= kLocRetreatDefender;
    map().SetUpRetreatAreas();
    EXPECT_EQ(Marked(kLocRetreatAttacker), std::vector<int32_t>{3});
    EXPECT_EQ(Marked(kLocRetreatDefender), std::vector<int32_t>{5});
}

TEST_F(RetreatAreaTest, SiegeAreasFollowTheFrontWall) {
    ASSERT_EQ(map().Create(48, 48, true), 1);
    OpenGround();
    combat_->SetCombatKind(kCombatCitySiege);
    struct Case {
        int32_t wall;
        std::array<int32_t, 4> attacker, defender;
    };
    const Case cases[] = {
        {0, {0, 6, 20, 28}, {42, 47, 20, 28}},  {7, {0, 6, 20, 28}, {42, 47, 20, 28}},
        {1, {20, 28, 0, 6}, {20, 28, 42, 47}},  {2, {20, 28, 0, 6}, {20, 28, 42, 47}},
        {3, {42, 47, 20, 28}, {0, 6, 20, 28}},  {4, {42, 47, 20, 28}, {0, 6, 20, 28}},
        {5, {20, 28, 42, 47}, {20, 28, 0, 6}},  {6, {20, 28, 42, 47}, {20, 28, 0, 6}},
    };
    for (const Case& c : cases) {
        OpenGround();
        combat_->front_wall_direction = c.wall;
        map().SetUpRetreatAreas();
        const auto& a = c.attacker;
        const auto& d = c.defender;
        EXPECT_EQ(Marked(kLocRetreatAttacker), RectOf(a[0], a[1], a[2], a[3])) << c.wall;
        EXPECT_EQ(Marked(kLocRetreatDefender), RectOf(d[0], d[1], d[2], d[3])) << c.wall;
    }
}

TEST_F(RetreatAreaTest, DungeonSidesShareAnAreaOrTheFirstArmysFacing) {
    combat_->SetCombatKind(kCombatDungeon);
    // Only the attacker's area: the defender retreats there too, and the other way round.
    map().Flags(40) |= kLocRetreatAttacker;
    map().SetUpRetreatAreas();
    EXPECT_EQ(Marked(kLocRetreatDefender), std::vector<int32_t>{40});
    OpenGround();
    map().Flags(41) |= kLocRetreatDefender;
    map().SetUpRetreatAreas();
    EXPECT_EQ(Marked(kLocRetreatAttacker), std::vector<int32_t>{41});

    // Neither: the defender's first army's facing, else the attacker's.
    OpenGround();
    AddArmy(20, 20, 1)->facing = 2;
    map().SetUpRetreatAreas();
    EXPECT_EQ(Marked(kLocRetreatAttacker), RectOf(13, 19, 0, 8));
    EXPECT_EQ(Marked(kLocRetreatDefender), RectOf(13, 19, 0, 8));
    OpenGround();
    AddArmy(21, 21, 2)->facing = 1;
    map().SetUpRetreatAreas();
    EXPECT_EQ(Marked(kLocRetreatAttacker), RectOf(8, 11, 8, 11));
}

TEST_F(RetreatAreaTest, FirstArmyLookupsByOwnerAndClass) {
    EXPECT_EQ(map().FirstArmyFacing(1), -1);
    EXPECT_EQ(map().FirstArmyLocationOfClass(1, kMoveLand), -1);
    Army* ship = AddArmy(2, 2, 1);
    ship->facing = 6;
    ship->AddUnit(UnitOf(kShipType, 1));
    Army* foot = AddArmy(3, 3, 1);
    foot->facing = 3;
    foot->AddUnit(UnitOf(kLandType, 2));
    AddArmy(4, 4, 2)->AddUnit(UnitOf(kFlierType, 3));
    EXPECT_EQ(map().FirstArmyFacing(1), 6);
    EXPECT_EQ(map().FirstArmyLocationOfClass(1, kMoveWater), ship->location);
    EXPECT_EQ(map().FirstArmyLocationOfClass(1, kMoveLand), foot->location);
    EXPECT_EQ(map().FirstArmyLocationOfClass(1, kMoveAir), -1);
    EXPECT_EQ(map().FirstArmyLocationOfClass(2, kMoveAir), Loc(4, 4));
}

// ---------------------------------------------------------------- flee marks and darkness

TEST_F(TacticalMapTest, FleeMarksStandAtTheCentresOfTheAreas) {
    SetSide(0, 400, 1);
    SetSide(1, 401, 15);
    game().Players[1].faith = 3;
    // Attacker: columns 0..3 of row 2 (mean column 1); defender: (10, 4) and (13, 9).
    for (int32_t x = 0; x < 4; ++x) map().Flags(Loc(x, 2)) |= kLocRetreatAttacker;
    map().Flags(Loc(10, 4)) |= kLocRetreatDefender;
    map().Flags(Loc(13, 9)) |= kLocRetreatDefender;
    map().AddFleeMarks();
    std::vector<int32_t> marks;
    for (int32_t id = list().NextIdOfType(-1, kSpriteFleeMark); id >= 0; id = list().NextIdOfType(id, kSpriteFleeMark)) {
        Sprite* s = list().GetSprite(id);
        marks.push_back(s->location);
        for (Sprite* p = map().ChainHead(s->location); p; p = p->next) EXPECT_NE(p, s);
    }
    EXPECT_EQ(marks, (std::vector<int32_t>{Loc(1, 2), Loc(11, 6)}));
}

TEST_F(TacticalMapTest, FleeMarksOnOneCentreStandApart) {
    SetSide(0, 400, 1);
    SetSide(1, 401, 2);
    for (int32_t x : {5, kWidth - 1}) {
        list().Clear();
        for (int32_t l = 0; l < map().LocationCount(); ++l) map().Flags(l) = 0;
        map().Flags(Loc(x, 3)) |= kLocRetreatAttacker | kLocRetreatDefender;
        map().AddFleeMarks();
        const int32_t a = list().NextIdOfType(-1, kSpriteFleeMark);
        const int32_t d = list().NextIdOfType(a, kSpriteFleeMark);
        ASSERT_GE(d, 0);
        EXPECT_EQ(list().GetSprite(a)->location, Loc(x, 3));
        EXPECT_EQ(list().GetSprite(d)->location, map().LocationIndex(x + 1, 3)) << x;  // east, wrapping
    }
    // Without an area there is no mark.
    list().Clear();
    for (int32_t l = 0; l < map().LocationCount(); ++l) map().Flags(l) = 0;
    map().AddFleeMarks();
    EXPECT_EQ(list().Count(), 0);
}

TEST_F(TacticalMapTest, GroundOutsideTheRoundAreaIsDarkAndMayBeBlocked) {
    combat_->SetCombatKind(kCombatOpenField);
    game().CombatRetreatRadius = 4;
    map().unseen_darkness = 63;
    for (MapCell& c : map().Cells()) c.shade = 0;
    for (bool block : {false, true}) {
        for (int32_t l = 0; l < map().LocationCount(); ++l) map().Flags(l) = 0;
        map().DarkenOutsideRadius(block);
        for (int32_t l = 0; l < map().LocationCount(); ++l) {
            const int32_t dx = l % kWidth - kWidth / 2, dy = l / kWidth - kHeight / 2;
            const bool outside = 16 < dx * dx + dy * dy;
            EXPECT_EQ(map().Cells()[size_t(l)].shade, outside ? 63 : 0) << l;
            EXPECT_EQ((map().Flags(l) & kLocBlocked) != 0, outside && block) << l;
        }
    }
    // A siege map keeps its ground.
    for (MapCell& c : map().Cells()) c.shade = 0;
    combat_->SetCombatKind(kCombatCitySiege);
    map().DarkenOutsideRadius(true);
    for (int32_t l = 0; l < map().LocationCount(); ++l) EXPECT_EQ(map().Cells()[size_t(l)].shade, 0);
}

// ---------------------------------------------------------------- operators

class TacticalOperatorsTest : public TacticalMapTest {
protected:
    TacticalOperatorsTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops_, std::span<const ConstantEntry>{}));
        runner_.Attach(*app_.interpreter);
    }
    std::string Run(std::string_view text) { return runner_.RunForTypes(text); }
    std::vector<OperatorEntry> ops_{TacticalMapOperators().begin(), TacticalMapOperators().end()};
    testing::ScriptRunner runner_{temp_ / "out.log"};
};

TEST_F(TacticalOperatorsTest, LevelsAreSavedRecordedAndLoaded) {
    game().ResetLevelExploredTable();
    const std::pair<const char*, const char*> cases[] = {
        {"65535 savelevel", ""},  // no level: nothing pushed, nothing written
        {"1 setmultilevelconquered 7 savelevel", "int:-1"},
        {"0 setmultilevelconquered 8 savelevel", "int:-1"},
        {"8 loadlevel", "int:-1"},
        {"4 loadlevel", "int:0"},
        {"-1 loadlevel", "int:0 | loadlevel : no procID"},
        {"/x savelevel", " | savelevel : Invalid Operand Type"},
    };
    for (const auto& [text, result] : cases) EXPECT_EQ(Run(text), result) << text;
    EXPECT_FALSE(Exists("QORD65535.TMP"));
    EXPECT_TRUE(Exists("QORD0007.TMP"));
    EXPECT_EQ(game().LevelIds[0], 7);
    EXPECT_EQ(game().LevelStatus[0], 1);
    EXPECT_EQ(game().LevelIds[1], 8);
    EXPECT_EQ(game().LevelStatus[1], 0);
    EXPECT_EQ(game().LevelIds[2], -1);
}

TEST_F(TacticalOperatorsTest, ThePlaceholderProcedureRunsAfterALevelOrTheSnapshotIsLoaded) {
    for (const OperatorEntry& e : ArmySelectionOperators())
        if (std::string_view(e.name) == "setarmyplaceholderproc") ops_.push_back(e);
    app_.AdoptInterpreter(std::make_unique<Interpreter>(ops_, std::span<const ConstantEntry>{}));
    runner_.Attach(*app_.interpreter);
    game().ResetLevelExploredTable();
    map().sub_area_width = map().sub_area_height = kWidth;
    ASSERT_EQ(map().SaveCombatSnapshot(), 1);
    const std::pair<const char*, const char*> cases[] = {
        {"7 savelevel pop 7 loadlevel", "int:-1"},  // no procedure yet
        {"{ 5 } setarmyplaceholderproc 7 loadlevel", "int:5 int:-1"},
        {"4 loadlevel", "int:0"},  // no file: nothing was loaded
    };
    for (const auto& [text, result] : cases) EXPECT_EQ(Run(text), result) << text;
    Interpreter& in = *app_.interpreter;
    in.ClearStack();
    EXPECT_EQ(map().LoadCombatSnapshot(true), 1);
    int32_t pushed = 0;
    ASSERT_EQ(in.Count(), 1);
    EXPECT_TRUE(in.PopInt(&pushed));
    EXPECT_EQ(pushed, 5);
}

TEST_F(TacticalOperatorsTest, RetreatKelsAreKeptDownToABadOperand) {
    EXPECT_EQ(Run("10 11 12 13 14 15 16 17 18 setmapretreatkel"), "");
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(combat_->FleeMarkKel(i), 10 + i);
    EXPECT_EQ(Run("/x 21 22 23 24 25 26 27 28 setmapretreatkel"),  " | setmapretreatkel : Invalid Operand Type");
    EXPECT_EQ(combat_->FleeMarkKel(0), 10);
    EXPECT_EQ(combat_->FleeMarkKel(1), 21);
    EXPECT_EQ(combat_->FleeMarkKel(8), 28);
}

TEST(LevelExploredTable, StoresByIdThenInTheFirstFreeEntry) {
    App app;
    Game& g = app.game;
    g.ResetLevelExploredTable();
    g.SetLevelExplored(5, 1);
    g.SetLevelExplored(6, 0);
    g.SetLevelExplored(5 + 0x10000, 2);  // the same id as a 16-bit number
    EXPECT_EQ(g.LevelStatus[0], 2);
    EXPECT_EQ(g.LevelIds[1], 6);
    for (int32_t id = 10; id < 20; ++id) g.SetLevelExplored(id, 1);
    EXPECT_EQ(g.LevelIds[9], 17);  // full: the rest are not kept
    g.ResetLevelExploredTable();
    EXPECT_EQ(g.LevelIds[0], -1);
    EXPECT_EQ(g.LevelStatus[0], 0);
}

}  // namespace
}  // namespace qorse
