#include "net/lockstep_operators.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "net/lockstep.h"
#include "net_test_support.h"
#include "platform/paths.h"
#include "script/constant_table.h"

namespace qorse::net {
namespace {

class LockstepOperatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetScriptLockstep(&node_.lockstep);
        in_.SetErrorLogPath(log_.string());
    }
    void TearDown() override {
        SetScriptLockstep(nullptr);
        std::filesystem::remove(log_);
    }
    std::string Errors() const {
        std::string text;
        platform::ReadWholeFile(log_.string(), &text);
        return text;
    }
    std::filesystem::path log_ =
        std::filesystem::temp_directory_path() / ("qorse_net_operators_" + std::to_string(::getpid()) + ".log");
    testing::Node node_;
    Interpreter in_{LockstepOperators(), ConstantTable()};
};

TEST_F(LockstepOperatorsTest, SetAndReadTheLockstepState) {
    ASSERT_TRUE(in_.ExecuteText("250 setusertick 3.9 setlatency 1 suppressnetworkmessages 2 networkstatusdisplay"));
    EXPECT_EQ(node_.lockstep.current_tick(), 250u);
    EXPECT_EQ(node_.lockstep.latency(), 3u);  // a real is truncated
    EXPECT_EQ(node_.lockstep.suppress_flag(), 1);
    ASSERT_TRUE(in_.ExecuteText("getnetworkstatusdisplay getlatency dumpqueue"));
    ASSERT_EQ(in_.Count(), 2);
    int32_t latency = 0, display = 0;
    ASSERT_TRUE(in_.PopInt(&latency));
    ASSERT_TRUE(in_.PopInt(&display));
    EXPECT_EQ(latency, 3);
    EXPECT_EQ(display, 2);
}

TEST_F(LockstepOperatorsTest, BadOperandLeavesTheFlagAlone) {
    in_.ExecuteText("1 networkstatusdisplay \"text\" networkstatusdisplay networkstatusdisplay");
    EXPECT_EQ(node_.lockstep.status_display_flag(), 1);
    EXPECT_NE(Errors().find("networkstatusdisplay : Invalid Operand Type"), std::string::npos);
    EXPECT_NE(Errors().find("networkstatusdisplay : Operand Stack Underflow"), std::string::npos);
}

}  // namespace
}  // namespace qorse::net
