// The view modes: what a switch does to the world (fog, tick interval, scale, hit-test
// detail, wrapping, centre), the operators that switch and their refusal during a combat,
// the per-mode settings and the combat map's limits; and the interface state operators that
// read the local Selection. Run through an App as the program runs them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/interface_operators.h"
#include "game/view_modes.h"
#include "game/game_core_operators.h"
#include "support/null_world.h"
#include "support/operator_tables.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

// The map is wider than it is high, so a mix-up of column and row changes the numbers. Location 3
// * 40 + 7 = 127 is column 7, row 3, and the middle is (20, 15).
constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;

// Four addresses, 16 bytes apart, that serve as Army pointers. No Army is constructed there, so
// the fakes below hand them out and compare them but do not read through them. Token(0) goes with
// army 300 and Token(1) with army 301.
alignas(16) char tokens[4 * 16];
Army* Token(int i) { return reinterpret_cast<Army*>(&tokens[i * 16]); }

// A world that records what the view-mode switch asks of its map view. Army 300 stands at
// cell (5, 6) and belongs to player 2; army 301 to player 9.
class ViewWorld : public testing::NullWorld {
public:
    void MapExtent(int32_t* w, int32_t* h) override {
        *w = width;
        *h = height;
    }
    // Packs the point into one number so that a test can compare a plain list: (320, 192) is
    // recorded as 320192. The packing is unambiguous as long as y stays within 0 to 999.
    int32_t LocationAtScreenPoint(int32_t x, int32_t y) override {
        screen_points.push_back(x * 1000 + y);
        return under_centre;
    }
    int ApplyViewScale(float s) override {
        scale = s;
        return 1;
    }
    void SetViewWrapping(int32_t on) override { wrapping = on; }
    int RecenterView(int32_t c, int32_t r, int32_t x, int32_t y) override {
        centred.push_back({c, r, x, y});
        return 1;
    }
    void SetFog(int32_t f) override { fog = f; }
    void RebuildSpriteGraphics(int32_t mode) override { rebuilt.push_back(mode); }
    // Writes *decided on both paths, so the caller gets a defined flag for an unknown id too. 299
    // gives false and null; 301 gives true and Token(1).
    Army* FindMapArmy(int32_t id, int32_t, int32_t, bool* decided) override {
        *decided = id == 300 || id == 301;
        return *decided ? Token(id - 300) : nullptr;
    }
    // 301 is found by FindMapArmy but has no facts here. That difference is what the locationview
    // test uses to have a filled slot passed over.
    bool GetArmyFacts(int32_t army, ArmyFacts*) override { return army == 300; }
    // Undoes row * width + column: 245 becomes column 245 % 40 = 5 and row 245 / 40 = 6. The range
    // check must come first: with a width of 0 it refuses every location and so keeps the modulo
    // from dividing by zero.
    bool LocationCell(int32_t location, int32_t* x, int32_t* y) override {
        if (location < 0 || location >= width * height) return false;
        *x = location % width;
        *y = location / width;
        return true;
    }

    // A map cell followed by the screen point it is to appear under. The defaulted comparison lets
    // a test check all four numbers at once.
    struct Centre {
        int32_t column, row, x, y;
        bool operator==(const Centre&) const = default;
    };
    int32_t width = kWidth;
    int32_t height = kHeight;
    int32_t under_centre = 3 * kWidth + 7;  // (7, 3)
    // The modes' own scales, wrapping and fog are zero or above, so -1 shows that a setter was not
    // called. With 0 as the start, an expected 0 would pass without any call.
    float scale = -1;
    int32_t wrapping = -1;
    int32_t fog = -1;
    std::vector<int32_t> screen_points;
    std::vector<Centre> centred;
    std::vector<int32_t> rebuilt;
};

