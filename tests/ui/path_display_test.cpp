// The path balls: the selected army's path as one ball per step with its modes and turns,
// the dots each step draws from the cell it came from, the end marker, whose turn shows
// them, the combat map's target markers counting their draws down, the label's format and
// the operators.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/display.h"
#include "graphics/font.h"
#include "graphics/graphic_pool.h"
#include "platform/window.h"
#include "combat/order_replication.h"
#include "combat/orders.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "ui/interface.h"
#include "ui/path_display.h"
#include "ui/selection.h"
#include "ui/selection_commands.h"
#include "path_fixture.h"

namespace qorse::testing {
namespace {

// Where and how each frame was drawn.
class RecordingAnimation : public FakeAnimation {
public:
    RecordingAnimation() : FakeAnimation(1, 4, 4) {}
    void DrawToScreen(int32_t x, int32_t y, int32_t outline, int32_t blit, bool clip) override {
        FakeAnimation::DrawToScreen(x, y, outline, blit, clip);
        drawn.push_back({x, y, action});
    }
    struct Drawn {
        int32_t x, y, action;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    std::vector<Drawn> drawn;
};

class PathDisplayTest : public PathTest {
protected:
    PathDisplayTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        app_.services.selection = &rules_;
        display_.Init(platform::WindowHandle::kNone, false);
        app_.services.display = &display_;
        display_.AttachApp(&app_);
        app_.services.ui = &ui_;
        ui_.Attach(&app_);
        Paint({"..h.....", "........", "........"});
        map().hooks.projection = &projection_;
        for (int32_t i = 0; i < list().Reserved(); ++i)
            list().PathBall(i)->animation = std::make_unique<RecordingAnimation>();
        sel().player = 0;
        sel().view_mode = kScrollingMapScreen;
        game().CurrentPlayer = 0;
    }
    ~PathDisplayTest() override {
        ui_.Attach(nullptr);
        app_.services.ui = nullptr;
        app_.services.display = nullptr;
        display_.AttachApp(nullptr);
    }
    // A font of blank 6-pixel letters in the display's pool; its handle.
    int32_t LabelFont() {
        font_page_ = std::make_unique<GraphicPage>(16, 16);
        auto f = std::make_unique<Font>(font_page_.get(), 6, 10, 0);
        for (int c = 1; c < 256; ++c) {
            f->glyphs[static_cast<size_t>(c)].advance = 6;
            f->glyphs[static_cast<size_t>(c)].right = 6;
        }
        return display_.graphic_pool.Insert(Type_Font, std::move(f));
    }
    std::vector<DirtyRect> Invalidated() {
        const auto r = display_.ScreenList().Rects();
        std::vector<DirtyRect> out(r.begin(), r.end());
        display_.ScreenList().Empty();
        return out;
    }
    Selection& sel() { return app_.LocalSelection(); }
    PathDisplay& paths() { return ui_.path_display; }
    PathIndicator& Ball(int32_t i) { return *list().PathBall(i); }
    RecordingAnimation& Drawing(int32_t i) { return static_cast<RecordingAnimation&>(*Ball(i).animation); }
    // A walker at (0, 0) with the points, on a path east of `steps` steps.
    Army* Walker(int32_t points, int32_t steps, int32_t owner = 0) {
        Army* a = AddMover(0, 0, kWalker, owner);
        a->units[0].movement_points = points;
        EXPECT_TRUE(a->SetPath(std::vector<uint8_t>(static_cast<size_t>(steps), 2)));
        return a;
    }
    bool BallsInDrawOrder() {
        for (Sprite* s : list().DrawList())
            if (s->type == kSpritePathIndicator) return true;
        return false;
    }
    std::string Run(const std::string& text) { return runner_.RunForIntegers(text); }

