// Training and hiring units at buildings: whether a unit type can be bought at a building,
// what it costs and what it would cost per turn, the purchase (posted as BUY_UNIT), and the
// operators the interface and the computer players list, price and buy units with.

#include <algorithm>

#include "app/game_scripts.h"
#include "armies/army_kinds.h"
#include "armies/unit_rules.h"
#include "cities/building_operator_support.h"
#include "cities/city_messages.h"
#include "cities/city_operators.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

// Prices a unit type at a building through the script hooks, weighs the price against the owner's
// stocks and posts the purchase. BuyUnit asks CanTrainOrHire, which asks IsUnitAvailable, which
// runs the cost hook and then tests level and faith. The operators pop their operands, find the
// building and call these methods with hire 0 for trainees or 1 for mercenaries. Costs and stocks
// are in 256ths of a unit, so head counts of initiates are multiplied by 256 before they are
// compared. The unit tables and the temporary army come from FixedArmies; without it no unit is
// available.
FixedArmies* ArmiesPartOf(Game* game) { return game ? dynamic_cast<FixedArmies*>(game->armies()) : nullptr; }

// Whether a stock covers count units of a cost; a cost below `least` never blocks.
bool Covers(int64_t stock, int64_t count, int32_t cost, int32_t least) {
    // With least 1, as the callers here pass it, a zero or negative cost passes even when the
    // stock is negative. Otherwise a cost of 512 for 3 units needs a stock of 1536; the 64-bit
    // count keeps the product from overflowing 32 bits.
    return cost < least || stock >= count * cost;
}

}  // namespace

bool Building::IsUnitAvailable(int32_t unit_type, int32_t hire, std::array<int32_t, 5>* cost) {
    // Zeroed first, so that every early return leaves a defined price. Once the hook has run, its
    // price stays in cost even when level or faith then refuses the unit; op_unitcost shows that
    // price.
    cost->fill(0);
    Game* game = GetGame();
    FixedArmies* armies = ArmiesPartOf(game);
    Interpreter* in = game ? ScriptsOf(*game) : nullptr;
    const UnitType* t = armies ? armies->unit_types.Get(unit_type) : nullptr;
    if (!game || !game->GetPlayer(block.owner) || !t || !in) return false;
    GetUnitTypeCost(*in, armies->unit_hooks, unit_type, hire, id, cost);
    // The hook may have changed the tables; the type is read again.
    t = armies->unit_types.Get(unit_type);
    if (!t) return false;
    // A building type outside the table gives 0, and a required level of 0 means the unit is not
    // made at this type at all. With a required level of 3, a level 2 building refuses and a level
    // 3 building of the unit's faith accepts.
    const int32_t required = block.type >= 0 && block.type < kBuildingTypeCodes
                                 ? t->required_levels[static_cast<size_t>(block.type)]
                                 : 0;
    return required > 0 && block.level >= required && block.faith == t->faith;
}

bool Building::CanTrainOrHire(int32_t unit_type, int32_t hire, std::array<int32_t, 5>* cost, int64_t count) {
    if (!IsUnitAvailable(unit_type, hire, cost)) return false;
    Game* game = GetGame();
    Player* p = game ? game->GetPlayer(block.owner) : nullptr;
    // A negative count is refused here because its product with a cost would be negative and pass
    // the stock tests. A count of 0 needs nothing but the availability and stocks that are not
    // negative.
    if (!p || count < 0) return false;
    const std::array<int32_t, 5>& c = *cost;
    return Covers(p->stocks[kGold], count, c[kGold], 1) && Covers(p->stocks[kFood], count, c[kFood], 1) &&
           Covers(p->stocks[kCrystals], count, c[kCrystals], 1) &&
           Covers(int64_t{game->CountInitiates(block.owner)} * 256, count, c[kInitiates], 1) &&
           Covers(p->stocks[kFame], count, c[kFame], 1);
}

