/*
 * Shows items in spots on a background picture and lets the mouse move them within a container or
 * between containers. BeginDrag takes an item from its spot and records the drag in the host's
 * shared ContainerDrag; OnMouse then ends it on release through PlaceItem, or through ReturnItem
 * when no target takes the item. The drop code is set before Notify runs the script's change
 * procedure. Draw has to run before hits can be tested, because it stores the screen position they
 * use. Script procedures may change or free containers, so code that goes on after one looks
 * things up again.
 */
#include "ui/container.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "graphics/font.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/window.h"
#include "script/interpreter.h"
#include "script/store.h"
#include "ui/widget_host.h"

namespace qorse {

namespace {

// A release counts as a click when it comes in under this time and moved fewer than the pixels
// below.
constexpr uint32_t kQuickReleaseMs = 1000;
constexpr int32_t kQuickReleasePixels = 4;

// True when two category masks have at least one bit in common: 6 and 4 share one, 6 and 1 do not.
bool Shares(uint32_t a, int32_t b) { return (a & static_cast<uint32_t>(b)) != 0; }

}  // namespace

int32_t Container::GetWidth(const GraphicPool& pool) const { return DoodadWidth(pool.GetDoodad(background)); }
int32_t Container::GetHeight(const GraphicPool& pool) const { return DoodadHeight(pool.GetDoodad(background)); }

// Size of a graphic, and the shift that brings its top left corner to the drawing point. A
// rectangle from -5 to 15 gives width 20 and shift 5. A missing or empty graphic leaves all four
// at 0.
void Container::PictureSize(const GraphicPool& pool, int32_t graphic, int32_t* w, int32_t* h, int32_t* sx,
                            int32_t* sy) const {
    *w = *h = *sx = *sy = 0;
    const PoolObject* o = pool.GetSlot(graphic);
    PoolRect r;
    if (!o || o->empty() || !o->GetRect(&r, 0, 0)) return;
    *w = r.right - r.left;
    *h = r.bottom - r.top;
    *sx = -r.left;
    *sy = -r.top;
}

// The room kept under a picture for its label; 0 when labels are off or the font is missing, so
// pictures are then centred on their own.
int32_t Container::LabelHeight(const GraphicPool& pool) const {
    const Font* f = pool.GetFont(font);
    return (flags & kContainerLabels) && f ? f->line_height : 0;
}

// Asks the script for an item's text: id, categories and quantity are pushed, and a string is
// expected back. False means there is no text to draw; an answer that is not a string also raises
// a type error.
bool Container::Label(const GraphicPool& pool, Interpreter* in, const ContainerItem& item, std::string* out) {
    if (!pool.GetFont(font) || !IsExecutableProc(in, label_proc)) return false;
    const int count_before = in->Count();
    in->PushInt(item.id);
    in->PushInt(item.categories);
    in->PushInt(item.quantity);
    // Comparing stack heights keeps a procedure that answers nothing from costing the script a
    // value of its own.
    if (!RunWidgetProc(*in, label_proc) || in->Count() <= count_before) return false;
    const ScriptObject o = in->Pop();
    StringRec* s = in->GetString(o);
    if (!s) {
        in->RaiseCode(kErrInvalidType);
        return false;
    }
    out->assign(in->StringText(o));
    return true;
}

int Container::Draw(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) {
    int32_t ox, oy;
    // Drawing uses page coordinates, while HitSpot and Inside compare with screen positions, hence
    // the added origin.
    WidgetOrigin(pool, &ox, &oy);
    screen_x = x + ox;
    screen_y = y + oy;
    // Cleared before the label procedures run, so that a change they make asks for another
    // drawing.
    redraw = 0;
    DrawDoodadKeyed(page, pool.GetDoodad(background), x, y);
    const int32_t label = LabelHeight(pool);
    Interpreter* in = WidgetInterpreter(pool);
    const Font* f = pool.GetFont(font);
    // The label procedure may free this container: it is looked up again after each label.
    const int32_t handle = IsExecutableProc(in, label_proc) ? pool.HandleOf(this) : -1;
    for (int32_t i = 0; i < count; ++i) {
        // Looked up by index each time: the label procedure may change the spots.
        if (!ValidSpot(i) || spot(i).item.quantity <= 0) continue;
        // A copy, since the label procedure below may change the spot while its picture and
        // overlay are being drawn.
        const ContainerSpot sp = spot(i);
        int32_t w, h, sx, sy;
        PictureSize(pool, sp.item.graphic, &w, &h, &sx, &sy);
        // Centres the picture together with its label line. In a spot 40 high, a picture of 20 and
        // a label of 8 start at 20 - 14 = 6.
        const int32_t px = x + sp.rect.x + (sp.rect.width / 2 - w / 2);
        const int32_t py = y + sp.rect.y + (sp.rect.height / 2 - (h + label) / 2);
        if (const PoolObject* o = pool.GetSlot(sp.item.graphic); o && !o->empty()) {
            const bool selected = (sp.flags & kSpotSelected) != 0;
            o->Draw(page, px + sx, py + sy, selected ? outline_colour : -1, selected ? outline_width : 1);
        }
        std::string text;
        const bool labelled = f && Label(pool, in, sp.item, &text);
        if (handle >= 0 && pool.GetContainer(handle) != this) return 1;
        if (labelled) {
            // The procedure may have freed the font as well, so the earlier pointer is not used
            // again.
            f = pool.GetFont(font);
            const int32_t t = f ? f->TextWidth(text, static_cast<int32_t>(text.size())) : 0;
            if (f) f->DrawLine(page, text, px + (w - t) / 2, py + h, static_cast<int32_t>(text.size()), false, -1);
        }
        // Drawn last to lie over the item, and centred on the spot without regard to the label
        // line.
        if (const PoolObject* o = pool.GetSlot(sp.overlay); o && !o->empty()) {
            int32_t ow, oh, osx, osy;
            PictureSize(pool, sp.overlay, &ow, &oh, &osx, &osy);
            o->Draw(page, x + sp.rect.x + osx + sp.rect.width / 2 - ow / 2,
                    y + sp.rect.y + osy + sp.rect.height / 2 - oh / 2, -1, 1);
        }
    }
    return 1;
}

// Empty spots count as hits too, and where spots overlap the lowest index wins. Right and bottom
// edges are outside; -1 means no spot.
int32_t Container::HitSpot(int32_t x, int32_t y) const {
    for (int32_t i = 0; i < count; ++i) {
        const XYWH& r = spot(i).rect;
        const int32_t left = screen_x + r.x, top = screen_y + r.y;
        if (x >= left && x < left + r.width && y >= top && y < top + r.height) return i;
    }
    return -1;
}

// Tests the background's rectangle, with the right and bottom edges counted as inside, unlike
// HitSpot.
bool Container::Inside(const GraphicPool& pool, int32_t x, int32_t y) const {
    return x >= screen_x && x <= screen_x + GetWidth(pool) && y >= screen_y && y <= screen_y + GetHeight(pool);
}

bool Container::IsSource(const GraphicPool& pool, const ContainerHost& host) const {
    ContainerHost& h = const_cast<ContainerHost&>(host);
    return h.Drag().source >= 0 && pool.GetContainer(h.Drag().source) == this;
}

// Pushes a, the item id and b, then runs the change procedure. That procedure may free this
// container, so callers make this call their last use of it.
void Container::Notify(Interpreter* in, const ContainerItem& item, int32_t a, int32_t b) {
    if (!IsExecutableProc(in, change_proc)) return;
    in->PushInt(a);
    in->PushInt(item.id);
    in->PushInt(b);
    in->Execute(change_proc);
}

void Container::BeginDrag(const GraphicPool& pool, ContainerHost& host, Interpreter* in, int32_t s, int32_t x,
                          int32_t y) {
    if (!ValidSpot(s) || spot(s).item.quantity < 1 || (spot(s).flags & kSpotLocked)) return;
    ContainerDrag& d = host.Drag();
    ContainerSpot& sp = spot(s);
    // A click spot reports the press at once and starts no drag; both numbers the script gets are
    // the spot index.
    if (sp.flags & kSpotClick) {
        d.drop_code = kDropClick;
        drag_spot = s;
        redraw = 1;
        Notify(in, sp.item, s, s);
        return;
    }
    drag_spot = s;
    dragged = sp.item;
    d.down_time = platform::TickCount();
    d.down_x = x, d.down_y = y;
    d.drop_code = kDropStarted;
    // A whole-stack spot gives up everything, others one item. From a counted spot of 5 that
    // leaves 4, and the script is told -1; an uncounted spot keeps its quantity.
    const int32_t amount = (sp.flags & kSpotWholeStack) ? sp.item.quantity : 1;
    dragged.quantity = amount;
    if (sp.flags & kSpotCounted) {
        sp.item.quantity -= amount;
        redraw = 1;
    }
    if (const PoolObject* o = pool.GetSlot(dragged.graphic); o && !o->empty()) {
        int32_t w, h, sx, sy;
        PictureSize(pool, dragged.graphic, &w, &h, &sx, &sy);
        const int32_t label = LabelHeight(pool);
        d.source = pool.HandleOf(this);
        // The distance from the pointer to where Draw put the picture, so that it does not jump
        // when picked up. The centring must match the one in Draw.
        d.offset_x = screen_x + sp.rect.x + sp.rect.width / 2 - w / 2 + sx - x;
        d.offset_y = screen_y + sp.rect.y + sp.rect.height / 2 - (h + label) / 2 + sy - y;
    }
    const ContainerItem item = dragged;
    Notify(in, item, s, -amount);
}

// The code is set first because PlaceItem leaves a returned drop's code alone. Item and spot are
// passed by value, as PlaceItem clears both members.
void Container::ReturnItem(const GraphicPool& pool, ContainerHost& host, Interpreter* in) {
    host.Drag().drop_code = kDropReturned;
    PlaceItem(pool, host, in, dragged, drag_spot);
}

// Takes the larger of the two axis movements: 3 across and 3 down still counts as quick, 4 along
// one axis does not.
bool Container::QuickRelease(const ContainerDrag& d) const {
    const int32_t moved = std::max(std::abs(d.up_x - d.down_x), std::abs(d.up_y - d.down_y));
    return d.up_time - d.down_time < kQuickReleaseMs && moved < kQuickReleasePixels;
}

// Returns 1 when the message was used. While this container is the source of a drag it takes all
// messages; otherwise the pointer must be over a spot.
int Container::OnMouse(const GraphicPool& pool, ContainerHost& host, Interpreter* in, uint32_t message, int32_t x,
                       int32_t y) {
    ContainerDrag& d = host.Drag();
    if (IsSource(pool, host)) {
        if (message == platform::kMessageMouseMove && (flags & kContainerReturnOnLeave) && !Inside(pool, x, y)) {
            ReturnItem(pool, host, in);
        } else if (message == platform::kMessageLeftUp) {
            // Release time and place must be stored before the drop is resolved, since
            // QuickRelease reads them.
            d.up_time = platform::TickCount();
            d.up_x = x, d.up_y = y;
            d.drop_code = kDropStarted;
            // Copied because a successful placement clears the dragged item.
            const ContainerItem item = dragged;
            int32_t target_spot = -1;
            Container* target = host.FindDropTarget(x, y, item, &target_spot);
            if (!target || !target->PlaceItem(pool, host, in, item, target_spot)) {
                // The placement may have run procedures: the source is looked up again.
                if (Container* self = pool.GetContainer(d.source); self == this) ReturnItem(pool, host, in);
            }
        }
        return 1;
    }
    const int32_t s = HitSpot(x, y);
    if (s < 0) {
        // Forgetting the spot lets the hover procedure run again when the pointer comes back to
        // it.
        d.last_hovered = -1;
        return 0;
    }
    switch (message) {
        case platform::kMessageMouseMove:
            // Runs once on entering a spot that holds an item, not on each movement within it.
            if (IsExecutableProc(in, hover_proc) && spot(s).item.id >= 0 && s != d.last_hovered) {
                d.last_hovered = s;
                in->PushInt(s);
                in->PushInt(spot(s).item.id);
                in->Execute(hover_proc);
                return 1;
            }
            return 0;
        case platform::kMessageLeftDown:
            BeginDrag(pool, host, in, s, x, y);
            return 1;
        case platform::kMessageLeftDoubleClick:
        case platform::kMessageRightDown: {
            const bool dbl = message == platform::kMessageLeftDoubleClick;
            // Without the matching flag the click is reported as unused.
            if (!(spot(s).flags & (dbl ? kSpotDoubleClick : kSpotRightClick))) return 0;
            d.drop_code = dbl ? kDropDoubleClick : kDropRightClick;
            drag_spot = s;
            const ContainerItem item = spot(s).item;
            Notify(in, item, s, s);
            return 1;
        }
        default:
            return 0;
    }
}

// A spot takes an item when it is empty or holds the same id, shares a category with it and, if
// counted, has room for the sum: 3 held and 2 more exceed a maximum of 4. The sum is taken in 64
// bits so that it cannot overflow.
bool Container::Accepts(const ContainerSpot& sp, const ContainerItem& item) const {
    if (sp.item.quantity != 0 && sp.item.id != item.id) return false;
    if (!Shares(sp.accepted, item.categories)) return false;
    if ((sp.flags & kSpotCounted) && static_cast<int64_t>(sp.item.quantity) + item.quantity > sp.max_quantity)
        return false;
    return true;
}

// Walks back from the spot before s to the first one that accepts category bit 1 and holds an
// item. The result is that item's id, not a spot index, or -1.
int32_t Container::NearestLeaderBefore(int32_t s) const {
    if (s < 0) return -1;
    for (int32_t i = s - 1; i >= 0; --i)
        if ((spot(i).accepted & 1u) && spot(i).item.id >= 0) return spot(i).item.id;
    return -1;
}

// Chooses the spot for a drop. A quick release goes back to its own spot; otherwise exact
// placement, stacking, automatic placement and the spot under the pointer are tried in that order,
// as far as the flags allow.
int32_t Container::FindDropSpot(const GraphicPool& pool, ContainerHost& host, const ContainerItem& item, int32_t x,
                                int32_t y) const {
    const ContainerDrag& d = host.Drag();
    const bool source = IsSource(pool, host);
    if (source && QuickRelease(d)) return drag_spot;
    // Spots may reach beyond the background, so a point outside it can still hit one.
    if (!Inside(pool, x, y)) return HitSpot(x, y);
    // In exact mode a refused drop is answered with the drag's own spot, which puts the item back.
    const int32_t refuse = drag_spot;
    if (flags & kContainerExact) {
        const int32_t s = HitSpot(x, y);
        if (s < 0 || !Shares(spot(s).accepted, item.categories)) return refuse;
        const ContainerSpot& sp = spot(s);
        if (sp.item.id >= 0) return s;
        if (sp.flags & kSpotCounted) {
            bool any_leader = false;
            // Looks for any item with category bit 4; whether one exists decides which of the two
            // rules below applies.
            for (int32_t i = 0; i < count; ++i)
                if (spot(i).item.id >= 0 && Shares(4u, spot(i).item.categories)) any_leader = true;
            // The first spot has none before it, and the next line reads spot s - 1.
            if (s == 0) return refuse;
            const bool before_holds = spot(s - 1).item.id >= 0;
            if (any_leader) {
                // The spot needs a category 4 item further on in its range. For s = 6 spots 7 to 9
                // are searched, and 6 itself needs no filled spot before it; s = 7 would need spot
                // 6 to hold an item.
                const int32_t group_end = s <= 3 ? 4 : s <= 7 ? 9 : 14;
                bool after = false;
                for (int32_t i = s + 1; i <= group_end && i < count; ++i)
                    if (spot(i).item.id >= 0 && Shares(4u, spot(i).item.categories)) after = true;
                return after && (s == 1 || s == 6 || s == 11 || before_holds) ? s : refuse;
            }
            // With no such item about, the spot before must be filled and the drop must change
            // which leader the item follows; a move under the same leader is refused.
            const int32_t leader_here = NearestLeaderBefore(s);
            const int32_t leader_from = drag_spot >= 0 ? NearestLeaderBefore(drag_spot) : -1;
            return before_holds && leader_here != leader_from ? s : refuse;
        }
        return (sp.flags & kSpotExchange) ? s : refuse;
    }
    // Comes before automatic placement so that an item joins a pile of its own kind rather than an
    // empty spot.
    if (flags & kContainerStacking)
        for (int32_t i = 0; i < count; ++i)
            if (spot(i).item.id == item.id && Accepts(spot(i), item)) return i;
    if (flags & kContainerAutoPlace)
        for (int32_t i = 0; i < count; ++i)
            if (Accepts(spot(i), item)) return i;
    return HitSpot(x, y);
}

// Puts the item into spot s, ends the drag and tells the script. 0 means refused with nothing
// changed, so that the caller can still return the item. The second number for the script is the
// drag's spot for an exchange spot, the added quantity for a counted one, and 0 otherwise.
int Container::PlaceItem(const GraphicPool& pool, ContainerHost& host, Interpreter* in, ContainerItem item,
                         int32_t s) {
    if (!ValidSpot(s)) return 0;
    ContainerDrag& d = host.Drag();
    ContainerSpot& sp = spot(s);
    if (!Shares(sp.accepted, item.categories)) {
        platform::DebugOutput("category not allowed\r\n");
        return 0;
    }
    if ((sp.flags & kSpotCounted) && sp.item.quantity > sp.max_quantity) {
        platform::DebugOutput("max qty exceeded\r\n");
        return 0;
    }
    Container* source = d.source >= 0 ? pool.GetContainer(d.source) : nullptr;
    const bool from_here = source == this;
    int32_t b;
    if (sp.flags & kSpotExchange) {
        if (d.drop_code != kDropReturned) {
            if (from_here && s == drag_spot) {
                d.drop_code = QuickRelease(d) ? kDropClick : kDropPutBack;
            } else if (from_here) {
                // The target's old item moves to the spot the drag came from, and the flags change
                // places along with the items.
                ContainerSpot& from = spot(drag_spot);
                std::swap(sp.flags, from.flags);
                from.item = sp.item;
                d.drop_code = kDropExchanged;
            } else {
                // An item from another container has no spot here to swap with, so a filled
                // exchange spot refuses it.
                if (sp.item.quantity > 0) return 0;
                d.drop_code = kDropPlaced;
            }
        }
        sp.item = item;
        b = drag_spot;
    } else {
        // A counted spot adds up: 3 held and 2 dropped store 5 and report 2. Any other spot is
        // overwritten.
        if (sp.flags & kSpotCounted) {
            b = item.quantity;
            item.quantity = sp.item.quantity + item.quantity;
        } else {
            b = 0;
        }
        sp.item = item;
        if (d.drop_code != kDropReturned) {
            if (from_here && s == drag_spot) d.drop_code = QuickRelease(d) ? kDropClick : kDropPutBack;
            else if (from_here) d.drop_code = kDropMoved;
            else d.drop_code = kDropPlaced;
        }
    }
    // The drag ends before the script hears of it, so that a procedure that starts another
    // drag or frees a container finds no drag in progress.
    if (source) {
        source->drag_spot = -1;
        source->dragged = ContainerItem{};
        source->redraw = 1;
    }
    d.source = -1;
    redraw = 1;
    Notify(in, item, s, b);
    return 1;
}

// Pours the source's quantity into the target. An empty target takes over the item's identity
// first; a filled one keeps its own, as the ids are not compared. An empty source succeeds without
// a change.
bool Container::CombineSpots(int32_t target, int32_t source) {
    if (!ValidSpot(target) || !ValidSpot(source)) return false;
    ContainerSpot& t = spot(target);
    ContainerSpot& s = spot(source);
    if (s.item.quantity <= 0) return true;
    if (t.item.quantity <= 0) {
        t.item.graphic = s.item.graphic;
        t.item.id = s.item.id;
        t.item.categories = s.item.categories;
        t.item.quantity = 0;
    }
    // Added as unsigned, because signed overflow would be undefined.
    t.item.quantity = static_cast<int32_t>(static_cast<uint32_t>(t.item.quantity) + static_cast<uint32_t>(s.item.quantity));
    s.item.quantity = 0;
    redraw = 1;
    return true;
}

// Both spots must accept the same categories, so neither ends up with an item it would refuse.
// Flags and maximum travel with the item; rectangle and overlay stay.
bool Container::SwapSpots(int32_t a, int32_t b) {
    if (!ValidSpot(a) || !ValidSpot(b) || spot(a).accepted != spot(b).accepted) return false;
    ContainerSpot& x = spot(a);
    ContainerSpot& y = spot(b);
    std::swap(x.flags, y.flags);
    std::swap(x.max_quantity, y.max_quantity);
    std::swap(x.item, y.item);
    redraw = 1;
    return true;
}

// Closes gaps and keeps the items' order: quantities 0, 5, 0, 7 become 5, 0, 0, 7 and then 5, 7,
// 0, 0. Only the first filled spot after a gap is tried, so the gap remains when SwapSpots refuses
// that one.
void Container::Compress() {
    for (int32_t i = 0; i < count; ++i) {
        if (spot(i).item.quantity >= 1) continue;
        for (int32_t j = i + 1; j < count; ++j) {
            if (spot(j).item.quantity < 1) continue;
            SwapSpots(i, j);
            break;
        }
    }
}

// The wider of picture and label, to match what DrawDragged paints; 0 when nothing is being
// dragged. This runs the label procedure.
int32_t Container::GetDragWidth(const GraphicPool& pool) {
    if (dragged.quantity <= 0 || !pool.GetSlot(dragged.graphic) || pool.GetSlot(dragged.graphic)->empty()) return 0;
    int32_t w, h, sx, sy;
    PictureSize(pool, dragged.graphic, &w, &h, &sx, &sy);
    std::string text;
    const Font* f = pool.GetFont(font);
    if (f && Label(pool, WidgetInterpreter(pool), dragged, &text))
        w = std::max(w, f->TextWidth(text, static_cast<int32_t>(text.size())));
    return w;
}

// Includes the label line whenever labels are on, even if the procedure gives no text.
int32_t Container::GetDragHeight(const GraphicPool& pool) {
    if (dragged.quantity <= 0 || !pool.GetSlot(dragged.graphic) || pool.GetSlot(dragged.graphic)->empty()) return 0;
    int32_t w, h, sx, sy;
    PictureSize(pool, dragged.graphic, &w, &h, &sx, &sy);
    return h + LabelHeight(pool);
}

void Container::DrawDragged(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) {
    const PoolObject* o = pool.GetSlot(dragged.graphic);
    if (dragged.quantity <= 0 || !o || o->empty()) return;
    int32_t w, h, sx, sy;
    PictureSize(pool, dragged.graphic, &w, &h, &sx, &sy);
    std::string text;
    const Font* f = pool.GetFont(font);
    const bool labelled = f && Label(pool, WidgetInterpreter(pool), dragged, &text);
    const int32_t t = labelled ? f->TextWidth(text, static_cast<int32_t>(text.size())) : 0;
    // The wider of picture and text starts at x and the other is centred on it: text 30 over a
    // picture of 20 shifts the picture by 5, text 10 shifts the label by 5.
    const int32_t picture_shift = t > w ? (t - w) / 2 : 0;
    const int32_t label_shift = t > w ? 0 : (w - t) / 2;
    o->Draw(page, x + picture_shift + sx, y + sy, -1, 1);
    if (labelled) f->DrawLine(page, text, x + label_shift, y + h, static_cast<int32_t>(text.size()), false, -1);
}

}  // namespace qorse
