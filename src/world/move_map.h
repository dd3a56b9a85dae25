#pragma once
// The move-list side of the map: turns a path request into a list of locations and step
// directions, by a straight line for flyers, a flood over terrain costs, a path to a firing
// position or a safe path around other players' armies. Used only under the find-move
// service's busy lock.

#include <cstdint>
#include <span>
#include <vector>

#include "world/find_move_request.h"
#include "world/path_mover.h"

namespace qorse {

class Army;
class Map;

// Where one threatening army stands and how far its threat reaches.
struct ThreatZone {
    int32_t location = -1;
    int32_t radius = 0;
};

class MoveMap {
public:
    // The list has its capacity from the start: every map has the same, and the request
    // record holds no more steps.
    explicit MoveMap(Map& map) : map_(map) { AllocateMoves(kMaxMoves); }
    MoveMap(const MoveMap&) = delete;
    MoveMap& operator=(const MoveMap&) = delete;

    // 0 for n of 0 or less; the old list is replaced. The capacity never exceeds the steps
    // that a request can carry.
    int AllocateMoves(int32_t n);
    void FreeMoves();
    // The direction 0..7 from entry i to entry i + 1 of the move list; -1 outside
    // 0..move count - 1, for equal entries or entries that are not neighbours.
    int32_t StepDirection(int32_t i) const;
    // The army is the worker's private copy holding only the requested units. 1 when a path
    // (or, for an estimate, the flood) was made; the path is in the move count and list.
    int FindPath(Army& army, FindMoveRequest& request);
    // The same for a mover already read.
    int FindPath(const PathMover& army, FindMoveRequest& request);
    int MakeStraightMoves(Army& army, int32_t start, int32_t target, uint8_t* directions,
                          int32_t* count);
    // On the main thread: the threats are read from the live armies.
    int FindSafePath(Army& army, int32_t start, int32_t target);
    int FindSafePath(const PathMover& army, int32_t start, int32_t target);
    // On any thread: around threats read before (`CollectThreats`, on the main thread), so
    // that the worker never walks armies that the main thread moves or frees.
    int FindSafePath(const PathMover& army, int32_t start, int32_t target,
                     std::span<const ThreatZone> threats);
    // One army's threat zone added to the cost bytes (one per map location).
    void AddThreat(uint8_t* cost_bytes, Army& army);
    void AddThreatAt(uint8_t* cost_bytes, int32_t location, int32_t radius);
    // The zones of every army that threatens the owner's armies. Main thread.
    void CollectThreats(int32_t owner, std::vector<ThreatZone>* out) const;
    // The zones, then 255 on every blocked location.
    void ApplyThreats(uint8_t* cost_bytes, std::span<const ThreatZone> threats);
    // Both at once, on the main thread.
    void BuildThreatCosts(uint8_t* cost_bytes, const PathMover& mover);
    // The planning of `movearmy` on the main thread; the caller holds the find-move
    // service's busy lock for the whole call.
    int FindMove(FindMoveRequest& request, int32_t x, int32_t y);

    int32_t move_count = 0;
    std::vector<int32_t> moves;  // entry 0 the start, entry k the location after step k
    int32_t m_max_moves = kMaxMoves;

private:
    Map& map_;
};

}  // namespace qorse
