#pragma once
// ORDERS and BATCH_ORDERS: encoding, decoding and the handlers that every computer runs at
// the same tick, the sender included.

#include <span>

#include "combat/order_replication.h"
#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"
#include "platform/record_io.h"

namespace qorse {

namespace order_wire {
// The 30 entries of a batch; those beyond its count travel as zeros.
inline void PutEntries(const BatchOrders& b, RecordWriter& w) {
    for (int i = 0; i < kBatchEntries; ++i) {
        const BatchOrders::Entry e = i < b.count ? b.entries[static_cast<size_t>(i)] : BatchOrders::Entry{};
        w.WriteI16(e.army);
        w.WriteI16(e.target);
    }
}
inline bool GetEntries(RecordReader& r, BatchOrders& b) {
    for (BatchOrders::Entry& e : b.entries)
        if (!r.ReadI16(&e.army) || !r.ReadI16(&e.target)) return false;
    return true;
}
}  // namespace order_wire

// The messages' fields, in payload order.
inline constexpr auto kOrdersWire = Wire<OrderRequest>(
    ORDERS, Int32<&OrderRequest::army>("army id"), Int32<&OrderRequest::code>("order code"),
    Int32<&OrderRequest::target_army>("target army id"), Int32<&OrderRequest::target_cell>("target cell"),
    Byte<&OrderRequest::sub>("sub"),                   // the order flags byte
    Bytes<&OrderRequest::payload>("order payload"));  // a spell request or a waypoint list
inline constexpr auto kBatchOrdersWire = Wire<BatchOrders>(
    BATCH_ORDERS, Byte<&BatchOrders::code>("order code"), Byte<&BatchOrders::sub>("sub"),
    Int16<&BatchOrders::count>("count"),  // 1..30
    Custom<BatchOrders, 4 * kBatchEntries, order_wire::PutEntries, order_wire::GetEntries>("entries"));

GameMessage Encode(const OrderRequest& request);
GameMessage Encode(const BatchOrders& batch);
// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, OrderRequest* out);
bool Decode(MessageView msg, BatchOrders* out);

std::span<const MessageHandlerEntry<Game>> OrderMessageHandlers();

}  // namespace qorse
