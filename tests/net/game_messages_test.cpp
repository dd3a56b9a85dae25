// The game core's messages on the way they travel: encoded by the sender, trimmed at
// posting, restored on receipt, raised before dispatch and decoded by the handler; and the
// refusal of a record that does not carry its payload.

#include "game/game_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "messages/message_types.h"
#include "net/game_message.h"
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
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encoded.posted_marker(), kPostedMarker);
        EXPECT_TRUE(c.decodes_as_sent(c.encoded));
        EXPECT_TRUE(c.decodes_as_sent(Travel(c.encoded)));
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
    ASSERT_EQ(GameMessageHandlers().size(), 5u);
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
