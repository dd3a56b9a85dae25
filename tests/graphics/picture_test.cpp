// Picture files: pictures written by picwrite (an independent writer) and by the game's own
// writers read back whole; the exact bytes the game writes; damaged and hostile files refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "graphics/picture.h"
#include "picwrite.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

namespace pw = picwrite;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Checks the LBM and BMP readers and writers against a second, separate encoder. Sample builds an
// indexed image, picwrite or the game's writers turn it into bytes, the readers decode those, and
// ExpectSamePicture compares the result with the source image. The layout tests compare written
// bytes with fixed values. The refusal tests assemble files from Chunk, BmhdChunk and Form, or
// patch a good file, and expect a particular PictureFailure. The mutation test applies cuts and
// byte changes to valid files, and the last test goes through the file system and the palette
// loader.
std::span<const uint8_t> View(const Bytes& b) { return std::span<const uint8_t>(b.data(), b.size()); }

// The top byte is cast before its shift because a byte of 128 or more shifted by 24 would reach
// the sign bit of int. Nothing checks the range, so the caller must make sure that at + 3 lies
// inside b.
uint32_t U32LE(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}
// The same for the big-endian sizes of FORM files: bytes 0, 0, 3, 0 give 768.
uint32_t U32BE(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

// A picture with runs and busy stretches, and indices that fit the given number of planes.
pw::IndexedImage Sample(int32_t width, int32_t height, int planes = 8) {
    // The mask keeps each index below 2^planes, since a planar file has no place for higher bits.
    // With 4 planes it is 15.
    const int mask = (1 << planes) - 1;
    return pw::MakeImage(width, height, pw::RampPalette(), [=](int32_t x, int32_t y) {
        // In each 37 columns the first 11 share one value, which gives the packer a run; the rest
        // change from pixel to pixel and give literals. With 8 planes, row 2 starts with eleven
        // 7s, and then x = 11 gives 77 + 26 + 3 = 106.
        if (x % 37 < 11) return static_cast<uint8_t>((y * 3 + 1) & mask);
        return static_cast<uint8_t>((x * 7 + y * 13 + x / 3) & mask);
    });
}

// The pixel vectors are compared whole, so rows must be stored without padding even for odd
// widths. An ASSERT that fails here leaves only this helper; the calling test carries on.
void ExpectSamePicture(const pw::IndexedImage& image, const Picture& p, int colours) {
    ASSERT_EQ(p.width, image.width);
    ASSERT_EQ(p.height, image.height);
    ASSERT_EQ(p.bits_per_pixel, 8);
    EXPECT_EQ(p.pixels, image.pixels);
    for (int i = 0; i < 256; ++i) {
        // Entries from colours upward are not in the file's map, and the reader must leave them at
        // the default colour. A map of 200 entries therefore has 200 to 255 checked against
        // Colour{}.
        const pw::Colour want = i < colours ? image.palette[static_cast<size_t>(i)] : pw::Colour{};
        const Rgb& got = p.palette[static_cast<size_t>(i)];
        ASSERT_EQ(got, (Rgb{want.red, want.green, want.blue})) << "palette index " << i;
    }
}

// Needs an image whose pixel vector holds exactly width * height bytes, because the assignment
// replaces the buffer that Indexed made.
Picture FromImage(const pw::IndexedImage& image) {
    Picture p = Picture::Indexed(image.width, image.height);
    p.pixels = image.pixels;
    for (size_t i = 0; i < 256; ++i) p.palette[i] = Rgb{image.palette[i].red, image.palette[i].green, image.palette[i].blue};
    return p;
}

// ---- round trips -------------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    int32_t width;
    int32_t height;
    // Options that a case does not name keep the defaults of LbmOptions.
    pw::LbmOptions options;
};

