// Placeholder handlers until this group is written.
#include "script/operators.h"

namespace qorse {

void op_exec(Interpreter& in) { in.RaiseError("not built yet"); }
void op_if(Interpreter& in) { in.RaiseError("not built yet"); }
void op_ifelse(Interpreter& in) { in.RaiseError("not built yet"); }
void op_repeat(Interpreter& in) { in.RaiseError("not built yet"); }
void op_for(Interpreter& in) { in.RaiseError("not built yet"); }
void op_loop(Interpreter& in) { in.RaiseError("not built yet"); }
void op_forall(Interpreter& in) { in.RaiseError("not built yet"); }
void op_exit(Interpreter& in) { in.RaiseError("not built yet"); }
void op_quit(Interpreter& in) { in.RaiseError("not built yet"); }
void op_print(Interpreter& in) { in.RaiseError("not built yet"); }
void op_trace(Interpreter& in) { in.RaiseError("not built yet"); }
void op_proc_hits(Interpreter& in) { in.RaiseError("not built yet"); }
void op_proc_ms(Interpreter& in) { in.RaiseError("not built yet"); }

}  // namespace qorse
