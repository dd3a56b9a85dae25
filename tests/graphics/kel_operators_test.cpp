// The kel and kel-player operators run by the interpreter through the game-operator table, on
// the pool of a headless display, with kel files that kelwrite writes into the test's folder:
// results, the exact error texts, sequence names from the headers, and what reaches the pages
// and the screen.

#include "graphics/kel_operators.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "display_host.h"
#include "graphics/display.h"
#include "operator_table_check.h"
#include "graphics/graphic_pool.h"
#include "graphics/kel.h"
#include "graphics/kel_engine.h"
#include "graphics/kel_player.h"
#include "platform/clock.h"
#include "kel_player_util.h"
#include "page_util.h"
#include "script/script_fixture.h"

namespace qorse {
namespace {

using testing::Describe;
using testing::SequenceOf;
using testing::Solid;
using testing::SolidFrames;
namespace kw = kelwrite;

void WriteKel(const std::string& name, const kw::KelDescription& k) {
    ASSERT_TRUE(kw::WriteFile(name, testing::Encode(k)));
}

void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

// Sequence s shows solid frames of value 10 + s.
kw::KelDescription Numbered(int sequences) {
    std::vector<kw::Sequence> list;
    for (int s = 0; s < sequences; ++s)
        list.push_back(SequenceOf(kw::kLoop, {SolidFrames(1, static_cast<uint8_t>(10 + s))}));
    return Describe(list);
}

class KelOperatorsTest : public testing::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        display_ = std::make_unique<Display>();
        ASSERT_TRUE(display_->Init(platform::WindowHandle::kNone, false));
        host_ = std::make_unique<testing::DisplayHost>(*display_, *in_);
        Run("100 dict begin");
    }
    void TearDown() override {
        host_.reset();
        display_.reset();
        ScriptTest::TearDown();
    }
    GraphicPool& pool() { return display_->graphic_pool; }
    std::string RunAll(const std::string& text) {
        std::string stack = Run(text);
        in_->ClearStack();
        for (const std::string& l : Lines()) stack += " | " + l;
        return stack;
    }
    // The value that the kel player of `player` shows at its registration point, drawn on a
    // fresh 8-bit page.
    int32_t ShownBy(int32_t player) {
        GraphicPage page;
        page.Create(16, 16, false);
        const PoolObject* o = pool().GetSlot(player);
        if (!o || !o->Draw(page, 8, 8, -1, 0)) return -1;
        return static_cast<int32_t>(testing::Pixel(page, 8, 8));
    }

    KelEngineScope engine_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<testing::DisplayHost> host_;
};

TEST(KelOperatorTable, HasEveryOperatorOnceInTheGameTable) {
    testing::ExpectInTheGameTableOnce(KelOperators(), 17, "kel", "showregistrationpoints");
}

TEST(KelSequenceNames, ListsHoldTheirNamesInOrder) {
    const std::pair<const char* const*, int> lists[] = {
        {kUnitSequenceNames, kUnitSequenceNameCount},
        {kUnitIconSequenceNames, kUnitIconSequenceNameCount},
        {kFlagSequenceNames, kFlagSequenceNameCount},
    };
    for (const auto& [names, count] : lists) {
        EXPECT_EQ(SequenceNames(names).count, count);
        EXPECT_EQ(names[count], nullptr);
    }
    EXPECT_STREQ(kUnitSequenceNames[8], "DIE");
    EXPECT_STREQ(kUnitSequenceNames[21], "OPEN");
    EXPECT_STREQ(kUnitIconSequenceNames[0], "INF");
    EXPECT_STREQ(kUnitIconSequenceNames[36], "WZ2");
    EXPECT_STREQ(kFlagSequenceNames[4], "UNIT_SELECTED");
}

