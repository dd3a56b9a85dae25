#include "world/region_operators.h"

#include <vector>

#include "app/app.h"
#include "script/operand_pop.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

Geography* GeographyOf(Interpreter& in) {
    World* w = WorldOf(in);
    return w ? &w->geography() : nullptr;
}

// The region an id stands for, by its place in the list: ids outside it all name the
// default region (-1).
int32_t ListIndex(const Geography& geo, int32_t id) { return id >= 0 && id < geo.RegionCount() ? id : -1; }

void op_clearregions(Interpreter& in) {
    if (World* w = WorldOf(in)) w->geography().Create(w->map().Width(), w->map().Height());
}

void op_markborder(Interpreter& in) {
    int32_t x1, y1, x2, y2;
    if (!PopInts(in, x1, y1, x2, y2)) return;
    if (Geography* geo = GeographyOf(in)) geo->MarkBorder(x1, y1, x2, y2);
}

void op_findregions(Interpreter& in) {
    if (Geography* geo = GeographyOf(in)) geo->FindRegions();
}

void op_autoregions(Interpreter& in) {
    if (World* w = WorldOf(in)) w->AutoRegions();
}

void op_findgeography(Interpreter& in) {
    if (World* w = WorldOf(in)) {
        w->geography().Reset();
        w->geography().Ready(w->map());
    }
}

void op_numregions(Interpreter& in) {
    Geography* geo = GeographyOf(in);
    in.PushInt(geo ? geo->RegionCount() : 0);
}

void op_regionatlocation(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    World* w = WorldOf(in);
    in.PushInt(w ? w->geography().RegionAtXY(w->map(), x, y) : -1);
}

void op_getregionatscreenxy(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    Game* g = GameOf(in);
    World* w = WorldOf(in);
    const int32_t fallback = g ? g->PreviousScreenCenterRegion : 0;
    in.PushInt(w ? w->RegionAtScreen(x, y, fallback) : fallback);
}

void op_getregionname(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Geography* geo = GeographyOf(in);
    const ScriptObject s = in.NewStringFrom(geo ? geo->GetRegion(id).GetName() : "");
    if (!s.is_null()) in.Push(s);
}

void op_setregionname(Interpreter& in) {
    ScriptObject text;
    if (!PopString(in, &text)) return;
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (Geography* geo = GeographyOf(in)) geo->GetRegion(id).SetName(in.StringText(text));
}

// region -> n1 .. nk, k: the set bits of the byte in ascending order, then their count.
void PushBits(Interpreter& in, uint8_t Region::*field) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Geography* geo = GeographyOf(in);
    const uint8_t bits = geo ? geo->GetRegion(id).*field : 0;
    int32_t count = 0;
    for (int32_t b = 0; b < 8; ++b) {
        if (!((bits >> b) & 1u)) continue;
        in.PushInt(b);
        ++count;
    }
    in.PushInt(count);
}

// n1 .. nk, k, region ->: the byte cleared, then the k numbers popped set their bits; a
// non-number stops the operator with the bits set so far. Numbers outside 0..7 set none.
void SetBits(Interpreter& in, uint8_t Region::*field) {
    int32_t id, count;
    if (!PopInts(in, count, id)) return;
    Geography* geo = GeographyOf(in);
    // The operator keeps the region by its id: nothing it does can change the list.
    uint8_t scratch = 0;
    uint8_t& bits = geo ? geo->GetRegion(id).*field : scratch;
    bits = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t n;
        if (!in.PopInt(&n)) return;
        if (n >= 0 && n < 8) bits = static_cast<uint8_t>(bits | (1u << n));
    }
}

void op_getregionraces(Interpreter& in) { PushBits(in, &Region::races); }
void op_setregionraces(Interpreter& in) { SetBits(in, &Region::races); }
void op_getregionfaiths(Interpreter& in) { PushBits(in, &Region::faiths); }
void op_setregionfaiths(Interpreter& in) { SetBits(in, &Region::faiths); }

void op_getregionowner(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Geography* geo = GeographyOf(in);
    in.PushInt(geo ? geo->GetRegion(id).owner : -1);
}

void op_setregionowner(Interpreter& in) {
    int32_t player, id;
    if (!PopInts(in, player, id)) return;
    if (Geography* geo = GeographyOf(in)) geo->GetRegion(id).owner = player;
}

