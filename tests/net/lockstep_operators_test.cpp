/*
 * Runs short script texts through an interpreter loaded with the lockstep operators, then checks
 * the lockstep state, the operand stack and the error log. The fixture puts a NetworkFrame into
 * the app's services and gives the app to the interpreter, so what a script sets can be read back
 * through lockstep().
 */
#include "net/lockstep_operators.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "net/lockstep.h"
#include "net/network_frame.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse::net {
namespace {

namespace support = ::qorse::testing;

class LockstepOperatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_.services.net = &frame_;
        in_.set_host(&app_);
        runner_.Attach(in_);
    }
    // Runs before the members are destroyed, so the app lets go of frame_ while it still exists.
    void TearDown() override { app_.services.net = nullptr; }
    Lockstep& lockstep() { return frame_.lockstep(); }
    std::string Errors() const { return support::ReadFileText(runner_.log_file()); }

    support::TempFolder dir_{"net_operators"};
    App app_;
    NetworkFrame frame_{app_};
    Interpreter in_{LockstepOperators(), ConstantTable()};
    support::ScriptRunner runner_{dir_ / "errors.log"};
};

TEST_F(LockstepOperatorsTest, SetAndReadTheLockstepState) {
    ASSERT_TRUE(in_.ExecuteText("250 setusertick 3.9 setlatency 1 suppressnetworkmessages 2 networkstatusdisplay"));
    EXPECT_EQ(lockstep().current_tick(), 250u);
    EXPECT_EQ(lockstep().latency(), 3u);  // a real is truncated
    EXPECT_EQ(lockstep().suppress_flag(), 1);
    ASSERT_TRUE(in_.ExecuteText("getnetworkstatusdisplay getlatency dumpqueue"));
    ASSERT_EQ(in_.Count(), 2);
    int32_t latency = 0, display = 0;
    // The last value pushed comes off first: getlatency ran second, so its 3 is popped before the
    // display's 2.
    ASSERT_TRUE(in_.PopInt(&latency));
    ASSERT_TRUE(in_.PopInt(&display));
    EXPECT_EQ(latency, 3);
    EXPECT_EQ(display, 2);
}

TEST_F(LockstepOperatorsTest, BadOperandLeavesTheFlagAlone) {
    // The first call stores 1, the second meets a string and the third an empty stack. Neither
    // error ends the text or changes the stored 1.
    in_.ExecuteText("1 networkstatusdisplay \"text\" networkstatusdisplay networkstatusdisplay");
    EXPECT_EQ(lockstep().status_display_flag(), 1);
    EXPECT_NE(Errors().find("networkstatusdisplay : Invalid Operand Type"), std::string::npos);
    EXPECT_NE(Errors().find("networkstatusdisplay : Operand Stack Underflow"), std::string::npos);
}

}  // namespace
}  // namespace qorse::net