// Puts one unit of the type into the temporary army, standing in the building's place under its
// owner, and lets the maintenance hook price that army. False leaves out at zero.
bool Building::GetUnitMaintenance(int32_t unit_type, int32_t hire, std::array<int32_t, 5>* out) {
    out->fill(0);
    Game* game = GetGame();
    FixedArmies* armies = ArmiesPartOf(game);
    Interpreter* in = game ? ScriptsOf(*game) : nullptr;
    Army* temp = armies ? armies->FixedArmyOfId(kTemporaryArmyId) : nullptr;
    if (!temp || !in || !armies->unit_types.Get(unit_type)) return false;
    // The temporary army lends its first slot: what it held is not its own.
    temp->DetachUnits(0);
    temp->unit_count = 0;
    // The army is set up anew before it takes the building's owner and location, so the hook sees
    // nothing of the army's last use.
    temp->Init();
    temp->Adopt(game);
    temp->id = kTemporaryArmyId;
    temp->owner = block.owner;
    temp->location = location;
    Unit unit;
    if (!unit.InitFromType(temp->MakeUnitContext(kArmyWrittenVersion), unit_type, static_cast<uint32_t>(hire))) {
        unit.Destroy();
        return false;
    }
    unit.flags = static_cast<uint32_t>(hire);
    // Once AddUnit succeeds the army answers for the unit, so only the failing paths destroy it
    // here; the Clear after the hook empties the army for its next use.
    if (temp->AddUnit(unit) < 0) {
        unit.Destroy();
        return false;
    }
    temp->drawn_unit = 0;
    FiveResources upkeep{};
    qorse::GetUnitMaintenance(*in, *temp, kTemporaryArmyId, 0, &upkeep);
    temp->Clear();
    temp->Init();
    // The sign is turned, so an upkeep of -256 from the hook comes out as 256. Subtracting as
    // unsigned keeps the lowest 32-bit value from overflowing.
    for (size_t r = 0; r < upkeep.size(); ++r) (*out)[r] = static_cast<int32_t>(0u - static_cast<uint32_t>(upkeep[r]));
    return true;
}

bool Building::BuyUnit(int32_t unit_type, int32_t hire, int32_t at) {
    std::array<int32_t, 5> cost{};
    Game* game = GetGame();
    // The check is made for a single unit, and the price it fills in is dropped. Nothing is taken
    // from the stocks here: the purchase is only posted, with at -1 when the script named no
    // location.
    if (!game || !CanTrainOrHire(unit_type, hire, &cost, 1)) return false;
    SendBuyUnit(game->app(), BuyUnitMessage{id, unit_type, hire, at});
    return true;
}

