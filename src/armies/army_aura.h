#pragma once
// The aura an army carries: up to four players of its aura type's kels, drawn around the
// army's figure (layers 2 and 3 under it, layer 2 through layer 3 as its mask; layers 0 and
// 1 over it), anchored at a hotspot of the figure's current frame, with the type's looping
// sound. A one-shot aura (a hit, a reaction) clears itself after one pass of its animation
// and asks the army to show its standing aura again. Auras are local graphics and sound:
// nothing here feeds a replicated rule, and nothing is saved.
//
// Like the mount layers, the players are owned by whoever `Clear`s them: a shallow copy of
// the army shares them, and only one of the two frees them.

#include <array>
#include <cstdint>

#include "world/sprite_animation.h"

namespace qorse {

class AuraTypeTable;
class SoundService;
class SpriteGraphics;
struct UnitGraphicsHost;

inline constexpr uint32_t kAuraOneShot = 0x1;
inline constexpr uint32_t kAuraFinished = 0x2;
inline constexpr uint32_t kAuraUnderDrawn = 0x4;
inline constexpr uint32_t kAuraOverDrawn = 0x8;
// An aura's looping sound plays for this requester plus the owner's sound base.
inline constexpr int32_t kAuraSoundRequester = 2000;

// Where an aura finds its types, kels and sound.
struct AuraHost {
    AuraTypeTable* types = nullptr;
    const UnitGraphicsHost* graphics_host = nullptr;
    SpriteGraphics* graphics = nullptr;
    SoundService* sound = nullptr;
};

struct ArmyAura {
    static constexpr int kLayers = 4;

    int32_t owner_data = 0;
    int32_t hotspot = 0;  // on the owner's current frame; 0 its registration point
    int32_t type = -1;
    int32_t sound_handle = -1;
    std::array<SpriteAnimation*, kLayers> layers{};
    uint32_t flags = 0;

    bool IsShowing() const;
    // The players are deleted and the sound stops.
    void Clear(SoundService* sound);
    // A type the table holds: its layers play its kels (a layer without a kel is freed), the
    // owner data and the type's hotspot are taken and, for a sound base of 0 or more, the
    // type's looping sound starts. Any other type (-1 included) clears the aura.
    void SetType(const AuraHost& host, int32_t type, int32_t owner_data, int32_t sound_base);
    // Action 0 anchors at hotspot 4, action 1 at hotspot 2, the others at the type's own;
    // the one-shot and finished flags go.
    void SetAction(const AuraHost& host, int32_t action);
    void SetFrame(int32_t n);
    void SetFacing(int32_t facing);
    void StartSound(const AuraHost& host, int32_t sound_base);
    void StopSound(SoundService* sound);
    // One frame on, only for an aura drawn in the last pass; a one-shot aura whose first
    // layer of a pair came round to frame 0 is finished and cleared.
    void Animate(SoundService* sound);
    // The pairs around the owner's figure drawn at (x, y); `draw` false only forgets that
    // they were drawn (the owner is not drawn normally).
    void DrawUnder(const SpriteAnimation* owner, int32_t x, int32_t y, bool draw);
    void DrawOver(const SpriteAnimation* owner, int32_t x, int32_t y, bool draw);
    bool IntersectsRect(const ScreenRect& rect, const SpriteAnimation* owner, int32_t x, int32_t y) const;
    void AddDirtyRects(DirtyRectSink* sink, const SpriteAnimation* owner, int32_t x, int32_t y) const;
    void RefreshKel(const Kel* kel);

private:
    bool Anchor(const SpriteAnimation* owner, int32_t* x, int32_t* y) const;
    void DrawPair(size_t image, const SpriteAnimation* owner, int32_t x, int32_t y);
};

}  // namespace qorse
