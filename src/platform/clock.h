#pragma once
// The program's millisecond tick count. Reading it is a load of a counter that a clock
// thread (or the frame loop) refreshes, so the interpreter can read it twice for every
// procedure it runs. Tests replace it with a clock they drive.

#include <atomic>
#include <cstdint>

namespace qorse::platform {

extern std::atomic<uint32_t> g_tick_count;

// Milliseconds since the process started, wrapping after 49.7 days.
inline uint32_t TickCount() { return g_tick_count.load(std::memory_order_relaxed); }

// Reads the monotonic clock into the counter (no effect while a test clock is set).
void RefreshClock();

// Keeps the counter fresh from a thread of its own while it lives; at most one at a time.
class ClockThread {
public:
    ClockThread();
    ~ClockThread();
    ClockThread(const ClockThread&) = delete;
    ClockThread& operator=(const ClockThread&) = delete;
};

// A test clock: while set, the counter moves only through SetTestTime.
void UseTestClock(bool on);
void SetTestTime(uint32_t ms);

// Waits `ms` milliseconds; nothing for 0 or less. Every wait of the program goes through it.
void Sleep(int32_t ms);
// Replaces the wait (tests record or skip it); returns the one it replaced. Null restores the
// real wait. Process-wide, as the clock itself is.
using Sleeper = void (*)(int32_t ms);
Sleeper SetSleeper(Sleeper sleeper);

}  // namespace qorse::platform