// Runs the procedure for each sprite of the type, in sprite-list order, that stands in the
// region. The walk keeps its place by sprite id and looks the region up again after every
// run: the procedure may remove sprites or find the regions anew.
void EnumRegionSprites(Interpreter& in, int32_t type) {
    const ScriptObject proc = in.Pop();
    int32_t id;
    if (!in.PopInt(&id)) return;
    World* w = WorldOf(in);
    if (!w) return;
    SpriteList& list = w->map().sprites;
    for (int32_t s = list.NextIdOfType(-1, type); s >= 0; s = list.NextIdOfType(s, type)) {
        const Geography& geo = w->geography();
        const Sprite* sprite = list.GetSprite(s);
        if (!sprite || ListIndex(geo, geo.RegionAt(sprite->location)) != ListIndex(geo, id)) continue;
        in.PushInt(s);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

void op_enumregionarmies(Interpreter& in) { EnumRegionSprites(in, kSpriteArmy); }
void op_enumregioncities(Interpreter& in) { EnumRegionSprites(in, kSpriteCity); }

// Pops the procedure and the region ids below it; false, after "<name> - bad args", when the
// stack did not hold them all.
bool PopEnumOperands(Interpreter& in, const char* bad_args, ScriptObject* proc, std::span<int32_t> ids) {
    const bool missing = in.Count() < static_cast<int>(ids.size()) + 1;
    *proc = in.Pop();
    const bool popped = PopInts(in, ids);
    if (missing) in.RaiseError(bad_args);
    return popped && !missing;
}

// The list is copied before the first run: the procedure may find the regions anew.
void RunForEach(Interpreter& in, ScriptObject proc, const std::vector<int32_t>& values, int per_run,
                const auto& push) {
    for (size_t i = 0; i + static_cast<size_t>(per_run) <= values.size(); i += static_cast<size_t>(per_run)) {
        push(&values[i]);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

void op_enumadjacentregions(Interpreter& in) {
    ScriptObject proc;
    int32_t ids[1];
    if (!PopEnumOperands(in, "enumadjacentregions - bad args", &proc, ids)) return;
    Geography* geo = GeographyOf(in);
    if (!geo) return;
    RunForEach(in, proc, geo->GetRegion(ids[0]).AdjacentRegions(), 1, [&in](const int32_t* v) { in.PushInt(*v); });
}

void op_enumadjacentlocations(Interpreter& in) {
    ScriptObject proc;
    int32_t ids[2];
    if (!PopEnumOperands(in, "enumadjacentlocations - bad args", &proc, ids)) return;
    Geography* geo = GeographyOf(in);
    if (!geo || geo->Width() <= 0) return;
    std::vector<int32_t> cells;
    for (int32_t location : geo->GetRegion(ids[0]).BorderLocations(ids[1])) {
        cells.push_back(location % geo->Width());
        cells.push_back(location / geo->Width());
    }
    RunForEach(in, proc, cells, 2, [&in](const int32_t* v) {
        in.PushInt(v[0]);
        in.PushInt(v[1]);
    });
}

constexpr OperatorEntry kRegionOperators[] = {
    {"clearregions", op_clearregions},
    {"markborder", op_markborder},
    {"findregions", op_findregions},
    {"autoregions", op_autoregions},
    {"findgeography", op_findgeography},
    {"numregions", op_numregions},
    {"regionatlocation", op_regionatlocation},
    {"getregionatscreenxy", op_getregionatscreenxy},
    {"getregionname", op_getregionname},
    {"setregionname", op_setregionname},
    {"getregionraces", op_getregionraces},
    {"setregionraces", op_setregionraces},
    {"getregionfaiths", op_getregionfaiths},
    {"setregionfaiths", op_setregionfaiths},
    {"getregionowner", op_getregionowner},
    {"setregionowner", op_setregionowner},
    {"enumregionarmies", op_enumregionarmies},
    {"enumregioncities", op_enumregioncities},
    {"enumadjacentregions", op_enumadjacentregions},
    {"enumadjacentlocations", op_enumadjacentlocations},
};

}  // namespace

std::span<const OperatorEntry> RegionOperators() { return kRegionOperators; }

}  // namespace qorse
