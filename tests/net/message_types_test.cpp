#include "messages/message_types.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "messages/payloads.h"

namespace qorse::net {
namespace {

TEST(MessageTypes, TableHoldsEveryTypeOnceInOrder) {
    const auto& table = MessageTypeTable();
    ASSERT_EQ(table.size(), 97u);
    for (int t = 1; t <= 97; ++t) EXPECT_EQ(MessageTypeOf(t).type, t);
}

// Column totals of the whole table: a changed cell changes one of them.
TEST(MessageTypes, ColumnTotals) {
    std::map<Route, int> routes;
    std::map<StampClass, int> stamps;
    int waits = 0, checksums = 0, payload_sum = 0, handlers = 0;
    for (const MessageTypeInfo& row : MessageTypeTable()) {
        ++routes[row.route];
        ++stamps[row.stamp];
        waits += row.waits_for_activation;
        checksums += row.checksum_after;
        payload_sum += row.payload_bytes;
        handlers += row.dispatch == DispatchKind::kHandler;
    }
    EXPECT_EQ(routes[Route::kG], 61);
    EXPECT_EQ(routes[Route::kA], 23);
    EXPECT_EQ(routes[Route::kO], 7);
    EXPECT_EQ(routes[Route::kH], 4);
    EXPECT_EQ(routes[Route::kT], 1);
    EXPECT_EQ(routes[Route::kN], 1);
    EXPECT_EQ(stamps[StampClass::kNetworkPhases], 83);
    EXPECT_EQ(stamps[StampClass::kNever], 13);
    EXPECT_EQ(stamps[StampClass::kAlways], 1);
    EXPECT_EQ(waits, 82);
    EXPECT_EQ(checksums, 16);
    EXPECT_EQ(payload_sum, 2575);
    EXPECT_EQ(handlers, 90);  // all but 34, 61, 62, 63, 64, 74, 80
}

struct Row {
    int type;
    const char* name;
    int payload;
    Route route;
    StampClass stamp;
    bool waits;
    bool checksum;
    DispatchKind dispatch;
};

TEST(MessageTypes, SpotValues) {
    const Row rows[] = {
        {1, "SET_ELEVATION", 12, Route::kG, StampClass::kNetworkPhases, true, false, DispatchKind::kHandler},
        {13, "MOVE_ARMY", 236, Route::kG, StampClass::kNetworkPhases, true, true, DispatchKind::kHandler},
        {21, "PRISONER_ESCAPE", 13, Route::kG, StampClass::kNetworkPhases, true, false, DispatchKind::kHandler},
        {31, "XFER", 136, Route::kT, StampClass::kNetworkPhases, false, false, DispatchKind::kHandler},
        {32, "REQUEST_GAME", 4, Route::kH, StampClass::kNetworkPhases, false, false, DispatchKind::kHandler},
        {34, "COMPUTER_INFO", 37, Route::kA, StampClass::kNetworkPhases, false, false, DispatchKind::kNeverDispatched},
        {40, "TRANSFORM_UNIT", 8, Route::kG, StampClass::kNetworkPhases, false, true, DispatchKind::kHandler},
        {58, "LEAVE_COMBAT", 2, Route::kG, StampClass::kNetworkPhases, true, false, DispatchKind::kHandler},
        {61, "TIME_ESTIMATE", 1, Route::kO, StampClass::kAlways, false, false, DispatchKind::kNeverDispatched},
        {62, "READY", 1, Route::kA, StampClass::kNetworkPhases, true, false, DispatchKind::kBuiltIn},
        {63, "RESYNC_REQUEST", 4, Route::kA, StampClass::kNever, true, false, DispatchKind::kNoEffect},
        {68, "ORDERS", 77, Route::kG, StampClass::kNetworkPhases, true, true, DispatchKind::kHandler},
        {74, "ACK", 1, Route::kN, StampClass::kNetworkPhases, false, false, DispatchKind::kNeverSent},
        {80, "PULSE", 8, Route::kO, StampClass::kNever, false, false, DispatchKind::kBuiltIn},
        {89, "SET_MULTIPLAYER_OPTIONS", 164, Route::kA, StampClass::kNever, true, false, DispatchKind::kHandler},
        {91, "CHAMPION_BRAIN_NOTIFICATION", 76, Route::kO, StampClass::kNever, true, false, DispatchKind::kHandler},
        {95, "CHECKSUM", 40, Route::kA, StampClass::kNever, false, false, DispatchKind::kHandler},
        {97, "XFER_PROGRESS", 3, Route::kO, StampClass::kNetworkPhases, true, false, DispatchKind::kHandler},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const MessageTypeInfo& info = MessageTypeOf(r.type);
        EXPECT_STREQ(info.name, r.name);
        EXPECT_EQ(info.payload_bytes, r.payload);
        EXPECT_EQ(info.route, r.route);
        EXPECT_EQ(info.stamp, r.stamp);
        EXPECT_EQ(info.waits_for_activation, r.waits);
        EXPECT_EQ(info.checksum_after, r.checksum);
        EXPECT_EQ(info.dispatch, r.dispatch);
    }
}

TEST(MessageTypes, Names) {
    EXPECT_EQ(GetMessageName(0), "NO_MESSAGE");
    EXPECT_EQ(GetMessageName(20), "THIEF_STOLEN_RESOURCE");
    EXPECT_EQ(GetMessageName(21), "PRISONER_ESCAPE");
    EXPECT_EQ(GetMessageName(96), "AUTOPLAY");
    EXPECT_EQ(GetMessageName(97), "XFER_PROGRESS");
    EXPECT_EQ(GetMessageName(98), "Unknown: gm_type 98");
    EXPECT_EQ(GetMessageName(-1), "Unknown: gm_type -1");
}

TEST(MessageTypes, MessageSizeIsHeaderPlusPayload) {
    EXPECT_EQ(MessageSize(READY), 22);
    EXPECT_EQ(MessageSize(ACK), 22);
    EXPECT_EQ(MessageSize(MOVE_ARMY), 257);
    EXPECT_EQ(MessageSize(ORDERS), 98);
}

// The layouts of the built payloads: which types have one, how many fields, and a few fields.
TEST(MessageTypes, PayloadLayouts) {
    std::set<int> types;
    int texts = 0;
    for (const PayloadLayoutRow& row : kPayloadLayouts) {
        types.insert(row.type);
        texts += row.at.kind == FieldKind::kText;
    }
    EXPECT_EQ(std::size(kPayloadLayouts), 194u);
    EXPECT_EQ(types, (std::set<int>{SET_ELEVATION, SET_TERRAIN, ADD_UNIT, SWITCH_UNITS, SWITCH_COMMANDERS, SET_UNIT_COMMANDER,
                                    MOVE_ARMY, FIND_MOVE, STOP_ARMY, END_TURN, PAINT_ELEVATION, PAINT_TERRAIN,
                                    SET_PLAYER_DATA, TICK_TIME, SET_LEADER, SET_PLAYER_NAME, PULSE, REENTER,
                                    NETMERGE, AUTOPLAY, ADD_TREE, DESTROY_TREE, XFER, REQUEST_GAME, SET_PLAYER,
                                    START_GAME, COMPUTERS_ASSIGNED, GAME_STARTED, REQUEST_SCENARIO,
                                    REQUEST_START_GAME, XFER_PROGRESS, ADD_SPRITE_UNIT, SET_SPRITE_PROC,
                                    GAME_SETUP, ADD_BUILDING, DESTROY_BUILDING, SET_BUILDING_DATA, SET_CITY_BUILDING,
                                    REMOVE_UNIT, DISMISS_UNIT, TRANSFORM_UNIT, SET_ARMY_DATA, SET_UNIT_DATA,
                                    START_COMBAT, END_COMBAT, LEAVE_COMBAT, GO,
                                    ADD_CAPITOL, BUY_UNIT, SET_CITY_INITIATES, SET_CITY_BUILDING_DATA,
                                    DESTROY_CITY, INSTALL_REGENT, SET_CITY_DATA, SET_CITY_NAME, ORDERS,
                                    BATCH_ORDERS, CHECKSUM, REQUEST_LEADER, ASSIGN_LEADER, JUST_ENTERED,
                                    SAVED_GUIDS, SEND_CHAT_STRING, SET_MULTIPLAYER_OPTIONS, UNPAUSE_ARMY,
                                    UNPAUSEALL_ARMY}));
    EXPECT_EQ(texts, 3);
    struct Spot {
        int type;
        std::string field;
        int offset, width;
    };
    const Spot spots[] = {
        {TICK_TIME, "ms", 0, 4},          {SET_PLAYER_DATA, "resource", 8, 4}, {SET_PLAYER_DATA, "value", 12, 4},
        {SET_PLAYER_NAME, "name", 4, 31}, {SET_LEADER, "unit index", 4, 4},    {PULSE, "tick", 4, 4},
        {ADD_TREE, "terrain sprite type", 8, 4}, {DESTROY_TREE, "sprite id", 0, 4},
        {ADD_UNIT, "facing", 16, 4},      {MOVE_ARMY, "prisoner mask", 32, 4}, {MOVE_ARMY, "steps", 36, 200},
        {FIND_MOVE, "mode", 36, 4},       {PAINT_ELEVATION, "change", 8, 4},   {REENTER, "building id", 4, 4},
        {NETMERGE, "other army id", 4, 4}, {AUTOPLAY, "on", 0, 4},
        {SET_PLAYER, "current player", 8, 4}, {REQUEST_SCENARIO, "byte sum", 8, 4},
        {REQUEST_START_GAME, "byte sum", 4, 4}, {XFER_PROGRESS, "progress", 2, 1}, {XFER, "chunk", 0, 136},
        {ADD_SPRITE_UNIT, "owner", 8, 4}, {ADD_SPRITE_UNIT, "max mps", 16, 4},
        {SET_SPRITE_PROC, "procedure id", 4, 4}, {GAME_SETUP, "scenario", 0, 4},
        {ADD_BUILDING, "building block", 8, 68}, {SET_BUILDING_DATA, "value word", 12, 4},
        {SET_CITY_BUILDING, "faith", 16, 4}, {DESTROY_BUILDING, "building id", 0, 4},
        {ORDERS, "sub", 16, 1}, {ORDERS, "order payload", 17, 60}, {BATCH_ORDERS, "entries", 4, 120},
        {CHECKSUM, "values", 16, 24}, {JUST_ENTERED, "machine identifier", 4, 16},
        {SAVED_GUIDS, "known mask", 64, 4}, {SEND_CHAT_STRING, "text", 8, 100},
        {SET_MULTIPLAYER_OPTIONS, "options block", 0, 164},
    };
    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.field);
        const PayloadLayoutRow* found = nullptr;
        for (const PayloadLayoutRow& row : kPayloadLayouts)
            if (row.type == spot.type && row.field == spot.field) found = &row;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->at.offset, spot.offset);
        EXPECT_EQ(found->at.width, spot.width);
    }
}

}  // namespace
}  // namespace qorse::net
