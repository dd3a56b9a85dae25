// The city operators: its data ids and their networked set, its building levels and
// initiates, the capitol, the regent, the hooks, and the enumerations of what it could build
// and what it holds. Operators without the `n` prefix act at once on this computer; the
// others post a message that every computer applies.

#include "cities/city_operators.h"

#include <algorithm>

#include "cities/building_messages.h"
#include "cities/building_operator_support.h"
#include "cities/city_messages.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/terrain_sprite.h"

namespace qorse {

namespace {

using namespace building_operators;

// Lets scripts read and change cities, either at once or by posting a message through the host. An
// operator takes its operands from the top of the stack down, resolves the city or building id,
// reports a missing object to the interpreter, and then calls the city or sends the message.
// GetCityData and SetCityData hold the mapping from data ids to fields, so the operators only find
// the city for them. The direct and the networked form of an operator can differ in which ids they
// accept.
constexpr int32_t kCityLoyalty = 0;
constexpr int32_t kCityRace = 3;
constexpr int32_t kCityFaith = 6;
// Readable through GetCityData but not settable: SetCityData does not count it among the known ids
// and raises its invalid data id error.
constexpr int32_t kCityLevel = 7;
constexpr int32_t kCityName = 8;
constexpr int32_t kCityLocation = 10;
constexpr int32_t kCitySightRadius = 11;

// The plain integer fields by data id; null for the others.
int32_t* IntField(City& c, int32_t data_id) {
    // Returns the address of the field, so that one table serves both reading and writing. Ids
    // answered with null, such as loyalty, level, name and location, need handling of their own in
    // GetCityData and SetCityData.
    switch (data_id) {
        case 1: return &c.owner;
        case 2: return &c.affection;
        case 3: return &c.race;
        case 4: return &c.health;
        case 5: return &c.morale;
        case 6: return &c.faith;
        case kCitySightRadius: return &c.sight_radius;
        default: return nullptr;
    }
}

bool ValidPlayerIndex(int32_t p) { return p >= 0 && p < kPlayerCount; }

}  // namespace

// Leaves one value on the stack on every path: the failing ones raise the error and then push 0,
// so a script that goes on finds the result it expects. The player matters only for loyalty, which
// is kept per player.
void GetCityData(Interpreter& in, City& c, int32_t player, int32_t data_id) {
    if (data_id == kCityLoyalty) {
        if (!ValidPlayerIndex(player)) {
            in.RaiseError("getcitydata - invalid player reference");
            in.PushInt(0);
            return;
        }
        in.PushInt(c.loyalty[static_cast<size_t>(player)]);
    } else if (int32_t* f = IntField(c, data_id)) {
        in.PushInt(*f);
    } else if (data_id == kCityLevel) {
        // The city's level is not a field of its own but the level of the building in the keep
        // slot.
        in.PushInt(c.buildings[kKeepSlot].level);
    } else if (data_id == kCityName) {
        // A copy: the city may go while the script still holds the string, and the name
        // changes only through the setters.
        in.Push(in.NewStringFrom(c.Name()));
    } else if (data_id == kCityLocation) {
        in.PushInt(c.location);
    } else {
        in.RaiseError("getcitydata - invalid data id");
        in.PushInt(0);
    }
}

// Takes the value off the stack itself, so the caller must leave it on top. The id and the player
// are checked before the number is converted, so an unknown id is reported as such even when the
// value also has the wrong type.
void SetCityData(Interpreter& in, City& c, int32_t player, int32_t data_id) {
    const ScriptObject value = in.Pop();
    // The name is handled first because it is the one field that takes a string; the number
    // conversion further down would refuse it.
    if (data_id == kCityName) {
        if (value.type() != kString) {
            in.RaiseCode(kErrInvalidType);
            return;
        }
        if (!in.GetString(value)) {
            in.RaiseError("setcitydata - no string");
            return;
        }
        c.SetName(in.StringText(value));
        return;
    }
    // IntField is asked here as a test, which guarantees that the last branch below does not write
    // through a null pointer. A new data id needs a place in this condition as well as a branch.
    const bool known = data_id == kCityLoyalty || IntField(c, data_id) || data_id == kCityLocation;
    if (!known) {
        in.RaiseError("setcitydata - invalid data id");
        return;
    }
    if (data_id == kCityLoyalty && !ValidPlayerIndex(player)) {
        in.RaiseError("setcitydata - invalid player reference");
        return;
    }
    int32_t v = 0;
    if (!CoerceNumber(value, &v, nullptr, nullptr)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    if (data_id == kCityLoyalty) {
        c.loyalty[static_cast<size_t>(player)] = v;
    } else if (data_id == kCityLocation) {
        // The chain the city is linked into must agree with its location.
        Map* map = c.GetMap();
        // MoveSprite is given the old and the new location instead of the field being written
        // here. A location off the map, or a city without a map, leaves the city where it is and
        // raises nothing.
        if (map && map->ValidLocation(v)) map->MoveSprite(&c, c.location, v);
    } else {
        *IntField(c, data_id) = v;
        // These two fields call for the city's picture to be brought up to date; the other integer
        // fields are just stored.
        if (data_id == kCityRace || data_id == kCityFaith) c.UpdateGraphics();
    }
}

namespace {

// A city id as a message carries it: TURN_CITY becomes the current city's own id.
int32_t MessageCityId(Interpreter& in, int32_t id) {
    // The current city is resolved before the message is posted, so that the message names a fixed
    // city. With no current city the id becomes -1; other ids pass through unchecked.
    if (id != kTurnObjectId) return id;
    City* c = CityOf(in, id);
    return c ? c->id : -1;
}

// city player data_id -> value
void op_getcitydata(Interpreter& in) {
    int32_t id, player, data_id;
    if (!PopInts(in, id, player, data_id)) return;
    City* c = CityOf(in, id);
    if (!c) {
        in.RaiseError("getcitydata - no city");
        in.PushInt(0);
        return;
    }
    GetCityData(in, *c, player, data_id);
}

// city player data_id value ->
void op_setcitydata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id, player, data_id;
    // The null test comes after the integers are popped, so a null value still uses up all four
    // operands before the operator returns without a change.
    if (!PopInts(in, id, player, data_id) || value.is_null()) return;
    City* c = FoundOrRaise(in, CityOf(in, id), "no city");
    if (!c) return;
    // SetCityData pops its value from the stack, so the value taken off above to reach the
    // integers goes back on.
    in.Push(value);
    SetCityData(in, *c, player, data_id);
}

// city player data_id value ->
void op_nsetcitydata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id, player, data_id;
    if (!PopInts(in, id, player, data_id) || value.is_null()) return;
    // Unlike setcitybuilding, which translates TURN_CITY into the city's own id, this operator
    // refuses it with an error.
    if (id == kTurnObjectId) {
        in.RaiseError("Can't use TURN_CITY for network message");
        return;
    }
    if (!HostOf(in)) return;
    const uint32_t t = value.type();
    // A name travels in a message of its own, as text instead of a script object. The player
    // operand plays no part in it.
    if (t == kString && data_id == kCityName) {
        SendSetCityName(HostOf(in), id, in.StringText(value));
        return;
    }
    if (t >= kArray && t <= kOperator) return;  // a handle of this process only
    SendSetCityData(HostOf(in), SetCityDataMessage{id, player, data_id, value});
}

// x y race faith ->
void op_addcapitol(Interpreter& in) {
    int32_t x, y, race, faith;
    if (!PopInts(in, x, y, race, faith)) return;
    if (World* world = WorldOf(in)) AddCapitol(*world, x, y, race, faith);
}

// city type level ->
void op_setcitybuilding(Interpreter& in) {
    int32_t id, type, level;
    if (!PopInts(in, id, type, level)) return;
    SendSetCityBuilding(HostOf(in), SetCityBuildingMessage{MessageCityId(in, id), type, level, -1, -1});
}

// city type -> level
void op_getcitybuilding(Interpreter& in) {
    int32_t id, type;
    if (!PopInts(in, id, type)) return;
    // Nothing is pushed when the city is missing; the error is the only outcome.
    if (City* c = FoundOrRaise(in, CityOf(in, id), "No city with that id")) in.PushInt(c->GetBuildingLevel(type));
}

// city-or-building field value ->
void op_setcitybuildingdata(Interpreter& in) {
    int32_t id, field, value;
    if (!PopInts(in, id, field, value)) return;
    int32_t object = -1;
    // The id may name a city or a building. The helper puts the resolved id into object, and that
    // id, not the operand, goes into the message.
    if (!CityOrBuildingId(in, id, "No building or city", &object)) return;
    SendSetCityBuildingData(HostOf(in), SetCityBuildingDataMessage{object, field, value});
}

// city ->
void op_destroycity(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    if (City* c = FoundOrRaise(in, SpriteCity(in, id), "No city with that id")) SendDestroyCity(HostOf(in), c->id);
}

// city army ->
void op_installregent(Interpreter& in) {
    int32_t army_id;
    if (!PopInts(in, army_id)) return;
    // The city is popped before the army is checked, so both operands are gone from the stack even
    // when the army is missing and the error is raised.
    City* c = PopCity(in);
    World* world = WorldOf(in);
    Army* army = world ? world->FindArmy(army_id, kFindSpriteArmy) : nullptr;
    if (!army) {
        in.RaiseError("no army");
        return;
    }
    // An army was found, which means that the world pointer is not null here. Without a city
    // nothing is occupied.
    if (c) OccupyCity(*world, *c, *army, false);
}

// city -> count
void op_getnewinitiates(Interpreter& in) {
    if (City* c = PopCity(in)) in.PushInt(c->GetNewInitiates());
}

// city count ->
void op_setnewinitiates(Interpreter& in) {
    int32_t n;
    if (!PopInts(in, n)) return;
    if (City* c = PopCity(in)) c->SetNewInitiates(n);
}

// city ->
void op_donewithnewinitiates(Interpreter& in) {
    if (City* c = PopCity(in)) c->ClearNewInitiates();
}

// city type -> count
void op_getcityinitiates(Interpreter& in) {
    int32_t id, type;
    if (!PopInts(in, id, type)) return;
    City* c = FoundOrRaise(in, CityOf(in, id), "city doesn't exist in getcityinitiates");
    int32_t n = 0;
    if (!c) return;
    // The type is checked by GetInitiates itself, which returns false for one it does not accept;
    // in that case no count is pushed.
    if (!c->GetInitiates(type, &n)) {
        in.RaiseError("Invalid building type");
        return;
    }
    in.PushInt(n);
}

// city type count ->
template <bool Networked>
void op_setcityinitiates(Interpreter& in) {
    int32_t id, type, n;
    if (!PopInts(in, id, type, n)) return;
    City* c = FoundOrRaise(in, CityOf(in, id),
                           Networked ? "city doesn't exist in nsetcityinitiates" : "city doesn't exist in setcityinitiates");
    if (!c) return;
    // The slot is checked before either form goes on, so a bad type is reported to the calling
    // script and is not sent out in a message. Valid types run from 0 to kBuildingSlots - 1.
    if (type < 0 || type >= kBuildingSlots) {
        in.RaiseError("Invalid building type");
        return;
    }
    if (Networked) {
        // The found city's own id is sent instead of the operand, so TURN_CITY works in the
        // networked form too.
        SendSetCityInitiates(HostOf(in), SetCityInitiatesMessage{c->id, type, n});
    } else {
        c->SetInitiates(type, n);
    }
}

// proc ->
void op_setnewunitproc(Interpreter& in) {
    ScriptObject proc = in.Pop();
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        // A wrong operand also clears the hook: after the error the null object is stored in place
        // of the earlier procedure.
        proc = ScriptObject{};
    }
    if (GameState* state = GameStateOf(in)) state->NewUnitProc = proc;
}

