// Sprite files: round trips through the type factory, the exact framing, and the files that
// are refused whole (truncated, unknown type, count beyond the capacity, location off the
// map), leaving the world as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/file_progress.h"
#include "world_fixture.h"

namespace qorse {
namespace {

using testing::WorldTest;

class SpriteFileTest : public WorldTest {
protected:
    std::vector<uint8_t> SaveList() {
        RecordWriter w;
        EXPECT_EQ(list().Save(w), 1);
        return w.Take();
    }
    // What a failed read must leave alone: every record, and every chain.
    std::vector<uint8_t> Snapshot() {
        std::vector<uint8_t> s = SaveList();
        for (int32_t loc = 0; loc < map().LocationCount(); ++loc)
            for (Sprite* p = map().ChainHead(loc); p; p = p->next) {
                s.push_back(static_cast<uint8_t>(loc));
                s.push_back(static_cast<uint8_t>(p->id));
            }
        return s;
    }
    int Load(const std::vector<uint8_t>& bytes, bool append = false) {
        RecordReader r(bytes);
        return list().Load(r, append, nullptr);
    }
    // One of each kind the factory makes.
    void Populate() {
        Army* a = AddArmy(1, 1, 3);
        a->flags |= kArmyLongMove;
        a->pending_action = 2;
        auto* b = new Building();
        b->block.owner = 1;
        b->id = 230;
        map().AddSprite(b, Loc(2, 2));
        City* c = Add<City>(3, 3);
        c->owner = 2;
        c->faith = 5;
        Follower* f = Follower::Create();
        f->leader_key = 9;
        f->second_key = 4;
        map().AddSprite(f, Loc(1, 1));
        Add<SpellEffect>(4, 4);
        Add<Missile>(5, 5)->repeat_countdown = 17;
    }
};

TEST_F(SpriteFileTest, EveryKindRoundTripsThroughTheFactory) {
    Populate();
    const std::vector<uint8_t> saved = SaveList();
    // The count, then the type code in front of the first record's base (whose type it
    // repeats), in id order from the first sprite id.
    ASSERT_GE(saved.size(), 12u);
    EXPECT_EQ(saved[0], 6);
    EXPECT_EQ(saved[4], kSpriteArmy);
    EXPECT_EQ(saved[8], kSpriteArmy);
    EXPECT_EQ(saved[24], 200);  // its id

    ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
    game().FreeRemovedSprites();
    ASSERT_EQ(list().Count(), 0);
    ASSERT_EQ(Load(saved), 1) << list().LastLoadError();
    EXPECT_EQ(SaveList(), saved);

    auto* a = static_cast<Army*>(game().FindSprite(200, kSpriteArmy));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->owner, 3);
    EXPECT_EQ(a->pending_action, 2);
    EXPECT_EQ(map().ArmyAt(Loc(1, 1)), a);
    auto* b = static_cast<Building*>(game().FindSprite(230, kSpriteBuilding));
    ASSERT_NE(b, nullptr);  // ids survive the file
    EXPECT_EQ(map().ChainHead(Loc(2, 2)), b);
    auto* c = game().FindCity(201, kFindSprite);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->faith, 5);
    EXPECT_EQ(list().FindFollower(9, 4)->location, Loc(1, 1));
    EXPECT_EQ(game().FindSprite(204, kSpriteMissile)->repeat_countdown, 17);
    EXPECT_EQ(static_cast<int32_t>(list().DrawList().size()), 6);
    EXPECT_FALSE(list().Loading());
}

TEST_F(SpriteFileTest, AnEmptyFileClearsUnlessAppending) {
    Populate();
    const std::vector<uint8_t> empty = {0, 0, 0, 0};
    EXPECT_EQ(Load(empty, true), 1);
    EXPECT_EQ(list().Count(), 6);
    EXPECT_EQ(Load(empty), 1);
    EXPECT_EQ(list().Count(), 0);
    EXPECT_FALSE(map().IsOccupied(Loc(1, 1)));
    EXPECT_NE(list().GetSprite(0), nullptr);  // the path balls stay
}

// A long list moves the file-progress display on while it is read, every eighth record.
TEST_F(SpriteFileTest, ReadingALongListReportsItsProgress) {
    for (int32_t i = 0; i < 32; ++i) Add<SpellEffect>(i % 8, i / 8);
    const std::vector<uint8_t> bytes = SaveList();
    FileProgress progress(game());
    progress.Start(static_cast<int64_t>(bytes.size()));
    ASSERT_EQ(Load(bytes), 1);
    // The 24th record ends about three quarters in.
    EXPECT_GE(progress.last_percent(), 68);
    EXPECT_LT(progress.last_percent(), 99);
}

TEST_F(SpriteFileTest, AppendingKeepsWhatIsThereAndMovesClashingIds) {
    Add<SpellEffect>(0, 0);
    const std::vector<uint8_t> one = SaveList();
    ASSERT_EQ(Load(one, true), 1);
    EXPECT_EQ(list().Count(), 2);
    EXPECT_EQ(list().GetSprite(201)->type, kSpriteSpellEffect);
}

