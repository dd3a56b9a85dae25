#pragma once
// SIGINT (Ctrl+C) and SIGTERM ask the game to end the way closing it does, not kill it:
// the frame loop takes the request and runs the usual shutdown. A script that loops on its
// own never returns to the frame loop, so the signal also raises the interpreter's interrupt
// flag, which ends every script as `quit` does. A second signal ends the process at once, for
// a shutdown that hangs.

#include <atomic>
#include <cstdint>

namespace qorse::platform {

// Catches the two signals while it lives, at most one at a time; the handling before it comes
// back when it ends. A signal that the program was started to ignore stays ignored.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    bool installed_ = false;
};

// The flag that a caught signal sets to 1 besides (the interpreter's interrupt); a signal
// caught before is passed on to it at once. The flag must stay until it is cleared: clearing
// forgets it only when it is the one set.
void SetQuitInterrupt(std::atomic<int32_t>* flag);
void ClearQuitInterrupt(std::atomic<int32_t>* flag);

// True once, after the first signal caught; the frame loop asks each frame.
bool TakeQuitSignal();

}  // namespace qorse::platform
