/*
 * Carries out script operators: a handler pops its operands, looks up the objects they name in the
 * graphic pool, acts on them or on the display, and pushes any result. A failed pop ends the
 * handler at once. A handle that does not fit raises a script error, after which many handlers
 * that owe a result still push 0, -1 or false, while the ones that return several values push
 * nothing. No state is kept here; it lives in the pool, the pages, the palette table and the
 * display. The table near the end ties script names to handlers, and GraphicsOperators hands it
 * out.
 */
#include "graphics/graphics_operators.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "graphics/bmp_writer.h"
#include "graphics/display.h"
#include "graphics/font.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "graphics/kel.h"
#include "graphics/palette_table.h"
#include "graphics/picture.h"
#include "platform/clock.h"
#include "platform/surface.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

// A page operand that may also name a font: the font's page is used.
GraphicPage* PageOrFont(Interpreter& in, int32_t handle) {
    // The page lookup goes first, and the font lookup is tried only when the handle holds no page.
    // A font's page pointer is passed on as it is, so callers test the result for null in either
    // case.
    GraphicPool& pool = PoolOf(in);
    if (GraphicPage* page = pool.GetPage(handle)) return page;
    if (Font* font = pool.GetFont(handle)) return font->page;
    return nullptr;
}


// Saturates instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give a
// negative number.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// ---------------------------------------------------------------- pool and palettes

void op_maxgraphics(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    // Takes PoolOrNull, not PoolOf: without a display PoolOf hands out one pool shared by all such
    // interpreters, and that pool must keep a capacity of 0. A missing pool and a refused size
    // raise the same error.
    GraphicPool* pool = PoolOrNull(in);
    if (!pool || !pool->SetMaxGraphics(n)) in.RaiseError("SetMaxGraphics failed");
}

void op_maxpalettes(Interpreter& in) {
    PaletteTable& table = PaletteTableOf(DisplayOf(in));
    // The number of palettes can change only until the table is allocated. This test comes before
    // the pop, so a refused call leaves its operand on the stack.
    if (table.allocated()) {
        in.RaiseError("Too late to set # of palettes");
        return;
    }
    int32_t n;
    if (!in.PopInt(&n)) return;
    table.SetMaxCount(n);  // outside 2..999 it is ignored
}

void op_poollength(Interpreter& in) { in.PushInt(PoolOf(in).count()); }

void op_poolobjecttype(Interpreter& in) {
    int32_t h;
    if (!in.PopInt(&h)) return;
    in.PushInt(PoolOf(in).KindOf(h));
}

// Dialogs are not kept in the pool; the interface frees them by their ids, which lie far
// above every pool handle.
void op_free(Interpreter& in) {
    int32_t h;
    if (!in.PopInt(&h)) return;
    // An id in the dialog range never reaches the pool, even when there is no App or interface
    // service to free it; the call then does nothing.
    if (h >= kDialogIdBase && h <= kDialogIdLast) {
        App* app = HostOf(in);
        if (app && app->services.ui) app->services.ui->FreeDialog(h);
        return;
    }
    PoolOf(in).FreeHandle(h);
}

// ---------------------------------------------------------------- pages and pictures

void op_makepage(Interpreter& in, bool sixteen) {
    // The sizes, width first, are not checked here. Whatever CreatePage returns is pushed, and no
    // script error is raised at this level.
    int32_t wh[2];
    if (!PopInts(in, wh)) return;
    in.PushInt(PoolOf(in).CreatePage(wh[0], wh[1], sixteen));
}
void op_makepage8(Interpreter& in) { op_makepage(in, false); }
void op_makepage16(Interpreter& in) { op_makepage(in, true); }

void op_lbm(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    // The std::string supplies the null-terminated text that both LoadPage and the error message
    // take.
    const std::string text(in.StringText(name));
    const int32_t handle = PoolOf(in).LoadPage(text.c_str());
    // A failed load raises the error and still pushes the negative handle, so the script finds one
    // result either way.
    if (handle < 0) in.RaiseErrorF(kPictureNotFoundFormat, text.c_str());
    in.PushInt(handle);
}