// -> proc
void op_getnewunitproc(Interpreter& in) {
    GameState* state = GameStateOf(in);
    // Pushes a null object when there is no game state, so the script gets a result either way.
    in.Push(state ? state->NewUnitProc : ScriptObject{});
}

// object ->
void op_setcitybartervalueproc(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (CitiesState* cities = CitiesOf(WorldOf(in))) cities->city_barter_proc = proc;
}

// city-or-building proc ->
void op_enumpossiblebuildings(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t id;
    if (!PopInts(in, id)) return;
    // The id is tried as a city first, and the building lookup runs only when that fails. The
    // object is checked before the procedure, so a bad id is the error reported when both are
    // wrong.
    City* c = CityOf(in, id);
    Building* b = c ? nullptr : FindAny(in, id);
    if (!c && !b) {
        in.RaiseError("not a city or building");
        return;
    }
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    if (c) {
        c->EnumPossibleBuildings(proc);
    } else {
        b->EnumPossibleBuildings(proc);
    }
}

// city-or-building proc ->
void op_enumchildbuildings(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t id;
    if (!PopInts(in, id)) return;
    int32_t parent = -1;
    if (CityOrBuildingId(in, id, "not a city or building", &parent)) RunForChildren(in, *WorldOf(in), parent, proc);
}

