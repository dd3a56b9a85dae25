// Unit-type graphics and army drawing on a headless display, with kels that kelwrite writes
// into the test's folder: the five graphics named by procedures per view mode, reloaded in
// place and released; the sequence aliases; where an army stands on the screen at each turn
// of the map and while it steps, where it is drawn and hit, its draw modes, and its banner.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "armies/follower.h"
#include "armies/unit_type_graphics.h"
#include "army_fixture.h"
#include "graphics/display.h"
#include "graphics/graphic_pool.h"
#include "graphics/kel.h"
#include "graphics/kel_engine.h"
#include "graphics/kel_player_util.h"
#include "graphics/player_kel_service.h"
#include "picwrite.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/quiet_sound.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "ui/bar_graph.h"
#include "world/map_view.h"

namespace qorse::testing {
namespace {

// A kel of `count` sequences; sequence s is one direction of one solid w x h frame of value
// base + s, registered at its top-left pixel, with the banner spot (hotspot 8) at (bx, by).
void WriteKel(const std::string& name, int count, uint8_t base, const std::string& header = "",
              int32_t w = 6, int32_t h = 4, int16_t bx = 0, int16_t by = 0) {
    std::vector<kw::Sequence> list;
    for (int s = 0; s < count; ++s) {
        kw::Frame f = Solid(w, h, static_cast<uint8_t>(base + s));
        // The kel's drawing point is the frame's centre plus the registration offset: the
        // frame's top-left pixel comes to the drawing point.
        const auto rx = static_cast<int16_t>(w / 2), ry = static_cast<int16_t>(h / 2);
        f.hotspots = {kw::Hotspot{0, rx, ry}, kw::Hotspot{8, bx, by}};
        kw::Direction d;
        d.frames.push_back(std::move(f));
        list.push_back(SequenceOf(kw::kLoop, {std::move(d)}));
    }
    ASSERT_TRUE(kw::WriteFile(name, Encode(Describe(list))));
    if (!header.empty()) std::ofstream(KelHeaderName(name), std::ios::binary) << header;
}

class ArmyGraphicsTest : public ArmyTest {
protected:
    void SetUp() override {
        app_.UseArchives = 0;  // the kels are loose files of the test's folder
        ASSERT_TRUE(display.Init(platform::WindowHandle::kNone, false));
        app_.services.display = &display;
        display.AttachApp(&app_);
        kels_.set_pool(&display.graphic_pool);
        game().Kels = &kels_;
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        runner_.Run("100 dict begin");
        view = std::make_unique<MapView>(map(), display);
        for (MapCell& c : map().Cells()) c.shade = 0;
        app_.LocalSelection().player = 0;
        app_.LocalSelection().view_mode = kScrollingMapScreen;
        WriteKel("a.kel", 3, 10, "#define U_MOVE 0\r\n#define U_STAND 1\r\n#define U_DIE 2\r\n");
        WriteKel("b.kel", 3, 20, "#define U_MOVE 0\r\n#define U_STAND 1\r\n");
    }
    void TearDown() override {
        list().Clear();
        view.reset();
        app_.services.display = nullptr;
        display.AttachApp(nullptr);
    }
    UnitGraphicsHost Host() { return UnitGraphicsHost::Of(&game()); }
    UnitType& Type(int32_t t) { return *armies_->unit_types.Get(t); }
    // The slot of the type holds the object the text makes.
    void SetProc(int32_t t, int graphic, const std::string& text) {
        runner_.Execute(text);
        const ScriptObject o = app_.interpreter->Pop();
        ScriptObject* slots[] = {&Type(t).kel_file_proc, &Type(t).shadow_kel_file_proc, &Type(t).overlay_kel_file_proc,
                                 &Type(t).death_kel_file_proc, &Type(t).death_alpha_proc};
        *slots[graphic] = o;
    }
    const Kel* KelOf(int32_t handle) { return display.graphic_pool.GetKel(handle); }
    uint16_t BackPixel(int32_t x, int32_t y) {
        GraphicPage* back = display.LockBackBuffer();
        const uint16_t v = reinterpret_cast<const uint16_t*>(back->Row(y))[x];
        display.UnlockBackBuffer(back);
        return v;
    }

