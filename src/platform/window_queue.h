#pragma once
// The one message queue of the program. It knows nothing of windows or of SDL, so that
// PostQuitMessage (which the interpreter calls) links without the window system.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/window.h"

namespace qorse::platform::queue {

// Appends a message; any thread.
void Push(const Message& message);
// Appends a key press whose characters may still follow from the pump (AttachChars).
void PushKeyPress(const Message& message);
// Appends a mouse move, or folds it into a move for the same window and buttons that is the
// last message queued, as the original kept at most one move pending.
void PushMouseMove(const Message& message);
// Adds characters to the key press that is the last message queued, when it is the window's;
// false when there is no such key press or it has no room, and the caller queues them as
// character messages.
bool AttachChars(WindowHandle window, const uint8_t* chars, size_t count);
// Puts messages at the head of the queue, in the order given.
void PushFront(std::span<const Message> messages);

bool Take(Message* out, bool remove);
// The first message whose number lies in first..last.
bool TakeInRange(Message* out, uint32_t first, uint32_t last, bool remove);
bool Empty();
void DropWindow(WindowHandle window);
void Clear();

// Waits until a message is queued or max_ms passed; true when one is queued.
bool Wait(uint32_t max_ms);
// Called (outside the queue's lock) after every push, so that a wait inside the window
// system's own event wait can be woken.
void SetPushHook(void (*hook)());

}  // namespace qorse::platform::queue
