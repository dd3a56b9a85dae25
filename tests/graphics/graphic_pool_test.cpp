// The graphic pool: slots and handles, kinds and typed getters, creators and their refusals,
// freeing with the references between objects, and drawing by kind (crops, remaps, buttons).

#include "graphics/graphic_pool.h"

#include <gtest/gtest.h>

#include <array>

#include "graphics/font.h"
#include "script/constant_table.h"
#include "script/interpreter.h"
#include "page_util.h"

namespace qorse {
namespace {

using testing::Fill;
using testing::Pixel;

// A palette whose index i shows as pixel i + offset, so that a draw tells which palette it used.
std::array<uint16_t, 256> Ramp(uint16_t offset) {
    // Ramp(1000) shows index 2 as 1002 and Ramp(500) shows it as 502, so one pixel read back tells
    // both the index and the palette. The offsets used here stay far below the 16-bit limit.
    std::array<uint16_t, 256> p{};
    for (int i = 0; i < 256; ++i) p[static_cast<size_t>(i)] = static_cast<uint16_t>(i + offset);
    return p;
}

TEST(GraphicPool, StartsWithTwoThousandFreeSlotsAndTakesTheLowestFree) {
    GraphicPool pool;
    EXPECT_EQ(pool.count(), kDefaultPoolSize);
    EXPECT_EQ(pool.FirstFree(), 0);
    // Three slots are few enough to fill, which lets the test reach the full pool, where both the
    // creators and FirstFree answer -1.
    ASSERT_TRUE(pool.SetMaxGraphics(3));
    EXPECT_EQ(pool.CreateXYWH(1, 2, 3, 4), 0);
    EXPECT_EQ(pool.CreatePage(10, 10, false), 1);
    EXPECT_EQ(pool.CreateXYWH(0, 0, 1, 1), 2);
    EXPECT_EQ(pool.CreateXYWH(0, 0, 1, 1), -1);  // full
    EXPECT_EQ(pool.FirstFree(), -1);
    EXPECT_EQ(pool.FreeHandle(1), 1);
    EXPECT_EQ(pool.KindOf(1), Type_Nothing);
    EXPECT_EQ(pool.CreateXYWH(5, 5, 5, 5), 1);  // a freed handle comes back first
    // With three slots the handles are 0 to 2, so 3 is the first one past the end. A handle out of
    // range is refused with 0.
    EXPECT_EQ(pool.FreeHandle(3), 0);
    EXPECT_EQ(pool.FreeHandle(-1), 0);
}

TEST(GraphicPool, SetMaxGraphicsFreesEverythingAndRefusesAbsurdSizes) {
    GraphicPool pool;
    // Taken before the page is made, so that an equal count after SetMaxGraphics proves that the
    // page and its pixels are gone.
    const int64_t pages = live_bytes::graphic_page;
    pool.CreatePage(100, 100, true);
    EXPECT_GT(live_bytes::graphic_page, pages);
    EXPECT_TRUE(pool.SetMaxGraphics(5));
    EXPECT_EQ(live_bytes::graphic_page, pages);
    EXPECT_EQ(pool.count(), 5);
    // A refused size still empties the pool: no slots are left, GetSlot gives null and creators
    // give -1 until an accepted size is set. Zero is an accepted size, though nothing can be
    // created in it.
    EXPECT_FALSE(pool.SetMaxGraphics(-1));
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(pool.GetSlot(0), nullptr);
    EXPECT_EQ(pool.CreateXYWH(0, 0, 1, 1), -1);
    EXPECT_FALSE(pool.SetMaxGraphics(kMaxPoolSize + 1));
    EXPECT_TRUE(pool.SetMaxGraphics(0));
}

// A typed getter compares the slot's kind before it hands out a pointer, so a handle of another
// kind or out of range gives null instead of an object read as the wrong type.
TEST(GraphicPool, TypedGettersAnswerOnlyForTheirKind) {
    GraphicPool pool;
    const int32_t page = pool.CreatePage(100, 50, false);
    const int32_t doodad = pool.CreateDoodad(page, 10, 10, 20, 20);
    const int32_t rect = pool.CreateXYWH(1, 2, 3, 4);
    ASSERT_GE(doodad, 0);
    EXPECT_NE(pool.GetPage(page), nullptr);
    EXPECT_EQ(pool.GetDoodad(page), nullptr);
    EXPECT_EQ(pool.GetPage(doodad), nullptr);
    EXPECT_EQ(pool.GetDoodad(doodad)->page, pool.GetPage(page));
    EXPECT_EQ(pool.GetXYWH(rect)->height, 4);
    EXPECT_EQ(pool.GetFont(rect), nullptr);
    EXPECT_EQ(pool.GetKel(rect), nullptr);
    EXPECT_EQ(pool.GetCrop(5000), nullptr);
    EXPECT_EQ(pool.KindOf(page), Type_GraphicPage);
    EXPECT_EQ(pool.KindOf(doodad), Type_Doodad);
    EXPECT_EQ(pool.KindOf(rect), Type_XYWH);
    // Out of range is -1, which differs from Type_Nothing, the answer for a slot that exists but
    // is empty.
    EXPECT_EQ(pool.KindOf(2000), -1);
    EXPECT_EQ(pool.GetSlot(page)->GetWidth(), 100);
    EXPECT_EQ(pool.GetSlot(doodad)->GetHeight(), 20);
    PoolRect r;
    // GetRect places the size at the point given and ignores the rectangle's own x and y: 5 + 3 =
    // 8 and 6 + 4 = 10, so right and bottom lie one past the last pixel.
    EXPECT_EQ(pool.GetSlot(rect)->GetRect(&r, 5, 6), 1);
    EXPECT_EQ(r, (PoolRect{5, 6, 8, 10}));
}

// The page and the rectangle take slots 0 and 1. After all the refusals the first free slot must
// still be 2, which shows that a failed creator leaves nothing behind. The last call is the
// nearest doodad that fits: 90 + 10 = 100, where 95 + 10 was too far.
TEST(GraphicPool, CreatorsRefuseBadArgumentsAndLeaveTheSlotFree) {
    GraphicPool pool;
    const int32_t page = pool.CreatePage(100, 100, false);
    const int32_t rect = pool.CreateXYWH(0, 0, 1, 1);
    EXPECT_EQ(pool.CreateDoodad(page, 95, 0, 10, 10), -1);  // past the right edge
    EXPECT_EQ(pool.CreateDoodad(rect, 0, 0, 10, 10), -1);   // not a page
    EXPECT_EQ(pool.CreatePage(0, 5, false), -1);
    EXPECT_EQ(pool.CreatePage(kMaxPageSide + 1, 5, false), -1);
    EXPECT_EQ(pool.LoadPage("no such picture.lbm"), -1);
    EXPECT_EQ(pool.CreateCrop(-1, 0, 0, 1, 1), -1);
    EXPECT_EQ(pool.CreateRemap(2000, 0), -1);
    EXPECT_EQ(pool.CreateButton(page), -1);
    EXPECT_EQ(pool.FirstFree(), 2);
    EXPECT_EQ(pool.CreateDoodad(page, 90, 0, 10, 10), 2);
}

TEST(GraphicPool, AnimationFramesMustFitThePage) {
    GraphicPool pool;
    const int32_t page = pool.CreatePage(100, 60, false);
    const int32_t frame = pool.CreateDoodad(page, 10, 0, 30, 20);
    // 3 columns of 30 from x 10 reach 100; 7 frames make 3 rows of 20.
    const int32_t anim = pool.CreateAnimation(frame, 7, 3, 11, 12);
    ASSERT_GE(anim, 0);
    EXPECT_EQ(pool.GetAnimation(anim)->first, pool.GetDoodad(frame));
    EXPECT_EQ(pool.GetSlot(anim)->GetWidth(), 30);
    // Ten frames in 3 columns need 4 rows, 80 pixels on a page of 60. The next call has only 2
    // frames but is refused as well: the full column count is checked, and 10 + 4 * 30 = 130
    // passes the width of 100.
    EXPECT_EQ(pool.CreateAnimation(frame, 10, 3, 0, 0), -1);  // a fourth row
    EXPECT_EQ(pool.CreateAnimation(frame, 2, 4, 0, 0), -1);   // a fourth column
    EXPECT_EQ(pool.CreateAnimation(frame, 2, 0, 0, 0), -1);   // no columns
    EXPECT_EQ(pool.CreateAnimation(page, 1, 1, 0, 0), -1);    // not a doodad
}

// Objects point at each other without owning each other, so freeing one must clear the pointers to
// it in the rest of the pool. The doodad and the font outlive their page with a null page, and the
// animation outlives its first frame and then has width 0. The second page and its doodad show
// that only pointers to the freed object are cleared.
TEST(GraphicPool, FreeingAPageMakesItsDoodadsFontsAndAnimationsForgetIt) {
    GraphicPool pool;
    const int32_t page = pool.CreatePage(40, 40, false);
    const int32_t doodad = pool.CreateDoodad(page, 0, 0, 10, 10);
    const int32_t other = pool.CreateDoodad(pool.CreatePage(40, 40, false), 0, 0, 10, 10);
    const int32_t anim = pool.CreateAnimation(doodad, 1, 1, 0, 0);
    // Insert takes over the font and gives it a handle, as the creators do for their objects.
    const int32_t font = pool.Insert(Type_Font, std::make_unique<Font>(pool.GetPage(page), 8, 8, 0));
    ASSERT_GE(font, 0);
    pool.FreeHandle(page);
    EXPECT_EQ(pool.GetDoodad(doodad)->page, nullptr);
    EXPECT_NE(pool.GetDoodad(other)->page, nullptr);
    EXPECT_EQ(pool.GetFont(font)->page, nullptr);
    pool.FreeHandle(doodad);
    EXPECT_EQ(pool.GetAnimation(anim)->first, nullptr);
    EXPECT_EQ(pool.GetSlot(anim)->GetWidth(), 0);
}

// The doodad is 40 x 40 and the crop shows 10 x 10 of it, so a draw that ignored the window would
// spill over columns 110 to 139. Each pixel of the screen is checked, and 10 * 10 must have
// changed.
TEST(GraphicPool, ACropDrawsOnlyItsWindow) {
    GraphicPool pool;
    const int32_t source = pool.CreatePage(40, 40, true);
    Fill(*pool.GetPage(source), 7);
    const int32_t doodad = pool.CreateDoodad(source, 0, 0, 40, 40);
    const int32_t crop = pool.CreateCrop(doodad, 0, 0, 10, 10);
    GraphicPage screen;
    ASSERT_TRUE(screen.Create(200, 200, true));
    ASSERT_EQ(pool.GetSlot(crop)->Draw(screen, 100, 100, -1, 0), 1);
    int changed = 0;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const bool inside = x >= 100 && x <= 109 && y >= 100 && y <= 109;
            EXPECT_EQ(Pixel(screen, x, y), inside ? 7u : 0u) << x << "," << y;
            changed += Pixel(screen, x, y) != 0;
        }
    EXPECT_EQ(changed, 100);
}

TEST(GraphicPool, CropsAndRemapsOfThemselvesDrawNothing) {
    GraphicPool pool;
    // The pool is empty, so the crop takes slot 0, the handle it is told to show. A creator
    // accepts a handle whose slot is still empty, which makes such loops possible.
    const int32_t a = pool.CreateCrop(0, 0, 0, 10, 10);  // shows itself
    const int32_t b = pool.CreateRemap(a, 0);
    // Now the crop shows the remap and the remap shows the crop. Drawing, state and rectangle are
    // each found by following the shown handle, so they have to notice the loop and answer 0;
    // otherwise they would call each other without end.
    pool.GetCrop(a)->shown = b;
    GraphicPage screen;
    ASSERT_TRUE(screen.Create(20, 20, true));
    EXPECT_EQ(pool.GetSlot(a)->Draw(screen, 0, 0, -1, 0), 0);
    EXPECT_EQ(pool.GetSlot(b)->GetState(), 0);
    PoolRect r;
    EXPECT_EQ(pool.GetSlot(a)->GetRect(&r, 0, 0), 0);
}

// The lambda in the next test captures nothing, so the table it returns has to be a global.
std::array<uint16_t, 256> g_reference = Ramp(1000);

// The palette belongs to the page, which other doodads may share. A remap must therefore put the
// page's own palette back after drawing: index 2 shows as 1002 through the remap, and as 502 when
// the same doodad is drawn directly afterwards.
TEST(GraphicPool, ARemapDrawsInTheReferencePaletteOnceAndRestoresThePage) {
    GraphicPool pool;
    pool.reference_palette = [](int32_t n) -> uint16_t* { return n == 3 ? g_reference.data() : nullptr; };
    std::array<uint16_t, 256> own = Ramp(500);
    const int32_t page = pool.CreatePage(4, 4, false);
    pool.GetPage(page)->palette = own.data();
    Fill(*pool.GetPage(page), 2);
    const int32_t doodad = pool.CreateDoodad(page, 0, 0, 4, 4);
    GraphicPage screen;
    ASSERT_TRUE(screen.Create(8, 8, true));
    // A remap to a palette that does not exist can be created; the missing table is found when it
    // draws, and the draw answers 0.
    EXPECT_EQ(pool.GetSlot(pool.CreateRemap(doodad, 9))->Draw(screen, 0, 0, -1, 0), 0);  // no palette 9
    ASSERT_EQ(pool.GetSlot(pool.CreateRemap(doodad, 3))->Draw(screen, 0, 0, -1, 0), 1);
    EXPECT_EQ(Pixel(screen, 1, 1), 1002u);
    EXPECT_EQ(pool.GetPage(page)->palette, own.data());
    pool.GetSlot(doodad)->Draw(screen, 4, 4, -1, 0);
    EXPECT_EQ(Pixel(screen, 5, 5), 502u);
}

// An auto-free frame takes two pages and two doodads out of the pool and becomes their owner. The
// area rectangles stay in the pool under their own handles, so the test frees them itself. The
// counters at the end show that nothing leaked and nothing was taken off twice.
TEST(GraphicPool, AnAutoFreeFrameOwnsItsImagesAndFreesThemWithItself) {
    GraphicPool pool;
    const int64_t pages = live_bytes::graphic_page, doodads = live_bytes::doodad;
    const int32_t up_page = pool.CreatePage(20, 10, false);
    const int32_t down_page = pool.CreatePage(20, 10, false);
    const int32_t up = pool.CreateDoodad(up_page, 0, 0, 20, 10);
    const int32_t down = pool.CreateDoodad(down_page, 0, 0, 20, 10);
    int32_t areas[4];
    for (int32_t& a : areas) a = pool.CreateXYWH(2, 2, 16, 6);
    // Each image must lie on the page given for it. The refusal must also leave all four objects
    // in their slots, because the next call uses the same handles.
    EXPECT_EQ(pool.CreateButtonFrameAutoFree(up_page, down_page, down, up, areas), -1);  // swapped
    const int32_t frame = pool.CreateButtonFrameAutoFree(up_page, down_page, up, down, areas);
    ASSERT_GE(frame, 0);
    // The four slots were emptied before the frame took the lowest of them.
    EXPECT_EQ(frame, up_page);
    for (int32_t h : {down_page, up, down}) EXPECT_EQ(pool.KindOf(h), Type_Nothing);
    const int32_t button = pool.CreateButton(frame);
    EXPECT_EQ(pool.GetSlot(button)->GetWidth(), 20);
    // The button only points at the frame. It survives the frame and must not keep the old
    // pointer.
    pool.FreeHandle(frame);
    EXPECT_EQ(pool.GetButton(button)->frame, nullptr);
    for (int32_t a : areas) pool.FreeHandle(a);
    pool.FreeHandle(button);
    EXPECT_EQ(live_bytes::graphic_page, pages);
    EXPECT_EQ(live_bytes::doodad, doodads);
}

// The same page is given for both images, so the frame must take it from the pool once and delete
// it once. The byte count would differ from its start if the page leaked.
TEST(GraphicPool, AnAutoFreeFrameWithBothImagesOnOnePageFreesItOnce) {
    GraphicPool pool;
    const int64_t pages = live_bytes::graphic_page;
    const int32_t page = pool.CreatePage(40, 10, false);
    const int32_t up = pool.CreateDoodad(page, 0, 0, 20, 10);
    const int32_t down = pool.CreateDoodad(page, 20, 0, 20, 10);
    int32_t areas[4];
    for (int32_t& a : areas) a = pool.CreateXYWH(0, 0, 20, 10);
    const int32_t frame = pool.CreateButtonFrameAutoFree(page, page, up, down, areas);
    ASSERT_GE(frame, 0);
    pool.FreeAll();
    EXPECT_EQ(live_bytes::graphic_page, pages);
}

// Columns 0 to 19 of the image page hold 1 and the rest 2, so pixel (0, 0) of the screen tells
// which image was drawn. Area 0 places the sticker while the button is up and area 1 while it is
// pressed; the two empty areas are not used by these states.
TEST(GraphicPool, AButtonDrawsItsImageAndCentresItsStickerInTheStateArea) {
    GraphicPool pool;
    const int32_t images = pool.CreatePage(40, 10, true);
    GraphicPage& p = *pool.GetPage(images);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 40; ++x) testing::SetPixel(p, x, y, x < 20 ? 1 : 2);
    const int32_t up = pool.CreateDoodad(images, 0, 0, 20, 10);
    const int32_t down = pool.CreateDoodad(images, 20, 0, 20, 10);
    const int32_t sticker_page = pool.CreatePage(4, 2, true);
    Fill(*pool.GetPage(sticker_page), 9);
    const int32_t sticker = pool.CreateDoodad(sticker_page, 0, 0, 4, 2);
    const int32_t areas[4] = {pool.CreateXYWH(2, 2, 16, 6), pool.CreateXYWH(3, 3, 16, 6),
                              pool.CreateXYWH(0, 0, 0, 0), pool.CreateXYWH(0, 0, 0, 0)};
    const int32_t frame = pool.CreateButtonFrame(up, down, areas);
    const int32_t button = pool.CreateStickerButton(frame, sticker);
    ASSERT_GE(button, 0);
    GraphicPage screen;
    ASSERT_TRUE(screen.Create(20, 10, true));
    ASSERT_EQ(pool.GetSlot(button)->Draw(screen, 0, 0, -1, 0), 1);
    // (16 - 4) / 2 = 6 and (6 - 2) / 2 = 2 inside the area at (2, 2).
    EXPECT_EQ(Pixel(screen, 0, 0), 1u);
    EXPECT_EQ(Pixel(screen, 8, 4), 9u);
    EXPECT_EQ(Pixel(screen, 7, 4), 1u);
    // Flag 1 presses the button. The screen is cleared first so that no pixel of the first draw
    // can pass for one of the second. The sticker moves with area 1, from (2 + 6, 2 + 2) to (3 +
    // 6, 3 + 2).
    pool.GetButton(button)->flags = 1;
    Fill(screen, 0);
    pool.GetSlot(button)->Draw(screen, 0, 0, -1, 0);
    EXPECT_EQ(Pixel(screen, 0, 0), 2u);
    EXPECT_EQ(Pixel(screen, 8, 4), 2u);  // pressed: one pixel right and down
    EXPECT_EQ(Pixel(screen, 9, 5), 9u);
    pool.FreeHandle(sticker);
    EXPECT_EQ(pool.GetButton(button)->sticker, nullptr);
}