// Tells armies apart by address alone. Token(0) belongs to player 2 at location 6 * 40 + 5 = 245,
// cell (5, 6); any other army belongs to player 9 at location 0.
class ViewArmies : public ArmiesPart {
public:
    Army* FixedArmy(int) override { return nullptr; }
    void ResetFixedArmies() override {}
    void ClearUnitRegistry() override {}
    int32_t OwnerOf(Army& army) override { return &army == Token(0) ? 2 : 9; }
    int32_t LocationOf(Army& army) override { return &army == Token(0) ? 6 * kWidth + 5 : 0; }
};

// The interface's side: the cursor, and the actions the operators ask for.
class RecordingInterface : public InterfaceService {
public:
    void OnKey(uint32_t, bool, bool) override {}
    void OnMouse(uint32_t, int, int) override {}
    bool OnCommand(uint32_t) override { return false; }
    // The id follows from the number of open dialogs, so closing the active one uncovers the next:
    // with two open a caller sees 102, then 101, then -1.
    int GetActiveDialogId() override { return open_dialogs > 0 ? 100 + open_dialogs : -1; }
    // The count drops whatever id is passed; the recorded text is what shows whether the right
    // dialog was closed.
    void CloseDialog(int id) override {
        calls.push_back("close " + std::to_string(id));
        --open_dialogs;
    }
    void DestroyDialogs() override {}
    bool TooltipPending() override { return false; }
    void TooltipTick() override {}
    void ExpireMessageLines() override {}
    void ShowWindowsCursor() override { calls.push_back("cursor"); }
    void BeginDragBox() override { calls.push_back("drag on"); }
    void EndDragBox() override { calls.push_back("drag off"); }
    void SetOrderMode(int32_t mode) override { calls.push_back("order " + std::to_string(mode)); }
    // The coordinates are written even when the result is false, so a caller that ignored the
    // result would go on with a plausible point. The getmouseloc test relies on this for its
    // unknown cursor.
    bool CursorPosition(int32_t* x, int32_t* y) override {
        *x = cursor_x;
        *y = cursor_y;
        return has_cursor;
    }
    std::vector<std::string> calls;
    int open_dialogs = 0;
    bool has_cursor = true;
    int32_t cursor_x = 100;
    int32_t cursor_y = 100;
};

// Shared by the fixture and the test without an App, so both run the same operators.
std::vector<OperatorEntry> TestedOperators() {
    return testing::OperatorsOf({ViewModeOperators(), InterfaceStateOperators(), GameCoreOperators()});
}

// Puts an App together from the fakes above and an interpreter that knows the tested operators.
// Scripts go in through Run, and the tests then look at the App's fields and at what the fakes
// recorded. The game owns the world, while the fixture keeps a plain pointer to it, valid for as
// long as the App holds that world.
class ViewModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto w = std::make_unique<ViewWorld>();
        // The pointer has to be taken before the move below, which leaves w null.
        world = w.get();
        GameParts parts;
        parts.world = std::move(w);
        parts.armies = std::make_unique<ViewArmies>();
        app.game.Attach(std::move(parts));
        // The App gets the address of a fixture member. TearDown takes it back before the App is
        // destroyed.
        app.services.ui = &ui;
        app.AdoptInterpreter(std::make_unique<Interpreter>(ops_, std::span<const ConstantEntry>{}));
        runner_.Attach(*app.interpreter);
        // Opens a dictionary for the names that scripts define, such as /seen in the SetViewMode
        // test.
        ASSERT_TRUE(runner_.Execute("100 dict begin"));
        // Distinct settings per mode: tick time 10 + mode, scale mode / 4, line of sight mode % 2.
        for (int32_t m = 0; m < kViewModes; ++m) {
            ASSERT_EQ(app.SetModeTickTime(m, 10 + m), 1);
            ASSERT_EQ(app.SetModeScale(m, static_cast<float>(m) / 4), 1);
            // Has no setter here and is written directly; ApplyViewMode hands it to the world as
            // the fog value.
            app.ModeSettings[static_cast<size_t>(m)].line_of_sight = m % 2;
        }
        // Mode 1 is neither the combat screen nor the target of one of the map screen operators,
        // so a switch by any of them shows as a change.
        app.LocalSelection().view_mode = 1;
    }
    void TearDown() override { app.services.ui = nullptr; }

    // The stack left (bottom first), then " | " and each line written.
    std::string Run(std::string_view text) { return runner_.RunForTypes(text); }

    // Members are destroyed in reverse order, so the operator entries, the folder, the log's
    // runner and the interface all outlive the App and its interpreter. Keep them declared before
    // app.
    std::vector<OperatorEntry> ops_ = TestedOperators();
    testing::TempFolder dir_{"view_modes"};
    testing::ScriptRunner runner_{dir_ / "output.log"};
    RecordingInterface ui;
    App app;
    ViewWorld* world = nullptr;
};

