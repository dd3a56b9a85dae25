// Which map cell lies under a point of the map view, and where in it; and whether a cell's
// two triangles still face the viewer once projected.
//
// A point lies in a triangle when, seen from two of its corners, it lies within the angle
// the triangle makes there: the two angles to the point add up to the corner's angle within
// the picking tolerance. Every cell is tried in row order, most rejected by the visibility
// test and the bounding box before any trigonometry.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "graphics/terrain_view.h"

namespace qorse {

namespace {

constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
constexpr double kPi = 3.14159265358979323846;

struct Point {
    double x, y;
};

// The direction from a to b in [0, 2 pi).
double Angle(Point a, Point b) {
    const double angle = std::atan2(b.y - a.y, b.x - a.x);
    return angle < 0.0 ? angle + kTwoPi : angle;
}

// The unsigned angle between two directions.
double Fold(double a) {
    a = std::fabs(a);
    return a > kPi ? kTwoPi - a : a;
}

// The point lies within the angle at `corner` between the directions to `one` and `two`.
bool WithinCorner(Point corner, Point one, Point two, Point p, double tolerance) {
    const double to_p = Angle(corner, p), to_one = Angle(corner, one), to_two = Angle(corner, two);
    return std::fabs(Fold(to_p - to_one) + Fold(to_p - to_two) - Fold(to_one - to_two)) <= tolerance;
}

ObliqueQuad QuadOf(const GridVertex& corner, const GridVertex& one, const GridVertex& two, int32_t px, int32_t py) {
    ObliqueQuad q;
    q.x0 = corner.x;
    q.x1 = one.x;
    q.x2 = two.x;
    q.y0 = corner.y;
    q.y1 = one.y;
    q.y2 = two.y;
    q.qx = px;
    q.qy = py;
    return q;
}

Point At(const GridVertex& g) { return {static_cast<double>(g.x), static_cast<double>(g.y)}; }

}  // namespace

int32_t TerrainView::ScreenToCell(int32_t x, int32_t y, int32_t* position) {
    if (grid_.empty() || map_width < 1 || map_height < 1) return -1;
    const double tolerance = pick_margin;
    const int32_t left = -scroll_x, top = -scroll_y, right = 639 - scroll_x, bottom = 383 - scroll_y;
    int32_t best = -1, found_c = -1, found_r = -1, u = 0, v = 0;
    for (int32_t r = 0; r < map_height; ++r)
        for (int32_t c = 0; c < map_width; ++c) {
            const int32_t k = VisibleCopy(c, r, left, top, right, bottom);
            if (k < 0) continue;
            // A point far off the view (a script may give any) is no cell's: the sums are wide
            // so that it is not wrapped into one.
            const int64_t wide_x = int64_t{x} - wrap_x[static_cast<size_t>(k)] - scroll_x;
            const int64_t wide_y = int64_t{y} - wrap_y[static_cast<size_t>(k)] - scroll_y;
            const GridVertex& a = Grid(c, r);
            const GridVertex& b = Grid(c + 1, r);
            const GridVertex& cc = Grid(c, r + 1);
            const GridVertex& d = Grid(c + 1, r + 1);
            if (wide_x < std::min({a.x, b.x, cc.x, d.x}) || wide_x > std::max({a.x, b.x, cc.x, d.x}) ||
                wide_y < std::min({a.y, b.y, cc.y, d.y}) || wide_y > std::max({a.y, b.y, cc.y, d.y}))
                continue;
            const auto px = static_cast<int32_t>(wide_x), py = static_cast<int32_t>(wide_y);
            const Point pa = At(a), pb = At(b), pc = At(cc), pd = At(d), p{static_cast<double>(px), static_cast<double>(py)};
            const bool first = Angle(pc, pb) - Angle(pc, pa) <= kPi;
            const bool second = Angle(pc, pd) - Angle(pc, pb) <= kPi;
            if (!first && !second) continue;
            const bool in_first = first && WithinCorner(pc, pa, pb, p, tolerance) && WithinCorner(pb, pa, pc, p, tolerance);
            const bool in_second =
                second && WithinCorner(pc, pb, pd, p, tolerance) && WithinCorner(pb, pc, pd, p, tolerance);
            if (in_first && c + r >= best) {
                best = c + r;
                found_c = c;
                found_r = r;
                ObliqueQuad q = QuadOf(a, b, cc, px, py);
                ObliqueCoordinates(&q);
                u = q.u;
                v = q.v;
            }
            if (in_second && c + r >= best) {
                best = c + r;
                found_c = c;
                found_r = r;
                ObliqueQuad q = QuadOf(d, cc, b, px, py);
                ObliqueCoordinates(&q);
                u = 255 - q.u;
                v = 255 - q.v;
            }
        }
    if (found_c < 0) return -1;
    if (position) {
        position[0] = u;
        position[1] = v;
    }
    return found_r * map_width + found_c;
}

int32_t TerrainView::CellFaceTest(int32_t column, int32_t row) const {
    if (grid_.empty() || column < 0 || row < 0 || column >= map_width || row >= map_height) return 2;
    auto at = [this](int32_t c, int32_t r) {
        const GridVertex& g = Grid(c, r);
        return RasterVertex{g.x * 65536, g.y * 65536, 0, 0, 0};
    };
    const RasterVertex a = at(column, row), b = at(column + 1, row), c = at(column, row + 1),
                       d = at(column + 1, row + 1);
    return FacesViewer(a, b, c) + FacesViewer(d, c, b);
}

}  // namespace qorse
