/*
 * Playback and drawing meet in a few shared fields: the sequence number, the stored direction, the
 * frame position and the repeat count. SetSequence sets them together, Step moves the position
 * according to the sequence's kind, and CurrentFrameIndex turns the result into a stored frame.
 * Draw locks the back buffer and passes it to DrawOn, which takes raw pixels in place or decodes
 * into a cached surface, and Blit then clips and copies them. Without a loaded file, or without
 * frames in the chosen direction, stepping and drawing do nothing and return 0.
 */
#include "graphics/animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/display.h"
#include "script/object.h"

namespace qorse {

namespace {

// The back buffer for the life of a drawing.
class BackBuffer {
public:
    explicit BackBuffer(Display* display) : display_(display) {
        if (display_) page_ = display_->LockBackBuffer();
    }
    ~BackBuffer() {
        if (page_) display_->UnlockBackBuffer(page_);
    }
    // A copy would unlock the same page a second time.
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;
    // A page without memory counts as no page for drawing, yet the destructor still unlocks it.
    GraphicPage* page() const { return page_ && page_->m_ptr ? page_ : nullptr; }

private:
    Display* display_ = nullptr;
    GraphicPage* page_ = nullptr;
};

// Copying the bytes avoids writing through a uint16_t pointer into a row of bytes.
void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

Animator::Animator(const KelEntry* entry, int32_t sequence, const uint16_t* pixel_table,
                   const KelScreen* screen)
    : entry_(entry), pixel_table_(pixel_table), screen_(screen) {
    SetSequence(sequence, 0);
    CreateSurface();
}

Animator::~Animator() = default;

// The circle is cut into m sectors, with half a sector added so that each view is centred on its
// angle. Mirrored sequences store only part of the circle and reuse it for the other side. With 5
// stored directions m is 8, q is 22 and a step is 45: angle 90 gives d = 67 and direction 1, while
// angle 270 gives d = 247, past the half, and so (360 - 247) / 45 + 1, which is direction 3
// mirrored.
std::pair<int32_t, bool> Animator::DirectionForAngle(const KelSequence& sequence, float a) {
    const int32_t n = sequence.direction_count;
    if (n <= 1) return {0, a >= 180.0f};
    const int32_t m = sequence.mirrored ? 2 * n - 2 : n;
    const int32_t q = 360 / (2 * m);
    // Brought into [0, 360) whatever the angle (a remainder, not a loop, for huge ones).
    float d = std::fmod(static_cast<float>(q) + 135.0f - a, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which would fall past the
    // last sector.
    if (d >= 360.0f) d -= 360.0f;
    const int32_t step = 360 / m;
    const float s = d / static_cast<float>(step);
    if (!sequence.mirrored) return {TruncToInt32(s), false};
    if (s <= static_cast<float>(m) / 2.0f) return {TruncToInt32(s), false};
    return {TruncToInt32((360.0f - d) / static_cast<float>(step) + 1.0f), true};
}

const KelSequence* Animator::Sequence() const {
    const KelFile* file = File();
    return file && sequence_number_ >= 0 ? file->sequence(sequence_number_) : nullptr;
}

int32_t Animator::FrameCount() const {
    const KelFile* file = File();
    if (!file || !direction_) return 0;
    const KelDirection* d = file->direction(sequence_number_, *direction_);
    return d ? d->frame_count : 0;
}

void Animator::SetAngle(float a) {
    if (a >= 360.0f) a -= 360.0f;
    if (a < 0.0f) a += 360.0f;
    angle_ = a;
    if (!Sequence()) return;
    const int32_t d = UpdateDirection();
    // A direction the file does not hold leaves this empty, and FrameCount then gives 0.
    direction_.reset();
    if (File()->direction(sequence_number_, d)) direction_ = d;
}

int32_t Animator::UpdateDirection() {
    const KelSequence* s = Sequence();
    if (!s) return 0;
    const auto [index, mirrored] = DirectionForAngle(*s, angle_);
    if (mirrored) flags_ |= kAnimatorMirrored;
    else flags_ &= ~kAnimatorMirrored;
    return index;
}

// Each pass through the frames uses one repeat, so a ping-pong repeat, there and back, counts as
// two. A count of 0 never runs out.
void Animator::ReloadRepeats() {
    const KelSequence* s = Sequence();
    if (!s) return;
    repeats_left_ = static_cast<uint16_t>(s->kind == kKelPingPong ? 2 * s->repeats : s->repeats);
}

void Animator::SetSequence(int32_t s, int32_t frame) {
    const KelFile* file = File();
    if (!file || file->sequence_count() < 1) return;
    // Numbers come from scripts: any that lies outside the file means the last sequence.
    if (s < 0 || s >= file->sequence_count()) s = file->sequence_count() - 1;
    sequence_number_ = s;
    if (frame != 1000) position_ = static_cast<float>(frame);
    const int32_t d = UpdateDirection();
    direction_.reset();
    if (file->direction(s, d)) direction_ = d;
    ReloadRepeats();
    // The frame count depends on the direction, so the position can be limited only after the
    // direction is chosen. With no frames the limit gives -1, which the next check brings back to
    // 0.
    const int32_t f = FrameCount();
    if (position_ >= static_cast<float>(f)) position_ = static_cast<float>(f - 1);
    // A negative frame from a script would index before the direction's first frame.
    if (position_ < 0.0f) position_ = 0.0f;
    rate_ = static_cast<float>(Sequence()->rate);
}

void Animator::CreateSurface() {
    const KelFile* file = File();
    // Raw frames are drawn straight from the entry and need no surface.
    if (!file || file->raw()) return;
    surface_.reset();
    surface_width_ = surface_height_ = 0;
    cached_.reset();
    if (file->max_width() < 1 || file->max_height() < 1) return;
    // One surface of the greatest width and height serves every frame. If the allocation fails it
    // stays null and DrawOn draws nothing.
    surface_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(file->max_width()) *
                                               static_cast<size_t>(file->max_height())]());
    if (!surface_) return;
    surface_width_ = file->max_width();
    surface_height_ = file->max_height();
}

int Animator::Advance() {
    const int32_t count = FrameCount();
    // A direction without frames has no position to move through.
    if (count < 1) return 0;
    const float f = static_cast<float>(count);
    // At speed 100 this is rate / 60, so a rate of 15 moves the position a quarter of a frame.
    float delta = speed_ * rate_ * 0.00016666666f;
    if (screen_ && screen_->AnimatorTimeScaling)
        delta *= static_cast<float>(screen_->AnimatorElapsedTime) / 16.0f;
    bool end = false;
    // Called once for each wrap. When the last repeat is used, the count is reloaded so that the
    // sequence can run again, and the loop stops even if the position was still outside, which is
    // why it is limited here.
    auto count_down = [&] {
        if (repeats_left_ == 0) return;
        if (--repeats_left_ != 0) return;
        if (position_ >= f) position_ = f - 1.0f;
        if (position_ < 0.0f) position_ = 0.0f;
        ReloadRepeats();
        end = true;
    };
    position_ += delta;
    if (delta >= 0.0f) {
        while (position_ >= f && !end) {
            position_ -= f;
            count_down();
        }
    } else {
        while (position_ < 0.0f && !end) {
            position_ += f;
            count_down();
        }
    }
    return end ? 1 : 0;
}

int Animator::Step() {
    const KelSequence* s = Sequence();
    if (!s) return 0;
    switch (s->kind) {
        case kKelLoop:
        case kKelPingPong:
            return Advance();
        // The end is reported on every step once the position lies in the last frame, whatever
        // repeats remain. Advance wraps the position to the start when it ends, so a step that
        // leaps over the last frame has to be put back on it.
        case kKelPlayOnceHold: {
            const int32_t last = FrameCount() - 1;
            if (TruncToInt32(position_) == last) return 1;
            if (!Advance()) return 0;
            position_ = static_cast<float>(std::max(last, 0));
            return 1;
        }
        case kKelPlayOnceDone:
            if (!Advance()) return 0;
            // Later steps and SetSequence leave this flag set.
            flags_ |= kAnimatorDone;
            return 1;
        case kKelChain: {
            if (!Advance()) return 0;
            // The new sequence picks its own direction from the current angle and loads its own
            // repeats and rate.
            SetSequence(s->chain, 0);
            return 1;
        }
        default:
            return 0;
    }
}

int32_t Animator::CurrentFrameIndex() const {
    const KelSequence* s = Sequence();
    const int32_t f = FrameCount();
    if (!s || f < 1) return 0;
    const int32_t p = std::clamp(TruncToInt32(position_), 0, f - 1);
    // Odd counts are the return passes of a ping-pong: 3 repeats load 6, the first pass runs at 6
    // and the second, reversed, at 5. A return pass of a reversed sequence therefore runs forward.
    // With 8 frames, position 2 reversed shows frame 5.
    const bool reversed = s->reverse != (s->kind == kKelPingPong && (repeats_left_ & 1) != 0);
    return reversed ? f - 1 - p : p;
}

int Animator::Draw(int32_t x, int32_t y) { return Draw(x, y, AnimatorInsets{}); }

int Animator::Draw(int32_t x, int32_t y, const AnimatorInsets& insets) {
    BackBuffer back(screen_ ? screen_->display : nullptr);
    if (!back.page()) return 0;
    return DrawOn(*back.page(), x, y, insets);
}

int Animator::DrawOn(GraphicPage& target, int32_t x, int32_t y, const AnimatorInsets& insets) {
    const KelFile* file = File();
    if (!file || !Sequence()) return 0;
    flags_ |= kAnimatorDrawn;
    // This also covers an empty direction, so the dereference below needs no check of its own.
    if (FrameCount() < 1) return 0;
    const KelFrame* frame = file->frame(sequence_number_, *direction_, CurrentFrameIndex());
    if (!frame) return 0;
    if (file->raw()) {
        const std::span<const uint8_t> pixels = KelRawFramePixels(*entry_, *frame);
        return Blit(target, *frame, pixels.empty() ? nullptr : pixels.data(), frame->width, true,
                    x, y, insets);
    }
    if (!surface_ || frame->width > surface_width_ || frame->height > surface_height_) return 0;
    const bool mirrored = (flags_ & kAnimatorMirrored) != 0;
    // The decoder mirrors by the frame's own bit as well, so that is part of what it holds.
    const std::pair<uint32_t, bool> now{frame->data_offset, mirrored != frame->mirrored()};
    if (!frame->empty() && frame->data_offset != 0 && cached_ != now) {
        const KelTarget into{surface_.get(), surface_width_, surface_height_, surface_width_};
        const KelDecodeStatus status = KelDecodeFrame(*entry_, *frame, into, nullptr, mirrored);
        if (status != KelDecodeStatus::kDecoded) {
            // A failed decode may have overwritten part of the surface, so the next draw must
            // decode again.
            cached_.reset();
            return 0;
        }
        cached_ = now;
    }
    // Raw and zlib pixels are mirrored during the copy. For the other codings the surface is taken
    // as mirrored by the decoder, and a second mirroring would undo it.
    const bool zlib = (file->code() & kKelCompressionBits) == kKelZlib;
    return Blit(target, *frame, surface_.get(), surface_width_, zlib, x, y, insets);
}

// Returns 0 on every path, whether or not pixels were written.
int Animator::Blit(GraphicPage& target, const KelFrame& frame, const uint8_t* pixels,
                   int32_t pitch, bool blit_mirrors, int32_t x, int32_t y,
                   const AnimatorInsets& insets) {
    // Far off the screen is hidden all the same, and the sums below cannot overflow.
    x = std::clamp(x, -(1 << 28), 1 << 28);
    y = std::clamp(y, -(1 << 28), 1 << 28);
    if (frame.empty()) {
        SetBoundsAround(x, y);
        return 0;
    }
    if (frame.data_offset == 0 || !pixels) return 0;
    // The engine's clip rectangle is inclusive; the destination is exclusive on the right and
    // at the bottom.
    const int32_t clip_left = kKelClipRect.left, clip_top = kKelClipRect.top;
    const int32_t clip_right = kKelClipRect.right + 1, clip_bottom = kKelClipRect.bottom + 1;
    // The animator's mirror and the frame's own cancel each other.
    const bool mirrored = ((flags_ & kAnimatorMirrored) != 0) != frame.mirrored();
    const bool flipped = frame.flipped();
    const int32_t w = frame.width, h = frame.height;
    int32_t rx = frame.reg_x, ry = frame.reg_y;
    // An even width has no middle pixel, so mirroring about the registration point needs one more:
    // width 4 with reg_x 3 gives -2, which moves source column 0 from x + 1 to x - 1.
    if (mirrored) rx = -rx + (w % 2 == 0 ? 1 : 0);
    if (flipped) ry = -ry;
    int32_t ws = w, hs = h;
    if (scale_ != 100) {
        const int64_t s = std::clamp(scale_, 0, 100000);
        ws = static_cast<int32_t>(s * w / 100);
        hs = static_cast<int32_t>(s * h / 100);
        rx = static_cast<int32_t>(s * rx / 100);
        ry = static_cast<int32_t>(s * ry / 100);
    }
    int32_t sl = insets.left, st = insets.top, sr = w - insets.right, sb = h - insets.bottom;
    int32_t dl = x + clip_left + insets.left + rx - ws / 2;
    int32_t dr = dl + ws - insets.right;
    int32_t dt = y + clip_top + insets.top + ry - hs / 2;
    int32_t db = dt + hs - insets.bottom;
    if (dr <= clip_left || dl >= clip_right || db <= clip_top || dt >= clip_bottom) {
        // The bounds keep their previous values here.
        OnHidden();
        return 0;
    }
    // An overhang cuts the source on the side that lands there: the other side when the copy
    // mirrors or flips.
    const bool mirror_blit = blit_mirrors && mirrored;
    // For example, an unscaled mirrored frame 40 wide that starts 3 pixels too far left gets sr =
    // 37, so its first visible column reads source column 36, as it would have without clipping.
    if (dl < clip_left) {
        const int32_t o = clip_left - dl;
        if (mirror_blit) sr -= o;
        else sl += o;
        dl = clip_left;
    }
    if (dr > clip_right) {
        const int32_t o = dr - clip_right;
        if (mirror_blit) sl += o;
        else sr -= o;
        dr = clip_right;
    }
    if (dt < clip_top) {
        const int32_t o = clip_top - dt;
        if (flipped) sb -= o;
        else st += o;
        dt = clip_top;
    }
    if (db > clip_bottom) {
        const int32_t o = db - clip_bottom;
        if (flipped) st += o;
        else sb -= o;
        db = clip_bottom;
    }
    SetBoundsX({dl, dt, dr, db});
    SetBoundsY({dl, dt, dr, db});

    // The copy maps the source rectangle onto the destination, stretching when their sizes
    // differ, and keys out the kel's transparent index. It is cut to the target page and reads
    // only inside the frame.
    const int32_t dw = dr - dl, dh = db - dt, sw = sr - sl, sh = sb - st;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || !target.m_ptr) return 0;
    if (target.sixteen() && !pixel_table_) return 0;
    const uint8_t key = File()->transparent_index();
    // Only the loop limits are cut to the page. Source positions are still measured from dt and
    // dl, so the picture does not shift at the page's edge.
    const int32_t j0 = std::max(dt, 0), j1 = std::min(db, target.height);
    const int32_t i0 = std::max(dl, 0), i1 = std::min(dr, target.width);
    for (int32_t j = j0; j < j1; ++j) {
        // With 20 source rows on 10 destination rows, the fourth row (offset 3) reads source
        // offset 6.
        const int32_t v = static_cast<int32_t>(int64_t{j - dt} * sh / dh);
        const int32_t sy = flipped ? sb - 1 - v : st + v;
        if (sy < 0 || sy >= h) continue;
        const uint8_t* row = pixels + static_cast<size_t>(sy) * static_cast<size_t>(pitch);
        uint8_t* out = target.Row(j);
        for (int32_t i = i0; i < i1; ++i) {
            const int32_t u = static_cast<int32_t>(int64_t{i - dl} * sw / dw);
            const int32_t sx = mirror_blit ? sr - 1 - u : sl + u;
            if (sx < 0 || sx >= w) continue;
            const uint8_t p = row[sx];
            if (p == key) continue;
            if (target.sixteen()) Store16(out + 2 * i, pixel_table_[p]);
            else out[i] = p;
        }
    }
    return 0;
}

}  // namespace qorse
