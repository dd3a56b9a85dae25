// The game core's messages on the way they travel: encoded by the sender, trimmed at
// posting, restored on receipt, raised before dispatch and decoded by the handler; and the
// refusal of a record that does not carry its payload.

#include "game/game_messages.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "messages/message_types.h"
#include "net/message_wire.h"
#include "net/message_handlers.h"
#include "support/log_reader.h"

namespace qorse::net {
namespace {

struct RoundTrip {
    std::string name;
    GameMessage encoded;
    std::function<bool(MessageView)> decodes_as_sent;
};

template <class Message>
RoundTrip Case(std::string name, const Message& m) {
    return {std::move(name), Encode(m), [m](MessageView v) {
                Message out;
                return Decode(v, &out) && out == m;
            }};
}

// What a receiver holds: the record trimmed as posting does, its wire bytes restored, then
// raised to the type's full size as the pump does before a handler runs.
GameMessage Travel(GameMessage msg) {
    msg.set_id(2 + 256 * 7);
    TrimMessage(msg);
    GameMessage received;
    const char* refused = RestoreReceived(msg.WireBytes(), &received);
    EXPECT_EQ(refused, nullptr) << refused;
    RaiseToFullSize(received);
    return received;
}

TEST(GameMessages, EveryBuiltMessageArrivesAsSent) {
    const std::string longest(31, 'n');
    const RoundTrip cases[] = {
        Case("tick time", TickTimeMessage{100}),
        Case("tick time 0, an all-zero payload", TickTimeMessage{0}),
        Case("end turn", EndTurnMessage{3}),
        Case("end turn of no player", EndTurnMessage{-1}),
        Case("player data, a zero last field", SetPlayerDataMessage{2, 1, 5, 0}),
        Case("player data, negative value", SetPlayerDataMessage{15, 0, 3, -70000}),
        Case("player name", SetPlayerNameMessage{4, "Aurelia"}),
        Case("player name filling its field", SetPlayerNameMessage{0, longest}),
        Case("empty player name", SetPlayerNameMessage{1, ""}),
        Case("leader of an army", SetLeaderMessage{1234, 0}),
        Case("leader of a bad sprite", SetLeaderMessage{-1, 7}),
        Case("terrain", SetTerrainMessage{-3, 70000, 12}),
        Case("unit, facing unchanged", AddUnitMessage{4, 5, 15, 499, -1}),
        Case("switch units", UnitPairMessage{SWITCH_UNITS, 300, 0, 14}),
        Case("switch commanders", UnitPairMessage{SWITCH_COMMANDERS, 301, 2, 1}),
        Case("unit commander", UnitPairMessage{SET_UNIT_COMMANDER, 302, 7, 0}),
        Case("find move", FindMoveMessage{{250, -1, 0xffffffffu, 0, 17, 300, 0x40, -1, 0}, 0x012}),
        Case("find move, every field set", FindMoveMessage{{-4, 260, 0x7fffu, 9, 1, 2, 0x80000000u, 33, 0x3u}, ~0u}),
        Case("stop army", StopArmyMessage{250, -7}),
        Case("paint elevation", PaintElevationMessage{99, 3, -0.25f}),
        Case("paint elevation, no number", PaintElevationMessage{0, 0, std::bit_cast<float>(0x7fc00001u)}),
        Case("paint terrain", PaintTerrainMessage{5, 1}),
        Case("set elevation", SetElevationMessage{-3, 7, 2.5f}),
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encoded.posted_marker(), kPostedMarker);
        EXPECT_TRUE(c.decodes_as_sent(c.encoded));
        EXPECT_TRUE(c.decodes_as_sent(Travel(c.encoded)));
    }
}

// MOVE_ARMY packs its steps two a byte, even steps in the low half, and leaves the halves
// behind the last step 0: the longest path fills the 200 bytes exactly.
TEST(GameMessages, MoveArmyPacksItsSteps) {
    struct Row {
        const char* name;
        int32_t count;
    };
    for (const Row& row : {Row{"no step", 0}, Row{"one step", 1}, Row{"odd count", 7}, Row{"even count", 8},
                           Row{"the longest result", 199}, Row{"the longest path", 400}}) {
        SCOPED_TRACE(row.name);
        MoveArmyMessage m;
        m.order.head = {260, 261, 0x5u, row.count, 33, 44, 0x8040u, 12, 0x2u};
        for (int32_t i = 0; i < row.count; ++i) m.order.steps[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 3) % 8);
        const GameMessage msg = Encode(m);
        EXPECT_EQ(msg.PayloadI32(12), row.count);
        for (int32_t i = 0; i < kMoveArmyMaxSteps; ++i) {
            const uint8_t byte = msg.PayloadU8(36 + i / 2);
            const uint8_t half = i % 2 == 0 ? byte & 0x0f : byte >> 4;
            ASSERT_EQ(half, i < row.count ? (i * 3) % 8 : 0) << "step " << i;
        }
        MoveArmyMessage out;
        ASSERT_TRUE(Decode(Travel(msg), &out));
        EXPECT_EQ(out, m);
    }
}

