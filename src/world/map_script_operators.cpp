// The scripts' operators that place the map view, change a few map settings and walk the map
// objects. An enumeration keeps its place by sprite id and finds the next object before the
// procedure runs, so the procedure may remove the object it was given (or any other): the
// walk goes on from the id, whatever became of the sprite there. It ends early as the
// looping operators do, when the procedure runs `exit`.

#include "world/map_script_operators.h"

#include <string>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/graphics_host.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr uint32_t kArmyDead = 0x100;
// A place with this flag is left to the scripts' own brains until it is conquered.
constexpr uint32_t kTreeNotForComputerPlayers = 0x80;

Map* GridOf(Interpreter& in) {
    World* w = WorldOf(in);
    return w && w->map().Width() > 0 ? &w->map() : nullptr;
}

TerrainView* ViewOf(Interpreter& in) {
    Display* display = DisplayOf(in);
    return display ? &display->terrain_view : nullptr;
}

// ---- view and map settings ----

// location x y ->
void op_positionmap(Interpreter& in) {
    int32_t location, x, y;
    if (!PopInts(in, location, x, y)) return;
    Map* map = GridOf(in);
    TerrainView* view = ViewOf(in);
    if (map && view) view->CenterOn(location % map->Width(), location / map->Width(), x, y);
}

// column row x y ->
void op_positionfaithmap(Interpreter& in) {
    int32_t column, row, x, y;
    if (!PopInts(in, column, row, x, y)) return;
    if (TerrainView* view = ViewOf(in)) view->CenterOn(column, row, x, y);
}

void op_setcityscroll(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (World* w = WorldOf(in)) w->map().city_scroll = n & 0xff;
}

// a b c d ->: the numbers are taken, nothing more happens.
void op_cityview(Interpreter& in) {
    int32_t a, b, c, d;
    PopInts(in, a, b, c, d);
}

void op_checklinks(Interpreter&) {}

// location direction -> location; -1 off the map or for a direction outside 0..7.
void op_locationindirection(Interpreter& in) {
    int32_t location, direction;
    if (!PopInts(in, location, direction)) return;
    World* w = WorldOf(in);
    in.PushInt(w ? w->map().Neighbour(location, direction) : -1);
}

template <bool kReset>
void op_initmovementflags(Interpreter& in) {
    if (Map* map = GridOf(in)) map->InitMovementFlags(kReset);
}

// type-picture height-picture ->
void op_loadsubmappages(Interpreter& in) {
    ScriptObject heights, types;
    if (!PopString(in, &heights) || !PopString(in, &types)) return;
    World* w = WorldOf(in);
    if (!w) return;
    const std::string type_name(in.StringText(types)), height_name(in.StringText(heights));
    w->map().LoadSubmapPages(type_name.c_str(), height_name.c_str(), DisplayOf(in));
}

void op_setspritezoommode(Interpreter& in) {
    int32_t mode;
    if (!in.PopInt(&mode)) return;
    if (mode < 0 || mode > 8) {
        in.RaiseError("bad mode");
        return;
    }
    if (World* w = WorldOf(in)) w->map().sprites.SetZoomMode(mode);
}

// ---- enumerations ----

// A player operand: false, after "No such player", for a number that names none in a game.
bool PopPlayerNumber(Interpreter& in, int32_t* player) {
    if (!in.PopInt(player)) return false;
    GameState* g = GameStateOf(in);
    if (g && !g->GetPlayer(*player)) {
        in.RaiseError("No such player");
        return false;
    }
    return true;
}

// What an army filter reads of the army found by a walk's id.
struct ArmyView {
    World& world;
    Army* army;
    Sprite* sprite;
};