// Each mode against its row: detail level, wrapping, where it recentres, and its settings.
TEST_F(ViewModesTest, ApplyViewModeFollowsTheModeTable) {
    struct Row {
        int32_t mode;
        int32_t detail;
        int32_t wrapping;
        bool recentres;
        int32_t column, row;  // when it recentres
    };
    // Modes 2 and 5 recentre on the location found under the screen's centre, 127 or cell (7, 3).
    // Mode 6 takes the map's middle, (20, 15), although the lookup is made for it as well.
    const Row rows[] = {
        {0, 0, 0, false, 0, 0},  {1, 0, 0, false, 0, 0},          {2, 2, 1, true, 7, 3},
        {3, 1, 0, false, 0, 0},  {4, 1, 0, false, 0, 0},          {5, 1, 1, true, 7, 3},
        {6, 3, 0, true, kWidth / 2, kHeight / 2}, {7, 0, 0, false, 0, 0}, {8, 1, 0, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        // The fake's lists grow from row to row, so they are emptied for the counts below to
        // concern this mode alone.
        world->centred.clear();
        world->screen_points.clear();
        const int result = app.game.ApplyViewMode(r.mode);
        EXPECT_EQ(app.game.ViewMode, r.mode);
        EXPECT_EQ(app.game.MapDetailLevel, r.detail);
        EXPECT_EQ(world->wrapping, r.wrapping);
        EXPECT_EQ(world->fog, r.mode % 2);
        EXPECT_EQ(app.game.TickInterval, 10 + r.mode);
        EXPECT_FLOAT_EQ(world->scale, static_cast<float>(r.mode) / 4);
        // The centre is always looked up under the screen point (320, 192).
        EXPECT_EQ(world->screen_points, std::vector<int32_t>{320192});
        if (r.recentres) {
            EXPECT_EQ(result, 1);
            ASSERT_EQ(world->centred.size(), 1u);
            EXPECT_EQ(world->centred[0], (ViewWorld::Centre{r.column, r.row, 320, 192}));
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(world->centred.empty());
        }
    }
    // A mode outside the table: detail 0, no wrapping, no recentring; the interval stays.
    EXPECT_EQ(app.game.ApplyViewMode(12), 0);
    EXPECT_EQ(app.game.MapDetailLevel, 0);
    // 10 + 8, left by mode 8, the last row of the loop.
    EXPECT_EQ(app.game.TickInterval, 18);
}

// The fake answers -1 for the point under the centre, and mode 5, which otherwise goes to (7, 3),
// falls back to (40 / 2, 30 / 2).
TEST_F(ViewModesTest, WithoutALocationUnderTheCentreTheMapsMiddleIsTaken) {
    world->under_centre = -1;
    EXPECT_EQ(app.game.ApplyViewMode(5), 1);
    ASSERT_EQ(world->centred.size(), 1u);
    EXPECT_EQ(world->centred[0], (ViewWorld::Centre{kWidth / 2, kHeight / 2, 320, 192}));
    // A map without cells is not asked for a location at all.
    world->width = world->height = 0;
    world->screen_points.clear();
    world->centred.clear();
    app.game.ApplyViewMode(2);
    EXPECT_TRUE(world->screen_points.empty());
    // Halving a 0 by 0 map gives (0, 0), and the view is still recentred there.
    EXPECT_EQ(world->centred[0], (ViewWorld::Centre{0, 0, 320, 192}));
}

// With combat type 2, mode 3 takes 2.5 in place of its own 3 / 4, while mode 2 keeps 2 / 4. Back
// at type 1, mode 3 has 0.75 again, so the siege scale replaces the stored one at the switch
// without overwriting it.
TEST_F(ViewModesTest, TheCitySiegeScaleReplacesOnlyTheCombatModesScale) {
    app.SetCityCombatScale(2.5f);
    app.game.LastCombatType = 2;
    app.game.ApplyViewMode(3);
    EXPECT_FLOAT_EQ(world->scale, 2.5f);
    app.game.ApplyViewMode(2);
    EXPECT_FLOAT_EQ(world->scale, 0.5f);
    app.game.LastCombatType = 1;
    app.game.ApplyViewMode(3);
    EXPECT_FLOAT_EQ(world->scale, 0.75f);
}

TEST_F(ViewModesTest, TheMapScreenOperatorsSwitchTheInterfaceAndAreRefusedInACombat) {
    int ran = 0;
    struct Op {
        const char* text;
        int32_t mode, detail;
    };
    for (const Op& op : {Op{"formationview", 2, 2}, Op{"regionview", 5, 1}, Op{"worldview", 6, 3}}) {
        SCOPED_TRACE(op.text);
        // The previous operator left its own mode behind; starting from 1 again makes each pass a
        // switch of its own.
        app.LocalSelection().view_mode = 1;
        EXPECT_EQ(Run(op.text), "");
        EXPECT_EQ(app.LocalSelection().view_mode, op.mode);
        EXPECT_EQ(app.game.ViewMode, op.mode);
        EXPECT_EQ(app.game.MapDetailLevel, op.detail);
        EXPECT_EQ(app.game.TickInterval, 10 + op.mode);
        ++ran;
    }
    EXPECT_EQ(ran, 3);

    // Sets the combat state by hand, in the interface's Selection and in the game, so that a
    // refused operator can be seen to leave both alone.
    app.LocalSelection().view_mode = 3;
    app.game.ViewMode = 3;
    app.game.MapDetailLevel = 1;
    for (const char* op : {"formationview", "regionview", "worldview"}) {
        EXPECT_EQ(Run(op), std::string(" | ") + op + " : SetZoomMode failed") << op;
        EXPECT_EQ(app.LocalSelection().view_mode, 3);
        EXPECT_EQ(app.game.ViewMode, 3);
        EXPECT_EQ(app.game.MapDetailLevel, 1);
    }
}

// SetViewMode closes the dialogs, rebuilds the sprites' graphics only when the mode changes
// and runs the mode's procedure.
TEST_F(ViewModesTest, SetViewModeClosesDialogsRebuildsOnAChangeAndRunsTheModeProcedure) {
    ASSERT_TRUE(runner_.Execute("/seen 0 def"));
    // The stack is emptied first so that the Pop below yields the procedure. Executing the braces
    // pushes it without running it.
    app.interpreter->ClearStack();
    ASSERT_TRUE(app.interpreter->ExecuteText("{ /seen seen 1 add def }"));
    app.ModeProcTable[5] = app.interpreter->Pop();
    ui.open_dialogs = 2;
    app.SetViewMode(5);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"close 102", "close 101"}));
    EXPECT_EQ(world->rebuilt, std::vector<int32_t>{5});
    // The second switch goes from mode 5 to mode 5: no new rebuild, but the procedure runs again,
    // which is why seen ends at 2.
    app.SetViewMode(5);
    EXPECT_EQ(world->rebuilt, std::vector<int32_t>{5});
    EXPECT_EQ(Run("seen"), "int:2");
}

