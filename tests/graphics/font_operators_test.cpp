// The font operators run by the interpreter on the display's graphic pool: fonts on pool pages
// and on pictures they load, collection, widths, and the errors of wrong handles.

#include "graphics/font_operators.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display_host.h"
#include "graphics/display.h"
#include "graphics/font.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "graphics/graphics_operators.h"
#include "picwrite.h"
#include "script/constant_table.h"
#include "script/interpreter.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

namespace pw = picwrite;

// Joins both operator tables, since the scripts below also make, load and free pages besides
// calling the font operators.
std::vector<OperatorEntry> Operators() {
    std::vector<OperatorEntry> t;
    for (const OperatorEntry& e : GraphicsOperators()) t.push_back(e);
    for (const OperatorEntry& e : FontOperators()) t.push_back(e);
    return t;
}

class FontOperatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pw::WriteFile((dir_ / "FONT.LBM").string(), pw::EncodeLBM(pw::FontImage())));
        // Cutting the last 40 bytes leaves the start of the file intact, so the picture opens like
        // a good one but its data ends early.
        std::vector<uint8_t> damaged = pw::EncodeLBM(pw::FontImage());
        damaged.resize(damaged.size() - 40);
        ASSERT_TRUE(pw::WriteFile((dir_ / "BAD.LBM").string(), damaged));
        // Kept in a member so that the table outlives the interpreter built from it.
        operators_ = Operators();
        in_ = std::make_unique<Interpreter>(operators_, ConstantTable());
        runner_.Attach(*in_);
        ASSERT_TRUE(display_.Init(platform::WindowHandle::kNone, false));
        host_ = std::make_unique<testing::DisplayHost>(display_, *in_);
        // The operators find their pool through the interpreter; without this check a broken link
        // would show up as puzzling failures in the scripts.
        ASSERT_EQ(PoolOrNull(*in_), &display_.graphic_pool);
    }
    void TearDown() override {
        // The host was built on the interpreter and is released before it.
        host_.reset();
        in_.reset();
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    // The integers left on the stack, bottom first, then each line written ("|" before each).
    std::string Run(const std::string& text) {
        runner_.Execute(text);
        std::string out;
        // Pop gives the top object first, so each one is put in front of the text so far; a stack
        // of 0 with 5 on top reads "0 5". The loop also leaves the stack empty for the next Run.
        while (in_->Count() > 0) {
            const ScriptObject o = in_->Pop();
            out = (o.type() == kInteger ? std::to_string(static_cast<int32_t>(o.value)) : "?") +
                  (out.empty() ? "" : " ") + out;
        }
        std::string errors;
        for (const std::string& line : runner_.Lines())
            if (!line.empty()) errors += "|" + line;
        return out + errors;
    }
    GraphicPool& pool() { return display_.graphic_pool; }

    // Must stay declared ahead of runner_, whose initialiser builds its log path from this folder.
    // Being first, it is also destroyed last.
    testing::TempFolder dir_{"font_ops"};
    std::vector<OperatorEntry> operators_;
    std::unique_ptr<Interpreter> in_;
    Display display_;
    testing::ScriptRunner runner_{dir_ / "out.log"};
    std::unique_ptr<testing::DisplayHost> host_;
};

// The operands after the picture are cell width, height and spacing. Letters are collected from x
// 198, which is cell 33 of width 6: the cells start at the space, code 32, and 'A' is 65.
TEST_F(FontOperatorsTest, AFontLoadedFromAPictureOwnsItsPage) {
    EXPECT_EQ(Run("\"" + Path("FONT.LBM") + "\" 6 10 1 font dup poolobjecttype"), "0 5");
    Font* font = pool().GetFont(0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->owns_page, 1);
    EXPECT_EQ(font->page->width, 95 * 6);
    EXPECT_EQ(font->spacing, 1);
    EXPECT_EQ(Run("0 198 0 \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\" collectletters 0 getfontheight "
                  "0 fontallocatedpage?"),
              "10 -1");
    EXPECT_EQ(font->glyph('A').advance, 5);
    EXPECT_EQ(font->glyph('A').image.x, 33 * 6);
    // Sets the advance of character 32, the space, which was not among the collected letters.
    EXPECT_EQ(Run("0 32 4 characterwidth"), "");
    EXPECT_EQ(font->glyph(' ').advance, 4);
}