// Runs the procedure for every id of the walk that passes the test; `next` gives the id after
// one (-1 from the first, -1 at the end). The walk holds ids, not objects, and asks for the
// next id after the run: what the procedure removed is not visited, whichever it was.
template <class Next, class Test>
void Enumerate(Interpreter& in, ScriptObject proc, Next next, Test test) {
    for (int32_t id = next(-1); id >= 0; id = next(id)) {
        if (!test(id)) continue;
        in.PushInt(id);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

// The procedure operand, taken with the others: a procedure is needed (any object that is
// not null for the one operator that runs anything).
bool UsableProc(Interpreter& in, ScriptObject proc, bool any_object) {
    if (any_object ? !proc.is_null() : proc.is_proc()) return true;
    in.RaiseCode(kErrInvalidOperand);
    return false;
}

// Every sprite of the type.
template <int32_t kType>
void op_enumtype(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (!UsableProc(in, proc, false)) return;
    World* w = WorldOf(in);
    if (!w) return;
    SpriteList& list = w->map().sprites;
    Enumerate(in, proc, [&](int32_t after) { return list.NextIdOfType(after, kType); }, [](int32_t) { return true; });
}

void op_enumaiterrainsprites(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (!UsableProc(in, proc, false)) return;
    World* w = WorldOf(in);
    if (!w) return;
    SpriteList& list = w->map().sprites;
    Enumerate(
        in, proc, [&](int32_t after) { return list.NextIdOfType(after, kSpriteTree); },
        [&](int32_t id) {
            auto* tree = static_cast<Tree*>(list.GetSprite(id));
            if (!tree || tree->procedure_id < 0) return false;
            return !(tree->flags & kTreeNotForComputerPlayers) || tree->IsConquered();
        });
}

// The army walks: over army sprites only, or over every army (those that places hold answer
// to the place's id). `test` sees the army found by the id.
template <class Test>
void EnumerateArmies(Interpreter& in, ScriptObject proc, bool held_too, Test test) {
    World* w = WorldOf(in);
    if (!w) return;
    SpriteList& list = w->map().sprites;
    auto next = [&](int32_t after) {
        return held_too ? list.NextArmyId(after) : list.NextIdOfType(after, kSpriteArmy);
    };
    Enumerate(in, proc, next, [&](int32_t id) {
        Army* army = w->FindArmy(id, kFindWriteScope | kFindLookOnly);
        return army && test(ArmyView{*w, army, w->ArmySprite(army)});
    });
}

const ArmyKind* KindOf(const ArmyView& v) { return v.world.kinds().army(); }

bool SeenBy(const ArmyView& v, int32_t viewer) {
    const ArmyKind* kind = KindOf(v);
    return kind && kind->IsVisibleToPlayer(*v.army, viewer) && !kind->IsPrisoner(*v.army, v.world);
}

int32_t OwnerOf(const ArmyView& v) { return v.sprite ? v.sprite->GetOwner() : -1; }

template <bool kAll>
void op_enumarmies(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (!UsableProc(in, proc, false)) return;
    EnumerateArmies(in, proc, kAll, [](const ArmyView&) { return true; });
}

// viewer proc ->
template <bool kAll>
void op_enumseenarmies(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t viewer;
    if (!PopPlayerNumber(in, &viewer) || !UsableProc(in, proc, false)) return;
    EnumerateArmies(in, proc, kAll, [&](const ArmyView& v) { return SeenBy(v, viewer); });
}

// viewer owner proc ->
template <bool kAll>
void op_enumseenplayerarmies(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t viewer, owner;
    if (!PopPlayerNumber(in, &owner) || !PopPlayerNumber(in, &viewer) || !UsableProc(in, proc, false)) return;
    EnumerateArmies(in, proc, kAll, [&](const ArmyView& v) { return OwnerOf(v) == owner && SeenBy(v, viewer); });
}

// owner proc ->: the owner is any number; any object but null runs.
void op_enumallplayerarmies(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t owner;
    if (!in.PopInt(&owner) || !UsableProc(in, proc, true)) return;
    EnumerateArmies(in, proc, true, [&](const ArmyView& v) { return OwnerOf(v) == owner; });
}

// owner viewer proc ->: the owner's armies still in play; seen by the viewer when it is 0
// or more.
void op_enumallplayeractivearmies(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t owner, viewer;
    if (!PopInts(in, owner, viewer) || !UsableProc(in, proc, false)) return;
    EnumerateArmies(in, proc, true, [&](const ArmyView& v) {
        const ArmyKind* kind = KindOf(v);
        ArmiesPart* armies = v.world.armies();
        if (!kind || !armies || OwnerOf(v) != owner) return false;
        if ((armies->FlagsOf(*v.army) & kArmyDead) || kind->IsOutOfPlay(*v.army) || kind->IsGate(*v.army)) return false;
        return viewer < 0 || kind->IsVisibleToPlayer(*v.army, viewer);
    });
}

constexpr OperatorEntry kMapScriptOperators[] = {
    {"positionmap", op_positionmap},
    {"positionfaithmap", op_positionfaithmap},
    {"setcityscroll", op_setcityscroll},
    {"cityview", op_cityview},
    {"checklinks", op_checklinks},
    {"locationindirection", op_locationindirection},
    {"initmovementflags", op_initmovementflags<true>},
    {"initmovementflags_citycombat", op_initmovementflags<false>},
    {"loadsubmappages", op_loadsubmappages},
    {"setspritezoommode", op_setspritezoommode},
    {"enumcities", op_enumtype<kSpriteCity>},
    {"enumarmies", op_enumarmies<false>},
    {"enumallarmies", op_enumarmies<true>},
    {"enumseenarmies", op_enumseenarmies<false>},
    {"enumallseenarmies", op_enumseenarmies<true>},
    {"enumseenplayerarmies", op_enumseenplayerarmies<false>},
    {"enumallseenplayerarmies", op_enumseenplayerarmies<true>},
    {"enumallplayerarmies", op_enumallplayerarmies},
    {"enumallplayeractivearmies", op_enumallplayeractivearmies},
    {"enumbuildings", op_enumtype<kSpriteBuilding>},
    {"enumterrainsprites", op_enumtype<kSpriteTree>},
    {"enumaiterrainsprites", op_enumaiterrainsprites},
    {"enumspelleffects", op_enumtype<kSpriteSpellEffect>},
};

}  // namespace

std::span<const OperatorEntry> MapScriptOperators() { return kMapScriptOperators; }

}  // namespace qorse
