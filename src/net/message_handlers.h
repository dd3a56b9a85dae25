#pragma once
// The registry of message handlers: each subsystem enters the handler of every type it owns,
// and the dispatcher runs the handler of a due message's type. A handler only reads its
// message; whatever it posts goes to the queue behind the message being run.

#include <array>
#include <functional>

#include "net/game_message.h"
#include "net/message_types.h"

namespace qorse::net {

using MessageHandler = std::function<void(const GameMessage&)>;

class MessageHandlers {
public:
    // Enters (or replaces) the handler of a type. Refused (false, with a debug line) for a
    // type outside 1..97 and for the types that the lockstep machinery handles itself or
    // that never run a handler.
    bool Register(int type, MessageHandler handler);
    void Unregister(int type);
    // The handler of a type, or null when none is entered.
    const MessageHandler* Find(int type) const;

private:
    std::array<MessageHandler, kMessageTypeCount + 1> handlers_{};
};

}  // namespace qorse::net
