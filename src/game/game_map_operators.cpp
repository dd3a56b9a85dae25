// The thin operators of the App and the Game that the start script and the map editor use.
// The networked edits (`nsetterrain`, `npaintelevation`) only post their message: the
// handler changes the map on every computer at the same tick, this one included.

#include "game/game_map_operators.h"

#include <cstdint>

#include "app/app.h"
#include "game/game_core_operators.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

// name ->
void op_maptileset(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    if (Game* game = GameOf(in)) game->SetMapTileSet(std::string(in.StringText(name)).c_str());
}

// name ->
void op_combattileset(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    if (Game* game = GameOf(in)) game->SetCombatTileSet(std::string(in.StringText(name)).c_str());
}

// An army-unit reference keeps the army id plus this in its high half.
constexpr int32_t kArmyBias = 1024;
// The kinds of the Selection's editor brush.
constexpr int32_t kBrushTerrain = 0;
constexpr int32_t kBrushElevation = 1;

void op_setupmode(Interpreter& in) {
    if (App* app = HostOf(in)) app->SetViewMode(kSetupScreen);
}

void op_editmode(Interpreter& in) {
    if (Game* g = GameOf(in)) g->EditMode = 1;
    if (App* app = HostOf(in); app && app->services.ui) app->services.ui->SetEditMode(1);
}

// player ->
void op_setuserforplayer(Interpreter& in) {
    Player* p = PopPlayer(in);
    App* app = HostOf(in);
    if (p && app) app->SwitchToPlayer(p->index, 1);
}

template <int32_t kRequest>
void op_endofgame(Interpreter& in) {
    if (Game* g = GameOf(in)) g->GameOver = kRequest;
}

// The city view closes onto the world map.
void op_cityviewtoworld(Interpreter& in) {
    if (Game* g = GameOf(in)) g->ReturnToWorldMap();
}

void op_incombatautocalc(Interpreter& in) {
    Game* g = GameOf(in);
    if (g && g->combat()) g->combat()->ResolveAutocalc(*g);
}

// mode scale ->
void op_setmodescale(Interpreter& in) {
    float scale;
    int32_t mode;
    if (!PopFloats(in, scale) || !in.PopInt(&mode)) return;
    App* app = HostOf(in);
    if (!app || !app->SetModeScale(mode, scale)) in.RaiseError("setmodescale failed");
}

// mode -> real
void op_getmodescale(Interpreter& in) {
    int32_t mode;
    if (!in.PopInt(&mode)) return;
    float scale = 0;
    App* app = HostOf(in);
    if (!app || !app->GetModeScale(mode, &scale)) {
        in.RaiseError("getmodescale failed");
        in.PushInt(0);
        return;
    }
    in.Push(MakeReal(scale));
}

void op_setcitycombatscale(Interpreter& in) {
    float scale;
    if (!PopFloats(in, scale)) return;
    if (App* app = HostOf(in)) app->SetCityCombatScale(scale);
}

void op_getcitycombatscale(Interpreter& in) {
    App* app = HostOf(in);
    in.Push(MakeReal(app ? app->GetCityCombatScale() : 0.0f));
}

// The combat procedure id is 16 bits wide: what is stored is the low half, sign-extended
// when read.
void op_setcombatprocid(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (Game* g = GameOf(in)) g->CombatValue = static_cast<int16_t>(static_cast<uint32_t>(n) & 0xffffu);
}

void op_getcombatprocid(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->CombatValue : -1);
}

// x y type ->
void op_nsetterrain(Interpreter& in) {
    int32_t x, y, type;
    if (!PopInts(in, x, y, type)) return;
    if (Game* g = GameOf(in)) g->SendSetTerrain(x, y, type);
}

// type ->: the local editor paints terrain of that type.
void op_setterrainbrush(Interpreter& in) {
    int32_t type;
    if (!in.PopInt(&type)) return;
    if (App* app = HostOf(in)) {
        Selection& s = app->LocalSelection();
        s.brush_kind = kBrushTerrain;
        s.brush_value = type;
    }
}

