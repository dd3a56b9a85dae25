// ORDERS and BATCH_ORDERS: the two ways an order travels. A batch that names a code which
// is never batched, or a count outside 1..30, is refused on every computer alike.

#include "combat/order_messages.h"

#include <array>

#include "app/app.h"
#include "game/game.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {

namespace orders = payload::orders;
namespace batch_orders = payload::batch_orders;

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

GameMessage Encode(const OrderRequest& r) {
    GameMessage msg = Built(ORDERS);
    WriteField(msg, orders::kArmy, r.army);
    WriteField(msg, orders::kCode, r.code);
    WriteField(msg, orders::kTargetArmy, r.target_army);
    WriteField(msg, orders::kTargetCell, r.target_cell);
    const std::array<uint8_t, 1> sub{r.sub};
    WriteField(msg, orders::kSub, std::span<const uint8_t>(sub));
    WriteField(msg, orders::kPayload, std::span<const uint8_t>(r.payload));
    return msg;
}

bool Decode(MessageView msg, OrderRequest* out) {
    const RecordReader p = PayloadOf(msg, ORDERS);
    std::array<uint8_t, 1> sub{};
    if (!ReadField(p, orders::kArmy, &out->army) || !ReadField(p, orders::kCode, &out->code) ||
        !ReadField(p, orders::kTargetArmy, &out->target_army) || !ReadField(p, orders::kTargetCell, &out->target_cell) ||
        !ReadField(p, orders::kSub, sub) || !ReadField(p, orders::kPayload, out->payload))
        return false;
    out->sub = sub[0];
    return true;
}

GameMessage Encode(const BatchOrders& b) {
    GameMessage msg = Built(BATCH_ORDERS);
    RecordWriter head;
    head.WriteU8(b.code);
    head.WriteU8(b.sub);
    head.WriteI16(b.count);
    RecordWriter entries;
    for (int i = 0; i < kBatchEntries; ++i) {
        // Entries beyond the count travel as zeros.
        const BatchOrders::Entry e = i < b.count ? b.entries[static_cast<size_t>(i)] : BatchOrders::Entry{};
        entries.WriteI16(e.army);
        entries.WriteI16(e.target);
    }
    const std::vector<uint8_t>& h = head.bytes();
    WriteField(msg, batch_orders::kCode, std::span<const uint8_t>(h.data(), 1));
    WriteField(msg, batch_orders::kSub, std::span<const uint8_t>(h.data() + 1, 1));
    WriteField(msg, batch_orders::kCount, std::span<const uint8_t>(h.data() + 2, 2));
    WriteField(msg, batch_orders::kEntries, std::span<const uint8_t>(entries.bytes()));
    return msg;
}

bool Decode(MessageView msg, BatchOrders* out) {
    const RecordReader p = PayloadOf(msg, BATCH_ORDERS);
    std::array<uint8_t, 4> head{};
    std::array<uint8_t, 4 * kBatchEntries> entries{};
    RecordReader h = p.Sub(0, 4);
    if (!h.ReadBytes(head.data(), head.size()) || !ReadField(p, batch_orders::kEntries, entries)) return false;
    RecordReader hr(head);
    hr.ReadU8(&out->code);
    hr.ReadU8(&out->sub);
    hr.ReadI16(&out->count);
    RecordReader er(entries);
    for (BatchOrders::Entry& e : out->entries) {
        er.ReadI16(&e.army);
        er.ReadI16(&e.target);
    }
    return true;
}

}  // namespace qorse
