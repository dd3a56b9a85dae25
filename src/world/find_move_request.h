#pragma once
// A path request and its result: one fixed record, copied by value into the find-move
// queues and the worker's buffer. Its first 36 bytes travel in the FIND_MOVE and MOVE_ARMY
// messages; the step directions follow in MOVE_ARMY.

#include <array>
#include <cstdint>

namespace qorse {

class VisitMap;

// The record's size and the longest path it can carry (a path has at most kMaxMoves - 1
// steps).
inline constexpr int32_t kFindMoveRequestBytes = 248;
inline constexpr int32_t kFindMoveHeadBytes = 36;
inline constexpr int32_t kMaxMoves = 200;

// Mode bits.
inline constexpr uint32_t kFindMoveSafe = 0x002;
inline constexpr uint32_t kFindMoveAnyTarget = 0x004;
inline constexpr uint32_t kFindMoveOwnBlockOnly = 0x008;
inline constexpr uint32_t kFindMoveFiringPosition = 0x010;
inline constexpr uint32_t kFindMoveEstimateLand = 0x020;
inline constexpr uint32_t kFindMoveEstimateWater = 0x040;
inline constexpr uint32_t kFindMoveEstimateAir = 0x080;
inline constexpr uint32_t kFindMoveEstimateBits = 0x0e0;
inline constexpr uint32_t kFindMoveResize = 0x100;

// Called on the worker with the visit map of the flood (null when the army or its selected
// units are missing); it must copy what it needs before it returns.
using FindMoveCallback = void (*)(void* data, const VisitMap* visit);

struct FindMoveRequest {
    int32_t army = -1;
    int32_t target_army = -1;
    uint32_t unit_mask = 0xffffffffu;
    int32_t step_count = 0;
    int32_t start = -1;
    int32_t target = -1;
    uint32_t army_flags = 0;
    int32_t event_id = -1;
    uint32_t prisoner_mask = 0;
    std::array<uint8_t, kMaxMoves> steps{};
    uint32_t mode = 0;
    // Local to this computer: never on the wire.
    FindMoveCallback callback = nullptr;
    void* callback_data = nullptr;
};

}  // namespace qorse
