// The named kels: the demo's walking figure, the test pattern and the fuzz seeds.

#include <cmath>

#include "kelwrite.h"

namespace qorse::kelwrite {

namespace {

// Unit vectors of the eight presented directions, clockwise from straight up, in screen
// coordinates (y grows downwards); also the step phase of the eight walking frames.
constexpr double kHalfRoot2 = 0.70710678118654752;
constexpr double kDirX[8] = {0, kHalfRoot2, 1, kHalfRoot2, 0, -kHalfRoot2, -1, -kHalfRoot2};
constexpr double kDirY[8] = {-1, -kHalfRoot2, 0, kHalfRoot2, 1, kHalfRoot2, 0, -kHalfRoot2};
constexpr double kPhase[8] = {0, kHalfRoot2, 1, kHalfRoot2, 0, -kHalfRoot2, -1, -kHalfRoot2};

// What a pixel of the figure shows; the encoding decides the palette index of each.
enum Role : uint8_t { kNone, kShadow, kLeg, kTorso, kChest, kHead, kEye, kArrow, kRoleCount };

constexpr uint8_t kFullColours[kRoleCount] = {0, 1, 16 * 13 + 10, 16 * 4 + 9, 16 * 4 + 15, 16 * 8 + 14, 14, 5};
constexpr uint8_t kFourColours[kRoleCount] = {0, 1, 16 * 4 + 9, 16 * 4 + 9, 5, 5, 16 * 4 + 9, 5};
constexpr uint8_t kTwoColours[kRoleCount] = {0, 0, 16 * 4 + 15, 16 * 4 + 15, 16 * 4 + 15, 16 * 4 + 15, 16 * 4 + 15, 16 * 4 + 15};

constexpr int32_t kFeetX = kFigureWidth / 2;
constexpr int32_t kFeetY = kFigureHeight - 6;

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

bool InTriangle(double px, double py, const double (&t)[6]) {
    auto side = [&](int a, int b) {
        return (t[2 * b] - t[2 * a]) * (py - t[2 * a + 1]) - (t[2 * b + 1] - t[2 * a + 1]) * (px - t[2 * a]);
    };
    const double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

Role FigureRole(int direction, int step, int32_t x, int32_t y) {
    const double dx = kDirX[direction], dy = kDirY[direction];
    // On the ground, distances along the screen's y are halved.
    const double gx = dx, gy = dy / 2, px = -dy, py = dx / 2;
    const double cx = x + 0.5, cy = y + 0.5;
    Role role = kNone;
    // Shadow on the ground around the feet.
    const double sx = (cx - kFeetX) / 12, sy = (cy - kFeetY) / 4;
    if (sx * sx + sy * sy <= 1) role = kShadow;
    // An arrow over the head points the way the figure faces, whatever hides what.
    const double arrow_x = kFeetX, arrow_y = 10;
    const double head_base_x = arrow_x + dx, head_base_y = arrow_y + dy;
    const double tri[6] = {arrow_x + dx * 9, arrow_y + dy * 9, head_base_x - dy * 5, head_base_y + dx * 5,
                           head_base_x + dy * 5, head_base_y - dx * 5};
    const bool on_arrow = InTriangle(cx, cy, tri) ||
                          SegmentDistance(cx, cy, arrow_x - dx * 8, arrow_y - dy * 8, head_base_x, head_base_y) <= 1.3;
    // Legs: from the hips to the feet, which move apart along the facing as the step goes on.
    const double stride = kPhase[step] * 8;
    const double hip_y = kFeetY - 12;
    for (int side = -1; side <= 1; side += 2) {
        const double foot_x = kFeetX + side * px * 3 + side * gx * stride;
        const double foot_y = kFeetY + side * py * 3 + side * gy * stride;
        if (SegmentDistance(cx, cy, kFeetX + side * px * 2, hip_y, foot_x, foot_y) <= 1.4) role = kLeg;
    }
    // Torso, with the chest on the side the figure faces (hidden when it faces away).
    const double torso_y = hip_y - 7;
    const double tx = (cx - kFeetX) / 7, ty = (cy - torso_y) / 9;
    if (tx * tx + ty * ty <= 1) {
        role = kTorso;
        const double chest_x = kFeetX + dx * 4, chest_y = torso_y + dy * 3;
        if (dy > -0.5 && (cx - chest_x) * (cx - chest_x) + (cy - chest_y) * (cy - chest_y) <= 9) role = kChest;
    }
    if (on_arrow) role = kArrow;
    // Head, with a cap's peak that points where the figure looks.
    const double head_y = torso_y - 12;
    if ((cx - kFeetX) * (cx - kFeetX) + (cy - head_y) * (cy - head_y) <= 36) role = kHead;
    const double peak_x = kFeetX + dx * 6, peak_y = head_y + dy * 5;
    if ((cx - peak_x) * (cx - peak_x) + (cy - peak_y) * (cy - peak_y) <= 4) role = kEye;
    return role;
}

Frame FigureFrame(Encoding encoding, int direction, int step) {
    const int bits = BitsPerPixel(encoding);
    const uint8_t* colours = bits == 1 ? kTwoColours : bits == 2 ? kFourColours : kFullColours;
    Frame f = MakeFrame(kFigureWidth, kFigureHeight, [&](int32_t x, int32_t y) {
        return colours[FigureRole(direction, step, x, y)];
    });
    // The drawing point is where the figure stands: the frame's top-left corner lies at
    // (x + reg_x - w / 2, y + reg_y - h / 2), so the feet come to (x, y).
    f.reg_x = static_cast<int16_t>(kFigureWidth / 2 - kFeetX);
    f.reg_y = static_cast<int16_t>(kFigureHeight / 2 - kFeetY);
    return f;
}

std::array<uint8_t, 16> FigureMap(Encoding encoding) {
    std::array<uint8_t, 16> map{};
    const int bits = BitsPerPixel(encoding);
    const uint8_t* colours = bits == 1 ? kTwoColours : bits == 2 ? kFourColours : kFullColours;
    // Each distinct colour once, in role order; the rest of the map repeats index 0.
    size_t n = 0;
    for (size_t r = 0; r < kRoleCount; ++r) {
        bool seen = false;
        for (size_t i = 0; i < n; ++i) seen = seen || map[i] == colours[r];
        if (!seen && n < map.size()) map[n++] = colours[r];
    }
    return map;
}

}  // namespace

KelDescription DemoFigure(Encoding encoding, bool mirrored_storage) {
    KelDescription kel;
    kel.encoding = encoding;
    kel.palette = DemoPalette();
    kel.pixel_map = FigureMap(encoding);
    const int stored = mirrored_storage ? 5 : 8;
    for (int steps : {kFigureWalkFrames, 1}) {
        Sequence s;
        s.kind = kLoop;
        s.mirrored = mirrored_storage;
        s.rate = 15;
        for (int d = 0; d < stored; ++d) {
            Direction dir;
            for (int k = 0; k < steps; ++k) dir.frames.push_back(FigureFrame(encoding, d, k));
            s.directions.push_back(std::move(dir));
        }
        kel.sequences.push_back(std::move(s));
    }
    return kel;
}

KelDescription DemoTree() {
    constexpr int32_t foot_x = kTreeWidth / 2, foot_y = kTreeHeight - 3;
    constexpr int32_t crown_x = foot_x, crown_y = 12, crown_r = 9;
    Frame f = MakeFrame(kTreeWidth, kTreeHeight, [&](int32_t x, int32_t y) -> uint8_t {
        const int32_t dx = x - crown_x, dy = y - crown_y;
        const int32_t d2 = dx * dx + dy * dy;
        if (d2 <= crown_r * crown_r) {
            // Lit from the upper left, with leaves in a fixed speckle.
            const int32_t light = 11 - (dx + dy) / 3 - static_cast<int32_t>((x * 7 + y * 13) % 5 == 0) * 3;
            return static_cast<uint8_t>(16 * 3 + (light < 3 ? 3 : light > 15 ? 15 : light));
        }
        if (y > crown_y && y <= foot_y && x >= foot_x - 2 && x <= foot_x + 1)
            return static_cast<uint8_t>(16 * 13 + (x < foot_x ? 11 : 8));
        return 0;
    });
    f.reg_x = static_cast<int16_t>(kTreeWidth / 2 - foot_x);
    f.reg_y = static_cast<int16_t>(kTreeHeight / 2 - foot_y);
    KelDescription kel;
    kel.encoding = Encoding::kRunLength;
    kel.palette = DemoPalette();
    Sequence s;
    s.directions.push_back(Direction{{std::move(f)}});
    kel.sequences.push_back(std::move(s));
    return kel;
}

std::optional<SiegePiece> SiegePieceFromName(std::string_view name) {
    if (name == "wall") return SiegePiece::kWall;
    if (name == "ladder") return SiegePiece::kLadder;
    if (name == "gate") return SiegePiece::kGate;
    if (name == "aura") return SiegePiece::kAura;
    return std::nullopt;
}

KelDescription DemoSiegePiece(SiegePiece piece) {
    constexpr int32_t kWidth = 32, kHeight = 40;
    // Ramps of the demo palette: grey stone, brown wood, yellow light; black outlines.
    constexpr uint8_t kStone = 16 * 1, kWood = 16 * 13, kLight = 16 * 5, kBlack = 240;
    const auto pixel = [piece](int32_t x, int32_t y) -> uint8_t {
        switch (piece) {
        case SiegePiece::kWall: {
            if (y < 6) return 0;
            // Battlements on top, then courses of stone offset every other row.
            if (y < 12 && (x / 6) % 2 == 1) return 0;
            const int32_t course = (y - 6) / 6;
            const bool joint = (y - 6) % 6 == 0 || (x + course * 4) % 10 == 0;
            return joint ? kBlack : static_cast<uint8_t>(kStone + 9 + (x * 5 + y * 3) % 3);
        }
        case SiegePiece::kLadder: {
            const bool rail = x == 10 || x == 11 || x == 20 || x == 21;
            const bool rung = x > 11 && x < 20 && y % 6 == 2;
            return rail || rung ? static_cast<uint8_t>(kWood + (rail ? 8 : 11)) : 0;
        }
        case SiegePiece::kGate: {
            if (y < 4 || x < 2 || x > kWidth - 3) return 0;
            if (y == 4 || x == 2 || x == kWidth - 3 || y == 20) return kBlack;
            return static_cast<uint8_t>(kWood + ((x - 2) % 5 == 0 ? 5 : 9));
        }
        case SiegePiece::kAura: {
            // An ellipse on the ground around the feet, two pixels wide.
            const int32_t dx = 2 * x + 1 - kWidth, dy = 2 * (2 * y + 1 - 2 * (kHeight - 8));
            const int32_t d2 = dx * dx + dy * dy;
            return d2 <= 30 * 30 && d2 >= 24 * 24 ? static_cast<uint8_t>(kLight + 14) : 0;
        }
        }
        return 0;
    };
    Frame f = MakeFrame(kWidth, kHeight, pixel);
    f.reg_x = 0;
    f.reg_y = static_cast<int16_t>(kHeight / 2 - (kHeight - 8));
    KelDescription kel;
    kel.encoding = Encoding::kRunLength;
    kel.palette = DemoPalette();
    Sequence s;
    s.directions.push_back(Direction{{std::move(f)}});
    kel.sequences.push_back(std::move(s));
    return kel;
}

KelDescription DemoPathBall() {
    // Palette indices of the bright colours (white, red, green, yellow) and of black.
    constexpr uint8_t kWhite = 1, kRed = 2, kGreen = 3, kYellow = 5, kBlack = 240;
    // A disc with a black rim, so that it shows on any ground.
    const auto disc = [](int32_t size, uint8_t colour) {
        return MakeFrame(size, size, [=](int32_t x, int32_t y) -> uint8_t {
            const int32_t dx = 2 * x + 1 - size, dy = 2 * y + 1 - size;
            const int32_t d2 = dx * dx + dy * dy, r2 = size * size;
            if (d2 > r2) return 0;
            return d2 > (size - 2) * (size - 2) ? kBlack : colour;
        });
    };
    const auto cross = MakeFrame(9, 9, [](int32_t x, int32_t y) -> uint8_t {
        return x == y || x == 8 - y ? kWhite : 0;
    });
    KelDescription kel;
    kel.encoding = Encoding::kRunLength;
    kel.palette = DemoPalette();
    // The actions: a dot this turn reaches, a dot beyond, the end reached this turn, the end
    // beyond it, and a move's target.
    for (Frame f : {disc(6, kGreen), disc(6, kYellow), disc(12, kGreen), disc(12, kRed), cross}) {
        Sequence s;
        s.directions.push_back(Direction{{std::move(f)}});
        kel.sequences.push_back(std::move(s));
    }
    return kel;
}

std::string DemoFigureHeader() {
    const std::pair<std::string, int32_t> defines[] = {{"MOVE", 0}, {"STAND", 1}};
    return EncodeHeader("FIGURE", defines);
}

uint8_t TestPatternPixel(Encoding encoding, int32_t sequence, int32_t direction, int32_t frame,
                         int32_t x, int32_t y) {
    const int bits = BitsPerPixel(encoding);
    if (!bits) return static_cast<uint8_t>(1 + (x / 4 + 2 * y + 3 * sequence + 5 * direction + 7 * frame) % 254);
    const int mask = (1 << bits) - 1;
    return static_cast<uint8_t>((x / 3 + y / 2 + sequence + direction + frame) & mask);
}

KelDescription TestPattern(Encoding encoding, int32_t width, int32_t height, int32_t sequences,
                           int32_t directions, int32_t frames) {
    KelDescription kel;
    kel.encoding = encoding;
    kel.palette = DemoPalette();
    for (int32_t s = 0; s < sequences; ++s) {
        Sequence seq;
        seq.rate = 60;
        for (int32_t d = 0; d < directions; ++d) {
            Direction dir;
            for (int32_t k = 0; k < frames; ++k) {
                Frame f = MakeFrame(width, height, [&](int32_t x, int32_t y) {
                    return TestPatternPixel(encoding, s, d, k, x, y);
                });
                f.hotspots = {
                    Hotspot{0, static_cast<int16_t>(k - s), static_cast<int16_t>(d - 2)},
                    Hotspot{1, static_cast<int16_t>(width / 4), static_cast<int16_t>(-height / 4)},
                    Hotspot{2, static_cast<int16_t>(-width / 4 + k), static_cast<int16_t>(height / 4 - d)},
                };
                dir.frames.push_back(std::move(f));
            }
            seq.directions.push_back(std::move(dir));
        }
        kel.sequences.push_back(std::move(seq));
    }
    return kel;
}

std::vector<SeedFile> FuzzSeeds() {
    std::vector<SeedFile> seeds;
    for (Encoding e : AllEncodings()) {
        // Sequence 0: three stored mirrored directions of two frames; sequence 1: ping-pong
        // with a copy, an empty frame and a frame without data; hotspot lists and inline
        // registration points both.
        KelDescription kel = TestPattern(e, 12, 8, 2, 3, 2);
        kel.zlib_fallback = false;
        kel.sequences[0].mirrored = true;
        kel.sequences[0].directions[1].frames[0].hotspots.clear();
        kel.sequences[0].directions[1].frames[0].reg_x = 3;
        kel.sequences[0].directions[1].frames[1].flags = kFrameMirror;
        Sequence& s1 = kel.sequences[1];
        s1.kind = kPingPong;
        s1.directions.resize(1);
        s1.directions[0].frames[1].flags = kFrameEmpty;
        Frame copy;
        copy.copy_of = 1;
        copy.flags = kFrameMirror;
        s1.directions[0].frames.push_back(copy);
        Frame nothing = MakeFrame(4, 4, [](int32_t, int32_t) { return uint8_t{1}; });
        nothing.no_data = true;
        s1.directions[0].frames.push_back(nothing);
        const std::string name(EncodingName(e));
        seeds.push_back({name + ".kel", EncodeKel(kel).bytes});
    }
    KelDescription plain = TestPattern(Encoding::kRunLength, 6, 5);
    plain.write_palette = false;
    seeds.push_back({"nopalette.kel", EncodeKel(plain).bytes});
    const std::string header = DemoFigureHeader() + "#define unit_die 4\n#define FLAG_CITY_SELECTED 2\r#define MOVE 7\n\r";
    seeds.push_back({"figure.H", std::vector<uint8_t>(header.begin(), header.end())});
    return seeds;
}

}  // namespace qorse::kelwrite
