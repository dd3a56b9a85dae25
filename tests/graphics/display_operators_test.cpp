// `adddirtyregion` and `screencapture` run by the interpreter, with their operand errors.

#include "graphics/display_operators.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics/display.h"
#include "script/constant_table.h"
#include "script/interpreter.h"

namespace qorse {
namespace {

namespace fs = std::filesystem;

class DisplayOperatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qorse_display_ops_" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_);
        in_ = std::make_unique<Interpreter>(DisplayOperators(), ConstantTable());
        in_->SetOutputPath((dir_ / "out.log").string());
        in_->SetErrorLogPath((dir_ / "out.log").string());
        in_->post_quit = [] {};
        ASSERT_TRUE(display_.Init(platform::WindowHandle::kNone, false));
    }
    void TearDown() override {
        in_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // What the run wrote (errors included), lines joined by "|", and the stack depth after.
    std::string Run(const std::string& text, int* depth = nullptr) {
        in_->ExecuteText(text);
        if (depth) *depth = in_->Count();
        in_->ClearStack();
        std::ifstream f(dir_ / "out.log", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        std::string all = ss.str().substr(read_);
        read_ += all.size();
        std::string joined;
        for (size_t pos = 0; pos < all.size();) {
            size_t end = all.find("\r\n", pos);
            if (end == std::string::npos) end = all.size();
            if (!joined.empty()) joined += '|';
            joined += all.substr(pos, end - pos);
            pos = end + 2;
        }
        return joined;
    }

    fs::path dir_;
    std::unique_ptr<Interpreter> in_;
    Display display_;
    size_t read_ = 0;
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