TEST_F(ViewModesTest, AModesTickTimeTakesEffectAtTheNextSwitchToIt) {
    EXPECT_EQ(Run("formationview"), "");
    EXPECT_EQ(app.game.TickInterval, 12);
    EXPECT_EQ(Run("2 80 setmodeticktime"), "");
    // The new time is stored for mode 2 while the running interval keeps its 10 + 2. Going to mode
    // 5 and back loads the 80.
    EXPECT_EQ(app.game.TickInterval, 12);
    EXPECT_EQ(Run("regionview formationview"), "");
    EXPECT_EQ(app.game.TickInterval, 80);
}

TEST_F(ViewModesTest, ModeSettingsRefuseModesOutsideTheTable) {
    int32_t ms = -7;
    float scale = -7;
    struct Case {
        int32_t mode, ms;
        // scale_ok is also the expected result of both getters, since these three depend on the
        // mode alone, 0 to 8. The tick time setter additionally refuses times below 1, as for mode
        // 4 with 0 and -3.
        int tick_ok, scale_ok;
    };
    for (const Case& c : {Case{0, 1, 1, 1}, Case{8, 500, 1, 1}, Case{4, 0, 0, 1}, Case{4, -3, 0, 1},
                          Case{-1, 50, 0, 0}, Case{9, 50, 0, 0}}) {
        SCOPED_TRACE(c.mode * 1000 + c.ms);
        EXPECT_EQ(app.SetModeTickTime(c.mode, c.ms), c.tick_ok);
        EXPECT_EQ(app.SetModeScale(c.mode, 1.5f), c.scale_ok);
        EXPECT_EQ(app.GetModeTickTime(c.mode, &ms), c.scale_ok);
        EXPECT_EQ(app.GetModeScale(c.mode, &scale), c.scale_ok);
    }
    EXPECT_EQ(app.GetModeTickTime(8, &ms), 1);
    EXPECT_EQ(ms, 500);
    EXPECT_EQ(app.GetModeTickTime(4, &ms), 1);
    EXPECT_EQ(ms, 14);  // the refused values left it
    EXPECT_EQ(app.GetModeTickTime(9, &ms), 0);
    EXPECT_EQ(ms, 14);  // a failed getter leaves its output
}

