/*
 * Turns the bytes of a kel file into flat lists of sequences, directions, frames and hotspots, and
 * answers lookups on them. Parse hands the bytes to Build, which walks the tables depth first and
 * appends to the lists, so the children of a record lie in one unbroken run, described by a first
 * index and a count. The accessors and lookups check the caller's numbers only; that runs and data
 * ranges fit rests on Build having refused files where they do not. A second, independent part
 * reads the text header that names sequence numbers.
 */
#include "graphics/kel_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "platform/record_io.h"

namespace qorse {

namespace {

// Numbers left at -1 are dropped from the text, so the deepest one given picks the form: (what, 2,
// 1) ends in "(sequence 2, direction 1)", while (what, 2) ends in "(2)". Text beyond the buffer is
// cut off by snprintf, not written past it.
std::string Describe(const char* what, int64_t a, int64_t b = -1, int64_t c = -1) {
    char text[160];
    if (c >= 0)
        std::snprintf(text, sizeof text, "%s (sequence %lld, direction %lld, frame %lld)", what,
                      static_cast<long long>(a), static_cast<long long>(b), static_cast<long long>(c));
    else if (b >= 0)
        std::snprintf(text, sizeof text, "%s (sequence %lld, direction %lld)", what,
                      static_cast<long long>(a), static_cast<long long>(b));
    else if (a >= 0)
        std::snprintf(text, sizeof text, "%s (%lld)", what, static_cast<long long>(a));
    else
        std::snprintf(text, sizeof text, "%s", what);
    return text;
}

}  // namespace

// Each stored direction except the first and the last gains a mirrored twin: 5 stored ones present
// 8, where 5, 6 and 7 show 3, 2 and 1. The clamp matters for n = 0, which would give -2.
int32_t KelSequence::PresentedDirections() const {
    const int32_t n = direction_count;
    return mirrored ? std::max(0, 2 * n - 2) : n;
}

// 0 stands for unpacked pixels, so callers must test the result before they divide by it. An
// encoding of 0x20, for example, has packing code 2 and gives 2 bits.
int KelFile::bits_per_pixel() const {
    switch ((encoding_ & kKelPackingBits) >> 4) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 4;
        default: return 0;
    }
}

// The swaps move the bytes without copying them. After a success the caller's vector is empty;
// after a failure the second swap puts the contents back. Build always gets a string to write to,
// so a null error pointer needs no test inside it.
std::unique_ptr<KelFile> KelFile::Parse(std::vector<uint8_t>& bytes, std::string* error) {
    std::unique_ptr<KelFile> file(new KelFile);
    file->bytes_.swap(bytes);
    std::string reason;
    if (!file->Build(&reason)) {
        bytes.swap(file->bytes_);
        if (error) *error = reason;
        return nullptr;
    }
    return file;
}

