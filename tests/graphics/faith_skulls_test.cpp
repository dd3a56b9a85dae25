// The faith skulls drawn into the end-of-turn picture, and the memory statistics, through
// the game-operator table on a headless display.

#include "graphics/faith_skulls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display_host.h"
#include "graphics/display.h"
#include "graphics/graphic_pool.h"
#include "graphics/memory_statistics.h"
#include "page_util.h"
#include "script/script_fixture.h"

namespace qorse {
namespace {

constexpr int32_t kSkullX[8] = {88, 160, 196, 124, 214, 142, 106, 178};
constexpr int32_t kBaseX[8] = {37, 37, 5, 69, 15, 60, 60, 15};
constexpr int32_t kBaseY[8] = {6, 70, 38, 38, 15, 60, 15, 60};
constexpr int32_t kPlaces[9][2] = {{0, 0},   {94, 0},   {188, 0},   {282, 0},  {0, 108},
                                   {94, 108}, {188, 108}, {282, 108}, {282, 216}};

class FaithSkullsTest : public testing::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        display_ = std::make_unique<Display>();
        ASSERT_TRUE(display_->Init(platform::WindowHandle::kNone, false));
        host_ = std::make_unique<testing::DisplayHost>(*display_, *in_);
        Run("100 dict begin");
        // The picture: each faith's skull a square of its own value (faith + 1) with one
        // transparent pixel in its corner; the rest empty.
        ASSERT_EQ(Run("400 320 makepage"), "int:0");
        in_->ClearStack();
        page_ = display_->graphic_pool.GetPage(0);
        ASSERT_NE(page_, nullptr);
        for (int f = 0; f < 8; ++f)
            for (int y = 0; y < 18; ++y)
                for (int x = 0; x < 18; ++x)
                    testing::SetPixel(*page_, kSkullX[f] + x, 274 + y, x == 17 && y == 17 ? 0 : 20 + f);
    }
    void TearDown() override {
        host_.reset();
        display_.reset();
        ScriptTest::TearDown();
    }
    // Whether faith f's skull stands at each of its nine places (a corner pixel of the
    // skull's value, its transparent pixel not drawn over, the pixel beside it empty).
    std::vector<bool> SkullsOf(int f) {
        std::vector<bool> at;
        for (const auto& p : kPlaces) {
            const int32_t x = kBaseX[f] + p[0], y = kBaseY[f] + p[1];
            at.push_back(testing::Pixel(*page_, x, y) == static_cast<uint32_t>(20 + f) &&
                         testing::Pixel(*page_, x + 17, y + 17) == 0 && testing::Pixel(*page_, x + 18, y) == 0);
        }
        return at;
    }
    Game& game() { return host_->app.game; }

    std::unique_ptr<Display> display_;
    std::unique_ptr<testing::DisplayHost> host_;
    GraphicPage* page_ = nullptr;
};

const std::vector<bool> kAll(9, true), kNone(9, false);

TEST_F(FaithSkullsTest, ShowSkullDrawsTheFaithsSkullAtItsNinePlaces) {
    EXPECT_EQ(Run("2 0 showskull"), "");
    EXPECT_EQ(SkullsOf(2), kAll);
    EXPECT_EQ(testing::Pixel(*page_, 5, 38), 22u);      // faith 2's first place is (5, 38)
    EXPECT_EQ(testing::Pixel(*page_, 287, 254), 22u);   // and its last (5 + 282, 38 + 216)
    for (int f : {0, 1, 3, 4, 5, 6, 7}) EXPECT_EQ(SkullsOf(f), kNone) << f;
    // A faith outside 0..7 and a slot without a picture draw nothing.
    EXPECT_EQ(Run("8 0 showskull -1 0 showskull 5 7 showskull 5 4000 showskull"), "");
    EXPECT_EQ(SkullsOf(5), kNone);
    EXPECT_EQ(Run("3 showskull"), "");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"showskull : Operand Stack Underflow",
                                                 "showskull : Invalid Operand Type"}));
}

TEST_F(FaithSkullsTest, ResetEndOfTurnDrawsThePlayersWhoAreOutOfTheGame) {
    for (Player& p : game().Players) {
        p.flags = 0;
        p.faith = -1;  // an unused slot has no faith and no skull
    }
    game().Players[3].faith = 4;                            // out of the game
    game().Players[5].faith = 1;
    game().Players[5].flags = kPlayerActive;                // still playing
    game().Players[6].faith = 0;
    game().Players[6].flags = kPlayerSwornFealty;           // sworn to another
    game().Players[9].faith = 7;
    game().Players[9].flags = kPlayerComputer;              // out, and a computer's
    EXPECT_EQ(Run("{ 0 } reset_eoturn_callback reseteoturn"), "");
    EXPECT_EQ(SkullsOf(4), kAll);
    EXPECT_EQ(SkullsOf(7), kAll);
    for (int f : {0, 1, 2, 3, 5, 6}) EXPECT_EQ(SkullsOf(f), kNone) << f;
}

TEST_F(FaithSkullsTest, MemoryStatisticsInTableOrder) {
    ASSERT_EQ(Run("memorystatistics"), "");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 49u);
    const std::vector<MemoryStatistic> stats = CollectMemoryStatistics(*in_);
    ASSERT_EQ(stats.size(), 49u);
    // The label in 30 columns, "=", the value in 10; the interpreter's own counters move
    // between the two looks, so only the labels are compared with the collection.
    for (size_t i = 0; i < stats.size(); ++i) {
        char label[40];
        std::snprintf(label, sizeof label, "%-30s=", stats[i].label);
        EXPECT_EQ(lines[i].substr(0, 31), label);
        EXPECT_EQ(lines[i].size(), 41u) << lines[i];
    }
    struct Spot {
        size_t index;
        const char* label;
    };
    for (const Spot& s : {Spot{0, "GraphicPage"}, Spot{12, "Tree"}, Spot{26, "Kel"}, Spot{36, "SoundFX (filenames)"},
                          Spot{38, "Sound (raw data)"}, Spot{39, "SS3D"}, Spot{40, "string"}, Spot{48, "object overhead"}})
        EXPECT_EQ(std::string(stats[s.index].label), s.label);
    // The terrain view's bytes are the display's view's, and a page freed leaves its class's
    // counter (its record and its pixels).
    EXPECT_EQ(lines[0].substr(31), std::to_string(stats[0].value).insert(0, 10 - std::to_string(stats[0].value).size(), ' '));
    ASSERT_EQ(Run("0 free"), "");
    EXPECT_EQ(stats[0].value - CollectMemoryStatistics(*in_)[0].value, 32 + 400 * 320);
    EXPECT_EQ(stats[39].value, display_->terrain_view.byte_counter);

    // The enumeration hands each label and value to the procedure, and ends at an exit.
    EXPECT_EQ(Run("/n 0 def { pop pop /n n 1 add def } enummemorystatistics n"), "int:49");
    in_->ClearStack();
    EXPECT_EQ(Run("/n 0 def { exch pop pop /n n 1 add def n 3 eq { exit } if } enummemorystatistics n"), "int:3");
    in_->ClearStack();
    EXPECT_EQ(Run("{ pop exit } enummemorystatistics"), "str:\"GraphicPage\"");
    in_->ClearStack();
    EXPECT_EQ(Run("5 enummemorystatistics"), "");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"enummemorystatistics : Invalid Operand Type"}));
}

}  // namespace
}  // namespace qorse