    TempFolder dir_{"army_draw", TempFolder::kEnter};
    ScriptRunner runner_{dir_.path() / "out.log"};
    KelEngineScope engine_;
    Display display;
    PlayerKelService kels_;
    std::unique_ptr<MapView> view;
};

TEST_F(ArmyGraphicsTest, TheProcedureNamesTheFileForTheViewMode) {
    struct Case {
        const char* what;
        const char* proc;
        bool handle;
        const char* file;
    };
    const Case cases[] = {
        {"an empty slot", "null", false, ""},
        {"a procedure giving an integer", "{ pop 7 }", false, ""},
        {"a plain string", "(unused) pop \"a.kel\"", true, "a.kel"},
        {"a procedure of the view mode", "{ 3 eq { \"b.kel\" } { \"a.kel\" } ifelse }", true, "a.kel"},
        {"a procedure that leaves more than its name", "{ pop 5 6 \"b.kel\" }", true, "b.kel"},
    };
    int32_t t = kPlain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitType& type = Type(t);
        type.kel_handles.fill(-1);
        type.kel_view_modes.fill(-1);
        SetProc(t, kUnitKelMain, std::string(c.proc) == "null" ? "getbarterproc" : std::string(c.proc));
        app_.interpreter->PushInt(41);  // the caller's operand stays
        const int32_t h = type.GetKel(Host());
        EXPECT_EQ(h >= 0, c.handle);
        EXPECT_EQ(app_.interpreter->Count(), 1);
        app_.interpreter->ClearStack();
        if (h >= 0) {
            ASSERT_NE(KelOf(h), nullptr);
            EXPECT_EQ(KelOf(h)->file_name(), c.file);
            EXPECT_EQ(KelOf(h)->shadow_index(), 1);
        }
    }
    // The death graphic tells whether there is one for this view mode.
    SetProc(kWizard, kUnitKelDeath, "{ 3 eq { \"b.kel\" } { 0 } ifelse }");
    EXPECT_EQ(Type(kWizard).HasDeathKel(Host()), 0);
    app_.LocalSelection().view_mode = kCombatScreen;
    EXPECT_EQ(Type(kWizard).HasDeathKel(Host()), 1);
}

TEST_F(ArmyGraphicsTest, AnotherViewModeReloadsTheSameHandleAndTheSameModeLoadsOnce) {
    SetProc(kPlain, kUnitKelMain, "{ 3 eq { \"b.kel\" } { \"a.kel\" } ifelse }");
    SetProc(kPlain, kUnitKelShadow, "{ 3 eq { \"b.kel\" } { \"a.kel\" } ifelse }");
    UnitType& type = Type(kPlain);
    const int32_t h = type.GetKel(Host());
    const int32_t shadow = type.GetShadowKel(Host());
    ASSERT_GE(h, 0);
    ASSERT_GE(shadow, 0);
    EXPECT_NE(h, shadow);
    const uint32_t generation = KelOf(h)->generation();
    EXPECT_EQ(type.GetKel(Host()), h);
    EXPECT_EQ(KelOf(h)->generation(), generation) << "asked twice in one view mode: loaded once";
    for (int32_t mode : {kCombatScreen, kScrollingMapScreen, kCombatScreen}) {
        app_.LocalSelection().view_mode = mode;
        EXPECT_EQ(type.GetKel(Host()), h);
        EXPECT_EQ(type.GetShadowKel(Host()), shadow);
        EXPECT_EQ(KelOf(h)->file_name(), mode == kCombatScreen ? "b.kel" : "a.kel");
        EXPECT_EQ(KelOf(shadow)->file_name(), mode == kCombatScreen ? "b.kel" : "a.kel");
        EXPECT_EQ(type.kel_view_modes[kUnitKelMain], mode);
    }
    // A mode whose file does not load gives no graphic; the handle is kept for the next.
    SetProc(kPlain, kUnitKelMain, "{ 3 eq { \"missing.kel\" } { \"a.kel\" } ifelse }");
    app_.LocalSelection().view_mode = kScrollingMapScreen;
    EXPECT_EQ(type.GetKel(Host()), h);
    app_.LocalSelection().view_mode = kCombatScreen;
    EXPECT_EQ(type.GetKel(Host()), -1);
    EXPECT_EQ(type.kel_handles[kUnitKelMain], h);
}

TEST_F(ArmyGraphicsTest, ReleasingUnloadsAndKeepsTheHandles) {
    SetProc(kPlain, kUnitKelMain, "\"a.kel\"");
    SetProc(kSquad, kUnitKelMain, "\"b.kel\"");
    const int32_t a = Type(kPlain).GetKel(Host()), b = Type(kSquad).GetKel(Host());
    ASSERT_TRUE(KelOf(a)->loaded());
    // A view-mode switch releases every type's kels.
    app_.SetViewMode(kCombatScreen);
    EXPECT_FALSE(KelOf(a)->loaded());
    EXPECT_FALSE(KelOf(b)->loaded());
    EXPECT_EQ(Type(kPlain).kel_handles[kUnitKelMain], a);
    EXPECT_EQ(Type(kPlain).kel_view_modes[kUnitKelMain], -1);
    EXPECT_EQ(Type(kPlain).GetKel(Host()), a);
    EXPECT_TRUE(KelOf(a)->loaded());
    Type(kPlain).ReleaseKels(Host());
    EXPECT_FALSE(KelOf(a)->loaded());
    EXPECT_EQ(Type(kPlain).GetKel(Host()), a);
    EXPECT_TRUE(KelOf(a)->loaded());
}

TEST_F(ArmyGraphicsTest, MissingSequencesTakeTheirAliasesAndEndOnStand) {
    WriteKel("ride.kel", 2, 30, "#define U_RIDE 0\r\n#define U_MELEE_ATTACK 1\r\n#define U_MAJOR_SPELL 1\r\n");
    WriteKel("gate.kel", 3, 40, "#define U_CLOSED_100 1\r\n#define U_DESTROYED 2\r\n");
    SetProc(kPlain, kUnitKelMain, "\"ride.kel\"");
    SetProc(kSquad, kUnitKelMain, "\"gate.kel\"");
    const Kel* ride = KelOf(Type(kPlain).GetKel(Host()));
    const Kel* gate = KelOf(Type(kSquad).GetKel(Host()));
    ASSERT_TRUE(ride && gate);
    const struct {
        int32_t sequence;
        int32_t ride, gate;
    } cases[] = {
        {kSeqMove, 0, 1},          // from RIDE; the gate has neither and ends on STAND
        {kSeqRide, 0, 1},
        {kSeqStand, 0, 1},         // from MOVE; the gate's from CLOSED_100
        {kSeqMinorSpell, 1, 1},    // from MAJOR_SPELL
        {kSeqRangedAttack, 1, 1},  // from MELEE_ATTACK
        {kSeqBerserkAttack, 1, 1},
        {kSeqDie, 0, 2},           // the gate's from DESTROYED
        {kSeqCorpse, 0, 2},
        {kSeqOpen, 0, 1},          // nothing of its own: STAND
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ride->sequence_map()[static_cast<size_t>(c.sequence)], c.ride) << c.sequence;
        EXPECT_EQ(gate->sequence_map()[static_cast<size_t>(c.sequence)], c.gate) << c.sequence;
    }
}

// Armies of one unit drawing a.kel (6 x 4, STAND shows value 11) on a map seen from above.
class ArmyDrawTest : public ArmyGraphicsTest {
protected:
    void SetUp() override {
        ArmyGraphicsTest::SetUp();
        SetProc(kPlain, kUnitKelMain, "\"a.kel\"");
        runner_.Run("create3dmap 215 rotatex 45 rotatez 0.2 scale 8 6 centeron");
    }
    Army* Figure(int32_t x, int32_t y, int32_t owner) {
        Army* a = AddArmy(x, y, owner);
        a->AddUnit(NewUnit(*a, kPlain));
        return a;
    }
    ScreenRect Projected(int32_t location) {
        ProjectedPoint p;
        EXPECT_TRUE(map().ProjectCellCenter(&p, location % kWidth, location / kWidth));
        return {TruncToInt32(p.screen_x), TruncToInt32(p.screen_y), 0, 0};
    }
};

