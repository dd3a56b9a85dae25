/*
 * Draws the pictures of a selection box and turns mouse events into changes of their selected
 * flags. Draw records where the box landed on the screen, and the hit tests measure from that
 * point, so it has to run before the mouse is handled. A click is a band of zero size: press, move
 * and release all go through BandChanges, which inverts only what differs from the last band mask.
 * When something changed, the script's procedure runs. The operators at the end let scripts create
 * a box and set or read its values by numeric id.
 */
#include "ui/selection_box.h"

#include <algorithm>
#include <memory>

#include "graphics/graphics_host.h"
#include "platform/window.h"
#include "script/operand_pop.h"
#include "ui/widget_host.h"

namespace qorse {

// The square is as wide as the selected mark, else the unselected mark, else the item's own
// picture. Only widths count, so a tall picture is still tested as a square.
int32_t SelectionBox::ItemSide(const GraphicPool& pool, const Item& item) const {
    if (const Doodad* m = pool.GetDoodad(selected_mark)) return m->width;
    if (const Doodad* m = pool.GetDoodad(unselected_mark)) return m->width;
    return DoodadWidth(pool.GetDoodad(item.graphic));
}

uint32_t SelectionBox::Mask() const {
    // Bit i stands for item i: with items 0 and 3 selected the result is 9. Items from count
    // upwards are left out even if their flag is set.
    uint32_t mask = 0;
    for (int32_t i = 0; i < count; ++i)
        if (items[static_cast<size_t>(i)].selected) mask |= 1u << i;
    return mask;
}

int SelectionBox::Draw(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) {
    redraw = 0;
    int32_t ox, oy;
    WidgetOrigin(pool, &ox, &oy);
    screen_x = x + ox;
    screen_y = y + oy;
    DrawDoodadKeyed(page, pool.GetDoodad(background), x, y);
    const Doodad* sel = pool.GetDoodad(selected_mark);
    const Doodad* unsel = pool.GetDoodad(unselected_mark);
    const Doodad* measure = sel ? sel : unsel;
    for (int32_t i = 0; i < count; ++i) {
        const Item& it = items[static_cast<size_t>(i)];
        if (const Doodad* g = pool.GetDoodad(it.graphic)) {
            // Centres the picture within the mark: a mark 40 wide and a picture 24 wide give a
            // shift of 8. A picture larger than the mark gets a negative shift and sticks out on
            // both sides.
            const int32_t dx = measure ? (measure->width - g->width) >> 1 : 0;
            const int32_t dy = measure ? (measure->height - g->height) >> 1 : 0;
            DrawDoodadKeyed(page, g, x + it.x + dx, y + it.y + dy);
        }
        DrawDoodadKeyed(page, it.selected ? sel : unsel, x + it.x, y + it.y);
    }
    return 1;
}

int32_t SelectionBox::ItemAt(const GraphicPool& pool, int32_t x, int32_t y) const {
    for (int32_t i = 0; i < count; ++i) {
        const Item& it = items[static_cast<size_t>(i)];
        const int32_t side = ItemSide(pool, it);
        const int32_t left = screen_x + it.x, top = screen_y + it.y;
        // Both edges are included, and where squares overlap the lowest index wins.
        if (x >= left && x <= left + side && y >= top && y <= top + side) return i;
    }
    return -1;
}

void SelectionBox::ApplyBandEnding(const GraphicPool& pool, Interpreter* in, uint32_t held, int32_t a,
                                   int32_t b, int32_t c, int32_t d) {
    // OnMouse has already cleared band_mask, so the held mask goes back just for this comparison.
    // Compared with 0, the items still under the band would be inverted a second time.
    band_mask = held;
    const bool changed = BandChanges(pool, a, b, c, d);
    band_mask = 0;
    // This must stay the last use of the box here: no member may be read once Execute has run.
    if (changed && IsExecutableProc(in, change_proc)) in->Execute(change_proc);
}

void SelectionBox::ApplyBand(const GraphicPool& pool, Interpreter* in, int32_t a, int32_t b, int32_t c,
                             int32_t d) {
    if (BandChanges(pool, a, b, c, d) && IsExecutableProc(in, change_proc)) in->Execute(change_proc);
}

bool SelectionBox::BandChanges(const GraphicPool& pool, int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t left = std::min(a, c), right = std::max(a, c);
    const int32_t top = std::min(b, d), bottom = std::max(b, d);
    uint32_t mask = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Item& it = items[static_cast<size_t>(i)];
        const int32_t side = ItemSide(pool, it);
        const int32_t il = screen_x + it.x, it_top = screen_y + it.y;
        if (il <= right && il + side >= left && it_top <= bottom && it_top + side >= top) mask |= 1u << i;
    }
    if (mask == band_mask) return false;
    // With an old mask of 0011 and a new one of 0110, the difference is 0101: item 2 is entered
    // and inverted, item 0 is left and gets its earlier state back, and item 1 stays as it is.
    const uint32_t changed = mask ^ band_mask;
    for (int32_t i = 0; i < count; ++i)
        if (changed & (1u << i)) items[static_cast<size_t>(i)].selected ^= 1;
    band_mask = mask;
    redraw = 1;
    return true;
}