TEST_F(KelOperatorsTest, BadHandlesAndFramesAreRefusedWithTheirTexts) {
    kw::Direction hotspots;
    kw::Frame f = Solid(4, 4, 12);
    f.hotspots = {{0, 0, 0}, {5, 7, -3}, {-2, 1, 2}};
    hotspots.frames.push_back(f);
    kw::Sequence mirrored = SequenceOf(kw::kLoop, {});
    mirrored.mirrored = true;
    for (int d = 0; d < 5; ++d) mirrored.directions.push_back(SolidFrames(1, 12));
    WriteKel("a.kel", Describe({SequenceOf(kw::kLoop, {hotspots}), mirrored}));
    ASSERT_EQ(RunAll("\"a.kel\" kel 2 2 makepage"), "int:0 int:1");  // kel 0, page 1
    const testing::ScriptCase cases[] = {
        {"1 kelplayer", "", "kelplayer : kel not found"},
        {"1 3 setkelplayeraction", "", "setkelplayeraction : kelplayer not found"},
        {"1 1 8 setkelplayerdirection", "", "setkelplayerdirection : kelplayer not found"},
        {"1 3 setkelplayerfacing", "", "setkelplayerfacing : kelplayer not found"},
        {"1 3 setkelplayerframe", "", "setkelplayerframe : kelplayer not found"},
        {"1 0 setkelplayerkel", "", "setkelplayerkel : kelplayer not found"},
        {"1 \"a.kel\" replacekel", "", "replacekel : replacekel - no such kel"},
        {"1 0 0 0 5 getkelhotspot", "int:0", "getkelhotspot : getkelhotspot - no such kel"},
        {"0 0 0 0 5 getkelhotspot", "int:7 int:-3 int:1", ""},
        {"0 0 0 0 9 getkelhotspot", "int:0", "getkelhotspot : getkelhotspot - no such hotspot"},
        {"0 0 0 1 5 getkelhotspot", "int:0", "getkelhotspot : getkelhotspot - no frame"},
        // Stored numbers: the mirrored sequence has five directions, not eight.
        {"0 1 6 0 5 getkelhotspot", "int:0", "getkelhotspot : getkelhotspot - no frame"},
        {"0 1 4 0 5 getkelhotspot", "int:0", "getkelhotspot : getkelhotspot - no such hotspot"},
        {"1 { } enumkelhotspots", "", "enumkelhotspots : no kel"},
        {"1 0 0 1 0 playkel", "", "playkel : playkel - no such kel"},
        {"1 0 0 0 0 0 drawkelframe", "", "drawkelframe : drawkelframe - no such kel"},
        {"1 getkelfilename", "int:0", "getkelfilename : no such kel"},
        {"0 getkelfilename", "str:\"a.kel\"", ""},
        {"0 \"x\" setkelplayeraction", "int:0", "setkelplayeraction : Invalid Operand Type"},
        {"7 kel", "", "kel : Invalid Operand Type"},
    };
    for (const testing::ScriptCase& c : cases) Check(c);
    const Kel* kel = pool().GetKel(0);
    ASSERT_NE(kel, nullptr);
    EXPECT_EQ(RunAll("0 getkelmemory"), "int:" + std::to_string(kKelRecordSize + kel->loaded_size()));
}

TEST_F(KelOperatorsTest, NameListsMapLogicalSequencesThroughTheHeader) {
    WriteKel("unit.kel", Numbered(5));
    WriteText("unit.H", "#define UNIT_DIE 4\r\n");
    // Logical 8 (DIE) shows kel sequence 4; every other unit name kel sequence 0.
    ASSERT_EQ(RunAll("/p \"unit.kel\" unitkel kelplayer def p 8 setkelplayeraction p"), "int:1");
    EXPECT_EQ(ShownBy(1), 14);
    RunAll("p 3 setkelplayeraction");
    EXPECT_EQ(ShownBy(1), 10);
    EXPECT_EQ(pool().GetKel(0)->shadow_index(), 1);
    // Without names the action is the kel's own sequence number.
    ASSERT_EQ(RunAll("/q \"unit.kel\" kel kelplayer def q 3 setkelplayeraction q"), "int:3");
    EXPECT_EQ(ShownBy(3), 13);
    // A file that does not load still gives a kel, whose players draw nothing.
    EXPECT_EQ(RunAll("\"none.kel\" flagkel dup kelplayer exch getkelfilename"), "int:5 str:\"\"");
    EXPECT_EQ(ShownBy(5), -1);
}

