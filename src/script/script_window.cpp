// Placeholder until the console is written.
#include "script/game_operators.h"

namespace qorse {

void op_openscriptwindow(Interpreter&) {}
void op_closescriptwindow(Interpreter&) {}
void op_clearscriptwindow(Interpreter&) {}
void op_savescriptwindow(Interpreter& in) { in.Pop(); in.PushBool(false); }

}  // namespace qorse
