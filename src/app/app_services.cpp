// Small services of the App that many parts call: message boxes, the game's random
// generator, the right-button hold, hooks run with a checked stack, the checksum text and
// texts held by scripts, the black buffers and the arrow scroll of the map view, the
// low-memory warning, the lookups of map objects at a cell; and their operators.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "platform/clock.h"
#include "platform/memory_status.h"
#include "platform/message_box.h"
#include "script/operand_pop.h"

namespace qorse {

// The text lives in a member buffer, so the returned pointer stays usable but its contents change
// with the next call. Without an interpreter the script half is 0; checksums of 12 and 34 give
// "cksum=12,34".
const char* App::GetChecksumText() {
    const int32_t script = interpreter ? interpreter->script_checksum : 0;
    std::snprintf(checksum_text_.data(), checksum_text_.size(), "cksum=%d,%d",
                  static_cast<int>(script), static_cast<int>(ProgramChecksum));
    return checksum_text_.data();
}

int App::ShowMessage(std::string_view text, std::string_view caption, uint32_t type) {
    if (services.ui) services.ui->ShowWindowsCursor();
    return platform::ShowMessageBox(text, caption, type);
}

// The interpreter is told the net change in stack depth: a hook taking 2 arguments and leaving 1
// result passes -1. Nothing is pushed here, so the arguments must already be on the stack. False
// means there is no interpreter or the checked run returned a nonzero code.
bool App::RunHookChecked(ScriptObject proc, int arguments, int results) {
    if (!interpreter) return false;
    return interpreter->ExecuteChecked(proc, results - arguments) == 0;
}

// Brings up the seat of the given player, or of a human player at this computer when the given one
// is not played here. Returns 0 when there is no such player or no usable seat, 1 when that seat
// is already selected and force is zero, and otherwise whatever the rules answer.
int App::SwitchToPlayer(int32_t player, int32_t force) {
    if (!game.GetPlayer(player)) return 0;
    const int here = game.ThisComputer();
    auto played_here = [&](int32_t p) {
        const Player* r = game.GetPlayer(p);
        return r && r->controlling_computer == here && !(r->flags & kPlayerComputer);
    };
    // The requested player must have a seat even when another player's seat ends up being shown;
    // without one the search below is not reached.
    int seat = SeatOf(player);
    if (seat < 0) return 0;
    if (!played_here(player)) {
        // A computer player's turn, or another computer's player: show one of ours.
        seat = -1;
        // The lowest-numbered local human wins. A local player whose seat is negative does not end
        // the loop, since the loop goes on while seat is below 0.
        for (int32_t p = 0; p < kPlayerCount && seat < 0; ++p)
            if (played_here(p)) seat = SeatOf(p);
        if (seat < 0) return 0;
    }
    if (seat == CurrentSelection && !force) return 1;
    return Rules().SetCurrentSelection(*this, seat);
}

// Runs the text as script and takes the string it leaves on top of the stack. An empty result also
// stands for no interpreter, a failed run or a top operand that is not a string, so callers cannot
// tell these apart from a script that yields an empty text.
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
    // The comparison is strict: with a delay of 500, the hold fires at 501 milliseconds and not at
    // 500. RightClickHoldPending is not tested here, so the caller decides whether a hold is under
    // way.
    if (platform::TickCount() - RightClickPressTime > static_cast<uint32_t>(RightClickDelay))
        FireRightClickDown();
}

void App::FireRightClickDown() {
    int32_t first = -1, second = -1;
    const int32_t kind = services.ui ? services.ui->ThingUnderCursor(&first, &second) : 0;
    // Set before the script runs, so a check made while the procedure is still executing cannot
    // fire the same press again. It is set without an interpreter too.
    RightClickHoldFired = 1;
    if (!interpreter) return;
    // Pushed in reverse, so the procedure finds kind on top, then first, then second. With no UI
    // service these are 0, -1 and -1.
    interpreter->PushInt(second);
    interpreter->PushInt(first);
    interpreter->PushInt(kind);
    interpreter->Execute(RightClickDownProc);
}