// An 8-bit page as the game's LBM picture; a 16-bit page has no colour map to write.
int SavePageAsLBM(const GraphicPage& page, const char* name) {
    if (!page.m_ptr || page.sixteen()) return 0;
    Picture picture = Picture::Indexed(page.width, page.height);
    if (!picture.IsValid()) return 0;
    // Copied row by row through Row() on both sides, so the page and the picture need not space
    // their rows alike.
    for (int32_t y = 0; y < page.height; ++y)
        std::copy_n(page.Row(y), page.width, picture.Row(y));
    const PixelFormat& format = page.format();
    for (int i = 0; i < 256; ++i) {
        int32_t r = i, g = i, b = i;  // a page without palette is written as a grey ramp
        // Palette entries are pixels in the page's own format, so each one is split back into red,
        // green and blue for the file.
        if (page.palette) format.PixelToRGB(&r, &g, &b, page.palette[i]);
        picture.palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                                   static_cast<uint8_t>(b)};
    }
    const std::vector<uint8_t> bytes = EncodePBM(picture);
    // The conditional covers the whole && expression: an empty encoding gives 0 without touching
    // the file, and a failed write gives 0 as well.
    return !bytes.empty() && WritePictureFile(name, bytes) ? 1 : 0;
}

// The name lies on top of the stack with the page handle below it, so the name is popped first. An
// unknown page raises an error and pushes false; a failed write pushes false without an error, so
// scripts have to look at the result.
void op_savepicture(Interpreter& in, bool bmp) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    int32_t h;
    if (!in.PopInt(&h)) return;
    GraphicPage* page = PoolOf(in).GetPage(h);
    if (!page) {
        in.RaiseError(kUnknownPageText);
        in.PushBool(false);
        return;
    }
    const std::string text(in.StringText(name));
    const int ok = bmp ? WriteBMP(*page, text.c_str()) : SavePageAsLBM(*page, text.c_str());
    in.PushBool(ok != 0);
}
void op_savelbm(Interpreter& in) { op_savepicture(in, false); }
void op_savebmp(Interpreter& in) { op_savepicture(in, true); }

// page -> one of its sizes, 0 after the error for a handle that holds no page.
void PushPageSize(Interpreter& in, const char* error, int32_t GraphicPage::*size) {
    int32_t h;
    if (!in.PopInt(&h)) return;
    GraphicPage* page = PageOrFont(in, h);
    if (!page) in.RaiseError(error);
    // `size` is a pointer to a member, which lets one body serve both the width and the height
    // operator.
    in.PushInt(page ? page->*size : 0);
}

void op_getpagewidth(Interpreter& in) {
    PushPageSize(in, "getpagewidth - unknown page", &GraphicPage::width);
}

void op_getpageheight(Interpreter& in) {
    PushPageSize(in, "getpageheight - unknown page", &GraphicPage::height);
}

void op_identifypage(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    int32_t h;
    if (!in.PopInt(&h)) return;
    GraphicPage* page = FoundOrRaise(in, PageOrFont(in, h), "identifypage - unknown page");
    if (!page) return;
    // A page can be named only once through this operator: if it already has a name, that name
    // stays and the call raises an error.
    if (page->name) {
        in.RaiseError("page already identified");
        return;
    }
    page->SetName(in.StringText(name));
}

void op_getpagefilename(Interpreter& in) {
    int32_t h;
    if (!in.PopInt(&h)) return;
    GraphicPage* page = FoundOrRaise(in, PageOrFont(in, h), "getpagefilename - unknown page");
    // Both cases give the integer 0 in place of a string, but only the unknown page has raised an
    // error; a page without a name is a normal answer.
    if (!page || !page->name) {
        in.PushInt(0);
        return;
    }
    ScriptObject s = in.NewStringFrom(*page->name);
    // The string is pushed only when GetString finds it, so a string that could not be made leaves
    // no result on the stack.
    if (in.GetString(s)) in.Push(s);
}

