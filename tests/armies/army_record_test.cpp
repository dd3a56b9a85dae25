// The army's saved record with its units: byte-exact round trips of a whole army, through the
// record and through a sprite file; the layout of its fixed fields; records of older versions
// with the defaults of what they lack; and damaged records refused whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "army_fixture.h"
#include "support/log_reader.h"

namespace qorse::testing {
namespace {

int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                                uint32_t{b[at + 3]} << 24);
}

void PutI32(std::vector<uint8_t>* b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

class ArmyRecordTest : public ArmyTest {};

TEST_F(ArmyRecordTest, AWholeArmyRoundTripsByteForByteThroughItsRecordAndASpriteFile) {
    Army* a = FullArmy(2, 3);
    const std::vector<uint8_t> record = RecordOf(*a);

    // The fixed head: the sprite base, facing, owner, count and drawn unit, then the first
    // unit's 76-byte image.
    EXPECT_EQ(I32At(record, 0), kSpriteArmy);
    EXPECT_EQ(I32At(record, 16), a->id);
    EXPECT_EQ(I32At(record, 24), 6);
    EXPECT_EQ(I32At(record, 28), 2);
    EXPECT_EQ(I32At(record, 32), kMaxUnits);
    EXPECT_EQ(I32At(record, 36), 3);
    EXPECT_EQ(I32At(record, 40), kPlain);
    EXPECT_EQ(I32At(record, 40 + 32), a->units[0].unique_id);
    EXPECT_EQ(I32At(record, 40 + 72), a->units[0].cached_level);
    // The tail after the path: classes, countdowns, the 88-byte order, destination army and
    // event, six prisoner words, the mask and two bytes.
    const size_t tail = record.size() - (12 + 88 + 8 + 24 + 4 + 2);
    EXPECT_EQ(I32At(record, tail), 0xc0000);
    EXPECT_EQ(I32At(record, tail + 12), 8) << "the order's code";
    EXPECT_EQ(record[tail + 12 + 16], 0x15) << "its marks";
    EXPECT_EQ(I32At(record, tail + 100), 300);
    EXPECT_EQ(I32At(record, tail + 108), 250) << "the escort";
    EXPECT_EQ(I32At(record, tail + 132), 0x12345);
    EXPECT_EQ(record[record.size() - 2], 1);
    EXPECT_EQ(record[record.size() - 1], 2);
    EXPECT_EQ(I32At(record, tail - 4 - 5), 5) << "the path's five steps before the tail";
    EXPECT_EQ(record[tail - 1], 4 | kPathStepLast);

    // Into another army of the same game.
    {
        Army b;
        b.SetHome(armies_);
        RecordReader in(record);
        ASSERT_EQ(b.LoadRecord(in, kArmyWrittenVersion), 1);
        EXPECT_EQ(in.remaining(), 0u);
        EXPECT_EQ(RecordOf(b), record);
        EXPECT_EQ(b.PathSteps(), (std::vector<uint8_t>{2, 2, 3, 4, 4}));
        auto* wizard = dynamic_cast<WizardExtension*>(b.units[1].extension);
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->mana, 30);
        EXPECT_EQ(wizard->portrait, 6);
        EXPECT_TRUE(b.units[2].IsLeader());
        EXPECT_EQ(b.units[5].OwnName(), "Champion 5");
        ASSERT_NE(b.units[4].Squad(), nullptr);
        EXPECT_EQ(b.units[4].Squad()->member_count, 3);
        EXPECT_EQ(CountUnitModifiers(b.units[4].Squad()->member_modifiers[2]), 1);
        EXPECT_EQ(CountArtifacts(b.units[2].artifacts), 2);
    }

    // Through a sprite file, with a second army and the world read back from it.
    FullArmy(7, 7, 3);
    const std::vector<uint8_t> file = SaveList();
    ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
    game().FreeRemovedSprites();
    EXPECT_EQ(armies_->paths.FreeBytes(), kArmyPathPoolSize) << "the freed armies gave their paths back";
    ASSERT_EQ(LoadList(file), 1) << list().LastLoadError();
    EXPECT_EQ(SaveList(), file);
    EXPECT_EQ(armies_->paths.FreeBytes(), kArmyPathPoolSize - 10);
}