// The procedure runs before the hold flags are cleared, so it still sees the state of the press
// that is ending. The flags are cleared even when there is no interpreter to run it.
void App::FireRightClickUp() {
    if (interpreter) interpreter->Execute(RightClickUpProc);
    CancelRightClickHold();
}

// Both flags go together: a fired flag left set would make CheckRightClickHold ignore the next
// press.
void App::CancelRightClickHold() {
    RightClickHoldPending = 0;
    RightClickHoldFired = 0;
}

// Without a display the 565 layout is assumed. PixelToRGB makes the same choice, and the two must
// stay paired for a colour to convert back properly.
int32_t App::RGBToPixel(int32_t red, int32_t green, int32_t blue) const {
    return services.display ? services.display->RGBToPixel(red, green, blue)
                            : DisplayService::RGBToPixel565(red, green, blue);
}

void App::PixelToRGB(int32_t* red, int32_t* green, int32_t* blue, int32_t pixel) const {
    if (services.display)
        services.display->PixelToRGB(red, green, blue, pixel);
    else
        DisplayService::PixelToRGB565(red, green, blue, pixel);
}

void App::BlackRenderBuffer() {
    if (WindowActive && services.display) services.display->FillRenderBuffer(0);
}

// Unlike BlackRenderBuffer, this also copies the result to the screen, so the black shows at once.
// An inactive window leaves both buffer and screen alone.
void App::BlackBackBuffer() {
    if (!WindowActive || !services.display) return;
    services.display->FillBackBuffer(0);
    services.display->CopyBackToScreen();
}

void App::ArrowScroll(int32_t direction, int32_t amount) {
    DisplayService* d = services.display;
    if (!d) return;
    int32_t x, y;
    d->GetMapViewOffset(&x, &y);
    // Each limit bounds one side only; the sums are kept inside 32 bits for the others.
    auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // Directions 0 and 2 raise and lower y, 3 and 1 raise and lower x. With y at 1500, direction 0
    // and amount 50 give 1550, which is cut to 1520. The 64-bit sum matters for huge amounts: 1 +
    // 2147483647 would overflow 32 bits before the limit could apply. An unknown direction keeps
    // the offset.
    switch (direction) {
    case 0: y = fit(std::min<int64_t>(int64_t{y} + amount, 1520)); break;
    case 1: x = fit(std::max<int64_t>(int64_t{x} - amount, -2880)); break;
    case 2: y = fit(std::max<int64_t>(int64_t{y} - amount, -1520)); break;
    case 3: x = fit(std::min<int64_t>(int64_t{x} + amount, 2880)); break;
    default: break;
    }
    d->SetMapViewOffset(x, y);
    // Must follow SetMapViewOffset, so that screen positions are worked out from the new offset.
    if (WorldPart* world = game.world()) world->UpdateScreenPositions();
}

int64_t App::ReadAvailableMemory() { return platform::AvailableMemoryBytes(); }

void App::WarnLowMemory(std::string_view caption, std::string_view before, std::string_view after) {
    // A negative figure means the amount is unknown, which also covers an unset AvailableMemory,
    // and gives no warning.
    const int64_t available = AvailableMemory ? AvailableMemory() : -1;
    if (available < 0 || available >= 100000000) return;
    std::string text(before);
    text += ' ';
    // Whole decimal megabytes, rounded down: 57,900,000 bytes reads as 57.
    text += std::to_string(available / 1000000);
    text += ' ';
    text += after;
    platform::ShowMessageBox(text, caption, kMbOk);
}