// The destination takes the source's palette table itself, shared, not a copy. A source
// without a table has nothing to give: the destination keeps its own.
void op_setpagepalette(Interpreter& in) {
    int32_t hs[2];
    if (!PopInts(in, hs)) return;
    // hs[0] is the destination and hs[1] the source. The source is looked up first, so when both
    // are wrong only its error is raised. Font handles are not accepted here, unlike in the page
    // size operators.
    GraphicPage* source = FoundOrRaise(in, PoolOf(in).GetPage(hs[1]), "No source page");
    if (!source) return;
    GraphicPage* destination = FoundOrRaise(in, PoolOf(in).GetPage(hs[0]), "No destination page");
    if (!destination) return;
    if (!source->palette) {
        in.RaiseError("Source doesn't have a palette");
        return;
    }
    destination->palette = source->palette;
}

void op_getkelfilename(Interpreter& in) {
    int32_t h;
    if (!in.PopInt(&h)) return;
    const Kel* kel = FoundOrRaise(in, PoolOf(in).GetKel(h), "no such kel");
    if (!kel) {
        in.PushInt(0);
        return;
    }
    in.Push(in.NewStringFrom(kel->file_name()));
}

void op_getkelmemory(Interpreter& in) {
    int32_t h;
    if (!in.PopInt(&h)) return;
    const Kel* kel = FoundOrRaise(in, PoolOf(in).GetKel(h), "no such kel");
    if (!kel) {
        in.PushInt(0);
        return;
    }
    // memory() is a 64-bit sum, so it is saturated to fit the script's 32-bit integer.
    in.PushInt(Clamp32(kel->memory()));
}

// ---------------------------------------------------------------- doodads and animations

void op_doodad(Interpreter& in) {
    int32_t v[5];
    if (!PopInts(in, v)) return;
    // v holds the page handle, x, y, width and height. Only negative positions and sizes are
    // refused here; zero passes, and the page handle is left for CreateDoodad to judge. Both kinds
    // of failure push a negative number after the error.
    if (v[1] < 0 || v[2] < 0 || v[3] < 0 || v[4] < 0) {
        in.RaiseError("invalid doodad parameters");
        in.PushInt(-1);
        return;
    }
    const int32_t handle = PoolOf(in).CreateDoodad(v[0], v[1], v[2], v[3], v[4]);
    if (handle < 0) in.RaiseError("failed to create doodad");
    in.PushInt(handle);
}

void op_setdoodadinfo(Interpreter& in) {
    int32_t v[6];
    if (!PopInts(in, v)) return;
    // v holds the doodad handle, the page handle, then x, y, width and height. The numbers are
    // tested before either handle, and nothing is written until all tests have passed.
    if (v[2] < 0 || v[3] < 0 || v[4] < 0 || v[5] < 0) {
        in.RaiseError("invalid doodad parameters");
        return;
    }
    GraphicPage* page = FoundOrRaise(in, PoolOf(in).GetPage(v[1]), "page not found");
    if (!page) return;
    // The doodad is overwritten in place below, so its handle stays the same for whoever already
    // holds it.
    Doodad* d = FoundOrRaise(in, PoolOf(in).GetDoodad(v[0]), "doodad not found");
    if (!d) return;
    *d = Doodad(page, v[2], v[3], v[4], v[5]);
}

void op_getdoodadinfo(Interpreter& in) {
    int32_t h;
    if (!in.PopInt(&h)) return;
    Doodad* d = FoundOrRaise(in, PoolOf(in).GetDoodad(h), "doodad not found");
    if (!d) return;
    // A doodad keeps a pointer to its page, so the handle has to be found again through the pool;
    // a doodad without a page reports -1. Height ends on top of the stack. After an unknown handle
    // none of the five values is pushed.
    in.PushInt(d->page ? PoolOf(in).HandleOf(d->page) : -1);
    in.PushInt(d->x);
    in.PushInt(d->y);
    in.PushInt(d->width);
    in.PushInt(d->height);
}

