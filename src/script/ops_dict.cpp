// Placeholder handlers until this group is written.
#include "script/operators.h"

namespace qorse {

void op_dict(Interpreter& in) { in.RaiseError("not built yet"); }
void op_begin(Interpreter& in) { in.RaiseError("not built yet"); }
void op_end(Interpreter& in) { in.RaiseError("not built yet"); }
void op_protectdictstack(Interpreter& in) { in.RaiseError("not built yet"); }
void op_unprotectdictstack(Interpreter& in) { in.RaiseError("not built yet"); }
void op_currentdict(Interpreter& in) { in.RaiseError("not built yet"); }
void op_systemdict(Interpreter& in) { in.RaiseError("not built yet"); }
void op_def(Interpreter& in) { in.RaiseError("not built yet"); }
void op_undef(Interpreter& in) { in.RaiseError("not built yet"); }
void op_load(Interpreter& in) { in.RaiseError("not built yet"); }
void op_known(Interpreter& in) { in.RaiseError("not built yet"); }
void op_knownanywhere(Interpreter& in) { in.RaiseError("not built yet"); }
void op_increment(Interpreter& in) { in.RaiseError("not built yet"); }
void op_decrement(Interpreter& in) { in.RaiseError("not built yet"); }
void op_bind(Interpreter& in) { in.RaiseError("not built yet"); }

}  // namespace qorse
