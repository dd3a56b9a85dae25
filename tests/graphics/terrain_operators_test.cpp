// The camera and terrain-view operators run by the interpreter through the game-operator
// table on a headless display: their stack effects, their error texts, what they change in
// the camera and the view, and what they ask of the map.

#include "graphics/terrain_operators.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "display_host.h"
#include "graphics/display.h"
#include "operator_table_check.h"
#include "qorse/game_operator_table.h"
#include "script/script_fixture.h"
#include "support/log_reader.h"
#include "terrain_fixture.h"

namespace qorse {
namespace {

using testing::FakeTerrainMap;

// Runs script text through the interpreter on a headless display and checks the stack it leaves,
// the error lines, the fields of the camera and view, and the requests recorded by a fake map.
// Check compares one script with its expected stack and error text; RunAll returns both as one
// string for tests that need to look at part of it. Tests start without a map, and those that need
// a grid call UseMap first. Camera and view state carries over from one script to the next within
// a test, so the order of the checks matters.
class TerrainOperatorsTest : public testing::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        display_ = std::make_unique<Display>();
        ASSERT_TRUE(display_->Init(platform::WindowHandle::kNone, false));
        host_ = std::make_unique<testing::DisplayHost>(*display_, *in_);
        host_->app.LocalSelection().view_mode = 2;
    }
    // The view holds a plain pointer to map_, so it is detached first. The host was built on the
    // display and the interpreter and goes before either of them.
    void TearDown() override {
        view().SetMap(nullptr);
        host_.reset();
        display_.reset();
        ScriptTest::TearDown();
    }
    TerrainView& view() { return display_->terrain_view; }
    FakeTerrainMap& UseMap(int32_t w, int32_t h, float zoom = 0.0625f) {
        map_ = std::make_unique<FakeTerrainMap>(w, h);
        // The fake's RotateMap reports its new rotation index to the view through this pointer;
        // left null, the view's rotation_index would not follow the map.
        map_->view = &view();
        view().SetMap(map_.get());
        testing::LookStraightDown(view(), zoom);
        testing::FillTestTexture(view());
        view().BuildGrid();
        view().ApplyScroll();
        // Drops what the set-up itself asked of the map, so that a test sees only the requests
        // made by its operators.
        map_->calls.clear();
        return *map_;
    }
    std::string RunAll(const std::string& text) {
        std::string stack = Run(text);
        // Run has already returned the stack as text; clearing it keeps leftovers out of the next
        // script's result.
        in_->ClearStack();
        for (const std::string& l : Lines()) stack += " | " + l;
        return stack;
    }

    std::unique_ptr<Display> display_;
    std::unique_ptr<testing::DisplayHost> host_;
    std::unique_ptr<FakeTerrainMap> map_;
};

TEST(TerrainOperatorTable, HasEveryOperatorOnceInTheGameTable) {
    testing::ExpectInTheGameTableOnce(TerrainOperators(), 34, "cameraposition", "testalpha");
}