TEST(PictureRoundTrip, EveryFormAndPackingReadsBackTheSamePixelsAndPalette) {
    using pw::Form;
    using pw::Packing;
    // The odd sizes are deliberate. A PBM row of 7 is stored as 8 bytes, and an ILBM plane row is
    // padded to 16 bits, so 17 pixels take 4 bytes and 33 take 6. The row of 300 is longer than
    // the 128 bytes one literal packet can hold. The case of 5 planes with 200 colours has more
    // map entries than its indices, 0 to 31, can reach.
    const RoundTripCase cases[] = {
        {"pbm runs", 33, 5, {}},
        {"pbm one pixel", 1, 1, {}},
        {"pbm odd width unpacked", 7, 3, {.packing = Packing::kNone}},
        {"pbm literals over 128", 300, 2, {.packing = Packing::kLiterals}},
        {"pbm packets across rows", 17, 6, {.packing = Packing::kAcrossRows}},
        {"pbm no-op packets", 16, 4, {.packing = Packing::kWithNoOps}},
        {"pbm standard pad", 3, 1, {.pad_in_body_size = false}},
        {"pbm annotation chunk", 9, 2, {.annotation = true}},
        {"ilbm 8 planes", 33, 5, {.form = Form::kIlbm}},
        {"ilbm 8 planes unpacked", 20, 3, {.form = Form::kIlbm, .packing = Packing::kNone}},
        {"ilbm 1 plane", 17, 4, {.form = Form::kIlbm, .planes = 1, .colours = 2}},
        {"ilbm 4 planes with mask", 40, 7, {.form = Form::kIlbm, .packing = Packing::kAcrossRows, .planes = 4, .mask_plane = true, .colours = 16}},
        {"ilbm 5 planes, longer map", 15, 3, {.form = Form::kIlbm, .packing = Packing::kWithNoOps, .planes = 5, .colours = 200}},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The planes option matters to ILBM only; a PBM picture has whole-byte indices and so uses
        // all 8 bits.
        const int planes = c.options.form == pw::Form::kIlbm ? c.options.planes : 8;
        const pw::IndexedImage image = Sample(c.width, c.height, planes);
        const Bytes file = pw::EncodeLBM(image, c.options);
        Picture p;
        PictureError error;
        ASSERT_TRUE(ReadPicture(View(file), &p, &error)) << error.reason;
        ExpectSamePicture(image, p, c.options.colours);

        // The game's three loading steps give the same picture, rows at the even pitch.
        int32_t w = 0, h = 0;
        ASSERT_EQ(ReadBMHD(View(file), &w, &h), 1);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // DecodeBODY keeps the pad pixel of an odd row, unlike ReadPicture: width 33 gives a pitch
        // of 34. Indexing the page by width alone would slant the picture.
        const size_t pitch = static_cast<size_t>(w + (w & 1));
        // The 0xAA fill makes pixels that were never written show up as differences, where a zero
        // fill could hide them.
        Bytes page(pitch * static_cast<size_t>(h), 0xAA);
        ASSERT_EQ(DecodeBODY(View(file), page.data(), page.size()), 1);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(page[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)], image.At(x, y)) << x << "," << y;
        // The page above is exactly large enough, so one byte less must be refused.
        EXPECT_EQ(DecodeBODY(View(file), page.data(), page.size() - 1), 0);
        uint8_t cmap[768];
        ASSERT_EQ(ReadCMAP(View(file), cmap), 1);
        // ReadCMAP gives 6-bit values, ReadPicture 8-bit ones, hence the shift. The array starts
        // uninitialised, so in the case with 2 colours this also needs ReadCMAP to fill entries
        // beyond the map.
        EXPECT_EQ(cmap[3 * 5], p.palette[5].red >> 2);
    }
}

TEST(PictureRoundTrip, BmpOfEightAndTwentyFourBits) {
    // BMP rows are padded to 4 bytes, and these widths vary the padding. At 8 bits, widths 1, 3, 4
    // and 5 need 3, 1, 0 and 3 pad bytes; at 24 bits they need 1, 3, 0 and 1.
    for (int32_t width : {1, 3, 4, 5, 641}) {
        SCOPED_TRACE(width);
        const pw::IndexedImage image = Sample(width, 3);
        Picture p;
        PictureError error;
        // The encoded bytes are a temporary that lives until the read has finished. The span must
        // not be kept for a later statement.
        ASSERT_TRUE(ReadPicture(View(pw::EncodeBMP8(image)), &p, &error)) << error.reason;
        ExpectSamePicture(image, p, 256);
        Picture again;
        ASSERT_TRUE(ReadBMP(View(EncodeBMP(p)), &again, &error)) << error.reason;
        EXPECT_EQ(again.pixels, p.pixels);
        EXPECT_EQ(again.palette, p.palette);

        // The three channels follow different formulas, so swapped channels or flipped rows are
        // noticed. Red wraps at 256: x = 86 gives 258, stored as 2.
        auto colour = [](int32_t x, int32_t y) {
            return pw::Colour{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 50), static_cast<uint8_t>(x ^ y)};
        };
        // p still holds the 8-bit picture, so the reader must replace its format and its buffer as
        // well as the pixel values.
        ASSERT_TRUE(ReadBMP(View(pw::EncodeBMP24(width, 3, colour)), &p, &error)) << error.reason;
        ASSERT_EQ(p.bits_per_pixel, 24);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const pw::Colour c = colour(x, y);
                // In memory the order is red, green, blue with the top row first; the file has
                // blue first and the bottom row first.
                const uint8_t* px = p.Row(y) + 3 * x;
                ASSERT_EQ((Rgb{px[0], px[1], px[2]}), (Rgb{c.red, c.green, c.blue}));
            }
        ASSERT_TRUE(ReadBMP(View(EncodeBMP(p)), &again, &error)) << error.reason;
        EXPECT_EQ(again.pixels, p.pixels);
    }
}

