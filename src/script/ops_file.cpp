// Placeholder handlers until this group is written.
#include "script/operators.h"

namespace qorse {

void op_file(Interpreter& in) { in.RaiseError("not built yet"); }
void op_closefile(Interpreter& in) { in.RaiseError("not built yet"); }
void op_read(Interpreter& in) { in.RaiseError("not built yet"); }
void op_write(Interpreter& in) { in.RaiseError("not built yet"); }
void op_readline(Interpreter& in) { in.RaiseError("not built yet"); }
void op_dir(Interpreter& in) { in.RaiseError("not built yet"); }

}  // namespace qorse

#include "script/game_operators.h"
namespace qorse {
void op_enumfiles(Interpreter& in) { in.RaiseError("not built yet"); }
}  // namespace qorse
