#include "net/lockstep_operators.h"

#include "net/lockstep.h"

namespace qorse::net {

namespace {

Lockstep* g_lockstep = nullptr;

void op_setusertick(Interpreter& in) {
    int32_t v;
    if (in.PopInt(&v) && g_lockstep) g_lockstep->set_current_tick(static_cast<uint32_t>(v));
}

void op_setlatency(Interpreter& in) {
    int32_t v;
    if (in.PopInt(&v) && g_lockstep) g_lockstep->set_latency(static_cast<uint32_t>(v));
}

void op_getlatency(Interpreter& in) { in.PushInt(g_lockstep ? static_cast<int32_t>(g_lockstep->latency()) : 1); }

void op_dumpqueue(Interpreter&) {}

void op_suppressnetworkmessages(Interpreter& in) {
    int32_t v;
    if (in.PopInt(&v) && g_lockstep) g_lockstep->set_suppress_flag(v);
}

void op_networkstatusdisplay(Interpreter& in) {
    int32_t v;
    if (in.PopInt(&v) && g_lockstep) g_lockstep->set_status_display_flag(v);
}

void op_getnetworkstatusdisplay(Interpreter& in) { in.PushInt(g_lockstep ? g_lockstep->status_display_flag() : 0); }

constexpr OperatorEntry kOperators[] = {
    {"setusertick", op_setusertick},
    {"setlatency", op_setlatency},
    {"getlatency", op_getlatency},
    {"dumpqueue", op_dumpqueue},
    {"suppressnetworkmessages", op_suppressnetworkmessages},
    {"networkstatusdisplay", op_networkstatusdisplay},
    {"getnetworkstatusdisplay", op_getnetworkstatusdisplay},
};

}  // namespace

void SetScriptLockstep(Lockstep* lockstep) { g_lockstep = lockstep; }

std::span<const OperatorEntry> LockstepOperators() { return kOperators; }

}  // namespace qorse::net
