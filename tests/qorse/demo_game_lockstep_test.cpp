// The demo's game on the in-process network of two computers, each computer player on its own
// computer: the first player is played by the brain of data/demo/opponent.gs on the first
// computer, the second player by the same brain on the second, under the rules of game.gs,
// on the demo's map with its armies and two capitols with their barracks. Every hundredth
// tick both computers save the same bytes, for 100 turns or until a side has no city; the
// second player's wizard curses armies of the first on both computers alike.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/lockstep_computer.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kTurns = 100;
constexpr int32_t kSavePeriod = 100;

// The demo's map and armies, and the capitols of cities.gs without its printing and waiting:
// what every computer does by itself.
constexpr const char* kWorldScript = R"(
2 newgame
15 1 setplayeraistatus
100 dict begin /mapnowalk true def "map.gs" run end
100 dict begin /armiesnomarch true def "armies.gs" run end
100 dict begin
4 createbuildinginfolist
[ LIFE DEATH ] {
    /f exch def
    f 0 KEEP 1 "Keep" {} {} 0 0 0 0 0 0 0 0 addbuildinginfo
    f 0 BARRACKS 1 "Barracks" {} {} 0 0 0 0 0 0 0 0 addbuildinginfo
} forall
{ BUILDING_LEVEL getbuildingdata 0 exch 0 exch 0 0 } setbuildingdeltaproc
{ pop pop pop 0 0 3 0 1 } setunitcostproc
/firsttypeof {
    /f exch def
    -1 numunittypes 1 sub -1 0 { dup UNITTYPE_FAITH getunittypedata f eq { exch pop } { pop } ifelse } for
} def
[ [28 24 LIFE 0 "Springhold"] [47 31 DEATH 1 "Barrowmere"] ] {
    aload pop /name exch def /owner exch def /faith exch def /cy exch def /cx exch def
    cx cy 0 faith addcapitol
    faith findcityoffaith /city exch def
    city 0 CITY_OWNER owner setcitydata
    city 0 CITY_NAME name setcitydata
    city KEEP 5 setcityinitiates
    faith firsttypeof UNITTYPE_BARRACKS_REQUIRED 1 setunittypedata
} forall
[ 0 1 ] { CURRENT GOLD 10 setplayerdata } forall
end
)";

// What goes out as messages is sent by one computer only.
constexpr const char* kHostScript = R"(
[ LIFE DEATH ] { findcityoffaith BARRACKS 1 setcitybuilding } forall
)";

// The second player's curse is the last spell that game.gs defined.
constexpr const char* kCountCurses = R"(
100 dict begin
/curses [ 0 ] def
/curse getnumspells 1 sub def
/cursed curse SD_INVOKE_PROC getspelldefdata def
curse SD_INVOKE_PROC { curses 0 curses 0 get 1 add put cursed } setspelldefdata
)";

class DemoGameLockstepTest : public ::testing::Test {
protected:
    DemoGameLockstepTest() {
        // The demo's scripts and the tile set its map is drawn with, as the game reads them
        // from the folder it runs in.
        for (const fs::directory_entry& e : fs::directory_iterator(QORSE_DEMO_BUILD))
            if (e.is_regular_file() && e.path().extension() != ".pkx") fs::copy_file(e.path(), folder_ / e.path().filename());
        // Read as loose files, as the game does when it runs without its archives.
        for (auto& c : computers_) c->app.UseArchives = 0;
        computers_.SetStepTime(5);
    }

    testing::LockstepComputer& computer(int n) { return computers_[static_cast<size_t>(n - 1)]; }
    int32_t Integer(int n, const std::string& text) {
        Interpreter& in = *computer(n).app.interpreter;
        in.ClearStack();
        EXPECT_TRUE(in.ExecuteText(text)) << text;
        int32_t v = 0;
        EXPECT_TRUE(in.PopInt(&v)) << text;
        return v;
    }

    // A side holds no city.
    bool Over(int n) {
        return Integer(n, "0 0 { pop 1 add } enumplayercities 0 eq 0 1 { pop 1 add } enumplayercities 0 eq or { 1 } { 0 } ifelse") != 0;
    }

    testing::TempFolder folder_{"demo_game", testing::TempFolder::kEnter};
    testing::LockstepGames<> computers_{2};
};

TEST_F(DemoGameLockstepTest, TwoComputerOpponentsPlayTheSameGameOnBothComputers) {
    for (int n = 1; n <= 2; ++n) {
        computer(n).Run(kWorldScript);
        for (int p = 0; p < 2; ++p) computer(n).app.game.Players[static_cast<size_t>(p)].SetControllingComputer(p + 1);
        computer(n).app.game.SetTickTime(10);
    }
    computer(1).Run(kHostScript);
    ASSERT_TRUE(computers_.HoldAt(20));
    ASSERT_TRUE(computer(1).SavedWorld() == computer(2).SavedWorld()) << "the same world before the game";
    for (int n = 1; n <= 2; ++n) {
        ASSERT_EQ(Integer(n, "0 0 { pop 1 add } enumplayercities 0 1 { pop 1 add } enumplayercities add"), 2);
        // The first player takes the second's brain.
        computer(n).Run("\"game.gs\" run 0 1 getturnaibrain setturnaibrain 0 1 setplayeraistatus");
        // The curses are counted where they strike: the curse's effect runs counted.
        computer(n).Run(kCountCurses);
    }
    for (int32_t tick = kSavePeriod;; tick += kSavePeriod) {
        ASSERT_TRUE(computers_.HoldAt(tick));
        const std::vector<uint8_t> saved = computer(1).SavedWorld();
        ASSERT_TRUE(computer(2).SavedWorld() == saved) << "the saved worlds differ at tick " << tick;
        if (computer(1).app.game.Turn > kTurns || Over(1)) break;
        ASSERT_LT(tick, 200000) << "the game neither ended nor reached turn " << kTurns;
    }
    EXPECT_TRUE(Over(1) || computer(1).app.game.Turn > kTurns);
    EXPECT_EQ(Over(1), Over(2));
    EXPECT_EQ(computer(1).app.game.Turn, computer(2).app.game.Turn);
    EXPECT_GT(computer(1).app.game.Turn, 3) << "the turns passed";
    EXPECT_GT(Integer(1, "curses 0 get"), 0) << "the wizard cast no curse";
    EXPECT_EQ(Integer(1, "curses 0 get"), Integer(2, "curses 0 get"));
}

}  // namespace
}  // namespace qorse
