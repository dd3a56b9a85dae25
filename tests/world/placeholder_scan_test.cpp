// The scan of a scenario map's terrain sprites: each one is in the world's sprite list while
// the script's procedure runs with its procedure id, and none is left afterwards; a file
// that does not read, or holds other sprites, ends the scan.

#include "world/placeholder_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/record_io.h"
#include "support/log_reader.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/terrain_sprite.h"
#include "world_fixture.h"

namespace qorse::testing {
namespace {

struct Seen {
    std::vector<int32_t> ids;
    std::vector<int32_t> trees_in_list;  // terrain sprites in the list at each run
    SpriteList* list = nullptr;
};
Seen* g_seen = nullptr;

void op_noteplaceholder(Interpreter& in) {
    int32_t id = 0;
    if (!in.PopInt(&id) || !g_seen) return;
    g_seen->ids.push_back(id);
    int32_t trees = 0;
    for (int32_t i = g_seen->list->NextIdOfType(-1, kSpriteTree); i >= 0; i = g_seen->list->NextIdOfType(i, kSpriteTree))
        ++trees;
    g_seen->trees_in_list.push_back(trees);
}

class PlaceholderScanTest : public WorldTest {
protected:
    PlaceholderScanTest() {
        seen_.list = &list();
        g_seen = &seen_;
        world_->terrain_sprite_types.Allocate(1);
        world_->terrain_sprite_types.Add(TerrainSpriteType{});
        ops_.assign(PlaceholderScanOperators().begin(), PlaceholderScanOperators().end());
        ops_.push_back({"noteplaceholder", op_noteplaceholder});
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops_, std::span<const ConstantEntry>{}));
        runner_.Attach(*app_.interpreter);
    }
    ~PlaceholderScanTest() override { g_seen = nullptr; }

    // A scenario map of this map with terrain sprites of these procedure ids (and whatever
    // else the list holds); the list is emptied again, as after the map was saved and
    // another one loaded.
    std::string WriteMapFile(const std::vector<int32_t>& procedures, int32_t version = 111) {
        for (size_t i = 0; i < procedures.size(); ++i) {
            EXPECT_EQ(AddTree(map(), static_cast<int32_t>(i), 2, 0), 1);
            static_cast<Tree*>(map().SpriteAt(Loc(static_cast<int32_t>(i), 2), kSpriteTree))->procedure_id = procedures[i];
        }
        RecordWriter out;
        out.WriteI32(version);
        map().Save(out);
        list().Save(out);
        list().Clear();
        game().FreeRemovedSprites();
        bytes_ = out.Take();
        return dir_.Write("scenario.map", std::string(bytes_.begin(), bytes_.end()));
    }
    std::string Scan(const std::string& file) {
        return runner_.RunForIntegers("\"" + file + "\" { noteplaceholder } scanforplaceholders");
    }
    int32_t ListCount() {
        game().FreeRemovedSprites();
        return list().Count();
    }

    TempFolder dir_{"placeholders"};
    ScriptRunner runner_{dir_ / "out.log"};
    std::vector<OperatorEntry> ops_;
    std::vector<uint8_t> bytes_;
    Seen seen_;
};

TEST_F(PlaceholderScanTest, EachTerrainSpriteIsInTheListWhileItsProcedureRuns) {
    const std::string file = WriteMapFile({40, -1, 7});
    game().Version = 0;
    EXPECT_EQ(ScanPlaceholders(WorldOf(game()), app_.interpreter.get(), file, app_.interpreter->NewArray(0, false)), 1);
    EXPECT_EQ(game().Version, 111);  // the file's version, as its records were read by it
    EXPECT_EQ(Scan(file), "");
    EXPECT_EQ(seen_.ids, (std::vector<int32_t>{40, -1, 7}));
    EXPECT_EQ(seen_.trees_in_list, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(ListCount(), 0);
}

TEST_F(PlaceholderScanTest, WhatEndsTheScan) {
    testing::DebugCapture debug;
    // Another kind of sprite (here an army, first in the list): the scan stops at it,
    // silently, and runs nothing.
    AddArmy(9, 9);
    const std::string with_army = WriteMapFile({3, 4});
    EXPECT_EQ(Scan(with_army), "");
    EXPECT_TRUE(seen_.ids.empty());
    EXPECT_EQ(ScanPlaceholders(WorldOf(game()), app_.interpreter.get(), with_army, kNullObject), 0);
    EXPECT_EQ(debug.Text(), "");
    EXPECT_EQ(ListCount(), 0);

    struct Row {
        const char* what;
        size_t cut;         // bytes taken off the end (0: none)
        int32_t patch_type; // a type code written over the first record's (-1: none)
        std::vector<int32_t> ids;
        const char* line;
    };
    const Row rows[] = {
        {"whole", 0, -1, {5, 6}, ""},
        {"the last record cut short", 3, -1, {5}, ""},
        {"an unknown type code", 0, 99, {}, "Unrecognized sprite type"},
        {"the count cut off", 0, -2, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        seen_.ids.clear();
        WriteMapFile({5, 6});
        const size_t sprites_at = 4 + 12 + static_cast<size_t>(kWidth * kHeight) * 8;
        std::vector<uint8_t> b = bytes_;
        if (row.patch_type == -2) b.resize(sprites_at + 2);
        if (row.patch_type >= 0) b[sprites_at + 4] = static_cast<uint8_t>(row.patch_type);
        b.resize(b.size() - row.cut);
        const std::string file = dir_.Write("cut.map", std::string(b.begin(), b.end()));
        EXPECT_EQ(ScanPlaceholders(WorldOf(game()), app_.interpreter.get(), file, app_.interpreter->NewArray(0, false)),
                  row.ids.size() == 2 ? 1 : 0);
        EXPECT_EQ(Scan(file), "");
        EXPECT_EQ(seen_.ids, row.ids);
        EXPECT_EQ(ListCount(), 0);
        const std::vector<std::string> lines = debug.NewLines();
        if (*row.line) EXPECT_EQ(lines, (std::vector<std::string>{row.line, row.line}));
        else EXPECT_TRUE(lines.empty());
    }
    // A file that is not there, a map block that does not read.
    EXPECT_EQ(ScanPlaceholders(WorldOf(game()), app_.interpreter.get(), dir_.File("none.map"), kNullObject), 0);
    const std::string bad = dir_.Write("bad.map", std::string("\x6f\0\0\0\x05\0\0\0", 8));
    EXPECT_EQ(ScanPlaceholders(WorldOf(game()), app_.interpreter.get(), bad, kNullObject), 0);
}

TEST_F(PlaceholderScanTest, TheOperatorsOperands) {
    const std::string file = WriteMapFile({1});
    EXPECT_EQ(runner_.RunForIntegers("5 { noteplaceholder } scanforplaceholders"),
              " | scanforplaceholders : Invalid Operand Type");
    EXPECT_TRUE(seen_.ids.empty());
    EXPECT_EQ(Scan(file), "");
    EXPECT_EQ(seen_.ids, (std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace qorse::testing