TEST_F(TerrainOperatorsTest, StackEffectsAndErrorTexts) {
    const testing::ScriptCase cases[] = {
        // A camera never turned projects every point onto the view's centre.
        {"1 2 3 map2screen", "real:192 real:192 real:320", ""},
        {"90 rotatez getzrot", "real:90", ""},
        {"30 rotatex getxrot 15.5 rotatey getyrot", "real:30 real:15.5", ""},
        {"\"a\" rotatex", "", "rotatex : Invalid Operand Type"},
        {"1 \"a\" 3 cameraposition", "int:1", "cameraposition : Invalid Operand Type"},
        {"-5 scrollbegindelay", "", ""},
        {"60 60 coarsescrollpixels", "", ""},
        {"61 60 coarsescrollpixels", "", "coarsescrollpixels : ERROR-not a multiple of finestep"},
        {"60 62 coarsescrollpixels", "", "coarsescrollpixels : ERROR-not a multiple of finestep"},
        {"6 6 coarsescrollpixels", "", "coarsescrollpixels : ERROR-not a multiple of finestep"},
        {"5 calclighttables", "", "calclighttables : calclighttables - bad args"},
        {"[ 1 ] calclighttables", "", "calclighttables : calclighttables - bad args"},
        {"5 loadlighttables", "", "loadlighttables : Invalid Operand Type"},
        {"5 savelighttables", "", "savelighttables : Invalid Operand Type"},
        {"\"none.tab\" loadlighttables", "", ""},
        {"findlightlevelrange", "int:255 int:0", ""},  // no grid
        {"{ 1 } enumbadfaces", "", ""},
        {"7 addtexturepage", "", "addtexturepage : Invalid Operand Type"},
        {"\"page\" addtexturepage", "", ""},
        {"5 6 changetexture", "", "changetexture : Invalid Operand Type"},
        {"5 \"missing.lbm\" changetexture", "", ""},
        // The text ends in its own line end.
        {"1 2 3 4 5 6 7 8 9 10 11 toptriangle", "", "toptriangle : no doodad|"},
        {"1 2 3 4 5 6 testalpha", "", "testalpha : No doodad"},
        {"restore wrappingoff wrappingon", "", ""},
        {"1 2 3 4 ambientlight 5 6 7 8 diffuselight", "", ""},
        {"0.05 setmargin", "", ""},
        {"1000 384 limitscrollinginpixels", "", ""},
    };
    for (const testing::ScriptCase& c : cases) Check(c);
    EXPECT_EQ(view().scroll_begin_delay, 0);
    // The refused pairs after 60 60 changed neither margin, not even 60 62, whose first number is
    // valid.
    EXPECT_EQ(view().margin_x, 60);
    EXPECT_EQ(view().margin_y, 60);
    EXPECT_EQ(view().ambient_light, (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(view().diffuse_light, (std::array<float, 4>{5, 6, 7, 8}));
    EXPECT_FLOAT_EQ(view().pick_margin, 0.05f);
    EXPECT_EQ(view().wrapping, 1);
    // Half of what the 1000 pixels have beyond the 640 pixel wide view: (1000 - 640) / 2 = 180.
    EXPECT_EQ(host_->app.ScrollXMax, 180);
    EXPECT_EQ(host_->app.IsScrollLimited(), 1);
}

TEST_F(TerrainOperatorsTest, CameraOperatorsWithoutAMap) {
    // The direction is stored at unit length, so 0 0 2 becomes (0, 0, 1). A zero vector has no
    // length to divide by and leaves that direction standing.
    Check({"0 0 2 lightorientation 0 0 0 lightorientation", "", ""});
    EXPECT_EQ(view().light_direction, (std::array<float, 3>{0, 0, 1}));
    Check({"1 2 3 cameraposition", "", ""});
    EXPECT_EQ(view().matrices.camera_position[3], (std::array<float, 4>{1, 2, 3, 1}));
    Check({"0.2 scale", "", ""});
    EXPECT_FLOAT_EQ(view().zoom, 0.2f);
    EXPECT_FLOAT_EQ(view().projection[0][0], 0.2f);
    Check({"perspective", "", ""});
    EXPECT_EQ(view().projection[2][3], 1.0f);
    EXPECT_FLOAT_EQ(view().projection[0][0], 0.2f);
    Check({"orthographic", "", ""});
    EXPECT_EQ(view().projection[2][3], 0.0f);
    // rotatez sets the angle and rotatemap adds to it, wrapping at 360: 100 + 300 - 360 = 40.
    Check({"100 rotatez 300 rotatemap getzrot", "real:40", ""});
    // cameraorientation writes the rotation matrix but not the stored angle: getxrot still gives
    // 30 while the matrix is that of 90 degrees.
    Check({"30 rotatex 90 0 cameraorientation getxrot", "real:30", ""});
    EXPECT_NEAR(view().rx[1][2], -1.0f, 1e-6);
    testing::DebugCapture debug;
    Check({"beep", "", ""});
    EXPECT_EQ(debug.Text(), "SF_Beep\r\n");
}

TEST_F(TerrainOperatorsTest, TheMapTurnsAndZoomsWithTheCameraAboutTheViewCentre) {
    FakeTerrainMap& m = UseMap(16, 12, 0.25f);
    const int32_t centre = view().ScreenToCell(320, 192, nullptr);
    // A miss gives -1, and two misses would compare equal below, so the start must be a real cell.
    ASSERT_GE(centre, 0);
    Check({"90 rotatemap getzrot", "real:135", ""});
    EXPECT_EQ(m.rotation, 135.0f);
    // The fake map starts at 45 degrees, and 45 + 90 = 135 gives index 135 / 45 - 1 = 2.
    EXPECT_EQ(view().rotation_index, 2);
    EXPECT_EQ(m.calls, "graphics positions refresh sprites-full ");
    EXPECT_EQ(view().ScreenToCell(320, 192, nullptr), centre) << "the cell under the centre stays there";

    m.calls.clear();
    Check({"0.125 scale", "", ""});
    EXPECT_EQ(m.zoom, 0.125f);
    EXPECT_EQ(m.calls, "positions refresh ");
    EXPECT_EQ(view().ScreenToCell(320, 192, nullptr), centre);

    m.calls.clear();
    // The angle is absolute here, so from 135 the map is turned by the remaining 90.
    Check({"225 rotatez", "", ""});
    EXPECT_EQ(m.rotation, 225.0f);
    EXPECT_EQ(view().rotation_index, 4);
    EXPECT_EQ(m.calls, "refresh sprites-full ");
    m.calls.clear();
    Check({"10 rotatex 10 rotatey", "", ""});
    EXPECT_EQ(m.calls, "refresh sprites-full refresh sprites-full ");
}

TEST_F(TerrainOperatorsTest, LightRangeBadFacesAndTheLightTableFile) {
    FakeTerrainMap& m = UseMap(8, 6, 0.25f);
    Check({"findlightlevelrange", "int:150 int:150", ""});
    m.FillShade(128);
    // The levels are worked out when the grid is projected; without this call the new shade would
    // not show in the range.
    view().ProjectGrid(1);
    Check({"findlightlevelrange", "int:0 int:0", ""});
    // Seen from above no cell folds; from below every one does, and an exit ends the walk.
    Check({"{ pop pop 1 } enumbadfaces", "", ""});
    view().RotateX(0.0f);
    view().ProjectGrid(1);
    // The procedure gets the column and row on the stack; leaving at the first cell keeps its 0 0.
    Check({"{ exit } enumbadfaces", "int:0 int:0", ""});
    Check({"{ 2 { pop } repeat } enumbadfaces count", "int:0", ""});
    // Over 8 x 6 cells the columns add up to 28 x 6 = 168 and the rows to 15 x 8 = 120, together
    // 288.
    Check({"0 { add add } enumbadfaces", "int:288", ""});  // every cell: the sums of c and r

    Check({"qorlighttables { pop pop pop pop 255 0 0 } calclighttables \"lights.tab\" savelighttables", "", ""});
    EXPECT_EQ(std::filesystem::file_size("lights.tab"), 131072u);
    const uint16_t lit = view().light_table->pixels[255 * 256 + 1];
    // Overwrites the red entry with a grey one, so that the comparison below can hold only if the
    // file was really loaded.
    view().LinearLightTables();
    Check({"\"LIGHTS.TAB\" loadlighttables", "", ""});
    EXPECT_EQ(view().light_table->pixels[255 * 256 + 1], lit);
}

TEST_F(TerrainOperatorsTest, TheTimingTestsTakeTheirDoodads) {
    // The later scripts use this doodad, so the test stops here if it was not made.
    ASSERT_EQ(RunAll("10 10 makepage 0 0 4 4 doodad"), "int:1");
    EXPECT_EQ(RunAll("1 5 0 0 15 1 testalpha"), " | testalpha : No alpha");
    const std::string alpha = RunAll("1 1 0 0 15 1 testalpha");
    // Only the kind of result is checked, by its prefix, and not the number itself.
    EXPECT_EQ(alpha.rfind("int:", 0), 0u) << alpha;
    const std::string triangle = RunAll("0 1 2 3 4 5 6 7 8 9 10 toptriangle");
    EXPECT_EQ(triangle.rfind("int:", 0), 0u) << triangle;
}

}  // namespace
}  // namespace qorse
