// The demo's unit figures and the players' flags.

#include <cmath>

#include "kelwrite.h"

namespace qorse::kelwrite {

namespace {

// Direction d faces (kDirX[d], kDirY[d]) with y growing downwards: 0 is up, 2 right, 4 down, 6
// left. Both tables are read with one index, so their order must stay the same.
constexpr double kHalfRoot2 = 0.70710678118654752;
constexpr double kDirX[8] = {0, kHalfRoot2, 1, kHalfRoot2, 0, -kHalfRoot2, -1, -kHalfRoot2};
constexpr double kDirY[8] = {-1, -kHalfRoot2, 0, kHalfRoot2, 1, kHalfRoot2, 0, -kHalfRoot2};

constexpr int32_t kFeetX = kUnitWidth / 2;
// The shadow is centred here and reaches 3.5 pixels down, which the 4 rows below leave room for.
constexpr int32_t kFeetY = kUnitHeight - 4;

constexpr uint8_t kShadowIndex = 1;  // the palette index a kel darkens through
// An index is 16 * ramp + shade, so this is shade 14 of ramp 8.
constexpr uint8_t kSkin = 16 * 8 + 14;
constexpr uint8_t kWood = 16 * 13 + 9;
constexpr uint8_t kSteel = 16 * 14 + 14;
constexpr uint8_t kHorse = 16 * 13 + 6;

// The rim counts as inside; rx and ry must not be zero.
bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double a = (x - cx) / rx, b = (y - cy) / ry;
    return a * a + b * b <= 1;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    const double len2 = vx * vx + vy * vy;
    // t is the nearest point's place along the segment, clamped so that the ends are rounded: from
    // (0, 0) to (0, 10), the point (3, 14) gives t = 1.4, cut to 1, and distance 5. A segment of
    // no length counts as its start point.
    double t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

// One pixel of a figure facing `direction`, raised by `bob` pixels.
uint8_t UnitPixel(UnitLook look, int colour, int direction, int bob, int32_t x, int32_t y) {
    // Sampling bob rows lower lifts the picture: with bob 1, row y shows what row y + 1 showed.
    // The shadow below leaves bob out and so stays on the ground.
    const double cx = x + 0.5, cy = y + 0.5 + bob;
    const double dx = kDirX[direction], dy = kDirY[direction];
    const uint8_t body = static_cast<uint8_t>(16 * colour + 11);
    const uint8_t dark = static_cast<uint8_t>(16 * colour + 6);
    // Parts are painted from back to front, each overwriting p, so the order of the tests decides
    // what hides what.
    uint8_t p = 0;
    if (InEllipse(x + 0.5, y + 0.5, kFeetX, kFeetY, 11, 3.5)) p = kShadowIndex;
    const bool rider = look == UnitLook::kRider;
    // Torso, head and weapon are all placed from hip_y, so a rider sits 4 pixels higher as a
    // whole.
    const double hip_y = rider ? kFeetY - 14 : kFeetY - 10;
    if (rider) {
        // The horse: a body along the facing, its legs under it.
        if (InEllipse(cx - dx * 0, cy, kFeetX, kFeetY - 8, 9 + 3 * std::fabs(dx), 4)) p = kHorse;
        // The body looks the same facing left or right; the horse's head, set 9 pixels along the
        // facing, tells them apart.
        if (InEllipse(cx, cy, kFeetX + dx * 9, kFeetY - 11 + dy * 2, 3, 3)) p = kHorse;
        for (int side = -1; side <= 1; side += 2)
            if (SegmentDistance(cx, cy, kFeetX + side * 5, kFeetY - 6, kFeetX + side * 5, kFeetY) <= 1.1) p = kHorse;
    } else {
        for (int side = -1; side <= 1; side += 2)
            if (SegmentDistance(cx, cy, kFeetX + side * 2, hip_y, kFeetX + side * 3, kFeetY) <= 1.2) p = dark;
    }
    const double torso_y = hip_y - 6;
    if (InEllipse(cx, cy, kFeetX, torso_y, 5, 7)) p = body;
    const double head_y = torso_y - 10;
    if (InEllipse(cx, cy, kFeetX, head_y, 4, 4)) p = kSkin;
    if (InEllipse(cx, cy, kFeetX, head_y - 2, 4.5, 2.5)) p = dark;
    // The cap's peak points where the figure faces.
    if (InEllipse(cx, cy, kFeetX + dx * 5, head_y - 1 + dy * 3, 2, 2)) p = dark;
    // The figure's right hand: right of the middle when facing up, left when facing down, and on
    // the middle line when facing sideways.
    const double hand_x = kFeetX - dy * 6;
    if (look == UnitLook::kArcher) {
        // A bow held out towards the facing.
        const double bx = kFeetX + dx * 7, by = torso_y + dy * 3 - 1;
        // The bow is part of a ring of radius 6 centred 4 pixels behind (bx, by); the dot product
        // below keeps just the arc from half a pixel behind that point onwards.
        const double r = std::sqrt((cx - bx + dx * 4) * (cx - bx + dx * 4) + (cy - by + dy * 4) * (cy - by + dy * 4));
        if (std::fabs(r - 6) <= 0.8 && (cx - bx) * dx + (cy - by) * dy >= -0.5) p = kWood;
    } else {
        // A spear (or a lance) held upright at the side.
        const double top = rider ? head_y - 10 : head_y - 8;
        // The lance ends just below the hip, clear of the horse's legs, while the spear reaches
        // the ground.
        if (SegmentDistance(cx, cy, hand_x, top, hand_x, rider ? hip_y + 2 : kFeetY) <= 0.8) p = kWood;
        // The rider's tip ends 44.3 pixels above kFeetY, and one more with bob 1, so the frame
        // needs that many rows there to show it whole.
        if (SegmentDistance(cx, cy, hand_x, top - 3, hand_x, top) <= 1.3) p = kSteel;
    }
    return p;
}

Frame UnitFrame(UnitLook look, int colour, int direction, int bob) {
    Frame f = MakeFrame(kUnitWidth, kUnitHeight, [&](int32_t x, int32_t y) {
        return UnitPixel(look, colour, direction, bob, x, y);
    });
    // The drawing point is where the figure stands, as with the walking figure; the banner
    // spot is given from there.
    const auto reg_x = static_cast<int16_t>(kUnitWidth / 2 - kFeetX);
    const auto reg_y = static_cast<int16_t>(kUnitHeight / 2 - kFeetY);
    // The registration point goes in as hotspot 0 of the list, where DemoFlag sets reg_x and reg_y
    // instead.
    f.hotspots = {Hotspot{0, reg_x, reg_y}, Hotspot{8, kUnitBannerX, kUnitBannerY}};
    return f;
}

}  // namespace

std::optional<UnitLook> UnitLookFromName(std::string_view name) {
    if (name == "spearman") return UnitLook::kSpearman;
    if (name == "archer") return UnitLook::kArcher;
    if (name == "rider") return UnitLook::kRider;
    return std::nullopt;
}

KelDescription DemoUnit(UnitLook look, int colour) {
    // Colour 0 becomes 1 and 20 becomes 14; the brightest body index is then 16 * 14 + 11 = 235,
    // below the black at 240.
    colour = colour < 1 ? 1 : colour > 14 ? 14 : colour;
    KelDescription kel;
    kel.encoding = Encoding::kRunLength;
    kel.palette = DemoPalette();
    // Sequence 0 moves and sequence 1 stands, the numbers DemoUnitHeader gives out, so the two
    // must change together.
    for (int frames : {2, 1}) {
        Sequence s;
        s.kind = kLoop;
        s.rate = 4;
        for (int d = 0; d < 8; ++d) {
            Direction dir;
            // k serves as the bob: the second moving frame is the first raised by one pixel, and
            // the standing frame equals the first.
            for (int k = 0; k < frames; ++k) dir.frames.push_back(UnitFrame(look, colour, d, k));
            s.directions.push_back(std::move(dir));
        }
        kel.sequences.push_back(std::move(s));
    }
    return kel;
}

std::string DemoUnitHeader() {
    const std::pair<std::string, int32_t> defines[] = {{"MOVE", 0}, {"STAND", 1}};
    return EncodeHeader("UNIT", defines);
}

KelDescription DemoFlag(int colour) {
    colour = colour < 1 ? 1 : colour > 14 ? 14 : colour;
    constexpr int32_t w = 14, h = 18;
    KelDescription kel;
    kel.encoding = Encoding::kRunLength;
    kel.palette = DemoPalette();
    Sequence s;
    s.kind = kLoop;
    s.rate = 6;
    Direction dir;
    for (int k = 0; k < 4; ++k) {
        Frame f = MakeFrame(w, h, [&](int32_t x, int32_t y) -> uint8_t {
            if (x == 1) return 16 * 13 + 5;  // the pole
            // The cloth, waving: each column rises and falls by the frame.
            const int32_t wave = static_cast<int32_t>(std::lround(std::sin((x + 3 * k) * 0.9) * 1.2));
            // Shades 9 to 12 of the ramp form stripes that move one column towards the pole with
            // each frame and repeat after four.
            if (x >= 2 && y >= 1 + wave && y <= 8 + wave) return static_cast<uint8_t>(16 * colour + 9 + (x + k) % 4);
            return 0;
        });
        // The drawing point is the foot of the pole, pixel (1, 17): the offsets are 7 - 1 = 6 and
        // 9 - 17 = -8.
        f.reg_x = static_cast<int16_t>(w / 2 - 1);
        f.reg_y = static_cast<int16_t>(h / 2 - (h - 1));
        dir.frames.push_back(std::move(f));
    }
    s.directions.push_back(std::move(dir));
    kel.sequences.push_back(std::move(s));
    return kel;
}

// All six names share number 0 because DemoFlag builds a single sequence.
std::string DemoFlagHeader() {
    const std::pair<std::string, int32_t> defines[] = {
        {"CITY_SELECTED", 0}, {"CITY_UNSELECTED", 0}, {"AIRUNIT_SELECTED", 0},
        {"AIRUNIT_UNSELECTED", 0}, {"UNIT_SELECTED", 0}, {"UNIT_UNSELECTED", 0},
    };
    return EncodeHeader("FLAG", defines);
}

}  // namespace qorse::kelwrite