TEST(GraphicPool, ATextButtonDrawsItsStringCentredInTheFont) {
    GraphicPool pool;
    // A text button's string is a handle made by an interpreter, so the pool needs one before the
    // button is created. No operators are run, hence the empty table.
    Interpreter in(std::span<const OperatorEntry>{}, ConstantTable());
    pool.interpreter = &in;
    std::array<uint16_t, 256> palette = Ramp(100);
    const int32_t glyphs = pool.CreatePage(8, 8, false);
    pool.GetPage(glyphs)->palette = palette.data();
    // One pixel of ink at (3, 3) makes the glyph's advance 4, as it counts from the cell's left
    // edge to the end of the ink. Its index 5 shows as 105 through Ramp(100).
    testing::SetPixel(*pool.GetPage(glyphs), 3, 3, 5);
    const int32_t font = pool.Insert(Type_Font, std::make_unique<Font>(pool.GetPage(glyphs), 8, 8, 0));
    ASSERT_EQ(pool.GetFont(font)->CollectLetters(0, 0, "A"), 1);
    const int32_t images = pool.CreatePage(20, 10, true);
    Fill(*pool.GetPage(images), 1);
    const int32_t image = pool.CreateDoodad(images, 0, 0, 20, 10);
    int32_t areas[4];
    for (int32_t& a : areas) a = pool.CreateXYWH(0, 0, 20, 10);
    const int32_t frame = pool.CreateButtonFrame(image, image, areas);
    EXPECT_EQ(pool.CreateTextButton(frame, in.NewStringFrom("A"), images), -1);  // not a font
    const int32_t button = pool.CreateTextButton(frame, in.NewStringFrom("A"), font);
    ASSERT_GE(button, 0);
    GraphicPage screen;
    ASSERT_TRUE(screen.Create(20, 10, true));
    pool.GetSlot(button)->Draw(screen, 0, 0, -1, 0);
    // The glyph is 4 wide with its ink in column 3: centred, the line starts at (20 - 4) / 2.
    EXPECT_EQ(Pixel(screen, 11, 3), 105u);
    EXPECT_EQ(Pixel(screen, 10, 3), 1u);
    pool.FreeHandle(font);
    EXPECT_EQ(pool.GetButton(button)->font, nullptr);
}

