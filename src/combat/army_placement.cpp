// The battle scripts' set-up of a tactical map: the two sides placed in their three groups
// each, the retreat areas marked, the special maps saved, loaded and exchanged, and the
// values a battle at a map feature leaves for the scripts. Like the siege operators they act
// at once on this computer: the battle scripts run alike on every computer of the battle.

#include "combat/army_placement.h"

#include "app/app.h"
#include "armies/army.h"
#include "combat/combat_state.h"
#include "combat/location_frame.h"
#include "game/game.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/scenario_map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr uint32_t kInactive = kArmyDeath | kArmyRetreated | kArmyPrisoner | kArmyAboardShip;
// The offsets of a group position (before the turn by the army's facing) and of the second
// and third figure made from the same unit.
constexpr int32_t kPositionX[4] = {0, 0, 2, -2};
constexpr int32_t kPositionY[4] = {0, 2, 1, 1};
constexpr int32_t kRepeatX[3] = {0, 1, -1};
constexpr int32_t kRepeatY[3] = {0, -1, -1};

// The side of a player: 0 when it is the battle's attacking player, else 1.
int SideOf(Game& game, int32_t player) {
    Army* attacker = game.FindArmy(kAttackerArmyId, kFindFixedArmy);
    return attacker && attacker->owner == player ? 0 : 1;
}

// Places one side's figures around its three group cells; false when a figure's unit index
// is not in its side's layout (the error raised, the figure left where it is).
void PlaceSide(Interpreter* in, Map& map, Army& side, const std::vector<Army*>& figures,
               const std::array<int32_t, 3>& cells) {
    const std::array<UnitGroupPlace, kMaxUnits> groups = BuildUnitGroups(side);
    std::array<int32_t, 16> counters{};
    for (Army* a : figures) {
        const int32_t u = a->combat_slot;
        if (u >= side.unit_count || u >= kMaxUnits) {
            if (in) in->RaiseError("Calls UnitIndex2GroupPosition");
            continue;
        }
        const UnitGroupPlace gp = groups[static_cast<size_t>(u)];
        // A fourth figure of one unit stands where the third did.
        const int32_t k = std::min(counters[static_cast<size_t>(u)], 2);
        const int32_t dx = kRepeatX[k] + kPositionX[gp.place];
        const int32_t dy = -(kRepeatY[k] + kPositionY[gp.place]);
        const int32_t target = LocationFrame::OffsetCell(map, cells[static_cast<size_t>(gp.group)], dx, dy, a->facing);
        const int32_t to = map.FindNearestFreeCell(target, a->movement_classes);
        if (map.ValidLocation(to) && to != a->location) map.MoveSprite(a, a->location, to);
        ++counters[static_cast<size_t>(u)];
    }
}

}  // namespace

void PlaceCombatArmies(Game& game, Interpreter* in, const std::array<int32_t, 3>& attacker_cells,
                       const std::array<int32_t, 3>& defender_cells, int32_t hint) {
    Map* map = game.GetMap();
    Army* attacker = game.FindArmy(kAttackerArmyId, kFindFixedArmy);
    Army* defender = game.FindArmy(kDefenderArmyId, kFindFixedArmy);
    if (!map || !attacker || !defender) return;
    std::vector<Army*> a_list, d_list;
    for (int32_t id = map->sprites.NextIdOfType(-1, kSpriteArmy); id >= 0; id = map->sprites.NextIdOfType(id, kSpriteArmy)) {
        Sprite* s = map->sprites.GetSprite(id);
        if (!s || s->type != kSpriteArmy || (s->flags & kInactive) || !map->ValidLocation(s->location)) continue;
        Army* a = static_cast<Army*>(s);
        if (a->owner == attacker->owner) a_list.push_back(a);
        else if (a->owner == defender->owner) d_list.push_back(a);
    }
    PlaceSide(in, *map, *attacker, a_list, attacker_cells);
    PlaceSide(in, *map, *defender, d_list, defender_cells);
    if (!d_list.empty()) {
        const int32_t d0 = d_list.front()->location;
        for (Army* a : a_list) {
            const int32_t dir = map->DirectionTo(a->location, d0);
            if (dir >= 0 && dir < 8) a->SetArmyFacing(dir);
        }
        if (!a_list.empty()) {
            const int32_t a0 = a_list.front()->location;
            for (Army* d : d_list) {
                const int32_t dir = map->DirectionTo(d->location, a0);
                if (dir >= 0 && dir < 8) d->SetArmyFacing(dir);
            }
        }
    }
    const int32_t found = map->ValidLocation(hint) ? map->FindEmptyLocation(hint, kMoveLand) : -1;
    if (found < 0) {
        map->MarkRetreatArea(1, 16, 48, 0, 10, 0, -1);
    } else {
        const int32_t x = found % map->Width(), y = found / map->Width();
        map->MarkRetreatArea(1, x - 2, x + 2, y - 2, y + 2, 0, -1);
    }
    map->SetUpRetreatAreas();
    map->AddFleeMarks();
    map->RefreshSpritePositions();
    map->DrawSprites(false);
}

int ChangeCombatMap(Game& game, const std::string& name) {
    game.Doorway.present = 0;
    game.Doorway.id = -1;
    if (!ChangeScenarioMap(WorldOf(game), name)) return 0;
    game.RunDoorwayStatusProc();
    return 1;
}

