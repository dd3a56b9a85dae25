// Map files through `savemap` and `loadmap`, and the map's section of a save game: its
// version gates, the sections that are refused whole with their lines, the progress it
// reports, and a save onto a disk that fails.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/file_progress.h"
#include "platform/replace_file.h"
#include "support/log_reader.h"
#include "support/operator_tables.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/map_file.h"
#include "world_fixture.h"

namespace qorse {
namespace {

using testing::WorldTest;

class MapFileTest : public WorldTest {
protected:
    MapFileTest() {
        std::vector<OperatorEntry> ops = testing::OperatorsOf({MapFileOperators(), FileProgressOperators()});
        // A progress procedure may make a map of its own in the middle of a load.
        ops.push_back({"remap", [](Interpreter& i) { GameOf(i)->GetMap()->Create(5, 5, true); }});
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops, std::span<const ConstantEntry>{}));
        runner_.Attach(in());
    }
    ~MapFileTest() override { platform::SetFileWriterForTests(nullptr); }
    Interpreter& in() { return *app_.interpreter; }

    static std::vector<uint8_t> Block(const Map& m) {
        RecordWriter w;
        m.Save(w);
        return w.Take();
    }
    // The map's cells and flags, to tell that a refused load changed nothing.
    std::vector<uint8_t> Snapshot() {
        RecordWriter w;
        map().Save(w);
        map().SaveLocationFlags(w);
        return w.Take();
    }
    // A 4 x 3 map with a value of its own in every cell and flag word.
    void Fill(Map& m) {
        ASSERT_EQ(m.Create(4, 3, true), 1);
        for (int32_t i = 0; i < 12; ++i) {
            m.Cells()[static_cast<size_t>(i)] = MapCell{static_cast<int16_t>(i + 1), 7, 0.5f * i};
            m.Flags(i) = 0x100u + static_cast<uint32_t>(i);
        }
    }
    // The section as a writer of that format wrote it.
    static std::vector<uint8_t> Section(const Map& m, int32_t version, int32_t properties) {
        RecordWriter w;
        m.Save(w);
        if (version >= 50) m.SaveLocationFlags(w);
        if (version >= 100) w.WriteI32(properties);
        return w.Take();
    }

    testing::TempFolder dir_{"map_file", testing::TempFolder::kEnter};
    testing::ScriptRunner runner_{dir_ / "script.log"};
    testing::DebugCapture debug_;
};

TEST_F(MapFileTest, TheSectionOfEachFormatLoadsWithTheDefaultsOfWhatItLacks) {
    Map source;
    Fill(source);
    game().ScenarioProperties = 6;
    RecordWriter ours;
    // The section this program writes is the one of the current format, with the flag words
    // a load leaves: their movement classes and coasts worked out again.
    {
        Map& m = map();
        Fill(m);
        ASSERT_EQ(SaveMapSection(*WorldOf(game()), ours), 1);
        RecordWriter expected;
        m.Save(expected);
        m.SaveLocationFlags(expected, m.InitialMovementFlags(true));
        expected.WriteI32(6);
        EXPECT_EQ(ours.bytes(), expected.bytes());
        EXPECT_NE(ours.bytes(), Section(m, 111, 6)) << "the flags held have no movement classes";
    }
    for (int32_t v : {49, 50, 99, 100, 111}) {
        ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
        AddArmy(1, 1);
        game().ScenarioProperties = 3;
        game().Version = v;
        const std::vector<uint8_t> bytes = Section(source, v, 6);
        RecordReader r(bytes);
        ASSERT_EQ(LoadMapSection(*WorldOf(game()), r), 1) << v;
        EXPECT_EQ(r.remaining(), 0u) << v;
        EXPECT_EQ(Block(map()), Block(source)) << v;
        EXPECT_EQ(list().Count(), 0) << v;
        uint32_t flags = 99;
        map().GetLocationFlags(11, &flags);
        EXPECT_EQ(flags, v >= 50 ? 0x10bu : 0u) << v;
        EXPECT_EQ(game().ScenarioProperties, v >= 100 ? 6 : 1) << v;
    }
}

TEST_F(MapFileTest, ADamagedSectionIsRefusedWithItsLineAndTheMapStaysAsItWas) {
    Map source;
    Fill(source);
    const std::vector<uint8_t> good = Section(source, 111, 6);
    const size_t flags_at = 12 + 12 * 8;
    auto patched = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        return b;
    };
    struct Case {
        std::vector<uint8_t> bytes;
        std::string line;
    };
    std::vector<Case> cases;
    // Cut at every byte: inside the map block, inside the flags, before the properties.
    for (size_t n = 0; n < good.size(); ++n)
        cases.push_back({std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)),
                         n >= flags_at && n < good.size() - 4 ? "error loading LoadFlags" : "error loading map"});
    cases.push_back({patched(0, 0), "error loading map"});
    cases.push_back({patched(4, -3), "error loading map"});
    cases.push_back({patched(8, 6), "error loading map"});  // a record size this program never writes
    cases.push_back({patched(flags_at, 11), "error loading LoadFlags"});
    cases.push_back({patched(flags_at, -1), "error loading LoadFlags"});

    Army* army = AddArmy(2, 3);
    map().Flags(5) = 0x40000;
    game().ScenarioProperties = 2;
    game().Version = 111;
    const std::vector<uint8_t> before = Snapshot();
    for (const Case& c : cases) {
        debug_.NewLines();
        RecordReader r(c.bytes);
        ASSERT_EQ(LoadMapSection(*WorldOf(game()), r), 0) << c.bytes.size();
        EXPECT_EQ(r.position(), 0u);
        EXPECT_EQ(testing::JoinLines(debug_.NewLines()), c.line) << c.bytes.size();
        ASSERT_EQ(Snapshot(), before) << c.bytes.size();
        EXPECT_EQ(list().GetSprite(army->id), army);
        EXPECT_EQ(game().ScenarioProperties, 2);
    }
}

