#pragma once
// The buildings' game messages: ADD_BUILDING and DESTROY_BUILDING (placement),
// SET_BUILDING_DATA (a data id set on every computer) and SET_CITY_BUILDING (a level change
// of a building, of a city's slot, or a temple raised on its terrain sprite).

#include <cstdint>
#include <span>

#include "cities/building_block.h"
#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"
#include "script/object.h"

namespace qorse {

class App;
class Game;
class World;

struct AddBuildingMessage {
    int32_t x = 0;
    int32_t y = 0;
    BuildingBlock block;
    bool operator==(const AddBuildingMessage&) const = default;
};

struct SetBuildingDataMessage {
    int32_t building = -1;
    int32_t data_id = 0;
    ScriptObject value{};
    bool operator==(const SetBuildingDataMessage&) const = default;
};

struct SetCityBuildingMessage {
    int32_t object = -1;  // a city, building or terrain sprite
    int32_t type = 0;
    int32_t level = 0;
    int32_t payer = -1;  // -1: free
    int32_t faith = -1;  // -1: the building's own
    bool operator==(const SetCityBuildingMessage&) const = default;
};

struct DestroyBuildingMessage {
    int32_t building = -1;
    bool operator==(const DestroyBuildingMessage&) const = default;
};

// The messages' fields, in payload order.
inline constexpr auto kAddBuildingWire =
    Wire<AddBuildingMessage>(ADD_BUILDING, Int32<&AddBuildingMessage::x>("x"), Int32<&AddBuildingMessage::y>("y"),
                             Record<&AddBuildingMessage::block, kBuildingBlockSize>("building block"));
inline constexpr auto kDestroyBuildingWire =
    Wire<DestroyBuildingMessage>(DESTROY_BUILDING, Int32<&DestroyBuildingMessage::building>("building id"));
inline constexpr auto kSetBuildingDataWire = Wire<SetBuildingDataMessage>(
    SET_BUILDING_DATA, Int32<&SetBuildingDataMessage::building>("building id"),
    Int32<&SetBuildingDataMessage::data_id>("data id"), Object<&SetBuildingDataMessage::value>("tag word", "value word"));
inline constexpr auto kSetCityBuildingWire = Wire<SetCityBuildingMessage>(
    SET_CITY_BUILDING, Int32<&SetCityBuildingMessage::object>("id"), Int32<&SetCityBuildingMessage::type>("building type"),
    Int32<&SetCityBuildingMessage::level>("level"), Int32<&SetCityBuildingMessage::payer>("payer"),
    Int32<&SetCityBuildingMessage::faith>("faith"));

GameMessage Encode(const AddBuildingMessage& m);
GameMessage Encode(const SetBuildingDataMessage& m);
GameMessage Encode(const SetCityBuildingMessage& m);
GameMessage EncodeDestroyBuilding(int32_t building);
// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, AddBuildingMessage* out);
bool Decode(MessageView msg, SetBuildingDataMessage* out);
bool Decode(MessageView msg, SetCityBuildingMessage* out);
bool DecodeDestroyBuilding(MessageView msg, int32_t* building);

// Post the message; 0 when there is no App to post through.
int SendAddBuilding(App* app, int32_t x, int32_t y, const BuildingBlock& block);
int SendDestroyBuilding(App* app, int32_t building);
int SendSetBuildingData(App* app, int32_t building, int32_t data_id, ScriptObject value);
int SendSetCityBuilding(App* app, const SetCityBuildingMessage& m);

// What the handlers do, for the operators that act at once on one computer.
void ApplyDestroyBuilding(World& world, int32_t building);
void ApplySetBuildingData(World& world, const SetBuildingDataMessage& m);
void ApplySetCityBuilding(World& world, const SetCityBuildingMessage& m);

std::span<const MessageHandlerEntry<Game>> BuildingMessageHandlers();

}  // namespace qorse