TEST(PictureRoundTrip, ColourMapBytesThatSpellATagDoNotMisleadTheReader) {
    pw::IndexedImage image = Sample(6, 2);
    // Entries 1 to 3 put the bytes B O D Y 0 0 0 0 64 into the map. A reader that searched for the
    // tag would take them for a BODY chunk of size 0; one that steps from chunk to chunk by size
    // passes over them.
    image.palette[1] = pw::Colour{'B', 'O', 'D'};
    image.palette[2] = pw::Colour{'Y', 0, 0};
    image.palette[3] = pw::Colour{0, 0, 64};  // a chunk size inside the colour map
    Picture p;
    ASSERT_TRUE(ReadLBM(View(pw::EncodeLBM(image)), &p));
    ExpectSamePicture(image, p, 256);
}

TEST(PictureRoundTrip, EveryFixtureReadsBack) {
    for (std::string_view name : pw::FixtureNames()) {
        SCOPED_TRACE(std::string(name));
        pw::IndexedImage image;
        ASSERT_TRUE(pw::MakeFixture(name, &image));
        Picture p;
        PictureError error;
        ASSERT_TRUE(ReadLBM(View(pw::EncodeLBM(image)), &p, &error)) << error.reason;
        ExpectSamePicture(image, p, 256);
    }
    pw::IndexedImage unknown;
    // A name that is not in the list must make MakeFixture report failure, or the loop above would
    // prove little.
    EXPECT_FALSE(pw::MakeFixture("no such picture", &unknown));
}

// ---- the glyph font ----------------------------------------------------------------------

TEST(PicwriteFont, EveryLetterHasInkInsideItsCellAndTheSpaceNone) {
    const pw::IndexedImage font = pw::FontImage();
    const std::string letters = pw::FontLetters();
    ASSERT_EQ(letters.size(), 95u);
    ASSERT_EQ(font.width, 95 * pw::kFontCellWidth);
    ASSERT_EQ(font.height, pw::kFontLineHeight);
    for (size_t i = 0; i < letters.size(); ++i) {
        SCOPED_TRACE(std::string(1, letters[i]));
        // The letters stand side by side in one row, and letter i starts at i cell widths, in the
        // order of FontLetters.
        const auto x0 = static_cast<int32_t>(i) * pw::kFontCellWidth;
        int ink = 0, first_column = pw::kFontCellWidth;
        for (int32_t y = 0; y < pw::kFontLineHeight; ++y)
            for (int32_t x = 0; x < pw::kFontCellWidth; ++x) {
                const uint8_t v = font.At(x0 + x, y);
                ASSERT_TRUE(v == 0 || v == pw::kFontInk);
                if (v == 0) continue;
                ++ink;
                first_column = std::min(first_column, x);
                // The last column and row stay empty so that glyphs never touch.
                ASSERT_LT(x, pw::kFontCellWidth - 1);
                ASSERT_LT(y, pw::kFontLineHeight - 1);
            }
        if (letters[i] == ' ') {
            EXPECT_EQ(ink, 0);
        } else {
            EXPECT_GT(ink, 0);
        }
    }
    EXPECT_EQ(font.palette[pw::kFontInk], (pw::Colour{255, 255, 255}));
    EXPECT_EQ(font.palette[0], (pw::Colour{0, 0, 0}));
}

// ---- the game's LBM writer ---------------------------------------------------------------

TEST(SavePBM, WritesTheGameHeaderColourMapAndBodyLayout) {
    pw::IndexedImage image = Sample(3, 2);
    const Bytes file = EncodePBM(FromImage(image));
    // 824 is the fixed part: 12 bytes of FORM header and type, 28 of BMHD, 776 of CMAP and 8 of
    // BODY header. The reads at fixed offsets below rely on this check.
    ASSERT_GE(file.size(), 824u);
    const uint32_t body = U32BE(file, 820);
    EXPECT_EQ(file.size(), 824u + body);
    // The game counts the pad byte in the BODY size, so the size itself is even and the file ends
    // right after the body.
    EXPECT_EQ(body % 2, 0u);
    const Bytes header(file.begin(), file.begin() + 48);
    // The header carries the true width of 3, not the even row length of 4. The last four bytes
    // are the CMAP size, 3 * 256 = 768.
    Bytes want = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'P', 'B', 'M', ' ', 'B', 'M', 'H', 'D', 0, 0, 0, 20,
                  0, 3, 0, 2, 0, 0, 0, 0, 8, 0, 1, 0, 0, 0, 1, 1, 0, 3, 0, 2, 'C', 'M', 'A', 'P', 0, 0, 3, 0};
    // The FORM size leaves out its own tag and size field: 824 - 8 = 816, plus the body. It is
    // filled in here because the body length depends on the packing.
    for (int i = 0; i < 4; ++i) want[4 + static_cast<size_t>(i)] = static_cast<uint8_t>((body + 816) >> (24 - 8 * i));
    EXPECT_EQ(header, want);
    // The map starts at byte 48 and keeps full 8-bit values; the cut to 6 bits happens on loading.
    EXPECT_EQ(file[48 + 3 * 7 + 1], image.palette[7].green);
    EXPECT_EQ(std::string(file.begin() + 816, file.begin() + 820), "BODY");
}

