// The operators of the lightning bolts: the table and its palettes, a bolt between two
// armies, a bolt drawn at once between two screen points, and the current bolt's fields.

#include <array>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/graphics_host.h"
#include "graphics/picture.h"
#include "magic/magic.h"
#include "platform/rand15.h"
#include "script/interpreter.h"

namespace qorse {

namespace {

// Takes effect at once, even from within a bolt's result procedure, and drops the bolts still
// running. End is written to cope with that.
void op_setmaxlightningbolts(Interpreter& in) {
    int32_t n = 0;
    if (!in.PopInt(&n)) return;
    if (Magic* m = MagicOf(in)) m->bolts.Resize(n);
}

// Has to run before loadlightningpal, because the room for palettes starts at 0 and each load
// would otherwise give -1.
void op_maxlightningpals(Interpreter& in) {
    int32_t n = 0;
    if (!in.PopInt(&n)) return;
    if (Magic* m = MagicOf(in)) m->bolts.ReservePalettes(n);
}

// Pushes the index that the palette operand of `lightning` expects, or -1 when the file does not
// load or no room is left.
void op_loadlightningpal(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    Magic* m = MagicOf(in);
    App* app = HostOf(in);
    std::array<uint8_t, 768> cmap{};
    const std::string file(in.StringText(name));
    if (!m || !app || !LoadLBMPalette(*app, file.c_str(), cmap.data())) {
        in.PushInt(-1);
        return;
    }
    // The file's palette is a run of red, green and blue bytes, so colour 10 sits at 30, 31 and
    // 32. Converting to display pixels once here lets DrawLine write them directly.
    std::array<uint16_t, 256> colours{};
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<uint16_t>(app->RGBToPixel(cmap[3 * i] * 4, cmap[3 * i + 1] * 4, cmap[3 * i + 2] * 4));
    in.PushInt(m->bolts.AddPalette(colours));
}

void op_lightning(Interpreter& in) {
    // 24 operands; the last (ticks) is taken and has no effect: every bolt strikes 10 times.
    std::array<int32_t, 4> tail{};  // step, sound, spell, then the ticks on top
    int32_t ticks = 0;
    if (!in.PopInt(&ticks) || !in.PopInt(&tail[0]) || !in.PopInt(&tail[1]) || !in.PopInt(&tail[2])) return;
    const ScriptObject result = in.Pop();
    std::array<int32_t, 8> hotspots{};  // S0 D0 S1 D1 S2 D2 S3 D3
    // The last operand is on top, so the array is filled from its end. The test reads the index
    // before lowering it, which visits 7 down to 0 without wrapping the unsigned counter.
    for (size_t i = hotspots.size(); i-- > 0;)
        if (!in.PopInt(&hotspots[i])) return;
    std::array<int32_t, 11> head{};
    for (size_t i = head.size(); i-- > 0;)
        if (!in.PopInt(&head[i])) return;
    // Checked only after all operands are off the stack, so a call without a procedure starts no
    // bolt yet leaves nothing behind.
    if (result.is_null()) return;
    LightningBolt b;
    b.attacker = head[0];
    b.attacker_unit = head[1];
    b.attacker_action = head[2];
    b.defender = head[3];
    b.defender_unit = head[4];
    b.defender_action = head[5];
    b.amount = head[6];
    b.thickness = head[7];
    b.palette = head[8];
    b.aura = head[9];
    b.aura_channel = head[10];
    for (size_t i = 0; i < 4; ++i) {
        // Sources and targets alternate among the operands: the pair for i = 1 is at 2 and 3. The
        // narrowing keeps -1 as -1, and an id has to fit in a signed byte.
        b.source_hotspots[i] = static_cast<int8_t>(hotspots[2 * i]);
        b.target_hotspots[i] = static_cast<int8_t>(hotspots[2 * i + 1]);
    }
    b.result_proc = result;
    b.spell = tail[2];
    b.sound = tail[1];
    b.step = tail[0];
    // With a full table the bolt is dropped, and its result procedure then never runs.
    if (Magic* m = MagicOf(in)) m->bolts.Add(b);
}

// Draws straight away without taking a slot, so there is no countdown and no result procedure, and
// the next redraw of the area does not bring the bolt back.
void op_randombolt(Interpreter& in) {
    int32_t y1 = 0, x1 = 0, y0 = 0, x0 = 0;
    if (!in.PopInt(&y1) || !in.PopInt(&x1) || !in.PopInt(&y0) || !in.PopInt(&x0)) return;
    Magic* m = MagicOf(in);
    Display* display = DisplayOf(in);
    if (!m || !display) return;
    LightningBolt b;
    b.thickness = 2;
    b.force_jitter = true;
    GraphicPage* page = display->LockBackBuffer();
    std::vector<std::array<int32_t, 4>> dirty;
    const BoltCanvas canvas{page, &dirty, m->bolts.Palette(0)};
    DrawBoltBetween(b, canvas, x0, y0, x1, y1, platform::Rand15);
    display->UnlockBackBuffer(page);
    // The rectangles are handed over only after the back buffer is unlocked, in the same order as
    // for bolts of the table.
    for (const auto& r : dirty) display->ScreenList().Add(r[0], r[1], r[2], r[3]);
}

void op_setlightningstep(Interpreter& in) {
    int32_t n = 0;
    if (!in.PopInt(&n)) return;
    if (Magic* m = MagicOf(in)) m->bolts.step_setting = n;
}

void op_getlightningdata(Interpreter& in) {
    int32_t id = 0;
    if (!in.PopInt(&id)) return;
    Magic* m = MagicOf(in);
    // A current bolt exists only while a result procedure runs, so a call from elsewhere raises
    // the error.
    LightningBolt* b = m ? m->bolts.Current() : nullptr;
    if (!b) {
        in.RaiseError("no current bolt");
        return;
    }
    m->bolts.ids.Get(in, id, b);
}

// Writes go to the bolt's slot, while End works from a copy taken earlier. A changed defender
// therefore does not alter which army End checks for death.
void op_setlightningdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id = 0;
    if (!in.PopInt(&id)) return;
    Magic* m = MagicOf(in);
    LightningBolt* b = m ? m->bolts.Current() : nullptr;
    if (!b) {
        in.RaiseError("no current bolt");
        return;
    }
    if (value.is_null()) return;
    in.Push(value);
    m->bolts.ids.Set(in, id, b);
}

constexpr OperatorEntry kLightningOperators[] = {
    {"setmaxlightningbolts", op_setmaxlightningbolts},
    {"maxlightningpals", op_maxlightningpals},
    {"loadlightningpal", op_loadlightningpal},
    {"lightning", op_lightning},
    {"randombolt", op_randombolt},
    {"setlightningstep", op_setlightningstep},
    {"getlightningdata", op_getlightningdata},
    {"setlightningdata", op_setlightningdata},
};

}  // namespace

std::span<const OperatorEntry> LightningOperators() { return kLightningOperators; }

}  // namespace qorse
