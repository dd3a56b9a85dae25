#pragma once
// The messages that place and remove terrain sprites on every computer: ADD_TREE and
// DESTROY_TREE, handled by the world that holds them.

#include <cstdint>
#include <span>

#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"

namespace qorse {

class App;
class World;

struct AddTreeMessage {
    int32_t x = 0;
    int32_t y = 0;
    int32_t type = 0;
    bool operator==(const AddTreeMessage&) const = default;
};

struct DestroyTreeMessage {
    int32_t sprite_id = 0;
    bool operator==(const DestroyTreeMessage&) const = default;
};

// The messages' fields, in payload order.
inline constexpr auto kAddTreeWire =
    Wire<AddTreeMessage>(ADD_TREE, Int32<&AddTreeMessage::x>("x"), Int32<&AddTreeMessage::y>("y"),
                         Int32<&AddTreeMessage::type>("terrain sprite type"));  // a terrain sprite type's index
inline constexpr auto kDestroyTreeWire =
    Wire<DestroyTreeMessage>(DESTROY_TREE, Int32<&DestroyTreeMessage::sprite_id>("sprite id"));

GameMessage Encode(const AddTreeMessage& m);
GameMessage Encode(const DestroyTreeMessage& m);
// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, AddTreeMessage* out);
bool Decode(MessageView msg, DestroyTreeMessage* out);

// Posts ADD_TREE; 0 when there is no App to post through.
int SendAddTree(App* app, int32_t x, int32_t y, int32_t type);
// The handlers' rules: a terrain sprite placed by the world (1 when one stands there now),
// and the terrain sprite of the id removed (0 when there is none).
int OnAddTree(World& world, int32_t x, int32_t y, int32_t type);
int OnDestroyTree(World& world, int32_t sprite_id);

std::span<const MessageHandlerEntry<World>> TerrainSpriteMessageHandlers();

}  // namespace qorse
