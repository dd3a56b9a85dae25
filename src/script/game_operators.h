#pragma once
// The script engine's own entries in the game-operator table: the console and `enumfiles`,
// and the names that the language keeps but that do nothing.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> ScriptEngineGameOperators();

// Takes no operands, pushes nothing, changes nothing.
void op_empty(Interpreter& in);

void op_openscriptwindow(Interpreter& in);
void op_closescriptwindow(Interpreter& in);
void op_clearscriptwindow(Interpreter& in);
void op_savescriptwindow(Interpreter& in);
void op_enumfiles(Interpreter& in);

}  // namespace qorse