TEST_F(ArmyDrawTest, AtEachTurnOfTheMapTheArmyStandsDrawsAndIsHitWhereItsCellProjects) {
    // Off the view's centre, so that each turn puts the cell elsewhere on the screen.
    Army* a = Figure(10, 7, 0);
    ASSERT_NE(a->animation, nullptr);
    std::set<std::pair<int32_t, int32_t>> places;
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        if (turn) runner_.Run("90 rotatemap");
        a->UpdateScreenPosition();
        const ScreenRect at = Projected(a->location);
        EXPECT_EQ(a->screen_x, at.left);
        EXPECT_EQ(a->screen_y, at.top);
        places.insert({a->screen_x, a->screen_y});
        display.FillBackBuffer(0);
        list().SortByDepth();
        map().DrawSprites(true);
        EXPECT_EQ(a->drawn_x, a->screen_x);
        EXPECT_EQ(a->drawn_y, a->screen_y);
        const ScreenRect r = a->animation->FrameRect(a->drawn_x, a->drawn_y);
        EXPECT_EQ(r.right - r.left, 5);
        EXPECT_NE(BackPixel(r.left, r.top), 0);
        EXPECT_EQ(BackPixel(r.right + 1, r.top), 0);
        EXPECT_TRUE(a->HitTestPixel(r.left + 1, r.top + 1));
        EXPECT_TRUE(a->HitTestRect(r.right, r.bottom));
        EXPECT_FALSE(a->HitTestRect(r.right + 1, r.bottom));
        EXPECT_EQ(map().SpriteIdAtScreen(r.left + 2, r.top + 1), a->id);
        ScreenRect bounds;
        ASSERT_EQ(a->GetBounds(&bounds), 1);
        EXPECT_EQ(bounds, r);
    }
    EXPECT_EQ(places.size(), 4u);
}

TEST_F(ArmyDrawTest, WhileItStepsItMovesFromThePreviousCellByProgressOverLength) {
    Army* a = Figure(8, 6, 0);
    constexpr int32_t kDx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    constexpr int32_t kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    for (int32_t facing = 0; facing < 8; ++facing) {
        for (int32_t progress : {0, 1, 3}) {
            a->facing = facing;
            a->flags |= kArmyMoving;
            a->step_length = 4;
            a->step_progress = progress;
            a->UpdateScreenPosition();
            const ScreenRect from = Projected(Loc(8 + kDx[facing], 6 + kDy[facing])), to = Projected(a->location);
            EXPECT_EQ(a->screen_x, from.left + (to.left - from.left) * progress / 4) << facing << " " << progress;
            EXPECT_EQ(a->screen_y, from.top + (to.top - from.top) * progress / 4) << facing << " " << progress;
        }
    }
    // A finished step stands on the cell.
    a->step_progress = 4;
    a->UpdateScreenPosition();
    EXPECT_EQ(a->screen_x, Projected(a->location).left);
}

TEST_F(ArmyDrawTest, AFlierIsDrawnAtItsAltitudeAndItsShadowOnTheGround) {
    Type(kPlain).flags = kUnitTypeAir;
    SetProc(kPlain, kUnitKelShadow, "\"b.kel\"");
    Army* a = Figure(8, 6, 0);
    ASSERT_NE(a->shadow, nullptr);
    EXPECT_EQ(a->altitude, 1.5f) << "above the flat ground's 0.5";
    const ScreenRect ground = Projected(a->location);
    EXPECT_EQ(a->screen_x, ground.left);
    EXPECT_LT(a->screen_y, ground.top);
    EXPECT_EQ(a->shadow_offset, ground.top - a->screen_y);
    display.FillBackBuffer(0);
    list().SortByDepth();
    map().DrawSprites(true);
    EXPECT_EQ(a->shadow_screen_row, ground.top);
    const ScreenRect shadow = a->shadow->FrameRect(a->drawn_x, a->shadow_screen_row);
    EXPECT_NE(BackPixel(shadow.left, shadow.top), 0);
    // The shadow counts for the rectangles, but a hit is only on the figure.
    EXPECT_TRUE(a->IntersectsRect({shadow.left, shadow.bottom, shadow.left, shadow.bottom}));
    EXPECT_FALSE(a->HitTestRect(shadow.left, shadow.bottom));
    // Without a shadow a flier stands on the ground (the type's graphics asked again).
    SetProc(kPlain, kUnitKelShadow, "getbarterproc");
    Type(kPlain).ReleaseKels(Host());
    a->UpdateGraphics();
    EXPECT_EQ(a->shadow, nullptr);
    EXPECT_EQ(a->screen_y, ground.top);
    EXPECT_EQ(a->shadow_offset, 0);
}

