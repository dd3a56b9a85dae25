#pragma once
// The shape of a subsystem's handler table. Each message is described by a field list beside
// its struct (messages/wire_fields.h) and encoded, decoded and handled in the subsystem that
// owns it; that subsystem enters its handlers as rows of its own `MessageHandlerEntry` table,
// which the dispatcher registers in one loop.

#include <cstdint>

#include "messages/game_message.h"
#include "messages/wire_fields.h"

namespace qorse {

// A row of a subsystem's handler table: the type, and the function that decodes the payload
// and applies it to the subsystem's state. It returns false, having changed nothing, when the
// payload does not decode; the dispatcher reports the refusal. A payload that decodes but
// names nothing that exists is the handler's to ignore, and counts as handled.
template <class Owner>
struct MessageHandlerEntry {
    uint8_t type;
    bool (*handle)(Owner& owner, MessageView msg);
};

}  // namespace qorse
