// The operators that put units on the map and take them off. `addunit` and the `...now`
// forms and `removeunits` change this computer's state at once (for scripts that run on
// every computer alike); `naddunit`, `removearmy`, `dismissunit` and
// `transformtouniqueunit` post a message that every computer runs at the same tick.

#include "armies/army_units_operators.h"

#include <algorithm>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/army_kinds.h"
#include "armies/army_messages.h"
#include "game/game.h"
#include "script/operand_pop.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int kArmyChangedSlot = 6;

FixedArmies* ArmiesOf(Game* game) { return game ? dynamic_cast<FixedArmies*>(game->armies()) : nullptr; }

const UnitType* TypeOf(Game* game, int32_t unit_type) {
    FixedArmies* armies = ArmiesOf(game);
    return armies ? armies->unit_types.Get(unit_type) : nullptr;
}

bool IsLocallySelected(Game& game, const Army& army) {
    const App* app = game.app();
    return app && army.owner == app->LocalSelection().player && (army.flags & kArmySelected);
}

// The shared steps of addunit, addunitnow and addextramilitaryunitnow: the type checked,
// the unit added, a positive experience given in whole points. 0 when refused before the
// add (nothing to push), else 1 with the outputs (-1 and -1 when the add failed).
int AddNow(Interpreter& in, int32_t x, int32_t y, int32_t unit_type, int32_t player, int32_t experience,
           int32_t* army_id, int32_t* unit_index, int32_t roster_slot = -1) {
    *army_id = *unit_index = -1;
    Game* game = GameOf(in);
    if (!TypeOf(game, unit_type)) {
        in.RaiseError("bad unit type");
        return 0;
    }
    game->AddUnit(x, y, player, unit_type, -1, army_id, unit_index, roster_slot);
    World* world = WorldOf(*game);
    if (experience > 0 && *army_id >= 0 && world)
        if (Army* a = world->FindArmy(*army_id, kFindWriteScope | kFindLookOnly))
            if (Unit* u = a->UnitAt(*unit_index)) u->experience = WrapMul(experience, 256);
    return 1;
}

// army mask ->
void op_removeunits(Interpreter& in) {
    int32_t mask;
    if (!in.PopInt(&mask)) return;
    Army* army = PopArmy(in);
    Game* game = GameOf(in);
    if (!army || !game) return;
    const bool shown = IsLocallySelected(*game, *army);
    army->RemoveUnits(static_cast<uint32_t>(mask));
    App* app = game->app();
    if (!shown || !app) return;
    const ScriptObject proc = app->UserProcTable[kArmyChangedSlot];
    if (!proc.is_null()) app->RunHookChecked(proc, 0, 0);
}

// army ->
void op_removearmy(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (Game* game = GameOf(in)) SendRemoveUnit(*game, id, -1);
}

// army unit ->
void op_dismissunit(Interpreter& in) {
    int32_t unit, id;
    Army* army = PopArmyUnit(in, &unit, &id);
    if (Game* game = GameOf(in); army && game) SendDismissUnit(*game, id, unit);
}

// x y unittype player extra ->
void op_addunit(Interpreter& in) {
    in.Pop();  // unused
    int32_t x, y, unit_type, player;
    if (!PopInts(in, x, y, unit_type, player)) return;
    Game* game = GameOf(in);
    if (!TypeOf(game, unit_type)) {
        in.RaiseError("bad unit type");
        return;
    }
    if (player < 0 || player > 15) {
        in.RaiseError("no such player");
        return;
    }
    int32_t army_id, unit_index;
    game->AddUnit(x, y, player, unit_type, -1, &army_id, &unit_index);
}

// x y unittype player extra ->
void op_naddunit(Interpreter& in) {
    in.Pop();  // unused
    int32_t x, y, unit_type, player;
    if (!PopInts(in, x, y, unit_type, player)) return;
    Game* game = GameOf(in);
    if (!TypeOf(game, unit_type)) in.RaiseError("no such type");
    if (player < 0 || player > 15) in.RaiseError("no such player");
    if (game) game->SendAddUnit(x, y, unit_type, player);
}

// x y unittype player experience -> armyid unitindex
void op_addunitnow(Interpreter& in) {
    int32_t x, y, unit_type, player, experience;
    if (!PopInts(in, x, y, unit_type, player, experience)) return;
    int32_t army_id, unit_index;
    if (!AddNow(in, x, y, unit_type, player, experience, &army_id, &unit_index)) return;
    in.PushInt(army_id);
    in.PushInt(unit_index);
}

// x y unittype player experience army -> armyid unitindex
void op_addextramilitaryunitnow(Interpreter& in) {
    int32_t beside_id;
    Army* beside = PopArmy(in, &beside_id);
    int32_t x, y, unit_type, player, experience;
    if (!PopInts(in, x, y, unit_type, player, experience)) return;
    // The figure's unique id is looked up again after the add, which may move units.
    const int32_t shared_id = beside && beside->unit_count > 0 ? beside->units[0].unique_id : -1;
    // In a battle the figure stands in the given figure's slot of its side.
    const int32_t slot = beside && beside->combat_slot < kMaxUnits ? beside->combat_slot : -1;
    int32_t army_id, unit_index;
    if (!AddNow(in, x, y, unit_type, player, experience, &army_id, &unit_index, slot)) return;
    Game* game = GameOf(in);
    World* world = WorldOf(in);
    Army* added = army_id >= 0 && world ? world->FindArmy(army_id, kFindWriteScope | kFindLookOnly) : nullptr;
    if (Unit* u = added ? added->UnitAt(unit_index) : nullptr; u && shared_id >= 0) {
        // The extra figure counts as part of the given army's unit: it is no unit of its own.
        if (FixedArmies* armies = ArmiesOf(game)) {
            std::vector<UnitRegistry::Entry>& entries = *armies->unit_registry.history();
            std::erase_if(entries, [&](const UnitRegistry::Entry& e) { return e[UnitRegistry::kUniqueId] == u->unique_id; });
        }
        u->unique_id = shared_id;
    }
    in.PushInt(army_id);
    in.PushInt(unit_index);
}

// proc ->
void op_setresourcechangecallback(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (Game* game = GameOf(in)) game->ResourceChangeProc = proc;
}

// -> proc
void op_getresourcechangecallback(Interpreter& in) {
    Game* game = GameOf(in);
    in.Push(game ? game->ResourceChangeProc : kNullObject);
}

// army unittype ->
void op_transformtouniqueunit(Interpreter& in) {
    int32_t unit_type, id;
    if (!in.PopInt(&unit_type)) return;
    Army* army = PopArmy(in, &id);
    if (Game* game = GameOf(in); army && game) SendTransformUnit(*game, id, unit_type);
}

constexpr OperatorEntry kArmyUnitsOperators[] = {
    {"removeunits", op_removeunits},
    {"removearmy", op_removearmy},
    {"dismissunit", op_dismissunit},
    {"addunit", op_addunit},
    {"naddunit", op_naddunit},
    {"addunitnow", op_addunitnow},
    {"addextramilitaryunitnow", op_addextramilitaryunitnow},
    {"setresourcechangecallback", op_setresourcechangecallback},
    {"getresourcechangecallback", op_getresourcechangecallback},
    {"transformtouniqueunit", op_transformtouniqueunit},
};

}  // namespace

std::span<const OperatorEntry> ArmyUnitsOperators() { return kArmyUnitsOperators; }

}  // namespace qorse
