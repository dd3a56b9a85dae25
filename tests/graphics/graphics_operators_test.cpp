// The graphics operators run by the interpreter through the game-operator table, on the pool
// of a headless display: results, the exact error texts, and what reaches pages and files.

#include "graphics/graphics_operators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display_host.h"
#include "graphics/display.h"
#include "operator_table_check.h"
#include "graphics/graphic_pool.h"
#include "page_util.h"
#include "platform/clock.h"
#include "platform/replace_file.h"
#include "script/script_fixture.h"

namespace qorse {
namespace {

using testing::Pixel;

// Each test runs scripts through the interpreter against its own Display, opened headless, and
// compares four things: the stack text, the logged error lines, the pool's pages and the files
// under dir_. The pool starts empty, so objects take handles from 0 upwards in order of creation,
// and the numbers in the scripts rely on that order. RunAll is the usual route; tests that only
// need objects in place call Run and clear the stack themselves.
class GraphicsOperatorsTest : public testing::ScriptTest {
protected:
    // The base class goes first because it provides the interpreter in_, which the host is built
    // on together with the display.
    void SetUp() override {
        ScriptTest::SetUp();
        display_ = std::make_unique<Display>();
        ASSERT_TRUE(display_->Init(platform::WindowHandle::kNone, false));
        host_ = std::make_unique<testing::DisplayHost>(*display_, *in_);
    }
    // The reverse of SetUp: the host goes while the display and the interpreter it was built on
    // still exist.
    void TearDown() override {
        host_.reset();
        display_.reset();
        ScriptTest::TearDown();
    }
    GraphicPool& pool() { return display_->graphic_pool; }
    // The stack and the error lines of one run; the stack is emptied afterwards.
    std::string RunAll(const std::string& text) {
        // Run's text is taken before the stack is cleared. Error lines follow it, each behind " |
        // ", so an operator that fails without a result gives text that starts with a space. Lines
        // hands over only what was logged since its last call, which keeps one run's errors out of
        // the next comparison.
        std::string stack = Run(text);
        in_->ClearStack();
        const std::vector<std::string> lines = Lines();
        for (const std::string& l : lines) stack += " | " + l;
        return stack;
    }