TEST_F(KelOperatorsTest, ReplacedKelsKeepTheirNamesAndTheirPlayersShowTheNewFile) {
    WriteKel("flag.kel", Numbered(3));
    WriteText("flag.H", "#define FLAG_UNIT_SELECTED 2\n");
    WriteKel("flag2.kel", Numbered(3));
    WriteText("flag2.H", "#define FLAG_UNIT_SELECTED 1\n");
    ASSERT_EQ(RunAll("/k \"flag.kel\" flagkel def /p k kelplayer def p 4 setkelplayeraction p"), "int:1");
    EXPECT_EQ(ShownBy(1), 12);
    EXPECT_EQ(RunAll("k \"flag2.kel\" replacekel k getkelfilename"), "str:\"flag2.kel\"");
    EXPECT_EQ(ShownBy(1), 11);
    // A failed replacement empties the kel; its players stop drawing and are told so.
    struct CountingUsers : KelUsersService {
        void RefreshKelUsers(const Kel*) override { ++refreshed; }
        int refreshed = 0;
    } users;
    host_->app.services.kel_users = &users;
    EXPECT_EQ(RunAll("k \"gone.kel\" replacekel"), " | replacekel : replacekel - failed to load kel file gone.kel");
    EXPECT_EQ(RunAll("k 7 replacekel"),
              " | replacekel : Invalid Operand Type | replacekel : replacekel - failed to load kel file ");
    host_->app.services.kel_users = nullptr;
    EXPECT_EQ(users.refreshed, 2);
    EXPECT_EQ(ShownBy(1), -1);
    EXPECT_FALSE(pool().GetKelPlayer(1)->has_frame());
}

TEST_F(KelOperatorsTest, HotspotsAreEnumeratedInFileOrderUntilExitOrUntilTheKelGoes) {
    kw::Sequence s = SequenceOf(kw::kLoop, {});
    for (int d = 0; d < 2; ++d) {
        kw::Direction dir;
        for (int k = 0; k < 2; ++k) {
            kw::Frame f = Solid(2, 2, 12);
            f.hotspots = {{0, 0, 0}, {static_cast<int16_t>(-1 - d), static_cast<int16_t>(k), 5}};
            dir.frames.push_back(f);
        }
        s.directions.push_back(dir);
    }
    WriteKel("spots.kel", Describe({s}));
    RunAll("/k \"spots.kel\" kel def");
    EXPECT_EQ(RunAll("k { 6 array astore } enumkelhotspots count"), "array[6] array[6] array[6] array[6] int:4");
    // s d k id x y, the id as an unsigned 16-bit number.
    EXPECT_EQ(RunAll("k { } enumkelhotspots"),
              "int:0 int:0 int:0 int:65535 int:0 int:5 int:0 int:0 int:1 int:65535 int:1 int:5 "
              "int:0 int:1 int:0 int:65534 int:0 int:5 int:0 int:1 int:1 int:65534 int:1 int:5");
    EXPECT_EQ(RunAll("k { exit } enumkelhotspots"), "int:0 int:0 int:0 int:65535 int:0 int:5");
    EXPECT_EQ(RunAll("k { 6 { pop } repeat k free } enumkelhotspots k poolobjecttype"), "int:0");
}

