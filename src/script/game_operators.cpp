/*
 * Supplies a constant table that pairs script names with handlers. The first five entries have
 * handlers of their own, and the others share op_empty, so a script that uses those names finds an
 * operator. The returned span views static storage and stays valid throughout.
 */
#include "script/game_operators.h"

#include <iterator>

namespace qorse {

void op_empty(Interpreter&) {}

namespace {
constexpr OperatorEntry kScriptGameOperators[] = {
    {"openscriptwindow", op_openscriptwindow},
    {"closescriptwindow", op_closescriptwindow},
    {"clearscriptwindow", op_clearscriptwindow},
    {"savescriptwindow", op_savescriptwindow},
    {"enumfiles", op_enumfiles},
    {"sunlight", op_empty},
    {"setplane", op_empty},
    {"sprite", op_empty},
    {"pointslope", op_empty},
    {"makelighttables", op_empty},
    {"inittest", op_empty},
    {"test", op_empty},
    {"setstreambuffersize", op_empty},
    {"getfinescrolltime", op_empty},
    {"savecitycombatregions", op_empty},
    {"savegridflags", op_empty},
    {"bugkeyenable", op_empty},
};
}  // namespace

std::span<const OperatorEntry> ScriptEngineGameOperators() { return kScriptGameOperators; }

}  // namespace qorse
