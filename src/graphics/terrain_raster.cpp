// The terrain's triangle filler and the light tables it looks its pixels up in.
//
// Every triangle is textured from the 8-bit tile-set picture and lit by a level interpolated
// across it; a texel at a level is one look-up in the light table, which holds the picture's
// colours already lit and in the display's pixel format. All of it is 16.16 integer
// arithmetic: one texel fetch and one table look-up per pixel, no division per pixel.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/terrain_view.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/record_io.h"
#include "platform/replace_file.h"

namespace qorse {

namespace {

// How a triangle lies on the screen, decided once for the facing test and the filling.
struct TriangleShape {
    bool drawn = false;
    // Two corners on one row: e1, e2 are that pair in the given cyclic order, t the third.
    bool flat = false;
    const RasterVertex* e1 = nullptr;
    const RasterVertex* e2 = nullptr;
    const RasterVertex* t = nullptr;
    // Otherwise the corners by y and the split of the long edge at the middle row (16.16).
    const RasterVertex* top = nullptr;
    const RasterVertex* middle = nullptr;
    const RasterVertex* bottom = nullptr;
    int64_t f = 0;
};

int64_t SplitFraction(const RasterVertex& top, const RasterVertex& middle, const RasterVertex& bottom) {
    const int64_t rows = (int64_t{bottom.y} - top.y) >> 16;
    return rows == 0 ? 0x8000 : (int64_t{middle.y} - top.y) / rows;
}

int64_t SplitValue(int32_t top, int32_t bottom, int64_t f) { return top + f * ((int64_t{bottom} - top) >> 16); }

// The vertices run clockwise on the screen (y down), or are in line: the triangle faces the
// viewer. The middle corner is compared with the long edge at its row, as the filler splits.
TriangleShape Classify(const RasterVertex& p, const RasterVertex& q, const RasterVertex& r) {
    const RasterVertex* v[3] = {&p, &q, &r};
    TriangleShape s;
    for (int i = 0; i < 3; ++i) {
        if (v[i]->y != v[(i + 1) % 3]->y) continue;
        s.flat = true;
        s.e1 = v[i];
        s.e2 = v[(i + 1) % 3];
        s.t = v[(i + 2) % 3];
        if (q.y == r.y && p.y < q.y) {
            s.drawn = q.x > r.x;
        } else if (s.t->y < s.e1->y) {
            s.drawn = s.e1->x >= s.e2->x;
        } else {
            s.drawn = s.e2->x >= s.e1->x;
        }
        return s;
    }
    int t = 0, b = 0;
    for (int i = 1; i < 3; ++i) {
        if (v[i]->y < v[t]->y) t = i;
        if (v[i]->y > v[b]->y) b = i;
    }
    const int m = 3 - t - b;
    s.top = v[t];
    s.middle = v[m];
    s.bottom = v[b];
    s.f = SplitFraction(*s.top, *s.middle, *s.bottom);
    const int64_t xs = SplitValue(s.top->x, s.bottom->x, s.f);
    s.drawn = m == (t + 1) % 3 ? s.middle->x >= xs : xs >= s.middle->x;
    return s;
}

// One edge's x, u, v and light, stepped a row at a time.
struct Edge {
    int64_t x, u, v, light;
    int64_t dx, du, dv, dlight;

    Edge(int64_t x0, int64_t u0, int64_t v0, int64_t l0, int64_t x1, int64_t u1, int64_t v1, int64_t l1,
         int64_t rows)
        : x(x0), u(u0), v(v0), light(l0), dx((x1 - x0) / rows), du((u1 - u0) / rows), dv((v1 - v0) / rows),
          dlight((l1 - l0) / rows) {}
    Edge(const RasterVertex& a, const RasterVertex& b, int64_t rows)
        : Edge(a.x, a.u, a.v, a.light, b.x, b.u, b.v, b.light, rows) {}
    void Advance(int64_t n) {
        x += dx * n;
        u += du * n;
        v += dv * n;
        light += dlight * n;
    }
};

struct Clip {
    int32_t left, top, right, bottom;  // right and bottom exclusive
};

class Filler {
public:
    Filler(GraphicPage& target, const GraphicPage& texture, const LightTable& table, const Clip& clip)
        : target_(target), texture_(texture), table_(table.pixels.data()), clip_(clip),
          u_max_((int64_t{texture.width} << 16) - 1), v_max_((int64_t{texture.height} << 16) - 1) {}

