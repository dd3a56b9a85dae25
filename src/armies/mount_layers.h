#pragma once
// The mount of a mounted figure: up to three players drawn with the rider, layers 0 and 1
// behind it and layer 2 in front. Each layer is absent or plays its mount type's kel. The
// layers are local graphics: nothing here feeds a replicated rule.
//
// Like an army's shadow, the players are owned by whoever `Clear`s them: a shallow copy of
// the army shares them, and only one of the two frees them.

#include <array>
#include <cstdint>

#include "world/sprite_animation.h"

namespace qorse {

struct MountType;
class SpriteGraphics;
struct UnitGraphicsHost;

// `Army::GetMountAction`: the mount moves while its rider moves and stands otherwise.
inline constexpr int32_t MountActionOf(int32_t action) { return action == 0 ? 0 : 1; }

struct MountLayers {
    static constexpr int kCount = 3;
    std::array<SpriteAnimation*, kCount> layers{};

    bool IsPresent() const;
    // Deletes the players.
    void Clear();
    // Each layer plays its kel of the mount type (its player made when missing, deleted for
    // a layer without a kel); without a type every player is deleted.
    void SetMountType(MountType* type, const UnitGraphicsHost& host, SpriteGraphics* graphics);
    // A mount with its body (layer 0) stands still under the rider whatever it does; its
    // other layers take the mount action as it is.
    void SetAction(int32_t mount_action);
    void SetFacing(int32_t facing);
    void Animate();
    void DrawBack(int32_t x, int32_t y, int32_t outline, int32_t blit);
    void DrawFront(int32_t x, int32_t y, int32_t outline, int32_t blit);
    bool HitTestPixel(int32_t x, int32_t y, int32_t at_x, int32_t at_y) const;
    bool HitTestRect(int32_t x, int32_t y, int32_t at_x, int32_t at_y) const;
    // A sprite's bounds grown to hold the layers' frames at (x, y): `own` is the sprite's own
    // answer (0 when it has no bounds of its own, and `rect` holds nothing yet). 0 when neither
    // the sprite nor a layer has bounds.
    int AddBounds(ScreenRect* rect, int own, int32_t x, int32_t y) const;
    bool IntersectsRect(const ScreenRect& rect, int32_t x, int32_t y) const;
    void AddDirtyRects(DirtyRectSink* sink, int32_t x, int32_t y) const;
    void RefreshKel(const Kel* kel);
    // Where the rider sits: the body's current frame's hotspot 6 moves the drawing point.
    void AddHotspotOffset(int32_t* x, int32_t* y) const;
};

}  // namespace qorse
