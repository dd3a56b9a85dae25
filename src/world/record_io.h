#pragma once
// The one reader and the one writer of the world's binary records (sprite files, map blocks,
// location flags): little-endian fields of exact widths, never a struct dump. The reader is
// bounded by the bytes it was given; a read past the end fails and leaves the reader failed,
// so a caller can run a whole record and test once.

#include <bit>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace qorse {

class RecordReader {
public:
    RecordReader() = default;
    explicit RecordReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool ReadI32(int32_t* out) {
        uint32_t v;
        if (!ReadU32(&v)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    bool ReadU32(uint32_t* out) {
        if (!Take(4)) return false;
        const uint8_t* p = bytes_.data() + pos_ - 4;
        *out = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        return true;
    }
    bool ReadI16(int16_t* out) {
        if (!Take(2)) return false;
        const uint8_t* p = bytes_.data() + pos_ - 2;
        *out = static_cast<int16_t>(uint16_t{p[0]} | uint16_t(p[1] << 8));
        return true;
    }
    bool ReadF32(float* out) {
        uint32_t v;
        if (!ReadU32(&v)) return false;
        *out = std::bit_cast<float>(v);
        return true;
    }
    bool ReadBytes(uint8_t* out, size_t n) {
        if (!Take(n)) return false;
        for (size_t i = 0; i < n; ++i) out[i] = bytes_[pos_ - n + i];
        return true;
    }
    bool Skip(size_t n) { return Take(n); }

    bool failed() const { return failed_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return bytes_.size() - pos_; }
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
    void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    void WriteU32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void WriteI16(int16_t v) {
        const auto u = static_cast<uint16_t>(v);
        bytes_.push_back(static_cast<uint8_t>(u));
        bytes_.push_back(static_cast<uint8_t>(u >> 8));
    }
    void WriteF32(float f) { WriteU32(std::bit_cast<uint32_t>(f)); }
    void WriteBytes(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    // Rewrites an int32 written earlier (a count known only at the end).
    void PatchI32(size_t offset, int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_[offset + static_cast<size_t>(i)] =
                static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    }

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace qorse
