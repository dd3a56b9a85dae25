// The demo's pointer: one arrow per cursor type, its fill telling whether the click would
// work and a badge at its foot telling what the click would do.

#include "kelwrite.h"
#include "ui/cursor_type_names.h"

namespace qorse::kelwrite {

static_assert(kCursorTypes == kCursorTypeCount);

namespace {

constexpr uint8_t kOutline = 240;  // black (index 0 is transparent)

// Where the tip of the arrow is, in frame pixels.
constexpr int32_t kTipX = 1;
constexpr int32_t kTipY = 1;

bool InArrow(int32_t x, int32_t y) {
    const int32_t dx = x - kTipX, dy = y - kTipY;
    if (dx < 0 || dy < 0) return false;
    // The head: a wedge down to row 13; the tail: a short bar down and to the right.
    if (dy <= 13 && dx * 8 <= dy * 5) return true;
    return dy > 9 && dy <= 17 && dx >= (dy - 9) / 2 + 2 && dx <= (dy - 9) / 2 + 4 && dx * 8 > dy * 2;
}

bool InBadge(int32_t x, int32_t y) { return x >= 13 && x <= 21 && y >= 13 && y <= 21; }


}  // namespace

CursorLook CursorLookOf(int32_t type) {
    // The fill: _VALID green, _INVALID red, _MODE yellow, anything else white.
    static constexpr char kFills[kCursorTypes + 1] =
        "YGRYGGRYGRYGRYGRYGR"                   // 0..18 the attacks and defences
        "YGRYGRYGRYGRYGRYGRYGRYGR"              // 19..42 the spells of the eight faiths
        "WRWWWWWYGRW"                           // 43..53 pointer .. target location
        "GRGR"                                  // 54..57 combine, enter
        "WWWW"                                  // 58..61 the scroll arrows
        "GRGRGRGRGRGRGRGR";                     // 62..77 encounter .. move air
    // The badge by what the click does; 0 none.
    const auto badge = [](int32_t t) -> uint8_t {
        if (t <= 2) return 8;          // attack: orange
        if (t <= 6) return 4;          // defend: blue
        if (t <= 18) return 12;        // the other attacks: rose
        if (t <= 42) return 9;         // spells: violet
        if (t <= 49) return 0;         // the plain pointers
        if (t <= 53) return 13;        // move on land: brown
        if (t <= 55) return 6;         // combine: cyan
        if (t <= 57) return 15;        // enter: silver
        if (t <= 61) return 0;         // the scroll arrows
        if (t <= 65) return 7;         // encounter: magenta
        if (t <= 67) return 11;        // select: lime
        if (t <= 75) return 10;        // ships and water: sky blue
        return 5;                      // air: yellow
    };
    CursorLook look;
    if (type < 0 || type >= kCursorTypes) return look;
    switch (kFills[type]) {
        case 'G': look.fill = 3; break;
        case 'R': look.fill = 2; break;
        case 'Y': look.fill = 5; break;
        default: look.fill = 255; break;
    }
    look.badge = badge(type);
    return look;
}

std::string DemoCursorHeader() {
    std::vector<std::pair<std::string, int32_t>> defines;
    for (int32_t type = 0; type < kCursorTypes; ++type) defines.emplace_back(kCursorTypeNames[type], type);
    return EncodeHeader("CURSORS", defines);
}

KelDescription DemoCursors() {
    KelDescription kel;
    kel.encoding = Encoding::kRunLength;
    kel.palette = DemoPalette();
    for (int32_t type = 0; type < kCursorTypes; ++type) {
        const CursorLook look = CursorLookOf(type);
        const auto inside = [&look](int32_t x, int32_t y) {
            return InArrow(x, y) || (look.badge != 0 && InBadge(x, y));
        };
        Frame f = MakeFrame(kCursorSize, kCursorSize, [&](int32_t x, int32_t y) -> uint8_t {
            if (!inside(x, y)) return 0;
            const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            if (edge) return kOutline;
            return InArrow(x, y) ? look.fill : look.badge;
        });
        // The registration point at the frame's top-left corner; hotspot 1, where the
        // pointer is, at the arrow's tip.
        f.hotspots = {Hotspot{0, kCursorSize / 2, kCursorSize / 2}, Hotspot{1, kTipX, kTipY}};
        Sequence s;
        s.directions.push_back(Direction{{std::move(f)}});
        kel.sequences.push_back(std::move(s));
    }
    return kel;
}

}  // namespace qorse::kelwrite
