#include "platform/quit_signals.h"

#include <signal.h>

#include <cstring>
#include <iterator>

namespace qorse::platform {

namespace {

static_assert(std::atomic<int32_t>::is_always_lock_free, "a signal handler may store only lock-free atomics");
static_assert(std::atomic<std::atomic<int32_t>*>::is_always_lock_free);

constexpr int kSignals[] = {SIGINT, SIGTERM};

// 0: no signal yet; 1: one caught and not taken; 2: taken by the frame loop.
std::atomic<int32_t> g_state{0};
std::atomic<std::atomic<int32_t>*> g_interrupt{nullptr};
std::atomic<bool> g_active{false};
struct sigaction g_previous[std::size(kSignals)];

void HandleQuitSignal(int signal_number) {
    if (g_state.exchange(1) != 0) {
        // Asked twice: the game is not getting to its end.
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
        return;
    }
    if (std::atomic<int32_t>* flag = g_interrupt.load()) flag->store(1);
}

}  // namespace

QuitSignals::QuitSignals() {
    if (g_active.exchange(true)) return;
    installed_ = true;
    g_state = 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = HandleQuitSignal;
    sigemptyset(&action.sa_mask);
    // Every wait of the game ends on its own time: nothing needs its call interrupted.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], nullptr, &g_previous[i]);
        // A signal the program was started to ignore (a background job's SIGINT) stays so.
        if (g_previous[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    if (!installed_) return;
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_state = 0;
    g_active = false;
}

void SetQuitInterrupt(std::atomic<int32_t>* flag) {
    g_interrupt = flag;
    if (flag && g_state.load() != 0) flag->store(1);
}

void ClearQuitInterrupt(std::atomic<int32_t>* flag) { g_interrupt.compare_exchange_strong(flag, nullptr); }

bool TakeQuitSignal() {
    int32_t caught = 1;
    return g_state.compare_exchange_strong(caught, 2);
}

}  // namespace qorse::platform
