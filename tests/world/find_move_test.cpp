// The find-move service on a small world: its queues and their limit, the flush of a running
// batch, which results reach MOVE_ARMY, FIND_MOVE on the computer that simulates the owner
// and elsewhere, and the worker under load while the main thread moves sprites (this binary
// also runs under the thread sanitizer).

#include "world/find_move_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "game/game_messages.h"
#include "platform/clock.h"
#include "game/game_core_operators.h"
#include "script/constant_table.h"
#include "support/log_reader.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "support/program_world.h"
#include "world/map.h"
#include "world/visit_map.h"
#include "support/recording_network.h"

namespace qorse {
namespace {

constexpr int32_t kWidth = 16;
constexpr int32_t kHeight = 12;

// A planner whose paths are easy to predict: straight east along the row to the target's
// column (the target must lie on the start's row). FindPath may be held at its start until
// the test lets it go.
class StraightPlanner : public FindMoveService::Planner {
public:
    int FindPath(Map& map, Army& army, FindMoveRequest& request) override {
        {
            std::unique_lock lock(mutex_);
            ++calls_;
            entered_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return !hold_; });
        }
        last_class = army.movement_classes;
        last_units = army.unit_count;
        if (request.mode & kFindMoveEstimateBits) {
            estimate_class = last_class;
            if (request.callback) request.callback(request.callback_data, &map.visit_map);
            return 1;
        }
        const int32_t steps = forced_count >= 0 ? forced_count : request.target % kWidth - army.location % kWidth;
        if ((forced_count < 0 && request.target / kWidth != army.location / kWidth) || steps < 0) return 0;
        count_ = steps;
        return 1;
    }
    int MakeStraightMoves(Map&, Army&, int32_t, int32_t, uint8_t* directions, int32_t* count) override {
        ++straight_calls;
        if (!straight_ok) return 0;
        directions[0] = 3;
        *count = 1;
        return 1;
    }
    int FindSafePath(Map&, Army&, int32_t start, int32_t target, std::span<const ThreatZone>) override {
        ++safe_calls;
        count_ = target - start;
        return safe_ok ? 1 : 0;
    }
    void FitToMap(Map&) override { ++fits; }
    int FindMove(Map&, FindMoveRequest& request, int32_t x, int32_t y) override {
        const int32_t steps = x - request.start % kWidth;
        if (y != request.start / kWidth || steps <= 0) return 0;
        for (int32_t i = 0; i < steps; ++i) request.steps[static_cast<size_t>(i)] = 2;
        request.step_count = steps;
        return 1;
    }
    int32_t MoveCount(Map&) override { return count_; }
    int32_t StepDirection(Map&, int32_t step) override { return step < count_ ? 2 : -1; }  // east
    int32_t MaxMoves(Map&) override { return kMaxMoves; }

    void Hold() {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        hold_ = false;
        cv_.notify_all();
    }
    void WaitUntilEntered() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return entered_; });
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::atomic<int> fits{0};
    // Set while the worker is idle; read after its result arrived.
    int32_t forced_count = -1;
    bool straight_ok = true;
    bool safe_ok = true;
    int straight_calls = 0;
    int safe_calls = 0;
    uint32_t last_class = 0;
    uint32_t estimate_class = 0;
    int32_t last_units = -1;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool hold_ = false;
    bool entered_ = false;
    int calls_ = 0;
    int32_t count_ = 0;
};

// The network as the service sees it: every posted message is kept, none is run.
class PostRecorder : public testing::RecordingNetwork {
public:
    int ThisComputer() override { return here; }
    int here = 1;
};

class FindMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        attached_ = testing::AttachProgramWorld(app_.game);
        app_.services.net = &net_;
        app_.LocalSelection().view_mode = kScrollingMapScreen;
        map().Create(kWidth, kHeight, true);
        service().SetPlanner(&planner_);
        app_.game.StartFindMoveThread();
    }
    void TearDown() override {
        planner_.Release();
        app_.game.StopFindMoveThread();
        app_.services.net = nullptr;
    }

    Map& map() { return attached_.world->map(); }
    FindMoveService& service() { return *attached_.find_move; }
    Game& game() { return app_.game; }
    int32_t Loc(int32_t x, int32_t y) const { return x + kWidth * y; }
    Army* AddArmy(int32_t owner, int32_t location, int32_t units = 1) {
        auto* army = new Army(owner);
        for (int32_t i = 0; i < units; ++i) army->AddUnit(testing::UnitOf(0, i));
        map().AddSprite(army, location);
        return army;
    }
    PathRequestHead HeadFor(const Army& army, int32_t target) {
        PathRequestHead h;
        h.army = army.id;
        h.start = army.location;
        h.target = target;
        return h;
    }
    // The results queue is FIFO: once the marker's result is there, every request before it
    // has been computed.
    void WaitForResults() {
        while (!service().HasResults()) std::this_thread::yield();
    }
    std::vector<PathOrder> MoveArmiesPosted() {
        std::vector<PathOrder> orders;
        for (const GameMessage& m : net_.posted) {
            MoveArmyMessage out;
            if (Decode(m, &out)) orders.push_back(out.order);
        }
        return orders;
    }

    App app_;
    PostRecorder net_;
    StraightPlanner planner_;
    testing::ProgramWorld attached_;
};

// The wait of a full queue: the first wait lets the blocked worker go.
std::mutex* g_held_busy_lock = nullptr;
std::atomic<int> g_waits{0};
void ReleaseBusyLockOnFirstWait(int32_t) {
    if (g_waits++ == 0) g_held_busy_lock->unlock();
}

TEST_F(FindMoveTest, FortyNineRequestsWaitAndTheFiftiethPostWaitsForASlot) {
    // Holding the busy lock keeps the worker from starting its batch.
    g_held_busy_lock = &service().busy_lock();
    g_held_busy_lock->lock();
    g_waits = 0;
    const platform::Sleeper previous = platform::SetSleeper(ReleaseBusyLockOnFirstWait);
    for (int i = 0; i < kFindMoveQueueRecords - 1; ++i) ASSERT_EQ(game().QueueFindMove(nullptr, 0), 1);
    EXPECT_EQ(g_waits, 0) << "49 requests fit";
    EXPECT_TRUE(service().HasRequests());
    EXPECT_EQ(game().QueueFindMove(nullptr, 0), 1);
    platform::SetSleeper(previous);
    EXPECT_GE(g_waits, 1) << "the fiftieth post waited";
    while (service().HasRequests()) std::this_thread::yield();
    app_.game.StopFindMoveThread();
    EXPECT_EQ(planner_.fits, kFindMoveQueueRecords) << "every request was run";
}

TEST_F(FindMoveTest, AFlushWaitsForTheRunningBatchAndDiscardsEverythingQueued) {
    Army* army = AddArmy(0, Loc(1, 1));
    planner_.Hold();
    ASSERT_EQ(game().QueueFindMove(std::make_unique<PathRequestHead>(HeadFor(*army, Loc(5, 1))).get(), 0), 1);
    ASSERT_EQ(game().QueueFindMove(std::make_unique<PathRequestHead>(HeadFor(*army, Loc(6, 1))).get(), 0), 1);
    planner_.WaitUntilEntered();
    std::thread flusher([this] { game().FlushFindMove(); });
    // The queued request goes at once; the flush then waits for the batch.
    while (service().HasRequests()) std::this_thread::yield();
    planner_.Release();
    flusher.join();
    EXPECT_FALSE(service().HasResults()) << "the running request's result was discarded";
    EXPECT_EQ(planner_.calls(), 1) << "the request queued behind it never ran";
    game().DeliverFindMoveResults();
    EXPECT_TRUE(MoveArmiesPosted().empty());
}