TEST_F(ArmyRecordTest, ListsComeBackInTheirOrderAndTheUniqueIdCounterCatchesUp) {
    Army* a = AddArmy(1, 1);
    Unit u = NewUnit(*a, kPlain);
    u.unique_id = 77;
    for (int32_t id : {1, 2, 3}) {
        UnitModifier m;
        m.data_id = id;
        u.AddModifier(m, false);
    }
    a->AddUnit(u);
    const std::vector<uint8_t> file = SaveList();
    game().WorldUnitSerial = 5;
    ASSERT_EQ(LoadList(file), 1);
    auto* b = static_cast<Army*>(game().FindSprite(a->id, kSpriteArmy));
    ASSERT_NE(b, nullptr);
    std::vector<int32_t> order;
    for (const UnitModifier* m = b->units[0].modifiers; m; m = m->next) order.push_back(m->data_id);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 1})) << "pushed 1 2 3 at the head, saved and read in that order";
    EXPECT_EQ(game().WorldUnitSerial, 78);
}

// A unit saved with the re-register bit comes back as a new unit of the type the registry
// recorded for its old id.
TEST_F(ArmyRecordTest, AReRegisteredUnitGetsANewIdAndARegistryEntry) {
    Army* a = AddArmy(1, 1);
    Unit u = NewUnit(*a, kWarrior);
    const int32_t old_id = u.unique_id;
    u.flags |= kUnitReRegister;
    u.type = kPlain;  // changed since it was made: the registry still says warrior
    a->AddUnit(u);
    const std::vector<uint8_t> file = SaveList();
    const int32_t next = game().WorldUnitSerial;
    ASSERT_EQ(LoadList(file), 1);
    auto* b = static_cast<Army*>(game().FindSprite(a->id, kSpriteArmy));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->units[0].unique_id, next);
    EXPECT_EQ(b->units[0].flags & kUnitReRegister, 0u);
    EXPECT_EQ(b->units[0].type, kPlain);
    const UnitRegistry::Entry* e = armies_->unit_registry.Find(next);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ((*e)[UnitRegistry::kType], kWarrior);
    EXPECT_NE(armies_->unit_registry.Find(old_id), nullptr);
}

// ---------------------------------------------------------------- older versions