TEST_F(SpriteFileTest, FleeMarksAreNeitherWrittenNorKept) {
    auto* mark = new Sprite();
    mark->type = kSpriteFleeMark;
    ASSERT_GE(map().AddSprite(mark, 0), 0);
    Add<SpellEffect>(1, 0);
    std::vector<uint8_t> saved = SaveList();
    EXPECT_EQ(saved[0], 1);
    // A file written before flee marks were skipped still reads: the mark is dropped.
    RecordWriter w;
    w.WriteI32(2);
    w.WriteI32(kSpriteFleeMark);
    mark->Save(w);
    w.WriteBytes(std::span(saved).subspan(4));
    ASSERT_EQ(Load(w.bytes()), 1) << list().LastLoadError();
    EXPECT_EQ(list().Count(), 1);
    EXPECT_EQ(list().GetSprite(201)->type, kSpriteSpellEffect);
}

TEST_F(SpriteFileTest, CombatRecordsFollowTheSprites) {
    Add<SpellEffect>(0, 0);
    RecordWriter w;
    list().Save(w);
    std::vector<uint8_t> bytes = w.Take();
    for (int i = 0; i < 2 * kCombatRecordSize; ++i) bytes.push_back(static_cast<uint8_t>(i));
    std::array<CombatRecord, 2> records{};
    RecordReader r(bytes);
    ASSERT_EQ(list().Load(r, false, &records), 1);
    EXPECT_EQ(records[0][1], 1);
    EXPECT_EQ(records[1][0], 180);
    EXPECT_EQ(r.remaining(), 0u);
    bytes.pop_back();
    RecordReader short_reader(bytes);
    EXPECT_EQ(list().Load(short_reader, false, &records), 0);
}

TEST_F(SpriteFileTest, EveryTruncationIsRefusedWhole) {
    Populate();
    const std::vector<uint8_t> saved = SaveList();
    Add<SpellEffect>(9, 9);  // the world a bad file must leave as it is
    const std::vector<uint8_t> before = Snapshot();
    for (size_t n = 0; n < saved.size(); ++n) {
        std::vector<uint8_t> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_EQ(Load(cut), 0) << n;
        ASSERT_EQ(Load(cut, true), 0) << n;
        ASSERT_EQ(Snapshot(), before) << n;
    }
}

struct BadFile {
    const char* what;
    size_t offset;  // where the int32 is replaced
    int32_t value;
};

TEST_F(SpriteFileTest, BadFieldsAreRefusedAndChangeNothing) {
    Populate();
    const std::vector<uint8_t> saved = SaveList();  // first record: army at offset 4
    const int32_t capacity = list().Capacity() - list().Reserved();
    const BadFile cases[] = {
        {"a count beyond the capacity", 0, capacity + 1},
        {"a negative count", 0, -1},
        {"a reserved type code", 4, kSpriteArtifact},
        {"an unused type code", 4, kSpriteUnused},
        {"a code past the table", 4, 11},
        {"a negative code", 4, -1},
        {"a kind nobody registered", 4, kSpriteTree},
        {"a record of another type", 8, kSpriteCity},
        {"a location past the map", 12, kWidth * kHeight},
        {"a negative location", 12, -2},
        {"an owner that is no player", 36, 16},
    };
    const std::vector<uint8_t> before = Snapshot();
    for (const BadFile& c : cases) {
        std::vector<uint8_t> bad = saved;
        for (int i = 0; i < 4; ++i)
            bad[c.offset + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
        EXPECT_EQ(Load(bad), 0) << c.what;
        EXPECT_FALSE(list().LastLoadError().empty()) << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
    }
    // A count that fits the capacity but not the free slots of an append.
    RecordWriter w;
    w.WriteI32(capacity - 5);
    for (int32_t i = 0; i < capacity - 5; ++i) {
        SpellEffect e;
        e.location = 0;
        w.WriteI32(kSpriteSpellEffect);
        e.Save(w);
    }
    EXPECT_EQ(Load(w.bytes(), true), 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Load(w.bytes(), false), 1);
    EXPECT_EQ(list().Count(), capacity - 5);
}

TEST_F(SpriteFileTest, TacticalReadsDeployNothingOfTheBaseAndRefuseBadFiles) {
    Populate();
    const std::vector<uint8_t> saved = SaveList();
    const int32_t followers = Follower::LiveCount();
    std::vector<uint8_t> bad = saved;
    bad[4] = 6;
    RecordReader rb(bad);
    EXPECT_EQ(list().LoadOntoTacticalMap(rb, false), 0);
    EXPECT_EQ(list().Count(), 6);
    // The stand-in classes deploy nothing: each object read is only the vessel of its record.
    RecordReader r(saved);
    EXPECT_EQ(list().LoadOntoTacticalMap(r, false), 1);
    EXPECT_EQ(r.remaining(), 0u);
    game().FreeRemovedSprites();
    EXPECT_EQ(list().Count(), 0);
    EXPECT_EQ(Follower::LiveCount(), followers - 1);
}

}  // namespace
}  // namespace qorse
