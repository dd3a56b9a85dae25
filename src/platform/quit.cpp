#include "platform/quit.h"

#include <atomic>

namespace qorse::platform {

namespace {
std::atomic<bool> g_quit{false};
std::atomic<int> g_code{0};
}  // namespace

void PostQuitMessage(int code) {
    g_code = code;
    g_quit = true;
}
bool QuitPosted() { return g_quit; }
int QuitCode() { return g_code; }
void ResetQuit() { g_quit = false; g_code = 0; }

}  // namespace qorse::platform