// An army record as a file of the version holds it: one warrior with its name in the
// champion record where the version keeps it there, the prisoner and stealth fields where
// the version has them.
std::vector<uint8_t> OldRecord(int32_t v) {
    RecordWriter w;
    w.WriteI32(1);  // one sprite
    w.WriteI32(kSpriteArmy);
    for (int32_t x : {kSpriteArmy, 3, -1, 2, 200}) w.WriteI32(x);
    w.WriteU32(0);  // flags
    w.WriteI32(5);  // facing
    w.WriteI32(1);  // owner
    w.WriteI32(1);  // units
    w.WriteI32(0);  // drawn unit
    // The unit's image, as long as the version's.
    RecordWriter img;
    for (int32_t x : {int32_t{kWarrior}, 9, 1, 2, 512}) img.WriteI32(x);
    img.WriteI32(1);  // an extension follows
    img.WriteI32(0);
    img.WriteI32(0);
    img.WriteI32(41);          // unique id
    img.WriteU32(0x1000004);   // flags
    img.WriteFixedString("Own name", 32);
    img.WriteI32(3);           // cached level
    const size_t length = v <= 71 ? 32 : v == 72 ? 36 : v <= 100 ? 40 : v <= 102 ? 72 : 76;
    w.WriteBytes(std::span<const uint8_t>(img.bytes().data(), length));
    w.WriteI32(kExtensionWarrior);
    w.WriteU32(kChampionHeir);
    if (v <= 70) w.WriteI32(0);
    w.WriteI32(kExtensionWarrior);
    if (v <= 100) w.WriteFixedString("Old name", 31);
    if (v < 62) w.WriteBytes(std::string_view("\0\0\0\0\0\0\0\0", 8));
    if (v >= 65 && v <= 71) w.WriteI32(0);
    if (v >= 65) w.WriteI32(12);  // portrait
    if (v < 60) w.WriteI32(0);
    w.WriteI32(0);  // modifiers
    if (v >= 62) w.WriteI32(0);  // artifacts
    for (int32_t x : {1, 8, 2, 30}) w.WriteI32(x);  // step progress, length, action, destination
    w.WriteI32(0);  // no path
    if (v < 63) w.WriteBytes(std::string_view("\1\1\1\1\2\2\2\2\3\3\3\3\4\4\4\4", 16));
    for (int32_t x : {0x40000, 4, 6}) w.WriteI32(x);
    Order order;
    order.code = 3;
    order.Save(w);
    if (v >= 51) w.WriteI32(260);
    if (v >= 56) w.WriteI32(11);
    if (v >= 61)
        for (int32_t x : {250, 251, 3, 1, 2, 3}) w.WriteI32(x);
    if (v >= 66) {
        if (v >= 93)
            w.WriteU32(0x10203);
        else
            w.WriteU8(0x03);
        w.WriteU8(1);
    }
    if (v >= 89 && v <= 91) w.WriteI32(1);
    if (v >= 106) w.WriteU8(2);
    return w.Take();
}

TEST_F(ArmyRecordTest, OlderVersionsLoadWithTheDefaultsOfWhatTheyLack) {
    struct Row {
        int32_t version;
        int32_t unique_id;
        uint32_t unit_flags;
        const char* name;
        int32_t level;
        int32_t portrait;
        int32_t destination_army, destination_event, escort;
        uint32_t hidden_from;
        uint8_t detected;
        bool paused;
        uint8_t turn_mark;
    };
    constexpr uint32_t kNew = kUnitConstructedFlags;
    const Row rows[] = {
        {50, -1, kNew, "Old name", -1, -1, -1, -1, -1, 0, 0, false, 0},
        {55, -1, kNew, "Old name", -1, -1, 260, -1, -1, 0, 0, false, 0},
        {60, -1, kNew, "Old name", -1, -1, 260, 11, -1, 0, 0, false, 0},
        {62, -1, kNew, "Old name", -1, -1, 260, 11, 250, 0, 0, false, 0},
        {66, -1, kNew, "Old name", -1, 12, 260, 11, 250, 0x03, 1, false, 0},
        {72, 41, kNew, "Old name", -1, 12, 260, 11, 250, 0x03, 1, false, 0},
        {73, 41, 0x1000004, "Old name", -1, 12, 260, 11, 250, 0x03, 1, false, 0},
        {90, 41, 0x1000004, "Old name", -1, 12, 260, 11, 250, 0x03, 1, true, 0},
        {92, 41, 0x1000004, "Old name", -1, 12, 260, 11, 250, 0x03, 1, false, 0},
        {93, 41, 0x1000004, "Old name", -1, 12, 260, 11, 250, 0x10203, 1, false, 0},
        {101, 41, 0x1000004, "Own name", -1, 12, 260, 11, 250, 0x10203, 1, false, 0},
        {103, 41, 0x1000004, "Own name", 3, 12, 260, 11, 250, 0x10203, 1, false, 0},
        {106, 41, 0x1000004, "Own name", 3, 12, 260, 11, 250, 0x10203, 1, false, 2},
        {111, 41, 0x1000004, "Own name", 3, 12, 260, 11, 250, 0x10203, 1, false, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        game().Version = r.version;
        const std::vector<uint8_t> file = OldRecord(r.version);
        RecordReader in(file);
        ASSERT_EQ(list().Load(in, false, nullptr), 1) << list().LastLoadError();
        EXPECT_EQ(in.remaining(), 0u);
        game().Version = 0;
        auto* a = static_cast<Army*>(game().FindSprite(200, kSpriteArmy));
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->unit_count, 1);
        const Unit& u = a->units[0];
        EXPECT_EQ(u.type, kWarrior);
        EXPECT_EQ(u.experience, 512);
        EXPECT_EQ(u.unique_id, r.unique_id);
        EXPECT_EQ(u.flags, r.unit_flags);
        EXPECT_EQ(u.OwnName(), r.name);
        EXPECT_EQ(u.cached_level, r.level);
        ASSERT_TRUE(u.HasChampionRecord());
        EXPECT_TRUE(u.IsHeir());
        EXPECT_EQ(u.extension->portrait, r.portrait);
        EXPECT_EQ(u.extension->spell_level, 1);
        EXPECT_EQ(a->facing, 5);
        EXPECT_EQ(a->destination, 30);
        EXPECT_EQ(a->movement_classes, 0x40000u);
        EXPECT_EQ(a->recovery_countdown, 6);
        EXPECT_EQ(a->order.code, 3);
        EXPECT_EQ(a->destination_army, r.destination_army);
        EXPECT_EQ(a->destination_event, r.destination_event);
        EXPECT_EQ(a->escort, r.escort);
        EXPECT_EQ(a->prisoner, r.escort < 0 ? -1 : 251);
        EXPECT_EQ(a->hidden_from, r.hidden_from);
        EXPECT_EQ(a->detected_in_combat, r.detected);
        EXPECT_EQ((a->flags & kArmyPaused) != 0, r.paused);
        EXPECT_EQ(a->prisoner_turn_mark, r.turn_mark);
    }
}

