/*
 * A player holds a place in a kel's animation (action, direction, frame number) and turns it into
 * pixels on a page. The setters store what was asked, resolve it to a stored sequence, direction
 * and frame record, and pass through NextFrame, which applies the end-of-sequence rules. Public
 * calls start with Revalidate, which compares the kel's watch and generation with the player's and
 * detaches or refreshes the player when the kel has gone or been reloaded. Drawing takes the image
 * from GetFrameSurface, wraps it in a page, locks the display's back buffer and draws through the
 * screen's clip list if there is one. Players with no surface of their own, and mirrored raw
 * frames, share the engine's buffers, so such an image lasts only until the next one is made.
 */
#include "graphics/kel_player.h"

#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "graphics/display.h"
#include "graphics/font.h"
#include "graphics/kel_engine.h"

namespace qorse {

namespace {

// ---------------------------------------------------------------- the free list

// Blocks of players that were deleted, newest last: the class's free list, the process's as
// every pooled record class's free list is (the App empties it at shutdown); it holds no
// player's state. The list may be destroyed before the last
// player is (players held by other objects that live until exit): from then on a deleted
// player's block is freed at once, which the flag, a plain global, can still tell.
bool g_free_list_closed = false;

// Holds raw storage whose players have already been destroyed, so the blocks are given back with
// the plain global operator delete and no destructor runs.
struct FreeList {
    std::vector<void*> blocks;
    ~FreeList() {
        for (void* b : blocks) ::operator delete(b);
        blocks.clear();
        // Raised last, once the blocks are gone; operator new and operator delete test it before
        // they touch the list again.
        g_free_list_closed = true;
    }
};

FreeList& TheFreeList() {
    // Built at the first call and destroyed at process exit, so callers test g_free_list_closed
    // first; using the list after its destruction would be undefined.
    static FreeList list;
    return list;
}

// ---------------------------------------------------------------- lent buffers

// The engine's frame buffer grown to `bytes`; null when no memory.
uint8_t* FrameBufferFor(KelEngine& engine, size_t bytes) {
    std::vector<uint8_t>& b = engine.player_frame_buffer;
    // The buffer grows and is not shrunk here. Growing may move it, and the next frame decoded
    // into it overwrites it, so a pointer from an earlier call must not be kept.
    if (b.size() < bytes) {
        try {
            b.resize(bytes);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return b.data();
}

void ReverseRows(uint8_t* pixels, int32_t width, int32_t height) {
    for (int32_t r = 0; r < height; ++r) {
        // Rows lie one after the other with no padding, so the width is also the step from one row
        // to the next.
        uint8_t* row = pixels + static_cast<size_t>(r) * static_cast<size_t>(width);
        std::reverse(row, row + width);
    }
}

// The back buffer for the life of a drawing: unlocked on every way out.
class BackBufferLock {
public:
    explicit BackBufferLock(Display* display) : display_(display) {
        if (display_) page_ = display_->LockBackBuffer();
    }
    ~BackBufferLock() {
        // Tests page_ itself rather than page(): a page that was locked but has no pixels reads as
        // null through page() and must still be unlocked.
        if (page_) display_->UnlockBackBuffer(page_);
    }
    BackBufferLock(const BackBufferLock&) = delete;
    BackBufferLock& operator=(const BackBufferLock&) = delete;

    Display* display() const { return display_; }
    GraphicPage* page() const { return page_ && page_->m_ptr ? page_ : nullptr; }

private:
    Display* display_ = nullptr;
    GraphicPage* page_ = nullptr;
};

int32_t TestFlags(const Display* display) { return display ? display->DirtyRectTestFlags : 0; }

// The intersection of two inclusive rectangles; false when it is empty.
bool Intersect(const DirtyRect& a, const DirtyRect& b, DirtyRect* out) {
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    // The edges are inclusive, so rectangles that share one column still meet: 0..5 and 5..9 give
    // 5..5, which is one pixel wide.
    return out->left <= out->right && out->top <= out->bottom;
}

// Positions far off any page are brought nearer: what is drawn or hit there is the same (no
// frame is that large), and sums of positions and offsets cannot overflow.
constexpr int32_t kFarAway = 1 << 28;
int32_t Near(int32_t v) { return std::clamp(v, -kFarAway, kFarAway); }

int32_t AddWrapped(int32_t a, int32_t b) {
    // Signed overflow is undefined in C++, so the sum is made unsigned and wraps: INT32_MAX plus 1
    // becomes INT32_MIN. Frame numbers come from callers and may have any value.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The page that "map view only" drawing goes to: the back buffer cut to the map view.
bool ScreenTarget(const GraphicPage& back, bool map_view_only, GraphicPage* target) {
    // SetSubPage is given inclusive edges, hence the minus 1. The smaller of the two heights is
    // taken, so a page shorter than the map view is not overrun.
    const int32_t bottom = map_view_only ? std::min(back.height, kKelMapViewHeight) - 1 : back.height - 1;
    target->SetSubPage(back, 0, 0, back.width - 1, bottom);
    return target->m_ptr != nullptr;
}

// The copy of step 5 of DrawToScreen.
void DrawByKind(GraphicPage& target, const Doodad& d, int32_t x, int32_t y, int32_t kind,
                int32_t shadow) {
    // A negative shadow index means the kel has no shadow colour, and the plain routine is used.
    // An unknown kind draws nothing.
    switch (kind) {
        case kKelBlitDimmed:
            if (shadow < 0) target.DrawDoodadDimmed(d, x, y, 0);
            else target.DrawDoodadDimmedShadowed(d, x, y, 0, shadow);
            break;
        case kKelBlitNormal:
            if (shadow < 0) target.DrawDoodadTransparent(d, x, y, 0);
            else target.DrawDoodadShadowed(d, x, y, 0, shadow);
            break;
        case kKelBlitShadowOnly:
            target.DrawShadow(d, x, y, 0);
            break;
        default:
            break;
    }
}

// A frame's way onto the screen page. With a clip list, only its pieces of `area` are drawn,
// each through a window of its own; without one, the whole is drawn and `dirty` reported.
// `draw(page, dx, dy)` draws onto `page` with the screen's origin moved by (dx, dy).
template <class DrawFn>
void DrawThroughClipList(GraphicPage& target, const KelScreen& screen, const DirtyRect& area,
                         DirtyRect dirty, uint16_t clip_flash, DrawFn draw) {
    Display* display = screen.display;
    if (screen.SpriteClipList) {
        const DirtyRect on_page{0, 0, target.width - 1, target.height - 1};
        for (const DirtyRect& r : screen.SpriteClipList->Rects()) {
            DirtyRect piece, cut;
            // The piece is cut to the frame's area and then to the page, because a clip rectangle
            // may reach past the target's edges.
            if (!Intersect(r, area, &piece) || !Intersect(piece, on_page, &cut)) continue;
            GraphicPage window;
            window.SetSubPage(target, cut.left, cut.top, cut.right, cut.bottom);
            if (!window.m_ptr) continue;
            // The window's origin is the corner of the cut, so the drawing is moved back by that
            // much. With area 90..120 and a clip rectangle from 100, the cut starts at 100, the
            // shift is -100 and the frame's left edge lands at -10 in the window, where the window
            // crops it.
            draw(window, -cut.left, -cut.top);
            if (TestFlags(display) & 0x10)
                display->FlashRect(cut.left, cut.top, cut.right, cut.bottom, clip_flash);
        }
        // Clipped drawing ends here without reporting a dirty rectangle; Invalidate belongs to the
        // unclipped path below.
        return;
    }
    draw(target, 0, 0);
    dirty.bottom = std::min(dirty.bottom, target.height);
    if (screen.KelInvalidate) screen.Invalidate(dirty.left, dirty.top, dirty.right, dirty.bottom);
    if (TestFlags(display) & 0x02)
        display->FlashRect(dirty.left, dirty.top, dirty.right, dirty.bottom, 0xAAAA);
}

}  // namespace

void KelScreen::AttachDisplay(Display* d) {
    display = d;
    // The cover list belongs to the display and is only pointed at, so the display must outlive
    // this use of it or be detached with a null pointer first.
    SpriteCoverList = d ? &d->SpriteCoverList() : nullptr;
    // A clip list set earlier is dropped, so a caller that wants clipping sets it after attaching
    // the display.
    SpriteClipList = nullptr;
}

int32_t KelScreen::RotationIndex() const { return map_view ? map_view->RotationIndex() : 0; }

void KelScreen::Invalidate(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    // The map view, when there is one, takes the rectangle instead of the display's screen list.
    // With neither, the call does nothing.
    if (map_view) {
        map_view->InvalidateScreenRect(left, top, right, bottom);
        return;
    }
    if (display) display->ScreenList().Add(left, top, right, bottom);
}

// ---------------------------------------------------------------- storage

void* KelPlayer::operator new(std::size_t size) {
    // The size test keeps a larger derived class away from blocks made for exactly one KelPlayer.
    // operator delete makes the same test, so the list holds blocks of one size.
    if (size == sizeof(KelPlayer) && !g_free_list_closed) {
        std::vector<void*>& blocks = TheFreeList().blocks;
        if (!blocks.empty()) {
            // The newest block is taken first, which makes taking and returning a block work at
            // the vector's end without moving the others.
            void* block = blocks.back();
            blocks.pop_back();
            return block;
        }
    }
    return ::operator new(size);
}

void* KelPlayer::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void KelPlayer::operator delete(void* block, const std::nothrow_t&) noexcept {
    // Only reached when a constructor throws, which these do not.
    ::operator delete(block);
}

void KelPlayer::operator delete(void* block, std::size_t size) {
    if (!block) return;
    if (size == sizeof(KelPlayer) && !g_free_list_closed) {
        // push_back may need memory, and an exception leaving an operator delete would end the
        // process, so it is caught here and the block goes to the heap.
        try {
            TheFreeList().blocks.push_back(block);
            return;
        } catch (const std::bad_alloc&) {
            // No room to keep it: it is simply freed.
        }
    }
    ::operator delete(block);
}

int32_t KelPlayer::FreeListSize() {
    return g_free_list_closed ? 0 : static_cast<int32_t>(TheFreeList().blocks.size());
}

void KelPlayer::DrainFreeList() {
    if (g_free_list_closed) return;
    std::vector<void*>& blocks = TheFreeList().blocks;
    // Only idle blocks are freed. Living players keep theirs, and these come back to the list when
    // the players are deleted.
    for (void* b : blocks) ::operator delete(b);
    blocks.clear();
}

KelPlayer::KelPlayer() {
    // The count uses the fixed kKelPlayerRecordSize and not sizeof(KelPlayer). The destructor
    // takes off the same figure, so the two must change together.
    live_bytes::kel_player += kKelPlayerRecordSize;
    Reset();
    SetAction(0);
}

KelPlayer::KelPlayer(const Kel* kel) {
    live_bytes::kel_player += kKelPlayerRecordSize;
    SetKel(kel);
}

KelPlayer::~KelPlayer() {
    live_bytes::kel_player -= kKelPlayerRecordSize;
    // Called explicitly because it also takes the surface's bytes off the live count; freeing the
    // memory alone would leave the count too high.
    ReleaseFrameSurface();
    effect_.Release();
}

// ---------------------------------------------------------------- state

void KelPlayer::Reset() {
    // The surface and the effect palette are left alone: the surface's size is still needed to
    // correct the byte count when it is released. A sequence_ of -1 means that nothing is
    // resolved.
    kel_ = nullptr;
    watch_ = KelWatch();
    action_ = facing_ = frame_ = numerator_ = 0;
    denominator_ = 8;
    mirror_ = 0;
    sequence_ = -1;
    direction_.reset();
    frame_ref_.reset();
    changed_ = 0;
    cached_.reset();
    records_generation_ = 0;
}

bool KelPlayer::KelLoaded() const { return kel_ && kel_->loaded(); }

void KelPlayer::Revalidate() const {
    if (!kel_) return;
    // The watch is asked before kel_ is followed, because the kel may already be destroyed and the
    // pointer would then dangle.
    if (!watch_.alive()) {
        Detach();
        return;
    }
    // Refresh records the new generation through ResolveAll, so the next call returns here and a
    // reload is dealt with once.
    if (kel_->generation() == records_generation_) return;
    // The kel was reloaded or unloaded under the player: what Refresh does.
    const_cast<KelPlayer*>(this)->Refresh();
}

// Const so that queries can call it when they find the kel gone. The action, direction and frame
// number are lost too, and the player then behaves like one that was given no kel.
void KelPlayer::Detach() const {
    auto* self = const_cast<KelPlayer*>(this);
    self->ReleaseFrameSurface();
    self->Reset();
}

void KelPlayer::ResolveSequence() const {
    // GetSequence tells whether the kel has the action at all; StoredSequence then gives its index
    // in the file, which the direction and frame count lookups use.
    sequence_ = KelLoaded() && kel_->GetSequence(action_) ? kel_->StoredSequence(action_) : -1;
}

void KelPlayer::ResolveDirection() const {
    direction_.reset();
    if (!KelLoaded() || sequence_ < 0) return;
    const int32_t d = DirectionIndex(numerator_, denominator_);
    // The lookup gives a stored direction and whether it has to be shown mirrored. When nothing is
    // found, direction_ stays empty, GetFrameCount gives 0 and mirror_ keeps its last value.
    if (auto folded = kel_->file()->LookupDirection(sequence_, d)) {
        direction_ = folded->first;
        mirror_ = folded->second ? 1 : 0;
    }
}

void KelPlayer::ResolveFrame() const {
    frame_ref_.reset();
    if (!KelLoaded()) return;
    // This lookup starts from the logical action and direction, not from sequence_ and direction_.
    // When it finds a frame, that frame's mirror flag replaces the one set by ResolveDirection.
    frame_ref_ = kel_->Lookup(action_, DirectionIndex(numerator_, denominator_), frame_);
    if (frame_ref_) mirror_ = frame_ref_->mirror ? 1 : 0;
}

void KelPlayer::ResolveAll() const {
    if (kel_) records_generation_ = kel_->generation();
    // The order matters: ResolveDirection reads sequence_, so the sequence has to be resolved
    // first.
    ResolveSequence();
    ResolveDirection();
    ResolveFrame();
}

const KelFrame* KelPlayer::FrameRecord() const {
    if (!frame_ref_ || !KelLoaded()) return nullptr;
    const auto frames = kel_->file()->frames();
    // The index is checked against the file's present frame list, so an index beyond it gives no
    // record instead of a read past the end.
    return frame_ref_->index < frames.size() ? &frames[frame_ref_->index] : nullptr;
}

bool KelPlayer::has_frame() const {
    Revalidate();
    return FrameRecord() != nullptr;
}

int KelPlayer::SetKel(const Kel* kel) {
    Reset();
    kel_ = kel;
    if (kel) {
        watch_ = kel->Watch();
        // Noted before SetAction, whose Revalidate would otherwise see a different generation and
        // run a full Refresh in the middle of the setup.
        records_generation_ = kel->generation();
    }
    frame_ = 0;
    facing_ = 0;
    SetAction(0);
    CreateFrameSurface();
    return 1;
}

// Moves one step on and returns 1 when that step reached the sequence's end, otherwise 0. The
// setters use it too: they put frame_ one before the wanted number and let it step onto it.
int KelPlayer::NextFrame() {
    Revalidate();
    if (!KelLoaded()) {
        frame_ref_.reset();
        frame_ = 0;
        return 0;
    }
    const KelSequence* sequence = kel_->GetSequence(action_);
    // An action the kel lacks leaves the frame number as it was.
    if (!sequence) return 0;
    const int32_t count = GetFrameCount();
    const int32_t old = frame_;
    frame_ = AddWrapped(old, 1);
    int end = 0;
    switch (sequence->kind) {
        case kKelPlayOnceHold:
        case kKelPlayOnceDone:
            // A finished sequence holds its last frame and reports the end at every step.
            if (frame_ == count) {
                frame_ = count - 1;
                end = 1;
            }
            break;
        case kKelLoop:
        case kKelChain:
        case kKelPingPong:
            // With 3 frames, a loop steps from 2 to 3, goes back to 0 and reports the end. A
            // ping-pong of 3 stored frames counts 5 steps, so it starts again after step 4.
            if (frame_ >= count) {
                frame_ = 0;
                end = 1;
            }
            break;
        default:
            break;
    }
    const std::optional<KelFrameRef> before = frame_ref_;
    ResolveFrame();
    // Bit 0 of changed_ asks for a redraw, and the drawing methods clear it. A finished sequence
    // holding its last frame changes neither the number nor the record, so it does not ask again.
    if (frame_ != old || frame_ref_ != before) changed_ |= 1;
    return end;
}

int KelPlayer::ShowFrame(int32_t n) {
    Revalidate();
    // Unlike SetFrame, the number is not reduced first, so the sequence's end rule decides: in a
    // loop of 4 frames, asking for 4 shows 0 and returns 1.
    frame_ = AddWrapped(n, -1);
    return NextFrame();
}

int KelPlayer::SetAction(int32_t action) {
    Revalidate();
    // Stored before the load test, so an action set while the kel is unloaded is resolved by
    // Refresh once the kel has a file.
    action_ = action;
    if (!KelLoaded()) return 0;
    ResolveSequence();
    ResolveDirection();
    // One back and one forward keeps the frame number but puts it under the new sequence's end
    // rule: frame 7 goes to 6 and back to 7, and in a loop of 4 frames it becomes 0. The direction
    // must be resolved by now, since NextFrame counts its frames.
    frame_ = AddWrapped(frame_, -1);
    return NextFrame();
}

int KelPlayer::SetDirection(int32_t numerator, int32_t denominator) {
    // A fraction of a turn with no parts cannot name a direction.
    if (denominator < 1) return 0;
    Revalidate();
    // The fraction is kept even without a loaded kel, for the same reason as the action in
    // SetAction.
    numerator_ = numerator;
    denominator_ = denominator;
    if (!KelLoaded()) return 0;
    ResolveDirection();
    frame_ = AddWrapped(frame_, -1);
    return NextFrame();
}

int KelPlayer::SetFacing(int32_t facing, int32_t rotation) {
    // The sum is made in 64 bits so that large arguments cannot overflow. Facing 6 with rotation 3
    // gives 9 % 8 = 1, and the direction asked for is then 2 eighths of a turn.
    facing_ = static_cast<int32_t>((int64_t{facing} + rotation) % 8);
    return SetDirection((facing_ + 1) % 8, 8);
}

int KelPlayer::SetFrame(int32_t n) {
    Revalidate();
    if (!KelLoaded()) {
        frame_ref_.reset();
        frame_ = 0;
        return 0;
    }
    const int32_t count = GetFrameCount();
    // NextFrame adds the 1 taken off here: with 5 frames, 7 % 5 - 1 = 1 steps to frame 2. Counts
    // of 0 and 1 take the other branch, which also avoids a remainder by zero.
    frame_ = count > 1 ? n % count - 1 : -1;
    return NextFrame();
}

int KelPlayer::CopyState(const KelPlayer& other) {
    Revalidate();
    if (!KelLoaded()) {
        frame_ref_.reset();
        frame_ = 0;
        return 0;
    }
    const int32_t count = GetFrameCount();
    // The action, frame number and facing are copied; the kel and the direction's fraction stay
    // this player's own, so the frame is looked up in its own kel. On failure the action and
    // facing have still been taken over.
    action_ = other.action_;
    frame_ = other.frame_;
    facing_ = other.facing_;
    if (frame_ >= 0 && frame_ < count) {
        ResolveAll();
        return 1;
    }
    frame_ref_.reset();
    frame_ = 0;
    return 0;
}

int KelPlayer::Refresh() {
    if (!kel_) return 0;
    if (!watch_.alive()) {
        Detach();
        return 0;
    }
    // The new file may have another largest frame or be raw, so the surface is made anew before
    // the frame is looked up.
    CreateFrameSurface();
    ResolveAll();
    // Set even if the same frame number is found again, because its pixels may differ after a
    // reload.
    changed_ |= 1;
    return 1;
}

void KelPlayer::SetReferencePalette(const ReferencePalettes* table, int32_t n, int32_t percent) {
    Revalidate();
    // Without a kel or its pixel table there is nothing to derive the effect from, and the effect
    // set before stays in force.
    if (!kel_ || !kel_->pixel_table()) return;
    effect_.SetReference(kel_->pixel_table(), table, n, percent);
}

void KelPlayer::CreateFrameSurface() {
    if (!KelLoaded()) return;
    ReleaseFrameSurface();
    const KelFile& file = *kel_->file();
    // Raw frames can be read straight from the file, so only files that need decoding get a
    // surface. It has the file's largest width and height, so that one allocation serves its
    // frames: 64 by 48 takes 3072 bytes.
    if (!file.raw() && file.max_width() > 0 && file.max_height() > 0) {
        const size_t bytes = static_cast<size_t>(file.max_width()) * static_cast<size_t>(file.max_height());
        // If there is no memory the player goes on without a surface, and GetFrameSurface falls
        // back to the engine's shared buffer.
        surface_.reset(new (std::nothrow) uint8_t[bytes]());
        if (surface_) {
            surface_width_ = file.max_width();
            surface_height_ = file.max_height();
            live_bytes::kel_player += static_cast<int64_t>(bytes);
        }
    }
    cached_.reset();
}

void KelPlayer::ReleaseFrameSurface() {
    if (surface_) {
        // The size is read here to correct the byte count, so it may be zeroed only afterwards.
        live_bytes::kel_player -= int64_t{surface_width_} * surface_height_;
        surface_.reset();
    }
    surface_width_ = surface_height_ = 0;
    cached_.reset();
}

// ---------------------------------------------------------------- queries

int32_t KelPlayer::GetFrameCount() const {
    Revalidate();
    if (!KelLoaded() || sequence_ < 0 || !direction_) return 0;
    const KelFile& file = *kel_->file();
    const KelDirection* d = file.direction(sequence_, *direction_);
    const KelSequence* s = file.sequence(sequence_);
    if (!d || !s) return 0;
    const int32_t f = d->frame_count;
    // A ping-pong plays its frames forward and back with the turning frame counted once: 3 stored
    // frames give 5 steps. The test for f > 0 keeps an empty direction at 0 instead of -1.
    return s->kind == kKelPingPong && f > 0 ? 2 * f - 1 : f;
}

int32_t KelPlayer::GetDirectionCount() const {
    Revalidate();
    return kel_ ? kel_->GetDirectionCount(action_) : 0;
}

int32_t KelPlayer::GetDirectionIndex(int32_t numerator, int32_t denominator) const {
    // DirectionIndex itself does not revalidate, because the Resolve methods call it while a
    // Refresh is under way.
    Revalidate();
    return DirectionIndex(numerator, denominator);
}

int32_t KelPlayer::DirectionIndex(int32_t numerator, int32_t denominator) const {
    if (denominator < 1) return 0;
    const int64_t count = kel_ ? kel_->GetDirectionCount(action_) : 0;
    // Scales the fraction of a turn to the action's own number of directions, rounded to the
    // nearest. With 4 directions, 7/8 gives (28 + 4) / 8 = 4, which is not below the count and
    // wraps to 0. The products are 64 bits wide, so they cannot overflow.
    const int64_t c = (int64_t{numerator} * count + denominator / 2) / denominator;
    const int64_t index = c < count ? c : c - count;
    return static_cast<int32_t>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX));
}

void KelPlayer::GetRegistrationOffset(int32_t* x, int32_t* y) const {
    Revalidate();
    const KelFrame* f = FrameRecord();
    if (!f) {
        *x = *y = 0;
        return;
    }
    // The result leads from the drawing position to the frame's top left corner. Unmirrored, a
    // reg_x of 5 and a width of 20 give 5 - 10 = -5, so the frame starts 5 pixels left of the
    // position.
    const int32_t rx = f->reg_x, ry = f->reg_y, w = f->width, h = f->height;
    if (!mirror()) *x = rx - w / 2;
    else *x = -(rx + w / 2) - ((w % 2 == 0) ? 1 : 0);
    *y = ry - h / 2;
}

void KelPlayer::GetRect(DirtyRect* out, int32_t x, int32_t y) const {
    x = Near(x);
    y = Near(y);
    Revalidate();
    const KelFrame* f = FrameRecord();
    if (!f) {
        *out = DirtyRect{x, 0, x, 0};
        return;
    }
    int32_t ox, oy;
    GetRegistrationOffset(&ox, &oy);
    out->left = x + ox;
    out->top = y + oy;
    // Right and bottom are one past the last pixel, unlike the inclusive rectangles used for
    // drawing and clipping.
    out->right = out->left + f->width;
    out->bottom = out->top + f->height;
}

int KelPlayer::GetHotspot(int32_t* x, int32_t* y, int32_t id, int32_t frame) const {
    Revalidate();
    if (!KelLoaded()) return 0;
    const KelFile& file = *kel_->file();
    const KelFrame* record = nullptr;
    bool mirrored = false;
    // A negative frame means the one now shown; otherwise the number is looked up under the
    // current action and direction, with that frame's own mirror flag. When the method returns 0,
    // x and y are left untouched.
    if (frame < 0) {
        record = FrameRecord();
        mirrored = mirror();
    } else if (auto ref = kel_->Lookup(action_, DirectionIndex(numerator_, denominator_), frame)) {
        if (ref->index < file.frames().size()) record = &file.frames()[ref->index];
        mirrored = ref->mirror;
    }
    if (!record) return 0;
    if (id == 0) {
        // Whatever frame was asked, the registration offset is the current frame's.
        GetRegistrationOffset(x, y);
        return 1;
    }
    const std::optional<KelHotspot> h = file.FindHotspot(*record, id);
    if (!h) return 0;
    *x = mirrored ? -h->x : h->x;
    *y = h->y;
    return 1;
}

int32_t KelPlayer::GetPixel(int32_t column, int32_t row) const {
    const std::optional<KelFrameImage> image = GetFrameSurface();
    // -1 cannot be mistaken for a pixel, whose value is 0 to 255. The image is already mirrored if
    // need be, so the column counts from the left as shown.
    if (!image || column < 0 || row < 0 || column >= image->width || row >= image->height) return -1;
    return image->pixels[static_cast<size_t>(row) * static_cast<size_t>(image->width) +
                         static_cast<size_t>(column)];
}

int KelPlayer::HitTest(int32_t screen_x, int32_t screen_y, int32_t drawn_x, int32_t drawn_y) const {
    screen_x = Near(screen_x);
    screen_y = Near(screen_y);
    drawn_x = Near(drawn_x);
    drawn_y = Near(drawn_y);
    Revalidate();
    if (!FrameRecord()) return 0;
    int32_t ox, oy;
    GetRegistrationOffset(&ox, &oy);
    // Turns the screen point into a column and row of the frame: drawn at 100 with an offset of
    // -5, screen column 97 is column 2. Both -1, outside the frame, and index 0 count as a miss.
    return GetPixel(screen_x - (drawn_x + ox), screen_y - (drawn_y + oy)) > 0 ? 1 : 0;
}

int KelPlayer::PointInRect(int32_t px, int32_t py, int32_t drawn_x, int32_t drawn_y) const {
    DirtyRect r;
    GetRect(&r, drawn_x, drawn_y);
    return px >= r.left && px < r.right && py >= r.top && py < r.bottom ? 1 : 0;
}

int KelPlayer::IsCovered(const KelScreen& screen, int32_t x, int32_t y) const {
    const DirtyRectList* cover = screen.SpriteCoverList;
    if (!cover || cover->count < 1) return 0;
    DirtyRect r;
    GetRect(&r, x, y);
    // The cover list takes inclusive edges, so the one-past-the-end right and bottom of GetRect
    // are moved back by 1.
    return cover->IsCovered(r.left, r.top, r.right - 1, r.bottom - 1) ? 1 : 0;
}

// ---------------------------------------------------------------- frame images

std::optional<KelFrameImage> KelPlayer::GetFrameSurface() const {
    Revalidate();
    if (!KelLoaded() || sequence_ < 0) return std::nullopt;
    const KelFrame* frame = FrameRecord();
    const KelEntry* entry = kel_->entry();
    // An empty frame shows nothing, whatever the surface held before.
    if (!frame || !entry || !entry->engine || frame->empty() || frame->width == 0 || frame->height == 0)
        return std::nullopt;
    const KelFile& file = *kel_->file();
    const int32_t w = frame->width, h = frame->height;
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h);
    const bool mirrored = mirror();
    if (!file.raw()) {
        uint8_t* target = nullptr;
        // A frame that does not fit the player's own surface, or a player without one, uses the
        // engine's buffer, which other players overwrite; that is why only the own surface is
        // cached.
        const bool own = surface_ && w <= surface_width_ && h <= surface_height_;
        if (own) {
            // The generation, the frame's place in the file and the mirror flag together name the
            // surface's contents. If all three match, the image is returned without decoding it
            // again.
            const CachedFrame now{kel_->generation(), frame->data_offset, mirrored};
            if (cached_ && cached_->generation == now.generation &&
                cached_->data_offset == now.data_offset && cached_->mirror == now.mirror)
                return KelFrameImage{surface_.get(), w, h};
            cached_ = now;
            target = surface_.get();
        } else {
            target = FrameBufferFor(*entry->engine, bytes);
            if (!target) return std::nullopt;
        }
        if (KelDecodeFrameToBuffer(*entry, *frame, std::span<uint8_t>(target, bytes), mirrored) !=
            KelDecodeStatus::kDecoded) {
            // A frame that cannot be decoded shows nothing, and is tried again next time.
            if (own) cached_.reset();
            return std::nullopt;
        }
        if (mirrored) ReverseRows(target, w, h);
        return KelFrameImage{target, w, h};
    }
    const std::span<const uint8_t> pixels = KelRawFramePixels(*entry, *frame);
    // Pixel data shorter than the frame's size gives no image, as the drawing would read past its
    // end.
    if (pixels.size() < bytes) return std::nullopt;
    if (!mirrored) {
        // Only ever read: the drawing routines take their sources through mutable pages.
        return KelFrameImage{const_cast<uint8_t*>(pixels.data()), w, h};
    }
    // The whole frame is copied, transparent pixels too, so nothing of an earlier frame shows
    // through.
    uint8_t* target = FrameBufferFor(*entry->engine, bytes);
    if (!target) return std::nullopt;
    std::copy_n(pixels.data(), bytes, target);
    // Mirroring is done in the copy because the file's pixels are shared by the kel's other users
    // and must stay as they are.
    ReverseRows(target, w, h);
    return KelFrameImage{target, w, h};
}

uint16_t* KelPlayer::DrawPalette() const {
    // The effect's palette, when there is one, takes the place of the kel's own pixel table.
    if (uint16_t* effect = effect_.palette()) return effect;
    return kel_ ? kel_->pixel_table() : nullptr;
}

bool KelPlayer::FramePage(GraphicPage* page) const {
    const std::optional<KelFrameImage> image = GetFrameSurface();
    if (!image || !image->pixels) return false;
    // The page borrows the pixels and does not copy them, so it may be used only until the surface
    // or shared buffer behind it is filled again or the kel is unloaded.
    page->m_ptr = image->pixels;
    page->width = image->width;
    page->height = image->height;
    page->pitch = image->width;
    page->palette = DrawPalette();
    page->flags = kPage8;
    return true;
}

const Doodad* KelPlayer::GetFrameDoodad() const {
    Revalidate();
    const KelFrame* frame = FrameRecord();
    KelEngine* engine = kel_ && kel_->entry() ? kel_->entry()->engine : nullptr;
    if (!frame || !engine) return nullptr;
    std::unique_ptr<GraphicPage>& mask = engine->player_mask_page;
    if (!mask) {
        mask.reset(new (std::nothrow) GraphicPage);
        if (!mask) return nullptr;
    }
    // The mask page is kept from call to call and made again only when the frame exceeds it in
    // width or height.
    if (!mask->m_ptr || mask->width < frame->width || mask->height < frame->height) {
        if (!mask->Create(frame->width, frame->height, false)) return nullptr;
    }
    mask->palette = kel_->pixel_table();
    GraphicPage source;
    if (!FramePage(&source)) return nullptr;
    // Copying the image to a page of its own frees the engine's frame buffer for the next image;
    // DrawMasked relies on this to hold two frames at once.
    mask->DrawDoodad(Doodad(&source, 0, 0, frame->width, frame->height), 0, 0);
    std::unique_ptr<Doodad>& d = engine->player_mask_doodad;
    if (!d) {
        d.reset(new (std::nothrow) Doodad);
        if (!d) return nullptr;
    }
    *d = Doodad(mask.get(), 0, 0, frame->width, frame->height);
    // The doodad belongs to the engine and is overwritten by the next call for a player of the
    // same engine, so a caller copies what it needs.
    return d.get();
}

// ---------------------------------------------------------------- drawing

int KelPlayer::DrawToScreen(KelScreen& screen, int32_t x, int32_t y, int32_t outline,
                            bool map_view_only, int32_t kind) {
    x = Near(x);
    y = Near(y);
    // A kel reloaded since the last use is looked up again first, so that the frame is
    // counted as drawn.
    Revalidate();
    // Cleared before the tests below, so a covered or missing frame also counts as dealt with and
    // does not ask for a redraw again.
    changed_ &= static_cast<uint8_t>(~1u);
    // Tested before the image is fetched, which spares decoding a frame that would be hidden
    // anyway.
    if (IsCovered(screen, x, y)) return 0;
    const KelFrame* frame = FrameRecord();
    if (!frame || !KelLoaded()) return 0;
    GraphicPage page;
    if (!FramePage(&page)) return 0;
    int32_t ox, oy;
    GetRegistrationOffset(&ox, &oy);
    const int32_t left = x + ox, top = y + oy, w = frame->width, h = frame->height;
    const Doodad d(&page, 0, 0, w, h);
    const int32_t shadow = kel_->shadow_index();
    const bool outlined = outline >= 0;

    // Locked only after the image is ready, and held until the method returns.
    BackBufferLock lock(screen.display);
    GraphicPage* back = lock.page();
    GraphicPage target;
    if (!back || !ScreenTarget(*back, map_view_only, &target)) return 1;
    // Inclusive edges: a frame 32 wide at 100 covers 100 to 131. An outline adds one pixel on
    // every side, giving 99 to 132.
    DirtyRect area{left, top, left + w - 1, top + h - 1};
    if (outlined) area = {left - 1, top - 1, left + w, top + h};
    DrawThroughClipList(target, screen, area, area, 0xAAAA,
                        [&](GraphicPage& on, int32_t dx, int32_t dy) {
                            DrawByKind(on, d, left + dx, top + dy, kind, shadow);
                            if (outlined)
                                on.DrawOutline(d, left + dx, top + dy, outline, 0, shadow, 1);
                        });
    if (screen.ShowRegistrationPoints & 1) {
        // The cross marks the drawing position itself, not the frame's corner. It goes straight
        // onto the target, past the clip list, and therefore reports its own rectangle.
        const int32_t white = NearestColour(target, 255, 255, 255);
        target.DrawLine(x - 5, y, x + 5, y, white);
        target.DrawLine(x, y - 5, x, y + 5, white);
        if (screen.KelInvalidate) screen.Invalidate(x - 5, y - 5, x + 5, y + 5);
    }
    return 1;
}

int KelPlayer::Draw(GraphicPage& on, int32_t x, int32_t y, int32_t outline, int32_t margin) {
    x = Near(x);
    y = Near(y);
    Revalidate();
    changed_ &= static_cast<uint8_t>(~1u);
    const KelFrame* frame = FrameRecord();
    if (!frame || !KelLoaded()) return 0;
    GraphicPage page;
    if (!FramePage(&page)) return 0;
    // Here x and y are the frame's top left corner: the registration offset is not applied, and
    // neither the cover list nor the clip list is consulted.
    const Doodad d(&page, 0, 0, frame->width, frame->height);
    const int32_t shadow = kel_->shadow_index();
    if (shadow < 0) on.DrawDoodadTransparent(d, x, y, 0);
    else on.DrawDoodadShadowed(d, x, y, 0, shadow);
    if (outline >= 0) on.DrawOutline(d, x, y, outline, 0, shadow, margin);
    return 1;
}

int KelPlayer::DrawMasked(KelScreen& screen, const KelPlayer& mask, int32_t x, int32_t y,
                          int32_t outline, bool map_view_only, int32_t bank) {
    x = Near(x);
    y = Near(y);
    Revalidate();
    changed_ &= static_cast<uint8_t>(~1u);
    if (IsCovered(screen, x, y)) return 0;
    const KelFrame* frame = FrameRecord();
    if (!frame || !KelLoaded() || !mask.has_frame()) return 0;
    int32_t ox, oy, mx, my;
    GetRegistrationOffset(&ox, &oy);
    mask.GetRegistrationOffset(&mx, &my);
    // The mask's top left corner relative to this frame's, when both are placed at the same
    // position.
    int32_t dx = mx - ox, dy = my - oy;
    const Doodad* shared = mask.GetFrameDoodad();
    if (!shared) return 0;
    // The mask is fetched before this frame's image, since both may pass through the same engine's
    // frame buffer; in the other order the mask would overwrite the frame.
    Doodad m = *shared;
    GraphicPage page;
    if (!FramePage(&page)) return 0;
    const int32_t left = x + ox, top = y + oy, w = frame->width, h = frame->height;
    if (dx < 0) {
        // A mask that starts left of the frame loses the columns outside it: with dx = -4 and a
        // width of 20 it is read from column 4, 16 wide, and dx becomes 0. The rows are cut the
        // same way below.
        m.x += -dx;
        m.width = std::max(0, m.width + dx);
        dx = 0;
    }
    if (dy < 0) {
        m.y += -dy;
        m.height = std::max(0, m.height + dy);
        dy = 0;
    }
    // The width both have in common: a frame 32 wide with dx = 6 and a mask of 20 gives min(26,
    // 20) = 20. Without any overlap it is 0, not negative.
    const int32_t ws = std::max(0, std::min(w - dx, m.width));
    const int32_t hs = std::max(0, std::min(h - dy, m.height));
    const Doodad s(&page, dx, dy, ws, hs);
    const Doodad whole(&page, 0, 0, w, h);
    const int32_t shadow = kel_->shadow_index();
    const bool outlined = outline >= 0;

    BackBufferLock lock(screen.display);
    GraphicPage* back = lock.page();
    GraphicPage target;
    if (!back || !ScreenTarget(*back, map_view_only, &target)) return 1;
    DirtyRect area{left + dx, top + dy, left + dx + ws - 1, top + dy + hs - 1};
    DirtyRect dirty = area;
    if (outlined) {
        area = {left - 1, top - 1, left + ws, top + hs};
        dirty = {left - 1, top - 1, left + w, top + h};
    }
    DrawThroughClipList(target, screen, area, dirty, 0xFFFF,
                        [&](GraphicPage& on, int32_t shift_x, int32_t shift_y) {
                            // The frame part and the mask both begin at the corner of the overlap,
                            // so one destination point serves for the two.
                            on.AlphaBlitDoodad(s, m, left + dx + shift_x, top + dy + shift_y, 15, bank);
                            if (outlined)
                                on.DrawOutline(whole, left + shift_x, top + shift_y, outline, 0, shadow, 1);
                        });
    return 1;
}

}  // namespace qorse
