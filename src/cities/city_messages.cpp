// ADD_CAPITOL, BUY_UNIT, SET_CITY_INITIATES, SET_CITY_BUILDING_DATA, DESTROY_CITY,
// INSTALL_REGENT, SET_CITY_DATA and SET_CITY_NAME: encoding, decoding and the handlers that
// every computer runs at the same tick. A field that comes from a peer is checked before it
// indexes or names anything; a message that fails a check changes nothing on any computer.

#include "cities/city_messages.h"

#include <algorithm>
#include <array>

#include "app/app.h"
#include "armies/army_kinds.h"
#include "cities/building.h"
#include "cities/city.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Turns city orders into messages and applies them when they arrive. The Send functions only
// encode and post, so nothing in the city changes until a handler from the table at the end of the
// namespace runs. A handler decodes the payload, looks its ids up again in the current game and
// then acts through the city, the building or one of the Apply functions. Buying a unit is the
// long path: it finds a place, creates the unit, charges the player's stocks and the initiates,
// and ends with the script hook.
int Post(App* app, GameMessage msg) { return app && app->PostGameMessage(msg) != 0 ? 1 : 0; }

// Negative ids are turned away before the lookup, so callers only have to test for null.
City* CityById(Game& game, int32_t id) { return id >= 0 ? game.FindCity(id, kFindSprite) : nullptr; }

// Takes `n` initiates from the keep slots of the player's cities in sprite-list order, none
// below zero; what cannot be had is forgiven.
void SpendInitiates(Game& game, int32_t player, int32_t n) {
    Map* map = game.GetMap();
    if (!map || n <= 0) return;
    SpriteList& list = map->sprites;
    // The walk stops as soon as the debt is paid, so cities late in the list are touched only when
    // earlier ones fall short.
    for (int32_t c = list.NextIdOfType(-1, kSpriteCity); c >= 0 && n > 0; c = list.NextIdOfType(c, kSpriteCity)) {
        City* city = game.FindCity(c, kFindSprite);
        if (!city || city->owner != player) continue;
        int32_t& keep = city->buildings[kKeepSlot].initiates;
        // With 5 initiates in the keep and 8 owed, 5 are taken, the keep drops to 0 and 3 are
        // carried to the next city. A keep at or below zero gives nothing and stays as it is.
        const int32_t taken = std::clamp(keep, 0, n);
        keep -= taken;
        n -= taken;
    }
}

// Where a bought unit goes: the place beside a structure, or the nearest empty admissible
// location when the unit cannot stand or join there.
int32_t PlaceForUnit(Game& game, Map& map, int32_t owner, int32_t unit_type, uint32_t hire, int32_t from) {
    UnitTypeFacts facts;
    ArmiesPart* armies = game.armies();
    if (!armies || !armies->GetUnitType(unit_type, &facts)) return from;
    int32_t place = from;
    // A structure's own location is left by one step along both axes: on a map 100 wide, location
    // 205 is (5, 2) and becomes (6, 3).
    if (map.HasStructureAt(place))
        place = map.LocationIndex(place % map.Width() + 1, place / map.Width() + 1);
    // A unit that moves only on water goes to the search even when the place admits it; others go
    // there when the terrain shares no movement class with them.
    bool elsewhere = (map.MovementClasses(place) & facts.movement) == 0 || facts.movement == kMoveWater;
    if (!elsewhere) {
        // An army already standing there must be able to take the unit in. This is tested with a
        // temporary army of the same owner that holds just such a unit, so the real army is not
        // changed by the question.
        if (Army* there = map.ArmyAt(place)) {
            Army probe(owner);
            probe.Adopt(&game);
            Unit unit;
            if (unit.InitFromType(probe.MakeUnitContext(kArmyWrittenVersion), unit_type, hire) &&
                probe.AddUnit(unit) >= 0) {
                elsewhere = !probe.CanMergeWith(there);
            } else {
                // The unit did not get into the temporary army, so it is released here, and the
                // place counts as unusable.
                unit.Destroy();
                elsewhere = true;
            }
        }
    }
    if (!elsewhere) return place;
    // The search starts from the original location, not from the shifted one. When it finds
    // nothing the original location is returned, so the caller has a location to try in either
    // case.
    const int32_t found = map.FindEmptyLocation(from, facts.movement);
    return found >= 0 ? found : from;
}

bool msg_AddCapitol(Game& game, MessageView msg) {
    AddCapitolMessage m;
    if (!Decode(msg, &m)) return false;
    if (World* world = WorldOf(game)) AddCapitol(*world, m.x, m.y, m.race, m.faith);
    return true;
}

