/*
 * Keeps one handler slot per message type, indexed by the type number itself, so a lookup needs no
 * search. Register fills a slot only for types whose table row says kHandler.
 */
#include "net/message_handlers.h"

#include <string>

#include "platform/debug_output.h"

namespace qorse::net {

bool MessageHandlers::Register(int type, MessageHandler handler) {
    if (!IsValidMessageType(type) || MessageTypeOf(type).dispatch != DispatchKind::kHandler) {
        platform::DebugOutput("MessageHandlers::Register - refused for " + GetMessageName(type) + "\r\n");
        return false;
    }
    handlers_[static_cast<size_t>(type)] = std::move(handler);
    return true;
}

void MessageHandlers::Unregister(int type) {
    if (IsValidMessageType(type)) handlers_[static_cast<size_t>(type)] = nullptr;
}

void MessageHandlers::ReportRefused(const GameMessage& msg) {
    platform::DebugOutput(DescribeMessage(msg) + " refused: the payload does not decode\r\n");
}

// The pointer aims into the table itself, so a later Register or Unregister of the type changes
// what it refers to.
const MessageHandler* MessageHandlers::Find(int type) const {
    if (!IsValidMessageType(type)) return nullptr;
    const MessageHandler& h = handlers_[static_cast<size_t>(type)];
    return h ? &h : nullptr;
}

}  // namespace qorse::net
