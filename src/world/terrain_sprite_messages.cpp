// ADD_TREE and DESTROY_TREE: their encoding, decoding and handlers. The type index travels
// as it was given: a type the table does not hold still places a sprite, which then has no
// footprint and draws nothing, on every computer alike.

#include "world/terrain_sprite_messages.h"

#include <array>

#include "app/app.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kTreeSpriteType = 1;  // TREE

bool msg_AddTree(World& world, MessageView msg) {
    AddTreeMessage m;
    if (!Decode(msg, &m)) return false;
    OnAddTree(world, m.x, m.y, m.type);
    return true;
}

bool msg_DestroyTree(World& world, MessageView msg) {
    DestroyTreeMessage m;
    if (!Decode(msg, &m)) return false;
    OnDestroyTree(world, m.sprite_id);
    return true;
}

constexpr std::array<MessageHandlerEntry<World>, 2> kTerrainSpriteMessageHandlers = {{
    {ADD_TREE, msg_AddTree},
    {DESTROY_TREE, msg_DestroyTree},
}};

}  // namespace

std::span<const MessageHandlerEntry<World>> TerrainSpriteMessageHandlers() { return kTerrainSpriteMessageHandlers; }

GameMessage Encode(const AddTreeMessage& m) { return EncodeWire(kAddTreeWire, m); }
bool Decode(MessageView msg, AddTreeMessage* out) { return DecodeWire(kAddTreeWire, msg, out); }

GameMessage Encode(const DestroyTreeMessage& m) { return EncodeWire(kDestroyTreeWire, m); }
bool Decode(MessageView msg, DestroyTreeMessage* out) { return DecodeWire(kDestroyTreeWire, msg, out); }

int SendAddTree(App* app, int32_t x, int32_t y, int32_t type) {
    if (!app) return 0;
    GameMessage msg = Encode(AddTreeMessage{x, y, type});
    return app->PostGameMessage(msg) != 0;
}

int OnAddTree(World& world, int32_t x, int32_t y, int32_t type) { return world.AddTree(x, y, type); }

int OnDestroyTree(World& world, int32_t sprite_id) {
    Sprite* tree = world.FindSprite(sprite_id, kTreeSpriteType);
    if (!tree) return 0;
    world.RemoveSprite(tree);
    return 1;
}

}  // namespace qorse
