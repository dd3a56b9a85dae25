#pragma once
// A side's own frame on a battle map: battle scripts and the tactical computer players place
// and read positions as if every side looked up the map, with (50, 50) the middle of the
// battlefield and a larger y farther ahead in the side's facing. The frame converts between
// that relative frame and map cells under the side's facing, and turns the slot offsets that
// lay figures out when they are deployed.
//
// The conversions use single-precision trigonometry; every computer runs the same binary
// with the same libm, so the cells they give are the same everywhere.

#include <array>
#include <cstdint>

namespace qorse {

class Map;

struct FrameOffset {
    int32_t dx = 0;
    int32_t dy = 0;
    bool operator==(const FrameOffset&) const = default;
};

class LocationFrame {
public:
    // Turns the offsets by the facing 0..7 (0 leaves them as they are, 2 gives (dy, -dx); the
    // odd facings give the unnormalised diagonals). Another facing is taken modulo 8.
    static FrameOffset Rotate(int32_t dx, int32_t dy, int32_t facing);

    // Set whenever a map is made or a battle map entered or left.
    void SetMapSize(int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
    }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void ResetSlotCounters() { counters_.fill(0); }
    // The next slot of the kind (0..15) in the group and place, turned by the facing; x and
    // y move by it (y against the turned dy). A counter beyond the slot table repeats its
    // last slot.
    void NextGroupSlotOffset(int32_t kind, int32_t group, int32_t place, int32_t facing, int32_t* x, int32_t* y);
    static void AddDeploymentOffset(int32_t column_slot, int32_t row_slot, int32_t facing, int32_t* x, int32_t* y);
    static void AddLineSlotOffset(int32_t slot, int32_t facing, int32_t* x, int32_t* y);
    // The cell at the turned offsets from the cell, with the map's wrap-around.
    static int32_t OffsetCell(const Map& map, int32_t cell, int32_t dx, int32_t dy, int32_t facing);

    // False, and (-1, -1), for a relative point outside 0..99 or a cell outside the map.
    // `retreat_radius` pulls a point beyond the battle's round area onto it.
    bool RelativeToActual(int32_t rx, int32_t ry, int32_t facing, int32_t retreat_radius, int32_t* x,
                          int32_t* y) const;
    bool ActualToRelative(int32_t x, int32_t y, int32_t facing, int32_t* rx, int32_t* ry) const;

private:
    std::array<int32_t, 16> counters_{};
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace qorse
