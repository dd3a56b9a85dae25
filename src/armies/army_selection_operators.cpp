// selectarmy, nextarmy, previousarmy, nextcity, previouscity, moving?, armyispaused?,
// armypercenttogrid, getarmyaction, animatearmy and the placeholder and leave-alone
// procedures. The selection is the local interface's: choosing armies changes nothing that
// another computer sees, so these act at once and post nothing.

#include "armies/army_selection_operators.h"

#include <algorithm>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "game/game.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Looks the army of a popped number up in the reading scope; "no army" when there is none.
// The army and unit script access will own this lookup.
Army* PopArmy(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return nullptr;
    World* world = WorldOf(in);
    return FoundOrRaise(in, world ? world->FindArmy(id, kFindReadScope) : nullptr, "no army");
}

// The map army of the id in the App's world, as it is (no side effects); null without one.
Army* MapArmyOf(App& app, int32_t id) {
    World* world = WorldOf(app.game);
    return world && id != -1 ? world->FindArmy(id, kFindSpriteArmy | kFindLookOnly) : nullptr;
}

void UnmarkLocalSelection(App& app) {
    for (const SelectionSlot& slot : app.LocalSelection().slots)
        if (Army* a = MapArmyOf(app, slot.sprite_id)) a->flags &= ~kArmySelected;
}

void MarkSelectedArmy(App& app, int32_t id) {
    if (Army* a = MapArmyOf(app, id)) a->flags |= kArmySelected;
}

// The armies of the local selection lose their highlight mark, and the army (when one is
// given) becomes the selection with the mark.
void SelectArmyOnly(App& app, int32_t id) {
    UnmarkLocalSelection(app);
    Selection& sel = app.LocalSelection();
    app.Rules().Clear(app, sel);
    if (id < 0) return;
    app.Rules().SelectArmy(app, sel, id, 0);
    MarkSelectedArmy(app, id);
}

std::vector<int32_t> OwnCities(App& app) {
    std::vector<int32_t> ids;
    World* world = WorldOf(app.game);
    if (!world) return ids;
    const int32_t player = app.LocalSelection().player;
    for (int32_t id = world->NextCityId(-1); id >= 0; id = world->NextCityId(id)) {
        CityFacts facts;
        if (world->GetCityFacts(id, &facts) && facts.owner == player) ids.push_back(id);
    }
    return ids;
}

// The one after (or before) the current one in the list, round; the first (or last) when
// the current one is not in it. -1 for an empty list.
int32_t Step(const std::vector<int32_t>& ids, int32_t current, int direction) {
    if (ids.empty()) return -1;
    const int32_t n = static_cast<int32_t>(ids.size());
    for (int32_t i = 0; i < n; ++i)
        if (ids[static_cast<size_t>(i)] == current) return ids[static_cast<size_t>((i + direction + n) % n)];
    return direction > 0 ? ids.front() : ids.back();
}

void StepArmy(Interpreter& in, int direction) {
    App* app = HostOf(in);
    World* world = WorldOf(in);
    if (!app || !world) return;
    const int32_t next = StepArmyOfPlayer(*world, app->LocalSelection().player,
                                          app->LocalSelection().CurrentArmyId(app->game.world()), direction);
    if (next >= 0) SelectArmyOnly(*app, next);
    app->Redraw(true);
}

void StepCity(Interpreter& in, int direction) {
    App* app = HostOf(in);
    if (!app) return;
    Selection& sel = app->LocalSelection();
    const int32_t current = sel.FirstSlotId();
    const int32_t next = Step(OwnCities(*app), current, direction);
    if (next >= 0) {
        SelectArmyOnly(*app, -1);
        sel.slots[0] = SelectionSlot{-1, next, 0};
    }
    app->Redraw(true);
}

// x y -> army id or -1
void op_selectarmy(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    App* app = HostOf(in);
    World* world = WorldOf(in);
    Map* map = world ? &world->map() : nullptr;
    const Army* army = map && map->LocationCount() > 0 ? map->ArmyAt(map->LocationIndex(x, y)) : nullptr;
    if (!army) {
        in.PushInt(-1);
        return;
    }
    // Only an army of the selection's own player is selected; another's empties the selection.
    UnmarkLocalSelection(*app);
    if (app->Rules().SelectSprite(*app, app->LocalSelection(), army->id)) MarkSelectedArmy(*app, army->id);
    in.PushInt(army->id);
}

void op_nextarmy(Interpreter& in) { StepArmy(in, 1); }
void op_previousarmy(Interpreter& in) { StepArmy(in, -1); }
void op_nextcity(Interpreter& in) { StepCity(in, 1); }
void op_previouscity(Interpreter& in) { StepCity(in, -1); }

