// The battle scripts' hands: each operator gives one army one combat order, as a pending
// order that the next batch carries or as an ORDERS message at once. None of them changes an
// army itself, so the order takes effect at the same tick on every computer. Positions are
// map cells, or points of the side's 100 x 100 reference map.

#include <array>
#include <vector>

#include "app/app.h"
#include "app/view_mode.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/unit_type.h"
#include "combat/combat_ai.h"
#include "combat/combat_state.h"
#include "combat/location_frame.h"
#include "combat/order_replication.h"
#include "game/game.h"
#include "script/operand_pop.h"
#include "world/find_move_request.h"
#include "world/map.h"

namespace qorse {

namespace {

constexpr int32_t kCanBerserk = 512;
constexpr int32_t kCanSubdue = 2048;
constexpr int32_t kCanAimed = 4096;
constexpr int32_t kMaxWaypoints = 7;

// The reference point of the army's side as a map column and row: the side's facing is the
// one the attacking or the defending side's army had when the battle began. False for a
// point off the reference map.
bool RelativeToActual(Game& game, const Army* army, int32_t rx, int32_t ry, int32_t* x, int32_t* y) {
    *x = *y = -1;
    auto* combat = dynamic_cast<CombatState*>(game.combat());
    Map* map = game.GetMap();
    if (!army || !combat || !map) return false;
    const Army* attacker = game.FixedArmy(kAttackerArmyId);
    const Army* defender = game.FixedArmy(kDefenderArmyId);
    const int32_t facing = attacker && attacker->owner == army->owner ? attacker->facing
                           : defender                                 ? defender->facing
                                                                      : 0;
    combat->frame.SetMapSize(map->Width(), map->Height());
    return combat->frame.RelativeToActual(rx, ry, facing, game.CombatRetreatRadius, x, y);
}

// A map army first; a garrison under its container's id.
Army* FindAny(Game& game, int32_t id) {
    Map* map = game.GetMap();
    Sprite* s = map && id >= 0 ? map->sprites.GetSprite(id) : nullptr;
    if (s && s->type == kSpriteArmy) return static_cast<Army*>(s);
    return id >= 0 ? game.FindArmy(id, kFindWriteScope | kFindLookOnly) : nullptr;
}

int32_t LeadTypeFlags(const Army& a) {
    const Unit* u = a.UnitAt(a.CurrentUnit());
    const UnitType* t = u ? u->GetType(a.Types()) : nullptr;
    return t ? t->flags : 0;
}

// Pops two army ids, the first beneath; false (both popped) on a non-number.
bool PopPair(Interpreter& in, Game** game, int32_t* a, int32_t* b) {
    if (!PopInts(in, *a, *b)) return false;
    *game = GameOf(in);
    return *game != nullptr;
}

void op_attackorder(Interpreter& in) {
    Game* g;
    int32_t a_id, t_id;
    if (!PopPair(in, &g, &a_id, &t_id)) return;
    Army* a = FindAny(*g, a_id);
    Army* t = FindAny(*g, t_id);
    if (!a || !t || KeepsCurrentOrder(*g, *a)) return;
    OrderAttack(*g, *a, *t);
}

void op_aimedattackorder(Interpreter& in) {
    Game* g;
    int32_t a_id, t_id;
    if (!PopPair(in, &g, &a_id, &t_id)) return;
    Army* a = FindAny(*g, a_id);
    Army* t = FindAny(*g, t_id);
    if (!a || !t) {
        in.RaiseError("army not found");
        return;
    }
    OrderAimedAttack(*g, *a, *t);
}

// Orders against an enemy that only armies whose lead unit type can give them take.
template <int32_t Can, int (*Order)(Game&, Army&, Army&)>
void op_capableattack(Interpreter& in) {
    Game* g;
    int32_t a_id, t_id;
    if (!PopPair(in, &g, &a_id, &t_id)) return;
    Army* a = FindAny(*g, a_id);
    Army* t = FindAny(*g, t_id);
    if (!a || !t || a->owner == t->owner || !(LeadTypeFlags(*a) & Can)) return;
    Order(*g, *a, *t);
}

// target army ->
void op_safeattack(Interpreter& in) {
    Game* g;
    int32_t t_id, a_id;
    if (!PopPair(in, &g, &t_id, &a_id)) return;
    OrderSafeAttack(*g, a_id, t_id);
}

void op_parryorder(Interpreter& in) {
    Army* a = PopArmy(in);
    Game* g = GameOf(in);
    if (a && g) OrderParry(*g, *a);
}

template <int (*Order)(Game&, int32_t)>
void op_armyorder(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (Game* g = GameOf(in)) Order(*g, id);
}

// army on ->: the stealthy movement is asked to start or to stop; the order toggles it, so
// it is given only when the army is not yet as asked.
void op_stealth(Interpreter& in) {
    Game* g;
    int32_t id, on;
    if (!PopPair(in, &g, &id, &on)) return;
    const Army* a = FindAny(*g, id);
    if (!a) return;
    const bool stealthy = (a->flags & kArmyMovingStealthily) != 0;
    if (stealthy != (on != 0)) OrderStealth(*g, id);
}

void op_defendarmy(Interpreter& in) {
    Game* g;
    int32_t a_id, f_id;
    if (!PopPair(in, &g, &a_id, &f_id) || a_id == f_id) return;
    Army* a = FindAny(*g, a_id);
    Army* f = FindAny(*g, f_id);
    if (a && f && a->owner == f->owner) OrderDefend(*g, *a, *f);
}

// ---- moves ----

// army x y -> the army and the cell, or null.
Army* PopArmyCell(Interpreter& in, Game** game, int32_t* cell) {
    int32_t id, x, y;
    if (!PopInts(in, id, x, y)) return nullptr;
    *game = GameOf(in);
    Map* map = *game ? (*game)->GetMap() : nullptr;
    if (!map) return nullptr;
    *cell = map->LocationIndex(x, y);
    return FindAny(**game, id);
}

// army rx ry -> the army and the cell its side's reference point names, or null.
Army* PopArmyRefCell(Interpreter& in, Game** game, int32_t* cell) {
    int32_t id, rx, ry;
    if (!PopInts(in, id, rx, ry)) return nullptr;
    *game = GameOf(in);
    Map* map = *game ? (*game)->GetMap() : nullptr;
    Army* a = map ? FindAny(**game, id) : nullptr;
    int32_t x, y;
    if (!a || !RelativeToActual(**game, a, rx, ry, &x, &y)) return nullptr;
    *cell = map->LocationIndex(x, y);
    return a;
}

void MoveToCell(Game& g, Army& a, int32_t cell) { OrderMoveTo(g, a.id, a.FindFreeCellNear(cell)); }

void FindMoveToCell(Game& g, Army& a, int32_t cell) {
    const int32_t c = a.FindOpenCellAround(cell);
    if (c != -1) OrderFindMoveTo(g, a.id, c);
}

void StayAtCell(Game& g, Army& a, int32_t cell) {
    const int32_t c = a.FindOpenCellAround(cell);
    if (c != -1) OrderMoveToGuardLocation(g, a, c);
}

void OpenMoveToCell(Game& g, Army& a, int32_t cell) {
    const int32_t c = a.FindOpenCellAround(cell);
    if (c != -1) OrderMoveTo(g, a.id, c);
}

// The army is moved along a path that keeps away from enemies, computed where its owner is
// played; the path reaches every computer as a move.
void SafeMoveToCell(Game& g, Army& a, int32_t cell) {
    if (!g.IsSimulatedHere(a.owner) && !g.IsAiPlayer(a.owner)) return;
    PathRequestHead head;
    head.army = a.id;
    head.start = a.location;
    head.target = cell;
    g.QueueFindMove(&head, kFindMoveSafe);
}

template <void (*Move)(Game&, Army&, int32_t)>
void op_cellmove(Interpreter& in) {
    Game* g = nullptr;
    int32_t cell = -1;
    if (Army* a = PopArmyCell(in, &g, &cell)) Move(*g, *a, cell);
}

template <void (*Move)(Game&, Army&, int32_t)>
void op_refmove(Interpreter& in) {
    Game* g = nullptr;
    int32_t cell = -1;
    if (Army* a = PopArmyRefCell(in, &g, &cell)) Move(*g, *a, cell);
}

void op_distractorder(Interpreter& in) {
    Game* g = nullptr;
    int32_t cell = -1;
    if (Army* a = PopArmyRefCell(in, &g, &cell)) SendDistractOrder(*g, a->id, cell);
}

// army other rx ry ->
void op_distractarmyorder(Interpreter& in) {
    int32_t id, other, rx, ry;
    if (!PopInts(in, id, other, rx, ry)) return;
    Game* g = GameOf(in);
    Map* map = g ? g->GetMap() : nullptr;
    Army* a = map ? FindAny(*g, id) : nullptr;
    int32_t x, y;
    if (!a || !FindAny(*g, other) || !RelativeToActual(*g, a, rx, ry, &x, &y)) return;
    SendDistractArmyOrder(*g, id, other, map->LocationIndex(x, y));
}

// army target rx1 ry1 ... rxn ryn n ->
void op_waypointsattack(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (n < 0 || n > kMaxWaypoints) {
        in.RaiseCode(kErrRange);
        return;
    }
    std::vector<int32_t> points(static_cast<size_t>(2 * n));
    int32_t id, target;
    if (!PopInts(in, points) || !PopInts(in, id, target)) return;
    Game* g = GameOf(in);
    Army* a = g ? FindAny(*g, id) : nullptr;
    if (!a || !FindAny(*g, target)) return;
    std::array<int32_t, 2 * kMaxWaypoints> cells{};
    for (int32_t i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(2 * i);
        if (!RelativeToActual(*g, a, points[k], points[k + 1], &cells[k], &cells[k + 1])) return;
    }
    SendWaypointsAttackOrder(*g, id, target, std::span<const int32_t>(cells.data(), static_cast<size_t>(2 * n)), n);
}

constexpr OperatorEntry kCombatOrderOperators[] = {
    {"attackorder", op_attackorder},
    {"aimedattackorder", op_aimedattackorder},
    {"aimedattack", op_capableattack<kCanAimed, OrderAimedAttack>},
    {"subdue", op_capableattack<kCanSubdue, OrderSubdue>},
    {"berserk", op_capableattack<kCanBerserk, OrderBerserk>},
    {"safeattack", op_safeattack},
    {"parryorder", op_parryorder},
    {"surrender", op_armyorder<OrderSurrender>},
    {"armyflee", op_armyorder<OrderFlee>},
    {"rally", op_armyorder<SendRallyOrder>},
    {"stealth", op_stealth},
    {"defendarmy", op_defendarmy},
    {"movetoloc", op_cellmove<MoveToCell>},
    {"findmovetoloc", op_cellmove<FindMoveToCell>},
    {"stayputatloc", op_cellmove<StayAtCell>},
    {"safemovetoloc", op_cellmove<SafeMoveToCell>},
    {"movetorefmap", op_refmove<OpenMoveToCell>},
    {"stayputatrefloc", op_refmove<StayAtCell>},
    {"safemovetorefmap", op_refmove<SafeMoveToCell>},
    {"distractorder", op_distractorder},
    {"distractarmyorder", op_distractarmyorder},
    {"waypointsattack", op_waypointsattack},
};

}  // namespace

std::span<const OperatorEntry> CombatOrderOperators() { return kCombatOrderOperators; }

}  // namespace qorse
