// ADD_BUILDING, DESTROY_BUILDING, SET_BUILDING_DATA and SET_CITY_BUILDING: encoding,
// decoding and the handlers that every computer runs at the same tick.

#include "cities/building_messages.h"

#include <array>

#include "app/app.h"
#include "app/game_scripts.h"
#include "cities/building.h"
#include "cities/city.h"
#include "cities/temple_building.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// Arrays, procedures, dictionaries, strings and operators are handles of one process.
bool IsPointerTag(uint32_t tag) {
    // Only the low byte holds the type. The range test relies on the pointer types lying together
    // between kArray and kOperator, so a new type placed among them is refused as well.
    const uint32_t t = tag & 0xff;
    return t >= kArray && t <= kOperator;
}

// Turns the result into 1 for a message that was posted and 0 for a failed post or a null app.
int Post(App* app, GameMessage msg) { return app && app->PostGameMessage(msg) != 0 ? 1 : 0; }

// False is kept for a message that does not decode. With no world the handler still returns true
// and changes nothing, and the other handlers here do the same.
bool msg_AddBuilding(Game& game, MessageView msg) {
    AddBuildingMessage m;
    if (!Decode(msg, &m)) return false;
    if (World* world = WorldOf(game)) AddBuilding(*world, m.x, m.y, m.block);
    return true;
}

bool msg_DestroyBuilding(Game& game, MessageView msg) {
    int32_t id;
    if (!DecodeDestroyBuilding(msg, &id)) return false;
    if (World* world = WorldOf(game)) ApplyDestroyBuilding(*world, id);
    return true;
}

bool msg_SetBuildingData(Game& game, MessageView msg) {
    SetBuildingDataMessage m;
    // A handle from the sender would point at nothing meaningful in this process, so the message
    // is refused even though nsetbuildingdata already holds such values back when sending.
    if (!Decode(msg, &m) || IsPointerTag(m.value.tag)) return false;
    if (World* world = WorldOf(game)) ApplySetBuildingData(*world, m);
    return true;
}

bool msg_SetCityBuilding(Game& game, MessageView msg) {
    SetCityBuildingMessage m;
    if (!Decode(msg, &m)) return false;
    if (World* world = WorldOf(game)) ApplySetCityBuilding(*world, m);
    return true;
}

// The size is written out: a fifth entry needs a new count, and a count that is too high would
// leave an empty entry at the end.
constexpr std::array<MessageHandlerEntry<Game>, 4> kBuildingMessageHandlers = {{
    {ADD_BUILDING, msg_AddBuilding},
    {SET_CITY_BUILDING, msg_SetCityBuilding},
    {DESTROY_BUILDING, msg_DestroyBuilding},
    {SET_BUILDING_DATA, msg_SetBuildingData},
}};

}  // namespace

// The table has static storage, so the span stays valid for the life of the program.
std::span<const MessageHandlerEntry<Game>> BuildingMessageHandlers() { return kBuildingMessageHandlers; }

// Encoding and decoding read the same field table, so a field added there changes both directions
// together.
GameMessage Encode(const AddBuildingMessage& m) { return EncodeWire(kAddBuildingWire, m); }
bool Decode(MessageView msg, AddBuildingMessage* out) { return DecodeWire(kAddBuildingWire, msg, out); }

GameMessage EncodeDestroyBuilding(int32_t building) {
    return EncodeWire(kDestroyBuildingWire, DestroyBuildingMessage{building});
}
bool DecodeDestroyBuilding(MessageView msg, int32_t* building) {
    DestroyBuildingMessage m{*building};
    if (!DecodeWire(kDestroyBuildingWire, msg, &m)) return false;
    *building = m.building;
    return true;
}

GameMessage Encode(const SetBuildingDataMessage& m) { return EncodeWire(kSetBuildingDataWire, m); }
bool Decode(MessageView msg, SetBuildingDataMessage* out) { return DecodeWire(kSetBuildingDataWire, msg, out); }

