/*
 * Keeps up to three sprite players in step with a mounted figure. SetMountType makes, retargets or
 * deletes them to match a mount type, and the remaining calls pass action, facing, ticks, drawing
 * and hit tests on to the layers present. The caller draws in three steps: DrawBack, the rider,
 * then DrawFront. The slots hold plain owning pointers, so players live until Clear or
 * SetMountType deletes them.
 */
#include "armies/mount_layers.h"

#include <algorithm>

#include "armies/mount_type.h"
#include "armies/unit_type_graphics.h"
#include "graphics/kel_player.h"
#include "script/object.h"
#include "world/map_view.h"

namespace qorse {

namespace {

constexpr int32_t kMountStand = 2;
constexpr int32_t kRiderHotspot = 6;

// Both edges count as inside: a rectangle from 10 to 10 still holds x = 10.
bool Inside(const ScreenRect& r, int32_t x, int32_t y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

}  // namespace

bool MountLayers::IsPresent() const {
    return std::any_of(layers.begin(), layers.end(), [](const SpriteAnimation* l) { return l != nullptr; });
}

void MountLayers::Clear() {
    // The loop takes each pointer by reference so that the null is stored back in the slot; a
    // second Clear then finds nothing to delete.
    for (SpriteAnimation*& l : layers) {
        delete l;
        l = nullptr;
    }
}

void MountLayers::SetMountType(MountType* type, const UnitGraphicsHost& host, SpriteGraphics* graphics) {
    if (!type || !graphics) {
        Clear();
        return;
    }
    for (int i = 0; i < kCount; ++i) {
        SpriteAnimation*& l = layers[static_cast<size_t>(i)];
        const Kel* kel = graphics->KelOfHandle(type->GetKel(i, host));
        if (!kel) {
            delete l;
            l = nullptr;
        } else if (l) {
            // An existing player is kept and only given the new kel, so pointers to it stay valid.
            l->SetKel(kel);
        } else {
            l = graphics->NewAnimation(kel).release();
        }
    }
}

void MountLayers::SetAction(int32_t mount_action) {
    // With a body, actions 0 and 1 both become 2. Without one, 1 stays 1. A higher action passes
    // through in either case.
    const int32_t a = layers[0] && mount_action <= 1 ? kMountStand : mount_action;
    for (SpriteAnimation* l : layers)
        if (l) l->SetAction(a);
}

void MountLayers::SetFacing(int32_t facing) {
    for (SpriteAnimation* l : layers)
        if (l) l->SetFacing(facing);
}

void MountLayers::Animate() {
    for (SpriteAnimation* l : layers)
        if (l) l->Animate();
}

void MountLayers::DrawBack(int32_t x, int32_t y, int32_t outline, int32_t blit) {
    for (int i = 0; i < 2; ++i)
        if (SpriteAnimation* l = layers[static_cast<size_t>(i)]) l->DrawToScreen(x, y, outline, blit, false);
}

void MountLayers::DrawFront(int32_t x, int32_t y, int32_t outline, int32_t blit) {
    if (layers[2]) layers[2]->DrawToScreen(x, y, outline, blit, false);
}

bool MountLayers::HitTestPixel(int32_t x, int32_t y, int32_t at_x, int32_t at_y) const {
    return std::any_of(layers.begin(), layers.end(),
                       [&](const SpriteAnimation* l) { return l && l->PixelOpaqueAt(x, y, at_x, at_y); });
}

bool MountLayers::HitTestRect(int32_t x, int32_t y, int32_t at_x, int32_t at_y) const {
    return std::any_of(layers.begin(), layers.end(),
                       [&](const SpriteAnimation* l) { return l && Inside(l->FrameRect(at_x, at_y), x, y); });
}

int MountLayers::AddBounds(ScreenRect* rect, int own, int32_t x, int32_t y) const {
    bool any = own != 0;
    for (const SpriteAnimation* l : layers) {
        if (!l) continue;
        const ScreenRect r = l->FrameRect(x, y);
        // With no bounds yet, the first layer replaces the rectangle instead of growing it, since
        // its contents mean nothing. With own 0 and layers spanning 5 to 9 and 2 to 7, the result
        // spans 2 to 9.
        if (!any) {
            *rect = r;
            any = true;
            continue;
        }
        rect->left = std::min(rect->left, r.left);
        rect->top = std::min(rect->top, r.top);
        rect->right = std::max(rect->right, r.right);
        rect->bottom = std::max(rect->bottom, r.bottom);
    }
    return any ? 1 : 0;
}

bool MountLayers::IntersectsRect(const ScreenRect& rect, int32_t x, int32_t y) const {
    return std::any_of(layers.begin(), layers.end(),
                       [&](const SpriteAnimation* l) { return l && Overlaps(l->FrameRect(x, y), rect); });
}

void MountLayers::AddDirtyRects(DirtyRectSink* sink, int32_t x, int32_t y) const {
    if (!sink) return;
    for (const SpriteAnimation* l : layers)
        if (l) sink->Add(l->FrameRect(x, y));
}

void MountLayers::RefreshKel(const Kel* kel) {
    // Layers may share a kel, so the loop does not stop at the first match.
    for (SpriteAnimation* l : layers)
        if (l && l->GetKel() == kel) l->Refresh();
}

void MountLayers::AddHotspotOffset(int32_t* x, int32_t* y) const {
    const KelPlayer* body = KelPlayerOfAnimation(layers[0]);
    int32_t hx = 0, hy = 0;
    // Without a body or its hotspot the caller's point stays as it was.
    if (!body || !body->GetHotspot(&hx, &hy, kRiderHotspot, -1)) return;
    *x = WrapAdd(*x, hx);
    *y = WrapAdd(*y, hy);
}

}  // namespace qorse