TEST(SavePBM, PacksEachRowByTheGameRules) {
    struct Case {
        const char* name;
        Bytes row;
        Bytes body;  // including the pad byte that the BODY size counts
    };
    // A control byte n above 128 repeats the next byte 257 - n times, so 0x82 gives 127 and 0xB8
    // gives 73. A byte n below 128 is followed by n + 1 literals. An odd row gets a zero pad pixel
    // before packing: it joins an open literal, as in 0x01 9 0, but needs its own packet after a
    // run, as in 0x00 0. If the packed bytes then come to an odd number, a further zero is added.
    const Case cases[] = {
        {"200 equal bytes: 127 and 73 repeats", Bytes(200, 9), {0x82, 9, 0xB8, 9}},
        {"literal 1 2, then four 3s", {1, 2, 3, 3, 3, 3}, {0x01, 1, 2, 0xFD, 3, 0}},
        {"two equal bytes stay literal", {5, 5, 6, 7}, {0x03, 5, 5, 6, 7, 0}},
        {"three equal bytes repeat; the pad pixel follows", {7, 7, 7}, {0xFE, 7, 0x00, 0}},
        {"odd body gets a counted pad byte", {9}, {0x01, 9, 0, 0}},
        {"literals hold at most 127 bytes", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes row = c.row, body = c.body;
        // An empty row stands for the long case, built here. The first packet holds 127 literals
        // (control 126), the second the remaining 3 (control 2). That makes 128 + 4 = 132 bytes,
        // already even, so no pad byte follows.
        if (row.empty()) {  // 130 different bytes
            for (int i = 0; i < 130; ++i) row.push_back(static_cast<uint8_t>(i));
            body.push_back(126);
            body.insert(body.end(), row.begin(), row.begin() + 127);
            body.push_back(2);
            body.insert(body.end(), row.begin() + 127, row.end());
        }
        Picture p = Picture::Indexed(static_cast<int32_t>(row.size()), 1);
        p.pixels = row;
        const Bytes file = EncodePBM(p);
        ASSERT_EQ(U32BE(file, 820), body.size());
        // Comparing up to the end of the file also shows that nothing is written after the body.
        EXPECT_EQ(Bytes(file.begin() + 824, file.end()), body);
        Picture back;
        PictureError error;
        ASSERT_TRUE(ReadLBM(View(file), &back, &error)) << error.reason;
        EXPECT_EQ(back.pixels, row);
    }
}

TEST(SavePBM, ReadsBackWithTheSamePixelsAndASixBitPalette) {
    const Picture original = FromImage(Sample(301, 9));
    const Bytes file = EncodePBM(original);
    Picture back;
    ASSERT_TRUE(ReadLBM(View(file), &back));
    EXPECT_EQ(back.pixels, original.pixels);
    // The file keeps all 8 bits of each colour, so the palette returns unchanged; the loss to 6
    // bits, such as 255 to 63, appears only through ReadCMAP.
    EXPECT_EQ(back.palette, original.palette);
    uint8_t cmap[768];
    ASSERT_EQ(ReadCMAP(View(file), cmap), 1);
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(cmap[3 * i], original.palette[i].red >> 2);
        ASSERT_EQ(cmap[3 * i + 2], original.palette[i].blue >> 2);
    }
    // PBM output needs an indexed picture with pixels. Other pictures give an empty vector, so a
    // caller must test for that before it writes a file.
    EXPECT_TRUE(EncodePBM(Picture::TrueColour(4, 4)).empty());
    EXPECT_TRUE(EncodePBM(Picture{}).empty());
}

// ---- the BMP writer ----------------------------------------------------------------------

TEST(WriteBMP, EightBitPictureHasA1024BytePaletteAndRowsOfFourBytes) {
    Picture p = Picture::Indexed(3, 1);
    p.pixels = {10, 20, 30};
    p.palette[20] = Rgb{1, 2, 3};
    const Bytes file = EncodeBMP(p);
    // 14 bytes of file header, 40 of info header, 256 palette entries of 4 bytes, and one row of 3
    // pixels padded to 4.
    ASSERT_EQ(file.size(), 54u + 1024u + 4u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32LE(file, 2), file.size());
    EXPECT_EQ(U32LE(file, 6), 0u);
    EXPECT_EQ(U32LE(file, 10), 54u + 1024u);
    EXPECT_EQ(U32LE(file, 14), 40u);
    EXPECT_EQ(U32LE(file, 18), 3u);
    EXPECT_EQ(U32LE(file, 22), 1u);
    // Two 16-bit fields are read as one number: the planes in the low half, the bits per pixel in
    // the high half.
    EXPECT_EQ(U32LE(file, 26), 1u | 8u << 16);  // planes 1, 8 bits per pixel
    // Six fields stay zero: compression, image size, the two resolutions and the two colour
    // counts. A colour count of zero means the full 256 at 8 bits.
    for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(U32LE(file, at), 0u) << at;
    // Entry 20 lies 20 * 4 = 80 bytes into the palette, stored as blue, green, red and a zero.
    EXPECT_EQ(Bytes(file.begin() + 54 + 80, file.begin() + 54 + 84), (Bytes{3, 2, 1, 0}));
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{10, 20, 30, 0}));
}

