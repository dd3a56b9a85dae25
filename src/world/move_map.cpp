// Placeholder bodies so that the find-move service builds against the planner's interface;
// the planner replaces them.
#include "world/move_map.h"

#include "world/map.h"
#include "world/visit_map.h"

namespace qorse {

VisitMap::~VisitMap() = default;
void VisitMap::FitToMap(const Map& map) {
    width_ = map.Width();
    location_count_ = map.LocationCount();
    distances_.assign(static_cast<size_t>(location_count_), kVisitUnvisited);
    costs_.assign(static_cast<size_t>(location_count_), 1);
}

int MoveMap::AllocateMoves(int32_t n) {
    if (n <= 0) return 0;
    m_max_moves = n;
    moves.assign(static_cast<size_t>(n), 0);
    return 1;
}
void MoveMap::FreeMoves() { moves.clear(); }
int32_t MoveMap::StepDirection(int32_t) const { return -1; }
int MoveMap::FindPath(Army&, FindMoveRequest&) { return 0; }
int MoveMap::MakeStraightMoves(Army&, int32_t, int32_t, uint8_t*, int32_t*) { return 0; }
int MoveMap::FindSafePath(Army&, int32_t, int32_t) { return 0; }
int MoveMap::FindMove(FindMoveRequest&, int32_t, int32_t) { return 0; }

}  // namespace qorse
