// The shared test pieces themselves: folders that never collide and always go, log reading
// across appends and truncation, the debug output's capture, and a Game over the null world.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "game/game.h"
#include "support/log_reader.h"
#include "support/null_world.h"
#include "support/temp_folder.h"

namespace qorse::testing {
namespace {

namespace fs = std::filesystem;

// Each pass ends by destroying its folder, while seen keeps the path: a name drawn twice fails the
// insert even though the first folder is gone by then.
TEST(TempFolderTest, EveryFolderIsNewAndGoesWithEverythingInIt) {
    std::set<fs::path> seen;
    fs::path kept;
    for (int i = 0; i < 50; ++i) {
        TempFolder folder("support");
        ASSERT_TRUE(fs::is_directory(folder.path()));
        EXPECT_TRUE(seen.insert(folder.path()).second) << folder.string();
        EXPECT_TRUE(fs::is_empty(folder.path()));
        // Nested folders with a file inside make the removal prove that it is recursive; removing
        // one empty folder would not be enough.
        fs::create_directories(folder / "a" / "b");
        folder.Write("a/b/c.txt", "x");
        kept = folder.path();
    }
    EXPECT_FALSE(fs::exists(kept));
    for (const fs::path& p : seen) EXPECT_FALSE(fs::exists(p)) << p;
}

TEST(TempFolderTest, AnEnteredFolderIsCurrentWhileItLives) {
    const fs::path before = fs::current_path();
    fs::path inside;
    {
        TempFolder folder("support", TempFolder::kEnter);
        inside = folder.path();
        // equivalent compares the folders themselves, since the current path may come back with
        // symbolic links resolved and so be spelled differently from the temporary name.
        EXPECT_TRUE(fs::equivalent(fs::current_path(), inside));
        // The unnamed stream closes at the end of the statement, so the text is in the file before
        // it is read back.
        std::ofstream("relative.txt") << "here";
        EXPECT_EQ(ReadFileText(folder / "relative.txt"), "here");
    }
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_FALSE(fs::exists(inside));
}

TEST(LogReaderTest, NewLinesOnlyAndAgainFromTheStartAfterTheFileShrank) {
    TempFolder folder("support");
    LogReader log(folder / "out.log");
    EXPECT_TRUE(log.NewLines().empty()) << "no file yet";
    folder.Write("out.log", "one\r\ntwo\r\n");
    EXPECT_EQ(log.NewLines(), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(log.NewLines().empty());
    // An empty line counts as a line, and the unfinished last one is handed out without waiting
    // for its line end.
    std::ofstream(folder / "out.log", std::ios::binary | std::ios::app) << "three\r\n\r\nfour";
    EXPECT_EQ(log.NewLines(), (std::vector<std::string>{"three", "", "four"}));
    // Five bytes replace the 23 already read (10 written first, 13 appended), so the file is now
    // shorter than what was read and the reader starts over.
    folder.Write("out.log", "new\r\n");
    EXPECT_EQ(log.NewLines(), (std::vector<std::string>{"new"}));
    EXPECT_EQ(log.Text(), "new\r\n");
    EXPECT_EQ(JoinLines({"a", "b", "c"}), "a|b|c");
    EXPECT_EQ(JoinLines({"a", "b"}, " | "), "a | b");
}

TEST(DebugCaptureTest, TheDebugOutputGoesToItsFileAndComesBackAfterwards) {
    const char* kVariable = "QORSE_DEBUG_OUTPUT";
    ::setenv(kVariable, "/outer/debug.txt", 1);
    {
        DebugCapture outer;
        const std::string captured = std::getenv(kVariable);
        EXPECT_NE(captured, "/outer/debug.txt");
        std::ofstream(captured, std::ios::binary) << "line\r\n";
        EXPECT_EQ(outer.Text(), "line\r\n");
        EXPECT_EQ(outer.NewLines(), std::vector<std::string>{"line"});
        {
            // Captures nest: the inner one has to put back the outer one's file name, not the
            // value from before both.
            DebugCapture inner;
            EXPECT_NE(std::string(std::getenv(kVariable)), captured);
        }
        EXPECT_EQ(std::string(std::getenv(kVariable)), captured);
    }
    EXPECT_EQ(std::string(std::getenv(kVariable)), "/outer/debug.txt");
    ::unsetenv(kVariable);
    { DebugCapture capture; }
    // A variable that was not set before has to be unset again; one restored as an empty value
    // would make getenv return a pointer.
    EXPECT_EQ(std::getenv(kVariable), nullptr);
}

// A world that has one army id: everything else stays as the null world leaves it.
class OneArmyWorld : public NullWorld {
public:
    // An id below 7 leads to 7, and 7 leads to -1, so a walk over the ids meets one army and ends.
    int32_t NextArmyId(int32_t after) override { return after < 7 ? 7 : -1; }
    bool GetArmyFacts(int32_t id, ArmyFacts* f) override {
        if (id != 7) return false;
        f->owner = 1;
        f->unit_count = 2;
        return true;
    }
};

TEST(NullWorldTest, AGameOverTheNullWorldFindsNothingAndADerivedWorldAddsOnlyItsOwn) {
    Game game;
    GameParts parts;
    parts.world = std::make_unique<NullWorld>();
    game.Attach(std::move(parts));
    ASSERT_EQ(game.NewGame(2), 1);
    EXPECT_EQ(game.GetMap(), nullptr);
    EXPECT_EQ(game.FindArmy(300, kFindReadScope), nullptr);
    EXPECT_EQ(game.FindCity(300, kFindSprite), nullptr);
    // Starts at -1 so that the 0 below proves CountArmies writes the unit count even when it finds
    // no army.
    int32_t units = -1;
    EXPECT_EQ(game.CountArmies(1, &units), 0);
    EXPECT_EQ(units, 0);

    GameParts one;
    one.world = std::make_unique<OneArmyWorld>();
    game.Attach(std::move(one));
    EXPECT_EQ(game.CountArmies(1, &units), 1);
    EXPECT_EQ(units, 2);
    EXPECT_EQ(game.CountArmies(2, &units), 0);
}

}  // namespace
}  // namespace qorse::testing