    // Declared before host_, so that even without TearDown the host would be destroyed first.
    std::unique_ptr<Display> display_;
    std::unique_ptr<testing::DisplayHost> host_;
};

using testing::BmpPixel;
using testing::Le32;
using testing::ReadFile;

TEST(GraphicsOperatorTable, HasEveryOperatorOnceInTheGameTable) {
    testing::ExpectInTheGameTableOnce(GraphicsOperators(), 49, "maxgraphics", "locktest");
}

TEST_F(GraphicsOperatorsTest, PoolSlotsKindsAndFreeing) {
    EXPECT_EQ(RunAll("poollength"), "int:2000");
    // The doodad takes the page handle 0 off the stack, which is why only 1 and 2 remain.
    EXPECT_EQ(RunAll("100 50 makepage 0 0 10 10 doodad 3 4 makepage16"), "int:1 int:2");
    // Type 1 is a page, 4 a doodad and 0 an empty slot. Handles outside the pool give -1; with
    // 2000 slots the last valid one is 1999.
    EXPECT_EQ(RunAll("0 poolobjecttype 1 poolobjecttype 2 poolobjecttype 3 poolobjecttype 2000 poolobjecttype -1 poolobjecttype"),
              "int:1 int:4 int:1 int:0 int:-1 int:-1");
    // Freeing 5000, outside the pool, does nothing and reports nothing. The next page takes the
    // freed slot 2 again.
    EXPECT_EQ(RunAll("2 free 2 poolobjecttype 5000 free 20 20 makepage"), "int:0 int:2");
    // Setting the size empties the pool: slot 0 held a page and now reads as empty. A refused
    // size, as in the next run, leaves a pool of length 0 and not the earlier 3.
    EXPECT_EQ(RunAll("3 maxgraphics poollength 0 poolobjecttype"), "int:3 int:0");
    EXPECT_EQ(RunAll("-5 maxgraphics poollength"), "int:0 | maxgraphics : SetMaxGraphics failed");
    // A full pool is no logged error: the fifth page in four slots just gets -1.
    EXPECT_EQ(RunAll("4 maxgraphics 1 1 makepage 1 1 makepage 1 1 makepage 1 1 makepage 1 1 makepage"),
              "int:0 int:1 int:2 int:3 int:-1");
}

TEST_F(GraphicsOperatorsTest, OperandErrorsStopTheOperator) {
    EXPECT_EQ(RunAll("makepage"),
              " | makepage : Operand Stack Underflow | makepage : Invalid Operand Type");
    // Operands are taken from the top. The string is consumed and stops the operator before it
    // reaches the 10, which stays on the stack.
    EXPECT_EQ(RunAll("10 \"x\" makepage"), "int:10 | makepage : Invalid Operand Type");
    EXPECT_EQ(RunAll("10.9 3.2 makepage getpagewidth"), "int:10");  // numbers are truncated
    EXPECT_EQ(RunAll("7 lbm"), " | lbm : Invalid Operand Type");
}

// Each bad handle gets its operator's own text, and the result the operator promises.
TEST_F(GraphicsOperatorsTest, BadHandlesAreRefusedWithTheirTexts) {
    // Handle 1 is a live object of the wrong kind for the page operators, and 0 for the doodad
    // operators, so most rows test the check of the kind and not just an empty slot. Page 2 is
    // there for its missing palette.
    Run("10 10 makepage 9 9 1 1 doodad 1 1 1 1 makepage16");  // page 0, doodad 1, page 2
    // The setup leaves handles 1 and 2 on the stack; without this they would appear in the first
    // row's result.
    in_->ClearStack();
    Lines();
    struct Case {
        const char* script;
        const char* expected;
    };
    // The rows share one pool, so a new row must leave handles 0 to 2 as they are. Negative
    // coordinates or sizes are refused as invalid parameters, while a rectangle that is merely too
    // large fails on creation: x 5 plus width 6 is 11, on a page 10 wide. In setpagepalette the
    // destination comes first and the source second.
    const Case cases[] = {
        {"1 \"a.lbm\" savelbm", "int:0 | savelbm : unknown page"},
        {"1 \"a.bmp\" savebmp", "int:0 | savebmp : unknown page"},
        {"1 getpagewidth", "int:0 | getpagewidth : getpagewidth - unknown page"},
        {"1 getpageheight", "int:0 | getpageheight : getpageheight - unknown page"},
        {"1 \"n\" identifypage", " | identifypage : identifypage - unknown page"},
        {"1 getpagefilename", "int:0 | getpagefilename : getpagefilename - unknown page"},
        {"0 1 setpagepalette", " | setpagepalette : No source page"},
        {"1 0 setpagepalette", " | setpagepalette : No destination page"},
        {"0 2 setpagepalette", " | setpagepalette : Source doesn't have a palette"},
        {"0 getkelfilename", "int:0 | getkelfilename : no such kel"},
        {"0 getkelmemory", "int:0 | getkelmemory : no such kel"},
        {"0 -1 0 1 1 doodad", "int:-1 | doodad : invalid doodad parameters"},
        {"0 0 0 -1 1 doodad", "int:-1 | doodad : invalid doodad parameters"},
        {"0 5 5 6 1 doodad", "int:-1 | doodad : failed to create doodad"},
        {"1 0 0 1 1 doodad", "int:-1 | doodad : failed to create doodad"},
        {"1 0 0 -1 1 1 setdoodadinfo", " | setdoodadinfo : invalid doodad parameters"},
        {"1 1 0 0 1 1 setdoodadinfo", " | setdoodadinfo : page not found"},
        {"0 0 0 0 1 1 setdoodadinfo", " | setdoodadinfo : doodad not found"},
        {"0 getdoodadinfo", " | getdoodadinfo : doodad not found"},
        {"0 5 setdoodadwidth", " | setdoodadwidth : no doodad"},
        {"0 5 setdoodadheight", " | setdoodadheight : no doodad"},
        {"0 getdoodadwidth", "int:0 | getdoodadwidth : no doodad"},
        {"0 getdoodadheight", "int:0 | getdoodadheight : no doodad"},
        {"0 1 1 0 0 animation", "int:-1"},
        {"1 1 0 0 0 animation", "int:-1"},
        {"1 0 0 0 0 0 0 0 drawline", " | drawline : no page"},
        {"1 0 0 0 0 0 0 0 drawbox", " | drawbox : no page"},
        {"1 1 0 0 drawobject", " | drawobject : no page"},
        {"0 7 0 0 drawobject", " | drawobject : no object"},
        {"0 0 0 0 drawobject", " | drawobject : object can't be drawn"},
        {"1 1 0 0 copydoodad", " | copydoodad : Invalid page_id"},
        {"0 0 0 0 copydoodad", " | copydoodad : Invalid doodad_id"},
        {"1 1 0 0 0 tcopydoodad", " | tcopydoodad : Invalid page_id"},
        {"0 2 0 0 0 tcopydoodad", " | tcopydoodad : Invalid doodad_id"},
        {"0 1 filldoodad", " | filldoodad : no doodad(s)"},
        {"2000 0 0 1 1 crop", "int:-1 | crop : no object"},
        {"0 getcropdata", " | getcropdata : no object"},
        {"-1 0 remap", "int:-1 | remap : no object"},
        {"0 0 remap", "int:-1 | remap : no palette"},
        {"0 getremapdata", " | getremapdata : no object"},
        {"0 0 0 setremapdata", " | setremapdata : no remap object"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunAll(c.script), c.expected) << c.script;
}

TEST_F(GraphicsOperatorsTest, DoodadsAreDescribedResizedAndClippedToTheirPage) {
    EXPECT_EQ(RunAll("40 30 makepage 5 6 10 12 doodad getdoodadinfo"),
              "int:0 int:5 int:6 int:10 int:12");
    // The setters clip to what is left of the 40 by 30 page from the doodad's corner at 5,6: 40 -
    // 5 = 35 and 30 - 6 = 24.
    EXPECT_EQ(RunAll("1 100 setdoodadwidth 1 100 setdoodadheight 1 getdoodadwidth 1 getdoodadheight"),
              "int:35 int:24");
    // setdoodadinfo does not clip.
    EXPECT_EQ(RunAll("1 0 30 20 50 50 setdoodadinfo 1 getdoodadinfo"),
              "int:0 int:30 int:20 int:50 int:50");
    // The doodad is found, but 30 + 50 runs past the page, so the copy is refused. The text
    // differs from "Invalid doodad_id", which is for a handle that is no doodad.
    EXPECT_EQ(RunAll("0 1 0 0 copydoodad"), " | copydoodad : Invalid doodad");
    // Freeing the page leaves its doodads without one.
    EXPECT_EQ(RunAll("1 0 0 0 4 4 setdoodadinfo 0 free 1 getdoodadinfo"),
              "int:-1 int:0 int:0 int:4 int:4");
    // The new page takes slot 0, where the doodad's old page was, yet the doodad must not become
    // attached to it.
    EXPECT_EQ(RunAll("5 5 makepage 1 0 0 copydoodad"), " | copydoodad : Invalid doodad");
}

TEST_F(GraphicsOperatorsTest, BoxesFillTheSameRectangleWithTheCornersInEitherOrder) {
    Run("8 8 makepage16 8 8 makepage16 8 8 makepage16");
    in_->ClearStack();
    // Page 0 gets the corners 1,2 and 5,6, page 1 the same two swapped, and page 2 a box whose
    // corners coincide.
    Run("0 1 2 5 6 255 255 255 drawbox 1 5 6 1 2 255 255 255 drawbox 2 3 3 3 3 255 255 255 drawbox");
    EXPECT_EQ(Lines().size(), 0u);
    const GraphicPage& a = *pool().GetPage(0);
    const GraphicPage& b = *pool().GetPage(1);
    const GraphicPage& c = *pool().GetPage(2);
    int lit = 0, one = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(Pixel(a, x, y), Pixel(b, x, y));
            lit += Pixel(a, x, y) == 0xFFFF;
            one += Pixel(c, x, y) != 0;
        }
    // Both corners belong to the box: 1 to 5 and 2 to 6 are five pixels each way. By the same rule
    // equal corners light one pixel, not none.
    EXPECT_EQ(lit, 5 * 5);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(Pixel(c, 3, 3), 0xFFFFu);
}

TEST_F(GraphicsOperatorsTest, DisplaySwitchesAndTimingAids) {
    EXPECT_EQ(RunAll("getwaitforblank getsortdirtyrects getuseddrawblt"), "int:0 int:0 int:-1");
    // The 3 comes back unchanged, but 5 reads back as -1, which is also the starting value; the
    // run with 0 shows that the setter has an effect.
    EXPECT_EQ(RunAll("3 setwaitforblank 1 setsortdirtyrects 5 setuseddrawblt getwaitforblank getsortdirtyrects getuseddrawblt"),
              "int:3 int:1 int:-1");
    EXPECT_EQ(RunAll("0 setuseddrawblt getuseddrawblt"), "int:0");
    RunAll("8 stepthrublits 1 dirtyrecttestflags");
    // The fields are not paired by name: stepthrublits sets DirtyRectTestFlags, and
    // dirtyrecttestflags sets SpriteDirtyTestFlags.
    EXPECT_EQ(display_->DirtyRectTestFlags, 8);
    EXPECT_EQ(display_->SpriteDirtyTestFlags, 1);
    // The clock switch belongs to the platform layer and outlives the fixture, so it has to be
    // turned off again before the test ends.
    platform::UseTestClock(true);
    platform::SetTestTime(100);
    EXPECT_EQ(RunAll("1000 0 locktest 10 1 locktest"), "int:0 int:0");
    platform::UseTestClock(false);
    EXPECT_EQ(RunAll("rendermap refreshdirty blttest 0 0 10 10 linetest"), "");
}

TEST_F(GraphicsOperatorsTest, PalettesCountIsSetOnlyBeforeTheTableExists) {
    // Neither value is taken and neither is reported: the count is still the default after both,
    // while 60 is accepted later.
    EXPECT_EQ(RunAll("1 maxpalettes 1000 maxpalettes"), "");
    EXPECT_EQ(display_->palettes.max_count(), kDefaultPaletteCount);
    RunAll("60 maxpalettes");
    EXPECT_EQ(display_->palettes.max_count(), 60);
    // Loading a picture makes the table; the operand then stays where it was.
    RunAll("4 3 makepage dup \"p.lbm\" savelbm pop free \"p.lbm\" lbm pop");
    // Without an allocated table the next check would test nothing, so the test stops here.
    ASSERT_TRUE(display_->palettes.allocated());
    EXPECT_EQ(RunAll("70 maxpalettes"), "int:70 | maxpalettes : Too late to set # of palettes");
}

TEST_F(GraphicsOperatorsTest, PicturesAreSavedLoadedAndNamed) {
    EXPECT_EQ(RunAll("\"missing.lbm\" lbm"), "int:-1 | lbm : missing.lbm not found");
    Run("5 3 makepage");
    in_->ClearStack();
    GraphicPage& page = *pool().GetPage(0);
    // Marks the last pixel of a page with odd sides; it returns to the same place only if rows are
    // written and read with the same width and padding.
    testing::SetPixel(page, 4, 2, 9);
    // For the save operators -1 means success and 0 failure. For lbm -1 is the failure, since it
    // otherwise returns a handle.
    EXPECT_EQ(RunAll("0 \"pic.lbm\" savelbm 0 \"pic.bmp\" savebmp"), "int:-1 int:-1");
    // The dup and exch pairs keep the handle on top: 1 becomes 5 1, then 5 3 1, and the last
    // operator consumes it.
    EXPECT_EQ(RunAll("\"pic.lbm\" lbm dup getpagewidth exch dup getpageheight exch getpagefilename"),
              "int:5 int:3 str:\"pic.lbm\"");
    EXPECT_EQ(Pixel(*pool().GetPage(1), 4, 2), 9u);
    // Loading already named the page after its file, and a name can't be replaced. Page 0 came
    // from makepage, has no name and so accepts one.
    EXPECT_EQ(RunAll("1 \"other\" identifypage"), " | identifypage : page already identified");
    EXPECT_EQ(RunAll("0 getpagefilename 0 \"mine\" identifypage 0 getpagefilename"), "int:0 str:\"mine\"");
    // Both pictures have the grey colour map: one palette of the table serves them.
    EXPECT_EQ(RunAll("\"pic.lbm\" lbm"), "int:2");
    EXPECT_EQ(pool().GetPage(1)->palette, pool().GetPage(2)->palette);
    EXPECT_EQ(RunAll("0 1 setpagepalette"), "");
    EXPECT_EQ(pool().GetPage(0)->palette, pool().GetPage(1)->palette);
    // A 16-bit page has no colour map to write.
    EXPECT_EQ(RunAll("4 4 makepage16 \"wide.lbm\" savelbm"), "int:0");
}

// Replaces the platform's file writer and reports failure whatever it is given.
long FullDisk(int, const void*, size_t) { return -1; }

// savelbm, savebmp and the screen capture over pictures saved before: on a full disk each
// fails and the old file stays whole, with nothing left beside it; with room each succeeds.
TEST_F(GraphicsOperatorsTest, PicturesSavedOnAFullDiskLeaveTheOldFilesWhole) {
    Run("5 3 makepage");
    in_->ClearStack();
    const char* names[] = {"pic.lbm", "pic.bmp", "screen.bmp"};
    // Written with a plain stream, which does not go through the replaced writer.
    for (const char* name : names) std::ofstream(dir_ / name, std::ios::binary) << "an older picture";
    const std::string save = "0 \"pic.lbm\" savelbm 0 \"pic.bmp\" savebmp \"screen.bmp\" screencapture";
    platform::SetFileWriterForTests(FullDisk);
    // Only two results for three operators: screencapture leaves nothing on the stack, so its
    // failure shows only in the files.
    EXPECT_EQ(RunAll(save), "int:0 int:0");
    // A null pointer brings the normal writer back. The replacement is not tied to the fixture and
    // would otherwise reach later tests.
    platform::SetFileWriterForTests(nullptr);
    std::vector<std::string> files;
    // Any leftover partial file would appear here as a fourth name. The list is sorted because
    // directory order is unspecified.
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        if (e.path().filename() != "out.log") files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"pic.bmp", "pic.lbm", "screen.bmp"}));
    for (const char* name : names) {
        const std::vector<uint8_t> bytes = ReadFile((dir_ / name).string());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "an older picture") << name;
    }
    EXPECT_EQ(RunAll(save), "int:-1 int:-1");
    EXPECT_EQ(ReadFile((dir_ / "pic.bmp").string())[0], 'B');
    // 54 bytes of headers, then 480 rows of 640 pixels at 3 bytes each, which is 1920 and needs no
    // row padding.
    EXPECT_EQ(ReadFile((dir_ / "screen.bmp").string()).size(), 54u + 480u * 1920u);
    EXPECT_EQ(ReadFile((dir_ / "pic.lbm").string())[0], 'F');
}

