// Placeholder handlers until this group is written.
#include "script/operators.h"

namespace qorse {

void op_pop(Interpreter& in) { in.RaiseError("not built yet"); }
void op_exch(Interpreter& in) { in.RaiseError("not built yet"); }
void op_dup(Interpreter& in) { in.RaiseError("not built yet"); }
void op_roll(Interpreter& in) { in.RaiseError("not built yet"); }
void op_count(Interpreter& in) { in.RaiseError("not built yet"); }
void op_clear(Interpreter& in) { in.RaiseError("not built yet"); }
void op_true(Interpreter& in) { in.RaiseError("not built yet"); }
void op_false(Interpreter& in) { in.RaiseError("not built yet"); }
void op_add(Interpreter& in) { in.RaiseError("not built yet"); }
void op_sub(Interpreter& in) { in.RaiseError("not built yet"); }
void op_mul(Interpreter& in) { in.RaiseError("not built yet"); }
void op_div(Interpreter& in) { in.RaiseError("not built yet"); }
void op_idiv(Interpreter& in) { in.RaiseError("not built yet"); }
void op_mod(Interpreter& in) { in.RaiseError("not built yet"); }
void op_neg(Interpreter& in) { in.RaiseError("not built yet"); }
void op_abs(Interpreter& in) { in.RaiseError("not built yet"); }
void op_lt(Interpreter& in) { in.RaiseError("not built yet"); }
void op_gt(Interpreter& in) { in.RaiseError("not built yet"); }
void op_le(Interpreter& in) { in.RaiseError("not built yet"); }
void op_ge(Interpreter& in) { in.RaiseError("not built yet"); }
void op_eq(Interpreter& in) { in.RaiseError("not built yet"); }
void op_ne(Interpreter& in) { in.RaiseError("not built yet"); }
void op_and(Interpreter& in) { in.RaiseError("not built yet"); }
void op_or(Interpreter& in) { in.RaiseError("not built yet"); }
void op_xor(Interpreter& in) { in.RaiseError("not built yet"); }
void op_not(Interpreter& in) { in.RaiseError("not built yet"); }
void op_bitshift(Interpreter& in) { in.RaiseError("not built yet"); }
void op_sqrt(Interpreter& in) { in.RaiseError("not built yet"); }
void op_sin(Interpreter& in) { in.RaiseError("not built yet"); }
void op_cos(Interpreter& in) { in.RaiseError("not built yet"); }
void op_tan(Interpreter& in) { in.RaiseError("not built yet"); }
void op_atan(Interpreter& in) { in.RaiseError("not built yet"); }
void op_rand(Interpreter& in) { in.RaiseError("not built yet"); }
void op_srand(Interpreter& in) { in.RaiseError("not built yet"); }

}  // namespace qorse
