/*
 * Keeps a process-wide millisecond counter that readers load without taking a lock. While a worker
 * thread runs, it copies the steady clock into the counter about once a millisecond. Setting the
 * test flag cuts that source off, and only then do explicit test times get stored. Waits go
 * through a replaceable function pointer.
 */
#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qorse::platform {

std::atomic<uint32_t> g_tick_count{0};

namespace {
std::atomic<bool> g_test_clock{false};
const auto g_start = std::chrono::steady_clock::now();

struct ClockWorker {
    std::mutex mu;
    std::condition_variable cv;
    bool stop = false;
    std::thread thread;
};
ClockWorker* g_worker = nullptr;
}  // namespace

void RefreshClock() {
    if (g_test_clock.load(std::memory_order_relaxed)) return;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - g_start)
                  .count();
    g_tick_count.store(static_cast<uint32_t>(ms), std::memory_order_relaxed);
}

ClockThread::ClockThread() {
    RefreshClock();
    if (g_worker) return;
    g_worker = new ClockWorker;
    // The lambda holds its own copy of the pointer, so the thread never reads g_worker, which the
    // constructor and destructor change without a lock.
    g_worker->thread = std::thread([w = g_worker] {
        std::unique_lock lock(w->mu);
        while (!w->stop) {
            RefreshClock();
            w->cv.wait_for(lock, std::chrono::milliseconds(1));
        }
    });
}

ClockThread::~ClockThread() {
    if (!g_worker) return;
    {
        std::lock_guard lock(g_worker->mu);
        g_worker->stop = true;
    }
    g_worker->cv.notify_all();
    g_worker->thread.join();
    // Only after the join, because the thread uses the worker's mutex until it returns.
    delete g_worker;
    g_worker = nullptr;
}

void UseTestClock(bool on) { g_test_clock.store(on); }

namespace {

void RealSleep(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::atomic<Sleeper> g_sleeper{RealSleep};

}  // namespace

void Sleep(int32_t ms) {
    if (ms > 0) g_sleeper.load()(ms);
}

Sleeper SetSleeper(Sleeper sleeper) { return g_sleeper.exchange(sleeper ? sleeper : RealSleep); }

void SetTestTime(uint32_t ms) {
    if (g_test_clock.load()) g_tick_count.store(ms, std::memory_order_relaxed);
}

}  // namespace qorse::platform
