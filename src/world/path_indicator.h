#pragma once
// A path ball: one of the fixed markers of the local player's army path, owned by the sprite
// list (ids below its reserved count). The interface draws the "+%d turns" label of the last
// ball through the animation once it has one.

#include "world/sprite.h"

namespace qorse {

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

    // A ball is drawn after the other sprites of its cell.
    int UpdateScreenPosition() override {
        const int r = Sprite::UpdateScreenPosition();
        if (r) depth += 1.0f;
        return r;
    }

    int32_t action_kind = -1;
    int32_t step_cost = 0;
    int32_t step_direction = 8;
    int32_t display_value = 0;
    int32_t key = -1;
    int32_t shown = 0;
    int32_t turns_label = 0;  // turns to the destination, on the last ball
};

}  // namespace qorse
