// The army panel's state per player seat, kept in the local selection and saved with it:
// which page of the panel shows and three blocks of a value and a unit index each. The engine
// does not read them; it also answers which army the panel should show.

#include "app/app.h"
#include "armies/army.h"
#include "script/operand_pop.h"
#include "ui/interface.h"
#include "ui/selection.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kCombatView = 3;
constexpr int32_t kDefenderArmyId = -5;
constexpr int kBlocks = 3;

std::array<int32_t, 7>* ModeOf(Interpreter& in) {
    App* app = HostOf(in);
    return app ? &app->LocalSelection().display_mode : nullptr;
}

// A block index outside the three blocks is refused with a script error.
bool PopBlock(Interpreter& in, int32_t* index) {
    if (!in.PopInt(index)) return false;
    if (*index >= 0 && *index < kBlocks) return true;
    in.RaiseError("no such block");
    return false;
}

void op_setdisplaymode(Interpreter& in) {
    int32_t mode;
    if (!in.PopInt(&mode)) return;
    if (auto* m = ModeOf(in)) (*m)[0] = mode;
}

void op_getdisplaymode(Interpreter& in) {
    auto* m = ModeOf(in);
    in.PushInt(m ? static_cast<int8_t>((*m)[0] & 0xff) : 0);
}

void op_setblockon(Interpreter& in) {
    int32_t value, unit;
    if (!PopInts(in, value, unit)) return;
    int32_t index;
    if (!PopBlock(in, &index)) return;
    if (auto* m = ModeOf(in)) {
        (*m)[static_cast<size_t>(1 + index)] = value;
        (*m)[static_cast<size_t>(4 + index)] = unit;
    }
}

template <int kFirst>
void op_getblock(Interpreter& in) {
    int32_t index;
    if (!PopBlock(in, &index)) return;
    auto* m = ModeOf(in);
    in.PushInt(m ? (*m)[static_cast<size_t>(kFirst + index)] : (kFirst == 1 ? 0 : -1));
}

void op_resetselectiondisplayingmode(Interpreter& in) {
    if (auto* m = ModeOf(in)) *m = kInitialDisplayMode;
}

void op_getcurrdisplayingarmy(Interpreter& in) {
    App* app = HostOf(in);
    if (!app) {
        in.PushInt(-1);
        return;
    }
    Selection& local = app->LocalSelection();
    if (local.view_mode == kCombatView) {
        for (int32_t id : {kAttackerArmyId, kDefenderArmyId}) {
            World* world = WorldOf(app->game);
            const Army* a = world ? world->FindArmy(id, kFindFixedArmy) : nullptr;
            if (a && a->owner == local.player) {
                in.PushInt(id);
                return;
            }
        }
        in.PushInt(-1);
        return;
    }
    const int32_t first = local.FirstSlotId();
    in.PushInt(first != -1 && selection::AnyArmy(*app, first) ? first : -1);
}

constexpr OperatorEntry kDisplayModeOperators[] = {
    {"setdisplaymode", op_setdisplaymode},
    {"getdisplaymode", op_getdisplaymode},
    {"setblockon", op_setblockon},
    {"getblockon", op_getblock<1>},
    {"getblockunitindex", op_getblock<4>},
    {"resetselectiondisplayingmode", op_resetselectiondisplayingmode},
    {"getcurrdisplayingarmy", op_getcurrdisplayingarmy},
};

}  // namespace

std::span<const OperatorEntry> DisplayModeOperators() { return kDisplayModeOperators; }

}  // namespace qorse