// Fills the lists in one pass and stops at the first fault with the reason set. A failed build
// leaves the lists half filled, which does no harm because Parse then discards the whole object.
bool KelFile::Build(std::string* error) {
    // Offsets and counts come from the file: every table is read through a sub-reader over
    // the range it names, which is refused whole when the range leaves the file. Ranges are
    // computed in 64 bits, so no offset plus length can wrap.
    const RecordReader file(bytes_);
    if (file.size() < kKelHeaderSize) {
        *error = "shorter than the 32-byte header";
        return false;
    }
    RecordReader header = file.Sub(0, kKelHeaderSize);
    uint32_t palette_offset = 0, map_offset = 0, sequence_table = 0;
    uint16_t sequence_count = 0;
    header.ReadU8(&encoding_);
    // The flags byte (ownership marks of the original's loader) is ignored: the model owns.
    header.Skip(2);
    header.ReadU8(&transparent_index_);
    header.ReadU16(&header_width_);
    header.ReadU16(&header_height_);
    header.ReadU32(&palette_offset);
    header.ReadU32(&map_offset);
    // The fields read so far end at byte 16, so this skip puts the sequence count at byte 26 and
    // the table offset at 28, which uses up the 32 bytes exactly.
    header.Skip(10);
    header.ReadU16(&sequence_count);
    header.ReadU32(&sequence_table);

    if (encoding_ & kKelPalettePresent) {
        RecordReader palette = file.Sub(palette_offset, kKelPaletteSize);
        if (palette.failed()) {
            *error = "palette outside the file";
            return false;
        }
        // The file stores blue first and the model red first, so bytes 0 and 2 trade places. The
        // fourth byte is dropped, which is why entry i moves from 4 * i to 3 * i.
        for (size_t i = 0; i < 256; ++i) {
            uint8_t bgrx[4];  // blue, green, red, unused
            palette.ReadBytes(bgrx, sizeof bgrx);
            palette_[3 * i] = bgrx[2];
            palette_[3 * i + 1] = bgrx[1];
            palette_[3 * i + 2] = bgrx[0];
        }
        has_palette_ = true;
    } else {
        for (size_t i = 0; i < 256; ++i)
            palette_[3 * i] = palette_[3 * i + 1] = palette_[3 * i + 2] = static_cast<uint8_t>(i);
    }

    // The identity goes in first and the file's map over it. With 2 bits per pixel only entries 0
    // to 3 are replaced and 4 to 15 keep their own value.
    for (size_t i = 0; i < pixel_map_.size(); ++i) pixel_map_[i] = static_cast<uint8_t>(i);
    if (const int bits = bits_per_pixel()) {
        // At most 1 << 4 = 16 entries, the size of pixel_map_, so the read below cannot run past
        // the array.
        const size_t entries = size_t{1} << bits;
        RecordReader map = file.Sub(map_offset, entries);
        if (map.failed()) {
            *error = "pixel map outside the file";
            return false;
        }
        map.ReadBytes(pixel_map_.data(), entries);
    }

    RecordReader sequence_records = file.Sub(sequence_table, uint64_t{sequence_count} * kKelSequenceSize);
    // A count of 0 makes the table offset meaningless, so it is not held against the file. The
    // direction and frame tables below follow the same rule.
    if (sequence_count > 0 && sequence_records.failed()) {
        *error = "sequence table outside the file";
        return false;
    }
    const int pixels_per_byte = bits_per_pixel() ? 8 / bits_per_pixel() : 1;
    // Starts from the header's size and only grows as frames are read. 64 bits keep the product
    // tested at the end from overflowing, since both sides can be up to 65535 here.
    int64_t max_w = header_width_, max_h = header_height_;

    sequences_.reserve(sequence_count);
    // Three nested loops read sequence, direction and frame tables. Each level notes the current
    // list size as its first index before its children are appended, and is appended itself only
    // after them.
    for (int32_t s = 0; s < sequence_count; ++s) {
        KelSequence seq;
        uint8_t kind = 0, flags = 0;
        uint32_t direction_table = 0;
        sequence_records.ReadU8(&kind);
        sequence_records.ReadU8(&flags);
        sequence_records.ReadU8(&seq.rate);
        sequence_records.ReadU8(&seq.repeats);
        sequence_records.ReadU16(&seq.chain);
        sequence_records.Skip(5);
        sequence_records.ReadU8(&seq.direction_count);
        sequence_records.ReadU32(&direction_table);
        seq.kind = kind & 0x07;
        seq.reverse = (flags & 0x40) != 0;
        seq.mirrored = (flags & 0x80) != 0;
        seq.first_direction = static_cast<uint32_t>(directions_.size());
        RecordReader direction_records =
            file.Sub(direction_table, uint64_t{seq.direction_count} * kKelDirectionSize);
        if (seq.direction_count > 0 && direction_records.failed()) {
            *error = Describe("direction table outside the file", s);
            return false;
        }
        // The file's length does not bound the total, because tables may overlap: 65535 sequences
        // that all name one table of 255 directions would make 16,711,425 records. The test comes
        // before anything is appended.
        if (static_cast<int64_t>(directions_.size()) + seq.direction_count > kMaxKelRecords) {
            *error = "too many directions";
            return false;
        }
        for (int32_t d = 0; d < seq.direction_count; ++d) {
            KelDirection dir;
            uint32_t frame_table = 0;
            direction_records.Skip(2);
            direction_records.ReadU16(&dir.frame_count);
            direction_records.ReadU32(&frame_table);
            dir.first_frame = static_cast<uint32_t>(frames_.size());
            RecordReader frame_records = file.Sub(frame_table, uint64_t{dir.frame_count} * kKelFrameSize);
            if (dir.frame_count > 0 && frame_records.failed()) {
                *error = Describe("frame table outside the file", s, d);
                return false;
            }
            if (static_cast<int64_t>(frames_.size()) + dir.frame_count > kMaxKelRecords) {
                *error = "too many frames";
                return false;
            }
            for (int32_t k = 0; k < dir.frame_count; ++k) {
                KelFrame fr;
                // Every frame gets a reader of its own at k * 16, so how far one record is read
                // has no effect on where the next begins.
                RecordReader record = frame_records.Sub(size_t{kKelFrameSize} * static_cast<size_t>(k), kKelFrameSize);
                uint8_t hotspot_count = 0;
                uint16_t width = 0, height = 0;
                int16_t inline_x = 0, inline_y = 0;
                record.ReadU8(&fr.flags);
                record.ReadU8(&hotspot_count);
                record.ReadU16(&width);
                record.ReadU16(&height);
                record.Skip(2);
                // Both fields change meaning with the record. Bytes 8 to 11 are kept as an offset
                // and as two 16-bit numbers until the hotspot count decides; bytes 12 to 15 are a
                // data offset, or a frame number in a copy.
                uint32_t field8 = 0, field12 = 0;
                record.ReadU32(&field8);
                record.ReadU32(&field12);
                // Field 8 is the hotspot list's offset, or the registration point inline.
                RecordReader inline_point = record.Sub(8, 4);
                inline_point.ReadI16(&inline_x);
                inline_point.ReadI16(&inline_y);
                fr.sequence = s;
                fr.direction = d;
                fr.index = k;
                if (fr.is_copy()) {
                    // The source is a frame of sequence 0, direction 0 that came before: inside
                    // that direction an earlier one, elsewhere any of its frames; never a copy.
                    // A copy that names anything else shows nothing.
                    int64_t available = 0;  // frames of sequence 0, direction 0 already read
                    uint32_t first = 0;
                    // While sequence 0, direction 0 is being read it is not yet in directions_, so
                    // its start comes from the local record and only the k frames before this one
                    // count. Frame 3 may name 0, 1 or 2.
                    if (s == 0 && d == 0) {
                        available = k;
                        first = dir.first_frame;
                    } else if ((s == 0 || sequences_[0].direction_count > 0) && !directions_.empty()) {
                        // In sequence 0 the first test must stop at s == 0, because sequences_ is
                        // still empty then. For later sequences, a sequence 0 without directions
                        // means that directions_[0] belongs to another sequence and must not be
                        // used.
                        available = directions_[0].frame_count;
                        first = directions_[0].first_frame;
                    }
                    const KelFrame* source = field12 < static_cast<uint64_t>(available) ? &frames_[first + field12] : nullptr;
                    // Refusing a copy as source keeps every copy one step from real data, so there
                    // are no chains or cycles to follow. The pointer goes into frames_ and must
                    // not be used after the push_back below, which may move the list.
                    if (source && !source->is_copy()) {
                        fr.copy_of = static_cast<int32_t>(field12);
                        fr.width = source->width;
                        fr.height = source->height;
                        fr.hotspot_count = source->hotspot_count;
                        fr.first_hotspot = source->first_hotspot;
                        fr.reg_x = source->reg_x;
                        fr.reg_y = source->reg_y;
                        fr.data_offset = source->data_offset;
                    } else {
                        // The size stays 0 and copy_of stays -1. The empty flag makes FrameData
                        // return nothing for this frame.
                        fr.flags |= kKelFrameEmpty;
                    }
                    // The checks and the size maxima below are skipped because the source frame
                    // has already been through them.
                    frames_.push_back(fr);
                    continue;
                }
                fr.hotspot_count = hotspot_count;
                fr.width = width;
                fr.height = height;
                // Both limits are needed: 16384 x 1024 is exactly 1 << 24 pixels and passes, while
                // 16384 x 1025 has sides within bounds but too many pixels.
                if (fr.width > kMaxKelSide || fr.height > kMaxKelSide || fr.pixel_count() > kMaxKelFramePixels) {
                    *error = Describe("frame too large", s, d, k);
                    return false;
                }
                if (fr.hotspot_count > 0) {
                    RecordReader hotspot_records = file.Sub(field8, uint64_t{fr.hotspot_count} * kKelHotspotSize);
                    if (hotspot_records.failed()) {
                        *error = Describe("hotspot list outside the file", s, d, k);
                        return false;
                    }
                    if (static_cast<int64_t>(hotspots_.size()) + fr.hotspot_count > kMaxKelRecords) {
                        *error = "too many hotspots";
                        return false;
                    }
                    // Taken before the entries are appended, so it is the index of entry 0, which
                    // also supplies the registration point below.
                    fr.first_hotspot = static_cast<uint32_t>(hotspots_.size());
                    for (size_t i = 0; i < fr.hotspot_count; ++i) {
                        KelHotspot h;
                        hotspot_records.ReadI16(&h.id);
                        hotspot_records.ReadI16(&h.x);
                        hotspot_records.ReadI16(&h.y);
                        hotspots_.push_back(h);
                    }
                    fr.reg_x = hotspots_[fr.first_hotspot].x;
                    fr.reg_y = hotspots_[fr.first_hotspot].y;
                } else {
                    fr.reg_x = inline_x;
                    fr.reg_y = inline_y;
                }
                fr.data_offset = field12;
                // An offset of 0 means no pixel data, so there is no range to check. Otherwise the
                // length is rounded up to whole bytes: 15 pixels at 4 per byte need (15 + 3) / 4 =
                // 4. FrameData relies on this same length.
                if (field12 != 0) {
                    // Compressed data has no stored length: it may run to the end of the file.
                    const uint64_t needed =
                        (encoding_ & kKelCompressionBits) != 0 ? 0
                        : (static_cast<uint64_t>(fr.pixel_count()) + pixels_per_byte - 1) / pixels_per_byte;
                    if (file.Sub(field12, needed).failed()) {
                        *error = Describe("frame data outside the file", s, d, k);
                        return false;
                    }
                }
                max_w = std::max<int64_t>(max_w, fr.width);
                max_h = std::max<int64_t>(max_h, fr.height);
                frames_.push_back(fr);
            }
            directions_.push_back(dir);
        }
        sequences_.push_back(seq);
    }
    // The two maxima may come from different frames: one of 16384 x 1 and one of 1 x 16384 each
    // pass alone, but a buffer for both would need 1 << 28 pixels, so the pair is refused here.
    if (max_w > kMaxKelSide || max_h > kMaxKelSide || max_w * max_h > kMaxKelFramePixels) {
        *error = "header size too large";
        return false;
    }
    max_width_ = static_cast<int32_t>(max_w);
    max_height_ = static_cast<int32_t>(max_h);
    return true;
}

