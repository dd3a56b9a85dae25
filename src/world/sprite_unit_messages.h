#pragma once
// The messages that change the armies and procedures of map objects on every computer:
// ADD_SPRITE_UNIT (a unit into the army a terrain sprite, building or city holds) and
// SET_SPRITE_PROC (a terrain sprite's procedure id).

#include <cstdint>
#include <span>

#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"

namespace qorse {

class App;
class World;

struct AddSpriteUnitMessage {
    int32_t object = 0;
    int32_t unit_type = 0;
    int32_t owner = -1;
    int32_t fourth = 0;
    int32_t max_mps = 0;
    bool operator==(const AddSpriteUnitMessage&) const = default;
};

struct SetSpriteProcMessage {
    int32_t sprite_id = 0;
    int32_t procedure_id = -1;
    bool operator==(const SetSpriteProcMessage&) const = default;
};

// The messages' fields, in payload order.
inline constexpr auto kAddSpriteUnitWire = Wire<AddSpriteUnitMessage>(
    ADD_SPRITE_UNIT, Int32<&AddSpriteUnitMessage::object>("map object id"),
    Int32<&AddSpriteUnitMessage::unit_type>("unit type"),
    Int32<&AddSpriteUnitMessage::owner>("owner"),            // of a new army; -1: the object's owner
    Int32<&AddSpriteUnitMessage::fourth>("fourth operand"),  // the operator's fourth operand, unread
    Int32<&AddSpriteUnitMessage::max_mps>("max mps"));       // the type's UNITTYPE_MAX_MPS when sent, unread
inline constexpr auto kSetSpriteProcWire = Wire<SetSpriteProcMessage>(
    SET_SPRITE_PROC, Int32<&SetSpriteProcMessage::sprite_id>("terrain sprite id"),
    Int32<&SetSpriteProcMessage::procedure_id>("procedure id"));

GameMessage Encode(const AddSpriteUnitMessage& m);
GameMessage Encode(const SetSpriteProcMessage& m);
// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, AddSpriteUnitMessage* out);
bool Decode(MessageView msg, SetSpriteProcMessage* out);

// Post the message; 0 when there is no App to post through.
int SendAddSpriteUnit(App* app, const AddSpriteUnitMessage& m);
int SendSetSpriteProc(App* app, int32_t sprite_id, int32_t procedure_id);

// The handlers apply the world's rules (world/sprite_units.h) to its map objects.
std::span<const MessageHandlerEntry<World>> SpriteUnitMessageHandlers();

}  // namespace qorse
