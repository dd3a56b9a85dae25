#pragma once
// ORDERS and BATCH_ORDERS: encoding, decoding and the handlers that every computer runs at
// the same tick, the sender included.

#include <span>

#include "combat/order_replication.h"
#include "messages/game_message.h"
#include "messages/payloads.h"

namespace qorse {

GameMessage Encode(const OrderRequest& request);
GameMessage Encode(const BatchOrders& batch);
// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, OrderRequest* out);
bool Decode(MessageView msg, BatchOrders* out);

std::span<const MessageHandlerEntry<Game>> OrderMessageHandlers();

}  // namespace qorse
