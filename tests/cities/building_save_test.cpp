// The building's saved record: every field and a garrison come back through the sprite list
// file and the save game byte for byte, older versions load with their defaults, and damaged
// records are refused whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "building_fixture.h"
#include "messages/message_types.h"

namespace qorse {
namespace {

using testing::BuildingTest;
using Bytes = std::vector<uint8_t>;

// Offsets in a building's record (after the sprite file's type code).
constexpr size_t kBlockLengthAt = 24;
constexpr size_t kOwnerAt = 28;
constexpr size_t kArmyFlagAt = 100;
constexpr size_t kArmyAt = 104;

void PutI32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

class BuildingSaveTest : public BuildingTest {
protected:
    BuildingSaveTest() {
        DefineUnitTypes(2);
        b_ = AddBuildingAt(5, 6, 3, kBuildingLibrary, 2, 210, 6);
        BuildingBlock& k = b_->block;
        k.action = 3;
        k.reserved5 = 0xa5;
        k.reserved6 = 0x1234;
        k.race = -2;
        k.reserved24 = 24;
        k.initiates = 1;
        k.gold = 2;
        k.food = 3;
        k.crystals = 4;
        k.capitol1 = 211;
        k.capitol2 = 212;
        k.research_line = 9;
        k.research = 77;
        k.reserved64 = -64;
        b_->info_index = 5;  // kept as stored, not looked up again
        b_->experience = 1000;
        b_->flags = 0x40;
        b_->garrison = std::make_unique<Army>(3);
        for (int32_t t : {0, 1}) {
            Unit u;
            u.type = t;
            u.unique_id = 70 + t;
            b_->garrison->AddUnit(u);
        }
        b_->garrison->facing = 6;
        // Found once under its container's id, as the game finds it: it takes the building's
        // owner, location and id.
        EXPECT_EQ(game().FindArmy(b_->id, kFindWriteScope), b_->garrison.get());
    }
    Bytes SaveList() {
        RecordWriter w;
        EXPECT_EQ(map().sprites.Save(w), 1);
        return w.Take();
    }
    Bytes Record() {
        RecordWriter w;
        b_->Save(w);
        return w.Take();
    }
    // Reads the record into a fresh building of this game at the version.
    int LoadRecord(const Bytes& bytes, int32_t version, Building* into) {
        into->SetHome(world_);
        game().Version = version;
        RecordReader r(bytes);
        const int ok = into->Load(r);
        game().Version = 0;
        return ok && r.remaining() == 0 ? 1 : 0;
    }
    Building* b_;
};

TEST_F(BuildingSaveTest, TheRecordAndItsGarrisonRoundTripThroughTheSpriteFile) {
    const Bytes record = Record();
    ASSERT_GT(record.size(), kArmyAt);
    // The block follows its length word, field by field.
    EXPECT_EQ(record[kBlockLengthAt], 68);
    EXPECT_EQ(record[kOwnerAt], 3);
    EXPECT_EQ(record[kOwnerAt + 4], 3);     // action
    EXPECT_EQ(record[kOwnerAt + 5], 0xa5);  // reserved, written back as read
    EXPECT_EQ(record[kOwnerAt + 6], 0x34);
    EXPECT_EQ(record[kOwnerAt + 20], static_cast<uint8_t>(Loc(5, 6)));
    EXPECT_EQ(record[kArmyFlagAt], 1);
    EXPECT_EQ(record[record.size() - 4], 1000 & 0xff);

    const Bytes saved = SaveList();
    const int32_t id = b_->id;
    ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
    game().FreeRemovedSprites();
    RecordReader r(saved);
    ASSERT_EQ(map().sprites.Load(r, false, nullptr), 1) << map().sprites.LastLoadError();
    EXPECT_EQ(SaveList(), saved);
    Building* back = game().FindBuilding(id, kFindSprite);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->info_index, 5);
    EXPECT_EQ(back->experience, 1000);
    ASSERT_NE(back->garrison, nullptr);
    EXPECT_EQ(back->garrison->unit_count, 2);
    EXPECT_EQ(back->garrison->units[1].unique_id, 71);
    // The garrison is found under its container's id, with its owner.
    Army* found = game().FindArmy(id, kFindReadScope);
    EXPECT_EQ(found, back->garrison.get());
}

// The sprite section of a save game, from its tag to the next.
Bytes SpriteSection(const Bytes& save) {
    auto find = [&](std::string_view tag, size_t from) {
        for (size_t at = from; at + tag.size() <= save.size(); ++at)
            if (std::equal(tag.begin(), tag.end(), save.begin() + static_cast<std::ptrdiff_t>(at))) return at;
        return save.size();
    };
    const size_t start = find("LS_SPR_", 0);
    const size_t end = find("LS_", start + 7);
    return Bytes(save.begin() + static_cast<std::ptrdiff_t>(std::min(start, save.size())),
                 save.begin() + static_cast<std::ptrdiff_t>(end));
}

TEST_F(BuildingSaveTest, TheSaveGameKeepsItByteForByte) {
    RecordWriter first;
    game().WriteSaveGame(first);
    const Bytes saved = first.Take();
    ASSERT_EQ(game().ReadSaveGame(saved), 1);
    RecordWriter second;
    game().WriteSaveGame(second);
    const Bytes again = second.Take();
    // The map's movement flags are recomputed from the terrain on load; the sprites come
    // back as they were.
    EXPECT_EQ(again.size(), saved.size());
    ASSERT_GT(SpriteSection(saved).size(), 8u);
    const Bytes a = SpriteSection(again), b = SpriteSection(saved);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "sprite section byte " << i;
    Building* back = static_cast<Building*>(map().SpriteAt(Loc(5, 6), kSpriteBuilding));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->garrison, nullptr);
    EXPECT_EQ(back->garrison->facing, 6);
}