const KelSequence* KelFile::sequence(int32_t s) const {
    return s >= 0 && s < sequence_count() ? &sequences_[static_cast<size_t>(s)] : nullptr;
}

// Only d is tested against the count. The sum needs no test, as Build appended that many
// directions from first_direction on.
const KelDirection* KelFile::direction(int32_t s, int32_t d) const {
    const KelSequence* seq = sequence(s);
    if (!seq || d < 0 || d >= seq->direction_count) return nullptr;
    return &directions_[seq->first_direction + static_cast<uint32_t>(d)];
}

const KelFrame* KelFile::frame(int32_t s, int32_t d, int32_t k) const {
    const KelDirection* dir = direction(s, d);
    if (!dir || k < 0 || k >= dir->frame_count) return nullptr;
    return &frames_[dir->first_frame + static_cast<uint32_t>(k)];
}

// With 5 stored directions, d = 6 becomes 2 * 5 - 2 - 6 = 2, mirrored. The range test has to
// follow the fold: with one stored direction, d = 1 folds to -1 and gives nothing.
std::optional<std::pair<int32_t, bool>> KelFile::LookupDirection(int32_t s, int32_t d) const {
    const KelSequence* seq = sequence(s);
    if (!seq) return std::nullopt;
    const int32_t n = seq->direction_count;
    bool mirror = false;
    if (seq->mirrored && d >= n) {
        mirror = true;
        d = 2 * n - 2 - d;
    }
    if (d < 0 || d >= n) return std::nullopt;
    return std::make_pair(d, mirror);
}

