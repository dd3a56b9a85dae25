#include "tilewrite.h"

#include <algorithm>
#include <array>

namespace qorse::tilewrite {

namespace {

// Each type has a ramp of 32 shades from dark to light at palette index 16 + 32 t; index 0
// is the black of the unused tiles.
constexpr int32_t kShades = 32;
constexpr int32_t RampStart(int32_t type) { return 16 + kShades * type; }

struct Ramp {
    picwrite::Colour dark;
    picwrite::Colour light;
};
constexpr std::array<Ramp, kTypeCount> kRamps = {{
    {{8, 28, 84}, {70, 130, 205}},     // water
    {{150, 128, 78}, {240, 220, 160}},  // sand
    {{38, 88, 28}, {120, 180, 66}},     // grass
    {{12, 48, 18}, {66, 118, 44}},      // forest
    {{84, 74, 48}, {170, 156, 110}},    // hills
    {{160, 166, 184}, {252, 252, 255}}, // snow
}};

// The type a side of lower ground fades into.
constexpr std::array<int32_t, kTypeCount> kPartner = {kWater, kWater, kSand, kGrass, kGrass, kHills};

struct TypeInfo {
    const char* name;
    int32_t flags;  // bit 0 water, bit 1 impassable
    int32_t lowest;
    int32_t highest;  // elevations x 1000
};
constexpr std::array<TypeInfo, kTypeCount> kTypes = {{
    {"Water", 1, 0, 0},
    {"Sand", 0, 0, 600},
    {"Grass", 0, 0, 2500},
    {"Forest", 0, 200, 3500},
    {"Hills", 0, 1000, 6000},
    {"Snow", 0, 3000, 20000},
}};

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t h = 0x9e3779b9u ^ a;
    for (uint32_t v : {b, c, d}) {
        h ^= v + 0x7f4a7c15u + (h << 6) + (h >> 2);
        h *= 0x85ebca6bu;
        h ^= h >> 13;
    }
    h *= 0xc2b2ae35u;
    return h ^ (h >> 16);
}

// Value noise over a tile, 0..255, with lattice cells of `period` pixels that repeat with the
// tile. The lattice points on the tile's west column and north row do not depend on the
// variant, so that any two tiles of a type meet without a seam.
int32_t Noise(int32_t x, int32_t y, int32_t period, uint32_t type, uint32_t octave, uint32_t variant) {
    const int32_t n = kTileSize / period;
    auto lattice = [&](int32_t i, int32_t j) -> int32_t {
        i %= n;
        j %= n;
        const uint32_t v = (i == 0 || j == 0) ? 0xffffu : variant;
        return static_cast<int32_t>(Hash(static_cast<uint32_t>(i), static_cast<uint32_t>(j), type * 16 + octave, v) & 255);
    };
    const int32_t i = x / period, j = y / period;
    const int32_t fx = x % period, fy = y % period;
    const int32_t gx = period - fx, gy = period - fy;
    const int32_t sum = lattice(i, j) * gx * gy + lattice(i + 1, j) * fx * gy + lattice(i, j + 1) * gx * fy +
                        lattice(i + 1, j + 1) * fx * fy;
    return sum / (period * period);
}

// Where a fading side ends, measured from the tile's edge: a width that wanders along the
// edge and repeats with the tile, the same for every tile.
int32_t FadeWidth(int32_t along, uint32_t type) {
    const int32_t period = 8;
    auto lattice = [&](int32_t i) { return static_cast<int32_t>(Hash(static_cast<uint32_t>(i % 4), type, 99, 0) & 255); };
    const int32_t i = along / period, f = along % period;
    const int32_t v = (lattice(i) * (period - f) + lattice(i + 1) * f) / period;
    return 5 + v * 5 / 256;
}

// The shade 0..31 of a type's ground at a pixel of a tile.
int32_t GroundShade(int32_t type, int32_t x, int32_t y, uint32_t variant) {
    const auto t = static_cast<uint32_t>(type);
    const int32_t n1 = Noise(x, y, 16, t, 1, variant);
    const int32_t n2 = Noise(x, y, 8, t, 2, variant);
    const int32_t n3 = Noise(x, y, 4, t, 3, variant);
    const int32_t grain = static_cast<int32_t>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), t, variant) & 3);
    int32_t s = 0;
    switch (type) {
        case kWater:
            // Rows of ripples over slow swell.
            s = 9 + (n1 * 10 + n2 * 6) / 256 + (((y + n3 / 64) % 8) == 0 ? 5 : 0);
            break;
        case kSand:
            s = 13 + (n2 * 8 + n3 * 6) / 256 + grain;
            break;
        case kGrass:
            s = 7 + (n1 * 8 + n2 * 8 + n3 * 6) / 256 + grain;
            break;
        case kForest:
            // Crowns: strong small-scale contrast.
            s = 3 + n3 * 22 / 256 + n1 * 6 / 256;
            break;
        case kHills:
            s = 8 + (n1 * 14 + n2 * 8) / 256 + (((x + y + n2 / 32) % 16) < 2 ? -5 : 0) + grain / 2;
            break;
        default:
            s = 17 + (n1 * 6 + n2 * 6) / 256 + grain / 2;
            break;
    }
    return std::clamp(s, 0, kShades - 1);
}

