// The path balls' operators: a path shown for any army, the display hidden, and the target
// markers' delay, the balls' kel, the turns label's format and font.

#include "app/app.h"
#include "armies/army.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "script/operand_pop.h"
#include "ui/interface.h"
#include "world/world.h"

namespace qorse {

namespace {

// Null without an interface or its app, in which case the operators below drop their operand and
// change nothing.
PathDisplay* DisplayOfPaths(Interpreter& in) {
    Interface* ui = InterfaceOf(in);
    return ui && ui->app() ? &ui->path_display : nullptr;
}

// Calls ShowArmyPath directly, so the shown flag is not set: cancelpathballs removes this trail
// only if the flag was already set by Show.
void op_indicatepath(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Interface* ui = InterfaceOf(in);
    if (!ui || !ui->app()) return;
    World* world = WorldOf(ui->app()->game);
    Army* army = world ? world->FindArmy(id, kFindSpriteArmy | kFindLookOnly) : nullptr;
    if (!army) {
        in.RaiseError("indicatepath - no army");
        return;
    }
    ui->path_display.ShowArmyPath(*army);
}

void op_cancelpathballs(Interpreter& in) {
    if (PathDisplay* d = DisplayOfPaths(in)) d->Cancel();
}

// The operand is popped before the display is looked up, so the stack ends the same with or
// without an interface.
void op_setpathindicatordelay(Interpreter& in) {
    int32_t draws;
    if (!in.PopInt(&draws)) return;
    if (PathDisplay* d = DisplayOfPaths(in)) d->target_delay = draws;
}

void op_setpathindicatorkel(Interpreter& in) {
    int32_t handle;
    if (!in.PopInt(&handle)) return;
    if (PathDisplay* d = DisplayOfPaths(in)) d->kel_handle = handle;
}

void op_setpathballtext(Interpreter& in) {
    ScriptObject text;
    if (!PopString(in, &text)) return;
    // The format is copied into the display's own string, so it does not depend on the script's
    // string afterwards.
    if (PathDisplay* d = DisplayOfPaths(in)) d->label_format = std::string(in.StringText(text));
}

void op_setpathballfont(Interpreter& in) {
    int32_t handle;
    if (!in.PopInt(&handle)) return;
    // A handle the pool does not know is stored as -1, so later draws find no font and leave the
    // label out.
    if (PathDisplay* d = DisplayOfPaths(in)) d->font_handle = PoolOf(in).GetFont(handle) ? handle : -1;
}

constexpr OperatorEntry kPathIndicatorOperators[] = {
    {"indicatepath", op_indicatepath},
    {"cancelpathballs", op_cancelpathballs},
    {"setpathindicatordelay", op_setpathindicatordelay},
    {"setpathindicatorkel", op_setpathindicatorkel},
    {"setpathballtext", op_setpathballtext},
    {"setpathballfont", op_setpathballfont},
};

}  // namespace

// The span points at a table with static storage, so it stays valid for the whole run.
std::span<const OperatorEntry> PathIndicatorOperators() { return kPathIndicatorOperators; }

}  // namespace qorse
