#pragma once
// Animator: plays one sequence of a loaded kel on its own clock and draws it straight onto the
// back buffer. It advances a fractional frame position by the sequence's rate, handles
// repeats, reversal, ping-pong and chaining, picks the view direction from a facing angle in
// degrees, and draws scaled, clipped and mirrored. Only the script operators `playkel` and
// `drawkelframe` use animators (map objects use KelPlayer): each makes one for the length of
// the call, so an animator never outlives the kel entry it plays.
//
// The blits are done in software onto our pages: 8-bit frame pixels go through the kel's
// pixel table onto the 16-bit back buffer, with the kel's transparent index as the colour key
// and mirroring, flipping and scaling done by the copy.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "graphics/graphic_page.h"
#include "graphics/kel_engine.h"
#include "graphics/kel_file.h"

namespace qorse {

// Time scaling (the screen's AnimatorTimeScaling and AnimatorElapsedTime): each step is
// stretched by the elapsed time in milliseconds over 16 (the length of a step at 60 steps a
// second). Nothing measures the elapsed time between steps, so it stays at one step's length
// and a step advances rate / 60 frames at speed 100.

// Flag bits of an animator.
inline constexpr int32_t kAnimatorMirrored = 0x01;  // the direction is drawn mirrored
inline constexpr int32_t kAnimatorDone = 0x08;      // a play-once-and-done sequence ended
inline constexpr int32_t kAnimatorDrawn = 0x40;

// Right and bottom one past the last pixel.
struct AnimatorRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const AnimatorRect&, const AnimatorRect&) = default;
};

// Pixels cut off each side of a frame before it is drawn.
struct AnimatorInsets {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class AnimatedObject {
public:
    virtual ~AnimatedObject() = default;
    virtual void SetBoundsX(const AnimatorRect&) {}
    virtual void SetBoundsY(const AnimatorRect&) {}
    virtual void SetBoundsAround(int32_t, int32_t) {}
    virtual void OnHidden() {}
};

class Facing {
public:
    virtual ~Facing() = default;
    virtual float GetAngle() const { return angle_; }
    virtual void SetAngle(float angle) { angle_ = angle; }

protected:
    float angle_ = 0;
};

class Animator : public AnimatedObject, public Facing {
public:
    // On a loaded kel entry, drawing through the kel's pixel table (null: frames are drawn as
    // palette indices, which only an 8-bit target shows). It draws to the screen's back buffer
    // and steps by its time scaling (null: no screen, steps of one frame time).
    Animator(const KelEntry* entry, int32_t sequence, const uint16_t* pixel_table,
             const KelScreen* screen = nullptr);
    ~Animator() override;
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    // The presented direction and mirror for a facing angle in degrees.
    static std::pair<int32_t, bool> DirectionForAngle(const KelSequence& sequence, float angle);

    void SetBoundsX(const AnimatorRect& r) override {
        bounds_.left = r.left;
        bounds_.right = r.right;
    }
    void SetBoundsY(const AnimatorRect& r) override {
        bounds_.top = r.top;
        bounds_.bottom = r.bottom;
    }
    void SetBoundsAround(int32_t x, int32_t y) override {
        flags_ &= ~kAnimatorDrawn;
        bounds_ = {x - 16, y - 16, x + 16, y + 16};
    }
    void OnHidden() override { flags_ &= ~kAnimatorDrawn; }
    // Kept in [0, 360); the direction is chosen again.
    void SetAngle(float angle) override;

    // Sequence s (beyond the last: the last) at frame position `frame`; 1000 keeps the
    // position.
    void SetSequence(int32_t sequence, int32_t frame);
    void CreateSurface();
    // One step by the sequence's kind; 1 when it reached its end in this step.
    int Step();
    // The position moved by one step's worth; 1 when the repeats ran out.
    int Advance();
    int32_t CurrentFrameIndex() const;
    int32_t UpdateDirection();

    // Onto the back buffer, the registration point at (x, y) of the kel clip rectangle; no
    // insets.
    int Draw(int32_t x, int32_t y);
    int Draw(int32_t x, int32_t y, const AnimatorInsets& insets);
    // The same onto any page (8-bit targets take the palette indices as they are).
    int DrawOn(GraphicPage& target, int32_t x, int32_t y, const AnimatorInsets& insets);

    int32_t flags() const { return flags_; }
    float position() const { return position_; }
    float rate() const { return rate_; }
    int32_t scale() const { return scale_; }
    void set_scale(int32_t percent) { scale_ = percent; }
    int32_t repeats_left() const { return repeats_left_; }
    int32_t sequence_number() const { return sequence_number_; }
    // The stored direction drawn, or nothing.
    std::optional<int32_t> direction() const { return direction_; }
    const AnimatorRect& bounds() const { return bounds_; }

private:
    const KelFile* File() const { return entry_ ? entry_->file.get() : nullptr; }
    const KelSequence* Sequence() const;
    int32_t FrameCount() const;
    void ReloadRepeats();
    int Blit(GraphicPage& target, const KelFrame& frame, const uint8_t* pixels, int32_t pitch,
             bool blit_mirrors, int32_t x, int32_t y, const AnimatorInsets& insets);

    int32_t flags_ = 0;
    AnimatorRect bounds_;
    const KelEntry* entry_ = nullptr;
    const uint16_t* pixel_table_ = nullptr;
    int32_t sequence_number_ = -1;  // no sequence record while negative
    std::optional<int32_t> direction_;
    float position_ = 0;
    float speed_ = 100.0f;
    float rate_ = 0;
    const KelScreen* screen_ = nullptr;
    int32_t scale_ = 100;
    std::unique_ptr<uint8_t[]> surface_;
    int32_t surface_width_ = 0;
    int32_t surface_height_ = 0;
    // What the frame surface holds.
    std::optional<std::pair<uint32_t, bool>> cached_;
    uint16_t repeats_left_ = 0;
};

}  // namespace qorse
