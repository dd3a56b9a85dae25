#pragma once
// The program-wide quit message: PostQuitMessage queues WM_QUIT (for no window, wparam the
// code) behind the messages already queued; the frame loop's message pump sees it and sets
// the quit flag.

namespace qorse::platform {

// Any thread.
void PostQuitMessage(int code);

}  // namespace qorse::platform
