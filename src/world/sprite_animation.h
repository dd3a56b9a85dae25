#pragma once
// What a map object asks of the graphics layer, kept to a few small interfaces so that the
// world does not depend on how kel frames are decoded and blitted. The map view implements
// them over the display (`KelAnimation` in map_view.cpp wraps a kel player); a sprite that
// has no animation (no kel was set, its handle held none, or the map has no graphics, as in
// the world's own tests) takes the "nothing to show" path of every operation.

#include <cstdint>
#include <memory>

namespace qorse {

class GraphicPage;
class Kel;

// Inclusive screen rectangle.
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Whether two inclusive rectangles share a pixel.
inline bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.right >= b.left && a.bottom >= b.top && b.right >= a.left && b.bottom >= a.top;
}

class SpriteAnimation {
public:
    virtual ~SpriteAnimation() = default;

    virtual const Kel* GetKel() const = 0;
    virtual void SetKel(const Kel* kel) = 0;
    virtual int SetAction(int32_t action) = 0;
    virtual int SetFacing(int32_t direction) = 0;
    // Makes frame n the next one shown (current := n - 1, then one step).
    virtual void ShowFrame(int32_t n) = 0;
    // Steps one frame.
    virtual void Animate() = 0;
    virtual int32_t SequenceFrameCount() const = 0;
    // The frame shown, counted from the sequence's start; -1 when it is not known.
    virtual int32_t CurrentFrame() const { return -1; }
    // Frame n modulo the sequence's frame count.
    virtual void SetFrame(int32_t /*n*/) {}
    // Hotspot `id` of the current frame from the registration point; id 0 is the
    // registration point itself. False when the frame has no such hotspot.
    virtual bool Hotspot(int32_t id, int32_t* x, int32_t* y) const {
        *x = *y = 0;
        return id == 0;
    }
    // The kel was reloaded: cached sequence and frame pointers are resolved again.
    virtual void Refresh() = 0;

    // The frame with its registration point at (at_x, at_y).
    virtual bool PixelOpaqueAt(int32_t x, int32_t y, int32_t at_x, int32_t at_y) const = 0;
    virtual ScreenRect FrameRect(int32_t at_x, int32_t at_y) const = 0;

    virtual void DrawOnPage(GraphicPage* page, int32_t x, int32_t y) = 0;
    // blit: 1 dimmed, 2 normal, 3 shadow only; clipped: only inside the sprite clip list.
    virtual void DrawToScreen(int32_t x, int32_t y, int32_t outline, int32_t blit, bool clipped) = 0;
    // Alpha-blended through this animation used as a mask, after it took the state of `of`.
    virtual void DrawMasked(const SpriteAnimation& of, int32_t x, int32_t y, int32_t outline,
                            bool clipped) = 0;
};

// The graphic pool's side of `Sprite::SetKel`: the kel a handle holds and a new player for it.
class SpriteGraphics {
public:
    virtual ~SpriteGraphics() = default;
    virtual const Kel* KelOfHandle(int32_t handle) = 0;  // null when the handle holds none
    virtual std::unique_ptr<SpriteAnimation> NewAnimation(const Kel* kel) = 0;
};

// The terrain view's dirty-rectangle list.
class DirtyRectSink {
public:
    virtual ~DirtyRectSink() = default;
    virtual void Add(const ScreenRect& rect) = 0;
};

// The camera's projection of a cell centre (map-centred, mean corner elevation).
class MapProjection {
public:
    virtual ~MapProjection() = default;
    virtual bool ProjectCellCenter(int32_t column, int32_t row, float* x, float* y,
                                   float* depth) = 0;
};

}  // namespace qorse