std::optional<KelFrameRef> KelFile::Lookup(int32_t s, int32_t d, int32_t k) const {
    const auto folded = LookupDirection(s, d);
    if (!folded) return std::nullopt;
    // LookupDirection has already proved s and the folded direction to be in range, so both are
    // used as plain indexes.
    const KelSequence& seq = sequences_[static_cast<size_t>(s)];
    const KelDirection& dir = directions_[seq.first_direction + static_cast<uint32_t>(folded->first)];
    const int32_t f = dir.frame_count;
    // With 4 stored frames, presented frames 4, 5 and 6 show 2, 1 and 0, so neither end is shown
    // twice in a row within a pass; 7 folds to -1 and is refused by the next test.
    if (seq.kind == kKelPingPong && k >= f) k = 2 * f - 2 - k;
    if (k < 0 || k >= f) return std::nullopt;
    KelFrameRef ref;
    ref.sequence = s;
    ref.direction = folded->first;
    ref.frame = k;
    ref.index = dir.first_frame + static_cast<uint32_t>(k);
    // Unequal flags act as an exclusive or: a mirrored direction and a mirrored frame cancel out.
    // For a copy it is the copy's own flag that counts, not the source's.
    ref.mirror = folded->second != frames_[ref.index].mirrored();
    return ref;
}

