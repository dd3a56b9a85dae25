/*
 * Places, walks, rewrites and frees paths in one byte pool, and writes a path to a record or reads
 * it back. The bytes say what is taken; the run tree, the run starts kept at run ends and the free
 * count describe the same state for searching. TakeRun and GiveRun update those three but not the
 * bytes, which their callers must mark to match. Until Init has run the pool has size 0 and no
 * path finds room.
 */
#include "armies/army_path.h"

#include <algorithm>

#include "platform/debug_output.h"

namespace qorse {

namespace {

constexpr const char* kOutOfSpace = "Out of ArmyPath space\r\n";

}  // namespace

int ArmyPath::Init(int32_t length) {
    if (length <= 0) return 0;
    bytes_.assign(static_cast<size_t>(length), kPathStepFree);
    // The leaf count is the lowest power of two that covers the pool, 262144 for 200000 positions.
    // Leaves past the pool stay 0, so a search cannot end there.
    leaves_ = 1;
    while (leaves_ < length) leaves_ *= 2;
    runs_.assign(2 * static_cast<size_t>(leaves_), 0);
    run_start_of_end_.assign(static_cast<size_t>(length), 0);
    free_bytes_ = 0;
    GiveRun(0, length - 1);
    return 1;
}

void ArmyPath::Free() {
    bytes_.clear();
    runs_.clear();
    run_start_of_end_.clear();
    leaves_ = 0;
    free_bytes_ = 0;
}

void ArmyPath::SetRun(int32_t position, int32_t length) {
    size_t node = static_cast<size_t>(leaves_ + position);
    runs_[node] = length;
    for (node /= 2; node > 0; node /= 2) runs_[node] = std::max(runs_[2 * node], runs_[2 * node + 1]);
}

int32_t ArmyPath::FindRun(int32_t count) const {
    // The count must be above 0, because unused leaves hold 0. With 8 leaves and free runs of 2 at
    // 0 and 5 at 3, a search for 3 visits nodes 1, 2, 5 and 11 and returns 11 - 8 = 3.
    if (leaves_ == 0 || runs_[1] < count) return -1;
    // The leftmost run long enough: a run that begins further left is never shorter than
    // `count` and left of the one found, so this is the scan's first fit.
    size_t node = 1;
    while (node < static_cast<size_t>(leaves_)) node = runs_[2 * node] >= count ? 2 * node : 2 * node + 1;
    return static_cast<int32_t>(node) - leaves_;
}

void ArmyPath::TakeRun(int32_t start, int32_t count) {
    const int32_t length = RunAt(start);
    SetRun(start, 0);
    // Taking 3 from a run of 5 at 3 leaves a run of 2 at 6, and byte 7 now points back to 6.
    if (length > count) {
        SetRun(start + count, length - count);
        run_start_of_end_[static_cast<size_t>(start + length - 1)] = start + count;
    }
    free_bytes_ -= count;
}

void ArmyPath::GiveRun(int32_t first, int32_t last) {
    int32_t start = first, end = last;
    // A free byte just before `first` is the end of a run, so its stored start is current; entries
    // for other bytes may be stale.
    if (first > 0 && IsFree(first - 1)) start = run_start_of_end_[static_cast<size_t>(first - 1)];
    if (last + 1 < size() && IsFree(last + 1)) {
        end = last + RunAt(last + 1);
        // The start of the swallowed run must be cleared, or its bytes could be handed out twice.
        // Giving 2..5 between free runs 0..1 and 6..7 leaves one run of 8 at 0.
        SetRun(last + 1, 0);
    }
    SetRun(start, end - start + 1);
    run_start_of_end_[static_cast<size_t>(end)] = start;
    free_bytes_ += last - first + 1;
}

int32_t ArmyPath::Allocate(std::span<const uint8_t> steps) {
    const auto count = static_cast<int32_t>(steps.size());
    const int32_t start = count > 0 && count <= size() ? FindRun(count) : -1;
    if (start < 0) {
        platform::DebugOutput(kOutOfSpace);
        return -1;
    }
    TakeRun(start, count);
    // The mask keeps stray high bits from marking a step as last or free.
    for (int32_t i = 0; i < count; ++i)
        bytes_[static_cast<size_t>(start + i)] = static_cast<uint8_t>(steps[static_cast<size_t>(i)] & 7);
    bytes_[static_cast<size_t>(start + count - 1)] |= kPathStepLast;
    return start;
}

int32_t ArmyPath::NextStep(int32_t* position, bool release) {
    if (!Valid(*position)) {
        *position = -1;
        return kPathNoStep;
    }
    uint8_t& b = bytes_[static_cast<size_t>(*position)];
    const int32_t direction = b & 7;
    const bool last = (b & kPathStepLast) != 0;
    // A byte that is already free is not given back again, which would count it twice.
    if (release && b != kPathStepFree) {
        b = kPathStepFree;
        GiveRun(*position, *position);
    }
    *position = last ? -1 : *position + 1;
    return direction;
}

int32_t ArmyPath::PeekStep(int32_t position) const {
    return Valid(position) ? bytes_[static_cast<size_t>(position)] & 7 : kPathNoStep;
}

bool ArmyPath::IsLastStep(int32_t position) const {
    return !Valid(position) || (bytes_[static_cast<size_t>(position)] & kPathStepLast) != 0;
}

void ArmyPath::SetStep(int32_t position, int32_t direction) {
    if (!Valid(position)) return;
    uint8_t& b = bytes_[static_cast<size_t>(position)];
    // A direction written here would make the byte look taken while the tree still offers it.
    if (b == kPathStepFree) return;
    b = static_cast<uint8_t>((b & kPathStepLast) | (direction & 7));
}

void ArmyPath::Truncate(int32_t position) {
    if (!Valid(position) || bytes_[static_cast<size_t>(position)] == kPathStepFree) return;
    uint8_t& b = bytes_[static_cast<size_t>(position)];
    // Past a last step the next byte is not part of this path, and Release would free it.
    if (b & kPathStepLast) return;
    b |= kPathStepLast;
    int32_t rest = position + 1;
    Release(&rest);
}

void ArmyPath::Release(int32_t* position) {
    // Step by step as the walk would free them, but each stretch of taken bytes joins the
    // free runs at once. (A free byte on the way is stepped over, as the walk does.)
    int32_t stretch = -1;
    for (int32_t p = *position; Valid(p);) {
        uint8_t& b = bytes_[static_cast<size_t>(p)];
        const bool last = (b & kPathStepLast) != 0;
        if (b == kPathStepFree) {
            if (stretch >= 0) GiveRun(stretch, p - 1);
            stretch = -1;
        } else {
            b = kPathStepFree;
            if (stretch < 0) stretch = p;
        }
        if (last) {
            if (stretch >= 0) GiveRun(stretch, p);
            stretch = -1;
            break;
        }
        // A path that reaches the end of the pool without a last mark still gets its pending
        // stretch given back.
        if (++p == size() && stretch >= 0) GiveRun(stretch, p - 1);
    }
    *position = -1;
}

std::vector<uint8_t> ArmyPath::Steps(int32_t position) const {
    std::vector<uint8_t> out;
    for (int32_t p = position; Valid(p) && bytes_[static_cast<size_t>(p)] != kPathStepFree; ++p) {
        out.push_back(static_cast<uint8_t>(bytes_[static_cast<size_t>(p)] & 7));
        if (bytes_[static_cast<size_t>(p)] & kPathStepLast) break;
    }
    return out;
}

void ArmyPath::SavePath(RecordWriter& out, int32_t position) const {
    int32_t k = 0;
    // The steps are counted first because the count is written ahead of them; position -1 yields 0
    // and no bytes.
    for (int32_t p = position; Valid(p) && bytes_[static_cast<size_t>(p)] != kPathStepFree; ++p) {
        ++k;
        if (bytes_[static_cast<size_t>(p)] & kPathStepLast) break;
    }
    out.WriteI32(k);
    for (int32_t i = 0; i < k; ++i) out.WriteU8(bytes_[static_cast<size_t>(position + i)]);
}

bool ArmyPath::LoadPath(RecordReader& in, int32_t* position) {
    *position = -1;
    uint32_t k = 0;
    if (!in.ReadCount(static_cast<uint32_t>(kArmyPathPoolSize), 1, &k)) return false;
    if (k == 0) return true;
    std::span<const uint8_t> steps;
    if (!in.ReadSpan(k, &steps)) return false;
    for (uint32_t i = 0; i < k; ++i) {
        const uint8_t b = steps[i];
        const bool last = (b & kPathStepLast) != 0;
        // Only the low four bits may be set, which also refuses the free mark, and the last mark
        // must sit on the final byte alone.
        if ((b & ~uint8_t{0x0f}) != 0 || last != (i + 1 == k)) return false;
    }
    const int32_t start = static_cast<int32_t>(k) <= size() ? FindRun(static_cast<int32_t>(k)) : -1;
    // The steps have been read by now, so a lack of room can still return true, with the position
    // left at -1.
    if (start < 0) {
        platform::DebugOutput(kOutOfSpace);
        return true;
    }
    TakeRun(start, static_cast<int32_t>(k));
    for (uint32_t i = 0; i < k; ++i) bytes_[static_cast<size_t>(start) + i] = steps[i];
    *position = start;
    return true;
}

}  // namespace qorse