TEST_F(ViewModesTest, LocationViewNeedsASelectedArmy) {
    EXPECT_EQ(Run("locationview"), " | locationview : locationview - no selection");
    EXPECT_EQ(app.LocalSelection().view_mode, 1);
    app.LocalSelection().slots[0].sprite_id = 301;  // gone from the world's facts: passed over
    EXPECT_EQ(Run("locationview"), " | locationview : locationview - no selection");
    // Slot 0 still holds 301, so success here means the search went on past an army without facts
    // to the next slot.
    app.LocalSelection().slots[1].sprite_id = 300;
    // This world has no map to make a location map of: the view stays (the location view
    // itself is tested on a whole world).
    EXPECT_EQ(Run("locationview"), "");
    EXPECT_EQ(app.LocalSelection().view_mode, 1);
}

TEST_F(ViewModesTest, CombatScrollLimitsAndRadii) {
    EXPECT_EQ(Run("1000 600 setcombatscrollpixels"), "");
    EXPECT_EQ(app.game.CombatScrollX, 1000);
    EXPECT_EQ(app.game.CombatScrollY, 600);
    EXPECT_EQ(app.IsScrollLimited(), 0);  // not on the combat screen
    app.LocalSelection().view_mode = 3;
    // A real number is accepted as well and stored as the integer 1280.
    EXPECT_EQ(Run("1280.0 768 setcombatscrollpixels"), "");
    EXPECT_EQ(app.game.CombatScrollX, 1280);
    EXPECT_EQ(app.IsScrollLimited(), 1);
    // Half of what the combat map has beyond a 640 by 384 view: 320 across and 192 down.
    EXPECT_EQ(app.ScrollXMax, (1280 - 640) / 2);
    EXPECT_EQ(app.ScrollYMax, (768 - 384) / 2);
    // The 5 is taken first and then the string is refused, so both operands are gone and the stack
    // is empty.
    EXPECT_EQ(Run("\"x\" 5 setcombatscrollpixels"), " | setcombatscrollpixels : Invalid Operand Type");
    // y is popped first: a bad y leaves x where it was.
    EXPECT_EQ(Run("5 \"y\" setcombatscrollpixels"), "int:5 | setcombatscrollpixels : Invalid Operand Type");
    EXPECT_EQ(app.game.CombatScrollX, 1280);
    EXPECT_EQ(Run("20 setcombatplacementradius 30 setcombatretreatradius"), "");
    EXPECT_EQ(app.game.CombatPlacementRadius, 20);
    EXPECT_EQ(app.game.CombatRetreatRadius, 30);
    EXPECT_EQ(Run("\"r\" setcombatretreatradius"), " | setcombatretreatradius : Invalid Operand Type");
    EXPECT_EQ(app.game.CombatRetreatRadius, 30);
}