int32_t KelFile::PresentedFrames(int32_t s, int32_t d) const {
    const auto folded = LookupDirection(s, d);
    if (!folded) return 0;
    const KelSequence& seq = sequences_[static_cast<size_t>(s)];
    const int32_t f = directions_[seq.first_direction + static_cast<uint32_t>(folded->first)].frame_count;
    // 4 stored frames give 7, matching the fold in Lookup. The clamp turns the -1 of a direction
    // without frames into 0.
    return seq.kind == kKelPingPong ? std::max(0, 2 * f - 1) : f;
}

// The frame must come from this model, since first_hotspot is an index into its own list. A copy
// yields the hotspots of its source.
std::span<const KelHotspot> KelFile::Hotspots(const KelFrame& frame) const {
    if (frame.hotspot_count == 0) return {};
    return std::span<const KelHotspot>(hotspots_).subspan(frame.first_hotspot, frame.hotspot_count);
}

std::optional<KelHotspot> KelFile::FindHotspot(const KelFrame& frame, int32_t id) const {
    const std::span<const KelHotspot> list = Hotspots(frame);
    // Entry 0 is passed over because it is the registration point and its id has no meaning. When
    // ids repeat, the earliest entry wins.
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].id == id) return list[i];
    return std::nullopt;
}

// Adding k - 1 before the division rounds up: 10 pixels at 2 bits are 4 to a byte, so (10 + 3) / 4
// = 3 bytes. Build must reckon the same way.
int64_t KelFile::PackedSize(const KelFrame& frame) const {
    const int bits = bits_per_pixel();
    if (!bits) return frame.pixel_count();
    const int64_t k = 8 / bits;
    return (frame.pixel_count() + k - 1) / k;
}