    // `rows` rows from row y0 between the two edges, the left one first.
    void Part(Edge left, Edge right, int64_t y0, int64_t rows) {
        if (y0 < clip_.top) {
            const int64_t skip = clip_.top - y0;
            if (skip >= rows) return;
            left.Advance(skip);
            right.Advance(skip);
            rows -= skip;
            y0 = clip_.top;
        }
        for (int64_t y = y0; rows > 0 && y < clip_.bottom; ++y, --rows) {
            Row(static_cast<int32_t>(y), left, right);
            left.Advance(1);
            right.Advance(1);
        }
    }

private:
    void Row(int32_t y, const Edge& l, const Edge& r) {
        const int64_t xl = l.x >> 16, xr = r.x >> 16;
        if (xr < xl || xl >= clip_.right || xr < clip_.left) return;
        // Kept inside the texture and the table, so that no edge's rounding reads past them;
        // then every difference fits 32 bits, and so does the row's length (the row lies on
        // the page), which keeps the three divisions of a row short.
        const auto ul = static_cast<int32_t>(std::clamp<int64_t>(l.u, 0, u_max_));
        const auto ur = static_cast<int32_t>(std::clamp<int64_t>(r.u, 0, u_max_));
        const auto vl = static_cast<int32_t>(std::clamp<int64_t>(l.v, 0, v_max_));
        const auto vr = static_cast<int32_t>(std::clamp<int64_t>(r.v, 0, v_max_));
        const auto ll = static_cast<int32_t>(std::clamp<int64_t>(l.light, 0, 0xFFFFFF));
        const auto lr = static_cast<int32_t>(std::clamp<int64_t>(r.light, 0, 0xFFFFFF));
        const int64_t length = xr - xl + 1;
        int32_t du, dv, dl;
        if (length <= INT32_MAX) {
            const auto n = static_cast<int32_t>(length);
            du = (ur - ul) / n;
            dv = (vr - vl) / n;
            dl = (lr - ll) / n;
        } else {
            du = static_cast<int32_t>((ur - ul) / length);
            dv = static_cast<int32_t>((vr - vl) / length);
            dl = static_cast<int32_t>((lr - ll) / length);
        }
        int32_t u = ul, v = vl, light = ll;
        int64_t x = xl;
        if (x < clip_.left) {
            const auto skip = static_cast<int32_t>(clip_.left - x);
            u += du * skip;
            v += dv * skip;
            light += dl * skip;
            x = clip_.left;
        }
        const auto end = static_cast<int32_t>(std::min<int64_t>(xr + 1, clip_.right));
        uint16_t* __restrict out = reinterpret_cast<uint16_t*>(target_.Row(y)) + x;
        const uint8_t* __restrict texels = texture_.m_ptr;
        const uint16_t* __restrict table = table_;
        const int32_t pitch = texture_.pitch;
        for (auto i = static_cast<int32_t>(x); i < end; ++i) {
            const uint8_t texel = texels[(v >> 16) * pitch + (u >> 16)];
            *out++ = table[((light >> 16) << 8) + texel];
            u += du;
            v += dv;
            light += dl;
        }
    }

