/*
 * Lets scripts read and set the lockstep's latency, tick and flags through a table of named
 * operators. Each operator that needs the lockstep looks it up afresh through the host App, and
 * setters pop and getters push whether or not it is found, so the script's stack stays balanced.
 */
#include "net/lockstep_operators.h"

#include "app/app.h"
#include "net/lockstep.h"
#include "net/network_frame.h"

namespace qorse::net {

namespace {

// The lockstep of the host App's network frame; null without one.
Lockstep* LockstepOf(Interpreter& in) {
    App* app = HostOf(in);
    // The cast gives null both for no net service and for one of another type.
    auto* frame = app ? dynamic_cast<NetworkFrame*>(app->services.net) : nullptr;
    return frame ? &frame->lockstep() : nullptr;
}

void op_setusertick(Interpreter& in) {
    int32_t v;
    if (Lockstep* l = LockstepOf(in); in.PopInt(&v) && l) l->set_current_tick(static_cast<uint32_t>(v));
}

void op_setlatency(Interpreter& in) {
    int32_t v;
    // The value holds only until UpdateLatency next runs, which works it out anew.
    if (Lockstep* l = LockstepOf(in); in.PopInt(&v) && l) l->set_latency(static_cast<uint32_t>(v));
}

void op_getlatency(Interpreter& in) {
    const Lockstep* l = LockstepOf(in);
    // Without a lockstep the answer is 1, the lowest latency UpdateLatency gives.
    in.PushInt(l ? static_cast<int32_t>(l->latency()) : 1);
}

void op_dumpqueue(Interpreter&) {}

void op_suppressnetworkmessages(Interpreter& in) {
    int32_t v;
    if (Lockstep* l = LockstepOf(in); in.PopInt(&v) && l) l->set_suppress_flag(v);
}

void op_networkstatusdisplay(Interpreter& in) {
    int32_t v;
    if (Lockstep* l = LockstepOf(in); in.PopInt(&v) && l) l->set_status_display_flag(v);
}

void op_getnetworkstatusdisplay(Interpreter& in) {
    const Lockstep* l = LockstepOf(in);
    in.PushInt(l ? l->status_display_flag() : 0);
}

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

// The span points at a static table, so it stays valid for the whole run.
std::span<const OperatorEntry> LockstepOperators() { return kOperators; }

}  // namespace qorse::net
