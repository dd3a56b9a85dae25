#pragma once
// KelPlayer: plays one Kel. It keeps the current action (logical sequence), view direction and
// frame, steps the frame once per call by the sequence's kind, and draws the current frame
// onto the back buffer or onto any page, with its registration point at a given position:
// plain, dimmed, shadowed, outlined, recoloured through an effect palette, or blended through
// another player's frame used as a mask. Every map object draws through one, and so do the
// flags, the cursor, the auras and the kel players that scripts keep in the graphic pool.
//
// Where the current frame lies is cached as indices into the kel's file, together with the
// kel's generation number. A kel that was reloaded or unloaded since is noticed at the next
// use and the indices are looked up again (as `Refresh` would), so a forgotten refresh costs a
// lookup, never a read of a freed file. A player whose Kel object itself was destroyed becomes
// a blank player. Frames of encoded kels are decoded into the player's own frame surface only
// when the frame or its mirroring changed.
//
// Players are small and frequent: freed ones are kept in a free list and reused.
//
// Main thread only. Drawing to the screen goes through a KelScreen (the display's), whose
// switches the caller sets around a drawing pass.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "graphics/dirty_rects.h"
#include "graphics/effect_palette.h"
#include "graphics/graphic_page.h"
#include "graphics/kel.h"
#include "graphics/kel_screen.h"

namespace qorse {

// Live bytes of the memory statistics ("KelPlayer"): the original's 64 per player, plus each
// frame surface while it exists.
inline constexpr int32_t kKelPlayerRecordSize = 64;
namespace live_bytes {
inline int64_t kel_player = 0;
}  // namespace live_bytes

// DrawToScreen blit kinds.
inline constexpr int32_t kKelBlitDimmed = 1;
inline constexpr int32_t kKelBlitNormal = 2;
inline constexpr int32_t kKelBlitShadowOnly = 3;

// The map view's height: what "map view only" drawing is cut to.
inline constexpr int32_t kKelMapViewHeight = 384;

// The current frame's pixels: width x height palette indices, rows `width` bytes apart.
struct KelFrameImage {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

class KelPlayer {
public:
    // From the free list when it holds a player, else a new allocation.
    static void* operator new(std::size_t size);
    // The same, null when no memory.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    // Back to the free list.
    static void operator delete(void* block, std::size_t size);
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    // Players waiting in the free list.
    static int32_t FreeListSize();
    // Frees every player in the free list (at exit, and for tests).
    static void DrainFreeList();

    // A blank player (no kel).
    KelPlayer();
    explicit KelPlayer(const Kel* kel);
    virtual ~KelPlayer();
    KelPlayer(const KelPlayer&) = delete;
    KelPlayer& operator=(const KelPlayer&) = delete;

    // ---- state ----
    void Reset();
    int SetKel(const Kel* kel);
    // Each returns the end flag of the step it makes (0 without a loaded kel).
    int SetAction(int32_t action);
    // A denominator below 1 is refused (0, nothing changes).
    int SetDirection(int32_t numerator, int32_t denominator);
    // f: map direction 0..7, 0 north, clockwise; the map's rotation index (KelScreen) is
    // added.
    int SetFacing(int32_t facing, int32_t rotation);
    // Frame n modulo the frame count is shown.
    int SetFrame(int32_t n);
    // The step: the next frame, wrapping or holding by the sequence's kind.
    int NextFrame();
    // Frame n is shown when it exists (frame n - 1, then one step); beyond the last the
    // sequence's wrap or hold applies.
    int ShowFrame(int32_t n);
    int Animate() { return NextFrame(); }
    // Takes action, frame and facing of the other player; 1 when its frame exists here.
    int CopyState(const KelPlayer& other);
    // Looks the current frame up again (after the kel was reloaded); 0 without a kel.
    int Refresh();
    // The kel's pixel table tinted toward reference palette n; none for percent <= 0.
    void SetReferencePalette(const ReferencePalettes* table, int32_t n, int32_t percent);
    // The frame surface (of an encoded kel) for the kel's largest frame; the cached frame is
    // forgotten.
    void CreateFrameSurface();
    void ReleaseFrameSurface();