    GraphicPage& target_;
    const GraphicPage& texture_;
    const uint16_t* table_;
    Clip clip_;
    int64_t u_max_, v_max_;
};

}  // namespace

int TerrainView::FacesViewer(const RasterVertex& p, const RasterVertex& q, const RasterVertex& r) {
    return Classify(p, q, r).drawn ? 1 : 0;
}

void TerrainView::RasteriseTriangle(GraphicPage& target, const RasterVertex& v0, const RasterVertex& v1,
                                    const RasterVertex& v2, const GraphicPage& texture) const {
    if (!target.m_ptr || !target.sixteen() || !texture.m_ptr || texture.sixteen() || !light_table) return;
    const TriangleShape s = Classify(v0, v1, v2);
    if (!s.drawn) return;
    const Clip clip{std::max(raster_clip[0], 0), std::max(raster_clip[1], 0), std::min(raster_clip[2], target.width),
                    std::min(raster_clip[3], target.height)};
    Filler fill(target, texture, *light_table, clip);
    if (s.flat) {
        const RasterVertex* left = s.e1->x <= s.e2->x ? s.e1 : s.e2;
        const RasterVertex* right = left == s.e1 ? s.e2 : s.e1;
        if (s.t->y < s.e1->y) {  // the pair is the bottom row
            const int64_t rows = ((int64_t{s.e1->y} - s.t->y) >> 16) + 1;
            fill.Part(Edge(*s.t, *left, rows), Edge(*s.t, *right, rows), s.t->y >> 16, rows);
        } else {
            const int64_t rows = ((int64_t{s.t->y} - s.e1->y) >> 16) + 1;
            fill.Part(Edge(*left, *s.t, rows), Edge(*right, *s.t, rows), s.e1->y >> 16, rows);
        }
        return;
    }
    const RasterVertex& top = *s.top;
    const RasterVertex& mid = *s.middle;
    const RasterVertex& bot = *s.bottom;
    const int64_t sx = SplitValue(top.x, bot.x, s.f), su = SplitValue(top.u, bot.u, s.f);
    const int64_t sv = SplitValue(top.v, bot.v, s.f), sl = SplitValue(top.light, bot.light, s.f);
    const bool middle_right = mid.x >= sx;
    const int64_t upper = ((int64_t{mid.y} - top.y) >> 16) + 1;
    const Edge to_middle(top, mid, upper);
    const Edge to_split(top.x, top.u, top.v, top.light, sx, su, sv, sl, upper);
    fill.Part(middle_right ? to_split : to_middle, middle_right ? to_middle : to_split, top.y >> 16, upper);
    const int64_t lower = ((int64_t{bot.y} - mid.y) >> 16) + 1;
    const Edge from_middle(mid, bot, lower);
    const Edge from_split(sx, su, sv, sl, bot.x, bot.u, bot.v, bot.light, lower);
    fill.Part(middle_right ? from_split : from_middle, middle_right ? from_middle : from_split, mid.y >> 16,
              lower);
}

// ---------------------------------------------------------------- light tables

namespace {

uint16_t PackPixel(const Display* display, int32_t red, int32_t green, int32_t blue) {
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    return static_cast<uint16_t>(display ? display->RGBToPixel(red, green, blue)
                                         : DisplayService::RGBToPixel565(red, green, blue));
}

int32_t TruncateChannel(float value) {
    return value >= 0.0f && value < 256.0f ? static_cast<int32_t>(value) : (value >= 256.0f ? 255 : 0);
}

}  // namespace

int TerrainView::LinearLightTables() {
    for (int32_t n = 0; n < 256; ++n)
        for (size_t i = 0; i < 256; ++i) {
            int32_t c[3];
            for (size_t k = 0; k < 3; ++k)
                c[k] = std::min<int32_t>(255, (4 * texture_colours[i * 3 + k] * (n + 1)) >> 8);
            light_table->pixels[static_cast<size_t>(n) * 256 + i] = PackPixel(display_, c[0], c[1], c[2]);
        }
    return 1;
}

int TerrainView::BuiltInLightTables() {
    for (int32_t n = 0; n < 256; ++n) {
        const float s = static_cast<float>(n + 1) / 256.0f;
        const float w = std::clamp(static_cast<float>(150 - n) * 0.025f, 0.0f, 1.0f);
        for (size_t i = 0; i < 256; ++i) {
            float colour[3];
            for (size_t k = 0; k < 3; ++k) colour[k] = static_cast<float>(4 * texture_colours[i * 3 + k]);
            const float grey = (colour[0] + colour[1] + colour[2]) * 0.33333334f;
            int32_t c[3];
            for (size_t k = 0; k < 3; ++k) {
                float lit;
                if (n <= 110) {
                    lit = grey * s;
                } else if (n <= 150) {
                    lit = (w * grey + (1.0f - w) * colour[k]) * s;
                } else {
                    lit = s * colour[k];
                }
                c[k] = TruncateChannel(lit);
            }
            light_table->pixels[static_cast<size_t>(n) * 256 + i] = PackPixel(display_, c[0], c[1], c[2]);
        }
    }
    return 256;
}

void TerrainView::CalcLightTables(Interpreter& in, const ScriptObject& procedure) {
    for (int32_t n = 0; n < 256; ++n)
        for (size_t i = 0; i < 256; ++i) {
            for (size_t k = 0; k < 3; ++k) in.PushInt(4 * texture_colours[i * 3 + k]);
            in.PushInt(n);
            in.Execute(procedure);
            int32_t c[3];
            for (size_t k = 3; k-- > 0;) {
                const ScriptObject o = in.Pop();
                if (!o.is_number()) {
                    in.RaiseCode(kErrInvalidType);
                    return;
                }
                c[k] = IntegerPart(o);
            }
            light_table->pixels[static_cast<size_t>(n) * 256 + i] = PackPixel(display_, c[0], c[1], c[2]);
        }
}

int TerrainView::LoadLightTables(const char* file_name) {
    if (!file_name) return 0;
    App* app = display_ ? display_->app() : nullptr;
    std::FILE* file = app ? app->OpenFile(file_name) : std::fopen(platform::ResolvePath(file_name).c_str(), "rb");
    if (!file) return 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(kLightTableBytes));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(got);
    // Read whole before any entry changes: a short file leaves the table as it was.
    RecordReader reader(bytes);
    std::vector<uint16_t> pixels(65536);
    for (uint16_t& p : pixels) reader.ReadU16(&p);
    if (reader.failed()) {
        platform::DebugOutput("Failed to load light tables\r\n");
        return 0;
    }
    std::copy(pixels.begin(), pixels.end(), light_table->pixels.begin());
    return 1;
}

int TerrainView::SaveLightTables(const char* file_name) const {
    if (!file_name) return 0;
    RecordWriter writer;
    for (const uint16_t p : light_table->pixels) writer.WriteU16(p);
    const std::vector<uint8_t>& bytes = writer.bytes();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!platform::ReplaceFile(platform::ResolvePath(file_name), text)) {
        platform::DebugOutput("Failed to save light tables\r\n");
        return 0;
    }
    return 1;
}

}  // namespace qorse