// The frame must belong to this model. For uncompressed data the length is not tested again here;
// first() stays in bounds because Build refused any frame whose bytes run past the end of the
// file.
std::span<const uint8_t> KelFile::FrameData(const KelFrame& frame) const {
    if (frame.empty() || frame.data_offset == 0 || frame.data_offset > bytes_.size()) return {};
    const std::span<const uint8_t> rest = std::span<const uint8_t>(bytes_).subspan(frame.data_offset);
    if (encoding_ & kKelCompressionBits) return rest;
    return rest.first(static_cast<size_t>(PackedSize(frame)));
}

// ---------------------------------------------------------------- sequence-name headers

std::string KelHeaderName(std::string_view kel_name) {
    kel_name = kel_name.substr(0, 257);
    const size_t separator = kel_name.find_last_of("\\/");
    const size_t from = separator == std::string_view::npos ? 0 : separator + 1;
    // The search starts after the last separator, so a full stop in a folder name does not cut the
    // path: "set.2/knight.01.kel" becomes "set.2/knight.H".
    const size_t dot = kel_name.find('.', from);
    std::string name(kel_name.substr(0, dot));
    name += ".H";
    return name;
}

namespace {

// A fixed set of characters, independent of the locale and usable with negative char values, which
// std::isspace does not allow.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<KelHeaderDefine> ParseKelHeaderLine(std::string_view line) {
    // Read as a C string: a zero byte ends the line.
    line = line.substr(0, std::min(line.find('\0'), size_t{199}));
    static constexpr std::string_view kDefine = "#define";
    if (line.size() < kDefine.size()) return std::nullopt;
    for (size_t i = 0; i < kDefine.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != kDefine[i]) return std::nullopt;
    // The search covers the whole line and takes the first underscore, so later ones stay in the
    // name: "#define UNIT_MELEE_ATTACK 3" gives MELEE_ATTACK and 3.
    const size_t underscore = line.find('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    // "%s %d" after the underscore: a token (leading white space skipped), then a number.
    size_t p = underscore + 1;
    while (p < line.size() && IsSpace(line[p])) ++p;
    const size_t name_start = p;
    while (p < line.size() && !IsSpace(line[p])) ++p;
    if (p == name_start) return std::nullopt;
    KelHeaderDefine define;
    define.name = std::string(line.substr(name_start, p - name_start));
    while (p < line.size() && IsSpace(line[p])) ++p;
    bool negative = false;
    // One sign at most, and a digit must follow it. Text after the digits is ignored, so "7x"
    // reads as 7.
    if (p < line.size() && (line[p] == '+' || line[p] == '-')) negative = line[p++] == '-';
    if (p >= line.size() || !std::isdigit(static_cast<unsigned char>(line[p]))) return std::nullopt;
    int64_t value = 0;
    for (; p < line.size() && std::isdigit(static_cast<unsigned char>(line[p])); ++p) {
        value = value * 10 + (line[p] - '0');
        // Testing after each digit keeps the 64-bit value from overflowing, however many digits
        // follow. 2147483648 gets through here because with a minus sign it is the smallest 32-bit
        // number; the test after the sign is applied refuses it without one.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    define.number = static_cast<int32_t>(value);
    return define;
}

// Lines that hold no define are passed over without an error, and repeated names are all kept in
// order.
std::vector<KelHeaderDefine> ParseKelHeader(std::string_view text) {
    std::vector<KelHeaderDefine> defines;
    size_t p = 0;
    while (p < text.size()) {
        size_t end = p;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        if (auto define = ParseKelHeaderLine(text.substr(p, end - p))) defines.push_back(std::move(*define));
        // One CR, one LF, or one of each in either order.
        if (end < text.size()) {
            // The second character is taken only if it differs from the first: CR LF is one break,
            // LF LF is two.
            const char first = text[end++];
            if (end < text.size() && (text[end] == '\r' || text[end] == '\n') && text[end] != first) ++end;
        }
        p = end;
    }
    return defines;
}

}  // namespace qorse