TEST(GameMessages, FieldsLieWhereTheLayoutSays) {
    const GameMessage data = Encode(SetPlayerDataMessage{0x01020304, 5, -2, 0x7FFFFFFF});
    const std::vector<uint8_t> payload(data.data() + kHeaderSize, data.data() + kHeaderSize + 16);
    EXPECT_EQ(payload, (std::vector<uint8_t>{4, 3, 2, 1, 5, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
    const GameMessage name = Encode(SetPlayerNameMessage{9, std::string(40, 'x')});
    EXPECT_EQ(name.type(), SET_PLAYER_NAME);
    EXPECT_EQ(name.PayloadI32(0), 9);
    EXPECT_EQ(name.PayloadU8(4 + 30), 'x');
    EXPECT_EQ(name.PayloadU8(4 + 31), 0);  // cut to its field
    SetPlayerNameMessage out;
    ASSERT_TRUE(Decode(name, &out));
    EXPECT_EQ(out.name, std::string(31, 'x'));
}

// A record decodes only when its used length covers its type's whole payload and the type
// is the handler's: a record that was never raised, or whose used length is out of range,
// is refused by every row of the table.
TEST(GameMessages, RecordsThatDoNotCarryTheirPayloadAreRefused) {
    Game game;
    ASSERT_EQ(GameMessageHandlers().size(), 28u);
    for (const MessageHandlerEntry<Game>& row : GameMessageHandlers()) {
        SCOPED_TRACE(GetMessageName(row.type));
        GameMessage msg(row.type);
        msg.set_used_length(MessageSize(row.type) - 1);
        EXPECT_FALSE(row.handle(game, msg));
        for (int32_t used : {0, 20, 258, -1}) {
            msg.set_used_length(used);
            EXPECT_FALSE(row.handle(game, msg)) << used;
        }
        GameMessage other(row.type == TICK_TIME ? END_TURN : TICK_TIME);
        other.set_used_length(kMaxUsedLength);
        EXPECT_FALSE(row.handle(game, other));
    }
}

TEST(GameMessages, TheDispatcherReportsARefusalAndNothingChanges) {
    testing::DebugCapture debug;
    Game game;
    MessageHandlers handlers;
    handlers.RegisterTable(GameMessageHandlers(), game);
    const MessageHandler* handler = handlers.Find(SET_PLAYER_DATA);
    ASSERT_NE(handler, nullptr);

    GameMessage msg = Encode(SetPlayerDataMessage{2, kStock, 1, 77});
    msg.set_id(1 + 256 * 3);
    TrimMessage(msg);  // never raised: three bytes short of the value's last
    int32_t before = 0;
    ASSERT_TRUE(game.Players[2].GetResourceValue(1, kStock, &before));
    (*handler)(msg);
    int32_t after = -1;
    game.Players[2].GetResourceValue(1, kStock, &after);
    EXPECT_EQ(after, before);
    EXPECT_NE(debug.Text().find("SET_PLAYER_DATA id=769 tick=-2 refused: the payload does not decode\r\n"),
              std::string::npos)
        << debug.Text();

    RaiseToFullSize(msg);
    (*handler)(msg);
    game.Players[2].GetResourceValue(1, kStock, &after);
    EXPECT_EQ(after, 77);
}

}  // namespace
}  // namespace qorse::net