// Which results become MOVE_ARMY: the army must still exist, stand where it started and wait
// for its path; a dead army's request gets no result at all.
TEST_F(FindMoveTest, OnlyAResultWhoseArmyStillWaitsWhereItStartedIsPosted) {
    enum class Change { kNone, kRemoved, kMoved, kStopped, kDeadAtPost };
    struct Row {
        const char* name;
        Change change;
        bool posted;
        const char* debug;
    };
    const Row rows[] = {
        {"waiting army", Change::kNone, true, nullptr},
        {"army gone before delivery", Change::kRemoved, false, "is gone, its path is dropped\r\n"},
        {"army moved meanwhile", Change::kMoved, false, nullptr},
        // A stop leaves the request awaited: the army keeps waiting for its path.
        {"army stopped meanwhile", Change::kStopped, true, nullptr},
        {"army dead when posted", Change::kDeadAtPost, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::DebugCapture debug;
        net_.posted.clear();
        Army* army = AddArmy(0, Loc(1, 2));
        const int32_t id = army->id;
        if (row.change == Change::kDeadAtPost) army->flags |= kArmyDeath;
        PathRequestHead head = HeadFor(*army, Loc(4, 2));
        head.event_id = 7;
        head.army_flags = kArmyLongMove;
        ASSERT_EQ(game().QueueFindMove(&head, 0), 1);
        EXPECT_TRUE(army->flags & kArmyThinking);
        if (row.change == Change::kDeadAtPost) {
            Army* marker = AddArmy(0, Loc(0, 5));
            game().QueueFindMove(std::make_unique<PathRequestHead>(HeadFor(*marker, Loc(1, 5))).get(), 0);
            WaitForResults();
            FindMoveRequest only;
            ASSERT_EQ(service().PopResult(&only), 1);
            EXPECT_EQ(only.army, marker->id) << "no result for the dead army";
            game().RemoveSprite(marker);
        } else {
            WaitForResults();
        }
        if (row.change == Change::kRemoved) game().RemoveSprite(army);
        if (row.change == Change::kMoved) map().MoveSprite(army, army->location, Loc(1, 3));
        if (row.change == Change::kStopped) army->Stop();
        game().FreeRemovedSprites();
        game().DeliverFindMoveResults();
        const std::vector<PathOrder> orders = MoveArmiesPosted();
        ASSERT_EQ(orders.size(), row.posted ? 1u : 0u);
        if (row.posted) {
            EXPECT_EQ(orders[0].head.army, id);
            EXPECT_EQ(orders[0].head.step_count, 3);
            EXPECT_EQ(orders[0].head.event_id, 7);
            EXPECT_EQ(orders[0].head.army_flags, kArmyLongMove);
            EXPECT_EQ(orders[0].steps[0], 2);
            EXPECT_EQ(orders[0].steps[3], 0);
        }
        if (row.debug) {
            EXPECT_NE(debug.Text().find(row.debug), std::string::npos) << debug.Text();
        }
        if (row.change != Change::kRemoved) game().RemoveSprite(army);
        game().FreeRemovedSprites();
    }
}

TEST_F(FindMoveTest, AFailedPathComesBackConfusedWithNoSteps) {
    Army* army = AddArmy(0, Loc(5, 4));
    ASSERT_EQ(game().QueueFindMove(std::make_unique<PathRequestHead>(HeadFor(*army, Loc(2, 4))).get(), 0), 1);
    WaitForResults();
    game().DeliverFindMoveResults();
    const std::vector<PathOrder> orders = MoveArmiesPosted();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].head.step_count, 0);
    EXPECT_TRUE(orders[0].head.army_flags & kArmyConfused);
}

