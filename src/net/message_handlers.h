#pragma once
// The registry of message handlers: each subsystem enters the handler of every type it owns,
// and the dispatcher runs the handler of a due message's type. A handler only reads its
// message; whatever it posts goes to the queue behind the message being run.

#include <array>
#include <functional>
#include <span>

#include "messages/message_types.h"
#include "messages/payloads.h"
#include "net/message_wire.h"

namespace qorse::net {

using MessageHandler = std::function<void(const GameMessage&)>;

class MessageHandlers {
public:
    // Enters (or replaces) the handler of a type. Refused (false, with a debug line) for a
    // type outside 1..97 and for the types that the lockstep machinery handles itself or
    // that never run a handler.
    bool Register(int type, MessageHandler handler);
    // Enters every row of a subsystem's table, each applied to `owner`, which must outlive
    // the registration. A payload that a row's handler cannot decode is refused with a debug
    // line; the handler has changed nothing.
    template <class Owner>
    void RegisterTable(std::span<const MessageHandlerEntry<Owner>> table, Owner& owner) {
        for (const MessageHandlerEntry<Owner>& row : table)
            Register(row.type, [&owner, handle = row.handle](const GameMessage& msg) {
                if (!handle(owner, msg)) ReportRefused(msg);
            });
    }
    void Unregister(int type);
    // The handler of a type, or null when none is entered.
    const MessageHandler* Find(int type) const;

private:
    static void ReportRefused(const GameMessage& msg);

    std::array<MessageHandler, kMessageTypeCount + 1> handlers_{};
};

}  // namespace qorse::net
