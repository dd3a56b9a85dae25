// The camera: where map points land on the 640 x 384 view at each rotation, zoom and
// projection, and the in-tile position of a point between two edges.

#include <gtest/gtest.h>

#include "graphics/terrain_view.h"
#include "terrain_map_fake.h"

namespace qorse {
namespace {

ProjectedPoint ProjectAt(const View3D& camera, float x, float y, float z) {
    ProjectedPoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    camera.Project(&p);
    return p;
}

TEST(View3DTest, TheConstructionValuesProjectThroughTheOrthographicMatrix) {
    TerrainView camera;
    // Until the first transform every point lands on the view's centre.
    ProjectedPoint p = ProjectAt(camera, 10.0f, 5.0f, 3.0f);
    EXPECT_EQ(p.screen_x, 320.0f);
    EXPECT_EQ(p.screen_y, 192.0f);
    EXPECT_EQ(p.ground_y, 192.0f);
    camera.UpdateTransform();
    p = ProjectAt(camera, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(p.screen_x, 320.0f);
    EXPECT_EQ(p.screen_y, 192.0f);
    EXPECT_EQ(p.ground_y, 192.0f);
    EXPECT_FLOAT_EQ(ProjectAt(camera, 10.0f, 0.0f, 0.0f).screen_x, 640.0f);
    EXPECT_FLOAT_EQ(ProjectAt(camera, 0.0f, 10.0f, 0.0f).screen_y, 0.0f);  // map y runs up the screen
}

TEST(View3DTest, KnownPointsAtEachRotationAndZoom) {
    struct Case {
        float rotate_z, zoom;
        float x, y, z;
        float screen_x, screen_y, ground_y;
    } cases[] = {
        // Seen from above (rotatex 180), map y runs down the screen; a turn about z turns the
        // map clockwise on the screen.
        {0, 0.125f, 1, 0, 0, 360, 192, 192},
        {90, 0.125f, 1, 0, 0, 320, 216, 216},
        {180, 0.125f, 1, 0, 0, 280, 192, 192},
        {270, 0.125f, 1, 0, 0, 320, 168, 168},
        {90, 0.125f, 0, 1, 0, 280, 192, 192},
        {0, 0.25f, 2, -1, 0, 480, 144, 144},
        {0, 0.0625f, -4, 2, 0, 240, 216, 216},
        {45, 0.125f, 1, 1, 0, 320, 192 + 24 * 1.41421356f, 192 + 24 * 1.41421356f},
    };
    for (const Case& c : cases) {
        TerrainView camera;
        testing::LookStraightDown(camera, c.zoom);
        camera.RotateZ(c.rotate_z);
        const ProjectedPoint p = ProjectAt(camera, c.x, c.y, c.z);
        EXPECT_NEAR(p.screen_x, c.screen_x, 1e-3) << c.rotate_z << " " << c.zoom;
        EXPECT_NEAR(p.screen_y, c.screen_y, 1e-3) << c.rotate_z << " " << c.zoom;
        EXPECT_NEAR(p.ground_y, c.ground_y, 1e-3) << c.rotate_z << " " << c.zoom;
        EXPECT_EQ(camera.rotation_z, c.rotate_z);
    }
}

TEST(View3DTest, ElevationLiftsThePointButNotItsGroundY) {
    TerrainView camera;
    camera.RotateX(210.0f);  // seen from above and in front: elevation moves up the screen
    camera.SetZoom(0.125f);
    const ProjectedPoint p = ProjectAt(camera, 0.0f, 0.0f, 2.0f);
    EXPECT_NEAR(p.screen_y, 168.0f, 1e-3);
    EXPECT_NEAR(p.ground_y, 192.0f, 1e-3);
    camera.scroll_x = 7;
    camera.scroll_y = -3;
    ProjectedPoint shifted;
    shifted.z = 2.0f;
    camera.MapToScreen(&shifted);
    EXPECT_NEAR(shifted.screen_x, 327.0f, 1e-3);
    EXPECT_NEAR(shifted.screen_y, 165.0f, 1e-3);
    EXPECT_NEAR(shifted.ground_y, 192.0f, 1e-3);  // the drawing order is not scrolled
}

TEST(View3DTest, ZoomAndPositionSurviveASwitchOfProjection) {
    TerrainView camera;
    camera.SetZoom(0.5f);
    camera.Perspective();
    // Perspective: (x, y, z + 10, 1) through rows (z, 0, 0, 0), (0, z, 0, 0), ... without a
    // division by the fourth coordinate.
    EXPECT_FLOAT_EQ(ProjectAt(camera, 1.0f, 0.0f, 0.0f).screen_x, 480.0f);
    camera.SetPosition(2.0f, 0.0f, 10.0f);
    EXPECT_FLOAT_EQ(ProjectAt(camera, 1.0f, 0.0f, 0.0f).screen_x, 800.0f);
    camera.Orthographic();
    EXPECT_FLOAT_EQ(ProjectAt(camera, 1.0f, 0.0f, 0.0f).screen_x, 800.0f);
    camera.StepZoom(1);
    EXPECT_FLOAT_EQ(camera.zoom, 0.502f);
    camera.StepZoom(0);
    camera.StepZoom(0);
    EXPECT_FLOAT_EQ(camera.zoom, 0.498f);
    EXPECT_EQ(camera.ApplyScale(0.25f), 1);
    EXPECT_FLOAT_EQ(camera.zoom, 0.498f);  // a scale is applied, not kept
    EXPECT_FLOAT_EQ(ProjectAt(camera, 1.0f, 0.0f, 0.0f).screen_x, 320.0f + 320.0f * 0.25f * 3.0f);
}

TEST(View3DTest, OrientTurnsTheOtherWayAndKeepsTheStoredAngles) {
    TerrainView turned, oriented;
    turned.RotateX(30.0f);
    oriented.Orient(static_cast<float>(-30.0 * 3.141592654 / 180.0), 0.0f);
    const ProjectedPoint a = ProjectAt(turned, 0.0f, 2.0f, 1.0f), b = ProjectAt(oriented, 0.0f, 2.0f, 1.0f);
    EXPECT_NEAR(a.screen_y, b.screen_y, 1e-4);
    EXPECT_EQ(oriented.rotation_x, 0.0f);
}

TEST(View3DTest, TheLightDirectionIsAUnitVectorAndNeverZero) {
    TerrainView camera;
    camera.SetLightDirection(0.0f, 0.0f, 2.0f);
    EXPECT_EQ(camera.light_direction, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    camera.SetLightDirection(3.0f, 0.0f, -4.0f);
    EXPECT_FLOAT_EQ(camera.light_direction[0], 0.6f);
    EXPECT_FLOAT_EQ(camera.light_direction[2], -0.8f);
    camera.SetLightDirection(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(camera.light_direction[0], 0.6f);
}

TEST(View3DTest, ObliqueCoordinatesMeasureAlongBothEdges) {
    struct Case {
        ObliqueQuad in;
        int32_t u, v;
    } cases[] = {
        {{0, 100, 0, 0, 0, 100, 50, 25}, 127, 63},
        {{0, 100, 0, 0, 0, 100, 100, 0}, 255, 0},
        {{0, 100, 0, 0, 0, 100, 0, 0}, 0, 0},
        // A diamond's middle: halfway along both edges.
        {{0, 20, -20, 0, 10, 10, 0, 10}, 127, 127},
        // An edge straight down the screen.
        {{0, 0, 100, 0, 100, 0, 25, 50}, 127, 63},
        // A tile folded to nothing has no place in it.
        {{5, 5, 5, 5, 5, 5, 5, 5}, 0, 0},
        {{0, 10, 20, 0, 0, 0, 5, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        ObliqueQuad q = c.in;
        View3D::ObliqueCoordinates(&q);
        EXPECT_EQ(q.u, c.u) << c.in.qx << "," << c.in.qy;
        EXPECT_EQ(q.v, c.v) << c.in.qx << "," << c.in.qy;
    }
}

}  // namespace
}  // namespace qorse