TEST_F(KelOperatorsTest, PlayersFollowActionsFramesDirectionsAndKels) {
    kw::Sequence walk = SequenceOf(kw::kLoop, {});
    for (int d = 0; d < 8; ++d) walk.directions.push_back(SolidFrames(3, static_cast<uint8_t>(20 + 10 * d)));
    WriteKel("walk.kel", Describe({walk}));
    ASSERT_EQ(RunAll("/k \"walk.kel\" kel def /p k kelplayer def p"), "int:1");
    KelPlayer* p = pool().GetKelPlayer(1);
    ASSERT_NE(p, nullptr);
    RunAll("p 0 setkelplayerframe");
    EXPECT_EQ(p->frame(), 0);
    RunAll("p 2 setkelplayerframe");
    EXPECT_EQ(ShownBy(1), 22);
    RunAll("p 3 setkelplayerframe");  // beyond the count: wraps to 0
    EXPECT_EQ(p->frame(), 0);
    RunAll("p 4 setkelplayerfacing");
    EXPECT_EQ(ShownBy(1), 70);
    RunAll("p 1 4 setkelplayerdirection");
    EXPECT_EQ(ShownBy(1), 40);
    RunAll("p 1 0 setkelplayerdirection");  // no such fraction: nothing changes
    EXPECT_EQ(ShownBy(1), 40);

    ASSERT_EQ(RunAll("/b blankkelplayer def b"), "int:2");
    EXPECT_EQ(ShownBy(2), -1);
    RunAll("b k setkelplayerkel");
    EXPECT_EQ(ShownBy(2), 20);
    RunAll("b 99 setkelplayerkel");
    EXPECT_EQ(pool().GetKelPlayer(2)->kel(), nullptr);

    // Freeing the kel makes its players blank.
    EXPECT_EQ(RunAll("k free 16 16 makepage p 0 0 drawobject"), " | drawobject : object can't be drawn");
    EXPECT_EQ(p->kel(), nullptr);

    RunAll("1 showregistrationpoints");
    EXPECT_EQ(display_->kel_screen.ShowRegistrationPoints, 1);
    RunAll("0 showregistrationpoints");
    EXPECT_EQ(display_->kel_screen.ShowRegistrationPoints, 0);
}

// The pool's own side of kinds 13 and 14: creation, the dispatch of rectangle, state, step
// and drawing, and a kel freed from under its players.
TEST_F(KelOperatorsTest, PoolKelsAndPlayersDispatchByKind) {
    kw::Direction d;
    d.frames = {Solid(4, 2, 12, 1, 0), Solid(4, 2, 13, 1, 0)};
    WriteKel("pool.kel", Describe({SequenceOf(kw::kLoop, {d})}));
    GraphicPool& p = pool();
    const int32_t kel = p.CreateKel("pool.kel", nullptr);
    const int32_t missing = p.CreateKel("missing.kel", nullptr);
    ASSERT_EQ(kel, 0);
    EXPECT_EQ(missing, 1);  // an empty Kel, still a handle
    EXPECT_FALSE(p.GetKel(missing)->loaded());
    EXPECT_EQ(p.CreateKelPlayer(2), -1);
    const int32_t player = p.CreateKelPlayer(kel);
    const int32_t blank = p.CreateBlankKelPlayer();
    EXPECT_EQ(p.KindOf(player), Type_KelPlayer);
    EXPECT_EQ(p.KindOf(kel), Type_Kel);

    const PoolObject* o = p.GetSlot(player);
    PoolRect r;
    ASSERT_EQ(o->GetRect(&r, 50, 60), 1);
    EXPECT_EQ(r, (PoolRect{49, 59, 53, 61}));  // the player's own rectangle at (x, y)
    EXPECT_EQ(o->GetWidth(), 4);
    EXPECT_EQ(o->GetState() & 1, 1);  // always counts as changed
    EXPECT_EQ(ShownBy(player), 12);
    p.GetSlot(player)->Animate();
    EXPECT_EQ(ShownBy(player), 13);
    EXPECT_EQ(ShownBy(blank), -1);

    static const Kel* freed = nullptr;
    p.kel_freed = [](const Kel* k) { freed = k; };
    const Kel* going = p.GetKel(kel);
    EXPECT_EQ(p.FreeHandle(kel), 1);
    p.kel_freed = nullptr;
    EXPECT_EQ(freed, going);
    EXPECT_EQ(p.GetKelPlayer(player)->kel(), nullptr);
    EXPECT_FALSE(p.GetKelPlayer(player)->has_frame_surface());
    EXPECT_EQ(ShownBy(player), -1);
}

