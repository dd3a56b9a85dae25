/*
 * Stamps the quit message with the current tick count and widens the code with its sign, so that
 * -1 reads back as -1.
 */
#include "platform/quit.h"

#include "platform/clock.h"
#include "platform/window_queue.h"

namespace qorse::platform {

void PostQuitMessage(int code) {
    Message m;
    m.message = WM_QUIT;
    m.wparam = static_cast<uintptr_t>(static_cast<intptr_t>(code));
    m.time = TickCount();
    queue::Push(m);
}

}  // namespace qorse::platform
