/*
 * Fills a shared list of locations, `moves`, with an army's path, mostly by handing the search to
 * the map's visit map, and turns that list into directions step by step. An army is first reduced
 * to a PathMover, which the searches work from. The list has to be allocated before any search,
 * and each search resets `move_count` and overwrites the last result, so steps must be read out
 * before the next one. The safe searches weigh a byte of cost per cell instead, raised around the
 * armies of other owners.
 */
#include "world/move_map.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "platform/debug_output.h"
#include "world/map.h"
#include "world/sprite.h"
#include "world/visit_map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr uint32_t kThreatlessArmy = 0x100 | 0x400 | 0x800 | 0x10000000;  // dead, retreated, prisoner, aboard

}  // namespace

// A request of 0 or less leaves the present list as it was; a larger one is cut to kMaxMoves. When
// memory runs out the list is left empty while `m_max_moves` keeps its former value.
int MoveMap::AllocateMoves(int32_t n) {
    if (n <= 0) return 0;
    n = std::min(n, kMaxMoves);
    try {
        moves.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        moves.clear();
        return 0;
    }
    m_max_moves = n;
    move_count = 0;
    return 1;
}

// `m_max_moves` is kept, so a list shorter than it tells the searches that there is no room to
// write to.
void MoveMap::FreeMoves() {
    moves.clear();
    moves.shrink_to_fit();
    move_count = 0;
}

// Step i leads from entry i to entry i + 1, so the last step reads the entry at `move_count`,
// which must still lie inside the list. Gives -1 when the two entries are equal or not neighbours.
int32_t MoveMap::StepDirection(int32_t i) const {
    if (i < 0 || i >= move_count || static_cast<size_t>(i) + 1 >= moves.size()) return -1;
    const int32_t from = moves[static_cast<size_t>(i)];
    const int32_t to = moves[static_cast<size_t>(i) + 1];
    if (from == to) return -1;
    for (int32_t d = 0; d < 8; ++d)
        if (map_.Neighbour(from, d) == to) return d;
    return -1;
}

int MoveMap::FindPath(Army& army, FindMoveRequest& request) {
    move_count = 0;
    PathMover mover;
    if (!MakePathMover(map_, army, &mover)) return 0;
    return FindPath(mover, request);
}

int MoveMap::FindPath(const PathMover& army, FindMoveRequest& request) {
    move_count = 0;
    if (moves.size() < static_cast<size_t>(m_max_moves)) return 0;
    const bool estimate = (request.mode & kFindMoveEstimateBits) != 0;
    // An estimate skips this test, as it floods the map rather than heading for one reachable
    // target.
    if (!estimate && MoverClosedIn(map_, army, request.target)) return 0;
    VisitMap& visit = map_.visit_map;
    int32_t* list = moves.data();
    int ok;
    if (request.mode & kFindMoveOwnBlockOnly) {
        ok = visit.FindPathOwnArmiesBlock(map_, army, army.location, request.target, list, &move_count,
                                          m_max_moves, request.mode);
    } else if (request.mode & kFindMoveFiringPosition) {
        // The target goes by address here, unlike in the other searches, so this one is able to
        // change the request's target.
        ok = visit.FindFiringPath(map_, army, army.location, &request.target, list, &move_count, m_max_moves,
                                  request.mode);
    } else if (estimate) {
        // An estimate leaves no steps: it answers 1 with `move_count` still 0, and its results go
        // through the request.
        visit.FloodForEstimate(map_, army, request);
        return 1;
    } else {
        ok = visit.FindPath(map_, army, army.location, request.target, list, &move_count, m_max_moves,
                            request.mode);
    }
    if (!ok) move_count = 0;
    return move_count != 0 ? 1 : 0;
}

// Walks from start towards target, asking for the direction again at every cell. `directions`
// needs room for `m_max_moves` entries and may be partly written on failure, while `count` then
// stays 0. Equal start and target succeed with no steps.
int MoveMap::MakeStraightMoves(Army&, int32_t start, int32_t target, uint8_t* directions, int32_t* count) {
    *count = 0;
    if (!map_.ValidLocation(start) || !map_.ValidLocation(target)) return 0;
    int32_t at = start;
    int32_t i = 0;
    while (at != target) {
        const int32_t d = map_.DirectionTo(at, target);
        directions[i] = static_cast<uint8_t>(d);
        at = map_.Neighbour(at, d);
        // The target itself may be blocked; only the cells on the way to it must be free.
        if (at != target && map_.IsBlockedForPath(at)) return 0;
        // The count is tested after the step, so a way of exactly `m_max_moves` steps is refused
        // too.
        if (++i >= m_max_moves) {
            platform::DebugOutput("MoveMap::MakeStraightMoves - exceed m_max_moves\r\n");
            return 0;
        }
    }
    *count = i;
    return 1;
}

void MoveMap::AddThreatAt(uint8_t* cost_bytes, int32_t location, int32_t radius) {
    if (!map_.ValidLocation(location)) return;
    const int32_t w = map_.Width(), h = map_.Height();
    const int32_t x = location % w, y = location / w;
    // A radius from script data; beyond the grid it covers nothing more.
    const int32_t r = std::clamp(radius, 0, std::max(w, h));
    // The zone is a square cut to the map's edges, not a circle; the distance only sets the amount
    // added.
    for (int32_t cy = std::max(0, y - r); cy <= std::min(h - 1, y + r); ++cy) {
        for (int32_t cx = std::max(0, x - r); cx <= std::min(w - 1, x + r); ++cx) {
            // The distance is cut to a whole number: with radius 2 the corner lies at 2.83, counts
            // as 2 and gets 6 like the centre. With radius 5 the corner lies at 7.07 and gets 2.
            const auto d = static_cast<int32_t>(std::sqrt(static_cast<float>((cx - x) * (cx - x) + (cy - y) * (cy - y))));
            const int32_t add = d <= 2 ? 6 : d <= 5 ? 4 : 2;
            uint8_t& c = cost_bytes[cx + w * cy];
            // Overlapping zones add up, so the sum stops at 255 rather than wrapping round to a
            // cheap cell.
            c = static_cast<uint8_t>(std::min(255, c + add));
        }
    }
}