void op_setdoodadsize(Interpreter& in, bool width) {
    int32_t v[2];
    if (!PopInts(in, v)) return;
    Doodad* d = FoundOrRaise(in, PoolOf(in).GetDoodad(v[0]), "no doodad");
    if (!d) return;
    (width ? d->width : d->height) = v[1];
    // The new size is stored as given and then fitted to the page, so a script may read back a
    // different value from the one it set.
    d->ClipToPage();
}
void op_setdoodadwidth(Interpreter& in) { op_setdoodadsize(in, true); }
void op_setdoodadheight(Interpreter& in) { op_setdoodadsize(in, false); }

void op_getdoodadsize(Interpreter& in, bool width) {
    int32_t h;
    if (!in.PopInt(&h)) return;
    Doodad* d = FoundOrRaise(in, PoolOf(in).GetDoodad(h), "no doodad");
    // Unlike op_getdoodadinfo, an unknown handle still yields a value, 0, after the error.
    in.PushInt(d ? (width ? d->width : d->height) : 0);
}
void op_getdoodadwidth(Interpreter& in) { op_getdoodadsize(in, true); }
void op_getdoodadheight(Interpreter& in) { op_getdoodadsize(in, false); }

void op_animation(Interpreter& in) {
    int32_t v[5];
    if (!PopInts(in, v)) return;
    // The operands go through unchecked, and the result of CreateAnimation is the script's only
    // sign of failure from this handler.
    in.PushInt(PoolOf(in).CreateAnimation(v[0], v[1], v[2], v[3], v[4]));
}

// ---------------------------------------------------------------- crops and remaps

void op_crop(Interpreter& in) {
    int32_t v[5];
    if (!PopInts(in, v)) return;
    // Asks only that the handle names a slot, whatever kind of object is in it. Everything else is
    // left to CreateCrop, whose result is pushed unchanged.
    if (!PoolOf(in).GetSlot(v[0])) {
        in.RaiseError("no object");
        in.PushInt(-1);
        return;
    }
    in.PushInt(PoolOf(in).CreateCrop(v[0], v[1], v[2], v[3], v[4]));
}

void op_getcropdata(Interpreter& in) {
    int32_t h;
    if (!in.PopInt(&h)) return;
    Crop* c = FoundOrRaise(in, PoolOf(in).GetCrop(h), "no object");
    // Either all five values below are pushed or, after the error, none.
    if (!c) return;
    in.PushInt(c->shown);
    in.PushInt(c->x);
    in.PushInt(c->y);
    in.PushInt(c->width);
    in.PushInt(c->height);
}

void op_remap(Interpreter& in) {
    int32_t v[2];
    if (!PopInts(in, v)) return;
    if (!PoolOf(in).GetSlot(v[0])) {
        in.RaiseError("no object");
        in.PushInt(-1);
        return;
    }
    // Object and palette are tested separately before CreateRemap so that each gets its own error
    // text. Both failures push -1.
    if (!PoolOf(in).ReferencePalette(v[1])) {
        in.RaiseError("no palette");
        in.PushInt(-1);
        return;
    }
    in.PushInt(PoolOf(in).CreateRemap(v[0], v[1]));
}

void op_getremapdata(Interpreter& in) {
    int32_t h;
    if (!in.PopInt(&h)) return;
    Remap* r = FoundOrRaise(in, PoolOf(in).GetRemap(h), "no object");
    if (!r) return;
    in.PushInt(r->shown);
    in.PushInt(r->palette);
}

void op_setremapdata(Interpreter& in) {
    int32_t v[3];
    if (!PopInts(in, v)) return;
    Remap* r = FoundOrRaise(in, PoolOf(in).GetRemap(v[0]), "no remap object");
    if (!r) return;
    if (!PoolOf(in).GetSlot(v[1])) {
        in.RaiseError("no object to remap");
        return;
    }
    if (!PoolOf(in).ReferencePalette(v[2])) {
        in.RaiseError("no palette");
        return;
    }
    // Both fields are written only after all three lookups have succeeded, so a refused call
    // leaves the remap exactly as it was.
    r->shown = v[1];
    r->palette = v[2];
}

// ---------------------------------------------------------------- drawing into pages

