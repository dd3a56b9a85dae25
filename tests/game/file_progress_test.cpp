// The percentages a long file operation reports to the file-activity procedure, the pulses
// of a network game, and the operators of the procedures and the current activity.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/file_progress.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "support/recording_network.h"

namespace qorse {
namespace {

class PulseCounter : public testing::RecordingNetwork {
public:
    void SendPulse() override { ++pulses; }
    int PostGameMessage(GameMessage&) override { return 0; }
    int pulses = 0;
};

class FileProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<OperatorEntry> ops(FileProgressOperators().begin(), FileProgressOperators().end());
        ops.push_back({"progressupdate", [](Interpreter& i) {
                           int32_t p = 0;
                           if (i.PopInt(&p)) GameOf(i)->UpdateFileProgress(static_cast<size_t>(p));
                       }});
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops, std::span<const ConstantEntry>{}));
        runner_.Attach(in());
    }
    Interpreter& in() { return *app_.interpreter; }
    Game& game() { return app_.game; }
    // An empty procedure: each percentage it is given stays on the stack.
    void KeepPercentages() {
        in().ClearStack();
        ASSERT_TRUE(runner_.Execute("{} setfileactivityprogresscallbackproc"));
    }

    App app_;
    testing::TempFolder dir_{"file_progress"};
    testing::ScriptRunner runner_{dir_ / "script.log"};
};

TEST_F(FileProgressTest, PercentagesRiseInStepsOfFourToNinetySixThenNinetyNineAndEndAtAHundred) {
    struct Case {
        int64_t total;
        std::vector<int64_t> positions;
        std::string reported;
    };
    const Case cases[] = {
        // Position 0 reports the first step once; 97 and 98 never show; past the end is 99.
        {100, {0, 0, 3, 4, 50, 96, 97, 98, 100, 200}, "0 1 4 48 96 99 100"},
        // Falling positions report nothing.
        {1000, {500, 100, 520, 960, 990, 1000}, "0 48 52 96 99 100"},
        // A total below 1 counts as 1.
        {0, {0, 1}, "0 1 99 100"},
        {-5, {}, "0 100"},
        // Files beyond 32 bits do not overflow the product.
        {3000000000, {1500000000, 2900000000}, "0 48 96 100"},
    };
    for (const Case& c : cases) {
        KeepPercentages();
        app_.NetworkGame = 1;
        PulseCounter net;
        app_.services.net = &net;
        {
            FileProgress progress(game());
            EXPECT_EQ(game().CurrentReporter, &progress);
            progress.Update(10);  // not started: nothing
            progress.Start(c.total);
            for (int64_t p : c.positions) game().UpdateFileProgress(static_cast<size_t>(p));
        }
        EXPECT_EQ(game().CurrentReporter, nullptr);
        EXPECT_EQ(testing::IntegerStack(in()), c.reported) << c.total;
        // A pulse for every percentage an update reported, none for the start and the end.
        const int reports = static_cast<int>(std::count(c.reported.begin(), c.reported.end(), ' ')) - 1;
        EXPECT_EQ(net.pulses, reports) << c.total;
        app_.services.net = nullptr;
        app_.NetworkGame = 0;
    }
}

TEST_F(FileProgressTest, WithoutAProcedureOrAfterTheEndNothingRuns) {
    in().ClearStack();
    {
        FileProgress progress(game());
        progress.Start(10);
        progress.Update(5);
        progress.Finish();
        EXPECT_EQ(progress.state(), FileProgress::kFinished);
    }
    EXPECT_EQ(in().Count(), 0);

    KeepPercentages();
    FileProgress progress(game());
    progress.Start(10);
    progress.Finish();
    progress.Update(5);
    EXPECT_EQ(testing::IntegerStack(in()), "0 100");
    // The procedure is the one that was set when the operation began.
    ASSERT_TRUE(runner_.Execute("{ 1000 add } setfileactivityprogresscallbackproc"));
    progress.Start(10);
    EXPECT_EQ(testing::IntegerStack(in()), "0 100 0");
}

TEST_F(FileProgressTest, AReportFromInsideTheProcedureIsDropped) {
    // The procedure moves the operation on itself, as one that saved a file of its own would;
    // what it reaches is taken but not shown, and the procedure does not run inside itself.
    KeepPercentages();
    ASSERT_TRUE(runner_.Execute("{ 75 progressupdate } setfileactivityprogresscallbackproc"));
    FileProgress progress(game());
    progress.Start(100);
    game().UpdateFileProgress(50);
    game().UpdateFileProgress(80);
    EXPECT_EQ(testing::IntegerStack(in()), "0 80");
}

TEST_F(FileProgressTest, OperatorsKeepTheProceduresAndShowTheActivity) {
    EXPECT_EQ(runner_.RunForIntegers("getcurrentfileactivity"), "-1");
    game().FileActivity = kSavingGameBeforeCombat;
    EXPECT_EQ(runner_.RunForIntegers("getcurrentfileactivity"), "7");
    EXPECT_EQ(runner_.RunForIntegers("42 setfileactivityprogresscallbackproc getfileactivityprogresscallbackproc"),
              "42");
    EXPECT_EQ(runner_.RunForIntegers("7 setenterexitprogressfilenamecallbackproc"), "");
    EXPECT_EQ(game().EnterExitFileNameProc, MakeInt(7));
    // An empty stack stores the null object after its error.
    runner_.RunForIntegers("setfileactivityprogresscallbackproc");
    EXPECT_TRUE(game().FileActivityProc.is_null());

    // With no game the operators take their operands and change nothing.
    Interpreter bare(FileProgressOperators(), std::span<const ConstantEntry>{});
    testing::ScriptRunner runner(dir_ / "bare.log");
    runner.Attach(bare);
    EXPECT_EQ(runner.RunForIntegers("5 setfileactivityprogresscallbackproc getcurrentfileactivity"), "-1");
}

}  // namespace
}  // namespace qorse
