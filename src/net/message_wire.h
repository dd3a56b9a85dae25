#pragma once
// The network's handling of the game-message record (messages/game_message.h): trimming at
// posting, the checks and the restoring of a received copy, and its text in diagnostics.

#include <span>
#include <string>

#include "messages/game_message.h"

namespace qorse::net {

// Sets the used length from the payload: the offset after the last non-zero byte among the
// type's meaningful payload bytes, or 21 when all are 0. Bytes beyond the type's payload size
// are not looked at. The type must be valid.
void TrimMessage(GameMessage& msg);

// Raises the used length to at least the type's full size, so that a handler sees a payload
// of the full size in which trimmed bytes read as 0.
void RaiseToFullSize(GameMessage& msg);

// Checks a record that came from another computer or from a file before anything reads it
// by its type: the type (1..97), the used length (21..257), the sender (1..4) and the phase
// (0..2). Returns null when it is acceptable, else a short reason for the debug line.
const char* CheckRecord(const GameMessage& msg);

// Rebuilds a received copy from its wire bytes (21..257 of them): the bytes are copied, the
// used length is set to their number, and every meaningful payload byte beyond them is 0.
// Returns null on success, or the reason the copy is refused (nothing is read past `wire`).
const char* RestoreReceived(std::span<const uint8_t> wire, GameMessage* out);

// Text for diagnostics: "<name> id=<id> tick=<execute tick>".
std::string DescribeMessage(const GameMessage& msg);

}  // namespace qorse::net