void op_drawline(Interpreter& in) {
    int32_t v[8];
    if (!PopInts(in, v)) return;
    GraphicPage* page = FoundOrRaise(in, PoolOf(in).GetPage(v[0]), "no page");
    if (!page) return;
    // The colour in v[5] to v[7] is matched for this page in particular, because the same colour
    // is a different pixel value in an 8-bit and a 16-bit page.
    page->DrawLine(v[1], v[2], v[3], v[4], NearestColour(*page, v[5], v[6], v[7]));
}

void op_drawbox(Interpreter& in) {
    int32_t v[8];
    if (!PopInts(in, v)) return;
    GraphicPage* page = FoundOrRaise(in, PoolOf(in).GetPage(v[0]), "no page");
    if (!page) return;
    // The two corners may come in any order and both belong to the box: x values 10 and 4 give
    // left edge 4 and width 7. The sums are 64-bit because corners at opposite ends of the 32-bit
    // range give a width of 4294967296, which Clamp32 then cuts to 2147483647.
    const int64_t w = std::llabs(int64_t{v[3]} - v[1]) + 1;
    const int64_t h = std::llabs(int64_t{v[4]} - v[2]) + 1;
    page->FillRect(std::min(v[1], v[3]), std::min(v[2], v[4]), Clamp32(w), Clamp32(h),
                   NearestColour(*page, v[5], v[6], v[7]));
}

void op_drawobject(Interpreter& in) {
    int32_t v[4];
    if (!PopInts(in, v)) return;
    GraphicPage* page = FoundOrRaise(in, PoolOf(in).GetPage(v[0]), "no page");
    if (!page) return;
    const PoolObject* o = PoolOf(in).GetSlot(v[1]);
    // GetSlot can return a slot that holds nothing, so empty() is tested as well as null.
    if (!o || o->empty()) {
        in.RaiseError("no object");
        return;
    }
    if (!o->Draw(*page, v[2], v[3], -1, 0)) in.RaiseError("object can't be drawn");
}

void op_copydoodad(Interpreter& in, bool keyed) {
    int32_t v[5];
    // Only the keyed form pops a fifth operand, which goes to DrawDoodadTransparent. The opaque
    // form pops four and leaves v[4] unset, so it must not be read there.
    if (!PopInts(in, std::span(v, keyed ? 5 : 4))) return;
    GraphicPage* page = FoundOrRaise(in, PoolOf(in).GetPage(v[0]), "Invalid page_id");
    if (!page) return;
    Doodad* d = FoundOrRaise(in, PoolOf(in).GetDoodad(v[1]), "Invalid doodad_id");
    if (!d) return;
    if (!d->IsValid()) {
        in.RaiseError("Invalid doodad");
        return;
    }
    if (keyed) page->DrawDoodadTransparent(*d, v[2], v[3], v[4]);
    else page->DrawDoodad(*d, v[2], v[3]);
}
void op_copydoodad_opaque(Interpreter& in) { op_copydoodad(in, false); }
void op_tcopydoodad(Interpreter& in) { op_copydoodad(in, true); }

void op_filldoodad(Interpreter& in) {
    int32_t v[2];
    if (!PopInts(in, v)) return;
    Doodad* destination = PoolOf(in).GetDoodad(v[0]);
    Doodad* source = PoolOf(in).GetDoodad(v[1]);
    if (!destination || !source) {
        in.RaiseError("no doodad(s)");
        return;
    }
    // Tested ahead of IsValid so that a destination without a page gets its own error, and because
    // the fill below goes through that page.
    if (!destination->page) {
        in.RaiseError("no page");
        return;
    }
    if (!destination->IsValid() || !source->IsValid()) {
        in.RaiseError("bad doodad(s)");
        return;
    }
    // The destination doodad only says where to draw: its rectangle on its own page is filled from
    // the source doodad.
    destination->page->FillDoodad(*source, destination->x, destination->y, destination->width,
                                  destination->height);
}