// army -> bool
void op_moving(Interpreter& in) {
    if (const Army* a = PopArmy(in)) in.PushBool(a->path_position != -1);
}

void op_armyispaused(Interpreter& in) {
    if (const Army* a = PopArmy(in)) in.PushBool((a->flags & kArmyPaused) != 0);
}

// army -> percent of the step taken
void op_armypercenttogrid(Interpreter& in) {
    const Army* a = PopArmy(in);
    if (!a) return;
    in.PushInt((a->flags & kArmyMoving) && a->step_length > 0 ? a->step_progress * 100 / a->step_length : 100);
}

// army -> code, can move, turns
void op_getarmyaction(Interpreter& in) {
    int32_t code = 0, can_move = 0, turns = -1;
    if (Army* a = PopArmy(in)) {
        if (a->flags & kArmyContainerBits) {
            // Training and research in the holding building come with the buildings' rules.
            code = 3;
        } else {
            code = a->path_position >= 0 ? 2 : 1;
            can_move = a->CanMoveAtAll() ? 1 : 0;
            // The turns to the destination are counted with the army queries.
        }
    }
    in.PushInt(code);
    in.PushInt(can_move);
    in.PushInt(turns);
}

// n ->
void op_animatearmy(Interpreter& in) {
    int32_t unused;
    if (!in.PopInt(&unused)) return;
    App* app = HostOf(in);
    if (!app) return;
    const int32_t id = app->LocalSelection().CurrentArmyId(app->game.world());
    if (Army* a = id >= 0 ? MapArmyOf(*app, id) : nullptr)
        a->PlayAnimation(kArmyActionMeleeAttack, 3);
}

template <ScriptObject GameState::*slot>
void op_sethook(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (GameState* g = GameStateOf(in)) g->*slot = proc;
}

template <ScriptObject GameState::*slot>
void op_gethook(Interpreter& in) {
    if (GameState* g = GameStateOf(in)) in.Push(g->*slot);
}

constexpr OperatorEntry kArmySelectionOperators[] = {
    {"selectarmy", op_selectarmy},
    {"nextarmy", op_nextarmy},
    {"previousarmy", op_previousarmy},
    {"nextcity", op_nextcity},
    {"previouscity", op_previouscity},
    {"moving?", op_moving},
    {"armyispaused?", op_armyispaused},
    {"armypercenttogrid", op_armypercenttogrid},
    {"getarmyaction", op_getarmyaction},
    {"animatearmy", op_animatearmy},
    {"setarmyplaceholderproc", op_sethook<&GameState::ArmyPlaceholderProc>},
    {"getarmyplaceholderproc", op_gethook<&GameState::ArmyPlaceholderProc>},
    {"setarmyleavealonecheck", op_sethook<&GameState::ArmyLeaveAloneCheck>},
    {"getarmyleavealonecheck", op_gethook<&GameState::ArmyLeaveAloneCheck>},
};

}  // namespace

namespace {

bool IsArmyOfPlayer(World& world, int32_t player, int32_t id) {
    Sprite* s = world.map().sprites.GetSprite(id);
    if (!s) return false;
    if (s->type == kSpriteArmy) {
        const Army* a = world.AsArmy(s);
        return a && a->owner == player && !(a->flags & kArmyDeath);
    }
    if (s->type != kSpriteCity && s->type != kSpriteBuilding && s->type != kSpriteTree) return false;
    return s->GetOwner() == player && world.FindArmy(id, kFindWriteScope | kFindLookOnly);
}

}  // namespace

int32_t StepArmyOfPlayer(World& world, int32_t player, int32_t from, int direction) {
    const SpriteList& list = world.map().sprites;
    const int32_t first = list.Reserved(), last = std::min(list.HighestId(), list.Capacity() - 1);
    if (direction > 0) {
        const int32_t start = from + 1 > last ? first : std::max(from + 1, first);
        for (int32_t id = start; id <= last; ++id)
            if (IsArmyOfPlayer(world, player, id)) return id;
        for (int32_t id = first; id <= start && id <= last; ++id)
            if (IsArmyOfPlayer(world, player, id)) return id;
    } else {
        const int32_t start = from - 1 < first ? last : std::min(from - 1, last);
        for (int32_t id = start; id >= first; --id)
            if (IsArmyOfPlayer(world, player, id)) return id;
        for (int32_t id = last; id >= start && id >= first; --id)
            if (IsArmyOfPlayer(world, player, id)) return id;
    }
    return -1;
}

std::span<const OperatorEntry> ArmySelectionOperators() { return kArmySelectionOperators; }

}  // namespace qorse
