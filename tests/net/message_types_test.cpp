/*
 * Checks the message type table from three sides: each type sits at its own number, the column
 * totals match, and chosen rows hold exact values. The name and size helpers are then tried at the
 * edges of the type range and of the payload sizes. The tests read constant data and share no
 * state, so their order does not matter.
 */
#include "messages/message_types.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qorse::net {
namespace {

TEST(MessageTypes, TableHoldsEveryTypeOnceInOrder) {
    const auto& table = MessageTypeTable();
    ASSERT_EQ(table.size(), 97u);
    // The lookup has to return the row whose own type equals the number asked for, so a missing,
    // doubled or misplaced row shows at its number.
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
        // The boolean columns add 0 or 1 per row, which turns these sums into counts of rows.
        waits += row.waits_for_activation;
        checksums += row.checksum_after;
        payload_sum += row.payload_bytes;
        handlers += row.dispatch == DispatchKind::kHandler;
    }
    // The six routes add up to 61 + 23 + 7 + 4 + 1 + 1 = 97, one for each row, and so do the three
    // stamp classes with 83 + 13 + 1. A new type therefore changes a total in both groups.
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

// One expected table row. The fields are filled by position below, so their order must match the
// initialisers.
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
    // A total cannot tell which row holds a value, so these rows pin it down. Between them they
    // use every route and stamp class counted in ColumnTotals.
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
        // Compares the text, since two equal C strings may lie at different addresses.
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
    // 0 has a name of its own although it has no row in the table; numbers beyond either end get
    // the fallback text with the number in it.
    EXPECT_EQ(GetMessageName(0), "NO_MESSAGE");
    EXPECT_EQ(GetMessageName(20), "THIEF_STOLEN_RESOURCE");
    EXPECT_EQ(GetMessageName(21), "PRISONER_ESCAPE");
    EXPECT_EQ(GetMessageName(96), "AUTOPLAY");
    EXPECT_EQ(GetMessageName(97), "XFER_PROGRESS");
    EXPECT_EQ(GetMessageName(98), "Unknown: gm_type 98");
    EXPECT_EQ(GetMessageName(-1), "Unknown: gm_type -1");
}

TEST(MessageTypes, MessageSizeIsHeaderPlusPayload) {
    // The header takes 21 bytes, so a one-byte payload gives 22.
    EXPECT_EQ(MessageSize(READY), 22);
    EXPECT_EQ(MessageSize(ACK), 22);
    // 21 + 236 = 257, which fills the whole payload area and is the longest length a receiver
    // accepts.
    EXPECT_EQ(MessageSize(MOVE_ARMY), 257);
    EXPECT_EQ(MessageSize(ORDERS), 98);
}

}  // namespace
}  // namespace qorse::net
