/*
 * Holds the program's messages in arrival order behind one mutex, so that any thread may add and
 * the reader can peek, take or wait. Each entry notes whether it is a key press that may still
 * gain characters, and only the last entry can. Pushes wake waiters and call the hook after the
 * lock is released.
 */
#include "platform/window_queue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace qorse::platform::queue {

namespace {

// open_for_chars is set only by PushKeyPress; AttachChars refuses entries without it.
struct Entry {
    Message message;
    bool open_for_chars = false;
};

// The process's one message queue, as the platform's thread message queue was.
std::mutex g_mu;
std::condition_variable g_cv;
std::deque<Entry> g_entries;
std::atomic<void (*)()> g_push_hook{nullptr};

// Must be called without g_mu held: the mutex is not recursive, so a hook that uses the queue
// would deadlock.
void Notify() {
    g_cv.notify_all();
    if (auto hook = g_push_hook.load()) hook();
}

void PushEntry(const Entry& entry) {
    {
        std::lock_guard lock(g_mu);
        g_entries.push_back(entry);
    }
    Notify();
}

}  // namespace

void Push(const Message& message) { PushEntry({message, false}); }
void PushKeyPress(const Message& message) { PushEntry({message, true}); }

void PushMouseMove(const Message& message) {
    {
        std::lock_guard lock(g_mu);
        if (!g_entries.empty()) {
            Message& last = g_entries.back().message;
            // Moves with different wparam stay apart, so a change of button or key is not lost. A
            // folded move skips Notify because its entry was already announced.
            if (last.message == WM_MOUSEMOVE && last.window == message.window &&
                last.wparam == message.wparam) {
                last = message;
                return;
            }
        }
        g_entries.push_back({message, false});
    }
    Notify();
}

bool AttachChars(WindowHandle window, const uint8_t* chars, size_t count) {
    std::lock_guard lock(g_mu);
    if (g_entries.empty() || !g_entries.back().open_for_chars) return false;
    Message& m = g_entries.back().message;
    if (m.window != window) return false;
    // Refuses before copying anything, so the message is left unchanged and the caller can queue
    // all the characters itself.
    if (m.char_count + count > sizeof m.chars) return false;
    std::copy(chars, chars + count, m.chars + m.char_count);
    m.char_count = static_cast<uint8_t>(m.char_count + count);
    return true;
}

void PushFront(std::span<const Message> messages) {
    {
        std::lock_guard lock(g_mu);
        // Walks backwards because each push goes to the very front: for A, B it pushes B, then A,
        // and the queue starts A, B.
        for (size_t i = messages.size(); i-- > 0;) g_entries.push_front({messages[i], false});
    }
    Notify();
}

// With remove false this is a peek: the entry stays, and a key press can still gain characters.
bool Take(Message* out, bool remove) {
    std::lock_guard lock(g_mu);
    if (g_entries.empty()) return false;
    *out = g_entries.front().message;
    if (remove) g_entries.pop_front();
    return true;
}

bool TakeInRange(Message* out, uint32_t first, uint32_t last, bool remove) {
    std::lock_guard lock(g_mu);
    auto it = std::find_if(g_entries.begin(), g_entries.end(), [&](const Entry& e) {
        return e.message.message >= first && e.message.message <= last;
    });
    if (it == g_entries.end()) return false;
    *out = it->message;
    if (!remove) return true;
    // Worked out before erase, which invalidates the iterator.
    const bool was_last = it + 1 == g_entries.end();
    g_entries.erase(it);
    // Characters still to come belong to the key press taken, not to an older one.
    if (was_last && !g_entries.empty()) g_entries.back().open_for_chars = false;
    return true;
}

bool Empty() {
    std::lock_guard lock(g_mu);
    return g_entries.empty();
}

void DropWindow(WindowHandle window) {
    std::lock_guard lock(g_mu);
    std::erase_if(g_entries, [window](const Entry& e) { return e.message.window == window; });
}

void Clear() {
    std::lock_guard lock(g_mu);
    g_entries.clear();
}

// Returns at once if something is already queued, and false on timeout. The message is left for
// Take. The predicate also absorbs spurious wakeups.
bool Wait(uint32_t max_ms) {
    std::unique_lock lock(g_mu);
    return g_cv.wait_for(lock, std::chrono::milliseconds(max_ms),
                         [] { return !g_entries.empty(); });
}

void SetPushHook(void (*hook)()) { g_push_hook.store(hook); }

}  // namespace qorse::platform::queue
