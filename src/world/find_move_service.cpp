/*
 * Computes army paths on a worker thread, so that the main thread does not wait for a search. A
 * request is checked against the live army, marked as thinking and queued with a snapshot of that
 * army; the worker pops it, plans on the snapshot and queues a result, which DeliverResults turns
 * into a MOVE_ARMY order if the army still waits where it stood. The request lock guards the
 * request queue and its snapshots, the result lock the results, and the busy lock the move map and
 * visit map through a whole batch. StartThread has to come first: until then requests are refused
 * with 0. Where locks nest, the busy lock is taken before the other two.
 */
#include "world/find_move_service.h"
#include "world/path_mover.h"

#include <cstdio>
#include <type_traits>

#include "game/game.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/world.h"

namespace qorse {

// The queues copy requests as bytes.
static_assert(std::is_trivially_copyable_v<FindMoveRequest>);

namespace {

constexpr uint32_t kArmyThinkingBit = 0x2;
constexpr uint32_t kArmyConfusedBit = 0x80;
constexpr uint32_t kArmyDeathBit = 0x100;
constexpr int32_t kWaitWhileFullMs = 100;

// The format must hold exactly one %d. Text beyond 127 characters is cut off.
void DebugLine(const char* format, int32_t value) {
    char line[128];
    std::snprintf(line, sizeof line, format, static_cast<int>(value));
    platform::DebugOutput(line);
}

// The steps stay zero and the callback null, so a request made from a message head answers through
// the result queue alone.
FindMoveRequest FromHead(const PathRequestHead& h, uint32_t mode) {
    FindMoveRequest r;
    r.army = h.army;
    r.target_army = h.target_army;
    r.unit_mask = h.unit_mask;
    r.step_count = h.step_count;
    r.start = h.start;
    r.target = h.target;
    r.army_flags = h.army_flags;
    r.event_id = h.event_id;
    r.prisoner_mask = h.prisoner_mask;
    r.mode = mode;
    return r;
}

PathRequestHead HeadOf(const FindMoveRequest& r) {
    // The values are matched by position, so their order must follow the fields of
    // PathRequestHead. Mode, steps and callback are left behind.
    return {r.army, r.target_army, r.unit_mask, r.step_count, r.start, r.target, r.army_flags, r.event_id,
            r.prisoner_mask};
}

}  // namespace

// ---- the map's own planning ----

void FindMoveService::Planner::FitToMap(Map& map) { map.visit_map.FitToMap(map); }
int FindMoveService::Planner::FindPath(Map& map, Army& army, FindMoveRequest& request) {
    return map.move_map.FindPath(army, request);
}
int FindMoveService::Planner::MakeStraightMoves(Map& map, Army& army, int32_t start, int32_t target,
                                                uint8_t* directions, int32_t* count) {
    return map.move_map.MakeStraightMoves(army, start, target, directions, count);
}
int FindMoveService::Planner::FindSafePath(Map& map, Army& army, int32_t start, int32_t target,
                                           std::span<const ThreatZone> threats) {
    // An army that cannot be turned into a mover gives 0, the same answer as no path found, and
    // ComputeSafePath treats both alike.
    PathMover mover;
    if (!MakePathMover(map, army, &mover)) return 0;
    return map.move_map.FindSafePath(mover, start, target, threats);
}
int FindMoveService::Planner::FindMove(Map& map, FindMoveRequest& request, int32_t x, int32_t y) {
    return map.move_map.FindMove(request, x, y);
}
// The count and the directions are read from the map's one move map. They describe the last path
// planned and hold until the next one, so they are read under the same busy lock as the planning.
int32_t FindMoveService::Planner::MoveCount(Map& map) { return map.move_map.move_count; }
int32_t FindMoveService::Planner::StepDirection(Map& map, int32_t step) { return map.move_map.StepDirection(step); }
int32_t FindMoveService::Planner::MaxMoves(Map& map) { return map.move_map.m_max_moves; }

// ---- the wake-up event ----

void FindMoveService::WakeEvent::Set() {
    {
        // The flag remembers a signal that comes while the worker is not waiting. Several signals
        // before one Wait merge into one wake-up, which is why the worker empties the whole queue
        // each time.
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

void FindMoveService::WakeEvent::Wait() {
    std::unique_lock lock(mutex_);
    // The condition guards against wake-ups without a signal. Resetting the flag under the same
    // lock makes each wake-up use up the signal.
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

// ---- life cycle ----

FindMoveService::FindMoveService(Game& game, World& world) : game_(game), world_(world) {
    const ArmyKind* kind = world_.kinds().army();
    // One snapshot for each queue slot, matched by index, so this number must equal the capacity
    // given to requests_.Init. The army copies are made once here and refilled later. Without an
    // army kind they stay null, and TakeSnapshot then leaves the snapshot marked absent.
    snapshots_.resize(static_cast<size_t>(kFindMoveQueueRecords));
    auto make_copy = [kind](MoverSnapshot* s) {
        if (!kind) return;
        s->holder = kind->Create();
        if (s->holder) s->copy = &kind->AsArmy(*s->holder);
    };
    for (MoverSnapshot& s : snapshots_) make_copy(&s);
    // The map gets the very lock the worker holds through a batch, so both sides share one lock.
    // The destructor takes it back after the thread has ended and before the lock is destroyed.
    world_.map().SetEditLock(&busy_lock_);
    make_copy(&current_mover_);
}

FindMoveService::~FindMoveService() {
    StopThread();
    world_.map().SetEditLock(nullptr);
}

Map& FindMoveService::map() { return world_.map(); }

void FindMoveService::StartThread() {
    if (started_) return;
    requests_.Init(kFindMoveQueueRecords, static_cast<int32_t>(sizeof(FindMoveRequest)));
    results_.Init(kFindMoveQueueRecords, static_cast<int32_t>(sizeof(FindMoveRequest)));
    // Without this reset a service started again after StopThread would end its new thread at the
    // first signal.
    stop_ = false;
    started_ = true;
    thread_ = std::thread([this] { ThreadProc(); });
}

// The worker has no stop request of its own in the game's design; ours ends on a stop flag
// and one last signal, after its batch, so that the queues, locks and maps outlive it.
void FindMoveService::StopThread() {
    if (!started_) return;
    // The flag must be set before the signal. The other way round, the worker could wake, see no
    // stop, find no request and sleep again, and the join would never return.
    stop_ = true;
    wake_.Set();
    if (thread_.joinable()) thread_.join();
    started_ = false;
    {
        std::lock_guard lock(request_lock_);
        requests_.Clear();
    }
    std::lock_guard lock(result_lock_);
    results_.Clear();
}

void FindMoveService::ThreadProc() {
    for (;;) {
        wake_.Wait();
        if (stop_) return;
        // The lock is taken before the first pop and held to the end of the batch. A request that
        // has left the queue is therefore covered by it until its result is pushed, and Flush
        // relies on that.
        std::lock_guard busy(busy_lock_);
        busy_.store(1, std::memory_order_relaxed);
        while (!stop_ && PopRequest()) {
            // The resize bit is tested first, because such a request carries no army and its
            // snapshot is marked absent.
            if (current_.mode & kFindMoveResize)
                planner_->FitToMap(map());
            else if (current_.mode & kFindMoveSafe)
                ComputeSafePath();
            else
                ComputePath();
        }
        busy_.store(0, std::memory_order_relaxed);
    }
}

// ---- the queues ----

void FindMoveService::TakeSnapshot(const FindMoveRequest& request, MoverSnapshot* snap) {
    // Slots are used again and again, so the mark is cleared first. Every early return then leaves
    // an absent army and not the one from an older request.
    snap->present = false;
    const ArmyKind* kind = world_.kinds().army();
    if ((request.mode & kFindMoveResize) || !kind || !snap->copy) return;
    Army* army = world_.FindArmy(request.army, kFindWorkerScope);
    if (!army) return;
    const Sprite& s = kind->AsSprite(*army);
    snap->present = true;
    snap->flags = s.flags;
    snap->location = s.location;
    snap->movement_mask = kind->MovementClass(*army);
    // This is asked of the live army now, so that the worker can go by the stored answer and need
    // not touch the army itself.
    snap->target_enterable = kind->CanEnterCellAt(*army, request.target) != 0;
    // Just the units in the request's mask are copied. The copy can therefore have no units while
    // the army has some, and ComputePath checks for that.
    kind->CopyUnitsTo(*army, *snap->copy, request.unit_mask);
    if (request.mode & kFindMoveSafe)
        map().move_map.CollectThreats(kind->AsSprite(*army).GetOwner(), &snap->threats);
    else
        snap->threats.clear();
}

void FindMoveService::CopySnapshot(const MoverSnapshot& from, MoverSnapshot* to) {
    // Copies into the worker's own snapshot, because the slot may be refilled as soon as the
    // request lock is released. The unit mask was applied when the snapshot was taken, so all
    // units are copied here.
    to->present = from.present && from.copy && to->copy;
    to->flags = from.flags;
    to->location = from.location;
    to->movement_mask = from.movement_mask;
    to->target_enterable = from.target_enterable;
    to->threats.assign(from.threats.begin(), from.threats.end());
    if (to->present) world_.kinds().army()->CopyUnitsTo(*from.copy, *to->copy, 0xffffffffu);
}

// Waits while the queue is full, so the caller must not hold the busy lock: the worker needs it to
// start a batch, and no slot would come free. Gives 0 when the service is not running or is
// stopping.
int FindMoveService::PostRequest(const FindMoveRequest& request) {
    if (!started_) return 0;
    for (;;) {
        {
            std::lock_guard lock(request_lock_);
            // One place is left unused: with a capacity of 8, the eighth request waits until the
            // worker has popped one.
            if (requests_.Count() < requests_.Capacity() - 1) {
                // Tail is the slot the push is about to fill. The snapshot must be stored before
                // the push moves it on, or it would land beside the wrong request.
                TakeSnapshot(request, &snapshots_[static_cast<size_t>(requests_.Tail())]);
                requests_.Push(&request);
                break;
            }
        }
        // Full: the worker frees a slot with each pop. The lock is not held while waiting.
        if (stop_) return 0;
        platform::Sleep(kWaitWhileFullMs);
    }
    wake_.Set();
    return 1;
}

int FindMoveService::PopRequest() {
    std::lock_guard lock(request_lock_);
    // The slot number is read before the pop, which moves the head. It names the snapshot that
    // belongs to the popped request.
    const int32_t slot = requests_.Head();
    if (!requests_.Pop(&current_)) return 0;
    CopySnapshot(snapshots_[static_cast<size_t>(slot)], &current_mover_);
    return 1;
}

int FindMoveService::PushResult(const FindMoveRequest& result) {
    int pushed;
    {
        std::lock_guard lock(result_lock_);
        pushed = results_.Push(&result);
    }
    // The army keeps waiting for a result that will not come; say why.
    if (!pushed) DebugLine("FindMoveService: result queue full, the path of army %d is lost\r\n", result.army);
    return pushed;
}

int FindMoveService::PopResult(FindMoveRequest* out) {
    std::lock_guard lock(result_lock_);
    return results_.Pop(out);
}

// A request the worker is computing has left the queue and is not counted. No requests and no
// results together do not mean that the worker is idle.
bool FindMoveService::HasRequests() {
    if (!started_) return false;
    std::lock_guard lock(request_lock_);
    return requests_.Count() > 0;
}

bool FindMoveService::HasResults() {
    if (!started_) return false;
    std::lock_guard lock(result_lock_);
    return results_.Count() > 0;
}

// The request lock is released before the busy lock is awaited. A running batch needs the request
// lock for its next pop, so holding both here would block the two threads on each other.
void FindMoveService::Flush() {
    if (!started_) return;
    {
        std::lock_guard lock(request_lock_);
        requests_.Clear();
    }
    // A running batch ends before its results are thrown away.
    std::lock_guard busy(busy_lock_);
    std::lock_guard lock(result_lock_);
    results_.Clear();
}

// ---- the worker's computations ----

bool FindMoveService::TakeMoves(FindMoveRequest* request) {
    const int32_t n = planner_->MoveCount(map());
    if (n < 0 || n > kMaxMoves) return false;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t d = planner_->StepDirection(map(), i);
        // Directions run from 0 to 7. A bad one ends the copy with some steps already written, but
        // the step count is set after the loop and still has its old value then.
        if (d < 0 || d > 7) return false;
        request->steps[static_cast<size_t>(i)] = static_cast<uint8_t>(d);
    }
    request->step_count = n;
    return true;
}

void FindMoveService::PushFailure() {
    // A failure is a result too: no steps and the confused bit. It goes through the queue like a
    // found path, so that the waiting army gets an answer.
    current_.step_count = 0;
    current_.army_flags |= kArmyConfusedBit;
    PushResult(current_);
}

void FindMoveService::ComputePath() {
    const ArmyKind* kind = world_.kinds().army();
    MoverSnapshot& mover = current_mover_;
    FindMoveRequest& r = current_;
    if (r.mode & kFindMoveEstimateBits) {
        // Exactly one callback: the planner floods and calls it, or there is nothing to flood.
        if (!mover.present || !kind || kind->UnitCount(*mover.copy) == 0) {
            if (r.callback) r.callback(r.callback_data, nullptr);
            return;
        }
        // With several estimate bits set, land wins over water and water over air: 0x060 is
        // flooded as land. The class is changed on the copy, so the real army keeps its own.
        const uint32_t mask = (r.mode & kFindMoveEstimateLand)    ? kMoveLand
                              : (r.mode & kFindMoveEstimateWater) ? kMoveWater
                                                                  : kMoveAir;
        kind->SetMovementClass(*mover.copy, mask);
        // Nothing is pushed here, since an estimate is answered through its callback and not
        // through the result queue.
        planner_->FindPath(map(), *mover.copy, r);
        return;
    }
    // No result for an army that is gone or dead.
    if (!mover.present || !kind || (mover.flags & kArmyDeathBit)) return;
    // The any-target bit lets a request through although its target cell cannot be entered.
    // Without it the search is skipped.
    if (!(r.mode & kFindMoveAnyTarget) && !mover.target_enterable) return PushFailure();
    // An army that moves by air is first tried on the straight line, which needs no flood. If that
    // fails or gives 200 steps or more, the ordinary search below has its turn.
    if (mover.movement_mask & kMoveAir) {
        int32_t count = 0;
        if (planner_->MakeStraightMoves(map(), *mover.copy, mover.location, r.target, r.steps.data(), &count) &&
            count >= 0 && count < kMaxMoves) {
            r.step_count = count;
            PushResult(r);
            return;
        }
    }
    // The order of the tests matters: the move count belongs to this army just after FindPath has
    // succeeded. A path that reaches the planner's maximum counts as a failure, and so does one
    // with a bad direction.
    if (kind->UnitCount(*mover.copy) > 0 && planner_->FindPath(map(), *mover.copy, r) &&
        planner_->MoveCount(map()) < planner_->MaxMoves(map()) && TakeMoves(&r)) {
        PushResult(r);
        return;
    }
    PushFailure();
}

void FindMoveService::ComputeSafePath() {
    const ArmyKind* kind = world_.kinds().army();
    MoverSnapshot& mover = current_mover_;
    FindMoveRequest& r = current_;
    if (!mover.present || !kind || (mover.flags & kArmyDeathBit)) return;
    // The any-target bit is not looked at for a safe path. Unless the army is missing or dead, one
    // result is pushed, with the confused bit if no path was taken.
    if (!mover.target_enterable) {
        r.army_flags |= kArmyConfusedBit;
    } else if (!planner_->FindSafePath(map(), *mover.copy, mover.location, r.target, mover.threats) || !TakeMoves(&r)) {
        // The step count stays as the requester set it.
        r.army_flags |= kArmyConfusedBit;
    }
    PushResult(r);
}

// ---- the main thread's side ----

int FindMoveService::QueueFindMove(const PathRequestHead* head, uint32_t mode) {
    if (!started_) return 0;
    // A null head asks for the visit map to be fitted to the map again. It goes through the same
    // queue, so it takes its turn among the path requests and runs on the worker.
    if (!head) {
        FindMoveRequest resize;
        resize.mode = kFindMoveResize;
        return PostRequest(resize);
    }
    const ArmyKind* kind = world_.kinds().army();
    Army* army = world_.FindArmy(head->army, kFindWriteScope);
    if (!army || !kind) return 0;
    if (!map().ValidLocation(head->target)) {
        DebugLine("QueueFindMove: target %d is outside the map\r\n", head->target);
        return 0;
    }
    Sprite& s = kind->AsSprite(*army);
    // An army already standing on a target it cannot enter has nowhere to go. It is marked
    // confused at once and no request is queued.
    if (s.location == head->target && !kind->CanEnterCellAt(*army, head->target)) {
        s.flags = (s.flags & ~kArmyThinkingBit) | kArmyConfusedBit;
        return 0;
    }
    // The bit is set before posting, because DeliverResults drops a result whose army is not
    // thinking.
    s.flags |= kArmyThinkingBit;
    // The resize bit is removed so that a caller's mode cannot turn a path request into a resize:
    // 0x102 becomes 0x002, a safe path.
    return PostRequest(FromHead(*head, mode & ~kFindMoveResize));
}

int FindMoveService::HandleFindMove(const PathRequestHead& head, uint32_t mode) {
    const ArmyKind* kind = world_.kinds().army();
    Army* army = kind ? world_.FindArmy(head.army, kFindWriteScope) : nullptr;
    if (!army) return 0;
    kind->Stop(*army);
    Sprite& s = kind->AsSprite(*army);
    const int32_t owner = s.GetOwner();
    // Only the computer that simulates the owner computes the path; the others wait for the
    // MOVE_ARMY it sends.
    if (owner >= 0 && owner < kPlayerCount && game_.IsSimulatedHere(owner)) {
        PathRequestHead here = head;
        // The start is replaced by where the army stands here after the stop. DeliverResults
        // compares it with the army's location, so an older start would get the finished path
        // dropped.
        here.start = s.location;
        QueueFindMove(&here, mode);
    }
    return 1;
}

void FindMoveService::DeliverResults() {
    if (!started_) return;
    const ArmyKind* kind = world_.kinds().army();
    FindMoveRequest r;
    while (PopResult(&r)) {
        Army* army = kind ? world_.FindArmy(r.army, kFindWriteScope) : nullptr;
        if (!army) {
            DebugLine("FindMoveService: army %d is gone, its path is dropped\r\n", r.army);
            continue;
        }
        // A result for an army that moved, was stopped or died in the meantime is dropped.
        const Sprite& s = kind->AsSprite(*army);
        // For example, a path planned from location 40 is useless once the army stands on 41,
        // since its steps are directions counted from the start.
        if (s.location != r.start || !(s.flags & kArmyThinkingBit) || (s.flags & kArmyDeathBit)) continue;
        PathOrder order;
        order.head = HeadOf(r);
        // A count outside 0 to 199 becomes 0, which keeps the copy below inside both arrays. The
        // order is still sent, with the result's flags.
        if (r.step_count < 0 || r.step_count >= kMaxMoves) order.head.step_count = 0;
        for (int32_t i = 0; i < order.head.step_count; ++i)
            order.steps[static_cast<size_t>(i)] = r.steps[static_cast<size_t>(i)];
        game_.SendMoveArmy(order);
    }
}

// Plans at once on the caller's thread, without the queues or a snapshot, and may wait for a whole
// batch of the worker. On 0 the order keeps its old step count, though some of its steps may have
// been overwritten.
int FindMoveService::PlanMove(PathOrder& order, int32_t x, int32_t y) {
    FindMoveRequest r = FromHead(order.head, 0);
    // The worker plans on the same move map and visit map.
    std::lock_guard busy(busy_lock_);
    if (!planner_->FindMove(map(), r, x, y) || r.step_count < 0 || r.step_count >= kMaxMoves) return 0;
    for (int32_t i = 0; i < r.step_count; ++i) {
        if (r.steps[static_cast<size_t>(i)] > 7) return 0;
        order.steps[static_cast<size_t>(i)] = r.steps[static_cast<size_t>(i)];
    }
    order.head.step_count = r.step_count;
    return 1;
}

}  // namespace qorse