    Display display_;
    std::unique_ptr<GraphicPage> font_page_;
    RowProjection projection_;
    SelectionRules rules_;
    Interface ui_;
    TempFolder temp_;
    ScriptRunner runner_{temp_.path() / "out.txt"};
};

TEST_F(PathDisplayTest, APathTakesABallPerStepReachableWhileThePointsLastAndCountsItsTurns) {
    // East over plain (1), hill (3), plain, plain with 2 points: the second step is already
    // beyond them, and 6 - 2 = 4 points are left to walk at 1 a turn.
    Army* a = Walker(2, 4);
    ASSERT_EQ(paths().ShowArmyPath(*a), 1);
    struct Want {
        int32_t column, cost, mode;
    };
    const Want want[] = {{1, 1, kPathBallReachable}, {2, 3, kPathBallBeyond}, {3, 1, kPathBallBeyond},
                         {4, 1, kPathBallLastBeyond}};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Want& w = want[i];
        EXPECT_TRUE(Ball(i).Visible());
        EXPECT_EQ(Ball(i).location, At(w.column, 0));
        EXPECT_EQ(Ball(i).step_cost, w.cost);
        EXPECT_EQ(Ball(i).step_direction, 2);
        EXPECT_EQ(Ball(i).mode, w.mode);
    }
    EXPECT_FALSE(Ball(4).Visible());
    EXPECT_EQ(paths().turns_to_destination, 4);
    EXPECT_TRUE(BallsInDrawOrder());

    // The path of a shorter walk replaces it whole; reached this turn, it ends in mode 2.
    Army* b = AddMover(3, 2, kWalker);
    b->units[0].movement_points = 5;
    ASSERT_TRUE(b->SetPath(std::vector<uint8_t>{0}));
    paths().ShowArmyPath(*b);
    EXPECT_EQ(Ball(0).mode, kPathBallLastReached);
    EXPECT_EQ(Ball(0).location, At(3, 1));
    EXPECT_FALSE(Ball(1).Visible());
    EXPECT_EQ(paths().turns_to_destination, 0);