// Version 59 brought the army inside, version 90 the experience. (An army record has version
// gates of its own, so the older records here hold none.)
TEST_F(BuildingSaveTest, OlderVersionsLoadWithTheirDefaults) {
    const Bytes record = Record();
    const Bytes no_army(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(kArmyFlagAt));
    Bytes empty = no_army;
    for (int i = 0; i < 4; ++i) empty.push_back(0);  // no army inside, no experience
    Bytes with_experience = empty;
    for (uint8_t v : {0xe8, 0x03, 0x00, 0x00}) with_experience.push_back(v);  // 1000
    struct Case {
        int32_t version;
        const Bytes* bytes;
        bool army;
        int32_t experience;
    };
    for (const Case& c : {Case{58, &no_army, false, 0}, Case{59, &empty, false, 0}, Case{89, &empty, false, 0},
                          Case{90, &with_experience, false, 1000}, Case{111, &record, true, 1000}}) {
        SCOPED_TRACE(c.version);
        Building b;
        ASSERT_EQ(LoadRecord(*c.bytes, c.version, &b), 1);
        EXPECT_EQ(b.garrison != nullptr, c.army);
        EXPECT_EQ(b.experience, c.experience);
        EXPECT_EQ(b.block, b_->block);
    }
}

TEST_F(BuildingSaveTest, DamagedRecordsAreRefused) {
    const Bytes record = Record();
    // Every truncation.
    for (size_t n = 0; n < record.size(); ++n) {
        Building b;
        EXPECT_EQ(LoadRecord(Bytes(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n)), 111, &b), 0) << n;
    }
    // Bad lengths, owners, flags and counts.
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    };
    const Case cases[] = {
        {"block length 67", kBlockLengthAt, 67},
        {"block length 69", kBlockLengthAt, 69},
        {"owner 16", kOwnerAt, 16},
        {"owner -2", kOwnerAt, -2},
        {"army flag 2", kArmyFlagAt, 2},
        {"army flag -1", kArmyFlagAt, -1},
        {"unit count 16", kArmyAt + 32, 16},
        {"unit count -1", kArmyAt + 32, -1},
        {"another type", 0, kSpriteCity},
    };
    for (const Case& c : cases) {
        Bytes bad = record;
        PutI32(bad, c.at, c.value);
        Building b;
        EXPECT_EQ(LoadRecord(bad, 111, &b), 0) << c.what;
    }
    // A record with no army where one is announced.
    Bytes announced(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(kArmyAt));
    Building b;
    EXPECT_EQ(LoadRecord(announced, 58, &b), 0) << "trailing bytes at version 58 are not its record";
    EXPECT_EQ(LoadRecord(announced, 111, &b), 0);
}

// ADD_BUILDING carries the 68-byte block whole; a short payload is refused.
TEST_F(BuildingSaveTest, TheBlockTravelsWholeInAddBuilding) {
    AddBuildingMessage m{7, 8, b_->block};
    GameMessage msg = Encode(m);
    AddBuildingMessage back;
    ASSERT_TRUE(Decode(msg, &back));
    EXPECT_EQ(back, m);
    msg.set_used_length(kHeaderSize + 8 + 67);
    EXPECT_FALSE(Decode(msg, &back));
    SetCityBuildingMessage level{1, 2, 3, 4, 5};
    SetCityBuildingMessage level_back;
    ASSERT_TRUE(Decode(Encode(level), &level_back));
    EXPECT_EQ(level_back, level);
}

}  // namespace
}  // namespace qorse