// The page takes handle 0 and the font handle 1. Freeing the page must clear the pointers in the
// font and in its glyphs, while the font itself stays in the pool.
TEST_F(FontOperatorsTest, AFontOnAPoolPageSharesItAndForgetsItWhenItIsFreed) {
    EXPECT_EQ(Run("\"" + Path("FONT.LBM") + "\" lbm dup 6 10 0 font dup fontallocatedpage?"),
              "0 1 0");
    Font* font = pool().GetFont(1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->page, pool().GetPage(0));
    // Collecting maps the given letters to successive cells whatever is drawn there, so 'A' lands
    // at x 6. The page width is asked through the font's handle, and 95 cells of 6 make 570.
    EXPECT_EQ(Run("1 6 0 \"AB\" collectletters 1 getpagewidth"), "570");
    EXPECT_EQ(font->glyph('A').image.x, 6);  // the cells from x 6 on
    EXPECT_EQ(Run("0 free 1 poolobjecttype"), "5");
    EXPECT_EQ(font->page, nullptr);
    EXPECT_EQ(font->glyph('A').image.page, nullptr);
    EXPECT_NE(Run("1 0 0 \"A\" collectletters").find("collectletters failed"), std::string::npos);
}

TEST_F(FontOperatorsTest, WrongOperandsAndHandles) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Each expected text is the stack, then "|Error: " and the message if one is due. A failing
    // font call usually leaves -1, but the null array element leaves nothing, and
    // fontallocatedpage? answers 0 as well as reporting.
    const Case cases[] = {
        {"7 6 10 0 font", "-1"},  // no page in slot 7
        {"[ ] 6 10 0 font", "-1|Error: invalid parameters"},
        {"1 array 0 get 6 10 0 font", ""},
        {"7 getfontheight", "|Error: no font"},
        {"7 fontallocatedpage?", "0|Error: no such font"},
        {"7 0 0 \"A\" collectletters", "|Error: collectletters failed"},
        {"7 65 3 characterwidth", "|Error: characterwidth failed"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const std::string got = Run(k.text);
        // Only the message itself is compared; the report's wording around it is the
        // interpreter's.
        const size_t bar = k.expected.find('|');
        // Without a bar the whole output must match, so an unexpected message fails the case.
        if (bar == std::string::npos) {
            EXPECT_EQ(got, k.expected);
        } else {
            EXPECT_EQ(got.substr(0, got.find('|')), k.expected.substr(0, bar));
            // Skips the eight characters of "|Error: "; for "|Error: no font" it searches for "no
            // font".
            EXPECT_NE(got.find(k.expected.substr(bar + 8)), std::string::npos) << got;
        }
    }
}

TEST_F(FontOperatorsTest, ADamagedOrMissingPictureGivesAFontThatDrawsNothing) {
    EXPECT_EQ(Run("\"" + Path("BAD.LBM") + "\" 6 10 1 font \"" + Path("NONE.LBM") +
                  "\" 6 10 1 font"),
              "0 1");
    for (int32_t h : {0, 1}) {
        Font* font = pool().GetFont(h);
        ASSERT_NE(font, nullptr);
        // The page record exists but has no pixels, unlike the null page left after a free, so
        // collecting must cope with both.
        EXPECT_EQ(font->page->m_ptr, nullptr);
        EXPECT_EQ(font->CollectLetters(0, 0, "A"), 0);
    }
}

// The one slot goes to the page made first, so both ways of making a font are refused with -1: on
// that page and from a picture file.
TEST_F(FontOperatorsTest, AFullPoolRefusesANewFont) {
    ASSERT_TRUE(pool().SetMaxGraphics(1));
    EXPECT_EQ(Run("4 4 makepage 0 6 10 0 font \"" + Path("FONT.LBM") + "\" 6 10 0 font"),
              "0 -1 -1");
}

}  // namespace
}  // namespace qorse
