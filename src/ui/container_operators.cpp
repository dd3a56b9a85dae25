// The containers' operators: building one from its description, the data of its spots and of
// the whole container, combining, swapping and compressing spots, the selected outline, and
// the drop code of the last drag.

#include <memory>

#include "app/app.h"
#include "graphics/graphics_host.h"
#include "script/operand_pop.h"
#include "ui/container.h"
#include "ui/interface.h"

namespace qorse {

namespace {

// Each spot takes eleven numbers: four for its rectangle, then accepted, flags, quantity, maximum,
// graphic, id and categories. It must match the indexes read in op_container, or the operands of
// the other spots shift.
constexpr int32_t kSpotNumbers = 11;

// Null means either that no integer could be popped or that the handle names no container. The
// given error is raised only in the second case, and a null error keeps that case silent.
Container* PopContainer(Interpreter& in, const char* error) {
    int32_t handle;
    if (!in.PopInt(&handle)) return nullptr;
    Container* c = PoolOf(in).GetContainer(handle);
    if (!c && error) in.RaiseError(error);
    return c;
}

// Ids 19 to 23 concern the whole container, so the script pushes no spot number for them. Both
// data operators must ask this before they pop the handle; otherwise they would take the handle
// for a spot or the reverse.
bool TakesSpot(int32_t id) { return id < 19 || id > 23; }

// Pops the operands in the reverse of the order the script pushed them, so the spot count comes
// first and the background and font last. The container under construction belongs to the
// unique_ptr, which frees it on every early return.
void op_container(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (n < 1 || n > kContainerMaxSpots) {
        in.RaiseError("container: invalid # of spots");
        in.PushInt(-1);
        return;
    }
    auto c = std::make_unique<Container>();
    c->spots.reset(new ContainerSpot[static_cast<size_t>(n)]);
    // The last spot lies on top of the stack, so three spots are read as 2, 1, 0.
    for (int32_t s = n - 1; s >= 0; --s) {
        int32_t v[kSpotNumbers];
        if (!PopInts(in, std::span<int32_t>(v))) return;
        ContainerSpot& sp = c->spots[static_cast<size_t>(s)];
        sp.rect = XYWH(v[0], v[1], v[2], v[3]);
        sp.accepted = static_cast<uint32_t>(v[4]);
        sp.flags = static_cast<uint32_t>(v[5]);
        sp.item.quantity = v[6];
        sp.max_quantity = v[7];
        sp.item.graphic = v[8];
        sp.item.id = v[9];
        sp.item.categories = v[10];
    }
    int32_t flags;
    if (!in.PopInt(&flags)) return;
    c->flags = static_cast<uint32_t>(flags);
    c->label_proc = in.Pop();
    c->hover_proc = in.Pop();
    c->change_proc = in.Pop();
    if (!PopInts(in, c->background, c->font)) return;
    // The count is set only once everything has been read; ValidSpot tests against it, so it must
    // equal the size of the allocated array.
    c->count = n;
    // The pool takes ownership here, and the script keeps only the handle.
    in.PushInt(PoolOf(in).InsertWidget(Type_Container, std::move(c)));
}

// Expects the container, the spot if TakesSpot says so, the id and the value, with the value on
// top. The value is popped as an object because what happens to a non-number depends on the id.
void op_setcontainerdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id;
    if (!in.PopInt(&id)) return;
    int32_t s = -1;
    if (TakesSpot(id) && !in.PopInt(&s)) return;
    Container* c = PopContainer(in, "setcontainerdata - no container");
    if (!c) return;
    int32_t v = 0;
    const bool number = CoerceNumber(value, &v, nullptr, nullptr);
    // The spots array was sized at creation, so a larger count would let ValidSpot pass indexes
    // beyond its end.
    if (id == 23) {
        in.RaiseError("Container::SetData - cannot set value directly");
        return;
    }
    if (!TakesSpot(id)) {
        if (!number) {
            in.RaiseCode(kErrInvalidType);
            return;
        }
        // Only 19 and 20 store anything; 21 and 22 leave the screen position alone and just ask
        // for a redraw.
        if (id == 19) c->flags = static_cast<uint32_t>(v);
        else if (id == 20) c->background = v;
        c->redraw = 1;
        return;
    }
    // Id 17 needs a valid spot here too, although it then goes through all the spots.
    if (!c->ValidSpot(s)) {
        in.RaiseError("Container::SetData - invalid spot_num");
        return;
    }
    ContainerSpot& sp = c->spot(s);
    c->redraw = 1;
    if (id == 13) {
        // A non-number is reported and still selects.
        if (!number) in.RaiseCode(kErrInvalidType);
        sp.flags |= kSpotSelected;
        return;
    }
    if (!number) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    switch (id) {
        case 0: sp.item.graphic = v; break;
        case 1: sp.item.id = v; break;
        case 2: sp.item.categories = v; break;
        case 3: sp.item.quantity = v; break;
        case 4: sp.rect.x = v; break;
        case 5: sp.rect.y = v; break;
        case 6: sp.rect.width = v; break;
        case 7: sp.rect.height = v; break;
        case 8: sp.accepted = static_cast<uint32_t>(v); break;
        // Id 9 replaces the flags, while 10 adds bits and 11 removes them. Flags 5 with id 10 and
        // value 2 become 7, and then id 11 with value 4 leaves 3.
        case 9: sp.flags = static_cast<uint32_t>(v); break;
        case 10: sp.flags |= static_cast<uint32_t>(v); break;
        case 11: sp.flags &= ~static_cast<uint32_t>(v); break;
        case 12: sp.max_quantity = v; break;
        case 14: sp.flags &= ~kSpotSelected; break;
        case 15: sp.flags ^= kSpotSelected; break;
        case 16: sp.overlay = v; break;
        // The value is a mask over item ids modulo 32: 5 selects the items with ids 0 and 2, and
        // also 32 and 34, and deselects the others. Spots with a negative id keep their flags,
        // which also keeps the shift from being negative.
        case 17:
            for (int32_t i = 0; i < c->count; ++i) {
                ContainerSpot& each = c->spot(i);
                if (each.item.id < 0) continue;
                if ((static_cast<uint32_t>(v) >> (each.item.id % 32)) & 1u) each.flags |= kSpotSelected;
                else each.flags &= ~kSpotSelected;
            }
            break;
        default: break;
    }
}

// Pops as the setter does, but without a value. An unknown container or spot still pushes 0, so
// the script finds a result on the stack.
void op_getcontainerdata(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    int32_t s = -1;
    if (TakesSpot(id) && !in.PopInt(&s)) return;
    Container* c = PopContainer(in, "getcontainerdata - no container");
    if (!c) {
        in.PushInt(0);
        return;
    }
    switch (id) {
        case 19: in.PushInt(static_cast<int32_t>(c->flags)); return;
        case 20: in.PushInt(c->background); return;
        case 21: in.PushInt(c->screen_x); return;
        case 22: in.PushInt(c->screen_y); return;
        case 23: in.PushInt(c->count); return;
        default: break;
    }
    // The inverse of the setter's mask: selected items with ids 0 and 2 give 5. The spot number
    // has been popped but is not checked, and ids 32 apart share one bit.
    if (id == 17) {
        uint32_t mask = 0;
        for (int32_t i = 0; i < c->count; ++i) {
            const ContainerSpot& each = c->spot(i);
            if (each.item.id >= 0 && (each.flags & kSpotSelected)) mask |= 1u << (each.item.id % 32);
        }
        in.PushInt(static_cast<int32_t>(mask));
        return;
    }
    if (!c->ValidSpot(s)) {
        in.RaiseError("Container::SetData - invalid spot_num");
        in.PushInt(0);
        return;
    }
    const ContainerSpot& sp = c->spot(s);
    int32_t v = 0;
    switch (id) {
        case 0: v = sp.item.graphic; break;
        case 1: v = sp.item.id; break;
        case 2: v = sp.item.categories; break;
        case 3: v = sp.item.quantity; break;
        case 4: v = sp.rect.x; break;
        case 5: v = sp.rect.y; break;
        case 6: v = sp.rect.width; break;
        case 7: v = sp.rect.height; break;
        case 8: v = static_cast<int32_t>(sp.accepted); break;
        case 9: v = static_cast<int32_t>(sp.flags); break;
        case 12: v = sp.max_quantity; break;
        case 13: v = (sp.flags & kSpotSelected) ? 1 : 0; break;
        case 16: v = sp.overlay; break;
        // Ids 10, 11, 14 and 15 are actions of the setter with nothing to read, so like unknown
        // ids they give 0.
        default: break;
    }
    in.PushInt(v);
}

void op_combinecontainerspots(Interpreter& in) {
    int32_t target, source;
    if (!PopInts(in, target, source)) return;
    Container* c = PopContainer(in, "combinecontainerslots - no container");
    // With no container PopContainer has already raised its error, so this one reports only a
    // refused combination.
    if (c && !c->CombineSpots(target, source)) in.RaiseError("CombineSpots failed");
}

void op_swapcontainerspots(Interpreter& in) {
    int32_t a, b;
    if (!PopInts(in, a, b)) return;
    Container* c = PopContainer(in, "swapcontainerslots - no container");
    if (c && !c->SwapSpots(a, b)) in.RaiseError("SwapSpots failed");
}

// Takes no container, since the drag state is the interface's. Without an interface the result is
// 0, the same value as kDropStarted.
void op_dropcode(Interpreter& in) {
    Interface* ui = InterfaceOf(in);
    in.PushInt(ui ? ui->container_drag.drop_code : 0);
}

void op_setcontainerselectedoutlinecolor(Interpreter& in) {
    int32_t r, g, b;
    if (!PopInts(in, r, g, b)) return;
    Container* c = PopContainer(in, "no container");
    if (!c) return;
    App* app = HostOf(in);
    // One negative component is enough to store -1, which the getter reports as no colour. Without
    // an app the colour is packed as 5-6-5 bits: 255, 128, 0 gives 63488 + 1024 + 0 = 64512.
    if (r < 0 || g < 0 || b < 0) c->outline_colour = -1;
    else c->outline_colour = app ? app->RGBToPixel(r, g, b) : ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    c->redraw = 1;
}

void op_getcontainerselectedoutlinecolor(Interpreter& in) {
    Container* c = PopContainer(in, "no container");
    if (!c) return;
    int32_t r = -1, g = -1, b = -1;
    if (c->outline_colour >= 0) {
        if (App* app = HostOf(in)) {
            app->PixelToRGB(&r, &g, &b, c->outline_colour);
        } else {
            // Unpacking cannot bring back the low bits dropped in packing: 64512 gives 248, 128,
            // 0. With no colour set, all three results stay -1.
            r = ((c->outline_colour >> 11) & 31) << 3;
            g = ((c->outline_colour >> 5) & 63) << 2;
            b = (c->outline_colour & 31) << 3;
        }
    }
    in.PushInt(r);
    in.PushInt(g);
    in.PushInt(b);
}

void op_setcontaineroutlinewidth(Interpreter& in) {
    int32_t width;
    if (!in.PopInt(&width)) return;
    if (Container* c = PopContainer(in, "no container")) {
        c->outline_width = width;
        c->redraw = 1;
    }
}

void op_compresscontainer(Interpreter& in) {
    // Passing no error text makes a handle without a container a silent no-op.
    if (Container* c = PopContainer(in, nullptr)) c->Compress();
}

constexpr OperatorEntry kContainerOperators[] = {
    {"container", op_container},
    {"setcontainerdata", op_setcontainerdata},
    {"getcontainerdata", op_getcontainerdata},
    {"combinecontainerspots", op_combinecontainerspots},
    {"swapcontainerspots", op_swapcontainerspots},
    {"dropcode", op_dropcode},
    {"setcontainerselectedoutlinecolor", op_setcontainerselectedoutlinecolor},
    {"getcontainerselectedoutlinecolor", op_getcontainerselectedoutlinecolor},
    {"setcontaineroutlinewidth", op_setcontaineroutlinewidth},
    {"compresscontainer", op_compresscontainer},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const OperatorEntry> ContainerOperators() { return kContainerOperators; }

}  // namespace qorse