namespace {

using namespace building_operators;

// Null means that the operand was missing or no building was found, so callers just return. The
// buying operators pass world_only and look the id up through SpriteBuilding; the asking operators
// use the wider FindAny.
Building* PopBuilding(Interpreter& in, bool world_only) {
    int32_t id;
    if (!PopInts(in, id)) return nullptr;
    if (world_only) return FoundOrRaise(in, SpriteBuilding(in, id), "no building");
    return FoundOrRaise(in, FindAny(in, id), "building doesn't exist");
}

int32_t TypeCount(Interpreter& in) {
    FixedArmies* armies = ArmiesPartOf(GameOf(in));
    return armies ? armies->unit_types.count() : 0;
}

// building proc ->; hire: 0 trainees, 1 mercenaries, -1 either.
template <int Hire>
void op_enumpossible(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    Building* b = PopBuilding(in, false);
    if (!b) return;
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    // The count is read again on each turn, as the cost hook or the procedure may change the
    // tables. With Hire -1 a type that can be both hired and trained is still handed over once.
    for (int32_t t = 0; t < TypeCount(in); ++t) {
        std::array<int32_t, 5> cost{};
        const bool ok = Hire >= 0 ? b->CanTrainOrHire(t, Hire, &cost, 1)
                                  : b->CanTrainOrHire(t, 1, &cost, 1) || b->CanTrainOrHire(t, 0, &cost, 1);
        if (!ok) continue;
        in.PushInt(t);
        in.Execute(proc);
        // The procedure can end the loop early, or the interpreter can be stopping; either way the
        // remaining types are not priced.
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

// building type -> food fame gold crystals initiates
template <int Hire>
void op_unitcost(Interpreter& in) {
    int32_t type;
    if (!PopInts(in, type)) return;
    Building* b = PopBuilding(in, false);
    if (!b) return;
    std::array<int32_t, 5> cost{};
    // The answer is ignored on purpose: a unit the owner cannot afford still shows its price, and
    // one with no price shows five zeros.
    b->CanTrainOrHire(type, Hire, &cost, 1);
    PushFives(in, cost, true);
}

template <int Hire>
void op_unitmaintenance(Interpreter& in) {
    int32_t type;
    if (!PopInts(in, type)) return;
    Building* b = PopBuilding(in, false);
    if (!b) return;
    std::array<int32_t, 5> amounts{};
    // A failure raises no script error; the script receives five zeros.
    if (!b->GetUnitMaintenance(type, Hire, &amounts)) amounts.fill(0);
    PushFives(in, amounts, true);
}

// building type -> bool
template <int Hire>
void op_can(Interpreter& in) {
    int32_t type;
    if (!PopInts(in, type)) return;
    Building* b = PopBuilding(in, false);
    if (!b) return;
    std::array<int32_t, 5> cost{};
    in.PushBool(b->CanTrainOrHire(type, Hire, &cost, 1));
}

// building type count -> bool
template <int Hire>
void op_canmultiple(Interpreter& in) {
    int32_t type, count;
    if (!PopInts(in, type, count)) return;
    Building* b = PopBuilding(in, false);
    if (!b) return;
    std::array<int32_t, 5> cost{};
    in.PushBool(b->CanTrainOrHire(type, Hire, &cost, count));
}

// One answer for each resource, false until proven, so a missing player or a negative count reads
// as nothing affordable.
struct MultipleCheck {
    bool gold = false, food = false, crystals = false, initiates = false, fame = false;
    bool all() const { return gold && food && crystals && initiates && fame; }
};

// Steps 2 to 4 of the combined rule: the stocks cut to whole units, the initiates of the
// parent city when there is one.
MultipleCheck CheckMultiple(Building& b, const std::array<int32_t, 5>& hire_cost, int64_t hires,
                            const std::array<int32_t, 5>& train_cost, int64_t trainees) {
    MultipleCheck r;
    Game* game = b.GetGame();
    Player* p = game ? game->GetPlayer(b.block.owner) : nullptr;
    if (!p || hires < 0 || trainees < 0) return r;
    // Trainees and mercenaries are paid from the same stock, so their needs are added: 2 hires at
    // 512 and 3 trainees at 256 need 1792.
    auto need = [&](int32_t resource) {
        return hires * hire_cost[static_cast<size_t>(resource)] + trainees * train_cost[static_cast<size_t>(resource)];
    };
    // The fraction of a unit is cut off, so a stock of 1000 counts as 768 and does not cover a
    // need of 800, though CanTrainOrHire would accept it. A negative stock counts as 0.
    auto whole = [&](int32_t resource) { return int64_t{std::max(p->stocks[static_cast<size_t>(resource)], 0) >> 8} << 8; };
    r.gold = whole(kGold) >= need(kGold);
    r.food = whole(kFood) >= need(kFood);
    r.crystals = whole(kCrystals) >= need(kCrystals);
    r.fame = whole(kFame) >= need(kFame);
    City* parent = b.block.parent >= 0 ? game->FindCity(b.block.parent, kFindSprite) : nullptr;
    const int32_t available =
        parent ? std::max(parent->buildings[kKeepSlot].initiates, 0) : std::max(game->CountInitiates(b.block.owner), 0);
    // With a parent city only its keep's initiates count: 4 there give 1024, too few for a need of
    // 1280, however many the owner has elsewhere.
    r.initiates = int64_t{available} * 256 >= need(kInitiates);
    return r;
}

// building type hirecount traincount -> bool
void op_can_train_hire_multiple(Interpreter& in) {
    int32_t type, hires, trainees;
    if (!PopInts(in, type, hires, trainees)) return;
    Building* b = PopBuilding(in, false);
    if (!b) return;
    std::array<int32_t, 5> train{}, hire{};
    // Each kind must pass alone before the sum is tested, since CheckMultiple looks only at stocks
    // and knows nothing of level or faith.
    const bool each = b->CanTrainOrHire(type, 0, &train, trainees) && b->CanTrainOrHire(type, 1, &hire, hires);
    in.PushBool(each && CheckMultiple(*b, hire, hires, train, trainees).all());
}

// building type hirecount traincount -> goldok foodok crystalsok initiatesok fameok eligible
void op_train_hire_multiple_getresourcesinfo(Interpreter& in) {
    int32_t type, hires, trainees;
    if (!PopInts(in, type, hires, trainees)) return;
    Building* b = PopBuilding(in, false);
    if (!b) return;
    std::array<int32_t, 5> train{}, hire{};
    // Eligible speaks of level and faith alone; whether the stocks suffice is told by the five
    // flags before it.
    const bool eligible = b->IsUnitAvailable(type, 0, &train) && b->IsUnitAvailable(type, 1, &hire);
    const MultipleCheck r = CheckMultiple(*b, hire, hires, train, trainees);
    PushBools(in, {r.gold, r.food, r.crystals, r.initiates, r.fame, eligible});
}

// building type -> ; building type location ->
template <int Hire, bool At>
void op_buy(Interpreter& in) {
    int32_t type, at = -1;
    if (At ? !PopInts(in, type, at) : !PopInts(in, type)) return;
    if (Building* b = PopBuilding(in, true)) b->BuyUnit(type, Hire, at);
}

// building type -> : trains when it can, else hires.
void op_buyunit(Interpreter& in) {
    int32_t type;
    if (!PopInts(in, type)) return;
    Building* b = PopBuilding(in, true);
    if (!b) return;
    std::array<int32_t, 5> cost{};
    // When training is refused the unit is tried as a mercenary, and BuyUnit checks that again, so
    // nothing is posted if neither way is open.
    b->BuyUnit(type, b->CanTrainOrHire(type, 0, &cost, 1) ? 0 : 1, -1);
}

// faith code -> type
void op_unitcodegettype(Interpreter& in) {
    int32_t code, faith;
    // The code lies on top of the stack, so it is popped before the faith, each with its own error
    // text.
    if (!in.PopInt(&code)) {
        in.RaiseError("invalid unit_code");
        return;
    }
    if (!in.PopInt(&faith)) {
        in.RaiseError("invalid unit_faith");
        return;
    }
    FixedArmies* armies = ArmiesPartOf(GameOf(in));
    int32_t found = -1;
    // The first type in table order wins when several share code and faith; -1 is pushed when none
    // matches or there are no tables.
    for (int32_t t = 0; armies && t < armies->unit_types.count() && found < 0; ++t) {
        const UnitType* u = armies->unit_types.Get(t);
        if (u->code == code && u->faith == faith) found = t;
    }
    in.PushInt(found);
}

// Paired names share one template body; the argument 0 trains and 1 hires, and the second argument
// of op_buy says whether a location is popped.
constexpr OperatorEntry kTrainingOperators[] = {
    {"enumpossibleunits", op_enumpossible<-1>},
    {"enumpossibletrainees", op_enumpossible<0>},
    {"enumpossiblemercenaries", op_enumpossible<1>},
    {"unittraincost", op_unitcost<0>},
    {"unithirecost", op_unitcost<1>},
    {"unittrainmaintenance", op_unitmaintenance<0>},
    {"unithiremaintenance", op_unitmaintenance<1>},
    {"cantrain?", op_can<0>},
    {"canhire?", op_can<1>},
    {"cantrainmultiple", op_canmultiple<0>},
    {"canhiremultiple", op_canmultiple<1>},
    {"can_train_hire_multiple", op_can_train_hire_multiple},
    {"train_hire_multiple_getresourcesinfo", op_train_hire_multiple_getresourcesinfo},
    {"trainunit", op_buy<0, false>},
    {"trainunitat", op_buy<0, true>},
    {"hireunit", op_buy<1, false>},
    {"hireunitat", op_buy<1, true>},
    {"buyunit", op_buyunit},
    {"unitcodegettype", op_unitcodegettype},
};

}  // namespace

std::span<const OperatorEntry> TrainingOperators() { return kTrainingOperators; }

}  // namespace qorse