namespace {

void op_placecombatarmies(Interpreter& in) {
    std::array<int32_t, 7> v{};
    if (!PopInts(in, v)) return;
    Game* game = GameOf(in);
    for (int i = 0; i < 6; ++i)
        if (v[static_cast<size_t>(i)] == -1) {
            in.RaiseError("Invalid loction (place holder) for placing army");
            return;
        }
    if (game) PlaceCombatArmies(*game, &in, {v[0], v[1], v[2]}, {v[3], v[4], v[5]}, v[6]);
}

// number ->: kept for the scripts that still call them.
void op_placenumber(Interpreter& in) {
    int32_t ignored;
    PopInts(in, ignored);
}

void op_setretreatarea_xxyy(Interpreter& in) {
    int32_t player, x0, x1, y0, y1;
    if (!PopInts(in, player, x0, x1, y0, y1)) return;
    Game* game = GameOf(in);
    Map* map = game ? game->GetMap() : nullptr;
    if (map) map->MarkRetreatArea(SideOf(*game, player), x0, x1, y0, y1, 0, -1);
}

void op_setretreatarea_facing(Interpreter& in) {
    int32_t player, facing;
    if (!PopInts(in, player, facing)) return;
    Game* game = GameOf(in);
    Map* map = game ? game->GetMap() : nullptr;
    if (map) map->MarkRetreatAreaBehind(SideOf(*game, player), facing, game->CombatRetreatRadius);
}

// The map keeps the start procedures of sieges and of battles in the open (or at a building);
// the battle runs the one of its kind once its combat map stands.
template <int Slot>
void op_setcombatproc(Interpreter& in) {
    if (in.Count() < 1) {
        in.RaiseCode(kErrStackUnderflow);
        return;
    }
    const ScriptObject o = in.Pop();
    Game* game = GameOf(in);
    if (Map* map = game ? game->GetMap() : nullptr) map->siege_procs[Slot] = o;
}

void op_setspecialcombatowner(Interpreter& in) {
    int32_t player, race, faith;
    if (!PopInts(in, player, race, faith)) return;
    Game* game = GameOf(in);
    Player* p = game ? game->GetPlayer(player) : nullptr;
    if (!p || player < 0 || player > 15) {
        in.RaiseError("no player");
        return;
    }
    p->index = player;
    p->race = race;
    p->faith = faith;
    p->combat_ai.player = player;
}

bool PopName(Interpreter& in, std::string* name) {
    if (in.Count() < 1) {
        in.RaiseCode(kErrStackUnderflow);
        return false;
    }
    const ScriptObject o = in.Pop();
    if (o.type() != kString) {
        in.RaiseCode(kErrInvalidType);
        return false;
    }
    *name = std::string(in.StringText(o));
    return true;
}

void op_savespecialmap(Interpreter& in) {
    std::string name;
    if (!PopName(in, &name)) return;
    Game* game = GameOf(in);
    in.PushBool(game && SaveScenarioMap(WorldOf(*game), name));
}

void op_loadspecialmap(Interpreter& in) {
    std::string name;
    if (!PopName(in, &name)) return;
    Game* game = GameOf(in);
    in.PushBool(game && LoadScenarioMap(WorldOf(*game), name));
}

// map-file tile-set-file ->: each part that is not a string is skipped with error 14.
void op_changecombatmap(Interpreter& in) {
    if (in.Count() < 2) {
        in.RaiseCode(kErrStackUnderflow);
        return;
    }
    const ScriptObject tile_set = in.Pop();
    const ScriptObject map_name = in.Pop();
    Game* game = GameOf(in);
    Map* map = game ? game->GetMap() : nullptr;
    if (tile_set.type() == kString) {
        if (map) map->LoadTileSet(std::string(in.StringText(tile_set)).c_str());
    } else {
        in.RaiseCode(kErrInvalidType);
    }
    if (map_name.type() == kString) {
        if (game) ChangeCombatMap(*game, std::string(in.StringText(map_name)));
    } else {
        in.RaiseCode(kErrInvalidType);
    }
}

void op_getcurrentcombatterrainspritetype(Interpreter& in) {
    Game* game = GameOf(in);
    in.PushInt(game ? game->CombatSite.terrain_sprite_type : -1);
}

void op_getcurrentcombatterrainspriteprocid(Interpreter& in) {
    Game* game = GameOf(in);
    in.PushInt(game ? game->CombatSite.procedure_id : -1);
}

constexpr OperatorEntry kPlacementOperators[] = {
    {"placecombatarmies", op_placecombatarmies},
    {"place_around_edges", op_placenumber},
    {"place_in_center", op_placenumber},
    {"setretreatarea_xxyy", op_setretreatarea_xxyy},
    {"setretreatarea_facing", op_setretreatarea_facing},
    {"setcitycombatproc", op_setcombatproc<0>},
    {"setnormalcombatproc", op_setcombatproc<1>},
    {"setspecialcombatowner", op_setspecialcombatowner},
    {"savespecialmap", op_savespecialmap},
    {"loadspecialmap", op_loadspecialmap},
    {"changecombatmap", op_changecombatmap},
    {"getcurrentcombatterrainspritetype", op_getcurrentcombatterrainspritetype},
    {"getcurrentcombatterrainspriteprocid", op_getcurrentcombatterrainspriteprocid},
};

}  // namespace

std::span<const OperatorEntry> PlacementOperators() { return kPlacementOperators; }

}  // namespace qorse
