#include "world/tactical_operators.h"

#include <cstdint>

#include "app/app.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int kFleeMarkKels = 9;  // one per faith 0..7, the last for a side without one

// A level id whose low 16 bits are all set names no level.
bool NoLevel(int32_t id) { return (static_cast<uint32_t>(id) & 0xffff) == 0xffff; }

// id -> (bool)
void op_savelevel(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id) || NoLevel(id)) return;
    GameState* state = GameStateOf(in);
    Map* map = MapOf(in);
    if (!map || !map->SaveLevel(id)) {
        in.PushBool(false);
        return;
    }
    state->SetLevelExplored(id, state->MultiLevelConquered != 0 ? 1 : 0);
    in.PushBool(true);
}

// id -> bool
void op_loadlevel(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    if (NoLevel(id)) {
        in.RaiseError("no procID");
        in.PushBool(false);
        return;
    }
    Map* map = MapOf(in);
    in.PushBool(map && map->LoadLevel(id));
}

// n ->
void op_setmultilevelconquered(Interpreter& in) {
    int32_t n;
    if (!PopInts(in, n)) return;
    if (GameState* state = GameStateOf(in)) state->MultiLevelConquered = n;
}

// k0 .. k8 ->: each kel that is popped is kept, down to the first operand that is no number.
void op_setmapretreatkel(Interpreter& in) {
    World* world = WorldOf(in);
    CombatPart* combat = world ? world->combat() : nullptr;
    for (int32_t i = kFleeMarkKels - 1; i >= 0; --i) {
        int32_t kel;
        if (!in.PopInt(&kel)) return;
        if (combat) combat->SetFleeMarkKel(i, kel);
    }
}

constexpr OperatorEntry kTacticalMapOperators[] = {
    {"savelevel", op_savelevel},
    {"loadlevel", op_loadlevel},
    {"setmultilevelconquered", op_setmultilevelconquered},
    {"setmapretreatkel", op_setmapretreatkel},
};

}  // namespace

std::span<const OperatorEntry> TacticalMapOperators() { return kTacticalMapOperators; }

}  // namespace qorse
