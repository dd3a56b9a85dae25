#pragma once
// The one reader and the one writer of binary records: every file the game reads (archives,
// kel files, pictures, sprite files, map blocks, the debug data) goes through RecordReader.
// Fields have exact widths, little-endian unless the name says BE (IFF pictures), never a
// struct dump. The reader is bounded by the bytes it was given; a read past the end fails and
// leaves the reader failed, so a caller can run a whole record and test once. Formats that
// point into themselves take a sub-reader over the range an offset and a length name: a range
// outside the bytes gives a reader that is failed from the start.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorse {

class RecordReader {
public:
    RecordReader() = default;
    explicit RecordReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // A reader over nothing that is failed from the start.
    static RecordReader Failed() {
        RecordReader r;
        r.failed_ = true;
        return r;
    }

    bool ReadU8(uint8_t* out) {
        if (!Take(1)) return false;
        *out = bytes_[pos_ - 1];
        return true;
    }
    bool ReadU16(uint16_t* out) {
        if (!Take(2)) return false;
        const uint8_t* p = bytes_.data() + pos_ - 2;
        *out = static_cast<uint16_t>(p[0] | p[1] << 8);
        return true;
    }
    bool ReadI16(int16_t* out) {
        uint16_t v;
        if (!ReadU16(&v)) return false;
        *out = static_cast<int16_t>(v);
        return true;
    }
    bool ReadU32(uint32_t* out) {
        if (!Take(4)) return false;
        const uint8_t* p = bytes_.data() + pos_ - 4;
        *out = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        return true;
    }
    bool ReadI32(int32_t* out) {
        uint32_t v;
        if (!ReadU32(&v)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    bool ReadF32(float* out) {
        uint32_t v;
        if (!ReadU32(&v)) return false;
        *out = std::bit_cast<float>(v);
        return true;
    }
    bool ReadU16BE(uint16_t* out) {
        if (!Take(2)) return false;
        const uint8_t* p = bytes_.data() + pos_ - 2;
        *out = static_cast<uint16_t>(p[0] << 8 | p[1]);
        return true;
    }
    bool ReadU32BE(uint32_t* out) {
        if (!Take(4)) return false;
        const uint8_t* p = bytes_.data() + pos_ - 4;
        *out = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
        return true;
    }
    bool ReadBytes(uint8_t* out, size_t n) {
        if (!Take(n)) return false;
        for (size_t i = 0; i < n; ++i) out[i] = bytes_[pos_ - n + i];
        return true;
    }
    // The next n bytes in place, valid as long as the bytes the reader was given.
    bool ReadSpan(size_t n, std::span<const uint8_t>* out) {
        if (!Take(n)) return false;
        *out = bytes_.subspan(pos_ - n, n);
        return true;
    }
    // A text of a fixed field of n bytes, cut at its first zero byte (the field's padding).
    bool ReadFixedString(size_t n, std::string* out) {
        std::span<const uint8_t> field;
        if (!ReadSpan(n, &field)) return false;
        size_t length = 0;
        while (length < n && field[length] != 0) ++length;
        out->assign(reinterpret_cast<const char*>(field.data()), length);
        return true;
    }
    // The bytes up to the next `delimiter` (which is passed over, not included), or up to the
    // end; false only when nothing is left.
    bool ReadUntil(uint8_t delimiter, std::span<const uint8_t>* out) {
        if (failed_ || pos_ == bytes_.size()) return false;
        size_t end = pos_;
        while (end < bytes_.size() && bytes_[end] != delimiter) ++end;
        *out = bytes_.subspan(pos_, end - pos_);
        pos_ = end < bytes_.size() ? end + 1 : end;
        return true;
    }
    // A 32-bit count of records of element_size bytes each that follow it. Refused (and the
    // reader failed) when the count is above max or that many records cannot fit in the bytes
    // that remain, so that a count times a size is never computed where it could wrap. *count
    // holds what was read even when refused (0 after a short read), for the caller's message.
    bool ReadCount(uint32_t max, size_t element_size, uint32_t* count) {
        *count = 0;
        if (!ReadU32(count)) return false;
        if (*count > max || !Holds(*count, element_size)) {
            failed_ = true;
            return false;
        }
        return true;
    }
    bool Skip(size_t n) { return Take(n); }

    // Whether count records of element_size bytes each fit in what remains.
    bool Holds(uint64_t count, uint64_t element_size) const {
        return !failed_ && (element_size == 0 || count <= remaining() / element_size);
    }
    // A reader over length bytes from offset (of the whole bytes, not of the position), or a
    // failed one when the range does not lie inside them. This reader does not move.
    RecordReader Sub(uint64_t offset, uint64_t length) const {
        if (offset > bytes_.size() || length > bytes_.size() - offset) return Failed();
        return RecordReader(bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(length)));
    }
    // A reader over everything from offset to the end.
    RecordReader From(uint64_t offset) const {
        return Sub(offset, offset <= bytes_.size() ? bytes_.size() - offset : 0);
    }

    bool failed() const { return failed_; }
    size_t position() const { return pos_; }
    size_t size() const { return bytes_.size(); }
    size_t remaining() const { return bytes_.size() - pos_; }
    std::span<const uint8_t> bytes() const { return bytes_; }
    // Moves back to an earlier position of the same bytes (a second pass over a record).
    void Rewind(size_t position) {
        pos_ = position <= bytes_.size() ? position : bytes_.size();
        failed_ = false;
    }

private:
    bool Take(size_t n) {
        if (failed_ || n > bytes_.size() - pos_) {
            failed_ = true;
            return false;
        }
        pos_ += n;
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

class RecordWriter {
public:
    void WriteU8(uint8_t v) { bytes_.push_back(v); }
    void WriteU16(uint16_t v) {
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
    void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    void WriteU32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void WriteF32(float f) { WriteU32(std::bit_cast<uint32_t>(f)); }
    void WriteBytes(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void WriteBytes(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
    // A text in a fixed field of n bytes: cut to n, padded with zero bytes.
    void WriteFixedString(std::string_view s, size_t n) {
        const size_t kept = s.size() < n ? s.size() : n;
        bytes_.insert(bytes_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(kept));
        bytes_.resize(bytes_.size() + (n - kept), 0);
    }
    // Rewrites an int32 written earlier (a count known only at the end).
    void PatchI32(size_t offset, int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_[offset + static_cast<size_t>(i)] =
                static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    }

    // Drops what was written from offset on (a part that turned out to have nothing to say).
    void Truncate(size_t offset) {
        if (offset < bytes_.size()) bytes_.resize(offset);
    }

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace qorse