void op_linetest(Interpreter& in) {
    int32_t v[4];
    if (!PopInts(in, v)) return;
    Display* display = DisplayOf(in);
    if (!display || !display->DDSURFACE[PRIMARY]) return;
    {
        // The temporary page wraps the primary surface, so the line bypasses the back buffer. The
        // inner block ends the page's life before ShowScreen runs.
        GraphicPage screen(display, display->DDSURFACE[PRIMARY].get());
        screen.DrawLine(v[0], v[1], v[2], v[3], 0xFFFF);
    }
    display->ShowScreen();
}

// ---------------------------------------------------------------- screen and display

void op_rendermap(Interpreter& in) {
    if (App* app = HostOf(in)) app->Redraw(true);
    else if (Display* display = DisplayOf(in)) display->Present();
}

// The extra redraw does not count as a pass of the held repeat button.
void op_refreshdirty(Interpreter& in) {
    Display* display = DisplayOf(in);
    if (!display) return;
    // HostOf needs no null test here: DisplayOf returns a display only when there is a host App.
    InterfaceService* ui = HostOf(in)->services.ui;
    if (ui) ui->SetButtonRepeatCounting(0);
    // Dialogs are redrawn before the flush, so that areas they mark as dirty go out in the same
    // pass.
    display->RedrawDialogs(false);
    display->FlushDirtyRects();
    if (ui) ui->SetButtonRepeatCounting(1);
}

// The numbers are the template arguments used in the operator table, and a number above 3 falls to
// the last field. The pointer leads into the display itself, so it is used at once and not kept.
int32_t* DisplaySwitch(Interpreter& in, int which) {
    Display* display = DisplayOf(in);
    if (!display) return nullptr;
    switch (which) {
        case 0: return &display->WaitForBlank;
        case 1: return &display->SortDirtyRects;
        case 2: return &display->UseDDrawBlt;
        case 3: return &display->DirtyRectTestFlags;
        default: return &display->SpriteDirtyTestFlags;
    }
}

// Each switch number makes its own function with the plain handler signature, as the table needs.
// Without a display the operand is still popped and then dropped.
template <int kWhich>
void op_setswitch(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (int32_t* s = DisplaySwitch(in, kWhich)) *s = n;
}

template <int kWhich>
void op_getswitch(Interpreter& in) {
    const int32_t* s = DisplaySwitch(in, kWhich);
    in.PushInt(s ? *s : (kWhich == 2 ? 1 : 0));
}

// Apart from op_getswitch because it pushes a boolean: a stored 2 reads as true, and so does a
// missing display.
void op_getuseddrawblt(Interpreter& in) {
    const int32_t* s = DisplaySwitch(in, 2);
    in.PushBool(s ? *s != 0 : true);
}

// ---------------------------------------------------------------- debugging and timing

void op_blttest(Interpreter& in) {
    Display* display = DisplayOf(in);
    if (!display) return;
    platform::Surface* primary = display->DDSURFACE[PRIMARY].get();
    platform::Surface* back = display->DDSURFACE[BACKBUFFER].get();
    if (!primary) return;
    platform::DDSurfaceDesc desc;
    if (primary->Lock(&desc, platform::DDLOCK_WAIT) == platform::DD_OK) {
        // Rows are stepped by the pitch, which can exceed the visible width. Two bytes are filled
        // per pixel, so a width of 640 sets 1280 bytes to 0xFF in each row.
        for (uint32_t y = 0; y < desc.height; ++y)
            std::fill_n(desc.surface + static_cast<ptrdiff_t>(y) * desc.pitch, desc.width * 2, 0xFF);
        primary->Unlock(desc.surface);
    }
    if (!back) return;
    auto copy = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        platform::Rect r{x, y, x + w, y + h};
        platform::DDResult result =
            primary->BltFast(x, y, back, &r, platform::DDBLTFAST_NOCOLORKEY | platform::DDBLTFAST_WAIT);
        // A lost surface is restored and the copy tried once more; the result of that second try
        // is not looked at.
        if (result == platform::DDERR_SURFACELOST) {
            display->RestorePrimarySurface();
            primary->BltFast(x, y, back, &r, platform::DDBLTFAST_NOCOLORKEY | platform::DDBLTFAST_WAIT);
        }
    };
    // Copies 50 one-pixel columns (x 0, 2 ... 98), then 50 one-pixel rows (y 100, 102 ... 198).
    // The lines skipped between them keep the fill from above, which makes stripes.
    for (int32_t x = 0; x < 100; x += 2) copy(x, 0, 1, 99);
    for (int32_t y = 100; y < 200; y += 2) copy(0, y, 99, 1);
    display->ShowScreen();
}

