/*
 * Draws indexed pictures from pixel functions and serialises them by hand as IFF or BMP bytes.
 * MakeFixture selects a picture by name, and EncodeLBM turns a picture into a file image:
 * StoredRows lays out the rows, a packer compresses them, and Chunk wraps the parts in one FORM
 * whose size is filled in last. The small byte writers append to a growing vector in an explicit
 * order, so the output doesn't depend on the host's byte order. FuzzSeeds runs small pictures
 * through the encoders with differing options, and WriteFile stores the finished bytes.
 */
#include "picwrite.h"

#include <algorithm>
#include <cstdio>

namespace qorse::picwrite {

namespace {

using Bytes = std::vector<uint8_t>;

// Byte by byte: GCC's overflow check misreads a four-byte range insert into an empty vector.
void Tag(Bytes* out, const char* tag) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(tag[i]));
}
// Keeps the low eight bits only; the wider writers rely on this and pass shifted values without
// masking them.
void U8(Bytes* out, uint32_t v) { out->push_back(static_cast<uint8_t>(v)); }
void U16BE(Bytes* out, uint32_t v) {
    U8(out, v >> 8);
    U8(out, v);
}
// High half first: 0x01020304 is stored as 01 02 03 04. IFF numbers use this order, BMP numbers
// the reverse.
void U32BE(Bytes* out, uint32_t v) {
    U16BE(out, v >> 16);
    U16BE(out, v);
}
void U16LE(Bytes* out, uint32_t v) {
    U8(out, v);
    U8(out, v >> 8);
}
void U32LE(Bytes* out, uint32_t v) {
    U16LE(out, v);
    U16LE(out, v >> 16);
}
// Overwrites four bytes that must already exist, so the caller first appends a placeholder.
void Patch32BE(Bytes* out, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Chunk with its header; the pad byte of an odd size goes outside the size.
void Chunk(Bytes* out, const char* tag, const Bytes& data) {
    Tag(out, tag);
    // The size is taken before padding, so it counts the data alone.
    U32BE(out, static_cast<uint32_t>(data.size()));
    out->insert(out->end(), data.begin(), data.end());
    // Keeps the next chunk on an even offset.
    if (data.size() & 1) out->push_back(0);
}

// PackBits as most IFF writers do it: a repeat for two or more equal bytes, literals up to
// 128 bytes that stop in front of any such pair.
void PackRuns(const uint8_t* p, size_t n, bool no_ops, Bytes* out) {
    // Example: A A B C C packs to FF A, 00 B, FF C. The literal stops at B because the next two
    // bytes are equal.
    size_t i = 0;
    while (i < n) {
        if (no_ops) U8(out, 0x80);
        size_t run = 1;
        while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
        if (run >= 2) {
            // A run of 2 gives 255 and one of 128 gives 129, so a repeat never yields 128, the
            // no-op code.
            U8(out, static_cast<uint32_t>(257 - run));  // the byte 1 - run
            U8(out, p[i]);
            i += run;
            continue;
        }
        // Reached only when the byte at i differs from its successor or is the last one. The loop
        // therefore takes at least one byte, and length - 1 below can't wrap.
        size_t length = 0;
        while (i + length < n && length < 128 && !(i + length + 1 < n && p[i + length] == p[i + length + 1])) ++length;
        U8(out, static_cast<uint32_t>(length - 1));
        out->insert(out->end(), p + i, p + i + length);
        i += length;
    }
}

// Cuts the input into pieces of at most 128 bytes, each headed by its length minus one: 300 bytes
// give headers 127, 127 and 43. Empty input writes nothing.
void PackLiterals(const uint8_t* p, size_t n, Bytes* out) {
    for (size_t i = 0; i < n; i += 128) {
        const size_t length = std::min<size_t>(128, n - i);
        U8(out, static_cast<uint32_t>(length - 1));
        out->insert(out->end(), p + i, p + i + length);
    }
}

// The rows as the BODY stores them before packing.
std::vector<Bytes> StoredRows(const IndexedImage& image, bool planar, int planes, bool mask) {
    std::vector<Bytes> rows;
    const auto width = static_cast<size_t>(image.width);
    for (int32_t y = 0; y < image.height; ++y) {
        Bytes row;
        if (!planar) {
            for (int32_t x = 0; x < image.width; ++x) row.push_back(image.At(x, y));
            // Chunky rows are padded to an even length: 7 pixels take 8 bytes.
            if (width & 1) row.push_back(0);
        } else {
            // Each plane's row is rounded up to whole 16-bit words: 19 pixels take 4 bytes.
            const size_t plane_bytes = (width + 15) / 16 * 2;
            // Within a row the planes follow one another, lowest bit first, and the mask comes
            // last as one extra plane.
            for (int plane = 0; plane < planes + (mask ? 1 : 0); ++plane) {
                Bytes bits(plane_bytes, 0);
                for (int32_t x = 0; x < image.width; ++x) {
                    const uint8_t v = image.At(x, y);
                    // Bits of the index above the written planes are dropped, but the mask tests
                    // the whole index.
                    const bool set = plane < planes ? ((v >> plane) & 1) != 0 : v != 0;
                    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                    if (set) bits[static_cast<size_t>(x) >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                }
                row.insert(row.end(), bits.begin(), bits.end());
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Repeatable noise for the textures: unsigned arithmetic wraps, and the shifts fold high bits into
// the low byte that is returned. The salt gives each user its own pattern.
uint8_t Hash(int32_t x, int32_t y, uint32_t salt) {
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^ salt;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<uint8_t>(h);
}

IndexedImage Background() {
    // Sky above, fields below, a frame around: enough structure to see that rows, columns
    // and colours all arrive in the right place.
    return MakeImage(640, 480, RampPalette(), [](int32_t x, int32_t y) -> uint8_t {
        // The frame alternates two greys in squares of 8 pixels.
        if (x < 8 || y < 8 || x >= 632 || y >= 472) return static_cast<uint8_t>(((x / 8 + y / 8) & 1) ? 15 : 8);
        if (y < 240) return static_cast<uint8_t>(3 * 16 + 4 + y / 24);   // blue ramp, lighter downward
        // Stripes 40 pixels wide that slant, moving two columns left for each row down.
        const int band = ((x + (y - 240) * 2) / 40) & 1;
        // Subtracts 0 to 2 down the field, so the indices are 39 to 44 and stay inside ramp 2.
        return static_cast<uint8_t>(2 * 16 + (band ? 9 : 12) - (y - 240) / 80);  // green ramp
    });
}

IndexedImage Texture() {
    return MakeImage(512, 384, RampPalette(), [](int32_t x, int32_t y) -> uint8_t {
        const int32_t tx = x / 32;
        const int32_t ty = y / 24;
        const int32_t cx = x % 32;
        const int32_t cy = y % 24;
        const int ramp = ty;
        // The shade reaches 6 + 3 + 3 = 12 at most, so it can't spill into the next ramp.
        int shade = 6 + (tx & 3) + (Hash(x, y, 7) & 3);
        if (cx == 0 || cy == 0) shade = 3;  // tile edges, to see the tile grid
        return static_cast<uint8_t>(16 * ramp + shade);
    });
}

// Each 16 x 16 square shows one index, row by row: pixel (40, 20) gives 1 * 16 + 2 = 18.
IndexedImage Swatches() {
    return MakeImage(256, 256, RampPalette(),
                     [](int32_t x, int32_t y) { return static_cast<uint8_t>((y / 16) * 16 + x / 16); });
}

// The faith selection screen's background: a dusk sky over a dark plain, with a pillar in each
// of the eight faiths' colours along the top, where the screen's panels name the faiths.
IndexedImage FaithBackground() {
    return MakeImage(640, 480, RampPalette(), [](int32_t x, int32_t y) -> uint8_t {
        // Eight slots 76 pixels wide start at column 24, each with a pillar 48 wide in its middle:
        // the first covers columns 38 to 85, the last 570 to 617.
        const int32_t pillar = (x - 24) / 76;
        const int32_t within = (x - 24) % 76;
        if (y >= 16 && y < 96 && x >= 24 && pillar < 8 && within >= 14 && within < 62) {
            const int32_t ramp = 1 + pillar;  // one colour ramp per faith
            // Darkens downward in four steps, from shade 14 to 11.
            return static_cast<uint8_t>(16 * ramp + 14 - (y - 16) / 20);
        }
        if (y < 240) return static_cast<uint8_t>(13 * 16 + 3 + y / 40);                // violet dusk
        return static_cast<uint8_t>(8 * 16 + 5 - (y - 240) / 60 + (Hash(x, y, 3) & 1));  // brown plain
    });
}

// Its foreground: a frame over the landscape and a band along the bottom for the leader's
// name; index 0 inside, which the screen leaves transparent.
IndexedImage FaithForeground() {
    return MakeImage(640, 480, RampPalette(), [](int32_t x, int32_t y) -> uint8_t {
        // Leaves an opening of columns 12 to 627 and rows 108 to 399, with a bright line on the
        // frame's side of each edge.
        if (x < 12 || x >= 628 || y < 108 || y >= 400) {
            const bool edge = x == 11 || x == 628 || y == 107 || y == 400;
            return static_cast<uint8_t>(edge ? 4 * 16 + 15 : 8 * 16 + 4);
        }
        return 0;
    });
}

// Has to agree with the names MakeFixture tests: the --list command draws each of these without
// checking the result.
constexpr std::string_view kFixtureNames[] = {"background", "font", "texture", "palette", "faithback", "faithfront"};

}  // namespace

// Calls the pixel function once per pixel, left to right from the top row, which is the order
// IndexedImage::At indexes. Sizes must not be negative.
IndexedImage MakeImage(int32_t width, int32_t height, const Palette& palette, const PixelFunction& pixel) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    image.palette = palette;
    image.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.pixels.push_back(pixel(x, y));
    return image;
}

std::vector<uint8_t> EncodeLBM(const IndexedImage& image, const LbmOptions& options) {
    const bool planar = options.form == Form::kIlbm;
    // The chunky form always declares 8 planes, whatever the option says.
    const int planes = planar ? std::clamp(options.planes, 1, 8) : 8;
    const bool mask = planar && options.mask_plane;
    const std::vector<Bytes> rows = StoredRows(image, planar, planes, mask);

    Bytes body;
    switch (options.packing) {
        case Packing::kNone:
            for (const Bytes& r : rows) body.insert(body.end(), r.begin(), r.end());
            break;
        case Packing::kRuns:
        case Packing::kWithNoOps:
            // Packing each row by itself keeps packets from crossing a row end.
            for (const Bytes& r : rows) PackRuns(r.data(), r.size(), options.packing == Packing::kWithNoOps, &body);
            break;
        case Packing::kLiterals:
            for (const Bytes& r : rows) PackLiterals(r.data(), r.size(), &body);
            break;
        // The rows are joined first, so a run may continue from the end of one row into the next.
        case Packing::kAcrossRows: {
            Bytes all;
            for (const Bytes& r : rows) all.insert(all.end(), r.begin(), r.end());
            PackRuns(all.data(), all.size(), false, &body);
            break;
        }
    }

    Bytes out;
    Tag(&out, "FORM");
    U32BE(&out, 0);  // patched below
    Tag(&out, planar ? "ILBM" : "PBM ");
    Bytes bmhd;
    U16BE(&bmhd, static_cast<uint32_t>(image.width));
    U16BE(&bmhd, static_cast<uint32_t>(image.height));
    // The picture's origin, x then y.
    U16BE(&bmhd, 0);
    U16BE(&bmhd, 0);
    U8(&bmhd, static_cast<uint32_t>(planes));
    U8(&bmhd, mask ? 1 : 0);
    U8(&bmhd, options.packing == Packing::kNone ? 0 : 1);
    // From here: a pad byte, transparent index 0, a 1:1 pixel aspect and the page size. The header
    // comes to 20 bytes.
    U8(&bmhd, 0);
    U16BE(&bmhd, 0);
    U8(&bmhd, 1);
    U8(&bmhd, 1);
    U16BE(&bmhd, static_cast<uint32_t>(image.width));
    U16BE(&bmhd, static_cast<uint32_t>(image.height));
    Chunk(&out, "BMHD", bmhd);
    Bytes cmap;
    // Shortens only the colour table; pixel indices beyond it are written unchanged.
    const int colours = std::clamp(options.colours, 1, 256);
    for (int i = 0; i < colours; ++i) {
        const Colour& c = image.palette[static_cast<size_t>(i)];
        U8(&cmap, c.red);
        U8(&cmap, c.green);
        U8(&cmap, c.blue);
    }
    Chunk(&out, "CMAP", cmap);
    if (options.annotation) {
        const std::string_view text = "picwrite test";  // 13 bytes: the reader must skip a pad byte
        Chunk(&out, "ANNO", Bytes(text.begin(), text.end()));
    }
    // Padding here makes the size even, so a 35-byte body is declared as 36 and Chunk adds
    // nothing. With the option off, Chunk adds the byte and the size stays 35.
    if (options.pad_in_body_size && (body.size() & 1)) body.push_back(0);
    Chunk(&out, "BODY", body);
    // Offset 4 is the FORM's size field; the size leaves out the 8 bytes of tag and size.
    Patch32BE(&out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

std::vector<uint8_t> EncodeBMP8(const IndexedImage& image) {
    // BMP rows are padded to a multiple of four bytes: 7 pixels take 8.
    const auto row_bytes = (static_cast<uint32_t>(image.width) + 3) / 4 * 4;
    // The headers take 14 + 40 bytes and the palette 256 entries of four bytes, so pixels start at
    // 1078.
    const uint32_t pixels_at = 54 + 1024;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    U32LE(&out, pixels_at + row_bytes * static_cast<uint32_t>(image.height));
    U32LE(&out, 0);
    U32LE(&out, pixels_at);
    U32LE(&out, 40);
    U32LE(&out, static_cast<uint32_t>(image.width));
    U32LE(&out, static_cast<uint32_t>(image.height));
    U16LE(&out, 1);
    U16LE(&out, 8);
    U32LE(&out, 0);
    U32LE(&out, row_bytes * static_cast<uint32_t>(image.height));
    U32LE(&out, 2835);  // 72 dots per inch, as many writers put
    U32LE(&out, 2835);
    U32LE(&out, 256);
    U32LE(&out, 0);
    // Palette entries are stored blue first with a fourth byte of zero.
    for (const Colour& c : image.palette) {
        U8(&out, c.blue);
        U8(&out, c.green);
        U8(&out, c.red);
        U8(&out, 0);
    }
    // A positive height in the header means the bottom row comes first.
    for (int32_t y = image.height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < image.width; ++x) out.push_back(image.At(x, y));
        for (auto x = static_cast<uint32_t>(image.width); x < row_bytes; ++x) out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> EncodeBMP24(int32_t width, int32_t height, const std::function<Colour(int32_t, int32_t)>& pixel) {
    // Three bytes a pixel, rounded up to four: 5 pixels take 15 bytes, stored as 16.
    const auto row_bytes = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    U32LE(&out, 54 + row_bytes * static_cast<uint32_t>(height));
    U32LE(&out, 0);
    U32LE(&out, 54);
    U32LE(&out, 40);
    U32LE(&out, static_cast<uint32_t>(width));
    U32LE(&out, static_cast<uint32_t>(height));
    U16LE(&out, 1);
    U16LE(&out, 24);
    // Compression, image size, both resolutions and both colour counts; a zero image size is
    // allowed for uncompressed pixels.
    for (int i = 0; i < 6; ++i) U32LE(&out, 0);
    for (int32_t y = height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int32_t x = 0; x < width; ++x) {
            const Colour c = pixel(x, y);
            U8(&out, c.blue);
            U8(&out, c.green);
            U8(&out, c.red);
        }
        // Fills the row's end with zeros up to its padded length.
        out.resize(start + row_bytes, 0);
    }
    return out;
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Empty input skips fwrite and still leaves an empty file.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors from flushing buffered bytes.
    return std::fclose(f) == 0 && written;
}

Palette GreyPalette() {
    Palette p;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto v = static_cast<uint8_t>(i);
        p[i] = Colour{v, v, v};
    }
    return p;
}

Palette RampPalette() {
    static constexpr Colour kFull[16] = {
        {255, 255, 255}, {224, 48, 40},  {56, 176, 64},  {64, 112, 232}, {240, 216, 64}, {64, 208, 216},
        {208, 72, 200},  {240, 144, 32}, {144, 96, 48},  {32, 112, 48},  {224, 200, 144}, {200, 216, 232},
        {32, 72, 160},   {120, 64, 168}, {240, 160, 184}, {40, 144, 128},
    };
    Palette p;
    for (size_t ramp = 0; ramp < 16; ++ramp) {
        for (size_t shade = 0; shade < 16; ++shade) {
            const Colour& f = kFull[ramp];
            // Multiplying before dividing keeps the steps even: ramp 1, shade 7 has red 224 * 7 /
            // 15 = 104. Shade 0 is black in every ramp, shade 15 the full colour.
            p[ramp * 16 + shade] = Colour{static_cast<uint8_t>(f.red * shade / 15),
                                          static_cast<uint8_t>(f.green * shade / 15),
                                          static_cast<uint8_t>(f.blue * shade / 15)};
        }
    }
    return p;
}

std::span<const std::string_view> FixtureNames() { return kFixtureNames; }

// An unknown name leaves *out unchanged.
bool MakeFixture(std::string_view name, IndexedImage* out) {
    if (name == "background") *out = Background();
    else if (name == "font") *out = FontImage();
    else if (name == "texture") *out = Texture();
    else if (name == "palette") *out = Swatches();
    else if (name == "faithback") *out = FaithBackground();
    else if (name == "faithfront") *out = FaithForeground();
    else return false;
    return true;
}

std::vector<SeedFile> FuzzSeeds() {
    // The odd width brings in row padding, and the three equal pixels that start each row give the
    // packer a run.
    const IndexedImage small = MakeImage(7, 5, RampPalette(), [](int32_t x, int32_t y) {
        return static_cast<uint8_t>(x < 3 ? 40 : (x * 5 + y * 11) & 0xFF);
    });
    // Indices stay within 0 to 15 to fit four planes, and the zeros give the mask plane clear
    // bits.
    const IndexedImage sixteen = MakeImage(19, 4, RampPalette(), [](int32_t x, int32_t y) {
        return static_cast<uint8_t>(x / 3 == y ? 0 : (x + y) & 15);
    });
    std::vector<SeedFile> seeds;
    seeds.push_back({"pbm_runs.lbm", EncodeLBM(small)});
    seeds.push_back({"pbm_none.lbm", EncodeLBM(small, {.packing = Packing::kNone})});
    seeds.push_back({"pbm_rows_noops.lbm", EncodeLBM(small, {.packing = Packing::kAcrossRows, .annotation = true})});
    seeds.push_back({"pbm_standard_pad.lbm", EncodeLBM(small, {.packing = Packing::kWithNoOps, .pad_in_body_size = false})});
    seeds.push_back({"ilbm_4_mask.lbm",
                     EncodeLBM(sixteen, {.form = Form::kIlbm, .planes = 4, .mask_plane = true, .colours = 16})});
    seeds.push_back({"ilbm_8_none.lbm", EncodeLBM(small, {.form = Form::kIlbm, .packing = Packing::kNone})});
    // Two colours in a single plane; 9 pixels need a second byte and are padded to a word.
    seeds.push_back({"ilbm_1.lbm", EncodeLBM(MakeImage(9, 3, GreyPalette(), [](int32_t x, int32_t y) {
                                                 return static_cast<uint8_t>((x + y) & 1);
                                             }),
                                             {.form = Form::kIlbm, .packing = Packing::kLiterals, .planes = 1, .colours = 2})});
    seeds.push_back({"bmp8.bmp", EncodeBMP8(small)});
    // Rows of 15 bytes, so each ends with one byte of padding.
    seeds.push_back({"bmp24.bmp", EncodeBMP24(5, 3, [](int32_t x, int32_t y) {
                         return Colour{static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 80), 200};
                     })});
    return seeds;
}

}  // namespace qorse::picwrite
