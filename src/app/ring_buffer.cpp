/*
 * Carries variable-length records through a byte ring. Write puts a 4-byte length and then the
 * bytes at the write position, and Read undoes this from the read position; both go through copy
 * helpers that split at the end of the buffer. The helpers take no lock themselves and rely on the
 * caller holding it.
 */
#include "app/ring_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qorse {

int RingBuffer::Allocate(int32_t n) {
    std::lock_guard guard(lock_);
    data_.reset(n > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(n)] : nullptr);
    size_ = data_ ? n : 0;
    read_pos_ = write_pos_ = 0;
    return data_ ? 1 : 0;
}

void RingBuffer::Free() {
    std::lock_guard guard(lock_);
    data_.reset();
    size_ = read_pos_ = write_pos_ = 0;
}

int32_t RingBuffer::CopyIn(int32_t pos, const uint8_t* from, int32_t n) {
    // With size 10, position 8 and 5 bytes, 2 go to the end and 3 to the start, and the new
    // position is 13 - 10 = 3.
    int32_t first = std::min(n, size_ - pos);
    std::memcpy(data_.get() + pos, from, static_cast<size_t>(first));
    std::memcpy(data_.get(), from + first, static_cast<size_t>(n - first));
    pos += n;
    return pos >= size_ ? pos - size_ : pos;
}

int32_t RingBuffer::CopyOut(int32_t pos, uint8_t* to, int32_t n) const {
    int32_t first = std::min(n, size_ - pos);
    std::memcpy(to, data_.get() + pos, static_cast<size_t>(first));
    std::memcpy(to + first, data_.get(), static_cast<size_t>(n - first));
    pos += n;
    return pos >= size_ ? pos - size_ : pos;
}

int RingBuffer::Write(const void* bytes, int32_t length) {
    std::lock_guard guard(lock_);
    if (length < 0 || (length > 0 && !bytes)) return 0;
    int32_t free = read_pos_ > write_pos_   ? read_pos_ - write_pos_
                   : read_pos_ < write_pos_ ? size_ - write_pos_ + read_pos_
                                            : size_;
    // Reaching free exactly is refused, since equal positions would read as empty: an empty ring
    // of 16 takes 11 bytes but not 12. With no buffer free is 0, so nothing is copied.
    if (int64_t{length} + 4 >= free) return 0;
    uint8_t prefix[4];
    std::memcpy(prefix, &length, sizeof prefix);
    int32_t pos = CopyIn(write_pos_, prefix, 4);
    write_pos_ = CopyIn(pos, static_cast<const uint8_t*>(bytes), length);
    return 1;
}

int RingBuffer::Read(void* destination, int32_t* length) {
    std::lock_guard guard(lock_);
    if (!length) return 0;
    if (read_pos_ == write_pos_) {
        *length = 0;
        return 0;
    }
    uint8_t prefix[4];
    int32_t pos = CopyOut(read_pos_, prefix, 4);
    int32_t record;
    std::memcpy(&record, prefix, sizeof record);
    if (!destination) {
        *length = record;
        return 1;
    }
    if (*length < record) {
        *length = record;
        return 0;
    }
    *length = record;
    // Only here does the read position move, past prefix and bytes together, so the earlier
    // returns leave the record in place.
    read_pos_ = CopyOut(pos, static_cast<uint8_t*>(destination), record);
    return 1;
}

int RingBuffer::IsEmpty() {
    std::lock_guard guard(lock_);
    return read_pos_ == write_pos_ ? 1 : 0;
}

void RingBuffer::Clear() {
    std::lock_guard guard(lock_);
    read_pos_ = write_pos_ = 0;
}

}  // namespace qorse