TEST(WriteBMP, ScreenCaptureIs54BytesOfHeadersThen480RowsOf1920Bytes) {
    Picture screen = Picture::TrueColour(640, 480);
    uint8_t* bottom_left = screen.Row(479);
    bottom_left[0] = 200;  // red
    bottom_left[1] = 100;  // green
    bottom_left[2] = 50;   // blue
    // This is the red of the last pixel in the top row. Rows are written bottom up and red comes
    // last in a pixel, so it must become the final byte of the file.
    screen.Row(0)[3 * 639] = 7;
    const Bytes file = EncodeBMP(screen);
    ASSERT_EQ(file.size(), 54u + 480u * 1920u);
    EXPECT_EQ(U32LE(file, 10), 54u);
    EXPECT_EQ(U32LE(file, 22), 480u);
    EXPECT_EQ(U32LE(file, 26), 1u | 24u << 16);
    // Bottom row first, blue, green, red.
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 57), (Bytes{50, 100, 200}));
    EXPECT_EQ(file[file.size() - 1], 7);
}

TEST(WriteBMP, PadsTwentyFourBitRowsWithZeros) {
    Picture p = Picture::TrueColour(3, 2);
    // Numbering the bytes from 1 makes each position recognisable. The bottom row holds 10 to 18,
    // so the file starts with 12, 11, 10, and each row of 9 bytes is filled up to 12.
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(i + 1);
    const Bytes file = EncodeBMP(p);
    ASSERT_EQ(file.size(), 54u + 2u * 12u);
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()),
              (Bytes{12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
    EXPECT_TRUE(EncodeBMP(Picture{}).empty());
}

// ---- refusals ----------------------------------------------------------------------------

struct Bmhd {
    // The defaults describe the valid picture that the refusal cases start from, so a case names
    // only the field it spoils.
    uint16_t width = 4;
    uint16_t height = 2;
    uint8_t planes = 8;
    uint8_t masking = 0;
    uint8_t compression = 1;
    // The length of the chunk's data, which BmhdChunk uses to cut the header short.
    uint32_t size = 20;
};

// The size is passed apart from the data so that a test can declare a wrong one. The pad byte
// after odd data is not counted in it. The tag must have at least four characters.
Bytes Chunk(const char* tag, const Bytes& data, uint32_t size) {
    Bytes out(tag, tag + 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (24 - 8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}
Bytes Chunk(const char* tag, const Bytes& data) { return Chunk(tag, data, static_cast<uint32_t>(data.size())); }

Bytes BmhdChunk(const Bmhd& h) {
    Bytes d = {static_cast<uint8_t>(h.width >> 8), static_cast<uint8_t>(h.width), static_cast<uint8_t>(h.height >> 8),
               static_cast<uint8_t>(h.height), 0, 0, 0, 0, h.planes, h.masking, h.compression, 0, 0, 0, 1, 1,
               static_cast<uint8_t>(h.width >> 8), static_cast<uint8_t>(h.width), static_cast<uint8_t>(h.height >> 8),
               static_cast<uint8_t>(h.height)};
    // This can only shorten the 20 bytes. The declared size then matches the shortened data, so
    // the chunk is well formed and merely too small.
    d.resize(std::min<size_t>(d.size(), h.size));
    return Chunk("BMHD", d);
}

// size_change alters only the size that FORM declares, not the bytes. An empty FORM has 4 bytes
// for its type, so -2 declares 2, too few to hold even that.
Bytes Form(const char* type, const std::vector<Bytes>& chunks, int64_t size_change = 0) {
    Bytes body(type, type + 4);
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return Chunk("FORM", body, static_cast<uint32_t>(static_cast<int64_t>(body.size()) + size_change));
}

const Bytes kCmap = Bytes(768, 0x40);

struct Refusal {
    const char* name;
    Bytes file;
    PictureFailure failure;
};

TEST(PictureRefusal, DamagedOrHostileFilesAreRefusedWithTheirReason) {
    using F = PictureFailure;
    // A 4 x 2 picture: 8 bytes; one run packet per row gives it exactly.
    const Bytes good_body = {0xFD, 1, 0xFD, 2};
    auto pbm = [&](const Bmhd& h, const Bytes& body, const Bytes& cmap = kCmap) {
        return Form("PBM ", {BmhdChunk(h), Chunk("CMAP", cmap), Chunk("BODY", body)});
    };
    Bytes truncated = pbm({}, good_body);
    // The FORM size still counts the two missing bytes, so the file itself is too short. That is
    // kTruncated, while a whole file whose FORM declares too little is kBadStructure.
    truncated.resize(truncated.size() - 2);
    Bytes odd_cmap = kCmap;
    // 767 bytes are 255 entries and 2 bytes over. Chunk adds a pad byte, but the declared size
    // stays 767.
    odd_cmap.pop_back();
    // Bodies must produce exactly 8 pixels. 0x04 asks for 5 literals after 4 pixels, 0xF0 repeats
    // 17 times, and 0xFF gives 2, leaving the picture at 6. For the run without its byte, the
    // chunk's own pad byte comes next in the file and must not be taken as the value. With 4
    // planes 16 colours are needed and 24 bytes hold 8. The 4000 x 4000 picture passes the size
    // check, but its body gives only 2 * 128 pixels.
    const Refusal cases[] = {
        {"empty", {}, F::kUnknownFormat},
        {"neither FORM nor BM", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}, F::kUnknownFormat},
        {"FORM header cut", Bytes{'F', 'O', 'R', 'M', 0, 0}, F::kTruncated},
        {"another FORM type", Form("8SVX", {}), F::kUnsupported},
        {"FORM size below 4", Form("PBM ", {}, -2), F::kBadStructure},
        {"file cut inside the BODY", truncated, F::kTruncated},
        {"chunk runs past the FORM", Form("PBM ", {BmhdChunk({}), Chunk("CMAP", kCmap), Chunk("BODY", good_body)}, -2), F::kBadStructure},
        {"no BMHD", Form("PBM ", {Chunk("CMAP", kCmap), Chunk("BODY", good_body)}), F::kMissingChunk},
        {"no CMAP", Form("PBM ", {BmhdChunk({}), Chunk("BODY", good_body)}), F::kMissingChunk},
        {"no BODY", Form("PBM ", {BmhdChunk({}), Chunk("CMAP", kCmap)}), F::kMissingChunk},
        {"BMHD too short", pbm({.size = 18}, good_body), F::kBadHeader},
        {"width 0", pbm({.width = 0}, {}), F::kBadSize},
        {"width above the limit", pbm({.width = 20000}, good_body), F::kBadSize},
        {"too many pixels", pbm({.width = 16384, .height = 16384}, good_body), F::kBadSize},
        {"compression 2", pbm({.compression = 2}, good_body), F::kUnsupported},
        {"PBM of 4 planes", pbm({.planes = 4}, good_body), F::kUnsupported},
        {"PBM with a mask plane", pbm({.masking = 1}, good_body), F::kUnsupported},
        {"ILBM of 9 planes", Form("ILBM", {BmhdChunk({.planes = 9}), Chunk("CMAP", kCmap), Chunk("BODY", good_body)}), F::kUnsupported},
        {"colour map not of whole entries", pbm({}, good_body, odd_cmap), F::kBadColourMap},
        {"colour map of 257 entries", pbm({}, good_body, Bytes(771, 1)), F::kBadColourMap},
        {"colour map too short for the planes", Form("ILBM", {BmhdChunk({.planes = 4}), Chunk("CMAP", Bytes(24, 1)), Chunk("BODY", {})}), F::kBadColourMap},
        {"literal packet writes past the picture", pbm({}, {0xFD, 1, 0x04, 1, 2, 3, 4, 5}), F::kBodyOverrun},
        {"run packet writes past the picture", pbm({}, {0xF0, 1}), F::kBodyOverrun},
        {"packet after the picture is full", pbm({}, {0xFD, 1, 0xFD, 2, 0x00, 9}), F::kBodyOverrun},
        {"literal reads past the chunk", pbm({}, {0xFD, 1, 0x03, 2, 2}), F::kBodyOverrun},
        {"run without its byte", pbm({}, {0xFD, 1, 0xFD}), F::kBodyOverrun},
        {"body ends before the picture is full", pbm({}, {0xFD, 1, 0xFF, 2}), F::kBodyShort},
        {"unpacked body too short", pbm({.compression = 0}, Bytes(6, 1)), F::kBodyShort},
        {"unpacked body too long", pbm({.compression = 0}, Bytes(10, 1)), F::kBodyOverrun},
        {"huge picture from a tiny body", pbm({.width = 4000, .height = 4000}, {0x81, 1, 0x81, 1}), F::kBodyShort},
        {"BMP header cut", Bytes{'B', 'M', 0, 0, 0, 0}, F::kTruncated},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        // A marker that a failed read must leave in place, so readers may not fill the picture
        // until the whole file has been accepted.
        p.width = 99;
        PictureError error;
        EXPECT_FALSE(ReadPicture(View(c.file), &p, &error));
        EXPECT_EQ(error.failure, c.failure) << PictureFailureName(error.failure) << ": " << error.reason;
        EXPECT_FALSE(error.reason.empty());
        EXPECT_EQ(p.width, 99) << "a refused file leaves the picture alone";
    }
    // The same picture, whole, is accepted: the cases above differ from it in one thing each.
    Picture p;
    // Had this base picture been refused, the cases above could fail for some shared reason and
    // prove nothing. The longer body further down adds 0x80, a packet that does nothing, before
    // the final zero.
    ASSERT_TRUE(ReadLBM(View(pbm({}, good_body)), &p));
    EXPECT_EQ(p.pixels, (Bytes{1, 1, 1, 1, 2, 2, 2, 2}));
    // A final 0 byte inside the BODY after a full picture is the pad byte the game counts.
    ASSERT_TRUE(ReadLBM(View(pbm({}, {0xFD, 1, 0xFD, 2, 0x80, 0x00})), &p));
}

TEST(PictureRefusal, DamagedBmpFilesAreRefused) {
    using F = PictureFailure;
    // 5 x 3 pixels at 8 bits make 54 + 1024 + 3 * 8 = 1102 bytes. The offsets patched below are
    // those of the BMP headers.
    const Bytes good = EncodeBMP(FromImage(Sample(5, 3)));
    auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    Bytes cut = good;
    cut.pop_back();
    // With the size field zeroed, the missing byte can be found only by comparing the extent of
    // the pixel rows with the input.
    Bytes cut_unsized = with(2, {0, 0, 0, 0});
    cut_unsized.pop_back();
    // Values are little-endian: FD FF FF FF is a height of -3, which marks rows stored from the
    // top down, and 1, 1, 0, 0 is 257 colours. The palette fills bytes 54 to 1077, so a pixel
    // offset of 54 falls inside it.
    const Refusal cases[] = {
        {"file size beyond the file", cut, F::kTruncated},
        {"pixels beyond the file", cut_unsized, F::kTruncated},
        {"info header too small", with(14, {12, 0, 0, 0}), F::kBadStructure},
        {"info header beyond the file", with(14, {0, 0, 1, 0}), F::kBadStructure},
        {"width 0", with(18, {0, 0, 0, 0}), F::kBadSize},
        {"absurd width", with(18, {0, 0, 0, 1}), F::kBadSize},
        {"rows from the top down", with(22, {0xFD, 0xFF, 0xFF, 0xFF}), F::kUnsupported},
        {"two planes", with(26, {2, 0}), F::kBadHeader},
        {"16 bits per pixel", with(28, {16, 0}), F::kUnsupported},
        {"run-length compressed", with(30, {1, 0, 0, 0}), F::kUnsupported},
        {"more than 256 colours", with(46, {1, 1, 0, 0}), F::kBadColourMap},
        {"pixels inside the palette", with(10, {54, 0, 0, 0}), F::kBadStructure},
        {"pixel offset past the end", with(10, {0, 0, 0, 1}), F::kTruncated},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        PictureError error;
        EXPECT_FALSE(ReadBMP(View(c.file), &p, &error));
        EXPECT_EQ(error.failure, c.failure) << PictureFailureName(error.failure) << ": " << error.reason;
    }
    Picture p;
    EXPECT_TRUE(ReadBMP(View(good), &p));
}

TEST(PictureRefusal, TheGamesLoadingStepsFailWithoutTouchingTooSmallDestinations) {
    const Bytes file = pw::EncodeLBM(Sample(5, 4));
    // Width 5 has a pitch of 6, so 4 rows need 24 bytes and this page has 23. The size must be
    // checked before the first write, or the fill would be disturbed.
    Bytes page(6 * 4 - 1, 0x5A);
    EXPECT_EQ(DecodeBODY(View(file), page.data(), page.size()), 0);
    EXPECT_EQ(page, Bytes(6 * 4 - 1, 0x5A));
    // The size of 100 would be enough, so the null pointer alone must cause the refusal.
    EXPECT_EQ(DecodeBODY(View(file), nullptr, 100), 0);
    int32_t w = 7, h = 7;
    EXPECT_EQ(ReadBMHD(View(Bytes{'F', 'O', 'R', 'M'}), &w, &h), 0);
    // On failure the sizes are set to 0, and the caller's 7s do not survive.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

// ---- damaged pictures in bulk ------------------------------------------------------------

// Every picture made from a valid one by cutting it short or by changing bytes is either
// refused with a reason or read into a picture that is whole and within the limits. Run in
// the sanitizer build, this also shows that no reader touches a byte outside its input.
TEST(PictureMutation, CutAndFlippedPicturesAreRefusedOrReadWithinBounds) {
    std::vector<Bytes> seeds;
    for (const pw::SeedFile& s : pw::FuzzSeeds()) seeds.push_back(s.bytes);
    // The game's own writer and a planar picture with a mask plane join the seeds, to reach those
    // paths as well.
    seeds.push_back(EncodePBM(FromImage(Sample(13, 6))));
    seeds.push_back(pw::EncodeLBM(Sample(40, 3, 3), {.form = pw::Form::kIlbm, .planes = 3, .mask_plane = true, .colours = 8}));

    // A fixed start value gives the same files on each run, so a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles. Dropping eight of them keeps
        // the small remainders and bit tests below from falling into a pattern.
        return state >> 8;
    };
    int accepted = 0, refused = 0;
    // ASSERTs in here return from the lambda only, so one bad file does not stop the loop over the
    // others.
    auto check = [&](const Bytes& file) {
        Picture p;
        PictureError error;
        if (!ReadPicture(View(file), &p, &error)) {
            ++refused;
            ASSERT_NE(error.failure, PictureFailure::kNone);
            ASSERT_FALSE(error.reason.empty());
            return;
        }
        ++accepted;
        ASSERT_TRUE(p.IsValid());
        // A packed byte gives at most 64 stored bytes, a stored byte of one plane 8 pixels.
        ASSERT_LE(p.pixels.size(), static_cast<size_t>(64 * 8 * 3) * file.size());
        // Accepted files start with F for FORM or B for BMP, and the three loading steps apply
        // only to FORM.
        if (file[0] != 'F') return;
        // The game's loading steps agree with the reader (they report failures to the
        // debug output, so only accepted pictures go through them here).
        int32_t w = 0, h = 0;
        ASSERT_EQ(ReadBMHD(View(file), &w, &h), 1);
        ASSERT_EQ(w, p.width);
        Bytes page(static_cast<size_t>(w + (w & 1)) * static_cast<size_t>(h));
        ASSERT_EQ(DecodeBODY(View(file), page.data(), page.size()), 1);
        uint8_t cmap[768];
        ASSERT_EQ(ReadCMAP(View(file), cmap), 1);
    };
    for (const Bytes& seed : seeds) {
        // The longest cut leaves out two bytes: a seed of 100 bytes is tried at lengths 0 to 98.
        // Nothing is claimed about a file that lacks just its last byte.
        for (size_t n = 0; n + 1 < seed.size(); ++n) {
            Bytes cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(n));
            Picture p;
            PictureError error;
            ASSERT_FALSE(ReadPicture(View(cut), &p, &error)) << "a picture cut to " << n << " bytes";
            ASSERT_FALSE(error.reason.empty());
        }
        for (int i = 0; i < 1500; ++i) {
            Bytes flipped = seed;
            // One to four changes per file; they may land on the same byte.
            const int changes = 1 + static_cast<int>(next() % 4);
            for (int k = 0; k < changes; ++k) {
                const size_t at = next() % flipped.size();
                // Headers and sizes sit in the first bytes; aim there half of the time.
                const size_t where = (next() & 1) ? at % std::min<size_t>(flipped.size(), 64) : at;
                // About one change in four writes 0xFF, which makes sizes and counts very large.
                // The others flip a single bit, giving values close to the valid ones.
                flipped[where] = (next() & 3) == 0 ? 0xFF : static_cast<uint8_t>(flipped[where] ^ (1u << (next() % 8)));
            }
            check(flipped);
        }
    }
    // Both counts must be high, or a reader that refuses or accepts nearly everything would pass
    // unnoticed.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(refused, 1000);
}

// ---- files -------------------------------------------------------------------------------

class PictureFileTest : public ::testing::Test {
protected:
    // The folder is made in lower case, so the upper-case path used in the test has to be matched
    // to it.
    void SetUp() override { fs::create_directories(dir_ / "lbm"); }
    // As a member it is set up before SetUp runs; the relative paths in the test depend on it
    // having entered the folder.
    testing::TempFolder dir_{"picture", testing::TempFolder::kEnter};
};

TEST_F(PictureFileTest, WrittenPicturesAndTheirPalettesLoadBack) {
    const pw::IndexedImage image = Sample(10, 10);
    const Bytes file = EncodePBM(FromImage(image));
    PictureError error;
    // The path uses a backslash and the wrong case for the folder. The writer must find the
    // existing lbm folder yet keep the new file's name as given.
    ASSERT_TRUE(WritePictureFile("LBM\\REF.LBM", View(file), &error)) << error.reason;
    ASSERT_TRUE(fs::exists("lbm/REF.LBM"));

    App app;
    // Turned off so that the palette comes from the loose file just written.
    app.UseArchives = 0;
    uint8_t cmap[768];
    // The lower-case name must find REF.LBM, whatever the file system's own rules on case.
    ASSERT_EQ(LoadLBMPalette(app, "lbm\\ref.lbm", cmap), 1);
    EXPECT_EQ(cmap[3 * 9 + 1], image.palette[9].green >> 2);
    EXPECT_EQ(LoadLBMPalette(app, "lbm\\missing.lbm", cmap), 0);

    // The writer reports a folder that does not exist as a failure and does not create it.
    EXPECT_FALSE(WritePictureFile("no_such_folder/x.bmp", View(file), &error));
    EXPECT_EQ(error.failure, PictureFailure::kCannotWrite);
}

}  // namespace
}  // namespace qorse
