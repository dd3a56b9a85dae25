#pragma once
// Builds a 261-byte game message for App::PostGameMessage: the type, the mark of a record
// built for posting, and the payload written little-endian from offset 21. The network
// library owns the record's full layout; the frame needs only this much of it.

#include <array>
#include <cstdint>
#include <string_view>

namespace qorse {

class GameMessageWriter {
public:
    explicit GameMessageWriter(int type) {
        bytes_[kTypeOffset] = static_cast<uint8_t>(type);
        bytes_[kPostedMarkerOffset] = 255;
    }
    // Appends a field; a field past the payload's end is dropped.
    void PutI32(int32_t v) {
        if (at_ + 4 > kUsedLengthOffset) return;
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes_[static_cast<size_t>(at_++)] = static_cast<uint8_t>(u >> (8 * i));
    }
    // A fixed-width field: the bytes, then zeros up to `width`.
    void PutBytes(std::string_view bytes, int width) {
        if (width < 0 || at_ + width > kUsedLengthOffset) return;
        for (int i = 0; i < width; ++i)
            bytes_[static_cast<size_t>(at_ + i)] = i < static_cast<int>(bytes.size()) ? static_cast<uint8_t>(bytes[static_cast<size_t>(i)]) : 0;
        at_ += width;
    }
    uint8_t* record() { return bytes_.data(); }

private:
    static constexpr int kTypeOffset = 4;
    static constexpr int kPostedMarkerOffset = 6;
    static constexpr int kPayloadOffset = 21;
    static constexpr int kUsedLengthOffset = 257;

    std::array<uint8_t, 261> bytes_{};
    int at_ = kPayloadOffset;
};

}  // namespace qorse
