#pragma once
// The cities' game messages: a capitol added, a unit bought at a building, a slot's initiates,
// a building field, a city destroyed, a regent installed, a city field and a city's name set
// on every computer at the same tick.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"
#include "script/object.h"

namespace qorse {

class App;
class Game;

struct AddCapitolMessage {
    int32_t x = 0, y = 0, race = 0, faith = 0;
    bool operator==(const AddCapitolMessage&) const = default;
};
struct BuyUnitMessage {
    int32_t building = -1, unit_type = 0, hire = 0, location = -1;  // hire: 0 train, 1 hire
    bool operator==(const BuyUnitMessage&) const = default;
};
struct SetCityInitiatesMessage {
    int32_t city = -1, type = 0, count = 0;  // type: building slot 0..8
    bool operator==(const SetCityInitiatesMessage&) const = default;
};
struct SetCityBuildingDataMessage {
    int32_t object = -1, field = 0, value = 0;  // object: a city or a building
    bool operator==(const SetCityBuildingDataMessage&) const = default;
};
struct DestroyCityMessage {
    int32_t city = -1;
    bool operator==(const DestroyCityMessage&) const = default;
};
struct InstallRegentMessage {
    int32_t city = -1, army = -1;
    bool operator==(const InstallRegentMessage&) const = default;
};
struct SetCityDataMessage {
    int32_t city = -1, player = 0, data_id = 0;  // player: for CITY_LOYALTY
    ScriptObject value{};
    bool operator==(const SetCityDataMessage&) const = default;
};
struct SetCityNameMessage {
    int32_t city = -1;
    std::string name;  // at most 30 characters travel
    bool operator==(const SetCityNameMessage&) const = default;
};

// The messages' fields, in payload order.
inline constexpr auto kAddCapitolWire =
    Wire<AddCapitolMessage>(ADD_CAPITOL, Int32<&AddCapitolMessage::x>("x"), Int32<&AddCapitolMessage::y>("y"),
                            Int32<&AddCapitolMessage::race>("race"), Int32<&AddCapitolMessage::faith>("faith"));
inline constexpr auto kBuyUnitWire =
    Wire<BuyUnitMessage>(BUY_UNIT, Int32<&BuyUnitMessage::building>("building id"),
                         Int32<&BuyUnitMessage::unit_type>("unit type"), Int32<&BuyUnitMessage::hire>("hire flag"),
                         Int32<&BuyUnitMessage::location>("location"));
inline constexpr auto kSetCityInitiatesWire = Wire<SetCityInitiatesMessage>(
    SET_CITY_INITIATES, Int32<&SetCityInitiatesMessage::city>("city id"),
    Int32<&SetCityInitiatesMessage::type>("building type"), Int32<&SetCityInitiatesMessage::count>("count"));
inline constexpr auto kSetCityBuildingDataWire = Wire<SetCityBuildingDataMessage>(
    SET_CITY_BUILDING_DATA, Int32<&SetCityBuildingDataMessage::object>("id"),
    Int32<&SetCityBuildingDataMessage::field>("field"), Int32<&SetCityBuildingDataMessage::value>("value"));
inline constexpr auto kDestroyCityWire =
    Wire<DestroyCityMessage>(DESTROY_CITY, Int32<&DestroyCityMessage::city>("city id"));
inline constexpr auto kInstallRegentWire =
    Wire<InstallRegentMessage>(INSTALL_REGENT, Int32<&InstallRegentMessage::city>("city id"),
                               Int32<&InstallRegentMessage::army>("army id"), Unread<InstallRegentMessage>("not read"));
inline constexpr auto kSetCityDataWire = Wire<SetCityDataMessage>(
    SET_CITY_DATA, Int32<&SetCityDataMessage::city>("city id"), Int32<&SetCityDataMessage::player>("player"),
    Int32<&SetCityDataMessage::data_id>("data id"), Object<&SetCityDataMessage::value>("tag word", "value word"));
// The last byte of the name always stays 0.
inline constexpr auto kSetCityNameWire =
    Wire<SetCityNameMessage>(SET_CITY_NAME, Int32<&SetCityNameMessage::city>("city id"),
                             Text<&SetCityNameMessage::name, 31, 30>("name"));

GameMessage Encode(const AddCapitolMessage& m);
GameMessage Encode(const BuyUnitMessage& m);
GameMessage Encode(const SetCityInitiatesMessage& m);
GameMessage Encode(const SetCityBuildingDataMessage& m);
GameMessage Encode(const InstallRegentMessage& m);
GameMessage Encode(const SetCityDataMessage& m);
GameMessage Encode(const SetCityNameMessage& m);
GameMessage EncodeDestroyCity(int32_t city);
// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, AddCapitolMessage* out);
bool Decode(MessageView msg, BuyUnitMessage* out);
bool Decode(MessageView msg, SetCityInitiatesMessage* out);
bool Decode(MessageView msg, SetCityBuildingDataMessage* out);
bool Decode(MessageView msg, InstallRegentMessage* out);
bool Decode(MessageView msg, SetCityDataMessage* out);
bool Decode(MessageView msg, SetCityNameMessage* out);
bool DecodeDestroyCity(MessageView msg, int32_t* city);

// Post the message; 0 when there is no App to post through.
int SendBuyUnit(App* app, const BuyUnitMessage& m);
int SendSetCityInitiates(App* app, const SetCityInitiatesMessage& m);
int SendSetCityBuildingData(App* app, const SetCityBuildingDataMessage& m);
int SendDestroyCity(App* app, int32_t city);
int SendSetCityData(App* app, const SetCityDataMessage& m);
int SendSetCityName(App* app, int32_t city, std::string_view name);

// What the handlers do. ApplyBuyUnit: 0 when the purchase was refused (nothing charged).
int ApplyBuyUnit(Game& game, const BuyUnitMessage& m);
void ApplySetCityData(Game& game, const SetCityDataMessage& m);

std::span<const MessageHandlerEntry<Game>> CityMessageHandlers();

}  // namespace qorse