    // ---- queries ----
    int32_t GetFrameCount() const;
    int32_t GetDirectionCount() const;
    int32_t GetDirectionIndex(int32_t numerator, int32_t denominator) const;
    // From the drawing point to the frame's top-left pixel; (0, 0) without a frame.
    void GetRegistrationOffset(int32_t* x, int32_t* y) const;
    // The frame's rectangle drawn at (x, y); right and bottom one past the last pixel.
    void GetRect(DirtyRect* out, int32_t x, int32_t y) const;
    // Hotspot `id` of frame `frame` (< 0: the current one); id 0 is the current frame's
    // registration offset.
    int GetHotspot(int32_t* x, int32_t* y, int32_t id, int32_t frame) const;
    // The palette index at that place of the frame, -1 outside it or without one.
    int32_t GetPixel(int32_t column, int32_t row) const;
    int HitTest(int32_t screen_x, int32_t screen_y, int32_t drawn_x, int32_t drawn_y) const;
    int PointInRect(int32_t px, int32_t py, int32_t drawn_x, int32_t drawn_y) const;
    // The frame drawn at (x, y) lies wholly under the screen's cover list.
    int IsCovered(const KelScreen& screen, int32_t x, int32_t y) const;

    // ---- drawing ----
    // Onto the back buffer with the registration point at (x, y); 1 drawn or attempted, 0
    // nothing to draw. outline -1: none.
    int DrawToScreen(KelScreen& screen, int32_t x, int32_t y, int32_t outline, bool map_view_only,
                     int32_t kind);
    // The frame's top-left corner at (x, y) of any page; no dirty rectangles.
    int Draw(GraphicPage& page, int32_t x, int32_t y, int32_t outline, int32_t margin);
    // This frame blended through the mask player's frame.
    int DrawMasked(KelScreen& screen, const KelPlayer& mask, int32_t x, int32_t y,
                   int32_t outline, bool map_view_only, int32_t bank);
    // The decoded current frame, or nothing. Valid until the next call on any player of a kel
    // of the same engine (it may lie in the engine's frame buffer).
    std::optional<KelFrameImage> GetFrameSurface() const;
    // The current frame copied onto the engine's mask page, as a doodad of it; null when none.
    const Doodad* GetFrameDoodad() const;

    // ---- fields ----
    const Kel* kel() const { return kel_; }
    int32_t action() const { return action_; }
    int32_t facing() const { return facing_; }
    int32_t frame() const { return frame_; }
    int32_t numerator() const { return numerator_; }
    int32_t denominator() const { return denominator_; }
    bool mirror() const { return (mirror_ & 1) != 0; }
    uint8_t changed() const { return changed_; }
    bool has_frame() const;
    const uint16_t* effect_palette() const { return effect_.palette(); }
    bool has_frame_surface() const { return surface_ != nullptr; }

private:
    struct CachedFrame {
        uint32_t generation = 0;
        uint32_t data_offset = 0;
        bool mirror = false;
    };

    bool KelLoaded() const;
    // Notices a reloaded, unloaded or destroyed kel.
    void Revalidate() const;
    void Detach() const;
    void ResolveSequence() const;
    void ResolveDirection() const;
    void ResolveFrame() const;
    void ResolveAll() const;
    const KelFrame* FrameRecord() const;
    // GetDirectionIndex without looking at the kel's generation (used while resolving).
    int32_t DirectionIndex(int32_t numerator, int32_t denominator) const;
    uint16_t* DrawPalette() const;
    // A page over the current frame image, or false when there is nothing to show.
    bool FramePage(GraphicPage* page) const;

    int32_t action_ = 0;
    int32_t facing_ = 0;
    int32_t frame_ = 0;
    int32_t numerator_ = 0;
    int32_t denominator_ = 8;
    // The records, as indices resolved for records_generation_: the stored sequence of the
    // action (-1 none), the stored direction within it, and the frame.
    mutable int32_t sequence_ = -1;
    mutable std::optional<int32_t> direction_;
    mutable std::optional<KelFrameRef> frame_ref_;
    mutable uint32_t records_generation_ = 0;
    mutable int32_t mirror_ = 0;
    mutable uint8_t changed_ = 0;
    EffectPalette effect_;
    mutable std::unique_ptr<uint8_t[]> surface_;
    mutable int32_t surface_width_ = 0;
    mutable int32_t surface_height_ = 0;
    mutable std::optional<CachedFrame> cached_;
    mutable const Kel* kel_ = nullptr;
    mutable KelWatch watch_;
};

}  // namespace qorse
