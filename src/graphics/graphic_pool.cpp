/*
 * Keeps the graphics that scripts create in one array of typed slots, addressed by integer
 * handles. The creators check their arguments and look for a free slot, build the object and hand
 * it to the pool, which destroys it when the slot is freed. Objects refer to each other by plain
 * pointers, so FreeHandle first clears those that lead to the object about to go; crops and remaps
 * hold handles instead and look them up at each use. Measuring and drawing switch on a slot's kind
 * and follow crops and remaps down to a limited depth.
 */
#include "graphics/graphic_pool.h"

#include <algorithm>
#include <new>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/font.h"
#include "graphics/kel.h"
#include "graphics/kel_player.h"
#include "platform/debug_output.h"

namespace qorse {

// ---------------------------------------------------------------- records of this pool

ButtonFrame::ButtonFrame() { live_bytes::button_frame += kPoolRecordSize[Type_ButtonFrame]; }

ButtonFrame::~ButtonFrame() {
    if (auto_free) {
        // Both images may lie on one page, or be one doodad: each is destroyed once.
        GraphicPage* up_page = up ? up->page : nullptr;
        GraphicPage* down_page = down ? down->page : nullptr;
        // The page pointers were taken from the doodads above because the doodads are deleted too.
        // Pages can go first, since a Doodad's destructor does not touch its page.
        delete up_page;
        if (down_page != up_page) delete down_page;
        if (down != up) delete down;
        delete up;
    }
    live_bytes::button_frame -= kPoolRecordSize[Type_ButtonFrame];
}

Button::Button() { live_bytes::button += kPoolRecordSize[Type_Button]; }
Button::~Button() { live_bytes::button -= kPoolRecordSize[Type_Button]; }
Animation::Animation() { live_bytes::animation += kPoolRecordSize[Type_Animation]; }
Animation::~Animation() { live_bytes::animation -= kPoolRecordSize[Type_Animation]; }
Crop::Crop() { live_bytes::crop += kPoolRecordSize[Type_Crop]; }
Crop::~Crop() { live_bytes::crop -= kPoolRecordSize[Type_Crop]; }
Remap::Remap() { live_bytes::remap += kPoolRecordSize[Type_Remap]; }
Remap::~Remap() { live_bytes::remap -= kPoolRecordSize[Type_Remap]; }

// Draws the frame's image first, then the sticker and then the label, so that later parts cover
// earlier ones. Only a missing frame gives 0; a missing image, sticker or font is skipped.
int Button::Draw(GraphicPage& page, int32_t x, int32_t y, std::string_view label) const {
    if (!frame) return 0;
    // Either of the flag bits 1 and 4 selects the down image and the second area: flags 4 gives 1,
    // flags 2 gives 0.
    const int c = (flags & 5) ? 1 : 0;
    if (const Doodad* image = c ? frame->down : frame->up)
        if (image->page) page.DrawDoodadTransparent(*image, x, y, 0);
    if (sticker && sticker->page) {
        const XYWH& first = frame->areas[0];
        const XYWH& area = frame->areas[c];
        // The centring uses the first area in both states, so a pressed sticker moves only by the
        // difference in position between the two areas. In an area 20 wide, a sticker 12 wide gets
        // an offset of 4.
        int32_t ox = (first.width - sticker->width) / 2;
        int32_t oy = (first.height - sticker->height) / 2;
        // A copy is cut to size, because the sticker's own doodad may be in use elsewhere.
        Doodad part(sticker->page, sticker->x, sticker->y, sticker->width, sticker->height);
        // A sticker wider than the area loses its overhang evenly. For a width of 30 in an area of
        // 20, ox is -5: the part starts 5 columns further in and is 25 wide, and the limit below
        // then cuts it to the middle 20.
        if (ox < 0) {
            part.x += -ox;
            part.width += ox;
            ox = 0;
        }
        if (oy < 0) {
            part.y += -oy;
            part.height += oy;
            oy = 0;
        }
        part.width = std::max(0, std::min(part.width, area.width));
        part.height = std::max(0, std::min(part.height, area.height));
        page.DrawDoodadTransparent(part, x + area.x + ox, y + area.y + oy, 0);
    }
    if (font && !label.empty()) {
        const XYWH& area = frame->areas[c];
        // The caret index -1 matches no character, so a label is drawn without a caret.
        font->DrawText(page, label, x + area.x, y + area.y, area.width, area.height, kAlignCentre,
                       -1, 0);
    }
    return 1;
}

// ---------------------------------------------------------------- PoolObject

void PoolObject::Free() {
    // A slot without a deleter is just emptied, and its object lives on.
    if (object_ && deleter_) deleter_(object_);
    Release();
}

// Empties the slot without destroying the object, for when something else takes it over. pool_
// stays set, because the slot remains part of its pool and will be filled again.
void PoolObject::Release() {
    kind_ = Type_Nothing;
    object_ = nullptr;
    widget_ = nullptr;
    deleter_ = nullptr;
}

namespace {

void SetRect(PoolRect* out, int32_t x, int32_t y, int32_t width, int32_t height) {
    out->left = x;
    out->top = y;
    out->right = x + width;
    out->bottom = y + height;
}

}  // namespace

int PoolObject::GetRect(PoolRect* out, int32_t x, int32_t y) const {
    return GetRectAt(out, x, y, 0);
}

// Gives the rectangle the object would cover when placed at (x, y), or 0 when it has none. The
// depth counts the crops and remaps passed through, so that a chain of handles leading back to
// itself comes to an end.
int PoolObject::GetRectAt(PoolRect* out, int32_t x, int32_t y, int depth) const {
    int32_t w = 0, h = 0;
    switch (kind_) {
        case Type_GraphicPage: {
            const auto* p = static_cast<const GraphicPage*>(object_);
            w = p->width, h = p->height;
            break;
        }
        case Type_ButtonFrame: {
            const auto* f = static_cast<const ButtonFrame*>(object_);
            if (f->up) w = f->up->width, h = f->up->height;
            break;
        }
        case Type_Button: {
            const auto* b = static_cast<const Button*>(object_);
            if (b->frame && b->frame->up) w = b->frame->up->width, h = b->frame->up->height;
            break;
        }
        case Type_Doodad: {
            const auto* d = static_cast<const Doodad*>(object_);
            w = d->width, h = d->height;
            break;
        }
        case Type_XYWH: {
            const auto* r = static_cast<const XYWH*>(object_);
            w = r->width, h = r->height;
            break;
        }
        case Type_KelPlayer: {
            DirtyRect r;
            static_cast<const KelPlayer*>(object_)->GetRect(&r, x, y);
            *out = PoolRect{r.left, r.top, r.right, r.bottom};
            return 1;
        }
        case Type_Animation: {
            const auto* a = static_cast<const Animation*>(object_);
            if (a->first) w = a->first->width, h = a->first->height;
            break;
        }
        case Type_Font:
            return 0;
        case Type_Crop: {
            const auto* c = static_cast<const Crop*>(object_);
            // The handle is looked up afresh each time, as its slot may have been emptied or
            // refilled since the crop was made.
            const PoolObject* shown = pool_ ? pool_->GetSlot(c->shown) : nullptr;
            if (!shown || shown->empty() || depth >= kMaxShowDepth) return 0;
            if (!shown->GetRectAt(out, x, y, depth + 1)) return 0;
            // The shown object's rectangle is cut to the crop's. A crop with x 10 and width 20,
            // placed at 100, limits it to left 110 and right 129.
            out->left = std::max(out->left, x + c->x);
            out->top = std::max(out->top, y + c->y);
            out->right = std::min(out->right, x + c->x + c->width - 1);
            out->bottom = std::min(out->bottom, y + c->y + c->height - 1);
            return 1;
        }
        case Type_Remap: {
            const auto* r = static_cast<const Remap*>(object_);
            const PoolObject* shown = pool_ ? pool_->GetSlot(r->shown) : nullptr;
            if (!shown || depth >= kMaxShowDepth) return 0;
            return shown->GetRectAt(out, x, y, depth + 1);
        }
        default:
            // Kels and free slots have no size.
            if (widget_ && pool_) w = widget_->GetWidth(*pool_), h = widget_->GetHeight(*pool_);
            break;
    }
    SetRect(out, x, y, w, h);
    return 1;
}

// Measures the rectangle at the origin; an object that has none, such as a font, counts as 0 wide.
int32_t PoolObject::GetWidth() const {
    PoolRect r;
    return GetRect(&r, 0, 0) ? r.right - r.left : 0;
}

int32_t PoolObject::GetHeight() const {
    PoolRect r;
    return GetRect(&r, 0, 0) ? r.bottom - r.top : 0;
}

int32_t PoolObject::GetState() const { return GetStateAt(0); }

int32_t PoolObject::GetStateAt(int depth) const {
    // A kel player always counts as changed.
    if (kind_ == Type_KelPlayer) return static_cast<const KelPlayer*>(object_)->changed() | 1;
    // A crop or remap has no state of its own and passes on that of the object it shows; a dead
    // handle or too deep a chain gives 0.
    int32_t shown = -1;
    if (kind_ == Type_Crop) shown = static_cast<const Crop*>(object_)->shown;
    else if (kind_ == Type_Remap) shown = static_cast<const Remap*>(object_)->shown;
    else if (widget_ && pool_) return widget_->GetState(*pool_);
    else return 0;
    const PoolObject* o = pool_ ? pool_->GetSlot(shown) : nullptr;
    if (!o || depth >= kMaxShowDepth) return 0;
    return o->GetStateAt(depth + 1);
}

// Acts only on a slot that holds a player itself. A crop or remap that shows a player does not
// pass the call on, so the player's own handle must be animated.
void PoolObject::Animate() {
    if (kind_ == Type_KelPlayer) static_cast<KelPlayer*>(object_)->Animate();
}

int PoolObject::Draw(GraphicPage& page, int32_t x, int32_t y, int32_t colour,
                     int32_t margin) const {
    return DrawAt(page, x, y, colour, margin, 0);
}

int PoolObject::DrawAt(GraphicPage& page, int32_t x, int32_t y, int32_t colour, int32_t margin,
                       int depth) const {
    switch (kind_) {
        case Type_Button: {
            const auto* b = static_cast<const Button*>(object_);
            std::string_view label;
            if (b->font && b->text.tag != 0) {
                // The pool's own interpreter is preferred, with the App's as the fallback. With
                // neither, the button is drawn without its label.
                Interpreter* in = pool_ ? pool_->interpreter : nullptr;
                if (!in && pool_ && pool_->display && pool_->display->app())
                    in = pool_->display->app()->interpreter.get();
                if (in) label = in->StringText(b->text);
            }
            return b->Draw(page, x, y, label);
        }
        case Type_Doodad: {
            const auto* d = static_cast<const Doodad*>(object_);
            // A doodad whose page was freed has nothing to show.
            if (!d->page) return 1;
            const bool translucent = (d->page->flags & kPageTranslucent) != 0;
            // On a translucent page index 1 is passed as the shadow index; for other pages the
            // outline gets -1 in its place.
            if (translucent) page.DrawDoodadShadowed(*d, x, y, 0, 1);
            else page.DrawDoodadTransparent(*d, x, y, 0);
            // A negative colour means no outline.
            if (colour >= 0) page.DrawOutline(*d, x, y, colour, 0, translucent ? 1 : -1, margin);
            return 1;
        }
        case Type_KelPlayer: {
            // Drawn with its registration point at (x, y), which may lie anywhere.
            auto* player = static_cast<KelPlayer*>(object_);
            int32_t ox, oy;
            player->GetRegistrationOffset(&ox, &oy);
            // Limiting x and y to 2^28 either way leaves room to add the registration offset
            // without overflowing 32 bits, for offsets up to about 1.8 billion.
            const int32_t far = 1 << 28;
            return player->Draw(page, std::clamp(x, -far, far) + ox, std::clamp(y, -far, far) + oy,
                                colour, margin);
        }
        case Type_Crop: {
            const auto* c = static_cast<const Crop*>(object_);
            const PoolObject* shown = pool_ ? pool_->GetSlot(c->shown) : nullptr;
            if (!shown || shown->empty() || depth >= kMaxShowDepth) return 0;
            PoolRect r;
            // The depth goes in unchanged, because this is the same crop; GetRectAt adds one
            // itself when it moves on to the shown object.
            if (!GetRectAt(&r, x, y, depth)) return 0;
            // SetSubPage also moves a negative left to 0, but the offset passed on below has to
            // use the same value. With x = -30 and left = -20, the window starts at column 0 and
            // the object must be drawn at -30; with the unclamped left it would land at -10, 20
            // pixels too far right.
            r.left = std::max(r.left, 0);
            r.top = std::max(r.top, 0);
            if (r.left >= r.right || r.top >= r.bottom) return 0;
            // The window borrows the page's pixels, so its destruction on return leaves them
            // alone.
            GraphicPage window;
            window.SetSubPage(page, r.left, r.top, r.right, r.bottom);
            if (!window.m_ptr) return 0;
            // Positions become relative to the window: for x = 100 and left = 110 the object is
            // drawn at -10, and its column 10 falls on the window's first column.
            return shown->DrawAt(window, x - r.left, y - r.top, colour, margin, depth + 1);
        }
        case Type_Remap: {
            const auto* rm = static_cast<const Remap*>(object_);
            const PoolObject* shown = pool_ ? pool_->GetSlot(rm->shown) : nullptr;
            if (!shown || shown->empty() || depth >= kMaxShowDepth) return 0;
            uint16_t* palette = pool_->ReferencePalette(rm->palette);
            if (!palette) return 0;
            // Only a doodad's page has a palette to replace here; edit boxes (their font's
            // page) belong to the interface.
            GraphicPage* target = nullptr;
            // Only a doodad shown directly qualifies; a remap of a crop or of another remap ends
            // with 0 here.
            if (shown->kind_ == Type_Doodad) target = static_cast<const Doodad*>(shown->object_)->page;
            if (!target) return 0;
            // The page may serve other doodads, so its palette is replaced only while this one is
            // drawn. A return added between the swap and the restore would leave them all in the
            // wrong colours.
            uint16_t* const old = target->palette;
            target->palette = palette;
            const int result = shown->DrawAt(page, x, y, colour, margin, depth + 1);
            target->palette = old;
            return result;
        }
        default:
            return widget_ && pool_ ? widget_->Draw(*pool_, page, x, y) : 0;
    }
}

// ---------------------------------------------------------------- GraphicPool

GraphicPool::GraphicPool() { SetMaxGraphics(kDefaultPoolSize); }

GraphicPool::~GraphicPool() { FreeAll(); }

// Everything in the pool is freed before the size is checked, so a refused size leaves a pool with
// no slots, in which every creation fails. All handles given out earlier become invalid.
int GraphicPool::SetMaxGraphics(int32_t n) {
    FreeAll();
    if (n < 0 || n > kMaxPoolSize) return 0;
    slots_.reset(new (std::nothrow) PoolObject[static_cast<size_t>(n)]);
    if (!slots_) return 0;
    count_ = n;
    // Slots need the way back to their pool to look up the handles in crops and remaps and to
    // serve widgets.
    for (int32_t i = 0; i < n; ++i) slots_[static_cast<size_t>(i)].pool_ = this;
    return 1;
}

// Frees the slots in order without clearing references between them as FreeHandle does, so a
// destructor must not follow a pointer to an object in another slot. Images owned by a button
// frame have already left their slots and are not freed twice.
void GraphicPool::FreeAll() {
    for (int32_t i = 0; i < count_; ++i) slots_[static_cast<size_t>(i)].Free();
    slots_.reset();
    count_ = 0;
}

PoolObject* GraphicPool::GetSlot(int32_t handle) {
    return handle >= 0 && handle < count_ ? &slots_[static_cast<size_t>(handle)] : nullptr;
}

const PoolObject* GraphicPool::GetSlot(int32_t handle) const {
    return handle >= 0 && handle < count_ ? &slots_[static_cast<size_t>(handle)] : nullptr;
}

// An existing but empty slot gives Type_Nothing, and a handle out of range gives -1.
int32_t GraphicPool::KindOf(int32_t handle) const {
    const PoolObject* o = GetSlot(handle);
    return o ? o->kind_ : -1;
}

// The lowest free slot is taken, so a freed handle is soon used again and an old copy of it may
// then name a different object.
int32_t GraphicPool::FirstFree() const {
    for (int32_t i = 0; i < count_; ++i)
        if (slots_[static_cast<size_t>(i)].empty()) return i;
    return -1;
}

int32_t GraphicPool::HandleOf(const void* object) const {
    // Empty slots hold a null object, so without this test a null pointer would match the first of
    // them.
    if (!object) return -1;
    for (int32_t i = 0; i < count_; ++i)
        if (slots_[static_cast<size_t>(i)].object_ == object) return i;
    return -1;
}

// Clears the pointers that other slots hold to an object about to be freed. It has to run while
// that object still exists, because the images and pages that go with it are read from it.
void GraphicPool::ForgetReferencesTo(const PoolObject& going) {
    // What goes with the slot: its own object and, for a frame that owns its images, those
    // images and their pages.
    const void* object = going.object_;
    // Two places are enough: a button frame that owns its images takes at most two doodads and two
    // pages with it, and the other kinds at most one.
    const GraphicPage* pages[2] = {nullptr, nullptr};
    const Doodad* doodads[2] = {nullptr, nullptr};
    if (going.kind_ == Type_GraphicPage) pages[0] = static_cast<const GraphicPage*>(object);
    if (going.kind_ == Type_Doodad) doodads[0] = static_cast<const Doodad*>(object);
    if (going.kind_ == Type_Font) {
        const auto* f = static_cast<const Font*>(object);
        // A font on a page of the pool does not take that page with it, so references to the page
        // stay.
        if (f->owns_page) pages[0] = f->page;
    }
    if (going.kind_ == Type_ButtonFrame) {
        const auto* f = static_cast<const ButtonFrame*>(object);
        if (f->auto_free) {
            doodads[0] = f->up, doodads[1] = f->down;
            pages[0] = f->up ? f->up->page : nullptr;
            pages[1] = f->down ? f->down->page : nullptr;
        }
    }
    if (going.kind_ == Type_Kel && kel_freed) kel_freed(static_cast<const Kel*>(object));
    auto page_goes = [&](const GraphicPage* p) { return p && (p == pages[0] || p == pages[1]); };
    auto doodad_goes = [&](const Doodad* d) { return d && (d == doodads[0] || d == doodads[1]); };
    for (int32_t i = 0; i < count_; ++i) {
        PoolObject& o = slots_[static_cast<size_t>(i)];
        if (&o == &going) continue;
        switch (o.kind_) {
            case Type_Doodad: {
                auto* d = static_cast<Doodad*>(o.object_);
                if (page_goes(d->page)) d->page = nullptr;
                break;
            }
            case Type_ButtonFrame: {
                auto* f = static_cast<ButtonFrame*>(o.object_);
                if (f->auto_free) break;  // its images are its own
                if (doodad_goes(f->up)) f->up = nullptr;
                if (doodad_goes(f->down)) f->down = nullptr;
                break;
            }
            case Type_Button: {
                auto* b = static_cast<Button*>(o.object_);
                // Comparing addresses is enough to cover any kind of object. The sticker is
                // checked against the doodad list instead, as it may be an image owned by the
                // frame that goes.
                if (b->frame == object) b->frame = nullptr;
                if (doodad_goes(b->sticker)) b->sticker = nullptr;
                if (b->font == object) b->font = nullptr;
                break;
            }
            case Type_Animation: {
                auto* a = static_cast<Animation*>(o.object_);
                if (doodad_goes(a->first)) a->first = nullptr;
                break;
            }
            case Type_Font: {
                auto* f = static_cast<Font*>(o.object_);
                for (const GraphicPage* p : pages)
                    if (p) f->ForgetPage(p);
                break;
            }
            case Type_KelPlayer: {
                auto* player = static_cast<KelPlayer*>(o.object_);
                if (player->kel() == object) {
                    player->ReleaseFrameSurface();
                    player->SetKel(nullptr);
                }
                break;
            }
            // Crops and remaps need no clearing: they hold handles, which are checked at the next
            // use.
            default:
                break;
        }
    }
}

int GraphicPool::FreeHandle(int32_t handle) {
    PoolObject* o = GetSlot(handle);
    if (!o) return 0;
    // References are cleared before the object is destroyed, since the search reads from it.
    // Freeing an empty slot does nothing and still returns 1.
    if (!o->empty()) ForgetReferencesTo(*o);
    o->Free();
    return 1;
}

// Takes over the object whatever happens: when no slot is free the deleter destroys it at once, so
// the caller must not touch it after a result of -1.
int32_t GraphicPool::InsertRaw(int32_t kind, void* object, PoolObject::Deleter deleter) {
    const int32_t handle = FirstFree();
    if (handle < 0 || !object) {
        if (object && deleter) deleter(object);
        return -1;
    }
    PoolObject& o = slots_[static_cast<size_t>(handle)];
    o.kind_ = kind;
    o.object_ = object;
    o.deleter_ = deleter;
    return handle;
}

int32_t GraphicPool::CreatePage(int32_t width, int32_t height, bool sixteen) {
    if (FirstFree() < 0) return -1;
    std::unique_ptr<GraphicPage> page(new (std::nothrow) GraphicPage(display));
    if (!page || !page->Create(width, height, sixteen)) return -1;
    return Insert(Type_GraphicPage, std::move(page));
}

int32_t GraphicPool::LoadPage(const char* file_name) {
    if (FirstFree() < 0 || !file_name) return -1;
    // The page starts without a display because Load sets it.
    std::unique_ptr<GraphicPage> page(new (std::nothrow) GraphicPage);
    if (!page || !page->Load(file_name, display) || !page->m_ptr) return -1;
    return Insert(Type_GraphicPage, std::move(page));
}

int32_t GraphicPool::CreateDoodad(int32_t page_handle, int32_t x, int32_t y, int32_t width,
                                  int32_t height) {
    GraphicPage* page = GetPage(page_handle);
    if (!page || FirstFree() < 0) return -1;
    std::unique_ptr<Doodad> d(new (std::nothrow) Doodad(page, x, y, width, height));
    // A rectangle that does not lie wholly on the page is refused, and the unique_ptr disposes of
    // the doodad.
    if (!d || !d->IsValid()) return -1;
    return Insert(Type_Doodad, std::move(d));
}

namespace {

bool CopyAreas(const GraphicPool& pool, const int32_t handles[4], XYWH out[4]) {
    for (int i = 0; i < 4; ++i) {
        const XYWH* r = pool.GetXYWH(handles[i]);
        if (!r) return false;
        // The areas are copied by value, so their handles may be freed once the frame exists.
        out[i] = *r;
    }
    return true;
}

}  // namespace

int32_t GraphicPool::CreateButtonFrame(int32_t up, int32_t down, const int32_t areas[4]) {
    Doodad* u = GetDoodad(up);
    Doodad* d = GetDoodad(down);
    if (!u || !d || FirstFree() < 0) return -1;
    std::unique_ptr<ButtonFrame> f(new (std::nothrow) ButtonFrame);
    if (!f || !CopyAreas(*this, areas, f->areas)) return -1;
    f->up = u;
    f->down = d;
    return Insert(Type_ButtonFrame, std::move(f));
}

int32_t GraphicPool::CreateButtonFrameAutoFree(int32_t up_page, int32_t down_page, int32_t up,
                                               int32_t down, const int32_t areas[4]) {
    GraphicPage* up_p = GetPage(up_page);
    GraphicPage* down_p = GetPage(down_page);
    Doodad* u = GetDoodad(up);
    Doodad* d = GetDoodad(down);
    // Each doodad must lie on the page given with it, because the frame's destructor finds the
    // pages through its doodads. With another page it would delete that one and leave the given
    // page without an owner.
    if (!up_p || !down_p || !u || !d || u->page != up_p || d->page != down_p) return -1;
    if (FirstFree() < 0) return -1;
    std::unique_ptr<ButtonFrame> f(new (std::nothrow) ButtonFrame);
    if (!f || !CopyAreas(*this, areas, f->areas)) return -1;
    f->up = u;
    f->down = d;
    f->auto_free = 1;
    // The frame now owns these four objects: their slots are emptied without destroying them.
    for (int32_t h : {up_page, down_page, up, down}) slots_[static_cast<size_t>(h)].Release();
    return Insert(Type_ButtonFrame, std::move(f));
}

int32_t GraphicPool::CreateButton(int32_t frame) {
    ButtonFrame* f = GetButtonFrame(frame);
    if (!f || FirstFree() < 0) return -1;
    std::unique_ptr<Button> b(new (std::nothrow) Button);
    if (!b) return -1;
    b->frame = f;
    b->sound = default_button_sound >= 0 ? default_button_sound : -1;
    return Insert(Type_Button, std::move(b));
}

int32_t GraphicPool::CreateStickerButton(int32_t frame, int32_t sticker) {
    Doodad* s = GetDoodad(sticker);
    // Both handles are checked before the button is made, so no button without its sticker is left
    // in the pool.
    if (!s || !GetButtonFrame(frame)) return -1;
    const int32_t handle = CreateButton(frame);
    if (handle >= 0) GetButton(handle)->sticker = s;
    return handle;
}

int32_t GraphicPool::CreateTextButton(int32_t frame, ScriptObject text, int32_t font) {
    Font* f = GetFont(font);
    if (!f || !GetButtonFrame(frame)) return -1;
    const int32_t handle = CreateButton(frame);
    // CreateButton can still fail when the pool is full, and then there is no button to give the
    // text and font to.
    if (handle >= 0) {
        GetButton(handle)->text = text;
        GetButton(handle)->font = f;
    }
    return handle;
}

int32_t GraphicPool::CreateXYWH(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (FirstFree() < 0) return -1;
    std::unique_ptr<XYWH> r(new (std::nothrow) XYWH(x, y, width, height));
    if (!r) return -1;
    return Insert(Type_XYWH, std::move(r));
}

int32_t GraphicPool::CreateAnimation(int32_t doodad, int32_t frames, int32_t columns, int32_t a,
                                     int32_t b) {
    Doodad* d = GetDoodad(doodad);
    // The fit test divides by the column count; a frame grid without columns is refused.
    if (!d || !d->page || columns < 1 || FirstFree() < 0) return -1;
    // Rounds up to whole rows: 10 frames in 4 columns give (10 + 3) / 4 = 3. A frame count of 0 or
    // less gives no rows.
    const int64_t rows = frames > 0 ? (int64_t{frames} + columns - 1) / columns : 0;
    // The whole grid must fit the page, counted from the first frame: 4 columns of width 20
    // starting at x = 5 need a page at least 85 wide. The products are 64-bit, so large counts do
    // not wrap.
    if (d->page->width < int64_t{columns} * d->width + d->x ||
        d->page->height < rows * d->height + d->y) {
        platform::DebugOutput(kAnimationTooLargeText);
        return -1;
    }
    std::unique_ptr<Animation> anim(new (std::nothrow) Animation);
    if (!anim) return -1;
    anim->first = d;
    anim->frame_count = frames;
    anim->columns = columns;
    anim->value_a = a;
    anim->value_b = b;
    return Insert(Type_Animation, std::move(anim));
}

int32_t GraphicPool::CreateCrop(int32_t handle, int32_t x, int32_t y, int32_t width,
                                int32_t height) {
    // The handle only has to lie within the pool. Its slot may still be empty, and the crop draws
    // nothing until it is filled.
    if (!GetSlot(handle) || FirstFree() < 0) return -1;
    std::unique_ptr<Crop> c(new (std::nothrow) Crop);
    if (!c) return -1;
    c->x = x, c->y = y, c->width = width, c->height = height, c->shown = handle;
    return Insert(Type_Crop, std::move(c));
}

int32_t GraphicPool::CreateRemap(int32_t handle, int32_t palette) {
    if (!GetSlot(handle) || FirstFree() < 0) return -1;
    std::unique_ptr<Remap> r(new (std::nothrow) Remap);
    if (!r) return -1;
    // The palette number is not checked here; drawing looks it up and gives 0 when it names none.
    r->palette = palette;
    r->shown = handle;
    return Insert(Type_Remap, std::move(r));
}

int32_t GraphicPool::CreateKel(const char* file_name, const SequenceNames* names) {
    if (FirstFree() < 0) return -1;
    std::unique_ptr<Kel> kel(new (std::nothrow) Kel);
    if (!kel) return -1;
    kel->Load(file_name, names, display);
    // The kel is inserted whatever came of Load, so a handle says that the object exists, not that
    // its file was read.
    return Insert(Type_Kel, std::move(kel));
}

int32_t GraphicPool::CreateKelPlayer(int32_t kel_handle) {
    const Kel* kel = GetKel(kel_handle);
    if (!kel || FirstFree() < 0) return -1;
    // The player is given a plain pointer to the kel; ForgetReferencesTo detaches it when the
    // kel's handle is freed.
    std::unique_ptr<KelPlayer> player(new (std::nothrow) KelPlayer(kel));
    if (!player) return -1;
    return Insert(Type_KelPlayer, std::move(player));
}

int32_t GraphicPool::CreateBlankKelPlayer() {
    if (FirstFree() < 0) return -1;
    std::unique_ptr<KelPlayer> player(new (std::nothrow) KelPlayer);
    if (!player) return -1;
    return Insert(Type_KelPlayer, std::move(player));
}

// Finds the players by comparing kel addresses over all slots, so several players of one kel are
// all refreshed, and a player held outside the pool is not reached.
void GraphicPool::RefreshKelPlayers(const Kel* kel) {
    for (int32_t i = 0; i < count_; ++i) {
        PoolObject& o = slots_[static_cast<size_t>(i)];
        if (o.kind_ != Type_KelPlayer) continue;
        auto* player = static_cast<KelPlayer*>(o.object_);
        if (player->kel() == kel) player->Refresh();
    }
}

}  // namespace qorse