bool msg_BuyUnit(Game& game, MessageView msg) {
    BuyUnitMessage m;
    if (!Decode(msg, &m)) return false;
    // A building that is gone by the time the message runs is an ordinary case, not a malformed
    // message, hence true.
    Building* b = m.building >= 0 ? game.FindBuilding(m.building, kFindSprite) : nullptr;
    if (!b) return true;
    Map* map = game.GetMap();
    ArmiesPart* armies = game.armies();
    // Without the armies part the count is -1, so the range check below refuses any unit type.
    const int32_t types = armies ? armies->UnitTypeCount() : -1;
    if (!map || !game.GetPlayer(b->block.owner) || (m.hire != 0 && m.hire != 1) || m.unit_type < 0 ||
        m.unit_type >= types || (m.location != -1 && !map->ValidLocation(m.location)))
        return false;
    // Set once the message passes its checks, even if the purchase itself is then refused.
    game.ActionThisTick = 1;
    ApplyBuyUnit(game, m);
    return true;
}

bool msg_SetCityInitiates(Game& game, MessageView msg) {
    SetCityInitiatesMessage m;
    if (!Decode(msg, &m)) return false;
    City* city = CityById(game, m.city);
    // A missing city counts as handled; for a city that exists, a type outside the slots makes the
    // result false.
    return !city || city->SetInitiates(m.type, m.count);
}

bool msg_SetCityBuildingData(Game& game, MessageView msg) {
    SetCityBuildingDataMessage m;
    if (!Decode(msg, &m)) return false;
    // A city's slots are not changed by this message.
    if (Building* b = m.object >= 0 ? game.FindBuilding(m.object, kFindSprite) : nullptr) b->SetSlotField(m.field, m.value);
    return true;
}

bool msg_DestroyCity(Game& game, MessageView msg) {
    int32_t id;
    if (!DecodeDestroyCity(msg, &id)) return false;
    if (City* city = CityById(game, id)) game.RemoveSprite(city);
    return true;
}

bool msg_InstallRegent(Game& game, MessageView msg) {
    InstallRegentMessage m;
    if (!Decode(msg, &m)) return false;
    City* city = CityById(game, m.city);
    Army* army = m.army >= 0 ? game.FindArmy(m.army, kFindSpriteArmy) : nullptr;
    // Passing false keeps the city with its present owner while the army becomes, or joins, the
    // garrison.
    if (city && army) OccupyCity(*WorldOf(game), *city, *army, false);
    return true;
}

bool msg_SetCityData(Game& game, MessageView msg) {
    SetCityDataMessage m;
    if (!Decode(msg, &m)) return false;
    // Only plain numbers travel: a handle means something in its sender's process only.
    const uint32_t t = m.value.type();
    if (t != kNull && t != kInteger && t != kFixed && t != kReal) return false;
    ApplySetCityData(game, m);
    return true;
}

bool msg_SetCityName(Game& game, MessageView msg) {
    SetCityNameMessage m;
    if (!Decode(msg, &m)) return false;
    if (City* city = CityById(game, m.city)) city->SetName(m.name);
    return true;
}

// Pairs each message type with its handler; a new city message needs an entry here as well as its
// wire description.
constexpr std::array<MessageHandlerEntry<Game>, 8> kCityMessageHandlers = {{
    {ADD_CAPITOL, msg_AddCapitol},
    {BUY_UNIT, msg_BuyUnit},
    {SET_CITY_INITIATES, msg_SetCityInitiates},
    {SET_CITY_BUILDING_DATA, msg_SetCityBuildingData},
    {DESTROY_CITY, msg_DestroyCity},
    {INSTALL_REGENT, msg_InstallRegent},
    {SET_CITY_DATA, msg_SetCityData},
    {SET_CITY_NAME, msg_SetCityName},
}};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const MessageHandlerEntry<Game>> CityMessageHandlers() { return kCityMessageHandlers; }

// The purchase is decided whole before anything is charged: a unit that the rule no longer
// allows (a second purchase in the same tick, a changed stock) costs nothing and is not made.
int ApplyBuyUnit(Game& game, const BuyUnitMessage& m) {
    Building* b = m.building >= 0 ? game.FindBuilding(m.building, kFindSprite) : nullptr;
    Map* map = game.GetMap();
    if (!b || !map) return 0;
    // The owner is read before the cost hook runs, because the building may not be there
    // afterwards.
    const int32_t owner = b->block.owner;
    std::array<int32_t, 5> cost{};
    if (!b->CanTrainOrHire(m.unit_type, m.hire, &cost, 1)) return 0;
    b = game.FindBuilding(m.building, kFindSprite);  // the cost hook may have removed it
    Player* p = game.GetPlayer(owner);
    if (!b || !p) return 0;
    const int32_t from = m.location >= 0 ? m.location : b->location;
    const int32_t place = PlaceForUnit(game, *map, owner, m.unit_type, static_cast<uint32_t>(m.hire), from);
    int32_t army_id = -1, unit_index = -1;
    // The unit is created before any stock is touched, so a refusal here leaves the player
    // uncharged. The ids it fills in are needed for the mercenary flag and the script hook.
    if (!game.AddUnit(place % map->Width(), place / map->Width(), owner, m.unit_type, -1, &army_id, &unit_index))
        return 0;
    if (m.hire)
        if (Army* army = game.FindArmy(army_id, kFindSpriteArmy))
            if (Unit* u = army->UnitAt(unit_index)) u->flags |= kUnitMercenary;
    p->stocks[kGold] -= cost[kGold];
    p->stocks[kFood] -= cost[kFood];
    p->stocks[kCrystals] -= cost[kCrystals];
    p->flags |= kPlayerPredictionStale;
    // The cost carries 8 fraction bits while slots hold whole initiates: 768 gives 3, and 800 also
    // gives 3.
    const int32_t initiates = cost[kInitiates] >> 8;
    // The city that owns the building pays first, and the player's other cities cover the rest.
    // With 2 in the keep and 5 due, the keep goes to -3, is set back to 0, and 3 are sought
    // elsewhere.
    if (City* city = b->GetOwningCity()) {
        int32_t& keep = city->buildings[kKeepSlot].initiates;
        keep -= initiates;
        if (keep < 0) {
            const int32_t rest = -keep;
            keep = 0;
            SpendInitiates(game, owner, rest);
        }
    } else {
        // A building without an owning city has no keep of its own to draw on, so the whole sum
        // comes from the player's cities in list order.
        SpendInitiates(game, owner, initiates);
    }
    // The hook runs last, when the unit exists and has been paid for. It finds the unit index on
    // top of the stack, with the army id and the building id beneath it.
    App* app = game.app();
    if (game.NewUnitProc.is_proc() && app && app->interpreter) {
        app->interpreter->PushInt(m.building);
        app->interpreter->PushInt(army_id);
        app->interpreter->PushInt(unit_index);
        app->interpreter->Execute(game.NewUnitProc);
    }
    game.RedrawRequest = 1;
    return 1;
}