// Before version 85 a squad record holds six members, and its count is the number of
// leading members with hit points.
TEST_F(ArmyRecordTest, AnOldSquadCountsItsLeadingLivingMembers) {
    for (int32_t v : {84, 85}) {
        SCOPED_TRACE(v);
        RecordWriter w;
        w.WriteU32(0);
        w.WriteI32(kExtensionSquad);
        w.WriteFixedString("", 31);  // the champion name field of these versions
        w.WriteI32(-1);              // portrait
        int32_t members = v >= 85 ? 2 : 6;
        if (v >= 85) w.WriteI32(members);
        for (int32_t hp : {10, 7, 0, 5, 0, 0}) {
            if (members-- <= 0) break;
            w.WriteI32(hp);
            w.WriteI32(1);
            UnitModifier m;
            m.amount = hp;
            m.Save(w);
        }
        SquadExtension squad;
        RecordReader in(w.bytes());
        ASSERT_EQ(squad.Load(in, v, nullptr), 1);
        EXPECT_EQ(in.remaining(), 0u);
        EXPECT_EQ(squad.member_count, 2);
        EXPECT_EQ(squad.member_hit_points[3], v >= 85 ? 0 : 5) << "read, but past the count";
        ASSERT_NE(squad.member_modifiers[1], nullptr);
        EXPECT_EQ(squad.member_modifiers[1]->amount, 7);
    }
}

// ---------------------------------------------------------------- damaged records

// Every length through the first two units (every field of a champion's and a squad's
// record), then every third byte to the end.
TEST_F(ArmyRecordTest, ATruncatedFileIsRefusedWholeAtEveryLength) {
    FullArmy(2, 3);
    const std::vector<uint8_t> file = SaveList();
    const int32_t free_before = armies_->paths.FreeBytes();
    for (size_t n = 0; n < file.size(); n += n < 400 ? 1 : 3) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        DebugCapture quiet;
        ASSERT_EQ(LoadList(cut), 0) << n;
    }
    EXPECT_EQ(SaveList(), file) << "the world as it was";
    EXPECT_EQ(armies_->paths.FreeBytes(), free_before) << "no path of a refused record stays in the pool";
}

