#pragma once
// A periodic timer on a thread of its own, in place of the multimedia timer: the callback
// runs every period until Stop, which waits for a callback under way and joins the thread.
// Stop must not be called from inside the callback.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace qorse::platform {

class PeriodicTimer {
public:
    PeriodicTimer() = default;
    ~PeriodicTimer() { Stop(); }
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // False when a timer already runs.
    bool Start(int32_t period_ms, std::function<void()> callback);
    void Stop();
    bool Running() const { return thread_.joinable(); }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

}  // namespace qorse::platform