    // With the indicators off the balls leave the draw order.
    EXPECT_EQ(Run("0 setpathindicators"), "");
    EXPECT_FALSE(BallsInDrawOrder());
    EXPECT_EQ(Run("1 setpathindicators"), "");
    EXPECT_TRUE(BallsInDrawOrder());
}

TEST_F(PathDisplayTest, AStepDrawsItsDotsFromThePreviousCellAndTheLastItsEndMarker) {
    Army* a = Walker(9, 3);
    paths().ShowArmyPath(*a);
    // The hill step costs 3: cells 32 pixels apart give dots 10 pixels apart, from the
    // previous cell (x 32) toward this one (x 64), drawn at the ball's screen point (64, 0).
    EXPECT_EQ(Ball(1).Draw(64, 0, -1), 1);
    using D = RecordingAnimation::Drawn;
    EXPECT_EQ(Drawing(1).drawn, (std::vector<D>{{37, 0, 0}, {47, 0, 0}, {57, 0, 0}}));
    EXPECT_TRUE(Ball(1).draw_flags & kDrawDirty) << "redrawn every pass";
    // The last step costs 1: one dot (never fewer), then the end marker reached this turn.
    EXPECT_EQ(Ball(2).Draw(96, 0, -1), 1);
    EXPECT_EQ(Drawing(2).drawn, (std::vector<D>{{80, 0, 0}, {96, 0, 2}}));
    EXPECT_TRUE(list().end_marker_drawn);

    // A step north: the dots come up from the row below.
    Army* b = AddMover(5, 2, kWalker);
    b->units[0].movement_points = 9;
    ASSERT_TRUE(b->SetPath(std::vector<uint8_t>{0, 0}));
    paths().ShowArmyPath(*b);
    Drawing(0).drawn.clear();
    Ball(0).Draw(160, 16, -1);
    EXPECT_EQ(Drawing(0).drawn, (std::vector<D>{{160, 24, 0}}));
}

TEST_F(PathDisplayTest, TheLastBallWritesTheTurnsLabelInItsBoxClippedToTheMapView) {
    Army* a = Walker(2, 4);  // 4 turns to go
    paths().ShowArmyPath(*a);
    Invalidated();
    Ball(3).Draw(128, 40, -1);
    EXPECT_TRUE(Invalidated().empty()) << "no font: no label";
    EXPECT_EQ(Run(std::to_string(LabelFont()) + " setpathballfont"), "");
    Ball(3).Draw(128, 40, -1);
    EXPECT_EQ(Invalidated(), (std::vector<DirtyRect>{{128, 40, 227, 59}}));
    Ball(3).Draw(128, 380, -1);
    EXPECT_EQ(Invalidated(), (std::vector<DirtyRect>{{128, 380, 227, 383}})) << "the map view ends at row 383";
    Ball(3).Draw(128, 384, -1);
    EXPECT_TRUE(Invalidated().empty());
    // The steps before the last carry no label, nor a walk that ends this turn.
    Ball(2).Draw(96, 40, -1);
    EXPECT_TRUE(Invalidated().empty());
    a->units[0].movement_points = 9;
    paths().ShowArmyPath(*a);
    Ball(3).Draw(128, 40, -1);
    EXPECT_TRUE(Invalidated().empty());
}

TEST_F(PathDisplayTest, OnlyThePlayerWhoseTurnItIsSeesThePathOfTheSelectedArmy) {
    Army* a = Walker(2, 2);
    ASSERT_EQ(app_.Rules().SelectArmy(app_, sel(), a->id, 0), 1);
    game().CurrentPlayer = 1;
    paths().Update();
    EXPECT_FALSE(Ball(0).Visible()) << "another player's turn";
    EXPECT_EQ(paths().shown, 0);

    game().CurrentPlayer = 0;
    paths().Update();
    EXPECT_TRUE(Ball(0).Visible());
    EXPECT_EQ(paths().shown, 1);
    // Shown, but not drawn while another player plays.
    game().CurrentPlayer = 1;
    EXPECT_EQ(Ball(0).Draw(32, 0, -1), 1);
    EXPECT_TRUE(Drawing(0).drawn.empty());
    game().CurrentPlayer = 0;

    // A step or a new path shows it again; an army without a path hides it.
    Ball(0).SetVisible(false);
    paths().OnArmyMoved(a->id);
    EXPECT_TRUE(Ball(0).Visible());
    a->ReleasePath();
    paths().Update();
    EXPECT_FALSE(Ball(0).Visible());
    EXPECT_EQ(paths().shown, 0);

    // On the combat screen the display stays as it is.
    ASSERT_TRUE(a->SetPath(std::vector<uint8_t>{2}));
    sel().view_mode = 3;
    paths().Update();
    EXPECT_FALSE(Ball(0).Visible());
}

TEST_F(PathDisplayTest, ATargetMarkerShowsForItsDelayLessOneDrawsAndReplacesTheArmysLastOne) {
    const auto draws_until_gone = [this](int32_t ball) {
        int n = 0;
        while (Ball(ball).Visible() && n < 20) {
            Ball(ball).Draw(10, 10, -1);
            ++n;
        }
        return std::pair(n, static_cast<int>(Drawing(ball).drawn.size()));
    };
    EXPECT_EQ(Run("0 setpathindicators"), "");
    paths().ShowTargetBall(At(3, 1), 300);
    EXPECT_EQ(paths().indicators_on, 1) << "a marker turns the indicators on";
    EXPECT_TRUE(BallsInDrawOrder());
    EXPECT_EQ(Ball(0).mode, kPathBallTarget);
    EXPECT_EQ(Ball(0).key, 300);
    EXPECT_EQ(draws_until_gone(0), std::pair(5, 4)) << "a delay of 5 shows in four draws";
    EXPECT_EQ(Ball(0).mode, kPathBallFree);
    EXPECT_EQ(Ball(0).key, -1);

    EXPECT_EQ(Run("1 setpathindicatordelay"), "");
    paths().ShowTargetBall(At(3, 1), 300);
    Drawing(0).drawn.clear();
    EXPECT_EQ(draws_until_gone(0), std::pair(1, 0)) << "a delay of 1 is never seen";

    // Another army's marker takes the next free ball; the same army's replaces its own.
    EXPECT_EQ(Run("5 setpathindicatordelay"), "");
    paths().ShowTargetBall(At(1, 1), 300);
    paths().ShowTargetBall(At(2, 1), 301);
    paths().ShowTargetBall(At(4, 1), 300);
    EXPECT_EQ(Ball(0).location, At(4, 1));
    EXPECT_EQ(Ball(1).key, 301);
    EXPECT_FALSE(Ball(2).Visible());
}

TEST_F(PathDisplayTest, AClickOnTheCombatMapOrdersTheSelectedFiguresIntoAFormationAndMarksTheirCells) {
    struct Figure {
        int32_t x, y, type, unit;  // unit: the unit of the combined army it stands for
        int32_t to_x, to_y;
    };
    struct Case {
        const char* name;
        std::vector<Figure> figures;
        int32_t target_x, target_y;
    } cases[] = {
        // The centre (6, 0) lies north of the target: they face south, the foot in the front
        // row spread from east to west, the archers' rank two cells behind.
        {"a rank of foot and one of archers",
         {{5, 1, kWalker, 0, 7, 8}, {6, 1, kWalker, 0, 6, 8}, {7, 1, kWalker, 0, 5, 8}, {6, 0, kArcher, 1, 6, 6}},
         6, 8},
        {"seven figures of one unit stay in one row, the next unit's figure starts another",
         {{1, 0, kWalker, 3, 7, 8}, {2, 0, kWalker, 3, 6, 8}, {3, 0, kWalker, 3, 5, 8}, {4, 0, kWalker, 3, 4, 8},
          {5, 0, kWalker, 3, 3, 8}, {6, 0, kWalker, 3, 2, 8}, {7, 0, kWalker, 3, 1, 8}, {8, 0, kWalker, 4, 4, 6}},
         4, 8},
    };
    armies_->unit_types.Get(kArcher)->code = 1;  // the archers' rank
    for (Player& p : game().Players) p.flags |= kPlayerAttackingSide;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paint({"..........", "..........", "..........", "..........", "..........", "..........",
               "..........", "..........", "..........", ".........."});
        map().wrap = 0;  // a battle's map: the target lies south of the centre
        sel().Reset();
        sel().view_mode = kCombatScreen;
        std::vector<Army*> figures;
        for (const Figure& f : c.figures) {
            figures.push_back(AddMover(f.x, f.y, f.type));
            figures.back()->combat_slot = static_cast<uint8_t>(f.unit);
        }
        // Picked in the reverse order: the formation sorts them.
        for (size_t i = 0; i < figures.size(); ++i)
            sel().slots[figures.size() - 1 - i] = SelectionSlot{figures[i]->location, figures[i]->id, 0};
        ASSERT_EQ(selection::MoveTo(app_, sel(), c.target_x, c.target_y, 0, 0, 1), 1);
        for (size_t i = 0; i < figures.size(); ++i) {
            SCOPED_TRACE(i);
            const Figure& f = c.figures[i];
            const PendingOrder order = GetPendingOrder(*figures[i]);
            EXPECT_EQ(order.code, kOrderMoveTo);
            EXPECT_EQ(order.target, At(f.to_x, f.to_y));
            bool marked = false;
            for (int32_t b = 0; b < list().Reserved(); ++b)
                marked |= Ball(b).Visible() && Ball(b).mode == kPathBallTarget && Ball(b).key == figures[i]->id &&
                          Ball(b).location == At(f.to_x, f.to_y);
            EXPECT_TRUE(marked) << "a target marker on its cell";
        }
        for (Army* a : figures) {
            list().HideTargetBalls(a->id);
            game().RemoveSprite(a);
        }
        game().FreeRemovedSprites();
    }
}

