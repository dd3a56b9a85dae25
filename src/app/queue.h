#pragma once
// A circular queue of fixed-size records, for one thread: the game-message queue holds its
// 1000 records of 261 bytes here. One slot always stays free, so Head == Tail means empty.
//
// Until Init, and again after Free, the queue has no buffers and holds nothing: every
// operation then reports nothing done (0 or null). Shutdown frees the message queue before
// the network and the game are torn down, and those may still try to post.

#include <cstdint>
#include <functional>
#include <memory>

namespace qorse {

class Queue {
public:
    Queue() = default;
    ~Queue() { Free(); }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // 1, or 0 for a capacity or record size of 0 or less (with a debug line) or when the
    // buffers cannot be had. Old buffers go first in every case.
    int Init(int32_t capacity, int32_t record_size);
    // Capacity and record size keep their values.
    void Free();

    // Copies RecordSize bytes in at the tail; 0 when full.
    int Push(const void* record);
    // Copies the head record out and removes it; 0 when empty.
    int Pop(void* record);
    // The record at *cursor, in place, and the cursor moves on; null once it reaches Tail.
    uint8_t* Next(int32_t* cursor);
    // Removes the head record but leaves it readable in place until the next Push.
    uint8_t* TakeHead();
    int Count() const;
    void Clear() { head_ = tail_ = 0; }
    // Restores a head saved before walking with TakeHead; an index outside the slots is
    // refused with a debug line.
    void SetHead(int32_t index);
    // A stable bubble sort by compare(a, b) > 0 meaning a goes after b.
    void Sort(const std::function<int(const uint8_t* a, const uint8_t* b)>& compare);

    int32_t Head() const { return head_; }
    int32_t Tail() const { return tail_; }
    int32_t Capacity() const { return capacity_; }
    int32_t RecordSize() const { return record_size_; }

private:
    int32_t Advance(int32_t index) const { return index + 1 == capacity_ ? 0 : index + 1; }
    uint8_t* Slot(int32_t index) const { return buffer_.get() + int64_t{index} * record_size_; }

    int32_t head_ = 0;
    int32_t tail_ = 0;
    int32_t capacity_ = 0;
    int32_t record_size_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    std::unique_ptr<uint8_t[]> scratch_;  // the swap record of Sort
};

}  // namespace qorse