GameMessage Encode(const SetCityBuildingMessage& m) { return EncodeWire(kSetCityBuildingWire, m); }
bool Decode(MessageView msg, SetCityBuildingMessage* out) { return DecodeWire(kSetCityBuildingWire, msg, out); }

// Nothing is placed here. The Send functions only post; the change comes when the handler receives
// the message.
int SendAddBuilding(App* app, int32_t x, int32_t y, const BuildingBlock& block) {
    return Post(app, Encode(AddBuildingMessage{x, y, block}));
}

int SendDestroyBuilding(App* app, int32_t building) { return Post(app, EncodeDestroyBuilding(building)); }

int SendSetBuildingData(App* app, int32_t building, int32_t data_id, ScriptObject value) {
    return Post(app, Encode(SetBuildingDataMessage{building, data_id, value}));
}

int SendSetCityBuilding(App* app, const SetCityBuildingMessage& m) { return Post(app, Encode(m)); }

void ApplyDestroyBuilding(World& world, int32_t id) {
    // A negative or unknown id is ignored without an error, so a second destroy message for the
    // same building does nothing.
    Building* b = id >= 0 ? world.FindBuilding(id, kFindSprite) : nullptr;
    if (!b) return;
    // Runs while the building can still be found in the world. Removal comes last, and `b` is not
    // used after it.
    LeaveBuilding(world, *b);
    b->experience = 0;
    b->block.research_line = -1;
    b->block.research = 0;
    world.RemoveSprite(b);
}

void ApplySetBuildingData(World& world, const SetBuildingDataMessage& m) {
    Building* b = m.building >= 0 ? world.FindBuilding(m.building, kFindSprite) : nullptr;
    Interpreter* in = ScriptsOf(world.app());
    if (!b || !in) return;
    // SetBuildingData takes its value from the script stack. The building and the interpreter are
    // checked before the push, so an early return leaves no stray operand behind.
    in->Push(m.value);
    if (!SetBuildingData(*in, *b, m.data_id)) in->RaiseError("Invalid data_id");
}

// The id is tried as a city, then as a building, then as a tree, and the first match handles the
// message.
void ApplySetCityBuilding(World& world, const SetCityBuildingMessage& m) {
    if (City* city = m.object >= 0 ? world.FindCity(m.object, kFindSprite) : nullptr) {
        // A new keep raises the four inner buildings with it, free of cost.
        if (!city->SetBuildingLevel(m.type, m.level, m.payer) || m.type != kKeepSlot) return;
        // Reached only when the keep's own change succeeded, so a keep that could not be paid for
        // leaves slots 1 to 4 as they were.
        for (int32_t t = 1; t <= 4; ++t) city->SetBuildingLevel(t, m.level, -1);
        return;
    }
    Building* b = m.object >= 0 ? world.FindBuilding(m.object, kFindSprite) : nullptr;
    if (!b) {
        Sprite* s = m.object >= 0 ? world.FindSprite(m.object, kSpriteTree) : nullptr;
        // The cast to Tree rests on this type check, and the temple is raised from the tree's
        // sprite.
        if (s && s->type == kSpriteTree) AddTempleBuilding(world, static_cast<Tree&>(*s), m);
        return;
    }
    App* app = world.app();
    City* parent = b->block.parent >= 0 ? world.FindCity(b->block.parent, kFindSprite) : nullptr;
    const ScriptObject destroyed = world.state().CallbackSlots[4];  // buildingdestroyedcallback
    // The script hears of a standing building falling to level 0 when its parent city is the local
    // player's but the building is someone else's. It therefore runs only on a computer whose
    // local player holds that city.
    if (m.level == 0 && parent && app && parent->owner == app->LocalSelection().player &&
        parent->owner != b->block.owner && b->block.level > 0 && app->interpreter && !destroyed.is_null()) {
        app->interpreter->PushInt(b->id);
        app->interpreter->Execute(destroyed);
        // The script may have removed the building, so the old pointer is dropped and the id
        // looked up again.
        b = world.FindBuilding(m.object, kFindSprite);
        if (!b) return;
    }
    b->SetBuildingLevel(m.type, m.level, m.payer, m.faith, true);
}

}  // namespace qorse
