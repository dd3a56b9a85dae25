#pragma once
// The pool of path steps that every army's path lives in: one byte per step (bits 0-2 the
// direction, bit 3 the last step of its path, 16 a free byte). An army holds only the index
// of its next step. Here is the pool, its first-fit allocation and the saved form of a path;
// the movement rules read the steps and free them as the army walks.
//
// First fit: a new path takes the lowest position where enough free bytes follow one another,
// the slot a scan from the start would find (saved games hold the same slots). The scan is not
// made: the free runs are indexed by their starts in a tree of the longest run below each
// node, so a placement, a refusal and the freeing of a run each cost a walk down the tree.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/record_io.h"

namespace qorse {

inline constexpr int32_t kArmyPathPoolSize = 200000;
inline constexpr uint8_t kPathStepLast = 0x08;
inline constexpr uint8_t kPathStepFree = 0x10;
inline constexpr int32_t kPathNoStep = 8;  // the direction of "no step"

class ArmyPath {
public:
    // Every byte free; 0 when the pool cannot be had.
    int Init(int32_t length);
    void Free();
    // First fit of `count` free bytes: the steps with bit 3 on the last; the start, or -1
    // ("Out of ArmyPath space") when no run is free or count is not positive.
    int32_t Allocate(std::span<const uint8_t> steps);
    // The direction at the position (8 for none); with `release` the byte becomes free. The
    // position moves on, to -1 after the last step.
    int32_t NextStep(int32_t* position, bool release);
    int32_t PeekStep(int32_t position) const;
    bool IsLastStep(int32_t position) const;
    // Rewrites the direction of a step, keeping its last-step mark; nothing for a position
    // that holds no step.
    void SetStep(int32_t position, int32_t direction);
    // The step at the position becomes the last one; the rest of the path is freed.
    void Truncate(int32_t position);
    // Frees the steps from the position through the last; the position becomes -1.
    void Release(int32_t* position);
    // The directions from the position through the last step.
    std::vector<uint8_t> Steps(int32_t position) const;

    // The saved form: int32 k, the bytes from the position through the last step (k 0
    // without a path), as stored.
    void SavePath(RecordWriter& out, int32_t position) const;
    // A damaged path (a negative or too long count, a byte that is no step, a last-step mark
    // before the end or none at it) fails the read. A sound path that finds no room is
    // skipped with "Out of ArmyPath space" and leaves the army without a path.
    bool LoadPath(RecordReader& in, int32_t* position);

    int32_t size() const { return static_cast<int32_t>(bytes_.size()); }
    int32_t FreeBytes() const { return free_bytes_; }

private:
    bool Valid(int32_t position) const { return position >= 0 && position < size(); }
    bool IsFree(int32_t position) const { return bytes_[static_cast<size_t>(position)] == kPathStepFree; }
    // The start of the first free run of at least `count` bytes, or -1.
    int32_t FindRun(int32_t count) const;
    // The first `count` bytes of the free run that starts at `start` are taken.
    void TakeRun(int32_t start, int32_t count);
    // The bytes first..last, all taken until now, are free and join the runs beside them.
    void GiveRun(int32_t first, int32_t last);
    // The length of the free run that starts at the position (0: none starts there).
    int32_t RunAt(int32_t position) const { return runs_[static_cast<size_t>(leaves_ + position)]; }
    void SetRun(int32_t position, int32_t length);

    std::vector<uint8_t> bytes_;
    // A max tree over the positions: leaf `leaves_ + p` holds the length of the free run that
    // starts at p, every inner node the longest run below it.
    std::vector<int32_t> runs_;
    int32_t leaves_ = 0;
    // For the last byte of each free run, the run's start.
    std::vector<int32_t> run_start_of_end_;
    int32_t free_bytes_ = 0;
};

}  // namespace qorse
