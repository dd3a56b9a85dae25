// Least forms of two movement rules that script access reads and writes; the movement rules
// replace them with their own (the carrying units, the half-step restart).

#include "armies/army.h"

#include <algorithm>

namespace qorse {

int32_t Army::GetMovePointsLeft() const {
    if (unit_count <= 0) return 0;
    int32_t least = units[0].movement_points;
    for (int32_t i = 1; i < unit_count; ++i) least = std::min(least, units[static_cast<size_t>(i)].movement_points);
    return least;
}

void Army::SetFacing(int32_t new_facing) {
    if (new_facing == facing) return;
    facing = new_facing;
    Sprite::SetFacing(new_facing);
    if (GetMap()) UpdateScreenPosition();
}

}  // namespace qorse
