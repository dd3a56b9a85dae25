// ADD_BUILDING, DESTROY_BUILDING, SET_BUILDING_DATA and SET_CITY_BUILDING: encoding,
// decoding and the handlers that every computer runs at the same tick.

#include "cities/building_messages.h"

#include <array>

#include "app/app.h"
#include "cities/building.h"
#include "cities/city.h"
#include "game/game.h"
#include "script/interpreter.h"
#include "world/map.h"

namespace qorse {

namespace {

namespace add_building = payload::add_building;
namespace destroy_building = payload::destroy_building;
namespace set_building_data = payload::set_building_data;
namespace set_city_building = payload::set_city_building;

// Arrays, procedures, dictionaries, strings and operators are handles of one process.
bool IsPointerTag(uint32_t tag) {
    const uint32_t t = tag & 0xff;
    return t >= kArray && t <= kOperator;
}

int Post(Game& game, GameMessage msg) {
    App* app = game.app();
    return app && app->PostGameMessage(msg) != 0 ? 1 : 0;
}

bool msg_AddBuilding(Game& game, MessageView msg) {
    AddBuildingMessage m;
    if (!Decode(msg, &m)) return false;
    AddBuilding(game, m.x, m.y, m.block);
    return true;
}

bool msg_DestroyBuilding(Game& game, MessageView msg) {
    int32_t id;
    if (!DecodeDestroyBuilding(msg, &id)) return false;
    ApplyDestroyBuilding(game, id);
    return true;
}

bool msg_SetBuildingData(Game& game, MessageView msg) {
    SetBuildingDataMessage m;
    if (!Decode(msg, &m) || IsPointerTag(m.value.tag)) return false;
    ApplySetBuildingData(game, m);
    return true;
}

bool msg_SetCityBuilding(Game& game, MessageView msg) {
    SetCityBuildingMessage m;
    if (!Decode(msg, &m)) return false;
    ApplySetCityBuilding(game, m);
    return true;
}

constexpr std::array<MessageHandlerEntry<Game>, 4> kBuildingMessageHandlers = {{
    {ADD_BUILDING, msg_AddBuilding},
    {SET_CITY_BUILDING, msg_SetCityBuilding},
    {DESTROY_BUILDING, msg_DestroyBuilding},
    {SET_BUILDING_DATA, msg_SetBuildingData},
}};

}  // namespace

std::span<const MessageHandlerEntry<Game>> BuildingMessageHandlers() { return kBuildingMessageHandlers; }

GameMessage Encode(const AddBuildingMessage& m) {
    GameMessage msg = Built(ADD_BUILDING);
    WriteField(msg, add_building::kX, m.x);
    WriteField(msg, add_building::kY, m.y);
    RecordWriter w;
    m.block.Write(w);
    WriteField(msg, add_building::kBlock, std::span<const uint8_t>(w.bytes()));
    return msg;
}

bool Decode(MessageView msg, AddBuildingMessage* out) {
    const RecordReader p = PayloadOf(msg, ADD_BUILDING);
    std::array<uint8_t, kBuildingBlockSize> bytes{};
    if (!ReadField(p, add_building::kX, &out->x) || !ReadField(p, add_building::kY, &out->y) ||
        !ReadField(p, add_building::kBlock, bytes))
        return false;
    RecordReader block(bytes);
    return out->block.Read(block);
}

GameMessage EncodeDestroyBuilding(int32_t building) {
    GameMessage msg = Built(DESTROY_BUILDING);
    WriteField(msg, destroy_building::kBuilding, building);
    return msg;
}

bool DecodeDestroyBuilding(MessageView msg, int32_t* building) {
    return ReadField(PayloadOf(msg, DESTROY_BUILDING), destroy_building::kBuilding, building);
}

GameMessage Encode(const SetBuildingDataMessage& m) {
    GameMessage msg = Built(SET_BUILDING_DATA);
    WriteField(msg, set_building_data::kBuilding, m.building);
    WriteField(msg, set_building_data::kDataId, m.data_id);
    WriteField(msg, set_building_data::kTag, m.value.tag);
    WriteField(msg, set_building_data::kValue, m.value.value);
    return msg;
}

bool Decode(MessageView msg, SetBuildingDataMessage* out) {
    const RecordReader p = PayloadOf(msg, SET_BUILDING_DATA);
    int32_t tag = 0, value = 0;
    if (!ReadField(p, set_building_data::kBuilding, &out->building) ||
        !ReadField(p, set_building_data::kDataId, &out->data_id) || !ReadField(p, set_building_data::kTag, &tag) ||
        !ReadField(p, set_building_data::kValue, &value))
        return false;
    out->value = ScriptObject{static_cast<uint32_t>(tag), static_cast<uint32_t>(value)};
    return true;
}

GameMessage Encode(const SetCityBuildingMessage& m) {
    GameMessage msg = Built(SET_CITY_BUILDING);
    WriteField(msg, set_city_building::kObject, m.object);
    WriteField(msg, set_city_building::kType, m.type);
    WriteField(msg, set_city_building::kLevel, m.level);
    WriteField(msg, set_city_building::kPayer, m.payer);
    WriteField(msg, set_city_building::kFaith, m.faith);
    return msg;
}

bool Decode(MessageView msg, SetCityBuildingMessage* out) {
    const RecordReader p = PayloadOf(msg, SET_CITY_BUILDING);
    return ReadField(p, set_city_building::kObject, &out->object) && ReadField(p, set_city_building::kType, &out->type) &&
           ReadField(p, set_city_building::kLevel, &out->level) && ReadField(p, set_city_building::kPayer, &out->payer) &&
           ReadField(p, set_city_building::kFaith, &out->faith);
}

int SendAddBuilding(Game& game, int32_t x, int32_t y, const BuildingBlock& block) {
    return Post(game, Encode(AddBuildingMessage{x, y, block}));
}

int SendDestroyBuilding(Game& game, int32_t building) { return Post(game, EncodeDestroyBuilding(building)); }

int SendSetBuildingData(Game& game, int32_t building, int32_t data_id, ScriptObject value) {
    return Post(game, Encode(SetBuildingDataMessage{building, data_id, value}));
}

int SendSetCityBuilding(Game& game, const SetCityBuildingMessage& m) { return Post(game, Encode(m)); }

void ApplyDestroyBuilding(Game& game, int32_t id) {
    Building* b = id >= 0 ? game.FindBuilding(id, kFindSprite) : nullptr;
    if (!b) return;
    LeaveBuilding(game, *b);
    b->experience = 0;
    b->block.research_line = -1;
    b->block.research = 0;
    game.RemoveSprite(b);
}

void ApplySetBuildingData(Game& game, const SetBuildingDataMessage& m) {
    Building* b = m.building >= 0 ? game.FindBuilding(m.building, kFindSprite) : nullptr;
    App* app = game.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (!b || !in) return;
    in->Push(m.value);
    if (!SetBuildingData(*in, *b, m.data_id)) in->RaiseError("Invalid data_id");
}

void ApplySetCityBuilding(Game& game, const SetCityBuildingMessage& m) {
    if (City* city = m.object >= 0 ? game.FindCity(m.object, kFindSprite) : nullptr) {
        // A new keep raises the four inner buildings with it, free of cost.
        if (!city->SetBuildingLevel(m.type, m.level, m.payer) || m.type != kKeepSlot) return;
        for (int32_t t = 1; t <= 4; ++t) city->SetBuildingLevel(t, m.level, -1);
        return;
    }
    Building* b = m.object >= 0 ? game.FindBuilding(m.object, kFindSprite) : nullptr;
    if (!b) return;
    App* app = game.app();
    City* parent = b->block.parent >= 0 ? game.FindCity(b->block.parent, kFindSprite) : nullptr;
    const ScriptObject destroyed = game.CallbackSlots[4];  // buildingdestroyedcallback
    if (m.level == 0 && parent && app && parent->owner == app->LocalSelection().player &&
        parent->owner != b->block.owner && b->block.level > 0 && app->interpreter && !destroyed.is_null()) {
        app->interpreter->PushInt(b->id);
        app->interpreter->Execute(destroyed);
        b = game.FindBuilding(m.object, kFindSprite);
        if (!b) return;
    }
    b->SetBuildingLevel(m.type, m.level, m.payer, m.faith, true);
}

}  // namespace qorse
