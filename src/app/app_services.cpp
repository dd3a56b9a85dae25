// Small services of the App that many parts call: message boxes, the game's random
// generator, the right-button hold, hooks run with a checked stack, the checksum text and
// texts held by scripts; and their operators.

#include <cstdio>

#include "app/app.h"
#include "app/game_core_operators.h"
#include "platform/clock.h"
#include "platform/message_box.h"

namespace qorse {

int32_t RandomState = 1;
int32_t ProgramChecksum = 0;

// Schrage's method keeps 16807 x state inside 32 bits, so the sequence is the same on every
// computer. A state of 0 would stay 0 for ever; it restarts from 1.
int32_t Random(int32_t lo, int32_t hi) {
    constexpr int32_t a = 16807, m = 2147483647, q = 127773, r = 2836;
    int32_t s = RandomState;
    if (s == 0) s = 1;
    s = a * (s % q) - r * (s / q);
    if (s < 0) s += m;
    RandomState = s;
    const int64_t span = static_cast<int64_t>(hi) - lo + 1;
    if (span <= 1) return lo;
    return static_cast<int32_t>(lo + static_cast<int64_t>(static_cast<uint32_t>(s) % static_cast<uint64_t>(span)));
}

const char* GetChecksumText() {
    static char text[48];
    std::snprintf(text, sizeof text, "cksum=%d,%d", static_cast<int>(ScriptChecksum),
                  static_cast<int>(ProgramChecksum));
    return text;
}

int App::ShowMessage(std::string_view text, std::string_view caption, uint32_t type) {
    if (services.ui) services.ui->ShowWindowsCursor();
    return platform::ShowMessageBox(text, caption, type);
}

bool App::RunHookChecked(ScriptObject proc, int arguments, int results) {
    if (!interpreter) return false;
    Interpreter& in = *interpreter;
    const int base = in.Count() - arguments;
    if (in.ExecuteChecked(proc, results - arguments) == 0) return true;
    if (in.Count() > base) in.Drop(in.Count() - base);
    return false;
}

std::string App::EvaluateScriptString(std::string_view text) {
    if (!interpreter) return {};
    Interpreter& in = *interpreter;
    // ExecuteText scans a private copy: the caller's text stays as it was.
    if (!in.ExecuteText(text)) return {};
    ScriptObject s;
    if (!PopString(in, &s)) return {};
    return std::string(in.StringText(s));
}

void App::CheckRightClickHold() {
    // The hold stays pending until the button comes up; it fires once per press, not on
    // every frame after the delay.
    if (RightClickHoldFired) return;
    if (platform::TickCount() - RightClickPressTime > static_cast<uint32_t>(RightClickDelay))
        FireRightClickDown();
}

void App::FireRightClickDown() {
    // What lies under the cursor is asked of the map and the dialogs once they exist;
    // until then nothing is found: kind 0.
    const int32_t kind = 0, first = -1, second = -1;
    RightClickHoldFired = 1;
    if (!interpreter) return;
    interpreter->PushInt(second);
    interpreter->PushInt(first);
    interpreter->PushInt(kind);
    interpreter->Execute(RightClickDownProc);
}

void App::FireRightClickUp() {
    if (interpreter) interpreter->Execute(RightClickUpProc);
    CancelRightClickHold();
}

void App::CancelRightClickHold() {
    RightClickHoldPending = 0;
    RightClickHoldFired = 0;
}

namespace {

void op_setrtclickdownproc(Interpreter& in) {
    if (App* app = TheApp()) app->RightClickDownProc = in.Pop();
}

void op_setrtclickupproc(Interpreter& in) {
    if (App* app = TheApp()) app->RightClickUpProc = in.Pop();
}

void op_setrtclickdelay(Interpreter& in) {
    int32_t ms;
    if (!in.PopInt(&ms)) return;
    if (App* app = TheApp()) app->RightClickDelay = ms;
}

void op_enumactiveplayers(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    App* app = TheApp();
    if (!app) return;
    for (int p = 0; p < kPlayerCount; ++p) {
        if (!(app->game.Players[static_cast<size_t>(p)].flags & kPlayerActive)) continue;
        in.PushInt(p);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) break;
    }
}

constexpr OperatorEntry kServiceOperators[] = {
    {"setrtclickdownproc", op_setrtclickdownproc},
    {"setrtclickupproc", op_setrtclickupproc},
    {"setrtclickdelay", op_setrtclickdelay},
    {"enumactiveplayers", op_enumactiveplayers},
};

}  // namespace

std::span<const OperatorEntry> ServiceOperators() { return kServiceOperators; }

}  // namespace qorse