// faith -> city
void op_findcityoffaith(Interpreter& in) {
    int32_t faith;
    if (!PopInts(in, faith)) return;
    World* world = WorldOf(in);
    // Pushes -1 when there is no world to search.
    in.PushInt(world ? FindCityOfFaith(*world, faith) : -1);
}

// city -> food fame gold crystals initiates
void op_getcityresourcedelta(Interpreter& in) {
    City* c = PopCity(in);
    if (!c) return;
    // The garrison's upkeep is the army's own, not the city's produce.
    std::unique_ptr<Army> garrison = std::move(c->garrison);
    // The garrison is held by the local pointer while the delta is worked out, so the city has
    // none during GetResourceDelta. It must be put back before the function is left, or the army
    // would be destroyed with the local.
    std::array<int32_t, 5> delta{};
    c->GetResourceDelta(&delta);
    // The procedures may remove the city from the list; it is freed only at a fixed point.
    c->garrison = std::move(garrison);
    PushFives(in, delta, true);
}

// reserved type initiates food gold crystals faith level ->
void op_setbuildingrequirements(Interpreter& in) {
    BuildingRequirements r;
    int32_t level, faith, reserved, type;
    std::array<int32_t, 4> costs{};  // initiates food gold crystals
    // The operands come off from the top down: level and faith first, then the costs from crystals
    // at index 3 to initiates at index 0, then type and reserved. Popping them in another order
    // would put values into the wrong fields.
    if (!PopInts(in, faith, level)) return;
    for (size_t i = costs.size(); i-- > 0;) {
        if (!CoerceNumber(in.Pop(), nullptr, &costs[i], nullptr)) {
            in.RaiseCode(kErrInvalidType);
            return;
        }
    }
    if (!PopInts(in, reserved, type)) return;
    r.type = type;
    r.level = level;
    r.faith = faith;
    r.reserved = reserved;
    r.initiates = costs[0];
    r.food = costs[1];
    r.gold = costs[2];
    r.crystals = costs[3];
    // The rule is handed over only after every operand has been converted, so a bad operand leaves
    // the existing requirements as they were.
    if (BuildingRules* rules = RulesOf(in)) rules->requirements.Set(r);
}