std::array<uint16_t, 256> g_reference{};

TEST_F(GraphicsOperatorsTest, CropsAndRemapsAreMadeReadAndChanged) {
    // Only number 2 has a palette, so 9 can serve below as the palette that doesn't exist. The
    // lambda captures nothing and hands out a pointer, hence the table at namespace scope, which
    // outlives the pool.
    pool().reference_palette = [](int32_t n) -> uint16_t* { return n == 2 ? g_reference.data() : nullptr; };
    EXPECT_EQ(RunAll("40 40 makepage 0 0 40 40 doodad 0 0 10 10 crop getcropdata"),
              "int:1 int:0 int:0 int:10 int:10");
    // The page, doodad and crop hold 0, 1 and 2, so the remap is 3; it reports its object, doodad
    // 1, and its palette number, 2.
    EXPECT_EQ(RunAll("1 2 remap dup getremapdata"), "int:3 int:1 int:2");
    EXPECT_EQ(RunAll("3 0 9 setremapdata"), " | setremapdata : no palette");
    EXPECT_EQ(RunAll("3 5000 2 setremapdata"), " | setremapdata : no object to remap");
    // The remap is moved from the doodad to the crop, so a crop is accepted as its object too.
    EXPECT_EQ(RunAll("3 2 2 setremapdata 3 getremapdata"), "int:2 int:2");
    EXPECT_EQ(RunAll("0 getcropdata"), " | getcropdata : no object");
}