namespace {

void op_setrtclickdownproc(Interpreter& in) {
    if (App* app = HostOf(in)) app->RightClickDownProc = in.Pop();
}

void op_setrtclickupproc(Interpreter& in) {
    if (App* app = HostOf(in)) app->RightClickUpProc = in.Pop();
}

void op_setrtclickdelay(Interpreter& in) {
    int32_t ms;
    if (!in.PopInt(&ms)) return;
    if (App* app = HostOf(in)) app->RightClickDelay = ms;
}

// Runs the procedure once for each active player with the player's number on top of the stack; the
// procedure has to consume it, or the numbers pile up. Flags are read afresh each round, so a
// player deactivated by an earlier call is skipped.
void op_enumactiveplayers(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    App* app = HostOf(in);
    if (!app) return;
    for (int p = 0; p < kPlayerCount; ++p) {
        if (!(app->game.Players[static_cast<size_t>(p)].flags & kPlayerActive)) continue;
        in.PushInt(p);
        in.Execute(proc);
        // Tested after each call, so an exit or stop requested by the procedure ends the walk
        // before the next number is pushed.
        if (in.LoopShouldEnd() || in.stop_flag) break;
    }
}

// x y -> the id of the first sprite of the type on the cell, -1 for none.
void PushSpriteAtCell(Interpreter& in, int32_t type) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    App* app = HostOf(in);
    WorldPart* world = app ? app->game.world() : nullptr;
    // Without a host or a world the script still gets its one result, -1. Only a failed pop of the
    // coordinates leaves nothing pushed.
    in.PushInt(world ? world->SpriteIdAtCell(x, y, type) : -1);
}

void op_cityat(Interpreter& in) { PushSpriteAtCell(in, 3); }
void op_armyat(Interpreter& in) { PushSpriteAtCell(in, 0); }
void op_terrainspriteat(Interpreter& in) { PushSpriteAtCell(in, 1); }
void op_spelleffectat(Interpreter& in) { PushSpriteAtCell(in, 4); }

void op_arrow_scroll(Interpreter& in) {
    int32_t amount, direction;
    if (!PopInts(in, direction, amount)) return;
    if (App* app = HostOf(in)) app->ArrowScroll(direction, amount);
}

void op_blackrenderbuffer(Interpreter& in) {
    if (App* app = HostOf(in)) app->BlackRenderBuffer();
}

void op_blackbackbuffer(Interpreter& in) {
    if (App* app = HostOf(in)) app->BlackBackBuffer();
}

// A string operand; an empty stack (6) or another type (14) counts as an empty text.
std::string PopText(Interpreter& in) {
    if (in.Count() == 0) {
        // Popping the empty stack is deliberate: it is what raises the stack error.
        in.Pop();
        return {};
    }
    const ScriptObject o = in.Pop();
    if (!in.GetString(o)) {
        in.RaiseCode(kErrInvalidType);
        return {};
    }
    return std::string(in.StringText(o));
}

void op_getmemorystats(Interpreter& in) {
    // Operands come off in reverse, so scripts write caption, before, after. A bad operand does
    // not stop the operator; its text is just empty.
    const std::string after = PopText(in);
    const std::string before = PopText(in);
    const std::string caption = PopText(in);
    if (App* app = HostOf(in)) app->WarnLowMemory(caption, before, after);
}

constexpr OperatorEntry kServiceOperators[] = {
    {"cityat", op_cityat},
    {"armyat", op_armyat},
    {"terrainspriteat", op_terrainspriteat},
    {"spelleffectat", op_spelleffectat},
    {"arrow_scroll", op_arrow_scroll},
    {"blackrenderbuffer", op_blackrenderbuffer},
    {"blackbackbuffer", op_blackbackbuffer},
    {"getmemorystats", op_getmemorystats},
    {"setrtclickdownproc", op_setrtclickdownproc},
    {"setrtclickupproc", op_setrtclickupproc},
    {"setrtclickdelay", op_setrtclickdelay},
    {"enumactiveplayers", op_enumactiveplayers},
};

}  // namespace

// The span points into a constant table with static lifetime, so callers may keep it.
std::span<const OperatorEntry> ServiceOperators() { return kServiceOperators; }

}  // namespace qorse
