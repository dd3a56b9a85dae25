#pragma once
// The 97 game-message types: how big each payload is, where posting sends it, whether it is
// scheduled on the lockstep clock, and what the dispatcher does around its handler. Every
// computer must agree on every cell of this table; it is part of the wire format.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qorse::net {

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

// The row of a valid type (1..97).
const MessageTypeInfo& MessageTypeOf(int type);

// The whole table, row i holding type i + 1.
const std::array<MessageTypeInfo, kMessageTypeCount>& MessageTypeTable();

// 21 + the payload bytes of the type: the least used length of a full message of that type.
// 21 for an invalid type.
int MessageSize(int type);

// The name of types 0..97 ("NO_MESSAGE" for 0); any other value gives
// "Unknown: gm_type %d" filled with it.
std::string GetMessageName(int type);

}  // namespace qorse::net