using testing::BmpPixel;
using testing::ReadFile;

// A headless run as a demo script would do it: a kel played on the screen and a player drawn
// on a page, both written out as BMP files whose pixels show the expected frames in place.
TEST_F(KelOperatorsTest, PlayedAndDrawnFramesReachTheScreenAndThePage) {
    kw::Direction d;
    for (int k = 0; k < 4; ++k) d.frames.push_back(Solid(6, 4, static_cast<uint8_t>(10 + k), 1, 0));
    WriteKel("show.kel", Describe({SequenceOf(kw::kLoop, {d})}, kw::Encoding::kRunLength));
    std::vector<int32_t> sleeps;
    static std::vector<int32_t>* record = nullptr;
    record = &sleeps;
    const platform::Sleeper sleep = platform::SetSleeper([](int32_t ms) { record->push_back(ms); });
    // Three steps at rate 60: frame 3 shows, its corner at (200 + 1 - 3, 150 - 2).
    EXPECT_EQ(RunAll("/k \"show.kel\" kel def k 200 150 3 5 playkel \"screen.bmp\" screencapture "
                     "k 0 0 2 -7 playkel"),
              "");
    EXPECT_EQ(sleeps, (std::vector<int32_t>{5, 5, 5}));
    const Kel* kel = pool().GetKel(0);
    auto bgr = [&](int v) {
        std::array<int32_t, 3> c{};
        display_->PixelToRGB(&c[2], &c[1], &c[0], kel->pixel_table()[v]);
        return c;
    };
    const std::vector<uint8_t> screen = ReadFile("screen.bmp");
    ASSERT_GT(screen.size(), 54u);
    EXPECT_EQ(BmpPixel(screen, 198, 148), bgr(13));
    EXPECT_EQ(BmpPixel(screen, 203, 151), bgr(13));
    EXPECT_EQ(BmpPixel(screen, 197, 148), (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(BmpPixel(screen, 204, 151), (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(BmpPixel(screen, 203, 152), (std::array<int32_t, 3>{0, 0, 0}));

    // A player drawn on a page by its registration point, frame 2 shown.
    EXPECT_EQ(RunAll("/page 40 30 makepage16 def /p k kelplayer def p 2 setkelplayerframe "
                     "page p 20 10 drawobject page \"page.bmp\" savebmp"),
              "int:-1");  // true
    const std::vector<uint8_t> page = ReadFile("page.bmp");
    ASSERT_GT(page.size(), 54u);
    // Width 6: the corner at 20 + 1 - 3; height 4: at 10 + 0 - 2.
    EXPECT_EQ(BmpPixel(page, 18, 8), bgr(12));
    EXPECT_EQ(BmpPixel(page, 23, 11), bgr(12));
    EXPECT_EQ(BmpPixel(page, 17, 8), (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(BmpPixel(page, 18, 12), (std::array<int32_t, 3>{0, 0, 0}));

    // drawkelframe draws the asked frame; playkel with count 0 draws nothing.
    GraphicPage* back = display_->LockBackBuffer();
    testing::Fill(*back, 0);
    display_->UnlockBackBuffer(back);
    RunAll("k 0 5 1 300 300 drawkelframe k 400 400 0 0 playkel");
    back = display_->LockBackBuffer();
    EXPECT_EQ(testing::Pixel(*back, 300, 299), kel->pixel_table()[11]);
    EXPECT_EQ(testing::Pixel(*back, 400, 400), 0u);
    display_->UnlockBackBuffer(back);
    platform::SetSleeper(sleep);
}

}  // namespace
}  // namespace qorse
