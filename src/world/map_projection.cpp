// The map's side of the terrain view: the vertices it lights, the projection of cells and
// sprites through its camera, the map's rotation and the picking of a location under a point.
// What is computed here is seen, never replicated: the camera's floats may differ between
// computers without any game state following them.

#include <cmath>

#include "world/map.h"

namespace qorse {

namespace {

int32_t FloorMod(int32_t v, int32_t size) {
    const int32_t r = v % size;
    return r < 0 ? r + size : r;
}

}  // namespace

void Map::GetVertex(TerrainVertex* out, int32_t x, int32_t y) const {
    *out = TerrainVertex{};
    if (width_ <= 0 || height_ <= 0) return;
    // Off a map that does not wrap, the row and column past the last cell repeat it.
    const int32_t ex = !wrap && x >= width_ ? width_ - 1 : x;
    const int32_t ey = !wrap && y >= height_ ? height_ - 1 : y;
    const float h = ElevationAt(ex, ey);
    out->x = static_cast<float>(x - width_ / 2);
    out->y = static_cast<float>(y - height_ / 2);
    out->z = h;

    std::array<bool, 8> present{};
    std::array<float, 8> dz{};
    for (int i = 0; i < 8; ++i) {
        const int32_t nx = x + kDirectionDx[i];
        present[static_cast<size_t>(i)] = wrap || (nx >= 0 && nx < width_);
        if (present[static_cast<size_t>(i)])
            dz[static_cast<size_t>(i)] = ElevationAt(nx, y + kDirectionDy[i]) - h;
    }
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int i = 0; i < 8; ++i) {
        if (!present[static_cast<size_t>(i)]) continue;
        const int j = (i + 1) % 8;
        const float ax = static_cast<float>(kDirectionDx[i]), ay = static_cast<float>(kDirectionDy[i]);
        const float az = dz[static_cast<size_t>(i)];
        const float bx = static_cast<float>(kDirectionDx[j]), by = static_cast<float>(kDirectionDy[j]);
        const float bz = present[static_cast<size_t>(j)] ? dz[static_cast<size_t>(j)] : 0.0f;
        sx += ay * bz - az * by;
        sy += az * bx - ax * bz;
        sz += ax * by - ay * bx;
    }
    const float length = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (length > 0.0f) {
        out->nx = sx / length;
        out->ny = sy / length;
        out->nz = sz / length;
    }
}

float Map::InterpolatedElevation(float x, float y) const {
    if (width_ <= 0 || height_ <= 0) return 0.0f;
    const float gx = x + static_cast<float>(width_ / 2);
    const float gy = y + static_cast<float>(height_ / 2);
    if (!std::isfinite(gx) || !std::isfinite(gy)) return 0.0f;
    const float fx = std::floor(gx), fy = std::floor(gy);
    const float u = gx - fx, v = gy - fy;
    // A point far off the grid is brought back by whole map sizes first: only the cell and
    // the place inside it matter, and the cast must stay in range.
    const auto ix = static_cast<int32_t>(std::fmod(fx, static_cast<float>(width_)));
    const auto iy = static_cast<int32_t>(std::fmod(fy, static_cast<float>(height_)));
    return (1.0f - v) * ((1.0f - u) * ElevationAt(ix, iy) + u * ElevationAt(ix + 1, iy)) +
           v * ((1.0f - u) * ElevationAt(ix, iy + 1) + u * ElevationAt(ix + 1, iy + 1));
}

bool Map::ProjectCellCenter(ProjectedPoint* out, int32_t x, int32_t y) const {
    if (!hooks.view || width_ <= 0) return false;
    out->x = static_cast<float>(x) + 0.5f - static_cast<float>(width_ / 2);
    out->y = static_cast<float>(y) + 0.5f - static_cast<float>(height_ / 2);
    out->z = (ElevationAt(x, y) + ElevationAt(x + 1, y) + ElevationAt(x, y + 1) +
              ElevationAt(x + 1, y + 1)) /
             4.0f;
    hooks.view->MapToScreen(out);
    return true;
}

bool Map::ProjectSpritePosition(ProjectedPoint* out, int32_t x, int32_t y, uint32_t movement) const {
    if (!hooks.view || width_ <= 0) return false;
    out->x = static_cast<float>(x) + 0.5f - static_cast<float>(width_ / 2);
    out->y = static_cast<float>(y) + 0.5f - static_cast<float>(height_ / 2);
    out->z = (ElevationAt(x, y) + ElevationAt(x + 1, y) + ElevationAt(x, y + 1) +
              ElevationAt(x + 1, y + 1)) /
             4.0f;
    uint32_t f = 0;
    GetLocationFlags(LocationIndex(x, y), &f);
    if (f & kLocGate) {
        if (movement & kMoveAir) out->z += gate_height;
    } else if (f & kLocWallSections) {
        out->z += wall_height;
    } else if (f & kLocInsideWalls) {
        out->z += walk_height;
    }
    hooks.view->MapToScreen(out);
    return true;
}

int32_t Map::ScreenToMapPoint(int32_t x, int32_t y, int32_t fractions[2]) const {
    fractions[0] = fractions[1] = 0;
    if (!hooks.view) return -1;
    return hooks.view->ScreenToCell(x, y, fractions);
}

int32_t Map::LocationAtScreen(int32_t x, int32_t y) const {
    if (location_count_ <= 0) return -1;
    int32_t fractions[2];
    const int32_t cell = ScreenToMapPoint(x, y, fractions);
    if (!ValidLocation(cell)) return -1;
    // The fractions run 0..2 in 8.8: a point in the second half of the cell's picture lies on
    // the next cell.
    return LocationIndex(cell % width_ + (fractions[0] >> 8), cell / width_ + (fractions[1] >> 8));
}

void Map::Rotate(float degrees) {
    const float turned = std::trunc(rotation + degrees);
    if (!std::isfinite(turned)) return;
    // Far from any rotation the program makes; held so that the cast stays in range.
    const auto whole = static_cast<int32_t>(std::fmod(turned, 360.0f));
    const int32_t r = FloorMod(whole, 360);
    rotation = static_cast<float>(r);
    rotation_index = r / 45 - 1;
    if (hooks.view) hooks.view->SetRotation(rotation_index);
}

void Map::RefreshSpritePositions() {
    sprites.UpdateScreenPositions();
    if (sprites.SortForSiege() == 0) sprites.SortByDepth();
}

std::span<const int32_t> Map::WrapCopies() const {
    static constexpr int32_t kOnlyUnshifted[1] = {kUnshiftedCopy};
    if (!hooks.view || !hooks.view->wrapping) return kOnlyUnshifted;
    // Rotations the program never makes (not an odd multiple of 45) take the first row.
    const int32_t row = rotation_index >= 0 && rotation_index < 8 ? rotation_index / 2 : 0;
    return kWrapCopyOrder[row];
}

}  // namespace qorse