TEST_F(ArmyDrawTest, DrawModesDecideWhatIsDrawnAndHit) {
    struct Case {
        const char* what;
        int32_t owner;
        uint32_t flags;
        uint32_t hidden_from;
        int16_t shade;
        int mode;
    };
    const Case cases[] = {
        {"own", 0, 0, 0, 0, 2},
        {"own in the unseen dark", 0, 0, 0, 100, 2},
        {"enemy in sight", 1, 0, 0, 0, 2},
        {"enemy in the unseen dark", 1, 0, 0, 100, 0},
        {"own moving stealthily", 0, kArmyMovingStealthily, 0x1, 0, 3},
        {"stealthy enemy hidden from us", 1, kArmyMovingStealthily, 0x1, 0, 0},
        {"stealthy enemy seen by us", 1, kArmyMovingStealthily, 0x2, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Army* a = Figure(8, 6, c.owner);
        a->flags |= c.flags;
        a->hidden_from = c.hidden_from;
        map().Cells()[static_cast<size_t>(a->location)].shade = c.shade;
        EXPECT_EQ(a->GetDrawMode(), c.mode);
        a->UpdateScreenPosition();
        list().SortByDepth();
        map().DrawSprites(true);
        const ScreenRect r = a->animation->FrameRect(a->screen_x, a->screen_y);
        EXPECT_EQ(a->drawn_x == kOffScreen, c.mode == 0);
        EXPECT_EQ(a->HitTestRect(r.left + 1, r.top + 1), c.mode != 0);
        EXPECT_EQ(a->HitTestPixel(r.left + 1, r.top + 1), c.mode != 0);
        map().Cells()[static_cast<size_t>(a->location)].shade = 0;
        list().Clear();
    }
    // Out of play: not drawn.
    Army* gone = Figure(8, 6, 0);
    gone->flags |= kArmyRetreated;
    EXPECT_EQ(gone->Draw(100, 100, -1), 0);
    EXPECT_EQ(gone->drawn_x, kOffScreen);
}

TEST_F(ArmyDrawTest, TheBannerFliesAtTheFiguresFlagSpot) {
    WriteKel("flag.kel", 1, 5, "#define F_UNIT_UNSELECTED 0\r\n", 2, 2);
    WriteKel("spot.kel", 3, 10, "#define U_MOVE 0\r\n#define U_STAND 1\r\n", 6, 4, 20, -12);
    SetProc(kPlain, kUnitKelMain, "\"spot.kel\"");
    Army* a = Figure(8, 6, 0);
    a->UpdateScreenPosition();
    list().SortByDepth();
    display.FillBackBuffer(0);
    map().DrawSprites(true);
    EXPECT_EQ(BackPixel(a->drawn_x + 20, a->drawn_y - 12), 0) << "no flag kel, no banner";
    ASSERT_EQ(runner_.Run("0 \"flag.kel\" 0 0 setplayerflagkel"), "");
    display.FillBackBuffer(0);
    map().DrawSprites(true);
    EXPECT_NE(BackPixel(a->drawn_x + 20, a->drawn_y - 12), 0);
    EXPECT_EQ(BackPixel(a->drawn_x + 23, a->drawn_y - 12), 0);
    // On the world screen only a selected army shows its banner.
    app_.LocalSelection().view_mode = 6;
    display.FillBackBuffer(0);
    a->Draw(a->screen_x, a->screen_y, -1);
    EXPECT_EQ(BackPixel(a->drawn_x + 20, a->drawn_y - 12), 0);
    a->flags |= kArmySelected;
    a->Draw(a->screen_x, a->screen_y, -1);
    EXPECT_NE(BackPixel(a->drawn_x + 20, a->drawn_y - 12), 0);
}

// A shot leaves at the first frame of its sequence that carries the launch hotspot (1), an
// aimed one after the turn toward its target; without the mark it is timed as a blow.
TEST_F(ArmyDrawTest, AShotLeavesAtItsLaunchFrame) {
    struct Case {
        int32_t launch;  // the frame with hotspot 1, -1 none
        int32_t order;
        int32_t countdown, turn_steps;
    };
    const Case cases[] = {{0, kOrderGuard, 1, 0}, {5, 18, 5, 13}, {5, kOrderGuard, 5, 0}, {-1, 18, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.launch);
        kw::Direction shot;
        for (int32_t i = 0; i < 7; ++i) {
            kw::Frame f = Solid(6, 4, static_cast<uint8_t>(30 + i));
            f.hotspots = {kw::Hotspot{0, 3, 2}};
            if (i == c.launch) f.hotspots.push_back(kw::Hotspot{1, 1, 1});
            shot.frames.push_back(std::move(f));
        }
        const std::string name = "shot" + std::to_string(c.launch + 1) + ".kel";
        ASSERT_TRUE(kw::WriteFile(name, Encode(Describe({SequenceOf(kw::kLoop, {SolidFrames(1, 20, 6, 4)}),
                                                         SequenceOf(kw::kLoop, {std::move(shot)})}))));
        std::ofstream(KelHeaderName(name), std::ios::binary) << "#define U_STAND 0\r\n#define U_RANGED_ATTACK 1\r\n";
        Type(kPlain).kel_handles.fill(-1);
        SetProc(kPlain, kUnitKelMain, "\"" + name + "\"");
        Army* a = Figure(8, 6, 0);
        ASSERT_NE(a->animation, nullptr);
        a->order.code = c.order;
        a->StartAction(kArmyActionRangedAttack);
        EXPECT_EQ(a->attack_countdown, c.countdown);
        EXPECT_EQ(a->turn_steps, c.turn_steps);
        list().Clear();
    }
}

// The dead take their type's death graphic; the type's kels go only with its last living
// figure on the map, and a dead army of the type keeps nothing loaded.
TEST_F(ArmyDrawTest, TheLastFigureOfATypeLetsItsKelsGo) {
    SetProc(kPlain, kUnitKelDeath, "\"b.kel\"");
    Army* first = Figure(3, 3, 0);
    Army* second = Figure(5, 5, 1);
    Army* other = AddArmy(7, 7, 0);
    other->AddUnit(NewUnit(*other, kWizard));
    ASSERT_EQ(Type(kPlain).kel_view_modes[kUnitKelMain], kScrollingMapScreen);
    first->StartAction(kArmyActionDie);
    EXPECT_EQ(Type(kPlain).kel_view_modes[kUnitKelMain], kScrollingMapScreen) << "the second still shows it";
    EXPECT_EQ(KelOf(Type(kPlain).kel_handles[kUnitKelDeath])->file_name(), "b.kel");
    second->StartAction(kArmyActionDie);
    EXPECT_EQ(Type(kPlain).kel_view_modes[kUnitKelMain], -1) << "the first is dead and holds nothing";
    EXPECT_EQ(Type(kPlain).kel_view_modes[kUnitKelDeath], kScrollingMapScreen) << "the dead show the death graphic";
}

TEST_F(ArmyDrawTest, AnArmyWithoutATypeDrawsNothing) {
    Army* a = AddArmy(3, 3, 0);
    Unit u;
    u.type = 77;
    a->AddUnit(u);
    EXPECT_EQ(a->animation, nullptr);
    EXPECT_EQ(a->SetAnim(-1), 0);
    EXPECT_EQ(a->Draw(10, 10, -1), 1);  // nothing to draw with
    EXPECT_FALSE(a->HitTestRect(10, 10));
}

// The colour an index of the kels' palette takes on the 16-bit back buffer.
uint16_t Colour565(uint8_t index) {
    const kw::Colour c = kw::DemoPalette()[index];
    return static_cast<uint16_t>(DisplayService::RGBToPixel565(c.red, c.green, c.blue));
}

// A rider (a.kel, 6 x 4, MOVE 10, STAND 11) on mounts of three layers: the body m0 (12 x 8,
// MOVE 1, RIDE 2, STAND 3) and the tail m1 (14 x 2, 4 5 6) behind, the head m2 (2 x 2,
// 7 8 9) in front, all drawn from their top-left pixels.
TEST_F(ArmyDrawTest, AMountedArmyDrawsItsMountBehindAndInFrontOfTheRider) {
    const std::string names = "#define U_MOVE 0\r\n#define U_RIDE 1\r\n#define U_STAND 2\r\n";
    WriteKel("m0.kel", 3, 1, names, 12, 8);
    WriteKel("m1.kel", 3, 4, names, 14, 2);
    WriteKel("m2.kel", 3, 7, names, 2, 2);
    ASSERT_EQ(runner_.Run("3 maxmounttypes \"m0.kel\" \"m1.kel\" \"m2.kel\" addmounttype "
                          "getbarterproc { pop \"m1.kel\" } \"m2.kel\" addmounttype "
                          "\"m0.kel\" { pop 7 } \"m2.kel\" addmounttype clear"),
              "");
    struct Case {
        const char* what;
        int32_t mount;
        int32_t action;
        // The colours at (0, 0) the head's place, (3, 2) the rider's, (8, 1) the tail over
        // the body, (12, 0) the tail alone, (8, 5) the body alone; 0 nothing.
        uint8_t head, rider, tail_on_body, tail, body;
    };
    const Case cases[] = {
        {"no mount", -1, kArmyActionStand, 11, 11, 0, 0, 0},
        {"a body stands under a standing rider", 0, kArmyActionStand, 9, 11, 6, 6, 3},
        {"and under a moving one", 0, kArmyActionMove, 9, 10, 6, 6, 3},
        {"without a body the layers move with the rider", 1, kArmyActionMove, 7, 10, 4, 4, 0},
        {"and ride otherwise", 1, kArmyActionStand, 8, 11, 5, 5, 0},
        {"a layer whose file is no name is left out", 2, kArmyActionStand, 9, 11, 3, 0, 3},
    };
    Army* a = Figure(8, 6, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Type(kPlain).mount_type = c.mount;
        a->action = c.action;
        ASSERT_EQ(a->SetAnim(-1), 1);
        EXPECT_EQ(a->mount_layers.IsPresent(), c.mount >= 0);
        display.FillBackBuffer(0);
        ASSERT_EQ(a->Draw(a->screen_x, a->screen_y, -1), 1);
        const int32_t x = a->drawn_x, y = a->drawn_y;
        const auto at = [&](int32_t dx, int32_t dy) { return BackPixel(x + dx, y + dy); };
        const auto colour = [](uint8_t index) { return index ? Colour565(index) : uint16_t{0}; };
        EXPECT_EQ(at(0, 0), colour(c.head));
        EXPECT_EQ(at(3, 2), colour(c.rider));
        EXPECT_EQ(at(8, 1), colour(c.tail_on_body));
        EXPECT_EQ(at(12, 0), colour(c.tail));
        EXPECT_EQ(at(8, 5), colour(c.body));
        EXPECT_EQ(at(14, 0), 0);
        // The mount is hit and bounds the army where it is drawn.
        EXPECT_EQ(a->HitTestPixel(x + 8, y + 5), c.body != 0);
        EXPECT_EQ(a->HitTestRect(x + 12, y), c.tail != 0);
        ScreenRect bounds;
        ASSERT_EQ(a->GetBounds(&bounds), 1);
        const int32_t right = c.tail ? 13 : c.body ? 11 : 5, bottom = c.body ? 7 : 3;
        EXPECT_EQ(bounds, (ScreenRect{x, y, x + right, y + bottom}));
    }
    // A dead rider lies without its mount.
    Type(kPlain).mount_type = 0;
    a->flags |= kArmyDeath;
    SetProc(kPlain, kUnitKelDeath, "\"b.kel\"");
    a->SetAnim(-1);
    EXPECT_FALSE(a->mount_layers.IsPresent());
}

// A rider without a death graphic falls from its mount, which runs off riderless: first two
// cells toward its own side's rear (away from the way the attackers face for the attackers,
// along it for the defenders), drawn as its mount alone. It is gone when it has been refused
// eleven steps, or when its way leads off the map.
TEST_F(ArmyDrawTest, AFallenRidersMountRunsOffTowardItsSidesRear) {
    const std::string names = "#define U_MOVE 0\r\n#define U_RIDE 1\r\n#define U_STAND 2\r\n";
    WriteKel("m0.kel", 3, 1, names, 12, 8);
    ASSERT_EQ(runner_.Run("1 maxmounttypes \"m0.kel\" 0 0 addmounttype clear"), "");
    Type(kPlain).mount_type = 0;
    for (int32_t l = 0; l < kWidth * kHeight; ++l) map().Flags(l) |= kMoveLand;
    Army* attacker = armies_->FixedArmyOfId(kAttackerArmyId);
    attacker->owner = 0;
    attacker->facing = 2;  // east
    const auto runaways = [&] {
        std::vector<Follower*> found;
        for (int32_t f = list().NextIdOfType(-1, kSpriteFollower); f >= 0;
             f = list().NextIdOfType(f, kSpriteFollower))
            if (auto* s = static_cast<Follower*>(list().GetSprite(f));
                s && (s->flags & kFollowerRunaway))
                found.push_back(s);
        return found;
    };
    const auto tick = [&](Follower* f) {
        ++game().TickCounter;
        f->Tick(0);
        game().FreeRemovedSprites();
    };
    struct Case {
        const char* what;
        int32_t x, owner;
        uint32_t land;  // the cells' classes
        // Where its first step takes it (-1: it is not drawn first): toward the cell two
        // away, by the nearest neighbour of the lowest direction.
        int32_t first_x, first_y;
        int32_t ticks;  // until it is gone
    };
    const Case cases[] = {
        {"an attacker's mount runs west", 8, 0, kMoveLand, 7, 7, -1},
        {"a defender's mount runs east", 8, 1, kMoveLand, 9, 5, -1},
        {"its way off the map ends it", 15, 1, kMoveLand, -1, 0, 1},
        {"refused everywhere, it stays for eleven refusals", 8, 0, 0, 8, 6, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t l = 0; l < kWidth * kHeight; ++l)
            map().Flags(l) = (map().Flags(l) & ~kMoveClasses) | c.land;
        Army* a = Figure(c.x, 6, c.owner);
        a->movement_classes = kMoveLand;
        ASSERT_EQ(a->SetAnim(-1), 1);
        ASSERT_TRUE(a->mount_layers.IsPresent());
        a->StartAction(kArmyActionDie);
        const std::vector<Follower*> fled = runaways();
        ASSERT_EQ(fled.size(), 1u);
        Follower* f = fled[0];
        EXPECT_EQ(f->leader_key, a->id);
        EXPECT_EQ(f->unit_type, kPlain);
        EXPECT_EQ(f->location, a->location);
        if (c.first_x >= 0) {
            // Its mount is drawn and hit, the rider that fell is not.
            f->UpdateScreenPosition();
            display.FillBackBuffer(0);
            ASSERT_EQ(f->Draw(f->screen_x, f->screen_y, -1), 1);
            EXPECT_EQ(BackPixel(f->screen_x + 8, f->screen_y + 5), Colour565(3));
            EXPECT_TRUE(f->HitTestPixel(f->screen_x + 8, f->screen_y + 5));
            tick(f);
            ASSERT_EQ(runaways().size(), 1u);
            EXPECT_EQ(f->location, Loc(c.first_x, c.first_y));
        }
        if (c.ticks > 0) {
            for (int32_t i = c.first_x >= 0 ? 2 : 1; i < c.ticks; ++i) tick(f);
            EXPECT_EQ(runaways().size(), 1u) << "one tick short";
            tick(f);
            EXPECT_TRUE(runaways().empty());
        } else {
            game().RemoveSprite(f);
            game().FreeRemovedSprites();
        }
    }
    // A rider with a death graphic lies where it fell, its mount with it.
    SetProc(kPlain, kUnitKelDeath, "\"b.kel\"");
    Army* a = Figure(8, 6, 0);
    a->StartAction(kArmyActionDie);
    EXPECT_TRUE(runaways().empty());
}

// The four marks: thinking 4 x 4 at offsets (20, 0), confused at (30, 0), stealth seen 10 x 6,
// thief detection 4 x 4, each of a colour of its own, over a figure drawn at (200, 200).
TEST_F(ArmyDrawTest, TheIndicatorImagesMarkThinkingConfusedStealthyAndDetectingArmies) {
    GraphicPool& pool = display.graphic_pool;
    const auto image = [&](int32_t w, int32_t h, int32_t colour) {
        const int32_t page = pool.CreatePage(w, h, true);
        pool.GetPage(page)->FillRect(0, 0, w, h, colour);
        return pool.CreateDoodad(page, 0, 0, w, h);
    };
    constexpr uint16_t kThink = 0x1111, kConfused = 0x2222, kStealth = 0x3333, kDetect = 0x4444;
    armies_->thinking_image = {image(4, 4, kThink), 20, 0};
    armies_->confused_image = {image(4, 4, kConfused), 30, 0};
    armies_->stealth_seen_image = {image(10, 6, kStealth), 0, 0};
    armies_->detect_thief_image = {image(4, 4, kDetect), 0, 0};
    armies_->FixedArmyOfId(kAttackerArmyId)->owner = 0;
    armies_->FixedArmyOfId(kDefenderArmyId)->owner = 1;
    struct Case {
        const char* what;
        bool combat;
        int32_t owner;
        uint32_t flags;
        uint32_t hidden_from;
        bool thinking, confused, stealth, detect;
    };
    const uint32_t stealthy = kArmyMovingStealthily | kArmyDetectThief;
    const Case cases[] = {
        {"thinking in a battle", true, 0, kArmyThinking, 0, true, false, false, false},
        {"confused in a battle", true, 1, kArmyConfused, 0, false, true, false, false},
        {"thinking on the map", false, 0, kArmyThinking | kArmyConfused, 0, false, false, false, false},
        {"ours, seen by the other side", true, 0, stealthy, 0x1, false, false, true, true},
        {"ours, still hidden from it", true, 0, stealthy, 0x2, false, false, false, true},
        {"theirs in a battle", true, 1, stealthy, 0x0, false, false, false, true},
        {"theirs on the map, seen by us", false, 1, stealthy, 0x2, false, false, true, true},
        {"ours on the map, seen by someone", false, 0, stealthy, 0xfffd, false, false, true, true},
        {"ours on the map, hidden from all", false, 0, stealthy, 0xffff, false, false, false, true},
    };
    Army* a = Figure(8, 6, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->owner = c.owner;
        a->flags = (a->flags & ~(stealthy | kArmyThinking | kArmyConfused)) | c.flags;
        a->hidden_from = c.hidden_from;
        for (int32_t p : {0, 1}) {
            Player* player = game().GetPlayer(p);
            player->flags = c.combat ? player->flags | kPlayerAttackingSide : player->flags & ~kPlayerAttackingSide;
        }
        display.FillBackBuffer(0);
        a->Draw(200, 200, -1);
        // The stealth and thief marks: half the stealth mark's height and 50 (25 on the map)
        // above the point, the stealth mark centred, the thief mark 8 left of its width.
        const int32_t row = 200 - 3 - (c.combat ? 50 : 25);
        EXPECT_EQ(BackPixel(220, 200), c.thinking ? kThink : 0);
        EXPECT_EQ(BackPixel(233, 203), c.confused ? kConfused : 0);
        EXPECT_EQ(BackPixel(195, row), c.stealth ? kStealth : 0);
        EXPECT_EQ(BackPixel(204, row + 5), c.stealth ? kStealth : 0);
        EXPECT_EQ(BackPixel(182, row), c.detect ? kDetect : 0);
        EXPECT_EQ(BackPixel(181, row), 0);
    }
    // Nothing is drawn at or below the interface's row 384.
    a->owner = 0;
    a->flags |= kArmyThinking;
    game().GetPlayer(0)->flags |= kPlayerAttackingSide;
    display.FillBackBuffer(0);
    a->Draw(200, 382, -1);
    EXPECT_EQ(BackPixel(220, 383), kThink);
    EXPECT_EQ(BackPixel(220, 384), 0);
}

// The owner's two bars: a 104 x 6 frame with a border of 2 round bars of 100 pixels for 100
// percent, the big one offset (-10, -20) from the figure, the small one (5, 8); the group digit's
// object is a 3 x 3 square drawn at (-20, 0). The figure's two units are at 100 and 50 percent.
TEST_F(ArmyDrawTest, ABattleFigureShowsItsAverageHealthOnTheBarItsOptionsChoose) {
    GraphicPool& pool = display.graphic_pool;
    const auto image = [&](int32_t w, int32_t h, int32_t colour) {
        const int32_t page = pool.CreatePage(w, h, true);
        pool.GetPage(page)->FillRect(0, 0, w, h, colour);
        return pool.CreateDoodad(page, 0, 0, w, h);
    };
    constexpr uint16_t kFrame = 0x5555, kBig = 0x6666, kSmall = 0x7777, kDigit = 0x1234;
    const auto bar = [&](uint16_t colour) {
        auto g = std::make_unique<BarGraph>();
        g->frame = image(104, 6, kFrame);
        g->bar = image(1, 2, colour);
        g->border = 2;
        g->maximum = 100;
        return pool.InsertWidget(Type_BarGraph, std::move(g));
    };
    Player* owner = game().GetPlayer(0);
    owner->SetBars(bar(kBig), bar(kSmall));
    owner->group_number_object = image(3, 3, kDigit);
    game().GroupNumberOffsetX = -20;
    Type(kPlain).health_bar_x = -10, Type(kPlain).health_bar_y = -20;
    Type(kPlain).small_health_bar_x = 5, Type(kPlain).small_health_bar_y = 8;
    Army* a = Figure(8, 6, 0);
    a->AddUnit(NewUnit(*a, kPlain));
    a->units[0].hit_points = 12;
    a->units[1].hit_points = 6;
    a->group_digit = 2;
    struct Case {
        const char* what;
        bool combat;
        int32_t owner;
        uint32_t options;
        bool selected;
        int32_t bar_x, bar_y;  // the bar's place from the figure's point, none when colour is 0
        uint16_t colour;
        char digit;  // the group-number text's first character, 0 when the digit is not drawn
    };
    const uint32_t big_selected_small_not = 0x1 | 0x20;
    const Case cases[] = {
        {"selected: the big bar", true, 0, big_selected_small_not, true, -10, -20, kBig, '2'},
        {"not selected: the small bar", true, 0, big_selected_small_not, false, 5, 8, kSmall, '2'},
        {"an enemy's: no digit", true, 1, 0xf, false, -10, -20, kBig, 0},
        {"no group shown", true, 0, 0x100, true, 0, 0, 0, 0},
        {"on the map", false, 0, 0xff, true, 0, 0, 0, 0},
    };
    game().GetPlayer(1)->SetBars(owner->first_bar, owner->second_bar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->owner = c.owner;
        a->flags = c.selected ? a->flags | kArmySelected : a->flags & ~kArmySelected;
        armies_->display_options = c.options;
        for (int32_t p : {0, 1}) {
            Player* player = game().GetPlayer(p);
            player->flags = c.combat ? player->flags | kPlayerAttackingSide : player->flags & ~kPlayerAttackingSide;
        }
        game().GroupNumberBuffer[0] = 0;
        display.FillBackBuffer(0);
        a->Draw(200, 200, -1);
        const int32_t x = 200 + c.bar_x + 2, y = 200 + c.bar_y + 2;  // the first bar pixel
        if (c.colour) {
            EXPECT_EQ(BackPixel(x, y), c.colour);
            EXPECT_EQ(BackPixel(x + 74, y + 1), c.colour) << "75 percent of 100 pixels";
            EXPECT_EQ(BackPixel(x + 75, y), kFrame);
            EXPECT_EQ(BackPixel(x - 1, y - 1), kFrame);
        } else {
            EXPECT_EQ(BackPixel(200 - 10 + 2, 200 - 20 + 2), 0);
            EXPECT_EQ(BackPixel(200 + 5 + 2, 200 + 8 + 2), 0);
        }
        EXPECT_EQ(game().GroupNumberBuffer[0], c.digit);
        EXPECT_EQ(BackPixel(181, 201), c.digit ? kDigit : 0);
    }
    // A figure without a digit shows a blank; nothing is drawn at or below row 384.
    a->owner = 0;
    a->group_digit = 255;
    armies_->display_options = 0xf;
    game().GetPlayer(0)->flags |= kPlayerAttackingSide;
    display.FillBackBuffer(0);
    a->Draw(200, 402, -1);
    EXPECT_EQ(game().GroupNumberBuffer[0], ' ');
    EXPECT_EQ(BackPixel(192, 383), kFrame);
    EXPECT_EQ(BackPixel(192, 384), 0);
}

using OptionGroupTest = ArmyTest;

TEST_F(OptionGroupTest, AGroupShowsWhenEveryConditionItNamesHolds) {
    app_.LocalSelection().player = 0;
    Army* own = AddArmy(1, 1, 0);
    Army* enemy = AddArmy(2, 2, 1);
    const struct {
        uint32_t bits;  // of the player-flag group
        bool own_selected, own_unselected, enemy_unselected;
    } cases[] = {
        {0x0, false, false, false},
        {0xf, true, true, true},     // always
        {0x1, true, false, false},   // when selected
        {0x2, false, true, true},    // when not selected
        {0x6, false, true, false},   // not selected and the local player's
        {0xa, false, false, true},   // not selected and an enemy's
        {0x3, false, false, false},  // selected and not: never
    };
    for (const auto& c : cases) {
        armies_->display_options = c.bits << 8;
        own->flags |= kArmySelected;
        EXPECT_EQ(own->ShowsOptionGroup(2), c.own_selected) << c.bits;
        EXPECT_FALSE(own->ShowsOptionGroup(1)) << "the other groups are clear";
        own->flags &= ~kArmySelected;
        EXPECT_EQ(own->ShowsOptionGroup(2), c.own_unselected) << c.bits;
        EXPECT_EQ(enemy->ShowsOptionGroup(2), c.enemy_unselected) << c.bits;
    }
    EXPECT_FALSE(own->ShowsOptionGroup(5));
}

// A sound device that keeps what the auras ask of it.
class AuraSound : public QuietSound {
public:
    void StopRequester(int32_t requester) override { calls.push_back("stop " + std::to_string(requester)); }
    int PlayFx(int32_t sound, int32_t requester, int32_t, int32_t, bool loop) override {
        calls.push_back("play " + std::to_string(sound) + " " + std::to_string(requester) + (loop ? " loop" : ""));
        return 1;
    }
    std::vector<std::string> calls;
};

// Auras around a figure of a.kel (6 x 4, colour 11): an over layer o.kel (2 x 2, colour 50)
// and an under layer u.kel (12 x 8, colour 40), each of one frame per action.
class ArmyAuraTest : public ArmyDrawTest {
protected:
    void SetUp() override {
        ArmyDrawTest::SetUp();
        const std::string names = "#define MAJOR_SPELL 0\r\n#define MINOR_SPELL 0\r\n#define PLAY 0\r\n#define IMPACT 0\r\n";
        WriteKel("o.kel", 1, 50, names, 2, 2);
        WriteKel("u.kel", 1, 40, names, 12, 8);
        app_.services.sound = &sound;
        // 0 both pairs with sound 7; 1 over only; 2 under only; 3 anchored at a hotspot the
        // figure lacks.
        ASSERT_EQ(runner_.Run("4 maxauratypes "
                              "0 7 \"o.kel\" { pop 0 } \"u.kel\" { pop 0 } addauratype "
                              "0 -1 \"o.kel\" { pop 0 } { pop 0 } { pop 0 } addauratype "
                              "0 -1 { pop 0 } { pop 0 } \"u.kel\" { pop 0 } addauratype "
                              "5 -1 \"o.kel\" { pop 0 } \"u.kel\" { pop 0 } addauratype clear"),
                  "");
    }
    void TearDown() override {
        app_.services.sound = nullptr;
        ArmyDrawTest::TearDown();
    }
    // The colours at the over layer's place (0, 0), the figure's (3, 2) and the under
    // layer's alone (8, 5) of the figure drawn anew.
    std::array<uint16_t, 3> Drawn(Army& a) {
        display.FillBackBuffer(0);
        EXPECT_EQ(a.Draw(a.screen_x, a.screen_y, -1), 1);
        return {BackPixel(a.drawn_x, a.drawn_y), BackPixel(a.drawn_x + 3, a.drawn_y + 2),
                BackPixel(a.drawn_x + 8, a.drawn_y + 5)};
    }
    AuraSound sound;
};

TEST_F(ArmyAuraTest, TheUnderPairLiesBeneathTheFigureAndTheOverPairOverIt) {
    struct Case {
        int32_t type;
        uint8_t over_place, under_place;
        bool under_drawn, over_drawn;
    };
    const Case cases[] = {
        {0, 50, 40, true, true}, {1, 50, 0, false, true}, {2, 11, 40, true, false},
        {3, 11, 0, false, false},  // the anchor is missing: nothing drawn
        {-1, 11, 0, false, false},
    };
    Army* a = Figure(8, 6, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        a->SetAura(c.type, 0, -1);
        const std::array<uint16_t, 3> at = Drawn(*a);
        EXPECT_EQ(at[0], Colour565(c.over_place));
        EXPECT_EQ(at[1], Colour565(11)) << "the figure stays over the under pair";
        EXPECT_EQ(at[2], c.under_place ? Colour565(c.under_place) : 0);
        EXPECT_EQ((a->aura.flags & kAuraUnderDrawn) != 0, c.under_drawn);
        EXPECT_EQ((a->aura.flags & kAuraOverDrawn) != 0, c.over_drawn);
    }
    // A stealthy figure seen by its owner is drawn without its aura.
    a->SetAura(0, 0, -1);
    a->flags |= kArmyMovingStealthily;
    Drawn(*a);
    EXPECT_EQ(a->aura.flags & (kAuraUnderDrawn | kAuraOverDrawn), 0u);
}

TEST_F(ArmyAuraTest, TheModifiersChooseTheStandingAuraWhichLoopsItsSound) {
    Army* a = Figure(8, 6, 0);
    const std::string id = std::to_string(a->id), requester = std::to_string(a->id + kAuraSoundRequester);
    ASSERT_EQ(runner_.Run(id + " 0 UNITTYPE_ATTACK 1 10 0 0 0 0 addunitmodifier"), "");
    EXPECT_EQ(a->aura.type, 0);
    EXPECT_TRUE(a->aura.IsShowing());
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"play 7 " + requester + " loop"}));
    // The same aura chosen again when the figure's graphics are made again, its loop going on.
    a->SetAnim(-1);
    EXPECT_EQ(a->aura.type, 0);
    EXPECT_EQ(sound.calls.size(), 1u);
    sound.calls.clear();
    ASSERT_EQ(runner_.Run(id + " 0 10 -1 removeunitmodifiers"), "");
    EXPECT_FALSE(a->aura.IsShowing());
    EXPECT_EQ(a->aura.type, -1);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop " + requester}));
    EXPECT_EQ(a->aura.sound_handle, -1);
}