TEST_F(ArmyRecordTest, BadCountsAndFieldsAreRefused) {
    // A plain unit and a two-step path, so that every field sits at a known offset of the
    // file: the record starts at 8, its unit at 48, the unit's lists' counts at 124 and 128,
    // the path's count at 148 and its steps at 152.
    Army* a = AddArmy(1, 1);
    a->AddUnit(NewUnit(*a, kPlain));
    const uint8_t steps[] = {1, 2};
    ASSERT_TRUE(a->SetPath(steps));
    const std::vector<uint8_t> plain = SaveList();
    ASSERT_EQ(I32At(plain, 148), 2);
    // A wizard: its champion record's kind at 124 and the record's own at 132.
    ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
    Army* w = AddArmy(1, 1);
    w->AddUnit(NewUnit(*w, kWizard));
    const std::vector<uint8_t> wizard = SaveList();
    ASSERT_EQ(I32At(wizard, 124), kExtensionWizard);
    ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
    game().FreeRemovedSprites();
    const std::vector<uint8_t> before = SaveList();

    struct Case {
        const char* what;
        const std::vector<uint8_t>* file;
        size_t offset;
        int32_t value;
        bool byte = false;
    };
    const Case cases[] = {
        {"sixteen units", &plain, 40, 16},
        {"a negative unit count", &plain, 40, -1},
        {"a drawn unit past every slot", &plain, 44, 15},
        {"an owner that is no player", &plain, 36, 16},
        {"more modifiers than the file holds", &plain, 124, 0x40000000},
        {"a negative modifier count", &plain, 124, -1},
        {"more artifacts than the file holds", &plain, 128, 1000},
        {"a negative path", &plain, 148, -1},
        {"a path longer than the pool", &plain, 148, kArmyPathPoolSize + 1},
        {"a path byte that is no step", &plain, 152, 0x20, true},
        {"a last step before the end", &plain, 152, 1 | kPathStepLast, true},
        {"no last step at the end", &plain, 153, 2, true},
        {"an extension of no kind", &wizard, 124, 4},
        {"a champion record of another kind", &wizard, 132, kExtensionThief},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = *c.file;
        if (c.byte)
            bad[c.offset] = static_cast<uint8_t>(c.value);
        else
            PutI32(&bad, c.offset, c.value);
        DebugCapture debug;
        EXPECT_EQ(LoadList(bad), 0);
        EXPECT_FALSE(list().LastLoadError().empty());
        EXPECT_EQ(SaveList(), before);
        EXPECT_EQ(armies_->paths.FreeBytes(), kArmyPathPoolSize);
    }
    // Both files are sound as they are.
    EXPECT_EQ(LoadList(plain), 1);
    EXPECT_EQ(LoadList(wizard), 1);
}

// A path that does not fit into the pool leaves the army without one; the record is sound.
TEST_F(ArmyRecordTest, APathWithoutRoomInThePoolIsSkipped) {
    Army* a = AddArmy(1, 1);
    const uint8_t steps[] = {3, 3, 3};
    ASSERT_TRUE(a->SetPath(steps));
    const std::vector<uint8_t> file = SaveList();
    std::vector<uint8_t> fill(static_cast<size_t>(armies_->paths.FreeBytes()) - 1, 0);
    const int32_t hog = armies_->paths.Allocate(fill);
    ASSERT_GE(hog, 0);
    DebugCapture debug;
    ASSERT_EQ(LoadList(file), 1);
    EXPECT_NE(debug.Text().find("Out of ArmyPath space\r\n"), std::string::npos);
    auto* b = static_cast<Army*>(game().FindSprite(a->id, kSpriteArmy));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->path_position, -1);
    int32_t p = hog;
    armies_->paths.Release(&p);
}

}  // namespace
}  // namespace qorse::testing
