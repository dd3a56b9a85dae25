#pragma once
// The 97 game-message types: how big each payload is, where posting sends it, whether it is
// scheduled on the lockstep clock, and what the dispatcher does around its handler. Every
// computer must agree on every cell of this table; it is part of the wire format. Constant
// data only, read where it is needed: no table is built or registered at start.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "messages/game_message.h"

namespace qorse {

inline constexpr int kMessageTypeCount = 97;  // types 1..97; 0 = no message

// How `PostGameMessage` distributes a message.
enum class Route : uint8_t {
    kG,  // every computer while the phase is not 0 and messages are not suppressed, else only here
    kA,  // every computer, this one included
    kO,  // every other computer
    kT,  // the computer in payload byte 1, or every other computer when that byte is 0
    kH,  // computer 1, the first host
    kN,  // never sent
};

// Whether a message carries a live tick stamp.
enum class StampClass : uint8_t {
    kNetworkPhases,  // only while the local phase is 1 or 2
    kAlways,
    kNever,
};

// What the dispatcher runs for a type.
enum class DispatchKind : uint8_t {
    kHandler,         // the handler that the owning subsystem registers
    kNoEffect,        // carried, runs nothing
    kNeverDispatched, // consumed on receipt or merged into the message it acknowledges
    kNeverSent,
    kBuiltIn,         // handled by the lockstep machinery itself
};

struct MessageTypeInfo {
    uint8_t type;
    const char* name;
    uint8_t payload_bytes;
    Route route;
    StampClass stamp;
    bool waits_for_activation;
    bool checksum_after;
    DispatchKind dispatch;
};

enum MessageType : uint8_t {
    NO_MESSAGE = 0,
    SET_ELEVATION = 1, SET_TERRAIN, ADD_UNIT, SWITCH_UNITS, SWITCH_COMMANDERS, SET_UNIT_COMMANDER,
    REMOVE_UNIT, REMOVE_PRISONERS, EXE_PRISONERS, DISMISS_UNIT, UNPOLYMORPH, ADD_SPRITE_UNIT,
    MOVE_ARMY, FIND_MOVE, GET_ARMY_OUT, STOP_ARMY, MOVE_ARMY_STEALTHILY, DETECT_THIEF,
    THIEF_MESSAGE, THIEF_STOLEN_RESOURCE, PRISONER_ESCAPE, PRISONER_ESCORT, MAINTAIN_PRISONER,
    END_TURN, ADD_TREE, DESTROY_TREE, ADD_SPELL, TRANSFER_ARTIFACT, TELEPORT_ARTIFACTS,
    WIELD_ARTIFACT, XFER, REQUEST_GAME, SET_PLAYER, COMPUTER_INFO, PAINT_ELEVATION, PAINT_TERRAIN,
    ADD_CAPITOL, ADD_BUILDING, BUY_UNIT, TRANSFORM_UNIT, SET_CITY_INITIATES, SET_PLAYER_DATA,
    SET_CITY_BUILDING, SET_CITY_BUILDING_DATA, DESTROY_CITY, DESTROY_BUILDING,
    SPECIAL_BUILDING_ACTION, INSTALL_REGENT, START_COMBAT, END_COMBAT,
    UPDATE_SPELLS_USED_IN_COMBAT, SET_ARMY_DATA, SET_UNIT_DATA, SET_CITY_DATA, SET_CITY_NAME,
    SET_BUILDING_DATA, BARTER_PROPOSE, LEAVE_COMBAT, ARMY_ANIM, ARMY_KILLUNIT, TIME_ESTIMATE,
    READY, RESYNC_REQUEST, RESYNC_START, GO, TICK_TIME, ADD_MISSILE, ORDERS, BATCH_ORDERS,
    SET_SPRITE_PROC, SET_LEADER, REQUEST_LEADER, ASSIGN_LEADER, ACK, GAME_SETUP, START_GAME,
    SET_PLAYER_NAME, JUST_ENTERED, SAVED_GUIDS, PULSE, COMPUTERS_ASSIGNED, GAME_STARTED,
    SEND_CHAT_STRING, UNPAUSE_ARMY, UNPAUSEALL_ARMY, REENTER, NETMERGE, ENTER_BUILDING,
    SET_MULTIPLAYER_OPTIONS, EVENT_ALARM_NOTIFICATION, CHAMPION_BRAIN_NOTIFICATION,
    SCRIPTCALLBACK, REQUEST_SCENARIO, REQUEST_START_GAME, CHECKSUM, AUTOPLAY, XFER_PROGRESS,
};
static_assert(XFER_PROGRESS == kMessageTypeCount);

constexpr bool IsValidMessageType(int type) { return type >= 1 && type <= kMessageTypeCount; }

namespace message_table {
using enum Route;
using enum StampClass;
using enum DispatchKind;

// The comment after each row names the subsystem whose handler table holds its row.
inline constexpr std::array<MessageTypeInfo, kMessageTypeCount> kMessageTypes = {{
    {1, "SET_ELEVATION", 12, kG, kNetworkPhases, true, false, kHandler},  // world map
    {2, "SET_TERRAIN", 12, kG, kNetworkPhases, true, false, kHandler},  // game core, into the world map
    {3, "ADD_UNIT", 20, kG, kNetworkPhases, true, false, kHandler},  // game core
    {4, "SWITCH_UNITS", 12, kG, kNetworkPhases, true, false, kHandler},  // game core
    {5, "SWITCH_COMMANDERS", 12, kG, kNetworkPhases, true, false, kHandler},  // game core
    {6, "SET_UNIT_COMMANDER", 12, kG, kNetworkPhases, true, false, kHandler},  // game core
    {7, "REMOVE_UNIT", 8, kG, kNetworkPhases, true, false, kHandler},  // armies
    {8, "REMOVE_PRISONERS", 8, kG, kNetworkPhases, true, false, kHandler},  // armies
    {9, "EXE_PRISONERS", 8, kG, kNetworkPhases, true, false, kHandler},  // armies
    {10, "DISMISS_UNIT", 8, kG, kNetworkPhases, true, false, kHandler},  // armies
    {11, "UNPOLYMORPH", 8, kG, kNetworkPhases, true, false, kHandler},  // armies
    {12, "ADD_SPRITE_UNIT", 20, kG, kNetworkPhases, true, false, kHandler},  // world map
    {13, "MOVE_ARMY", 236, kG, kNetworkPhases, true, true, kHandler},  // game core
    {14, "FIND_MOVE", 40, kG, kNetworkPhases, true, false, kHandler},  // game core, into the world map
    {15, "GET_ARMY_OUT", 4, kG, kNetworkPhases, true, false, kHandler},  // armies
    {16, "STOP_ARMY", 8, kG, kNetworkPhases, true, false, kHandler},  // game core
    {17, "MOVE_ARMY_STEALTHILY", 8, kG, kNetworkPhases, true, false, kHandler},  // armies
    {18, "DETECT_THIEF", 4, kG, kNetworkPhases, true, false, kHandler},  // armies
    {19, "THIEF_MESSAGE", 20, kG, kNetworkPhases, true, false, kHandler},  // armies
    {20, "THIEF_STOLEN_RESOURCE", 16, kG, kNetworkPhases, true, false, kHandler},  // armies
    {21, "PRISONER_ESCAPE", 13, kG, kNetworkPhases, true, false, kHandler},  // armies
    {22, "PRISONER_ESCORT", 8, kG, kNetworkPhases, true, false, kHandler},  // armies
    {23, "MAINTAIN_PRISONER", 4, kG, kNetworkPhases, true, false, kHandler},  // armies
    {24, "END_TURN", 4, kG, kNetworkPhases, true, true, kHandler},  // game core
    {25, "ADD_TREE", 12, kG, kNetworkPhases, true, false, kHandler},  // world map
    {26, "DESTROY_TREE", 4, kG, kNetworkPhases, true, false, kHandler},  // world map
    {27, "ADD_SPELL", 60, kG, kNetworkPhases, true, false, kHandler},  // spell effects
    {28, "TRANSFER_ARTIFACT", 24, kG, kNetworkPhases, true, false, kHandler},  // armies
    {29, "TELEPORT_ARTIFACTS", 8, kG, kNetworkPhases, true, false, kHandler},  // armies
    {30, "WIELD_ARTIFACT", 16, kG, kNetworkPhases, true, false, kHandler},  // armies
    {31, "XFER", 136, kT, kNetworkPhases, false, false, kHandler},  // game core, transfer
    {32, "REQUEST_GAME", 4, kH, kNetworkPhases, false, false, kHandler},  // game core
    {33, "SET_PLAYER", 12, kA, kNetworkPhases, false, false, kHandler},  // game core
    {34, "COMPUTER_INFO", 37, kA, kNetworkPhases, false, false, kNeverDispatched},  // never dispatched
    {35, "PAINT_ELEVATION", 12, kG, kNetworkPhases, true, false, kHandler},  // game core, into the world map
    {36, "PAINT_TERRAIN", 8, kG, kNetworkPhases, true, false, kHandler},  // game core, into the world map
    {37, "ADD_CAPITOL", 16, kG, kNetworkPhases, true, false, kHandler},  // cities
    {38, "ADD_BUILDING", 76, kG, kNetworkPhases, true, false, kHandler},  // cities
    {39, "BUY_UNIT", 16, kG, kNetworkPhases, true, true, kHandler},  // cities
    {40, "TRANSFORM_UNIT", 8, kG, kNetworkPhases, false, true, kHandler},  // armies
    {41, "SET_CITY_INITIATES", 12, kG, kNetworkPhases, true, false, kHandler},  // cities
    {42, "SET_PLAYER_DATA", 16, kG, kNetworkPhases, true, true, kHandler},  // game core
    {43, "SET_CITY_BUILDING", 20, kG, kNetworkPhases, true, false, kHandler},  // cities
    {44, "SET_CITY_BUILDING_DATA", 12, kG, kNetworkPhases, true, false, kHandler},  // cities
    {45, "DESTROY_CITY", 4, kG, kNetworkPhases, true, false, kHandler},  // cities
    {46, "DESTROY_BUILDING", 4, kG, kNetworkPhases, true, false, kHandler},  // cities
    {47, "SPECIAL_BUILDING_ACTION", 8, kG, kNetworkPhases, true, false, kHandler},  // cities
    {48, "INSTALL_REGENT", 12, kG, kNetworkPhases, true, false, kHandler},  // cities
    {49, "START_COMBAT", 32, kG, kNetworkPhases, true, true, kHandler},  // combat
    {50, "END_COMBAT", 96, kG, kNetworkPhases, true, true, kHandler},  // combat
    {51, "UPDATE_SPELLS_USED_IN_COMBAT", 102, kG, kNetworkPhases, true, false, kHandler},  // intelligence
    {52, "SET_ARMY_DATA", 16, kG, kNetworkPhases, true, false, kHandler},  // armies
    {53, "SET_UNIT_DATA", 20, kG, kNetworkPhases, true, false, kHandler},  // armies
    {54, "SET_CITY_DATA", 20, kG, kNetworkPhases, true, false, kHandler},  // cities
    {55, "SET_CITY_NAME", 35, kG, kNetworkPhases, true, false, kHandler},  // cities
    {56, "SET_BUILDING_DATA", 16, kG, kNetworkPhases, true, false, kHandler},  // cities
    {57, "BARTER_PROPOSE", 124, kG, kNetworkPhases, true, false, kHandler},  // cities
    {58, "LEAVE_COMBAT", 2, kG, kNetworkPhases, true, false, kHandler},  // combat
    {59, "ARMY_ANIM", 8, kG, kNetworkPhases, true, false, kHandler},  // armies
    {60, "ARMY_KILLUNIT", 4, kG, kNetworkPhases, true, false, kHandler},  // armies
    {61, "TIME_ESTIMATE", 1, kO, kAlways, false, false, kNeverDispatched},  // never dispatched
    {62, "READY", 1, kA, kNetworkPhases, true, false, kBuiltIn},  // built in
    {63, "RESYNC_REQUEST", 4, kA, kNever, true, false, kNoEffect},  // no effect
    {64, "RESYNC_START", 4, kA, kNever, true, false, kNoEffect},  // no effect
    {65, "GO", 12, kA, kNetworkPhases, true, true, kHandler},  // combat
    {66, "TICK_TIME", 4, kA, kNever, false, false, kHandler},  // game core
    {67, "ADD_MISSILE", 92, kG, kNetworkPhases, true, false, kHandler},  // missiles
    {68, "ORDERS", 77, kG, kNetworkPhases, true, true, kHandler},  // combat
    {69, "BATCH_ORDERS", 124, kG, kNetworkPhases, true, true, kHandler},  // combat
    {70, "SET_SPRITE_PROC", 8, kG, kNetworkPhases, true, false, kHandler},  // world map
    {71, "SET_LEADER", 8, kG, kNetworkPhases, true, false, kHandler},  // game core
    {72, "REQUEST_LEADER", 8, kH, kNetworkPhases, true, false, kHandler},  // network setup
    {73, "ASSIGN_LEADER", 8, kA, kNetworkPhases, true, false, kHandler},  // network setup
    {74, "ACK", 1, kN, kNetworkPhases, false, false, kNeverSent},  // never sent
    {75, "GAME_SETUP", 4, kA, kNever, false, false, kHandler},  // game core
    {76, "START_GAME", 4, kA, kNetworkPhases, false, false, kHandler},  // game core
    {77, "SET_PLAYER_NAME", 35, kA, kNetworkPhases, true, false, kHandler},  // game core
    {78, "JUST_ENTERED", 20, kH, kNetworkPhases, true, false, kHandler},  // network setup
    {79, "SAVED_GUIDS", 68, kO, kNetworkPhases, true, false, kHandler},  // network setup
    {80, "PULSE", 8, kO, kNever, false, false, kBuiltIn},  // built in
    {81, "COMPUTERS_ASSIGNED", 4, kA, kNever, false, false, kHandler},  // game core
    {82, "GAME_STARTED", 4, kA, kNever, false, false, kHandler},  // game core
    {83, "SEND_CHAT_STRING", 108, kA, kNever, true, false, kHandler},  // options and chat
    {84, "UNPAUSE_ARMY", 4, kA, kNetworkPhases, true, true, kHandler},  // selection commands
    {85, "UNPAUSEALL_ARMY", 4, kA, kNetworkPhases, true, true, kHandler},  // selection commands
    {86, "REENTER", 8, kA, kNetworkPhases, true, true, kHandler},  // game core
    {87, "NETMERGE", 8, kA, kNetworkPhases, true, true, kHandler},  // game core
    {88, "ENTER_BUILDING", 8, kA, kNetworkPhases, true, true, kHandler},  // armies
    {89, "SET_MULTIPLAYER_OPTIONS", 164, kA, kNever, true, false, kHandler},  // options and chat
    {90, "EVENT_ALARM_NOTIFICATION", 56, kO, kNetworkPhases, true, false, kHandler},  // alarms
    {91, "CHAMPION_BRAIN_NOTIFICATION", 76, kO, kNever, true, false, kHandler},  // champion brains
    {92, "SCRIPTCALLBACK", 56, kA, kNetworkPhases, true, true, kHandler},  // script callbacks
    {93, "REQUEST_SCENARIO", 12, kH, kNever, true, false, kHandler},  // game core
    {94, "REQUEST_START_GAME", 8, kO, kNever, true, false, kHandler},  // game core
    {95, "CHECKSUM", 40, kA, kNever, false, false, kHandler},  // checksums
    {96, "AUTOPLAY", 4, kA, kNetworkPhases, false, false, kHandler},  // game core
    {97, "XFER_PROGRESS", 3, kO, kNetworkPhases, true, false, kHandler},  // game core, transfer
}};

}  // namespace message_table

constexpr bool MessageRowsInTypeOrder() {
    for (int i = 0; i < kMessageTypeCount; ++i)
        if (message_table::kMessageTypes[static_cast<size_t>(i)].type != i + 1) return false;
    return true;
}
static_assert(MessageRowsInTypeOrder());

// The row of a valid type (1..97).
constexpr const MessageTypeInfo& MessageTypeOf(int type) {
    return message_table::kMessageTypes[static_cast<size_t>(type - 1)];
}

// The whole table, row i holding type i + 1.
constexpr const std::array<MessageTypeInfo, kMessageTypeCount>& MessageTypeTable() {
    return message_table::kMessageTypes;
}

// 21 + the payload bytes of the type: the least used length of a full message of that type.
// 21 for an invalid type.
constexpr int MessageSize(int type) {
    return IsValidMessageType(type) ? kHeaderSize + MessageTypeOf(type).payload_bytes : kHeaderSize;
}

// The name of types 0..97 ("NO_MESSAGE" for 0); any other value gives
// "Unknown: gm_type %d" filled with it.
inline std::string GetMessageName(int type) {
    if (type == 0) return "NO_MESSAGE";
    if (IsValidMessageType(type)) return MessageTypeOf(type).name;
    return "Unknown: gm_type " + std::to_string(type);
}

}  // namespace qorse