// The same two pixels are drawn twice, before and after the page gets the translucent flag. With
// it, index 1 changes what is already on the screen instead of drawing its colour 301, while index
// 2 still draws 302. The screen is filled with white again in between, since the result depends on
// what lies below.
TEST(GraphicPool, ADoodadOnATranslucentPageDarkensWithIndexOne) {
    GraphicPool pool;
    std::array<uint16_t, 256> palette = Ramp(300);
    const int32_t page = pool.CreatePage(2, 1, false);
    GraphicPage& p = *pool.GetPage(page);
    p.palette = palette.data();
    testing::SetPixel(p, 0, 0, 1);
    testing::SetPixel(p, 1, 0, 2);
    const int32_t doodad = pool.CreateDoodad(page, 0, 0, 2, 1);
    GraphicPage screen;
    ASSERT_TRUE(screen.Create(2, 1, true));
    Fill(screen, 0xFFFF);
    pool.GetSlot(doodad)->Draw(screen, 0, 0, -1, 0);
    EXPECT_EQ(Pixel(screen, 0, 0), 301u);  // an ordinary page draws index 1 as a colour
    p.flags |= kPageTranslucent;
    Fill(screen, 0xFFFF);
    pool.GetSlot(doodad)->Draw(screen, 0, 0, -1, 0);
    // The exact shade is left open: the pixel must be neither the untouched white nor the
    // palette's colour.
    EXPECT_NE(Pixel(screen, 0, 0), 0xFFFFu);
    EXPECT_NE(Pixel(screen, 0, 0), 301u);
    EXPECT_EQ(Pixel(screen, 1, 0), 302u);
}

// Crops and remaps count 20 and 8 bytes from their creation until their handle is freed. Slot 0 is
// empty when the crop names it, which a creator allows. The last two checks tie the table of
// record sizes, indexed by kind, to the sizes used elsewhere.
TEST(GraphicPool, RecordsAreCountedWhileTheyExist) {
    GraphicPool pool;
    const int64_t crops = live_bytes::crop, remaps = live_bytes::remap;
    const int32_t c = pool.CreateCrop(0, 0, 0, 1, 1);
    const int32_t r = pool.CreateRemap(0, 0);
    EXPECT_EQ(live_bytes::crop, crops + 20);
    EXPECT_EQ(live_bytes::remap, remaps + 8);
    pool.FreeHandle(c);
    pool.FreeHandle(r);
    EXPECT_EQ(live_bytes::crop, crops);
    EXPECT_EQ(live_bytes::remap, remaps);
    EXPECT_EQ(kPoolRecordSize[Type_SelectionBox], 568);
    EXPECT_EQ(kPoolRecordSize[Type_Font], kFontRecordSize);
}

}  // namespace
}  // namespace qorse