uint8_t Index(int32_t type, int32_t shade) { return static_cast<uint8_t>(RampStart(type) + shade); }

// A pixel of an edge tile of a land type; `variant` varies the plain ground.
uint8_t EdgePixel(int32_t type, int32_t lower_sides, int32_t x, int32_t y, uint32_t variant) {
    const auto t = static_cast<uint32_t>(type);
    // The smallest depth into the tile past the fade line of a lower side (negative: inside
    // the fading strip).
    int32_t depth = kTileSize;
    auto side = [&](int32_t bit, int32_t distance, int32_t along) {
        if (lower_sides & bit) depth = std::min(depth, distance - FadeWidth(along, t));
    };
    side(kLowerNorth, y, x);
    side(kLowerSouth, kTileSize - 1 - y, x);
    side(kLowerWest, x, y);
    side(kLowerEast, kTileSize - 1 - x, y);
    const int32_t partner = kPartner[static_cast<size_t>(type)];
    if (depth < 0) return Index(partner, GroundShade(partner, x, y, variant));
    if (depth == 0) {
        // The rim: foam where sand meets water, a darker line elsewhere.
        if (partner == kWater && type == kSand) return Index(kWater, kShades - 1);
        return Index(type, std::max(0, GroundShade(type, x, y, variant) - 7));
    }
    return Index(type, GroundShade(type, x, y, variant));
}

uint8_t TexturePixel(int32_t px, int32_t py) {
    const int32_t tile = (py / kTileSize) * kColumns + px / kTileSize;
    const int32_t x = px % kTileSize, y = py % kTileSize;
    const int32_t type = tile / 32, slot = tile % 32;
    if (type >= kTypeCount) return 0;
    if (type == kWater) {
        if (slot >= kPlainVariants) return 0;
        return Index(kWater, GroundShade(kWater, x, y, static_cast<uint32_t>(slot)));
    }
    if (slot < 16) return EdgePixel(type, slot, x, y, static_cast<uint32_t>(slot));
    if (slot < 16 + kPlainVariants) return EdgePixel(type, 0, x, y, static_cast<uint32_t>(slot));
    return 0;
}

picwrite::Palette TexturePalette() {
    picwrite::Palette p{};
    for (int32_t t = 0; t < kTypeCount; ++t) {
        const Ramp& r = kRamps[static_cast<size_t>(t)];
        for (int32_t s = 0; s < kShades; ++s) {
            auto mix = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + (b - a) * s / (kShades - 1)); };
            p[static_cast<size_t>(RampStart(t) + s)] = {mix(r.dark.red, r.light.red), mix(r.dark.green, r.light.green),
                                                        mix(r.dark.blue, r.light.blue)};
        }
    }
    return p;
}

// Types below t ("0|1|...") and all others ("~0|1|...").
std::string Below(int32_t type) {
    std::string s;
    for (int32_t i = 0; i < type; ++i) s += (i ? "|" : "") + std::to_string(i);
    return s;
}

std::string TileLine(int32_t tile, int32_t type, const std::array<std::string, 8>& masks) {
    std::string line = "TILE=" + std::to_string(tile) + "," + std::to_string(type);
    for (const std::string& m : masks) line += "," + m;
    return line + "\r\n";
}

}  // namespace

picwrite::IndexedImage Texture() {
    return picwrite::MakeImage(kTextureWidth, kTextureHeight, TexturePalette(), TexturePixel);
}