TEST_F(ArmyAuraTest, AOneShotAuraPlaysOnceWhereItIsDrawnThenTheStandingOneReturns) {
    Army* a = Figure(8, 6, 0);
    ASSERT_EQ(runner_.Run(std::to_string(a->id) + " 0 UNITTYPE_ATTACK 1 10 0 2 0 0 addunitmodifier"), "");
    ASSERT_EQ(a->aura.type, 2);
    a->SetAura(1, 9, -1);
    a->ShowAura(true);
    EXPECT_EQ(a->aura.owner_data, 9);
    // Not drawn: it does not animate, so it does not end.
    a->aura.Animate(nullptr);
    EXPECT_TRUE(a->aura.IsShowing());
    Drawn(*a);
    // Its one-frame sequence comes round at once.
    a->aura.Animate(nullptr);
    EXPECT_FALSE(a->aura.IsShowing());
    EXPECT_NE(a->aura.flags & kAuraFinished, 0u);
    a->Tick(0);
    EXPECT_EQ(a->aura.type, 2);
    EXPECT_TRUE(a->aura.IsShowing());
    EXPECT_EQ(a->aura.flags & (kAuraOneShot | kAuraFinished), 0u);
    // The standing aura loops.
    for (int i = 0; i < 3; ++i) {
        Drawn(*a);
        a->aura.Animate(nullptr);
    }
    EXPECT_TRUE(a->aura.IsShowing());
}

