// ORDERS and BATCH_ORDERS: the two ways an order travels. A batch that names a code which
// is never batched, or a count outside 1..30, is refused on every computer alike.

#include "combat/order_messages.h"

#include <array>

#include "platform/debug_output.h"

namespace qorse {

namespace {

bool msg_Orders(Game& game, MessageView msg) {
    OrderRequest request;
    if (!Decode(msg, &request)) return false;
    if (!ApplyOrder(game, request))
        platform::DebugOutput("ORDERS - order " + std::to_string(request.code) + " for army " +
                              std::to_string(request.army) + " not applied\r\n");
    return true;
}

bool msg_BatchOrders(Game& game, MessageView msg) {
    BatchOrders batch;
    if (!Decode(msg, &batch)) return false;
    if (batch.count < 1 || batch.count > kBatchEntries) {
        platform::DebugOutput("BATCH_ORDERS - bad count " + std::to_string(batch.count) + "\r\n");
        return true;
    }
    ApplyBatchOrders(game, batch);
    return true;
}

constexpr std::array<MessageHandlerEntry<Game>, 2> kOrderMessageHandlers = {{
    {ORDERS, msg_Orders},
    {BATCH_ORDERS, msg_BatchOrders},
}};

}  // namespace

std::span<const MessageHandlerEntry<Game>> OrderMessageHandlers() { return kOrderMessageHandlers; }

GameMessage Encode(const OrderRequest& r) { return EncodeWire(kOrdersWire, r); }
bool Decode(MessageView msg, OrderRequest* out) { return DecodeWire(kOrdersWire, msg, out); }

GameMessage Encode(const BatchOrders& b) { return EncodeWire(kBatchOrdersWire, b); }
bool Decode(MessageView msg, BatchOrders* out) { return DecodeWire(kBatchOrdersWire, msg, out); }

}  // namespace qorse