TEST(TurnsLabelTest, TheFirstIntegerConversionTakesTheTurnsAndNothingElseIsRead) {
    struct Case {
        const char* format;
        const char* want;
    };
    const Case cases[] = {
        {"+%d turns\n", "+3 turns\n"}, {"%3d|", "  3|"},   {"%-3i|", "3  |"},       {"100%% %d", "100% 3"},
        {"%s and %n", "%s and %n"},    {"%d %d", "3 %d"}, {"%999999d", "%999999d"}, {"end %", "end %"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTurnsLabel(c.format, 3), c.want) << c.format;
}

TEST_F(PathDisplayTest, TheOperatorsCheckTheirOperands) {
    EXPECT_EQ(Run("999 indicatepath"), " | indicatepath : indicatepath - no army");
    Army* a = Walker(1, 2);
    EXPECT_EQ(Run(std::to_string(a->id) + " indicatepath"), "");
    EXPECT_TRUE(Ball(1).Visible());
    EXPECT_EQ(Run("cancelpathballs"), "") << "indicatepath shows without the display's mark";
    EXPECT_TRUE(Ball(1).Visible());
    paths().Show(*a);
    EXPECT_EQ(Run("cancelpathballs"), "");
    EXPECT_FALSE(Ball(1).Visible());

    EXPECT_EQ(Run("\"%d days\" setpathballtext"), "");
    EXPECT_EQ(paths().label_format, "%d days");
    EXPECT_EQ(Run("5 setpathballtext"), " | setpathballtext : Invalid Operand Type");
    EXPECT_EQ(paths().label_format, "%d days") << "a failed change keeps the format";
    EXPECT_EQ(Run("77 setpathballfont"), "");
    EXPECT_EQ(paths().font_handle, -1) << "no font in that slot";
    EXPECT_EQ(Run("12 setpathindicatorkel"), "");
    EXPECT_EQ(paths().kel_handle, 12);
}

}  // namespace
}  // namespace qorse::testing
