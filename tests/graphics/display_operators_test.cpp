// `adddirtyregion` and `screencapture` run by the interpreter, with their operand errors.

#include "graphics/display_operators.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "display_host.h"
#include "graphics/display.h"
#include "script/constant_table.h"
#include "script/interpreter.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

namespace fs = std::filesystem;

class DisplayOperatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        in_ = std::make_unique<Interpreter>(DisplayOperators(), ConstantTable());
        runner_.Attach(*in_);
        ASSERT_TRUE(display_.Init(platform::WindowHandle::kNone, false));
        host_ = std::make_unique<testing::DisplayHost>(display_, *in_);
    }
    void TearDown() override {
        host_.reset();
        in_.reset();
    }
    // What the run wrote (errors included), lines joined by "|", and the stack depth after.
    std::string Run(const std::string& text, int* depth = nullptr) {
        runner_.Execute(text);
        if (depth) *depth = in_->Count();
        in_->ClearStack();
        return testing::JoinLines(runner_.Lines());
    }

    testing::TempFolder dir_{"display_ops"};
    std::unique_ptr<Interpreter> in_;
    Display display_;
    testing::ScriptRunner runner_{dir_ / "out.log"};
    std::unique_ptr<testing::DisplayHost> host_;
};

TEST_F(DisplayOperatorsTest, AddDirtyRegionAddsAnInclusiveRectangleToTheScreenList) {
    EXPECT_EQ(Run("10 20 30.9 40 adddirtyregion"), "");
    ASSERT_EQ(display_.ScreenList().count, 1);
    EXPECT_EQ(display_.ScreenList().rects[0], (DirtyRect{10, 20, 30, 40}));
    EXPECT_EQ(display_.ScreenList().area, 21 * 21);
    Run("600 470 700 500 adddirtyregion");
    EXPECT_EQ(display_.ScreenList().rects[1], (DirtyRect{600, 470, 639, 479}));
}

TEST_F(DisplayOperatorsTest, AddDirtyRegionOperandErrors) {
    int depth = 0;
    EXPECT_EQ(Run("1 2 3 adddirtyregion", &depth),
              "adddirtyregion : Operand Stack Underflow|adddirtyregion : Invalid Operand Type");
    EXPECT_EQ(Run("1 2 3 \"x\" adddirtyregion", &depth), "adddirtyregion : Invalid Operand Type");
    EXPECT_EQ(depth, 3);  // the operator stops at the bad operand
    EXPECT_EQ(display_.ScreenList().count, 0);
}

TEST_F(DisplayOperatorsTest, ScreenCaptureWritesTheScreenAndRefusesOtherOperands) {
    const std::string name = (dir_ / "shot.bmp").string();
    EXPECT_EQ(Run("\"" + name + "\" screencapture"), "");
    EXPECT_EQ(fs::file_size(name), 54u + 480u * 1920u);
    EXPECT_EQ(Run("7 screencapture"), "screencapture : Invalid Operand Type");
    EXPECT_EQ(Run("screencapture"),
              "screencapture : Operand Stack Underflow|screencapture : Invalid Operand Type");
    EXPECT_EQ(Run("\"/no/such/folder/x.bmp\" screencapture"), "");  // not reported
}

}  // namespace
}  // namespace qorse
