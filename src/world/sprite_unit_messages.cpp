// ADD_SPRITE_UNIT and SET_SPRITE_PROC: their encoding, decoding and handlers.

#include "world/sprite_unit_messages.h"

#include <array>

#include "app/app.h"
#include "world/world.h"

namespace qorse {

namespace {

// True means only that the message was decoded, whether or not a unit was added; the fourth and
// max_mps fields are not passed on.
bool msg_AddSpriteUnit(World& world, MessageView msg) {
    AddSpriteUnitMessage m;
    if (!Decode(msg, &m)) return false;
    world.AddSpriteUnit(m.object, m.unit_type, m.owner);
    return true;
}

bool msg_SetSpriteProc(World& world, MessageView msg) {
    SetSpriteProcMessage m;
    if (!Decode(msg, &m)) return false;
    world.SetTerrainSpriteProc(m.sprite_id, m.procedure_id);
    return true;
}

// A further message needs its pair here and a larger array count.
constexpr std::array<MessageHandlerEntry<World>, 2> kSpriteUnitMessageHandlers = {{
    {ADD_SPRITE_UNIT, msg_AddSpriteUnit},
    {SET_SPRITE_PROC, msg_SetSpriteProc},
}};

}  // namespace

// The span views a constant with static storage, so it stays valid after the return.
std::span<const MessageHandlerEntry<World>> SpriteUnitMessageHandlers() { return kSpriteUnitMessageHandlers; }

// Encoding and decoding share one wire description, so their field order cannot drift apart.
GameMessage Encode(const AddSpriteUnitMessage& m) { return EncodeWire(kAddSpriteUnitWire, m); }
bool Decode(MessageView msg, AddSpriteUnitMessage* out) { return DecodeWire(kAddSpriteUnitWire, msg, out); }

GameMessage Encode(const SetSpriteProcMessage& m) { return EncodeWire(kSetSpriteProcWire, m); }
bool Decode(MessageView msg, SetSpriteProcMessage* out) { return DecodeWire(kSetSpriteProcWire, msg, out); }

int SendAddSpriteUnit(App* app, const AddSpriteUnitMessage& m) {
    if (!app) return 0;
    GameMessage msg = Encode(m);
    // Any nonzero result becomes 1.
    return app->PostGameMessage(msg) != 0;
}

int SendSetSpriteProc(App* app, int32_t sprite_id, int32_t procedure_id) {
    if (!app) return 0;
    // Filled by position: both fields are int32_t, so swapped arguments would still compile.
    GameMessage msg = Encode(SetSpriteProcMessage{sprite_id, procedure_id});
    return app->PostGameMessage(msg) != 0;
}

}  // namespace qorse
