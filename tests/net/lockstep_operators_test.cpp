#include "net/lockstep_operators.h"

#include <gtest/gtest.h>

#include "net/lockstep.h"
#include "net_test_support.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse::net {
namespace {

namespace support = ::qorse::testing;

class LockstepOperatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetScriptLockstep(&node_.lockstep);
        runner_.Attach(in_);
    }
    void TearDown() override { SetScriptLockstep(nullptr); }
    std::string Errors() const { return support::ReadFileText(runner_.log_file()); }

    support::TempFolder dir_{"net_operators"};
    testing::Node node_;
    Interpreter in_{LockstepOperators(), ConstantTable()};
    support::ScriptRunner runner_{dir_ / "errors.log"};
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
