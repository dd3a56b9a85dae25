// The layouts of the built payloads as the program has them, and every field list's encoder
// and decoder agreeing with each other.

#include "qorse/payload_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <set>
#include <string>
#include <vector>

namespace qorse {
namespace {

// The layouts of the built payloads: which types have one, how many fields, and a few fields.
TEST(MessageTypes, PayloadLayouts) {
    std::set<int> types;
    int texts = 0;
    for (const PayloadLayoutRow& row : kPayloadLayouts) {
        types.insert(row.type);
        texts += row.at.kind == FieldKind::kText;
    }
    EXPECT_EQ(std::size(kPayloadLayouts), 288u);
    EXPECT_EQ(types, (std::set<int>{SET_ELEVATION, SET_TERRAIN, ADD_UNIT, SWITCH_UNITS, SWITCH_COMMANDERS, SET_UNIT_COMMANDER,
                                    MOVE_ARMY, FIND_MOVE, STOP_ARMY, END_TURN, PAINT_ELEVATION, PAINT_TERRAIN,
                                    SET_PLAYER_DATA, TICK_TIME, SET_LEADER, SET_PLAYER_NAME, PULSE, REENTER,
                                    NETMERGE, AUTOPLAY, ADD_TREE, DESTROY_TREE, XFER, REQUEST_GAME, SET_PLAYER,
                                    START_GAME, COMPUTERS_ASSIGNED, GAME_STARTED, REQUEST_SCENARIO,
                                    REQUEST_START_GAME, XFER_PROGRESS, ADD_SPRITE_UNIT, SET_SPRITE_PROC,
                                    GAME_SETUP, ADD_BUILDING, DESTROY_BUILDING, SET_BUILDING_DATA, SET_CITY_BUILDING, BARTER_PROPOSE, SPECIAL_BUILDING_ACTION,
                                    REMOVE_UNIT, DISMISS_UNIT, TRANSFORM_UNIT, SET_ARMY_DATA, SET_UNIT_DATA,
                                    START_COMBAT, END_COMBAT, LEAVE_COMBAT, GO,
                                    ADD_CAPITOL, BUY_UNIT, SET_CITY_INITIATES, SET_CITY_BUILDING_DATA,
                                    DESTROY_CITY, INSTALL_REGENT, SET_CITY_DATA, SET_CITY_NAME, ORDERS,
                                    BATCH_ORDERS, CHECKSUM, REQUEST_LEADER, ASSIGN_LEADER, JUST_ENTERED,
                                    SAVED_GUIDS, SEND_CHAT_STRING, SET_MULTIPLAYER_OPTIONS, UNPAUSE_ARMY,
                                    UNPAUSEALL_ARMY, REMOVE_PRISONERS, EXE_PRISONERS, GET_ARMY_OUT,
                                    MOVE_ARMY_STEALTHILY, DETECT_THIEF, THIEF_MESSAGE, THIEF_STOLEN_RESOURCE,
                                    PRISONER_ESCAPE, PRISONER_ESCORT, MAINTAIN_PRISONER, ENTER_BUILDING,
                                    UNPOLYMORPH, ARMY_ANIM, ARMY_KILLUNIT, TRANSFER_ARTIFACT,
                                    WIELD_ARTIFACT, TELEPORT_ARTIFACTS,
                                    EVENT_ALARM_NOTIFICATION, CHAMPION_BRAIN_NOTIFICATION, SCRIPTCALLBACK,
                                    ADD_SPELL, ADD_MISSILE, UPDATE_SPELLS_USED_IN_COMBAT}));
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
        {TRANSFER_ARTIFACT, "unique id", 16, 4}, {TRANSFER_ARTIFACT, "wield", 20, 4},
        {WIELD_ARTIFACT, "wield", 12, 4}, {TELEPORT_ARTIFACTS, "destination army", 4, 4},
        {ARMY_ANIM, "action", 4, 4}, {UNPOLYMORPH, "unit", 4, 4},
        {EVENT_ALARM_NOTIFICATION, "arguments", 8, 40}, {EVENT_ALARM_NOTIFICATION, "alarm id", 52, 4},
        {CHAMPION_BRAIN_NOTIFICATION, "argument count", 68, 4}, {CHAMPION_BRAIN_NOTIFICATION, "army", 72, 4},
        {SCRIPTCALLBACK, "procedure value", 8, 4}, {SCRIPTCALLBACK, "arguments", 16, 40},
        {ADD_SPELL, "context", 0, 60}, {ADD_MISSILE, "speed", 36, 4}, {ADD_MISSILE, "vortex turn time", 88, 4},
        {UPDATE_SPELLS_USED_IN_COMBAT, "defender", 51, 1}, {UPDATE_SPELLS_USED_IN_COMBAT, "defender's spells", 52, 50},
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

// Every type that a handler dispatches and that carries a payload is described by exactly
// one field list: none is laid out by offsets of its own.
TEST(MessageTypes, EveryHandledPayloadHasOneFieldList) {
    std::array<int, kMessageTypeCount + 1> lists{};
    ProgramWireLists::ForEach([&lists](const auto& list) { ++lists[list.type]; });
    for (int type = 1; type <= kMessageTypeCount; ++type) {
        const MessageTypeInfo& info = MessageTypeOf(type);
        if (info.dispatch == DispatchKind::kHandler && info.payload_bytes > 0)
            EXPECT_EQ(lists[static_cast<size_t>(type)], 1) << GetMessageName(type);
        else
            EXPECT_LE(lists[static_cast<size_t>(type)], 1) << GetMessageName(type);
    }
}

// Every list over a payload of sample bytes: what it decodes encodes to a record that decodes
// to a message that encodes to the same bytes; a record one byte short of the payload
// fails to decode and leaves the message as it was.
TEST(MessageTypes, EveryFieldListEncodesWhatItDecodes) {
    int lists = 0;
    ProgramWireLists::ForEach([&lists](const auto& list) {
        using M = typename std::remove_cvref_t<decltype(list.fields[0])>::Message;
        SCOPED_TRACE(GetMessageName(list.type));
        ++lists;
        const int size = MessageTypeOf(list.type).payload_bytes;
        // Letters, so that a text field reads its whole width; zero bytes, for a record whose
        // fields check what they read.
        for (const uint8_t fill : {uint8_t{0}, uint8_t{'a'}}) {
            GameMessage sample = Built(list.type);
            for (int i = 0; i < size; ++i)
                sample.SetPayloadU8(i, fill ? static_cast<uint8_t>(fill + i % 26) : 0);
            M decoded{};
            if (!DecodeWire(list, sample, &decoded)) {
                EXPECT_NE(fill, 0) << "a payload of zero bytes decodes";
                continue;
            }
            const GameMessage encoded = EncodeWire(list, decoded);
            EXPECT_EQ(encoded.type(), list.type);
            EXPECT_EQ(encoded.used_length(), MessageSize(list.type));
            // A text as wide as its field comes back cut to what travels: from then on the
            // message and its record stay as they are.
            M again{};
            ASSERT_TRUE(DecodeWire(list, encoded, &again));
            EXPECT_TRUE(EncodeWire(list, again) == encoded);
            M third{};
            ASSERT_TRUE(DecodeWire(list, EncodeWire(list, again), &third));
            EXPECT_TRUE(third == again);

            GameMessage short_record = encoded;
            short_record.set_used_length(MessageSize(list.type) - 1);
            M kept = again;
            EXPECT_FALSE(DecodeWire(list, short_record, &kept));
            EXPECT_TRUE(kept == again);
            GameMessage other_type = encoded;
            other_type.set_type(list.type == 1 ? 2 : 1);
            EXPECT_FALSE(DecodeWire(list, other_type, &kept));
        }
    });
    EXPECT_GT(lists, 0);
}

// A field reaches a member of a struct inside the message through a path of member
// pointers, and a float travels as the bits it holds, a NaN's payload too.
struct Inner {
    int32_t id = 0;
    float level = 0.0f;
};
struct Outer {
    int32_t first = 0;
    Inner inner;
};
inline constexpr auto kNestedWire = Wire<Outer>(
    TICK_TIME, Float32Bits<&Outer::inner, &Inner::level>("level"));  // a type whose payload is one word
inline constexpr auto kPathWire =
    Wire<Outer>(END_TURN, Int32<&Outer::inner, &Inner::id>("id"));

TEST(MessageTypes, FieldsReachMembersThroughPathsAndFloatsTravelAsBits) {
    for (const uint32_t bits : {0x7fc00001u, 0xff800000u, 0x80000000u, 0x3e800000u}) {
        Outer m;
        m.inner.level = std::bit_cast<float>(bits);
        const GameMessage msg = EncodeWire(kNestedWire, m);
        EXPECT_EQ(static_cast<uint32_t>(msg.PayloadI32(0)), bits);
        Outer out{7, {8, 0.0f}};
        ASSERT_TRUE(DecodeWire(kNestedWire, msg, &out));
        EXPECT_EQ(std::bit_cast<uint32_t>(out.inner.level), bits);
        EXPECT_EQ(out.first, 7);  // members the list does not name keep what they held
        EXPECT_EQ(out.inner.id, 8);
    }
    const GameMessage msg = EncodeWire(kPathWire, Outer{5, {-70000, 1.0f}});
    EXPECT_EQ(msg.PayloadI32(0), -70000);
    Outer out;
    ASSERT_TRUE(DecodeWire(kPathWire, msg, &out));
    EXPECT_EQ(out.inner.id, -70000);
    EXPECT_EQ(out.first, 0);
}

// A record that a save keeps as its message carries it: the same bytes both ways, and a
// record cut short read as nothing.
TEST(MessageTypes, ASavedRecordIsItsMessagesPayload) {
    MissileLaunch l;
    l.start_location = 12;
    l.speed = 0.25f;
    l.vortex_turn_time = -3;
    RecordWriter out;
    l.Write(out);
    const GameMessage msg = EncodeWire(kMissileLaunchWire, l);
    ASSERT_EQ(out.bytes().size(), 92u);
    EXPECT_TRUE(std::equal(out.bytes().begin(), out.bytes().end(), msg.data() + kHeaderSize));
    RecordReader in(out.bytes());
    MissileLaunch back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_TRUE(back == l);
    const std::vector<uint8_t> cut(out.bytes().begin(), out.bytes().end() - 1);
    RecordReader short_in(cut);
    MissileLaunch kept;
    EXPECT_FALSE(kept.Read(short_in));
    EXPECT_TRUE(kept == MissileLaunch{});
}

}  // namespace
}  // namespace qorse