// delta ->: the local editor raises (or lowers) the ground by delta.
void op_setelevationbrush(Interpreter& in) {
    float delta;
    if (!PopFloats(in, delta)) return;
    if (App* app = HostOf(in)) {
        Selection& s = app->LocalSelection();
        s.brush_kind = kBrushElevation;
        s.brush_elevation = delta;
    }
}

// x y scale delta -> on this computer (`paintelevation`) or posted to all (`npaintelevation`).
template <bool kPosted>
void op_paintelevation(Interpreter& in) {
    float delta;
    int32_t x, y, scale;
    if (!PopFloats(in, delta) || !PopInts(in, x, y, scale)) return;
    Game* g = GameOf(in);
    WorldPart* world = g ? g->world() : nullptr;
    if (!world) return;
    const int32_t location = world->CellLocation(x, y);
    if (location < 0) return;
    if (kPosted)
        g->SendPaintElevation(location, scale, delta);
    else
        world->PaintElevation(location, scale, delta);
}

// au -> army unit
void op_au_to_a_u(Interpreter& in) {
    int32_t au;
    if (!in.PopInt(&au)) return;
    in.PushInt((au >> 16) - kArmyBias);
    in.PushInt(au & 0xffff);
}

// army unit -> au (the shift wraps as 32 bits do)
void op_a_u_to_au(Interpreter& in) {
    int32_t army, unit;
    if (!PopInts(in, army, unit)) return;
    const uint32_t high = (static_cast<uint32_t>(army) + static_cast<uint32_t>(kArmyBias)) << 16;
    in.PushInt(static_cast<int32_t>(static_cast<uint32_t>(unit) | high));
}

// x1 y1 z1 x2 y2 z2 -> x y z
void op_xprod(Interpreter& in) {
    float x1, y1, z1, x2, y2, z2;
    if (!PopFloats(in, x1, y1, z1, x2, y2, z2)) return;
    in.Push(MakeReal(y1 * z2 - z1 * y2));
    in.Push(MakeReal(z1 * x2 - x1 * z2));
    in.Push(MakeReal(x1 * y2 - y1 * x2));
}

// n ->: the first n interfaces get players 0..n-1, the others none; the first is local.
void op_initgame(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    App* app = HostOf(in);
    if (!app) return;
    for (int32_t i = 0; i < kSelections; ++i) app->Selections[static_cast<size_t>(i)].SetPlayer(i < n ? i : -1);
    app->CurrentSelection = 0;
}

constexpr OperatorEntry kGameMapOperators[] = {
    {"maptileset", op_maptileset},
    {"combattileset", op_combattileset},
    {"systemmode", op_setupmode},
    {"setupmode", op_setupmode},
    {"editmode", op_editmode},
    {"cityviewtoworld", op_cityviewtoworld},
    {"setuserforplayer", op_setuserforplayer},
    {"gameoverforcurrentuser", op_endofgame<1>},
    {"gamerestartforcurrentuser", op_endofgame<2>},
    {"incombatautocalc", op_incombatautocalc},
    {"setmodescale", op_setmodescale},
    {"getmodescale", op_getmodescale},
    {"setcitycombatscale", op_setcitycombatscale},
    {"getcitycombatscale", op_getcitycombatscale},
    {"setcombatprocid", op_setcombatprocid},
    {"getcombatprocid", op_getcombatprocid},
    {"nsetterrain", op_nsetterrain},
    {"setterrainbrush", op_setterrainbrush},
    {"setelevationbrush", op_setelevationbrush},
    {"paintelevation", op_paintelevation<false>},
    {"npaintelevation", op_paintelevation<true>},
    {"au_to_a_u", op_au_to_a_u},
    {"a_u_to_au", op_a_u_to_au},
    {"xprod", op_xprod},
    {"initgame", op_initgame},
};

}  // namespace

std::span<const OperatorEntry> GameMapOperators() { return kGameMapOperators; }

}  // namespace qorse