int SelectionBox::OnMouse(const GraphicPool& pool, Interpreter* in, uint32_t message, int32_t x, int32_t y) {
    mouse_item = ItemAt(pool, x, y);
    switch (message) {
        case platform::kMessageLeftDown:
            band_x = x, band_y = y;
            button_held = 1;
            ApplyBand(pool, in, x, y, x, y);
            break;
        case platform::kMessageMouseMove:
            if (button_held) ApplyBand(pool, in, band_x, band_y, x, y);
            break;
        case platform::kMessageLeftUp: {
            // The band ends before the procedure runs, which may free the box.
            const uint32_t held_mask = band_mask;
            button_held = 0;
            // Forgetting the mask without inverting anything makes the choice permanent, and the
            // next press starts from an empty band.
            band_mask = 0;
            ApplyBandEnding(pool, in, held_mask, band_x, band_y, x, y);
            break;
        }
        default:
            break;
    }
    return 1;
}

// ---------------------------------------------------------------- operators

namespace {

void op_selectionbox(Interpreter& in) {
    in.PushInt(PoolOf(in).InsertWidget(Type_SelectionBox, std::make_unique<SelectionBox>()));
}

void op_setselectionbox(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t handle, item, id;
    if (!PopInts(in, handle, item, id)) return;
    SelectionBox* b = PoolOf(in).GetSelectionBox(handle);
    if (!b) return;
    b->redraw = 1;
    // The procedure is stored before the number check below, which would reject a value that isn't
    // a number.
    if (id == 8) {
        b->change_proc = value;
        return;
    }
    int32_t v;
    if (!CoerceNumber(value, &v, nullptr, nullptr)) return;
    if (id >= 0 && id <= 3) {
        // Items can be set only below the current count, so a script has to set the count (id 4)
        // first.
        if (item < 0 || item >= b->count) return;
        SelectionBox::Item& it = b->items[static_cast<size_t>(item)];
        if (id == 0) it.x = v;
        else if (id == 1) it.y = v;
        else it.graphic = v;
        return;
    }
    switch (id) {
        case 4:
            // A count outside 0 to 31 is ignored, which keeps the loops inside the array and the
            // mask shifts below 32.
            if (v >= 0 && v <= kSelectionBoxItems - 1) b->count = v;
            break;
        case 5: b->background = v; break;
        case 6: b->selected_mark = v; break;
        case 7: b->unselected_mark = v; break;
        case 9:
            // Writes all 32 flags whatever the count is: a value of 5 selects items 0 and 2 and
            // deselects the others. The procedure doesn't run for this.
            for (int32_t i = 0; i < kSelectionBoxItems; ++i)
                b->items[static_cast<size_t>(i)].selected = (static_cast<uint32_t>(v) >> i) & 1u;
            break;
        default: break;
    }
}

void op_getselectionbox(Interpreter& in) {
    int32_t handle, item, id;
    if (!PopInts(in, handle, item, id)) return;
    SelectionBox* b = PoolOf(in).GetSelectionBox(handle);
    if (!b) {
        // A result is pushed even after the error, so that the operator leaves one value on the
        // stack.
        in.RaiseError("no selectionbox");
        in.PushInt(0);
        return;
    }
    if (id >= 0 && id <= 3) {
        if (item < 0 || item >= b->count) {
            in.PushInt(0);
            return;
        }
        const SelectionBox::Item& it = b->items[static_cast<size_t>(item)];
        in.PushInt(id == 0 ? it.x : id == 1 ? it.y : it.graphic);
        return;
    }
    switch (id) {
        case 4: in.PushInt(b->count); break;
        case 5: in.PushInt(b->background); break;
        case 6: in.PushInt(b->selected_mark); break;
        case 7: in.PushInt(b->unselected_mark); break;
        case 8: in.Push(b->change_proc); break;
        case 9: in.PushInt(static_cast<int32_t>(b->Mask())); break;
        default: in.PushInt(0); break;
    }
}

void op_getselectionboxmouseitem(Interpreter& in) {
    int32_t handle;
    if (!in.PopInt(&handle)) return;
    SelectionBox* b = PoolOf(in).GetSelectionBox(handle);
    if (!b) {
        in.RaiseError("no selectionbox");
        in.PushInt(-1);
        return;
    }
    // The item under the pointer at the last mouse event, or -1 for none.
    in.PushInt(b->mouse_item);
}

constexpr OperatorEntry kSelectionBoxOperators[] = {
    {"selectionbox", op_selectionbox},
    {"setselectionbox", op_setselectionbox},
    {"getselectionbox", op_getselectionbox},
    {"getselectionboxmouseitem", op_getselectionboxmouseitem},
};

}  // namespace

std::span<const OperatorEntry> SelectionBoxOperators() { return kSelectionBoxOperators; }

}  // namespace qorse