// A modifier's palette effect tints the figure toward a reference palette (here one colour
// throughout) by its parameter as a percentage, while an aura that coexists with it shows
// as it is; the tint goes with the modifier.
TEST_F(ArmyAuraTest, APaletteEffectTintsTheFigureAndTheAuraBesideItKeepsItsColours) {
    picwrite::Palette p{};
    p.fill(picwrite::Colour{200, 100, 52});
    ASSERT_TRUE(picwrite::WriteFile("tint.lbm", picwrite::EncodeLBM(picwrite::MakeImage(2, 2, p, [](int32_t, int32_t) {
                                        return uint8_t{0};
                                    }))));
    ASSERT_EQ(runner_.Run("1 maxreferencepalettes \"tint.lbm\" addreferencepalette print"), "0");
    Army* a = Figure(8, 6, 0);
    const std::string id = std::to_string(a->id);
    const uint16_t tinted = display.pixel_format.RGBToPixel(200, 100, 52);
    ASSERT_EQ(runner_.Run(id + " 0 UNITTYPE_ATTACK 1 10 MODIFIER_FLAG_PALETTE_EFFECT 0 100 0 addunitmodifier " + id +
                          " 0 UNITTYPE_ATTACK 1 11 MODIFIER_FLAG_COEXIST_AURA 2 0 0 addunitmodifier"),
              "");
    EXPECT_EQ(a->aura.type, 2);
    std::array<uint16_t, 3> at = Drawn(*a);
    EXPECT_EQ(at[1], tinted);
    EXPECT_EQ(at[2], Colour565(40)) << "the aura is not tinted";
    // Half way toward the reference colour.
    ASSERT_EQ(runner_.Run(id + " 0 10 -1 removeunitmodifiers " + id +
                          " 0 UNITTYPE_ATTACK 1 10 MODIFIER_FLAG_PALETTE_EFFECT 0 50 0 addunitmodifier"),
              "");
    at = Drawn(*a);
    EXPECT_NE(at[1], tinted);
    EXPECT_NE(at[1], Colour565(11));
    ASSERT_EQ(runner_.Run(id + " 0 -1 -1 removeunitmodifiers"), "");
    at = Drawn(*a);
    EXPECT_EQ(at[1], Colour565(11)) << "its own colours again";
    EXPECT_EQ(a->aura.type, -1);
}

}  // namespace
}  // namespace qorse::testing
