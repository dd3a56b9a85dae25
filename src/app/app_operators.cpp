// The frame's own game operators.

#include "app/app.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {

void op_exitapp(Interpreter& in) {
    platform::DebugOutput("exitapp\r\n");
    if (App* app = HostOf(in)) app->Exit();
}

void op_settemppath(Interpreter& in) {
    ScriptObject s;
    if (!PopString(in, &s)) return;
    App* app = HostOf(in);
    if (app && !app->SetTempDirectory(in.StringText(s))) in.RaiseCode(kErrRange);
}

void op_gettemppath(Interpreter& in) {
    App* app = HostOf(in);
    in.Push(in.NewStringFrom(app ? app->TempDirectory : std::string()));
}

// The millisecond count, as the scripts' timers read it; it wraps to negative values.
void op_gettickcount(Interpreter& in) { in.PushInt(static_cast<int32_t>(platform::TickCount())); }

void op_initusers(Interpreter& in) {
    if (App* app = HostOf(in)) app->InitUsers();
}

constexpr OperatorEntry kAppOperators[] = {
    {"exitapp", op_exitapp},
    {"settemppath", op_settemppath},
    {"gettemppath", op_gettemppath},
    {"initusers", op_initusers},
    {"gettickcount", op_gettickcount},
};

}  // namespace

std::span<const OperatorEntry> AppGameOperators() { return kAppOperators; }

}  // namespace qorse