// The two initiates operators share one template; the flag picks the direct or the message form.
constexpr OperatorEntry kCityOperators[] = {
    {"getcitydata", op_getcitydata},
    {"setcitydata", op_setcitydata},
    {"nsetcitydata", op_nsetcitydata},
    {"addcapitol", op_addcapitol},
    {"setcitybuilding", op_setcitybuilding},
    {"getcitybuilding", op_getcitybuilding},
    {"setcitybuildingdata", op_setcitybuildingdata},
    {"destroycity", op_destroycity},
    {"installregent", op_installregent},
    {"getnewinitiates", op_getnewinitiates},
    {"setnewinitiates", op_setnewinitiates},
    {"donewithnewinitiates", op_donewithnewinitiates},
    {"getcityinitiates", op_getcityinitiates},
    {"setcityinitiates", op_setcityinitiates<false>},
    {"nsetcityinitiates", op_setcityinitiates<true>},
    {"setnewunitproc", op_setnewunitproc},
    {"getnewunitproc", op_getnewunitproc},
    {"setcitybartervalueproc", op_setcitybartervalueproc},
    {"enumpossiblebuildings", op_enumpossiblebuildings},
    {"enumchildbuildings", op_enumchildbuildings},
    {"findcityoffaith", op_findcityoffaith},
    {"getcityresourcedelta", op_getcityresourcedelta},
    {"setbuildingrequirements", op_setbuildingrequirements},
};

}  // namespace

std::span<const OperatorEntry> CityOperators() { return kCityOperators; }

}  // namespace qorse
