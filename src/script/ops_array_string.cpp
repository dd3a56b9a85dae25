// Placeholder handlers until this group is written.
#include "script/operators.h"

namespace qorse {

void op_array(Interpreter& in) { in.RaiseError("not built yet"); }
void op_string(Interpreter& in) { in.RaiseError("not built yet"); }
void op_length(Interpreter& in) { in.RaiseError("not built yet"); }
void op_get(Interpreter& in) { in.RaiseError("not built yet"); }
void op_put(Interpreter& in) { in.RaiseError("not built yet"); }
void op_aload(Interpreter& in) { in.RaiseError("not built yet"); }
void op_astore(Interpreter& in) { in.RaiseError("not built yet"); }
void op_copy(Interpreter& in) { in.RaiseError("not built yet"); }
void op_sort(Interpreter& in) { in.RaiseError("not built yet"); }
void op_replace(Interpreter& in) { in.RaiseError("not built yet"); }
void op_strcpy(Interpreter& in) { in.RaiseError("not built yet"); }
void op_strcat(Interpreter& in) { in.RaiseError("not built yet"); }
void op_strcmp(Interpreter& in) { in.RaiseError("not built yet"); }
void op_type(Interpreter& in) { in.RaiseError("not built yet"); }
void op_cvi(Interpreter& in) { in.RaiseError("not built yet"); }
void op_cvr(Interpreter& in) { in.RaiseError("not built yet"); }
void op_cvf(Interpreter& in) { in.RaiseError("not built yet"); }
void op_cvn(Interpreter& in) { in.RaiseError("not built yet"); }
void op_cvs(Interpreter& in) { in.RaiseError("not built yet"); }
void op_cvlit(Interpreter& in) { in.RaiseError("not built yet"); }
void op_cvx(Interpreter& in) { in.RaiseError("not built yet"); }
void op_xcheck(Interpreter& in) { in.RaiseError("not built yet"); }
void op_kill(Interpreter& in) { in.RaiseError("not built yet"); }

}  // namespace qorse
