#pragma once
// A path ball: one of the fixed markers owned by the sprite list (ids below its reserved
// count). A trail of them shows the local player's army path, a group of dots per step with
// an end marker and the turns label; on the combat map one marks where a move order sends an
// army and goes after a few draws. The interface that shows them answers what a ball cannot
// know itself (whose turn it is, the label) through the list's PathBallView.

#include "world/sprite.h"

namespace qorse {

// Ball modes.
inline constexpr int32_t kPathBallFree = -1;
inline constexpr int32_t kPathBallReachable = 0;  // a step within this turn's movement points
inline constexpr int32_t kPathBallBeyond = 1;     // a step beyond them
inline constexpr int32_t kPathBallLastReached = 2;
inline constexpr int32_t kPathBallLastBeyond = 3;
inline constexpr int32_t kPathBallTarget = 4;  // a combat move's target marker

// The turns label's box, from the last ball's screen position.
inline constexpr int32_t kTurnsLabelWidth = 100;
inline constexpr int32_t kTurnsLabelHeight = 20;

// What the balls ask of the interface that shows them.
class PathBallView {
public:
    virtual ~PathBallView() = default;
    // Balls are drawn only while the player at this computer is the one whose turn it is.
    virtual bool BallsDrawn() = 0;
    // The first end marker drawn since the path was shown: the pointer goes onto it.
    virtual void OnFirstEndMarker(int32_t x, int32_t y) = 0;
    // The turns label of the last ball, at the ball's screen position.
    virtual void DrawTurnsLabel(int32_t x, int32_t y) = 0;
};

class PathIndicator : public Sprite {
public:
    PathIndicator() {
        type = kSpritePathIndicator;
        flags |= kSpriteFlagHidden;
    }
    void SetVisible(bool visible) {
        if (visible)
            flags &= ~kSpriteFlagHidden;
        else
            flags |= kSpriteFlagHidden;
    }
    bool Visible() const { return (flags & kSpriteFlagHidden) == 0; }
    // Hidden and free, no longer a marker.
    void Release() {
        SetVisible(false);
        mode = kPathBallFree;
        countdown = 0;
        key = -1;
    }

    // A hidden ball is not there for the pointer or the drag box.
    bool HitTestPixel(int32_t x, int32_t y) override { return Visible() && Sprite::HitTestPixel(x, y); }
    bool IntersectsRect(const ScreenRect& rect) override { return Visible() && Sprite::IntersectsRect(rect); }
    // A step draws its dots from the cell it came from toward its own, the last one its end
    // marker and label; a target marker counts its draws down and frees itself.
    int Draw(int32_t x, int32_t y, int32_t light) override;
    // What a drawn ball covers: its dots and label too.
    void InvalidateRect(DirtyRectSink* sink) override;

    // A ball is drawn after the other sprites of its cell.
    int UpdateScreenPosition() override {
        const int r = Sprite::UpdateScreenPosition();
        if (r) depth += 1.0f;
        return r;
    }

    int32_t mode = kPathBallFree;
    int32_t countdown = 0;       // draws left for a target marker
    int32_t key = -1;            // the army a target marker belongs to
    int32_t step_cost = 0;       // dots drawn for the step
    int32_t step_direction = -1;  // of the step into the ball's cell, 0 north, clockwise

    // A projected cell centre.
    struct CellPoint {
        int32_t x = 0, y = 0;
        float depth = 0.0f;
    };

private:
    void DrawDots(int32_t x, int32_t y);
    // The projected centres of the cell the step came from and of the ball's; false when the
    // step has no direction or came across the map's edge.
    bool StepEnds(CellPoint* from, CellPoint* to);
};

}  // namespace qorse