std::string TileSetText(const std::string& texture_name) {
    std::string text;
    text += "; The demo's terrain: water, sand, grass, forest, hills and snow, from low to high.\r\n";
    text += "; Tile 32 t + b of type t fades into lower ground on the sides of b\r\n";
    text += "; (north 1, east 2, south 4, west 8); tiles 32 t + 16 to 19 are more plain ones.\r\n";
    text += "LBM=" + texture_name + "\r\n";
    text += "TILES=" + std::to_string(kColumns) + "," + std::to_string(kRows) + "\r\n";
    text += "TILESIZE=" + std::to_string(kTileSize) + "," + std::to_string(kTileSize) + "\r\n";
    for (int32_t t = 0; t < kTypeCount; ++t) {
        const TypeInfo& info = kTypes[static_cast<size_t>(t)];
        text += "TERRAINTYPE=" + std::to_string(t) + "," + std::to_string(t) + ",\"" + info.name + "\"," +
                std::to_string(info.flags) + "," + std::to_string(info.lowest) + "," +
                std::to_string(info.highest) + ",0,0,0,0,0\r\n";
    }
    // Water stands anywhere.
    const std::array<std::string, 8> any = {"*", "*", "*", "*", "*", "*", "*", "*"};
    for (int32_t v = 0; v < kPlainVariants; ++v) text += TileLine(PlainVariant(kWater, v), kWater, any);
    for (int32_t t = kSand; t < kTypeCount; ++t) {
        const std::string lower = Below(t);
        const std::string not_lower = "~" + lower;
        auto masks = [&](int32_t sides) {
            std::array<std::string, 8> m = any;
            m[0] = (sides & kLowerNorth) ? lower : not_lower;
            m[2] = (sides & kLowerEast) ? lower : not_lower;
            m[4] = (sides & kLowerSouth) ? lower : not_lower;
            m[6] = (sides & kLowerWest) ? lower : not_lower;
            return m;
        };
        for (int32_t sides = 0; sides < 16; ++sides) text += TileLine(EdgeTile(t, sides), t, masks(sides));
        // Same type and masks as the plain edge tile: one rule with five tiles.
        for (int32_t v = 0; v < kPlainVariants; ++v) text += TileLine(PlainVariant(t, v), t, masks(0));
    }
    return text;
}

// ---------------------------------------------------------------- the submap pictures

int32_t SubmapType(int32_t tile, int32_t column, int32_t row) {
    if (tile < 0 || tile >= kColumns * kRows) return -1;
    const int32_t type = tile / 32, slot = tile % 32;
    if (type >= kTypeCount) return -1;
    if (type == kWater) return slot < kPlainVariants ? kWater : -1;
    if (slot >= 16 + kPlainVariants) return -1;
    if (slot >= 16) return type;
    // The lower sides fade into the partner in their outer quarter.
    constexpr int32_t kEdge = kSubmapBlock / 4;
    const bool lower = ((slot & kLowerNorth) && row < kEdge) || ((slot & kLowerSouth) && row >= kSubmapBlock - kEdge) ||
                       ((slot & kLowerWest) && column < kEdge) || ((slot & kLowerEast) && column >= kSubmapBlock - kEdge);
    return lower ? kPartner[static_cast<size_t>(type)] : type;
}

namespace {

// Heights in steps of 0.09375 by type: the sea at 0, up to snow at 3.0.
constexpr std::array<int32_t, kTypeCount> kTypeHeight = {0, 2, 5, 8, 14, 32};

}  // namespace

picwrite::IndexedImage SubmapTypes() {
    return picwrite::MakeImage(kSubmapWidth, kSubmapHeight, picwrite::GreyPalette(), [](int32_t x, int32_t y) {
        const int32_t t = SubmapType((y / kSubmapBlock) * kColumns + x / kSubmapBlock, x % kSubmapBlock, y % kSubmapBlock);
        return static_cast<uint8_t>(t < 0 ? kWater : t);
    });
}

picwrite::IndexedImage SubmapHeights() {
    return picwrite::MakeImage(kSubmapWidth, kSubmapHeight, picwrite::GreyPalette(), [](int32_t x, int32_t y) {
        const int32_t t = SubmapType((y / kSubmapBlock) * kColumns + x / kSubmapBlock, x % kSubmapBlock, y % kSubmapBlock);
        if (t <= kWater) return uint8_t{0};
        const int32_t rough = static_cast<int32_t>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 7, 3) % 3);
        return static_cast<uint8_t>(kTypeHeight[static_cast<size_t>(t)] + rough);
    });
}

}  // namespace qorse::tilewrite
