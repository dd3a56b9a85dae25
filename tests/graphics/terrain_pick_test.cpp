// Picking the cell under a point of the map view and the place in it, and the face test of a
// cell's two triangles, on a flat map seen from above and on a steep one seen at a slant.

#include <gtest/gtest.h>

#include "terrain_fixture.h"

namespace qorse {
namespace {

using testing::FakeTerrainMap;

class TerrainPickTest : public ::testing::Test, public testing::TerrainFixture {
protected:
    // An 8 x 6 map of 80 x 48 pixel cells filling the view: cell (c, r) covers x 80c..80c+80
    // and y 48r+48..48r+96.
    void FlatMap() {
        UseMap(8, 6, 0.25f);
        view().SetWrapping(0);
    }
    // The same map seen from above and in front, with the rows from 3 on raised by 4: the
    // raised part lies over the cells behind it, and row 2 climbs so steeply that it folds.
    void SteepMap() {
        FakeTerrainMap& m = UseMap(8, 6, 0.25f);
        for (int32_t r = 3; r <= 6; ++r)
            for (int32_t c = 0; c <= 8; ++c) m.SetElevation(c, r, 4.0f);
        view().RotateX(210.0f);
        view().SetWrapping(0);
        view().ProjectGrid(1);
    }
    int32_t Pick(int32_t x, int32_t y, int32_t* u = nullptr, int32_t* v = nullptr) {
        int32_t position[2] = {-1, -1};
        const int32_t cell = view().ScreenToCell(x, y, position);
        if (u) *u = position[0];
        if (v) *v = position[1];
        return cell;
    }
};

TEST_F(TerrainPickTest, TheCellUnderAPointAndThePlaceInsideIt) {
    FlatMap();
    struct Case {
        int32_t x, y;
        int32_t cell, u, v;
    } cases[] = {
        {170, 100, 1 * 8 + 2, 31, 21},     // in the first triangle, near corner A
        {230, 140, 1 * 8 + 2, 224, 234},   // in the second, near corner D (measured from D)
        {200, 120, 1 * 8 + 2, 128, 128},   // on the diagonal: the second triangle's answer
        {5, 336, 5 * 8 + 0, 16, 255},      // on the bottom edge of the last row
        {700, 100, -1, -1, -1},            // beside the map
        {300, 20, -1, -1, -1},             // above it
    };
    for (const Case& c : cases) {
        int32_t u, v;
        EXPECT_EQ(Pick(c.x, c.y, &u, &v), c.cell) << c.x << "," << c.y;
        EXPECT_EQ(u, c.u) << c.x << "," << c.y;
        EXPECT_EQ(v, c.v) << c.x << "," << c.y;
    }
    // The world offset moves the map under the point.
    display.SetMapViewOffset(-80, 48);
    EXPECT_EQ(Pick(170 - 80, 100 + 48), 1 * 8 + 2);
}

TEST_F(TerrainPickTest, TheLargestColumnPlusRowWinsAtEveryRotation) {
    // The shared corner of four cells lies in each of them: the one with the largest column
    // plus row answers, with the place of its corner A.
    for (int32_t index = 0; index < 8; index += 2) {
        FlatMap();
        view().RotateZ(45.0f + 45.0f * static_cast<float>(index));
        view().SetRotation(index);
        view().ProjectGrid(1);
        const GridVertex& corner = view().Grid(4, 2);
        int32_t u, v;
        EXPECT_EQ(Pick(corner.x + view().scroll_x, corner.y + view().scroll_y, &u, &v), 2 * 8 + 4) << index;
        EXPECT_EQ(u, 0) << index;
        EXPECT_EQ(v, 0) << index;
        // The middle of a cell is that cell's.
        const int32_t mx = (view().Grid(3, 2).x + view().Grid(4, 2).x + view().Grid(3, 3).x + view().Grid(4, 3).x) / 4;
        const int32_t my = (view().Grid(3, 2).y + view().Grid(4, 2).y + view().Grid(3, 3).y + view().Grid(4, 3).y) / 4;
        EXPECT_EQ(Pick(mx, my), 2 * 8 + 3) << index;
    }
}

TEST_F(TerrainPickTest, ARaisedCellInFrontHidesTheCellsBehindIt) {
    SteepMap();
    // The middle of cell (2, 1) at its own elevation lies under the raised cell (2, 3).
    const int32_t x = (view().Grid(2, 1).x + view().Grid(3, 2).x) / 2;
    const int32_t y = (view().Grid(2, 1).y + view().Grid(3, 2).y) / 2;
    EXPECT_EQ(Pick(x, y), 3 * 8 + 2);
    // Nearer the top of the view only the cells behind are there.
    EXPECT_EQ(Pick(x, view().Grid(2, 0).y + 5), 0 * 8 + 2);
}

TEST_F(TerrainPickTest, TheFaceTestFindsTheFoldedCells) {
    FlatMap();
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(view().CellFaceTest(c, r), 2) << c << "," << r;
    SteepMap();
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(view().CellFaceTest(c, r), r == 2 ? 0 : 2) << c << "," << r;
    // The map seen from below faces away everywhere.
    FlatMap();
    view().RotateX(0.0f);
    view().ProjectGrid(1);
    EXPECT_EQ(view().CellFaceTest(3, 3), 0);
}

}  // namespace
}  // namespace qorse
