/*
 * Draws an amount as one or more bars in a frame picture and gives scripts the operators to create
 * and change such graphs. GetState and Draw both ask the amount procedure through AskAmount while
 * updating is on; DrawAmount then paints and records the amount as the last one drawn, which
 * GetState compares against. The procedure is script code that may free the graph, so both callers
 * check the handle again before they touch a member.
 */
#include "ui/bar_graph.h"

#include <algorithm>
#include <memory>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/graphics_host.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"
#include "ui/interface.h"
#include "ui/widget_host.h"

namespace qorse {

namespace {

// The amount procedure's answer; false (nothing pushed back) when it failed or answered
// something that is not a number.
bool AskAmount(Interpreter& in, ScriptObject proc, int32_t* amount, bool* number) {
    const int count = in.Count();
    const bool ran = RunWidgetProc(in, proc);
    *number = false;
    // The stack height from before the call shows whether the procedure left an answer; without
    // this test a value that was there before would be popped in its place.
    if (in.Count() <= count) return false;
    const ScriptObject o = in.Pop();
    if (!o.is_number()) return ran;
    // The number is handed over even when the run failed. GetState wants both a clean run and a
    // number, while Draw goes by the number alone.
    CoerceNumber(o, amount, nullptr, nullptr);
    *number = true;
    return ran;
}

}  // namespace

bool BarGraphsUpdating(const GraphicPool& pool) {
    const Interface* ui = WidgetInterface(pool);
    return !ui || ui->bargraphs_updating != 0;
}

int32_t BarGraph::DoodadSize(const GraphicPool& pool, bool width) const {
    const Doodad* f = pool.GetDoodad(frame);
    return width ? DoodadWidth(f) : DoodadHeight(f);
}

int32_t BarGraph::GetState(const GraphicPool& pool) {
    Interpreter* in = WidgetInterpreter(pool);
    if (!BarGraphsUpdating(pool) || !IsExecutableProc(in, amount_proc)) return 0;
    int32_t value = 0;
    bool number = false;
    // The procedure may free this graph: it is looked up again afterwards.
    const int32_t handle = pool.HandleOf(this);
    const bool ran = AskAmount(*in, amount_proc, &value, &number);
    if (pool.GetBarGraph(handle) != this) return 0;
    if (ran && number) {
        amount = value;
        return value != last_amount ? 1 : 0;
    }
    // A failed procedure is replaced by a plain number, which is not executable, so later calls
    // return early and the message does not come up again for it.
    App* app = pool.display ? pool.display->app() : nullptr;
    if (app) app->ShowMessage("bad amt_proc,bargraph amt_proc disabled!", "Error!", 0);  // an OK button
    amount = last_amount;
    amount_proc = MakeInt(last_amount);
    return 0;
}

int BarGraph::Draw(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) {
    Interpreter* in = WidgetInterpreter(pool);
    if (BarGraphsUpdating(pool) && IsExecutableProc(in, amount_proc)) {
        int32_t value = 0;
        bool number = false;
        const int32_t handle = pool.HandleOf(this);
        AskAmount(*in, amount_proc, &value, &number);
        // The graph is gone or its handle now names another one, so no member may be touched.
        if (pool.GetBarGraph(handle) != this) return 1;
        if (!number) {
            in->RaiseCode(kErrInvalidType);
            return 1;
        }
        amount = value;
    }
    DrawAmount(pool, page, x, y);
    return 1;
}

void BarGraph::DrawAmount(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) {
    const Doodad* f = pool.GetDoodad(frame);
    const Doodad* b = pool.GetDoodad(bar);
    if (!f || !b) {
        platform::DebugOutput("Invalid BarGraph\r\n");
        return;
    }
    // Recorded before the hidden test, so that a hidden graph also counts as drawn and GetState
    // does not report the same amount as a change.
    last_amount = amount;
    if (amount == kBarGraphHidden) return;
    const int32_t w = f->width - 2 * border, h = f->height - 2 * border;
    const int32_t n = std::max(segments, 1);
    // The amount that one segment stands for: a maximum of 100 in 4 segments gives 25.
    const int32_t s = n > 1 ? maximum / n : maximum;
    DrawDoodadKeyed(page, f, x, y);
    // A maximum of 0, or one smaller than the number of segments, would make the division below
    // one by zero; the frame stays without bars.
    if (s == 0) return;
    const bool vertical = (flags & kBarGraphVertical) != 0;
    const int32_t inner = vertical ? h : w;  // the bars' full length
    const int32_t across = vertical ? w : h;
    const int32_t breadth = vertical ? b->width : b->height;
    int32_t step = 0, offset = 0;
    // A copy, so that trimming the bar's breadth leaves the pool's picture as it is.
    Doodad cut = *b;
    const int32_t spare_room = across - breadth;
    // The bar is too broad for the frame, so the bars overlap, one pixel apart, and are trimmed to
    // end at the border: 4 bars across 10 pixels are cut to 7, and the last covers 3 to 10.
    if (spare_room < 0) {
        step = 1;
        if (vertical) cut.width = std::max(across - n + 1, 0);
        else cut.height = std::max(across - n + 1, 0);
    } else if (n == 1) {
        offset = spare_room / 2;
    } else {
        // The first bar starts at one border and the others spread towards the far one: 20 pixels,
        // breadth 5 and 4 bars give a step of 15 / 3 = 5.
        step = spare_room / (n - 1);
    }
    for (int32_t i = 0; i < n; ++i) {
        // Segments fill in turn. With s = 25, inner = 50 and amount 60 the lengths come to 120,
        // 70, 20 and -30, clamped to 50, 50, 20 and 0. The product is taken in 64 bits so that a
        // large amount cannot overflow.
        const int64_t length64 = (static_cast<int64_t>(amount) - static_cast<int64_t>(i) * s) * inner / s;
        const int32_t length = static_cast<int32_t>(std::clamp<int64_t>(length64, 0, inner));
        const int32_t pos = offset + i * step;
        if (length > 0) {
            if (vertical) page.TileDoodadV(cut, x + border + pos, y + border, length, 0);
            else page.TileDoodadH(cut, x + border, y + border + pos, length, 0);
        }
    }
}

// ---------------------------------------------------------------- operators

namespace {

BarGraph* PopBarGraph(Interpreter& in, const char* error) {
    int32_t handle;
    if (!in.PopInt(&handle)) return nullptr;
    return FoundOrRaise(in, PoolOf(in).GetBarGraph(handle), error);
}

void op_bargraph(Interpreter& in) {
    int32_t maximum, flags, segments, border, spare;
    if (!PopInts(in, maximum, flags, segments, border, spare)) return;
    // The amount lies below the five numbers and above the frame and bar handles, and is popped
    // untyped because it may be a number or a procedure.
    const ScriptObject amount = in.Pop();
    int32_t frame, bar;
    if (!PopInts(in, frame, bar)) return;
    auto g = std::make_unique<BarGraph>();
    if (amount.is_number()) {
        CoerceNumber(amount, &g->amount, nullptr, nullptr);
    } else if (!amount.is_proc()) {
        in.RaiseError("bargraph - invalid amount type");
        return;
    }
    g->frame = frame, g->bar = bar, g->spare = spare, g->border = border;
    g->maximum = maximum, g->flags = static_cast<uint32_t>(flags), g->segments = segments;
    // A plain number is stored here too; it is not executable, so the graph then draws its amount
    // without asking.
    g->amount_proc = amount;
    in.PushInt(PoolOf(in).InsertWidget(Type_BarGraph, std::move(g)));
}

void op_getbargraph(Interpreter& in) {
    if (BarGraph* g = PopBarGraph(in, "getbargraph: no bargraph with that id")) in.PushInt(g->amount);
}

// Sets the stored amount only. A graph with an amount procedure overwrites it the next time the
// procedure answers with a number.
void op_setbargraph(Interpreter& in) {
    int32_t amount;
    if (!in.PopInt(&amount)) return;
    if (BarGraph* g = PopBarGraph(in, "setbargraph: no bargraph with that id")) g->amount = amount;
}

void op_setbargraphdata(Interpreter& in) {
    int32_t id, value;
    if (!PopInts(in, id, value)) return;
    BarGraph* g = PopBarGraph(in, "setbargraph: no bargraph with that id");
    if (!g) return;
    if (id == 0) g->amount = value;
    else if (id == 1) g->maximum = value;
    else if (id == 2) g->bar = PoolOf(in).GetDoodad(value) ? value : -1;
}

// Any nonzero operand becomes 1. Without an interface the operand is popped and nothing else
// happens.
void op_updatebargraphs(Interpreter& in) {
    int32_t on;
    if (!in.PopInt(&on)) return;
    if (Interface* ui = InterfaceOf(in)) ui->bargraphs_updating = on != 0 ? 1 : 0;
}

constexpr OperatorEntry kBarGraphOperators[] = {
    {"bargraph", op_bargraph},
    {"getbargraph", op_getbargraph},
    {"setbargraph", op_setbargraph},
    {"setbargraphdata", op_setbargraphdata},
    {"updatebargraphs", op_updatebargraphs},
};

}  // namespace

std::span<const OperatorEntry> BarGraphOperators() { return kBarGraphOperators; }

}  // namespace qorse
