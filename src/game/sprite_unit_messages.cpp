// ADD_SPRITE_UNIT and SET_SPRITE_PROC: their encoding, decoding and handlers.

#include "game/sprite_unit_messages.h"

#include <array>

#include "app/app.h"
#include "game/game.h"

namespace qorse {

namespace {

namespace add_sprite_unit = payload::add_sprite_unit;
namespace set_sprite_proc = payload::set_sprite_proc;

// A record that fails to decode returns false before the world is touched. Without a world the
// message still counts as handled and is dropped. The fourth and max_mps fields must decode too,
// though neither is passed on to the world.
bool msg_AddSpriteUnit(Game& game, MessageView msg) {
    AddSpriteUnitMessage m;
    if (!Decode(msg, &m)) return false;
    if (WorldPart* world = game.world()) world->AddSpriteUnit(m.object, m.unit_type, m.owner);
    return true;
}

// Follows the same rule: false means only a failed decode, and a missing world still gives true.
bool msg_SetSpriteProc(Game& game, MessageView msg) {
    SetSpriteProcMessage m;
    if (!Decode(msg, &m)) return false;
    if (WorldPart* world = game.world()) world->SetTerrainSpriteProc(m.sprite_id, m.procedure_id);
    return true;
}

constexpr std::array<MessageHandlerEntry<Game>, 2> kSpriteUnitMessageHandlers = {{
    {ADD_SPRITE_UNIT, msg_AddSpriteUnit},
    {SET_SPRITE_PROC, msg_SetSpriteProc},
}};

}  // namespace

// The span stays valid for the whole run because it views a constant array of static storage.
std::span<const MessageHandlerEntry<Game>> SpriteUnitMessageHandlers() { return kSpriteUnitMessageHandlers; }

// Each field written here is read back by the matching Decode, so a field added to one must be
// added to the other.
GameMessage Encode(const AddSpriteUnitMessage& m) {
    GameMessage msg = Built(ADD_SPRITE_UNIT);
    WriteField(msg, add_sprite_unit::kObject, m.object);
    WriteField(msg, add_sprite_unit::kUnitType, m.unit_type);
    WriteField(msg, add_sprite_unit::kOwner, m.owner);
    WriteField(msg, add_sprite_unit::kFourth, m.fourth);
    WriteField(msg, add_sprite_unit::kMaxMps, m.max_mps);
    return msg;
}

// The chain stops at the first field that cannot be read, leaving the earlier ones already stored
// in out. After false, out may be half filled and must not be used.
bool Decode(MessageView msg, AddSpriteUnitMessage* out) {
    const RecordReader p = PayloadOf(msg, ADD_SPRITE_UNIT);
    return ReadField(p, add_sprite_unit::kObject, &out->object) &&
           ReadField(p, add_sprite_unit::kUnitType, &out->unit_type) &&
           ReadField(p, add_sprite_unit::kOwner, &out->owner) && ReadField(p, add_sprite_unit::kFourth, &out->fourth) &&
           ReadField(p, add_sprite_unit::kMaxMps, &out->max_mps);
}

GameMessage Encode(const SetSpriteProcMessage& m) {
    GameMessage msg = Built(SET_SPRITE_PROC);
    WriteField(msg, set_sprite_proc::kSpriteId, m.sprite_id);
    WriteField(msg, set_sprite_proc::kProcId, m.procedure_id);
    return msg;
}

bool Decode(MessageView msg, SetSpriteProcMessage* out) {
    const RecordReader p = PayloadOf(msg, SET_SPRITE_PROC);
    return ReadField(p, set_sprite_proc::kSpriteId, &out->sprite_id) &&
           ReadField(p, set_sprite_proc::kProcId, &out->procedure_id);
}

// Only posts the record; the world changes when msg_AddSpriteUnit handles it. Any nonzero post
// result becomes 1.
int SendAddSpriteUnit(Game& game, const AddSpriteUnitMessage& m) {
    App* app = game.app();
    if (!app) return 0;
    GameMessage msg = Encode(m);
    return app->PostGameMessage(msg) != 0;
}

int SendSetSpriteProc(Game& game, int32_t sprite_id, int32_t procedure_id) {
    App* app = game.app();
    if (!app) return 0;
    // The braces fill the message by position, so the sprite id has to come first.
    GameMessage msg = Encode(SetSpriteProcMessage{sprite_id, procedure_id});
    return app->PostGameMessage(msg) != 0;
}

}  // namespace qorse
