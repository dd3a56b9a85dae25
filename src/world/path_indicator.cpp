#include "world/path_indicator.h"

#include <algorithm>

#include "script/object.h"
#include "world/map.h"
#include "world/sprite_list.h"

namespace qorse {

namespace {

// Light of every ball: the number the map's sprite drawing uses for a plain blit.
constexpr int32_t kBallLight = 2;
// A step's dots, at most (a step that costs more still shows as a line).
constexpr int32_t kMaxDots = 64;

bool ProjectCell(Map& map, int32_t column, int32_t row, PathIndicator::CellPoint* out) {
    MapProjection* projection = map.hooks.projection;
    float px, py, pz;
    if (!projection || !projection->ProjectCellCenter(column, row, &px, &py, &pz)) return false;
    out->x = ScreenCoordinate(px);
    out->y = ScreenCoordinate(py);
    out->depth = pz;
    return true;
}

}  // namespace

int PathIndicator::Draw(int32_t x, int32_t y, int32_t /*light*/) {
    PathBallView* view = list ? list->BallView() : nullptr;
    if (!view || !view->BallsDrawn()) return 1;
    if (!Visible()) return 0;
    if (key >= 0) {
        countdown -= 1;
        if (countdown < 1) {
            Release();
            drawn_x = kOffScreen;
            return 0;
        }
    }
    if (mode == kPathBallFree) return 0;
    // A drawing clears the sprite's dirty mark: it is set again after each, so that the ball
    // is drawn whole at every pass (its dots lie outside its own frame).
    if (mode == kPathBallTarget) {
        Sprite::Draw(x, y, kBallLight);
        draw_flags |= kDrawDirty;
        return 1;
    }
    const bool last = mode == kPathBallLastReached || mode == kPathBallLastBeyond;
    if (last) SetAction(mode == kPathBallLastReached ? 0 : 1);
    DrawDots(x, y);
    if (last) {
        SetAction(mode == kPathBallLastReached ? 2 : 3);
        Sprite::Draw(x, y, kBallLight);
        draw_flags |= kDrawDirty;
        if (list && !list->end_marker_drawn) {
            list->end_marker_drawn = true;
            view->OnFirstEndMarker(x, y);
        }
        view->DrawTurnsLabel(x, y);
    }
    return 1;
}

bool PathIndicator::StepEnds(CellPoint* from, CellPoint* to) {
    Map* map = GetMap();
    if (!map || !map->ValidLocation(location) || step_direction < 0 || step_direction > 7) return false;
    const int32_t column = location % map->Width(), row = location / map->Width();
    // The cell the step came from; across a wrapped edge the dots gather on the ball.
    const int32_t back = (step_direction + 4) & 7;
    const int32_t c0 = column + kDirectionDx[back], r0 = row + kDirectionDy[back];
    return c0 >= 0 && r0 >= 0 && c0 < map->Width() && r0 < map->Height() && ProjectCell(*map, column, row, to) &&
           ProjectCell(*map, c0, r0, from);
}

void PathIndicator::DrawDots(int32_t x, int32_t y) {
    const bool last = mode == kPathBallLastReached || mode == kPathBallLastBeyond;
    const int32_t n = std::clamp(step_cost - (last ? 1 : 0), 1, kMaxDots);
    CellPoint p1, p0;
    if (!StepEnds(&p0, &p1)) p0 = p1 = CellPoint{};
    const auto sx = static_cast<int32_t>((int64_t{256} * (int64_t{p1.x} - p0.x) / n) >> 8);
    const auto sy = static_cast<int32_t>((int64_t{256} * (int64_t{p1.y} - p0.y) / n) >> 8);
    // Nearer dots come last.
    const bool backward = p0.depth > p1.depth;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = backward ? n - 1 - i : i;
        const double kx = p0.x + (k + 0.5) * sx, ky = p0.y + (k + 0.5) * sy;
        Sprite::Draw(WrapAdd(x, WrapSub(TruncToInt32(kx), p1.x)), WrapAdd(y, WrapSub(TruncToInt32(ky), p1.y)),
                     kBallLight);
        draw_flags |= kDrawDirty;
    }
}

void PathIndicator::InvalidateRect(DirtyRectSink* sink) {
    if (!animation || !sink || !Visible()) return;
    ScreenRect r = animation->FrameRect(screen_x, screen_y);
    if (mode >= kPathBallReachable && mode <= kPathBallLastBeyond) {
        // The dots reach back to the cell the step came from, the label to its right.
        CellPoint p0, p1;
        if (StepEnds(&p0, &p1)) {
            const int32_t dx = WrapSub(p0.x, p1.x), dy = WrapSub(p0.y, p1.y);
            r.left = std::min(r.left, WrapAdd(r.left, dx));
            r.right = std::max(r.right, WrapAdd(r.right, dx));
            r.top = std::min(r.top, WrapAdd(r.top, dy));
            r.bottom = std::max(r.bottom, WrapAdd(r.bottom, dy));
        }
        if (mode == kPathBallLastReached || mode == kPathBallLastBeyond) {
            r.right = std::max(r.right, WrapAdd(screen_x, kTurnsLabelWidth - 1));
            r.bottom = std::max(r.bottom, WrapAdd(screen_y, kTurnsLabelHeight - 1));
        }
    }
    sink->Add(r);
}

}  // namespace qorse
