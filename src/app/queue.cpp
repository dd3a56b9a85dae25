/*
 * Moves fixed-size records through one circular buffer by copying them in at the tail and out at
 * the head. Both indices wrap through Advance, and Next is the one walking step: TakeHead is Next
 * applied to the head itself. Sort builds on that, consuming the queue on each pass and then
 * putting the saved head back.
 */
#include "app/queue.h"

#include <cstring>
#include <new>

#include "platform/debug_output.h"

namespace qorse {

namespace {

// The original's address space could never hold more; larger requests fail as allocations.
constexpr int64_t kMaxBufferBytes = INT32_MAX;

}  // namespace

int Queue::Init(int32_t capacity, int32_t record_size) {
    Free();
    if (capacity <= 0 || record_size <= 0) {
        platform::DebugOutput("Queue::Init - invalid parameters\r\n");
        return 0;
    }
    int64_t bytes = int64_t{capacity} * record_size;
    // The product is taken in 64 bits: 100000 records of 30000 bytes would overflow an int32. Too
    // large a size skips the allocation, and the null buffers fail below.
    if (bytes <= kMaxBufferBytes) {
        buffer_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
        scratch_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(record_size)]);
    }
    if (!buffer_ || !scratch_) {
        Free();
        return 0;
    }
    head_ = tail_ = 0;
    capacity_ = capacity;
    record_size_ = record_size;
    return 1;
}

void Queue::Free() {
    buffer_.reset();
    scratch_.reset();
    head_ = tail_ = 0;
}

int Queue::Push(const void* record) {
    // Full is when the tail's next slot is the head, so a capacity of 4 holds 3 records.
    if (!buffer_ || !record || Advance(tail_) == head_) return 0;
    std::memcpy(Slot(tail_), record, static_cast<size_t>(record_size_));
    tail_ = Advance(tail_);
    return 1;
}

int Queue::Pop(void* record) {
    if (!buffer_ || !record || head_ == tail_) return 0;
    std::memcpy(record, Slot(head_), static_cast<size_t>(record_size_));
    head_ = Advance(head_);
    return 1;
}

uint8_t* Queue::Next(int32_t* cursor) {
    if (!buffer_ || !cursor || *cursor == tail_ || *cursor < 0 || *cursor >= capacity_) return nullptr;
    uint8_t* record = Slot(*cursor);
    *cursor = Advance(*cursor);
    return record;
}

uint8_t* Queue::TakeHead() { return Next(&head_); }

int Queue::Count() const {
    if (!buffer_) return 0;
    int32_t n = tail_ - head_;
    // A wrapped tail gives a negative difference: head 8, tail 3, capacity 10 is -5 + 10 = 5.
    return n < 0 ? n + capacity_ : n;
}

void Queue::SetHead(int32_t index) {
    if (!buffer_) return;
    if (index < 0 || index >= capacity_) {
        platform::DebugOutput("Queue::SetHead - invalid index\r\n");
        return;
    }
    head_ = index;
}

void Queue::Sort(const std::function<int(const uint8_t* a, const uint8_t* b)>& compare) {
    if (Count() < 2) return;
    const size_t size = static_cast<size_t>(record_size_);
    bool swapped;
    do {
        swapped = false;
        // TakeHead moves head_, so the queue looks shorter to compare during a pass; the saved
        // head restores it.
        int32_t saved = head_;
        uint8_t* previous = TakeHead();
        while (uint8_t* current = TakeHead()) {
            if (compare(previous, current) > 0) {
                std::memcpy(scratch_.get(), previous, size);
                std::memcpy(previous, current, size);
                std::memcpy(current, scratch_.get(), size);
                swapped = true;
            }
            // After a swap this slot holds the later record, which is carried on: 3 1 2 becomes 1
            // 2 3 in one pass, and a second pass without swaps ends the loop.
            previous = current;
        }
        SetHead(saved);
    } while (swapped);
}

}  // namespace qorse