void op_locktest(Interpreter& in) {
    int32_t v[2];
    if (!PopInts(in, v)) return;
    const uint32_t start = platform::TickCount();
    Display* display = DisplayOf(in);
    platform::Surface* back = display ? display->DDSURFACE[BACKBUFFER].get() : nullptr;
    // With v[1] at 0, or without a back buffer, no lock is taken and the result is only the time
    // between the two clock readings.
    if (v[1] != 0 && back) {
        for (int32_t i = 0; i < v[0]; ++i) {
            platform::DDSurfaceDesc desc;
            // A failed lock ends the run early, so the time then covers fewer than v[0] rounds.
            if (back->Lock(&desc, platform::DDLOCK_WAIT) != platform::DD_OK) break;
            back->Unlock(desc.surface);
        }
    }
    // The unsigned difference stays right when the tick counter wraps between the readings: from
    // 0xFFFFFFF0 to 0x10 gives 32.
    in.PushInt(static_cast<int32_t>(platform::TickCount() - start));
}

// An entry takes a function of the interpreter alone. Handlers with a further parameter, such as
// op_copydoodad, are therefore entered through small wrappers or template instances.
constexpr OperatorEntry kGraphicsOperators[] = {
    {"maxgraphics", op_maxgraphics},
    {"maxpalettes", op_maxpalettes},
    {"poollength", op_poollength},
    {"poolobjecttype", op_poolobjecttype},
    {"free", op_free},
    {"makepage", op_makepage8},
    {"makepage16", op_makepage16},
    {"lbm", op_lbm},
    {"savelbm", op_savelbm},
    {"savebmp", op_savebmp},
    {"getpagewidth", op_getpagewidth},
    {"getpageheight", op_getpageheight},
    {"identifypage", op_identifypage},
    {"getpagefilename", op_getpagefilename},
    {"setpagepalette", op_setpagepalette},
    {"getkelfilename", op_getkelfilename},
    {"getkelmemory", op_getkelmemory},
    {"doodad", op_doodad},
    {"setdoodadinfo", op_setdoodadinfo},
    {"getdoodadinfo", op_getdoodadinfo},
    {"setdoodadwidth", op_setdoodadwidth},
    {"setdoodadheight", op_setdoodadheight},
    {"getdoodadwidth", op_getdoodadwidth},
    {"getdoodadheight", op_getdoodadheight},
    {"animation", op_animation},
    {"crop", op_crop},
    {"getcropdata", op_getcropdata},
    {"remap", op_remap},
    {"getremapdata", op_getremapdata},
    {"setremapdata", op_setremapdata},
    {"drawline", op_drawline},
    {"drawbox", op_drawbox},
    {"drawobject", op_drawobject},
    {"copydoodad", op_copydoodad_opaque},
    {"tcopydoodad", op_tcopydoodad},
    {"filldoodad", op_filldoodad},
    {"linetest", op_linetest},
    {"rendermap", op_rendermap},
    {"refreshdirty", op_refreshdirty},
    {"setwaitforblank", op_setswitch<0>},
    {"getwaitforblank", op_getswitch<0>},
    {"setsortdirtyrects", op_setswitch<1>},
    {"getsortdirtyrects", op_getswitch<1>},
    {"setuseddrawblt", op_setswitch<2>},
    {"getuseddrawblt", op_getuseddrawblt},
    {"stepthrublits", op_setswitch<3>},
    {"dirtyrecttestflags", op_setswitch<4>},
    {"blttest", op_blttest},
    {"locktest", op_locktest},
};

}  // namespace

// The span points at a table with static storage, so it stays valid for the whole run.
std::span<const OperatorEntry> GraphicsOperators() { return kGraphicsOperators; }

}  // namespace qorse