// ---- the interface state operators ----

TEST_F(ViewModesTest, TheScreenOperatorsReadTheLocalViewMode) {
    struct Row {
        int32_t mode;
        const char* in_combat;
        const char* in_main_view;
    };
    // The operators push -1 for true and 0 for false. Mode 3 alone counts as combat, and modes 2,
    // 5 and 6 as the main view.
    const Row rows[] = {
        {0, "int:0", "int:0"}, {1, "int:0", "int:0"}, {2, "int:0", "int:-1"},
        {3, "int:-1", "int:0"},  {4, "int:0", "int:0"}, {5, "int:0", "int:-1"},
        {6, "int:0", "int:-1"},  {7, "int:0", "int:0"}, {8, "int:0", "int:0"},
    };
    for (const Row& r : rows) {
        app.LocalSelection().view_mode = r.mode;
        const std::string mode = "int:" + std::to_string(r.mode);
        EXPECT_EQ(Run("currentscreen getzoommode incombat inmainview"),
                  mode + " " + mode + " " + r.in_combat + " " + r.in_main_view)
            << r.mode;
    }
}

TEST_F(ViewModesTest, WhoAndWhatTheInterfaceShows) {
    // The user is the player of the Selection that CurrentSelection points at, here 6, and not the
    // game's current player. All the numbers differ, so a value read from the wrong field would
    // show.
    app.CurrentSelection = 3;
    app.Selections[3].player = 6;
    app.game.CurrentPlayer = 4;
    app.game.LastCombatType = 2;
    EXPECT_EQ(Run("currentuser currentplayer lastcombattype"), "int:6 int:4 int:2");
    // These are the Windows mouse message codes, from WM_MOUSEMOVE (512) to WM_RBUTTONUP (517).
    // 515, the left double click, has no operator in this list.
    EXPECT_EQ(Run("mousemove lbuttondown lbuttonup rbuttondown rbuttonup"),
              "int:512 int:513 int:514 int:516 int:517");
}

