/*
 * Lets scripts mark part of the screen as dirty and save a picture of it, and measures how long
 * alpha blits take. The two operators pop their operands before they look for a display, so the
 * stack ends up the same with or without one. The timing routine works on a display its caller
 * supplies and shows the result on the screen once the clock has stopped.
 */
#include "graphics/display_operators.h"

#include <string>

#include "graphics/display.h"
#include "graphics/graphics_host.h"
#include "platform/clock.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

// left top right bottom -> (inclusive; bottom on top of the stack)
void op_adddirtyregion(Interpreter& in) {
    int32_t left, top, right, bottom;
    if (!PopInts(in, left, top, right, bottom)) return;
    if (Display* display = DisplayOf(in)) display->ScreenList().Add(left, top, right, bottom);
}

// name ->
void op_screencapture(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    // A capture that cannot be written is not reported.
    if (Display* display = DisplayOf(in))
        display->CaptureScreen(std::string(in.StringText(name)).c_str());
}

constexpr OperatorEntry kDisplayOperators[] = {
    {"adddirtyregion", op_adddirtyregion},
    {"screencapture", op_screencapture},
};

}  // namespace

std::span<const OperatorEntry> DisplayOperators() { return kDisplayOperators; }

int32_t TimeAlphaBlits(Display& display, const Doodad& source, const Doodad& alpha, int32_t x,
                       int32_t y, int32_t levels, int32_t repeat) {
    // One lock spans the whole loop, so locking costs stay outside the two clock readings. It is
    // given back before the surfaces are copied below.
    GraphicPage* back = display.LockBackBuffer();
    if (!back) return -1;
    const uint32_t start = platform::TickCount();
    for (int32_t i = 0; i < repeat; ++i) back->AlphaBlitDoodad(source, alpha, x, y, levels, 0);
    const uint32_t end = platform::TickCount();
    display.UnlockBackBuffer(back);
    platform::Surface* primary = display.DDSURFACE[PRIMARY].get();
    platform::Surface* buffer = display.DDSURFACE[BACKBUFFER].get();
    if (primary && buffer) {
        primary->BltFast(0, 0, buffer, nullptr, platform::DDBLTFAST_NOCOLORKEY);
        display.ShowScreen();
    }
    // The unsigned subtraction stays right when the tick count wraps in between: a start of
    // 0xFFFFFFF0 and an end of 0x10 give 32.
    return static_cast<int32_t>(end - start);
}

}  // namespace qorse
