#pragma once
// Where kel players and animators draw when they draw to the screen: the display's back
// buffer, the rectangles that hide the map view's sprites or limit a drawing pass, whether a
// drawing reports what it touched, the map view's rectangle and its rotation, and the time
// scaling of animators. The display owns one (`Display::kel_screen`); a drawing pass switches
// its fields through KelDrawState, so that every way out of the pass puts them back.

#include <cstdint>

#include "graphics/dirty_rects.h"

namespace qorse {

class Display;
class MapViewService;

// Inclusive rectangle.
struct KelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const KelRect&, const KelRect&) = default;
};

struct KelScreen {
    // Points the cover list at the display's sprite cover list and clears the clip list (the
    // display's start); with null (the display's end) clears both and forgets the display.
    void AttachDisplay(Display* display);
    // The map's rotation index (0, 2, 4 or 6); 0 without a map view.
    int32_t RotationIndex() const;
    // A drawn screen rectangle (inclusive), to the map view, which knows its origin and how
    // it invalidates; without one to the display's screen list as it is.
    void Invalidate(int32_t left, int32_t top, int32_t right, int32_t bottom) const;

    Display* display = nullptr;
    // A player whose frame rectangle these rectangles wholly cover is not drawn (the dialogs
    // over the map view).
    DirtyRectList* SpriteCoverList = nullptr;
    // While set, drawing is restricted to these rectangles and adds no dirty rectangle.
    DirtyRectList* SpriteClipList = nullptr;
    // While nonzero, drawing without a clip list reports the drawn rectangle.
    int32_t KelInvalidate = 1;
    // Bit 0: players draw a white cross at their drawing point.
    int32_t ShowRegistrationPoints = 0;
    // The map view.
    KelRect KelViewRect{0, 0, 639, 383};
    // While nonzero, animators step by the elapsed frame time (in 16 ms units).
    int32_t AnimatorTimeScaling = 1;
    uint32_t AnimatorElapsedTime = 16;
    // The terrain view, which attaches itself; null: none.
    MapViewService* map_view = nullptr;
};

// Saves a kel screen's drawing switches and puts them back when it goes out of scope.
class KelDrawState {
public:
    explicit KelDrawState(KelScreen& screen)
        : screen_(screen),
          cover_(screen.SpriteCoverList),
          clip_(screen.SpriteClipList),
          invalidate_(screen.KelInvalidate) {}
    ~KelDrawState() {
        screen_.SpriteCoverList = cover_;
        screen_.SpriteClipList = clip_;
        screen_.KelInvalidate = invalidate_;
    }
    KelDrawState(const KelDrawState&) = delete;
    KelDrawState& operator=(const KelDrawState&) = delete;

private:
    KelScreen& screen_;
    DirtyRectList* cover_;
    DirtyRectList* clip_;
    int32_t invalidate_;
};

}  // namespace qorse