TEST_F(GraphicsOperatorsTest, AnimationsNeedFramesThatFitThePage) {
    // Seven frames, three to a row, just fit: 10 + 3 * 30 = 100 across, and three rows of 20 make
    // 60 down. Below, ten frames would need a fourth row, 80 down, and four to a row would need
    // 130 across.
    EXPECT_EQ(RunAll("100 60 makepage 10 0 30 20 doodad 7 3 0 0 animation"), "int:2");
    EXPECT_EQ(RunAll("1 10 3 0 0 animation 1 2 4 0 0 animation"), "int:-1 int:-1");
    EXPECT_EQ(RunAll("2 poolobjecttype"), "int:8");
}

// Pages made, doodads filled, lines and boxes drawn, written out and captured, as a headless
// run of a script does it.
TEST_F(GraphicsOperatorsTest, AHeadlessDrawingScriptGivesTheExpectedPixels) {
    // The order matters: the blue box covers the whole canvas and would wipe out whatever was
    // drawn before it, and the tile must be painted before it is used for filling and copying.
    const std::string script =
        "50 dict begin "
        "/canvas 64 32 makepage16 def "
        "/tile 4 4 makepage16 def "
        "tile 0 0 1 1 255 0 0 drawbox "          // red top-left quarter of the tile
        "tile 2 2 3 3 0 255 0 drawbox "          // green bottom-right quarter
        "canvas 0 0 63 31 0 0 255 drawbox "      // blue canvas
        "/src tile 0 0 4 4 doodad def "
        "/dst canvas 8 8 16 8 doodad def "
        "dst src filldoodad "
        "canvas 0 31 63 31 255 255 255 drawline "  // white bottom row
        "canvas 40 0 40 31 255 255 0 drawline "    // yellow column
        "canvas src 50 2 copydoodad "
        "canvas \"canvas.bmp\" savebmp "
        "0 0 639 0 linetest "
        "\"screen.bmp\" screencapture";
    // The -1 is from savebmp; the handles went into the dictionary and the other operators leave
    // nothing.
    EXPECT_EQ(RunAll(script), "int:-1");

    const std::vector<uint8_t> bmp = ReadFile((dir_ / "canvas.bmp").string());
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(Le32(bmp, 18), 64);
    EXPECT_EQ(Le32(bmp, 22), 32);
    using Bgr = std::array<int, 3>;
    // Colours are blue, green, red. The 16-bit page keeps 5, 6 and 5 bits, widened by shifting: 31
    // * 8 = 248 and 63 * 4 = 252, so full white is not 255.
    const Bgr blue{248, 0, 0}, red{0, 0, 248}, green{0, 252, 0}, black{0, 0, 0},
        white{248, 252, 248}, yellow{0, 252, 248};
    EXPECT_EQ(BmpPixel(bmp, 0, 0), blue);
    EXPECT_EQ(BmpPixel(bmp, 8, 8), red);     // the fill starts with the tile's corner
    EXPECT_EQ(BmpPixel(bmp, 10, 8), blue);   // tiles skip pixel 0: the canvas shows through
    EXPECT_EQ(BmpPixel(bmp, 11, 11), green);
    EXPECT_EQ(BmpPixel(bmp, 12, 12), red);   // the tile repeats every 4 pixels
    // Column 23 is 8 + 16 - 1 and row 15 is 8 + 8 - 1. Counted from the doodad's corner both fall
    // on 3 modulo 4, the tile's green corner.
    EXPECT_EQ(BmpPixel(bmp, 23, 15), green); // to the doodad's last pixel
    EXPECT_EQ(BmpPixel(bmp, 24, 8), blue);   // and no further
    EXPECT_EQ(BmpPixel(bmp, 8, 16), blue);
    EXPECT_EQ(BmpPixel(bmp, 30, 31), white);
    EXPECT_EQ(BmpPixel(bmp, 40, 5), yellow);
    EXPECT_EQ(BmpPixel(bmp, 50, 2), red);
    EXPECT_EQ(BmpPixel(bmp, 53, 5), green);

    const std::vector<uint8_t> screen = ReadFile((dir_ / "screen.bmp").string());
    ASSERT_EQ(screen.size(), 54u + 480u * 1920u);
    // The line from linetest covers row 0 from end to end, and the row below it must stay black.
    EXPECT_EQ(BmpPixel(screen, 0, 0), white);
    EXPECT_EQ(BmpPixel(screen, 639, 0), white);
    EXPECT_EQ(BmpPixel(screen, 320, 1), black);
}

}  // namespace
}  // namespace qorse

namespace qorse {
namespace {

TEST_F(GraphicsOperatorsTest, BltTestWhitensTheScreenAndCopiesTheBackBuffersGrid) {
    EXPECT_EQ(RunAll("blttest \"grid.bmp\" screencapture"), "");
    const std::vector<uint8_t> bmp = ReadFile((dir_ / "grid.bmp").string());
    ASSERT_EQ(bmp.size(), 54u + 480u * 1920u);
    using Bgr = std::array<int, 3>;
    const Bgr white{248, 252, 248}, black{0, 0, 0};
    struct Case {
        int32_t x, y;
        Bgr colour;
    };
    // The black samples have even x and y, and their neighbours with one odd coordinate are white.
    // The point 100,0 is even in both yet white, so the copied grid ends before that column.
    const Case cases[] = {
        {0, 0, black},    {1, 0, white},   {98, 98, black}, {98, 99, white}, {100, 0, white},
        {50, 100, black}, {50, 101, white}, {98, 198, black}, {99, 198, white}, {639, 479, white},
    };
    for (const Case& c : cases) EXPECT_EQ(BmpPixel(bmp, c.x, c.y), c.colour) << c.x << "," << c.y;
}

}  // namespace
}  // namespace qorse
