/*
 * Runs a callback on a worker thread against deadlines on the steady clock, with stop_ guarded by
 * mutex_.
 */
#include "platform/periodic_timer.h"

#include <chrono>

namespace qorse::platform {

bool PeriodicTimer::Start(int32_t period_ms, std::function<void()> callback) {
    if (thread_.joinable() || period_ms <= 0 || !callback) return false;
    stop_ = false;
    thread_ = std::thread([this, period_ms, callback = std::move(callback)] {
        auto due = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        for (;;) {
            // Counting from the last deadline, not from now, keeps wake-up delays from adding up.
            due += std::chrono::milliseconds(period_ms);
            if (wake_.wait_until(lock, due, [this] { return stop_; })) return;
            // Unlocked so that Stop can set stop_ while the callback runs.
            lock.unlock();
            callback();
            lock.lock();
            if (stop_) return;
            // A callback that overran does not make the next ones pile up.
            const auto now = std::chrono::steady_clock::now();
            // With a period of 10, a callback due at 20 that ends at 57 is next due at 67.
            if (due < now) due = now;
        }
    });
    return true;
}

void PeriodicTimer::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

}  // namespace qorse::platform
