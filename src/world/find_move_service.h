#pragma once
// The find-move service: path finding over the whole map is too slow for the frame loop, so
// one worker thread computes paths from a request queue and hands them back through a result
// queue; the main thread posts each result as MOVE_ARMY, so that every computer gives the
// army the same path at the same tick.
//
// Threads and locks. The worker holds the busy lock for a whole batch; the busy lock guards
// the map's visit map and move list and the worker's current request, and every main-thread
// user of those takes it too. The request and result locks are held only around one queue
// operation. Lock order: busy, then request or result; an estimator's own lock, then request
// (posting); busy, then an estimator's lock (its callback, on the worker).
//
// What the worker reads of an army is taken on the main thread when the request is posted:
// a private copy of the requested units, its flags, location and movement classes and
// whether it may enter the target, and for a safe path where the threatening armies stand.
// So the worker never reads an army that the main thread is
// changing or freeing; delivery looks the army up again and drops a result whose army is
// gone, dead, moved or no longer waiting. Requests are therefore posted on the main thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "app/queue.h"
#include "game/game_parts.h"
#include "world/find_move_request.h"
#include "world/move_map.h"

namespace qorse {

class Army;
class Game;
class Map;
class Sprite;
class World;

// Records of each queue; one slot stays free, so 49 wait at most.
inline constexpr int32_t kFindMoveQueueRecords = 50;
// The kinds of a worker lookup: armies on the map and in buildings, cities and terrain
// sprites, without side effects.
inline constexpr int32_t kFindWorkerScope = 111;

class FindMoveService final : public FindMovePart {
public:
    // The path planning the worker calls: the map's own move map and visit map, unless a test
    // installs another.
    class Planner {
    public:
        virtual ~Planner() = default;
        virtual void FitToMap(Map& map);
        virtual int FindPath(Map& map, Army& army, FindMoveRequest& request);
        virtual int MakeStraightMoves(Map& map, Army& army, int32_t start, int32_t target, uint8_t* directions,
                                      int32_t* count);
        // Around the threats that were read when the request was posted.
        virtual int FindSafePath(Map& map, Army& army, int32_t start, int32_t target,
                                 std::span<const ThreatZone> threats);
        virtual int FindMove(Map& map, FindMoveRequest& request, int32_t x, int32_t y);
        // The path of the last FindPath or FindSafePath.
        virtual int32_t MoveCount(Map& map);
        virtual int32_t StepDirection(Map& map, int32_t step);
        virtual int32_t MaxMoves(Map& map);
    };

    FindMoveService(Game& game, World& world);
    ~FindMoveService() override;
    FindMoveService(const FindMoveService&) = delete;
    FindMoveService& operator=(const FindMoveService&) = delete;

    // Before StartThread; null gives back the map's own planning.
    void SetPlanner(Planner* planner) { planner_ = planner ? planner : &own_planner_; }

    // FindMovePart
    void StartThread() override;
    void StopThread() override;
    bool Started() const override { return started_; }
    void Flush() override;
    bool HasRequests() override;
    bool HasResults() override;
    bool Busy() const override { return busy_.load(std::memory_order_relaxed) != 0; }
    int QueueFindMove(const PathRequestHead* head, uint32_t mode) override;
    int HandleFindMove(const PathRequestHead& head, uint32_t mode) override;
    void DeliverResults() override;
    int PlanMove(PathOrder& order, int32_t x, int32_t y) override;

    // Queues a copy of the request with what the worker needs of its army; while the queue is
    // full the poster waits 100 ms at a time. 1 when queued, 0 before the start. Main thread.
    int PostRequest(const FindMoveRequest& request);
    // One queue operation each; 0 when the queue is empty (or full, for PushResult).
    int PushResult(const FindMoveRequest& result);
    int PopResult(FindMoveRequest* out);
    std::mutex& busy_lock() { return busy_lock_; }

private:
    // What the worker reads of a request's army, taken when it is posted.
    struct MoverSnapshot {
        std::unique_ptr<Sprite> holder;  // the private copy, units of the unit mask only
        Army* copy = nullptr;
        bool present = false;
        uint32_t flags = 0;
        int32_t location = -1;
        uint32_t movement_mask = 0;
        bool target_enterable = true;
        // For a safe path: the zones of the armies that threaten the mover's owner.
        std::vector<ThreatZone> threats;
    };

    // An auto-reset event: one Set wakes one Wait, and a Set before the Wait is kept.
    class WakeEvent {
    public:
        void Set();
        void Wait();

    private:
        std::mutex mutex_;
        std::condition_variable cv_;
        bool signalled_ = false;
    };

    void ThreadProc();
    int PopRequest();
    void TakeSnapshot(const FindMoveRequest& request, MoverSnapshot* snap);
    void CopySnapshot(const MoverSnapshot& from, MoverSnapshot* to);
    void ComputePath();
    void ComputeSafePath();
    // The planner's move list into the request: false when a step is no direction.
    bool TakeMoves(FindMoveRequest* request);
    void PushFailure();
    Map& map();

    Game& game_;
    World& world_;
    Planner own_planner_;
    Planner* planner_ = &own_planner_;

    WakeEvent wake_;
    std::thread thread_;
    Queue requests_;
    Queue results_;
    std::mutex request_lock_;
    std::mutex result_lock_;
    std::mutex busy_lock_;
    std::atomic<int32_t> busy_{0};
    std::atomic<bool> stop_{false};
    bool started_ = false;  // main thread

    // Under the request lock: the snapshot of the request in the same queue slot.
    std::vector<MoverSnapshot> snapshots_;
    // Under the busy lock: the worker's current request and its snapshot.
    FindMoveRequest current_;
    MoverSnapshot current_mover_;
};

}  // namespace qorse