TEST_F(MapFileTest, SavingAndLoadingReportTheirProgressChunkByChunk) {
    ASSERT_EQ(map().Create(10, 10, true), 1);  // one chunk of 64 cells and one of 36
    ASSERT_TRUE(runner_.Execute("{} setfileactivityprogresscallbackproc"));
    RecordWriter w;
    {
        FileProgress progress(game());
        progress.Start(12 + 800 + 4 + 400 + 4);
        ASSERT_EQ(SaveMapSection(*WorldOf(game()), w), 1);
    }
    // The chunks end at 524 and 812 bytes, the section at 1220.
    EXPECT_EQ(testing::IntegerStack(in()), "0 40 64 99 100");
    in().ClearStack();
    game().Version = 111;
    {
        FileProgress progress(game());
        progress.Start(static_cast<int64_t>(w.size()));
        RecordReader r(w.bytes());
        ASSERT_EQ(LoadMapSection(*WorldOf(game()), r), 1);
    }
    EXPECT_EQ(testing::IntegerStack(in()), "0 40 64 100");

    // A procedure that makes another map while the flags are read: the flags are not that
    // map's, and the load says so.
    ASSERT_EQ(map().Create(16, 32, true), 1);  // 512 locations: progress after 256 of them
    RecordWriter big;
    ASSERT_EQ(SaveMapSection(*WorldOf(game()), big), 1);
    ASSERT_TRUE(runner_.Execute("{ pop remap } setfileactivityprogresscallbackproc"));
    debug_.NewLines();
    FileProgress progress(game());
    // The cells end at 4108 bytes (76 per cent), the 256th flag at 5136 (96).
    progress.Start(5200);
    RecordReader r(big.bytes());
    EXPECT_EQ(LoadMapSection(*WorldOf(game()), r), 0);
    EXPECT_EQ(testing::JoinLines(debug_.NewLines()), "error loading LoadFlags");
    EXPECT_EQ(map().Width(), 5);
}

long FullDisk(int, const void*, size_t) { return -1; }

TEST_F(MapFileTest, MapFilesSaveAndLoadThroughTheOperators) {
    Fill(map());
    const std::vector<uint8_t> saved = Block(map());
    EXPECT_EQ(runner_.RunForIntegers("\"Maps.map\" savemap"), "-1");
    EXPECT_EQ(testing::ReadFileText(dir_ / "Maps.map"), std::string(saved.begin(), saved.end()));

    ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
    AddArmy(1, 1);
    game().Version = 77;
    // Names are matched without regard to case.
    EXPECT_EQ(runner_.RunForIntegers("\"MAPS.MAP\" loadmap"), "-1");
    EXPECT_EQ(Block(map()), saved);
    EXPECT_EQ(game().Version, 0);
    EXPECT_EQ(list().Count(), 0);

    // The regions of the map that was there go with it, though the new one has its size.
    Geography& regions = *map().geography();
    regions.MarkBorder(2, 0, 2, 2);
    regions.FindRegions();
    ASSERT_GT(regions.RegionCount(), 0);
    EXPECT_EQ(runner_.RunForIntegers("\"Maps.map\" loadmap"), "-1");
    EXPECT_EQ(regions.RegionCount(), 0);

    // A file that is not there, or not a whole map, changes nothing.
    ASSERT_EQ(map().Create(6, 6, true), 1);
    const std::vector<uint8_t> six = Snapshot();
    dir_.Write("cut.map", std::string(saved.begin(), saved.end() - 1));
    for (const char* script : {"\"none.map\" loadmap", "\"cut.map\" loadmap"}) {
        EXPECT_EQ(runner_.RunForIntegers(script), "0") << script;
        EXPECT_EQ(Snapshot(), six) << script;
    }

    // A save onto a disk that fails leaves the file that was there.
    platform::SetFileWriterForTests(FullDisk);
    EXPECT_EQ(runner_.RunForIntegers("\"Maps.map\" savemap"), "0");
    platform::SetFileWriterForTests(nullptr);
    EXPECT_EQ(testing::ReadFileText(dir_ / "Maps.map"), std::string(saved.begin(), saved.end()));

    // Not a string: the type error, nothing pushed.
    EXPECT_EQ(runner_.RunForIntegers("5 savemap"), " | savemap : Invalid Operand Type");
}

}  // namespace
}  // namespace qorse
