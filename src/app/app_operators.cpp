// The frame's own game operators.

#include "app/app.h"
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

void op_initusers(Interpreter& in) {
    if (App* app = HostOf(in)) app->InitUsers();
}

constexpr OperatorEntry kAppOperators[] = {
    {"exitapp", op_exitapp},
    {"settemppath", op_settemppath},
    {"gettemppath", op_gettemppath},
    {"initusers", op_initusers},
};

}  // namespace

std::span<const OperatorEntry> AppGameOperators() { return kAppOperators; }

}  // namespace qorse