TEST_F(ViewModesTest, GetMouseLocGivesTheMapPointUnderTheCursorOnTheScreen) {
    struct Case {
        int32_t x, y;
        bool known;
        const char* result;
    };
    const int32_t point = 3 * kWidth + 7;
    // Has to outlive the cases below, which keep its c_str() pointer.
    const std::string at = "int:" + std::to_string(point);
    // The screen is 640 by 480 with exclusive far edges: (639, 479) is on it, x = 640 and y = 480
    // are off it. The last case has a good point but no known cursor.
    for (const Case& c : {Case{0, 0, true, at.c_str()}, Case{639, 479, true, at.c_str()}, Case{640, 10, true, "int:-1"},
                          Case{10, 480, true, "int:-1"}, Case{-1, 10, true, "int:-1"}, Case{10, 10, false, "int:-1"}}) {
        ui.cursor_x = c.x;
        ui.cursor_y = c.y;
        ui.has_cursor = c.known;
        world->screen_points.clear();
        EXPECT_EQ(Run("getmouseloc"), c.result) << c.x << "," << c.y;
        if (std::string(c.result) == at) {
            EXPECT_EQ(world->screen_points, std::vector<int32_t>{c.x * 1000 + c.y});
        }
    }
    world->under_centre = -1;  // the cursor over no location
    ui.has_cursor = true;
    ui.cursor_x = ui.cursor_y = 5;
    EXPECT_EQ(Run("getmouseloc"), "int:-1");
}

TEST_F(ViewModesTest, TheInterfaceActions) {
    EXPECT_EQ(Run("startdragbox stopdragbox showwindowscursor cancelordermode"), "");
    // cancelordermode accounts for the last two entries: it asks for order mode 1 and then for 0.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"drag on", "drag off", "cursor", "order 1", "order 0"}));
}

TEST_F(ViewModesTest, CenterOnArmyCentresAndSelectsItForItsOwner) {
    EXPECT_EQ(Run("299 centeronarmy"), " | centeronarmy : no army");
    EXPECT_TRUE(world->centred.empty());
    EXPECT_EQ(Run("\"a\" centeronarmy"), " | centeronarmy : Invalid Operand Type");
    // An earlier choice in player 2's Selection. The count of 1 and the id 300 below show that it
    // is replaced, not added to.
    app.Selections[2].slots[0].sprite_id = 17;
    EXPECT_EQ(Run("300 centeronarmy"), "");
    ASSERT_EQ(world->centred.size(), 1u);
    // Token(0)'s location 245, turned into a cell by LocationCell.
    EXPECT_EQ(world->centred[0], (ViewWorld::Centre{5, 6, 320, 192}));
    EXPECT_EQ(app.Selections[2].CountFilled(), 1);
    EXPECT_EQ(app.Selections[2].SlotId(0), 300);
    // An owner above 7 has no Selection: only the view moves.
    EXPECT_EQ(Run("301 centeronarmy"), "");
    EXPECT_EQ(world->centred.size(), 2u);
    // Selection 2 is left out because it rightly holds army 300; the others must still be empty
    // after both calls.
    for (int i = 0; i < kSelections; ++i)
        if (i != 2) {
            EXPECT_EQ(app.Selections[static_cast<size_t>(i)].CountFilled(), 0) << i;
        }
}

// Without an App the operators take their operands, push what they push without a game and
// change nothing.
TEST(ViewModesWithoutAGame, TakeTheirOperandsAndPushDefaults) {
    testing::TempFolder dir{"view_modes_bare"};
    const std::vector<OperatorEntry> ops = TestedOperators();
    // No App adopts this interpreter, so the operators find no game behind it.
    Interpreter in(ops, std::span<const ConstantEntry>{});
    testing::ScriptRunner runner(dir / "out.log");
    runner.Attach(in);
    ASSERT_TRUE(runner.Execute("10 dict begin"));
    // The empty result shows that every number pushed here was taken: two by setcombatscrollpixels
    // and one each by the radii and centeronarmy.
    EXPECT_EQ(runner.RunForIntegers("formationview regionview worldview locationview 1 2 setcombatscrollpixels "
                                    "3 setcombatplacementradius 4 setcombatretreatradius 5 centeronarmy "
                                    "startdragbox stopdragbox showwindowscursor cancelordermode"),
              "");
    EXPECT_EQ(runner.RunForIntegers("currentuser currentscreen getzoommode lastcombattype getmouseloc"),
              "-1 0 0 -1 -1");
    // Running without a game is not an error, so no message may have been written.
    EXPECT_TRUE(runner.Lines().empty());
}

}  // namespace
}  // namespace qorse