// The worker's answers to each kind of request, on the requests' edge cases.
TEST_F(FindMoveTest, EachKindOfRequestGetsItsResult) {
    struct Row {
        const char* name;
        uint32_t mode;
        uint32_t movement;         // of the army
        bool combat_blocked;       // the army is in combat and another army holds the target
        int32_t forced_count;      // the flood's path length (-1: along the row)
        bool straight_ok, safe_ok;
        int32_t want_steps;        // -1: no result at all
        bool want_confused;
        int want_floods, want_straight, want_safe;
    };
    const Row rows[] = {
        {"a plain path", 0, kMoveLand, false, -1, true, true, 4, false, 1, 0, 0},
        {"a flyer's straight line, no flood", 0, kMoveAir, false, -1, true, true, 1, false, 0, 1, 0},
        {"a flyer whose line is blocked floods", 0, kMoveAir, false, -1, false, true, 4, false, 1, 1, 0},
        {"a target the army cannot enter", 0, kMoveLand, true, -1, true, true, 0, true, 0, 0, 0},
        {"... unless it need not be entered", kFindMoveAnyTarget, kMoveLand, true, -1, true, true, 4, false, 1, 0, 0},
        {"the longest deliverable path", 0, kMoveLand, false, kMaxMoves - 1, true, true, kMaxMoves - 1, false, 1, 0, 0},
        {"a path of m_max_moves steps fails", 0, kMoveLand, false, kMaxMoves, true, true, 0, true, 1, 0, 0},
        {"a safe path", kFindMoveSafe, kMoveLand, false, -1, true, true, 4, false, 0, 0, 1},
        {"a failed safe path keeps the count asked for", kFindMoveSafe, kMoveLand, false, -1, true, false, 9, true, 0, 0,
         1},
        {"a safe path to a cell it cannot enter", kFindMoveSafe, kMoveLand, true, -1, true, true, 9, true, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        planner_.forced_count = row.forced_count;
        planner_.straight_ok = row.straight_ok;
        planner_.safe_ok = row.safe_ok;
        planner_.straight_calls = planner_.safe_calls = 0;
        const int floods = planner_.calls();
        Army* army = AddArmy(0, Loc(2, 8), 2);
        army->movement_classes = row.movement;
        Army* holder = nullptr;
        game().Players[0].flags &= ~kPlayerAttackingSide;
        if (row.combat_blocked) {
            game().Players[0].flags |= kPlayerAttackingSide;
            holder = AddArmy(1, Loc(6, 8));
        }
        FindMoveRequest r;
        r.army = army->id;
        r.start = army->location;
        r.target = Loc(6, 8);
        r.step_count = 9;
        r.mode = row.mode;
        ASSERT_EQ(service().PostRequest(r), 1);
        WaitForResults();
        FindMoveRequest result;
        ASSERT_EQ(service().PopResult(&result), 1);
        EXPECT_EQ(result.step_count, row.want_steps);
        EXPECT_EQ((result.army_flags & kArmyConfused) != 0, row.want_confused);
        EXPECT_EQ(planner_.calls() - floods, row.want_floods);
        EXPECT_EQ(planner_.straight_calls, row.want_straight);
        EXPECT_EQ(planner_.safe_calls, row.want_safe);
        if (row.want_steps > 0 && !row.want_confused) {
            EXPECT_LE(result.steps[0], 7);
        }
        game().RemoveSprite(army);
        if (holder) game().RemoveSprite(holder);
        game().FreeRemovedSprites();
    }
    game().Players[0].flags &= ~kPlayerAttackingSide;
}

// An estimate floods from the target as the class its bit names and hands the visit map to
// its callback; it is called exactly once, with null when no unit of the mask is there, and
// no result is pushed either way.
TEST_F(FindMoveTest, AnEstimateCallsItsCallbackOnceAndPushesNothing) {
    struct Calls {
        std::mutex mutex;
        std::vector<const VisitMap*> seen;
    } calls;
    auto callback = [](void* data, const VisitMap* visit) {
        auto* c = static_cast<Calls*>(data);
        std::lock_guard lock(c->mutex);
        c->seen.push_back(visit);
    };
    Army* army = AddArmy(0, Loc(1, 9), 2);
    army->movement_classes = kMoveLand;
    struct Row {
        const char* name;
        uint32_t mode;
        uint32_t unit_mask;
        int32_t army;
        bool with_map;
        uint32_t flooded_as;
    };
    const Row rows[] = {
        {"as a water army", kFindMoveEstimateWater, 0x1, army->id, true, kMoveWater},
        {"as an air army", kFindMoveEstimateAir, 0x3, army->id, true, kMoveAir},
        {"no unit in the mask", kFindMoveEstimateLand, 0x4, army->id, false, 0},
        {"no army", kFindMoveEstimateLand, 0x1, army->id + 50, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls.seen.clear();
        planner_.estimate_class = 0;
        FindMoveRequest r;
        r.army = row.army;
        r.unit_mask = row.unit_mask;
        r.target = Loc(8, 9);
        r.mode = row.mode;
        r.callback = callback;
        r.callback_data = &calls;
        ASSERT_EQ(service().PostRequest(r), 1);
        // A plain request behind it: once its result is there, the estimate is done.
        game().QueueFindMove(std::make_unique<PathRequestHead>(HeadFor(*army, Loc(2, 9))).get(), 0);
        WaitForResults();
        FindMoveRequest only;
        ASSERT_EQ(service().PopResult(&only), 1);
        EXPECT_EQ(only.target, Loc(2, 9)) << "the estimate pushed nothing";
        EXPECT_FALSE(service().HasResults());
        std::lock_guard lock(calls.mutex);
        ASSERT_EQ(calls.seen.size(), 1u);
        EXPECT_EQ(calls.seen[0] != nullptr, row.with_map);
        if (row.with_map) {
            EXPECT_EQ(planner_.estimate_class, row.flooded_as);
        }
        army->flags &= ~kArmyThinking;
    }
}

// FIND_MOVE runs on every computer: each stops the army; only the computer that simulates its
// owner queues the request.
TEST_F(FindMoveTest, FindMoveStopsTheArmyEverywhereAndQueuesOnlyWhereItsOwnerIsSimulated) {
    game().Players[0].SetControllingComputer(2);
    for (int here : {1, 2}) {
        SCOPED_TRACE(here);
        net_.here = here;
        Army* army = AddArmy(0, Loc(2, 6));
        const uint8_t steps[] = {2, 2};
        ASSERT_TRUE(army->SetPath(steps));
        army->flags |= kArmyMoving;
        PathRequestHead head = HeadFor(*army, Loc(6, 6));
        head.start = Loc(0, 0);  // replaced by where the army stands
        EXPECT_EQ(game().HandleFindMove(head, 0), 1);
        EXPECT_TRUE(army->PathSteps().empty());
        EXPECT_FALSE(army->flags & kArmyMoving);
        EXPECT_EQ((army->flags & kArmyThinking) != 0, here == 2);
        if (here == 2) {
            WaitForResults();
            FindMoveRequest result;
            ASSERT_EQ(service().PopResult(&result), 1);
            EXPECT_EQ(result.start, Loc(2, 6));
            EXPECT_EQ(result.step_count, 4);
        } else {
            EXPECT_FALSE(service().HasRequests());
            EXPECT_EQ(planner_.calls(), 0);
        }
        game().RemoveSprite(army);
        game().FreeRemovedSprites();
    }
    EXPECT_EQ(game().HandleFindMove(PathRequestHead{}, 0), 0) << "no army";
}

// Hostile FIND_MOVE and MOVE_ARMY records decode, are refused with a debug line and change
// nothing.
TEST_F(FindMoveTest, HostilePathMessagesAreRefused) {
    Army* mine = AddArmy(0, Loc(3, 3));
    // The rows the dispatcher runs.
    auto run = [this](const GameMessage& m) {
        for (const MessageHandlerEntry<Game>& row : GameMessageHandlers())
            if (row.type == m.type()) {
                EXPECT_TRUE(row.handle(game(), m)) << "the record decodes";
            }
    };
    auto sent_by = [](GameMessage m, int computer) {
        m.set_id(static_cast<uint32_t>(computer) + 256u * 5u);
        return m;
    };
    PathOrder order;
    order.head = HeadFor(*mine, Loc(5, 3));
    order.head.step_count = 2;
    order.steps[0] = order.steps[1] = 2;
    struct Row {
        const char* name;
        GameMessage msg;
        const char* debug;
    };
    PathOrder outside = order;
    outside.head.target = kWidth * kHeight;
    PathOrder bad_step = order;
    bad_step.steps[1] = 9;
    PathOrder too_long = order;
    too_long.head.step_count = 401;
    FindMoveMessage far{HeadFor(*mine, -1), 0};
    game().Players[0].SetControllingComputer(1);
    const Row rows[] = {
        {"FIND_MOVE to a target outside the map", sent_by(Encode(far), 1), "its target is outside the map"},
        {"FIND_MOVE from a computer that does not play the owner",
         sent_by(Encode(FindMoveMessage{HeadFor(*mine, Loc(4, 3)), 0}), 2), "does not play its owner"},
        {"MOVE_ARMY to a destination outside the map", sent_by(Encode(MoveArmyMessage{outside}), 1),
         "outside the map"},
        {"MOVE_ARMY with a step that is no direction", sent_by(Encode(MoveArmyMessage{bad_step}), 1),
         "a step is no direction"},
        {"MOVE_ARMY beyond 400 steps", sent_by(Encode(MoveArmyMessage{too_long}), 1), "step count outside"},
        {"MOVE_ARMY from a computer that does not play the owner", sent_by(Encode(MoveArmyMessage{order}), 3),
         "does not play its owner"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::DebugCapture debug;
        run(row.msg);
        EXPECT_NE(debug.Text().find(row.debug), std::string::npos) << debug.Text();
        EXPECT_EQ(mine->location, Loc(3, 3));
        EXPECT_TRUE(mine->PathSteps().empty());
        EXPECT_EQ(mine->flags & (kArmyThinking | kArmyMoving), 0u);
        EXPECT_FALSE(service().HasRequests());
    }
    // The same order from the owner's computer is taken.
    run(sent_by(Encode(MoveArmyMessage{order}), 1));
    EXPECT_EQ(mine->PathSteps(), (std::vector<uint8_t>{2, 2}));
    EXPECT_TRUE(mine->flags & kArmyMoving);
}

// A computer that sends a path for an army of a player it does not play marked the army
// thinking when it planned the path; the refusal frees the army there, so that it can be sent
// again and its record is the same as on the computers that never marked it.
TEST_F(FindMoveTest, ARefusedPathFreesTheArmyOnItsSender) {
    Army* army = AddArmy(0, Loc(3, 3));
    game().Players[0].SetControllingComputer(1);
    net_.here = 2;
    PathOrder order;
    order.head = HeadFor(*army, Loc(5, 3));
    order.head.step_count = 2;
    order.steps[0] = order.steps[1] = 2;
    for (int sender : {3, 2}) {
        SCOPED_TRACE(sender);
        army->flags |= kArmyThinking;
        GameMessage m = Encode(MoveArmyMessage{order});
        m.set_id(static_cast<uint32_t>(sender) + 256u * 7u);
        for (const MessageHandlerEntry<Game>& row : GameMessageHandlers())
            if (row.type == m.type()) row.handle(game(), m);
        EXPECT_EQ(army->flags & kArmyThinking, sender == 2 ? 0u : kArmyThinking)
            << "only the sender's own mark is undone";
        EXPECT_TRUE(army->PathSteps().empty());
    }
}

// `movearmy` plans at once on the main thread and posts the path as MOVE_ARMY; an army that
// is thinking or moving is refused, a failed plan leaves it confused.
TEST_F(FindMoveTest, MoveArmyPlansOnTheMainThreadAndPostsThePath) {
    app_.AdoptInterpreter(std::make_unique<Interpreter>(GameCoreOperators(), std::span<const ConstantEntry>{}));
    testing::TempFolder dir{"movearmy"};
    testing::ScriptRunner runner{dir / "out.log"};
    runner.Attach(*app_.interpreter);
    Army* army = AddArmy(0, Loc(2, 7));
    const std::string id = std::to_string(army->id);
    EXPECT_EQ(runner.RunForIntegers("-1 3 4 movearmy"), " | movearmy : army_id < 0");
    EXPECT_EQ(runner.RunForIntegers(id + " 5 /y movearmy"), id + " 5 | movearmy : Invalid Operand Type");
    EXPECT_TRUE(net_.posted.empty());
    EXPECT_EQ(runner.RunForIntegers(id + " 6 7 movearmy"), "");
    std::vector<PathOrder> orders = MoveArmiesPosted();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].head.step_count, 4);
    EXPECT_EQ(orders[0].head.start, Loc(2, 7));
    EXPECT_EQ(orders[0].head.target, Loc(6, 7));
    EXPECT_EQ(orders[0].head.army_flags, kArmyLongMove);
    EXPECT_EQ(orders[0].head.unit_mask, 0xffffffffu);
    EXPECT_TRUE(army->flags & kArmyThinking) << "until its MOVE_ARMY runs";
    EXPECT_EQ(game().MoveArmy(army->id, 0xffffffffu, 6, 7, 1), 0) << "a thinking army is refused";
    army->flags &= ~kArmyThinking;
    testing::DebugCapture debug;
    EXPECT_EQ(game().MoveArmy(army->id, 0xffffffffu, 0, 7, 0), 0);
    EXPECT_NE(debug.Text().find("FindMove failed\r\n"), std::string::npos);
    EXPECT_EQ(army->flags & (kArmyThinking | kArmyConfused), kArmyConfused);
    EXPECT_EQ(MoveArmiesPosted().size(), 1u);
}

// The worker plans on the map's own planner while the main thread moves sprites between
// locations, posts requests and delivers the results as they come: the thread sanitizer
// watches the busy, request, result and location locks. Each kind of path by itself, so that
// a fault shows where it is.
class FindMoveLoadTest : public FindMoveTest {
protected:
    void RunUnderLoad(uint32_t mode) {
        service().SetPlanner(nullptr);
        app_.game.StopFindMoveThread();
        app_.game.StartFindMoveThread();
        game().QueueFindMove(nullptr, 0);
        std::vector<Army*> movers;
        // Players 0..2 and 9..11: the first three explore, so their moves write the location
        // flags that the worker reads.
        for (int32_t i = 0; i < 6; ++i)
            movers.push_back(AddArmy((i < 3 ? 0 : 9) + i % 3, Loc(i, i % kHeight), 1 + i % 3));
        for (int32_t round = 0; round < 400; ++round) {
            Army* a = movers[static_cast<size_t>(round % movers.size())];
            map().MoveSprite(a, a->location, Loc((round * 7) % kWidth, (round * 5) % kHeight));
            if (round % 3 == 0) {
                a->Stop();
                PathRequestHead head = HeadFor(*a, Loc((round * 11) % kWidth, (round * 3) % kHeight));
                game().QueueFindMove(&head, mode);
            }
            if (round % 50 == 0) game().QueueFindMove(nullptr, 0);
            game().DeliverFindMoveResults();
        }
        game().FlushFindMove();
        EXPECT_FALSE(service().HasRequests());
        EXPECT_FALSE(service().HasResults());
    }
};

TEST_F(FindMoveLoadTest, TheWorkerFloodsWhileTheMainThreadMovesSpritesAndPostsRequests) { RunUnderLoad(0); }

// The safe path's threats are read on the main thread when the request is posted: the worker
// never walks the armies that the main thread moves.
TEST_F(FindMoveLoadTest, TheWorkerPlansSafePathsWhileTheMainThreadMovesSprites) {
    RunUnderLoad(kFindMoveSafe);
}

}  // namespace
}  // namespace qorse
