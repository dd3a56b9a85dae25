#pragma once
// A byte ring of length-prefixed records passed between threads (the network provider and the
// computer players' path-estimate worker): each record is an int32 length L and L bytes, both
// wrapping at the end of the buffer. The ring is never filled completely, so equal positions
// always mean empty.
//
// Every operation holds the lock for its whole length, so one writer thread and one reader
// thread may share a ring, and each sees a record whole or not at all.

#include <cstdint>
#include <memory>
#include <mutex>

namespace qorse {

class RingBuffer {
public:
    RingBuffer() = default;
    ~RingBuffer() { Free(); }
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // A fresh empty ring of n bytes; 0 (and no buffer) when n is 0 or less or the memory
    // cannot be had.
    int Allocate(int32_t n);
    void Free();
    // 1 when the record went in; 0 when L is negative or L + 4 bytes would not leave a byte free.
    int Write(const void* bytes, int32_t length);
    // Takes the next record: 1 with *length := its size when it was copied out. With no
    // destination, 1 and its size, the record staying. With *length below its size, 0 and its
    // size, the record staying. Empty: 0 and *length := 0.
    int Read(void* destination, int32_t* length);
    int IsEmpty();
    void Clear();

private:
    // Copies across the end of the buffer in at most two pieces; returns the new position.
    int32_t CopyIn(int32_t pos, const uint8_t* from, int32_t n);
    int32_t CopyOut(int32_t pos, uint8_t* to, int32_t n) const;

    std::mutex lock_;
    int32_t read_pos_ = 0;
    int32_t write_pos_ = 0;
    int32_t size_ = 0;
    std::unique_ptr<uint8_t[]> data_;
};

}  // namespace qorse