void ApplySetCityData(Game& game, const SetCityDataMessage& m) {
    City* city = CityById(game, m.city);
    App* app = game.app();
    if (!city || !app || !app->interpreter) return;
    // SetCityData pops this value whether it stores or rejects it, so the stack is left balanced.
    // The interpreter is checked first for that reason.
    app->interpreter->Push(m.value);
    SetCityData(*app->interpreter, *city, m.player, m.data_id);
}

// Encoding and decoding share one wire description per message, so the field order cannot drift
// apart between the two.
GameMessage Encode(const AddCapitolMessage& m) { return EncodeWire(kAddCapitolWire, m); }
GameMessage Encode(const BuyUnitMessage& m) { return EncodeWire(kBuyUnitWire, m); }
GameMessage Encode(const SetCityInitiatesMessage& m) { return EncodeWire(kSetCityInitiatesWire, m); }
GameMessage Encode(const SetCityBuildingDataMessage& m) { return EncodeWire(kSetCityBuildingDataWire, m); }
GameMessage Encode(const InstallRegentMessage& m) { return EncodeWire(kInstallRegentWire, m); }
GameMessage Encode(const SetCityDataMessage& m) { return EncodeWire(kSetCityDataWire, m); }
GameMessage Encode(const SetCityNameMessage& m) { return EncodeWire(kSetCityNameWire, m); }
GameMessage EncodeDestroyCity(int32_t city) { return EncodeWire(kDestroyCityWire, DestroyCityMessage{city}); }

bool Decode(MessageView msg, AddCapitolMessage* out) { return DecodeWire(kAddCapitolWire, msg, out); }
bool Decode(MessageView msg, BuyUnitMessage* out) { return DecodeWire(kBuyUnitWire, msg, out); }
bool Decode(MessageView msg, SetCityInitiatesMessage* out) { return DecodeWire(kSetCityInitiatesWire, msg, out); }
bool Decode(MessageView msg, SetCityBuildingDataMessage* out) {
    return DecodeWire(kSetCityBuildingDataWire, msg, out);
}
bool Decode(MessageView msg, InstallRegentMessage* out) { return DecodeWire(kInstallRegentWire, msg, out); }
bool Decode(MessageView msg, SetCityDataMessage* out) { return DecodeWire(kSetCityDataWire, msg, out); }
bool Decode(MessageView msg, SetCityNameMessage* out) { return DecodeWire(kSetCityNameWire, msg, out); }
bool DecodeDestroyCity(MessageView msg, int32_t* city) {
    DestroyCityMessage m{*city};
    if (!DecodeWire(kDestroyCityWire, msg, &m)) return false;
    *city = m.city;
    return true;
}

int SendBuyUnit(App* app, const BuyUnitMessage& m) { return Post(app, Encode(m)); }
int SendSetCityInitiates(App* app, const SetCityInitiatesMessage& m) { return Post(app, Encode(m)); }
int SendSetCityBuildingData(App* app, const SetCityBuildingDataMessage& m) { return Post(app, Encode(m)); }
int SendDestroyCity(App* app, int32_t city) { return Post(app, EncodeDestroyCity(city)); }
int SendSetCityData(App* app, const SetCityDataMessage& m) { return Post(app, Encode(m)); }
// The name is copied into the message, so the caller's text need not outlive the call. Up to 30
// characters travel, but the city keeps at most 29.
int SendSetCityName(App* app, int32_t city, std::string_view name) {
    return Post(app, Encode(SetCityNameMessage{city, std::string(name)}));
}

}  // namespace qorse