namespace {

// The reach of an army's threat: its missile range when its drawn unit shoots, else 2.
ThreatZone ZoneOf(const PathMover& threat) {
    return {threat.location, threat.lead_missile ? threat.missile_range : 2};
}

}  // namespace

void MoveMap::AddThreat(uint8_t* cost_bytes, Army& army) {
    PathMover threat;
    if (!MakePathMover(map_, army, &threat)) return;
    const ThreatZone zone = ZoneOf(threat);
    AddThreatAt(cost_bytes, zone.location, zone.radius);
}

// Without a world or an army kind the result is empty. One flag of kThreatlessArmy is enough to
// leave an army out.
void MoveMap::CollectThreats(int32_t owner, std::vector<ThreatZone>* out) const {
    out->clear();
    World* world = map_.world();
    const ArmyKind* kind = world ? world->kinds().army() : nullptr;
    const SpriteList& list = map_.sprites;
    for (int32_t id = list.Reserved(); kind && id <= list.HighestId(); ++id) {
        Sprite* s = list.GetSprite(id);
        if (!s || s->type != kSpriteArmy) continue;
        if (s->GetOwner() == owner || (s->flags & kThreatlessArmy)) continue;
        PathMover threat;
        if (MakePathMover(map_, kind->AsArmy(*s), &threat)) out->push_back(ZoneOf(threat));
    }
}

void MoveMap::ApplyThreats(uint8_t* cost_bytes, std::span<const ThreatZone> threats) {
    for (const ThreatZone& zone : threats) AddThreatAt(cost_bytes, zone.location, zone.radius);
    for (int32_t i = 0; i < map_.LocationCount(); ++i)
        if (map_.Flags(i) & kLocBlocked) cost_bytes[i] = 255;
}

// Adds to what the caller's bytes already hold, so they must be set beforehand, one for each
// location.
void MoveMap::BuildThreatCosts(uint8_t* cost_bytes, const PathMover& mover) {
    std::vector<ThreatZone> threats;
    CollectThreats(mover.owner, &threats);
    ApplyThreats(cost_bytes, threats);
}

int MoveMap::FindSafePath(Army& army, int32_t start, int32_t target) {
    move_count = 0;
    PathMover mover;
    if (!MakePathMover(map_, army, &mover)) return 0;
    return FindSafePath(mover, start, target);
}

int MoveMap::FindSafePath(const PathMover& army, int32_t start, int32_t target) {
    std::vector<ThreatZone> threats;
    CollectThreats(army.owner, &threats);
    return FindSafePath(army, start, target, threats);
}

// Taking the zones from outside lets one collection serve several searches, as long as the armies
// have not moved in between.
int MoveMap::FindSafePath(const PathMover& army, int32_t start, int32_t target,
                          std::span<const ThreatZone> threats) {
    move_count = 0;
    if (!map_.ValidLocation(start) || !map_.ValidLocation(target) || moves.size() < static_cast<size_t>(m_max_moves))
        return 0;
    std::vector<uint8_t> bytes;
    try {
        // Every cell starts at 1: an open cell near one threat comes to 7, and to 13 where two
        // such zones overlap.
        bytes.assign(static_cast<size_t>(map_.LocationCount()), 1);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ApplyThreats(bytes.data(), threats);
    if (MoverClosedIn(map_, army, target)) return 0;
    if (!map_.visit_map.FindPathOverCosts(map_, start, target, moves.data(), bytes.data(), &move_count,
                                          m_max_moves, kFindMoveSafe))
        move_count = 0;
    return move_count != 0 ? 1 : 0;
}

// Answers for the units of `unit_mask` alone, since the mover is made from a copy holding them. x
// and y serve only the test that the mover can enter that cell; the search itself goes by the
// request's target.
int MoveMap::FindMove(FindMoveRequest& request, int32_t x, int32_t y) {
    World* world = map_.world();
    const ArmyKind* kind = world ? world->kinds().army() : nullptr;
    Army* army = kind ? world->FindArmy(request.army, kFindWriteScope) : nullptr;
    if (!army) return 0;
    // The copy shares the units with the army and is discarded in every case.
    std::unique_ptr<Sprite> copy = kind->CopyWithUnits(*army, request.unit_mask);
    if (!copy) return 0;
    PathMover mover;
    if (!MakePathMover(map_, kind->AsArmy(*copy), &mover)) return 0;
    const int32_t location = map_.LocationIndex(x, y);
    if (location < 0 || !MoverCanEnter(map_, mover, location)) return 0;
    if (!FindPath(mover, request)) return 0;
    // After an estimate this is 0 and no steps are written, though the answer is still 1.
    request.step_count = move_count;
    for (int32_t i = 0; i < move_count; ++i) request.steps[static_cast<size_t>(i)] = static_cast<uint8_t>(StepDirection(i));
    return 1;
}

}  // namespace qorse
