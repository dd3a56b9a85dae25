/*
 * Draws and drives a bar that thumbs divide into segments, one more than there are thumbs, each
 * with a value, a fill and a marker. Layout derives the scale from the sum of the values, and
 * PlaceThumbs turns the values into boundaries. Draw repeats the layout when the slider has moved,
 * and records the segment rectangles and marker positions that SegmentAt tests, so clicks on
 * segments need an earlier Draw. Dragging shifts value between segments without changing the sum,
 * so the scale holds. The script operators create sliders and replace values or the bar, then lay
 * out again.
 */
#include "ui/slider.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "graphics/graphics_host.h"
#include "platform/window.h"
#include "script/operand_pop.h"
#include "ui/widget_host.h"

namespace qorse {

namespace {

// Value units to pixels, rounded as the thumbs are placed; a slider whose values add up to 0
// has no scale and keeps every thumb at the bar's start.
int32_t Pixels(double value, double scale) { return TruncToInt32(value * scale + 0.5); }

}  // namespace

int32_t Slider::GetWidth(const GraphicPool& pool) const { return DoodadWidth(pool.GetDoodad(background)); }
int32_t Slider::GetHeight(const GraphicPool& pool) const { return DoodadHeight(pool.GetDoodad(background)); }

// Works out all that depends on the bar, the images and the sum of the values. A bar 220 long with
// two thumbs of 10 leaves 200 usable; values 20, 30, 50 add up to 100, so the scale is 2 pixels
// per unit.
void Slider::Layout(const GraphicPool& pool, int32_t ox, int32_t oy) {
    origin_x = ox;
    origin_y = oy;
    laid_out = true;
    const Doodad* t = pool.GetDoodad(thumb);
    const int32_t tw = DoodadWidth(t), th = DoodadHeight(t);
    int32_t largest_w = 0, largest_h = 0;
    total = 0;
    for (int32_t i = 0; i <= thumbs; ++i) {
        const Doodad* m = pool.GetDoodad(markers[static_cast<size_t>(i)]);
        largest_w = std::max(largest_w, DoodadWidth(m));
        largest_h = std::max(largest_h, DoodadHeight(m));
        total += values[static_cast<size_t>(i)];
    }
    int32_t usable;
    if (vertical()) {
        thumb_cross = ox + bar.x + bar.width / 2 - tw / 2;
        // Minus half the thumb's length; MoveThumb adds it to the pointer so that the thumb's
        // middle follows the mouse.
        thumb_along = -(th / 2);
        const int32_t column = thumb_cross - largest_h / 2 - 1;
        for (int32_t i = 0; i <= thumbs; ++i) {
            const Doodad* m = pool.GetDoodad(markers[static_cast<size_t>(i)]);
            marker_cross[static_cast<size_t>(i)] = m ? column - m->width / 2 : column;
            marker_along[static_cast<size_t>(i)] = m ? -(m->height / 2) : 0;
        }
        // The thumbs take up room of their own, so only the space between them is shared out among
        // the values.
        usable = bar.height - th * thumbs;
    } else {
        thumb_cross = oy + bar.y + bar.height / 2 - th / 2;
        thumb_along = -(tw / 2);
        const int32_t row = thumb_cross - largest_w / 2 - 1;
        for (int32_t i = 0; i <= thumbs; ++i) {
            const Doodad* m = pool.GetDoodad(markers[static_cast<size_t>(i)]);
            marker_cross[static_cast<size_t>(i)] = m ? row - m->height / 2 : row;
            marker_along[static_cast<size_t>(i)] = m ? -(m->width / 2) : 0;
        }
        usable = bar.width - tw * thumbs;
    }
    scale = total != 0 ? static_cast<double>(usable) / total : 0.0;
    PlaceThumbs(pool);
}

// Rounds the running sum and not each value, so rounding errors do not pile up: at scale 1.5 the
// values 1, 1, 1 put the first two sums at 2 and 3, where rounding each value would reach 4. Each
// thumb is also shifted by the lengths of those before it. In the layout example above the
// boundaries are 40 and 100 + 10 = 110 from the start.
void Slider::PlaceThumbs(const GraphicPool& pool) {
    const Doodad* t = pool.GetDoodad(thumb);
    const int32_t length = vertical() ? DoodadHeight(t) : DoodadWidth(t);
    const int32_t start = vertical() ? origin_y + bar.y : origin_x + bar.x;
    const int32_t bar_length = vertical() ? bar.height : bar.width;
    boundaries[0] = start;
    double cumulative = 0;
    for (int32_t i = 1; i <= thumbs; ++i) {
        cumulative += values[static_cast<size_t>(i - 1)];
        boundaries[static_cast<size_t>(i)] = Pixels(cumulative, scale) + (i - 1) * length + start;
    }
    // The closing boundary is the bar's last pixel, not one past it.
    boundaries[static_cast<size_t>(thumbs + 1)] = start + bar_length - 1;
}

int Slider::Draw(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) {
    int32_t dx, dy;
    WidgetOrigin(pool, &dx, &dy);
    // Layout works in the page position plus the widget origin, so dx and dy are subtracted again
    // for drawing. A change of position is noticed here; setslider and setsliderbar lay out again
    // themselves.
    if (!laid_out || x + dx != origin_x || y + dy != origin_y) Layout(pool, x + dx, y + dy);
    DrawDoodadKeyed(page, pool.GetDoodad(background), x, y);
    const Doodad* t = pool.GetDoodad(thumb);
    const int32_t length = vertical() ? DoodadHeight(t) : DoodadWidth(t);
    const int32_t h = length / 2;
    for (int32_t i = 0; i <= thumbs; ++i) {
        const size_t k = static_cast<size_t>(i);
        const int32_t m = Pixels(values[k], scale);
        // Each fill runs under the neighbouring thumbs up to their middle. With thumbs of 10,
        // scale 2 and values 20, 30, 50 the fills cover 0 to 45, 45 to 115 and 115 to 220, so they
        // meet without a gap.
        int32_t start, fill_length;
        if (i == 0) {
            start = boundaries[0];
            fill_length = m + h;
        } else if (i < thumbs) {
            start = boundaries[k] + h;
            fill_length = m + length;
        } else {
            start = boundaries[k] + h;
            fill_length = m + h;
        }
        const Doodad* fill = pool.GetDoodad(fills[k]);
        const int32_t breadth = vertical() ? DoodadWidth(fill) : DoodadHeight(fill);
        const int32_t cross = vertical() ? origin_x + bar.x : origin_y + bar.y;
        // A segment without a fill gets a rectangle of no breadth, so only its marker can be hit.
        if (vertical()) segment_rects[k] = PoolRect{cross, start, cross + (fill ? breadth : 0), start + fill_length};
        else segment_rects[k] = PoolRect{start, cross, start + fill_length, cross + (fill ? breadth : 0)};
        if (fill_length > 0 && fill) {
            // The phase is counted from the bar's start and not from the segment's own.
            const int32_t phase = start - boundaries[0];
            if (vertical()) {
                page.TileDoodadV(*fill, cross - dx, start - dy, fill_length, phase);
            } else {
                page.TileDoodadH(*fill, start - dx, cross - dy, fill_length, phase);
            }
        }
        // Centres the marker between the thumbs: in the example the second segment is open from 50
        // to 110, so its middle is 40 + 10 + 30 = 80, and marker_along takes off half the marker.
        const int32_t along = marker_along[k] + m / 2 + (i == 0 ? boundaries[0] : boundaries[k] + length);
        marker_positions[k] = along;
        const Doodad* marker = pool.GetDoodad(markers[k]);
        if (vertical()) DrawDoodadKeyed(page, marker, marker_cross[k] - dx, along - dy);
        else DrawDoodadKeyed(page, marker, along - dx, marker_cross[k] - dy);
    }
    // The thumbs are drawn after all the fills because the fills reach beneath them.
    for (int32_t i = 1; i <= thumbs; ++i) {
        const int32_t b = boundaries[static_cast<size_t>(i)];
        if (vertical()) DrawDoodadKeyed(page, t, thumb_cross - dx, b - dy);
        else DrawDoodadKeyed(page, t, b - dx, thumb_cross - dy);
    }
    return 1;
}

// Thumbs are numbered from 0 but thumb i starts at boundaries[i + 1], since boundary 0 is the
// bar's start. The result is -1 when no thumb is hit.
int32_t Slider::ThumbAt(const GraphicPool& pool, int32_t x, int32_t y) const {
    const Doodad* t = pool.GetDoodad(thumb);
    const int32_t length = vertical() ? DoodadHeight(t) : DoodadWidth(t);
    const int32_t breadth = vertical() ? DoodadWidth(t) : DoodadHeight(t);
    const int32_t cross = vertical() ? x : y, along = vertical() ? y : x;
    if (cross < thumb_cross || cross > thumb_cross + breadth - 1) return -1;
    for (int32_t i = 0; i < thumbs; ++i) {
        const int32_t b = boundaries[static_cast<size_t>(i + 1)];
        if (along >= b && along <= b + length) return i;
    }
    return -1;
}

// Each segment is tested by its rectangle and then by its marker, which may lie outside the bar.
// The right and bottom edges are exclusive, so adjoining fills do not both claim a pixel.
int32_t Slider::SegmentAt(const GraphicPool& pool, int32_t x, int32_t y) const {
    for (int32_t i = 0; i <= thumbs; ++i) {
        const size_t k = static_cast<size_t>(i);
        const PoolRect& r = segment_rects[k];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
        const Doodad* m = pool.GetDoodad(markers[k]);
        if (!m) continue;
        const int32_t mx = vertical() ? marker_cross[k] : marker_positions[k];
        const int32_t my = vertical() ? marker_positions[k] : marker_cross[k];
        if (x >= mx && x < mx + m->width && y >= my && y < my + m->height) return i;
    }
    return -1;
}

// Thumb k separates values k and k + 1. With thumb 0 at 40, half a thumb of 5 and scale 2, a
// pointer at 65 gives (65 - 5 - 40) / 2 = 10, so 20, 30, 50 becomes 30, 20, 50.
bool Slider::MoveThumb(const GraphicPool& pool, int32_t x, int32_t y) {
    const int32_t k = dragged;
    if (k < 0 || k >= thumbs || scale == 0) return false;
    const int32_t along = vertical() ? y : x;
    const double raw = (along + thumb_along - boundaries[static_cast<size_t>(k + 1)]) / scale;
    int32_t d = TruncToInt32(raw + 0.5);
    // Too small a movement for one unit still counts as success; false would make OnMouse end the
    // drag.
    if (d == 0) return true;
    auto& v = values;
    // Moving back takes value from the nearest segment first and pushes earlier thumbs along.
    // Thumb 1 moved by -40 turns 20, 30, 50 into 10, 0, 90. Limiting d to the room keeps the
    // amount added equal to the amount taken.
    if (d < 0) {
        int32_t room = 0;
        for (int32_t i = 0; i <= k; ++i) room += v[static_cast<size_t>(i)];
        d = std::min(-d, room);
        v[static_cast<size_t>(k + 1)] += d;
        for (int32_t i = k; i >= 0 && d > 0; --i) {
            const int32_t take = std::min(d, v[static_cast<size_t>(i)]);
            v[static_cast<size_t>(i)] -= take;
            d -= take;
        }
    } else {
        // The mirror case: thumb 0 moved by 40 turns 20, 30, 50 into 60, 0, 40.
        int32_t room = 0;
        for (int32_t i = k + 1; i <= thumbs; ++i) room += v[static_cast<size_t>(i)];
        d = std::min(d, room);
        v[static_cast<size_t>(k)] += d;
        for (int32_t i = k + 1; i <= thumbs && d > 0; ++i) {
            const int32_t take = std::min(d, v[static_cast<size_t>(i)]);
            v[static_cast<size_t>(i)] -= take;
            d -= take;
        }
    }
    // The sum is unchanged, so the boundaries are recomputed with the old scale and no new layout
    // is needed.
    PlaceThumbs(pool);
    return true;
}

// The procedure finds the index on top, then the kind (1 for a thumb, 0 for a segment), then the
// message. Without an executable procedure nothing is pushed.
void Slider::Notify(Interpreter* in, int32_t message, int32_t kind, int32_t index) {
    if (!IsExecutableProc(in, change_proc)) return;
    in->PushInt(message);
    in->PushInt(kind);
    in->PushInt(index);
    in->Execute(change_proc);
}

// The position must be in the same coordinates as the laid out boundaries. While a thumb is held
// every message goes to the drag and none reaches the switch below.
int Slider::OnMouse(const GraphicPool& pool, Interpreter* in, uint32_t message, int32_t x, int32_t y) {
    const auto msg = static_cast<int32_t>(message);
    if (dragged >= 0) {
        const int32_t k = dragged;
        const bool moves = message == platform::kMessageMouseMove || message == platform::kMessageLeftUp;
        const bool moved = moves && MoveThumb(pool, x, y);
        // The drag goes on only through mouse moves that succeed. A release applies its last
        // position first, and any other message ends the drag without a notice. The thumb's number
        // was copied above because dragged is cleared before the procedure runs.
        if (!moved || message != platform::kMessageMouseMove) dragged = -1;
        // The procedure comes last: it may free the slider.
        if (moves) Notify(in, msg, 1, k);
        return 1;
    }
    switch (message) {
        case platform::kMessageLeftDown: {
            const int32_t t = ThumbAt(pool, x, y);
            if (t >= 0) {
                dragged = t;
                Notify(in, msg, 1, t);  // last: it may free the slider
            } else {
                const int32_t s = SegmentAt(pool, x, y);
                if (s >= 0) Notify(in, msg, 0, s);
            }
            break;
        }
        case platform::kMessageLeftUp:
            // With a single thumb, a release that ends no drag brings the thumb to the pointer.
            // MoveThumb reads the thumb from dragged, so it is set just for the call and cleared
            // before the procedure runs.
            if (thumbs == 1) {
                dragged = 0;
                MoveThumb(pool, x, y);
                dragged = -1;
                Notify(in, msg, 1, 0);
            }
            break;
        case platform::kMessageRightDown:
            // The index is -1 when the right button is pressed away from the thumbs, and the
            // procedure is still called.
            Notify(in, msg, 1, ThumbAt(pool, x, y));
            break;
        default:
            break;
    }
    return 1;
}

// ---------------------------------------------------------------- operators

namespace {

Slider* PopSlider(Interpreter& in, const char* error) {
    int32_t handle;
    if (!in.PopInt(&handle)) return nullptr;
    return FoundOrRaise(in, PoolOf(in).GetSlider(handle), error);
}

// The operands come off the stack in reverse, so the marker and fill loops run from n down to 0
// and the script lists segment 0 first. Each list has n + 1 entries.
void op_slider(Interpreter& in) {
    int32_t n, flags;
    if (!PopInts(in, flags, n)) return;
    // Checked before n is used as an index into the slider's arrays.
    if (n > kSliderMaxThumbs || n < 0) {
        in.RaiseError("slider: max controls exceeded");
        in.PushInt(-1);
        return;
    }
    auto s = std::make_unique<Slider>();
    s->thumbs = n;
    s->flags = static_cast<uint32_t>(flags);
    s->change_proc = in.Pop();
    for (int32_t i = n; i >= 0; --i)
        if (!in.PopInt(&s->markers[static_cast<size_t>(i)])) return;
    for (int32_t i = n; i >= 0; --i)
        if (!in.PopInt(&s->fills[static_cast<size_t>(i)])) return;
    int32_t bar;
    if (!PopInts(in, s->background, bar, s->thumb)) return;
    GraphicPool& pool = PoolOf(in);
    // An unknown bar id is no error: the slider keeps the bar it was created with.
    if (const XYWH* r = pool.GetXYWH(bar)) s->bar = *r;
    // The pool takes ownership, and the script gets the handle. On the early returns above, the
    // unfinished slider is freed.
    in.PushInt(pool.InsertWidget(Type_Slider, std::move(s)));
}

void op_setslider(Interpreter& in) {
    Slider* s = PopSlider(in, "setslider: no slider with that id");
    if (!s) return;
    // The values are popped into a copy, so a failed pop leaves the slider as it was.
    std::array<int32_t, kSliderSegments> v = s->values;
    if (!PopInts(in, std::span<int32_t>(v.data(), static_cast<size_t>(s->thumbs + 1)))) return;
    s->values = v;
    // A full layout is needed here, because new values may change the sum and with it the scale.
    s->Layout(PoolOf(in), s->origin_x, s->origin_y);
}

void op_getslider(Interpreter& in) {
    Slider* s = PopSlider(in, "getslider: no slider with that id");
    if (!s) return;
    // Segment 0 is pushed first, so the last segment's value ends on top.
    for (int32_t i = 0; i <= s->thumbs; ++i) in.PushInt(s->values[static_cast<size_t>(i)]);
}

void op_setsliderbar(Interpreter& in) {
    int32_t x, y, w, h;
    // The four numbers lie above the handle on the stack, so they are popped before the slider is
    // looked up.
    if (!PopInts(in, x, y, w, h)) return;
    Slider* s = PopSlider(in, "setsliderbar: no slider with that id");
    if (!s) return;
    s->bar.x = x, s->bar.y = y, s->bar.width = w, s->bar.height = h;
    s->Layout(PoolOf(in), s->origin_x, s->origin_y);
}

constexpr OperatorEntry kSliderOperators[] = {
    {"slider", op_slider},
    {"setslider", op_setslider},
    {"getslider", op_getslider},
    {"setsliderbar", op_setsliderbar},
};

}  // namespace

std::span<const OperatorEntry> SliderOperators() { return kSliderOperators; }

}  // namespace qorse
