// The relative frame of a side and the turned slot offsets of deployment.

#include "combat/location_frame.h"

#include <algorithm>
#include <cmath>

#include "script/object.h"
#include "world/map.h"

namespace qorse {

namespace {

// Diagonals use whole steps of 1 on both axes, so turned offsets stay on cells but reach further.
constexpr int32_t kSin[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t kCos[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Slot n of a kind (A[n], A[6 + n]), group g (A[3 + g], A[9 + g]), place p (A[12 + p], A[16 + p]).
constexpr int32_t kGroupSlots[20] = {0, 1, -1, 0, 6, -6, 0, -1, -1, 0, 2, 2, 0, 0, 2, -2, 0, 2, 1, 1};
constexpr int32_t kLineSlots[7] = {0, -2, 2, -4, 4, -6, 6};
constexpr float kEighthTurn = 0.7853981635f;

int32_t Truncate(float v) { return TruncToInt32(v); }

}  // namespace

// Turns an offset by eighths, wrapping a facing of -1 to 7. Facing 0 leaves (dx, dy) as it is;
// facing 2 gives (dy, -dx).
FrameOffset LocationFrame::Rotate(int32_t dx, int32_t dy, int32_t facing) {
    const int32_t f = ((facing % 8) + 8) % 8;
    const int32_t g = (f + 2) % 8;
    return {kSin[g] * dx + kSin[f] * dy, kCos[g] * dx + kCos[f] * dy};
}

// Each call uses up the kind's next slot, so call order decides the places. Slot 1, group 1, place
// 2 at facing 0 gives dx 1 + 6 + 2 = 9 and dy -1 + 2 + 1 = 2: x grows by 9, y falls by 2.
void LocationFrame::NextGroupSlotOffset(int32_t kind, int32_t group, int32_t place, int32_t facing, int32_t* x,
                                        int32_t* y) {
    if (kind < 0 || kind >= 16) kind = 0;
    group = std::clamp(group, 0, 2);
    place = std::clamp(place, 0, 3);
    int32_t& counter = counters_[static_cast<size_t>(kind)];
    // The table serves thirteen slots of a kind (A[6 + n] must stay inside it); later
    // figures share the last one.
    const int32_t n = std::min(counter, 13);
    // The cap keeps the counter from overflowing.
    counter = std::min(counter + 1, 1 << 20);
    const int32_t dx = kGroupSlots[n] + kGroupSlots[3 + group] + kGroupSlots[12 + place];
    const int32_t dy = kGroupSlots[6 + n] + kGroupSlots[9 + group] + kGroupSlots[16 + place];
    const FrameOffset r = Rotate(dx, dy, facing);
    *x += r.dx;
    *y -= r.dy;
}

// Row slot 0 lies two cells ahead, row slot 2 level with the start.
void LocationFrame::AddDeploymentOffset(int32_t column_slot, int32_t row_slot, int32_t facing, int32_t* x,
                                        int32_t* y) {
    const FrameOffset r = Rotate(2 * column_slot, 2 - row_slot, facing);
    *x += r.dx;
    *y -= r.dy;
}

// Fills rows of seven from the middle outwards, each further row two cells back: slot 9 at facing
// 0 adds 2 to both x and y.
void LocationFrame::AddLineSlotOffset(int32_t slot, int32_t facing, int32_t* x, int32_t* y) {
    if (slot < 0) slot = 0;
    const FrameOffset r = Rotate(kLineSlots[slot % 7], -2 * (slot / 7), facing);
    *x += r.dx;
    *y -= r.dy;
}

// The turned dy is added to the row here, while the slot offsets subtract it.
int32_t LocationFrame::OffsetCell(const Map& map, int32_t cell, int32_t dx, int32_t dy, int32_t facing) {
    if (!map.ValidLocation(cell)) return -1;
    const FrameOffset r = Rotate(dx, dy, facing);
    return map.LocationIndex(cell % map.Width() + r.dx, cell / map.Width() + r.dy);
}

bool LocationFrame::RelativeToActual(int32_t rx, int32_t ry, int32_t facing, int32_t retreat_radius, int32_t* x,
                                     int32_t* y) const {
    *x = -1;
    *y = -1;
    if (rx < 0 || rx > 99 || ry < 0 || ry > 99 || width_ <= 0 || height_ <= 0) return false;
    const float fx = static_cast<float>(rx - 50), fy = static_cast<float>(ry - 50);
    const float theta = std::atan2(fy, fx);
    const float r = std::sqrt(fx * fx + fy * fy);
    // Each axis is scaled before the turn; ActualToRelative turns first and scales last, which
    // matters when the map is not square.
    const float px = std::cos(theta) * (static_cast<float>(width_) * 0.01f * r);
    const float py = std::sin(theta) * (r * (static_cast<float>(height_) * 0.01f));
    const float a = -(static_cast<float>(facing) * kEighthTurn);
    int32_t u = Truncate(std::cos(a) * px - std::sin(a) * py);
    int32_t v = Truncate(std::cos(a) * py + std::sin(a) * px);
    const int64_t len2 = int64_t{u} * u + int64_t{v} * v;
    const int64_t radius = retreat_radius;
    // Points beyond the radius are drawn in towards the centre: (30, 40) with radius 25 is halved
    // to (15, 20). A zero length never passes this test, so the division holds.
    if (len2 > radius * radius) {
        const float s = static_cast<float>(retreat_radius) / std::sqrt(static_cast<float>(len2));
        u = Truncate(std::floor(static_cast<float>(u) * s));
        v = Truncate(std::floor(static_cast<float>(v) * s));
    }
    int32_t cx = std::clamp(u + width_ / 2, 0, width_ - 1);
    int32_t cy = std::clamp(v + height_ / 2, 0, height_ - 1);
    // The flip turns row 0 into height_, one past the last row, hence the check after it.
    cy = height_ - cy;
    if (cy >= height_) cy = height_ - 1;
    *x = cx;
    *y = cy;
    return true;
}

// Inverts RelativeToActual only roughly, since truncation and the radius limit lose detail.
bool LocationFrame::ActualToRelative(int32_t x, int32_t y, int32_t facing, int32_t* rx, int32_t* ry) const {
    *rx = -1;
    *ry = -1;
    // Passing this test also means both sizes are above zero for the divisions below.
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return false;
    int32_t yy = height_ - y;
    if (yy >= height_) yy = height_ - 1;
    const float a = static_cast<float>(facing) * kEighthTurn;
    const float dx = static_cast<float>(x) - static_cast<float>(width_) * 0.5f;
    const float dy = static_cast<float>(yy) - static_cast<float>(height_) * 0.5f;
    const float qx = dx * std::cos(a) - dy * std::sin(a);
    const float qy = dx * std::sin(a) + dy * std::cos(a);
    const float r = std::sqrt(qx * qx + qy * qy);
    const float theta = std::atan2(qy, qx);
    // A turned corner can land outside 0 to 99, so the results are clamped afterwards.
    const int32_t ox = Truncate(std::cos(theta) * (100.0f / static_cast<float>(width_) * r) + 50.0f);
    const int32_t oy = Truncate(std::sin(theta) * (100.0f / static_cast<float>(height_) * r) + 50.0f);
    *rx = std::clamp(ox, 0, 99);
    *ry = std::clamp(oy, 0, 99);
    return true;
}

}  // namespace qorse
