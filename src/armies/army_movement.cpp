// How an army follows its path: one cell per step, each step paid in movement points on the
// world map, with the blocking rules against other armies and the side-step around one that
// stands in the way. The path itself was computed elsewhere (FIND_MOVE, MOVE_ARMY); this is
// the part that every computer runs alike at every tick, so it decides from replicated state
// (the map, the armies, the players) and the screen that every computer of a game shows
// together (world map or battle); only the presentation hooks of the local player's own
// selected army look at this computer's interface.

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_stealth.h"
#include "armies/army_kinds.h"
#include "game/game.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int kUserProcNewLocation = 4;
constexpr int kUserProcArmyChanged = 6;

// The centre of a cell in the 3-D space that step lengths are measured in: columns and rows
// one apart, height the mean of its corners.
float CellHeight(const Map& map, int32_t at) {
    const int32_t w = map.Width();
    const int32_t x = at % w, y = at / w;
    return (map.ElevationAt(x, y) + map.ElevationAt(x + 1, y) + map.ElevationAt(x, y + 1) +
            map.ElevationAt(x + 1, y + 1)) /
           4.0f;
}

Army* OtherArmyAt(const Map& map, int32_t at, const Army* self) {
    Army* a = map.ArmyAt(at);
    return a == self ? nullptr : a;
}

// The user procedure of the slot, when one is set.
void RunUserProc(App* app, int slot) {
    if (!app || !app->interpreter) return;
    const ScriptObject proc = app->UserProcTable[static_cast<size_t>(slot)];
    if (!proc.is_null()) app->interpreter->Execute(proc);
}

bool IsLocalSelectedArmy(const Army& army, App* app) {
    return app && (army.flags & kArmySelected) && app->LocalSelection().player == army.owner;
}

// Whether the path ahead already passes the cell; if so it ends there (the army stops on
// reaching its destination army rather than walking on). Merging comes with the armies'
// merge rules, which will own this test.
bool TrimPathAtCell(Army& army, ArmyPath& pool, const Map& map, int32_t cell) {
    int32_t at = army.location;
    for (int32_t p = army.path_position; p >= 0;) {
        at = map.Neighbour(at, pool.PeekStep(p));
        if (at == cell) {
            pool.Truncate(p);
            return true;
        }
        if (pool.IsLastStep(p)) break;
        ++p;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- cells and points

int32_t Army::StepTarget(int32_t from, int32_t direction) const {
    const Map* map = GetMap();
    if (!map) return from;
    const int32_t n = map->StepIfPassable(from, direction, movement_classes);
    return n != from && CanEnterCellAt(n) ? n : from;
}

// The siege walls that close a gate come with the city siege.
bool Army::CanStep(int32_t from, int32_t direction) const { return StepTarget(from, direction) != from; }

bool Army::CanMoveAtAll() {
    const int32_t left = GetMovePointsLeft();
    for (int32_t d = 0; d < 8; ++d) {
        const int32_t n = StepTarget(location, d);
        if (n != location && StepCost(n) <= left) return true;
    }
    return false;
}

namespace {

// The units whose points count for the army: with a ship, its air and water units.
template <class Visit>
void ForCarryingUnits(const Army& army, Visit visit) {
    const UnitTypeTable* t = army.Types();
    bool ship = false;
    for (int32_t i = 0; i < army.unit_count; ++i) ship = ship || army.units[static_cast<size_t>(i)].IsShip(t);
    for (int32_t i = 0; i < army.unit_count; ++i) {
        const Unit& u = army.units[static_cast<size_t>(i)];
        if (!ship || u.IsAirUnit(t) || u.IsWaterUnit(t)) visit(i);
    }
}

}  // namespace

int32_t Army::GetMovePointsLeft() const {
    int32_t least = 0;
    bool any = false;
    ForCarryingUnits(*this, [&](int32_t i) {
        const int32_t mp = units[static_cast<size_t>(i)].movement_points;
        least = any ? std::min(least, mp) : mp;
        any = true;
    });
    return least;
}

void Army::SpendMovePoints(int32_t amount) {
    ForCarryingUnits(*this, [&](int32_t i) {
        int32_t& mp = units[static_cast<size_t>(i)].movement_points;
        mp = static_cast<int32_t>(static_cast<uint32_t>(mp) - static_cast<uint32_t>(amount));
    });
}

// The map's cost of the location for the army (`Map::MoveCost`): the effective cost of its
// first unit, of its first ship when it moves on water, on the location's terrain; 0 when
// not positive. Read here for the one unit that pays, since a step reads it every time.
int32_t Army::StepCost(int32_t at) {
    const Map* map = GetMap();
    if (!map || unit_count <= 0) return 0;
    const int32_t terrain = map->TerrainTypeAt(at);
    if (terrain < 0 || terrain >= kUnitTypeTerrainClasses) return 0;
    const UnitTypeTable* t = Types();
    const Unit* payer = &units[0];
    if ((movement_classes & (kMoveLand | kMoveWater | kMoveAir)) == kMoveWater)
        for (int32_t i = 0; i < unit_count; ++i)
            if (units[static_cast<size_t>(i)].IsShip(t)) {
                payer = &units[static_cast<size_t>(i)];
                break;
            }
    int32_t cost = 0;
    if (!EffectiveValue(*payer, t, unittype::kCostOnTerrain0 + terrain, &cost)) return 0;
    return AdjustMoveCost(std::max(cost, 0));
}

// An unconscious prisoner in tow and stealthy movement each make a step a quarter dearer.
int32_t Army::AdjustMoveCost(int32_t cost) const {
    float factor = 1.0f;
    if (prisoner >= 0) {
        World* world = GetWorld();
        const Army* p = world ? world->FindArmy(prisoner, kFindWriteScope | kFindLookOnly) : nullptr;
        if (p && p->knockout_turns > 0) factor += 0.25f;
    }
    if (flags & kArmyMovingStealthily) factor += 0.25f;
    return static_cast<int32_t>(static_cast<float>(cost) * factor);
}

int32_t Army::GetTerrainDelay(int32_t at) const {
    if (!IsInCombat()) return 0;
    const Map* map = GetMap();
    if (!map) return 0;
    const int32_t terrain = map->TerrainTypeAt(at);
    if (terrain < 0 || terrain >= kUnitTypeTerrainClasses) return 0;
    const UnitTypeTable* t = Types();
    uint32_t cell = 0;
    map->GetLocationFlags(at, &cell);
    const bool water = (cell & kMoveWater) != 0;
    int32_t largest = 0;
    bool any = false;
    for (int32_t i = 0; i < unit_count; ++i) {
        const Unit& u = units[static_cast<size_t>(i)];
        const bool counts = (movement_classes & kMoveAir) ? u.IsAirUnit(t) : water ? u.IsWaterUnit(t) : u.IsLandUnit(t);
        if (!counts) continue;
        const int32_t d = u.GetTerrainDelay(t, terrain);
        largest = any ? std::max(largest, d) : d;
        any = true;
    }
    return largest;
}

int32_t Army::GetStepTicks(int32_t from, int32_t to) const {
    const Map* map = GetMap();
    if (from == to || !map || !map->ValidLocation(from) || !map->ValidLocation(to)) return 1;
    const int32_t w = map->Width(), h = map->Height();
    int32_t dx = to % w - from % w, dy = to / w - from / w;
    // Neighbours across the wrapped edge are one apart.
    if (dx > w / 2) dx -= w;
    if (dx < -(w / 2)) dx += w;
    if (dy > h / 2) dy -= h;
    if (dy < -(h / 2)) dy += h;
    const float dz = CellHeight(*map, to) - CellHeight(*map, from);
    const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy) + dz * dz);
    const float ticks = static_cast<float>(GetFramesPerGrid()) * distance;
    const int32_t n = ticks >= 1.0f && ticks < 2147483520.0f ? static_cast<int32_t>(ticks) : 1;
    return std::max(n, 1);
}

int32_t Army::GetMoveSpeedPercent() const {
    const int32_t product = (GetTerrainDelay(location) + 1) * GetFramesPerGrid();
    return product > 0 ? 100 / product : 100;
}

int32_t Army::PeekPathStep() const { return path_pool_ ? path_pool_->PeekStep(path_position) : kPathNoStep; }

// ---------------------------------------------------------------- requests

namespace {

// The same procedure: the same object or name, or equal numbers.
bool SameBrain(ScriptObject a, ScriptObject b) {
    if (a == b) return true;
    return a.is_number() && b.is_number() && IntegerPart(a) == IntegerPart(b);
}

}  // namespace

void Army::CheckLeaveAlone(Game& game, int32_t target) {
    App* app = game.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (!in) return;
    const Map* map = GetMap();
    const Sprite* s = map ? map->SpriteAt(target, kSpriteTree) : nullptr;
    const auto* tree = static_cast<const Tree*>(s);
    if (tree && (tree->flags & kTreeAiLeaveAlone) && !tree->IsConquered())
        in->RaiseError("ai request move to AILeaveAlone target");
    ComputerPlayersPart* ai = game.computer_players();
    const ScriptObject check = game.ArmyLeaveAloneCheck;
    if (!ai || !(check.is_proc() || (check.type() == kName && !check.literal()))) return;
    // The check answers for an army whether it should be left alone.
    auto left_alone = [&](int32_t army) {
        in->PushInt(army);
        in->ExecuteChecked(check, 0);
        int32_t answer = 0;
        return in->PopInt(&answer) && answer != 0;
    };
    const ScriptObject own = ai->ArmyBrainProcedure(*this);
    const Sprite* there = map ? map->SpriteAt(target, kSpriteArmy) : nullptr;
    if (there && there != this) {
        const ScriptObject theirs = ai->ArmyBrainProcedure(*static_cast<const Army*>(there));
        const int32_t there_id = there->id;
        if (!theirs.is_null() && left_alone(there_id) && (own.is_null() || !SameBrain(own, theirs)))
            in->RaiseError("ai request move to target that should be left alone");
    }
    if (!own.is_null() && !ai->ArmyBrainRunning(*this) && left_alone(id))
        in->RaiseError("ai request move of army that should be left alone");
}

int Army::RequestMove(int32_t target, uint32_t move_flags, uint32_t unit_mask, int32_t to_army, int32_t event,
                      uint32_t mode) {
    Game* game = GetGame();
    if (!game) return 0;
    if (owner != game->CurrentPlayer && IsOnStrategicMap()) return 0;
    const Player* p = game->GetPlayer(owner);
    if (!p) return 0;
    // A computer player's move onto a place its scripts keep out of is reported, not refused.
    if ((p->flags & kPlayerComputer) && game->CurrentArmy != this) CheckLeaveAlone(*game, target);
    if (target == location) return 0;
    flags |= kArmyThinking;
    if (!game->IsSimulatedHere(owner)) return 1;
    PathRequestHead head;
    head.army = id;
    head.target_army = to_army;
    head.unit_mask = unit_mask;
    head.step_count = 0;
    head.start = location;
    head.target = target;
    head.army_flags = move_flags;
    head.event_id = event;
    head.prisoner_mask = 0;
    game->SendFindMove(head, mode);
    return 1;
}

// ---------------------------------------------------------------- following the path

int Army::ClassifyNextCell(int32_t at) {
    const Map* map = GetMap();
    if (!map) return 2;
    const Army* other = OtherArmyAt(*map, at, this);
    if (!other) {
        const Sprite* s = map->SpriteAt(at, kSpriteTree);
        const bool place = s && static_cast<const Tree*>(s)->procedure_id >= 0;
        return place && at != destination ? 2 : 0;
    }
    if (other->owner != owner) return at == destination ? 0 : 2;
    const bool is_target = other->id == destination_army;
    if (!other->IsMovingAlongPath()) {
        if (at != destination) return 2;
        if (is_target) return 0;
        const bool common = (flags & kArmyCommonLocation) && (other->flags & kArmyCommonLocation) &&
                            other->destination == destination;
        return common ? 0 : 3;
    }
    if (is_target) return 0;
    if (other->flags & kArmyPaused) return 2;
    if (map->Neighbour(other->location, other->PeekPathStep()) == location) return 2;  // head-on
    return 1;
}

namespace {

// Side-stepping a blocked step of direction d toward the cell `after` that follows the
// blocked one. 1 when the army stepped.
int SideStep(Army& army, ArmyPath& pool, Map& map, int32_t d, int32_t blocked, int32_t after, int32_t cost,
             bool strategic) {
    const int32_t from = army.location;
    for (int32_t side : {(d + 7) & 7, (d + 1) & 7}) {
        if (!army.CanStep(from, side)) continue;
        const int32_t s = map.Neighbour(from, side);
        if (map.ArmyAt(s) || !map.IsAdjacent(s, after)) continue;
        pool.NextStep(&army.path_position, true);
        pool.SetStep(army.path_position, map.DirectionTo(s, after));
        army.SetArmyFacing(side);
        army.StepToNextCell(cost);
        return 1;
    }
    if (d & 1) {
        // Two cells around a diagonal block.
        for (int32_t i = 0; i < 8; ++i) {
            const int32_t e1 = army.StepTarget(from, i);
            if (e1 == from || e1 == blocked || map.ArmyAt(e1)) continue;
            for (int32_t j = 0; j < 8; ++j) {
                const int32_t e2 = army.StepTarget(e1, j);
                if (e2 == e1 || e2 == blocked || map.ArmyAt(e2) || !map.IsAdjacent(e2, after)) continue;
                pool.SetStep(army.path_position, map.DirectionTo(e1, e2));
                pool.SetStep(army.path_position + 1, map.DirectionTo(e2, after));
                army.SetArmyFacing(i);
                army.StepToNextCell(cost);
                return 1;
            }
        }
        if (strategic) {
            army.SpendMovePoints(-cost);
            army.ReleasePath();
        }
        return 0;
    }
    if (strategic) {
        army.SpendMovePoints(-cost);
        army.ReleasePath();
        army.flags |= kArmyConfused;
    }
    return 0;
}

}  // namespace

int Army::AdvanceAlongPath() {
    Game* game = GetGame();
    Map* map = GetMap();
    if (!game || !map) return path_position >= 0 ? 1 : 0;
    World* world = GetWorld();
    App* app = game->app();
    const bool in_step = step_progress < step_length;

    // 1. A paused army finishes the step it is in and goes no further, and falls silent.
    if (flags & kArmyPaused) {
        if (app && app->services.sound) app->services.sound->StopRequester(id);
        if (!in_step) return 1;
    }
    flags &= ~kArmyDetectThief;

    // 3. The step in progress. The faith-selection screen's parade comes with that screen.
    if (in_step) {
        if (action != kArmyActionDie && action != kArmyActionCorpse && action != kArmyActionMove) {
            action = kArmyActionMove;
            SetKelAction(kArmyActionMove);
            SetLayersAction(kArmyActionMove);
        }
        ++step_progress;
        game->RedrawRequest = 1;
        if (animation) animation->Animate();
        if (shadow) shadow->Animate();
        mount_layers.Animate();
        if (step_progress < step_length) {
            UpdateScreenPosition();
            return 1;
        }
        if (flags & kArmyPaused) return 1;
        if (location == destination) {
            flags |= kArmyReachedDestination;
            if ((flags & kArmyEventAtDestination) && game->computer_players())
                game->computer_players()->NotifyArmyAtDestination(*this);
            if ((flags & kArmyAttackWhenMerged) && !(flags & kArmyThinking)) {
                Army* target =
                    destination_army >= 0 && world ? world->FindArmy(destination_army, kFindWriteScope) : nullptr;
                if (!target) {
                    Stop();
                } else if (IsOwnerControlledHere()) {
                    RequestMove(target->location, kArmyEnterCombatAtDestination | kArmyLongMove, 0xffffffffu,
                                destination_army, destination_event, 0);
                } else {
                    flags |= kArmyThinking;
                }
            }
            if (action == kArmyActionMove || action == kArmyActionRide) {
                pending_action = kArmyActionStand;
                PlayAnimation(kArmyActionStand, 0);
                StartAction(kArmyActionStand);  // which stops the walk's sound
            }
            return 1;
        }
    }

    // 4. No path left.
    if (path_position < 0 || !path_pool_) {
        flags &= ~kArmyMoving;
        return 0;
    }
    // 5. A barter session in progress holds every army.
    if (game->BarterInProgress) return 1;
    ArmyPath& pool = *path_pool_;
    const int32_t direction = pool.PeekStep(path_position);
    const int32_t next = map->Neighbour(location, direction);

    // 7. Merging with an army that is gone.
    if ((flags & kArmyMergeAtDestination) && !(flags & kArmyCommonLocation) &&
        !(world && world->FindArmy(destination_army, kFindWriteScope))) {
        Stop();
        return 1;
    }

    int32_t cost = 0;
    const bool strategic = IsOnStrategicMap();
    if (strategic) {
        // 8. The world map: the step is paid before it is tried.
        cost = StepCost(next);
        if (GetMovePointsLeft() < cost) {
            // Set after the stop, which would clear it: the mark tells that the army went
            // as far as its points took it, with a long move or without.
            if (!(flags & kArmyLongMove)) {
                Stop();
            } else if (action != kArmyActionStand) {
                action = kArmyActionStand;
                SetAction(kArmyActionStand);
                SetLayersAction(kArmyActionStand);
            }
            flags |= kArmyMovedAsFarAsPossible;
            if (IsLocalSelectedArmy(*this, app)) RunUserProc(app, kUserProcArmyChanged);
            return 1;
        }
        SpendMovePoints(cost);
        switch (ClassifyNextCell(next)) {
        case 1:
            SpendMovePoints(-cost);
            return 1;
        case 3:
            SpendMovePoints(-cost);
            Stop();
            return 1;
        case 2: {
            const int32_t after = pool.IsLastStep(path_position)
                                      ? -1
                                      : map->Neighbour(next, pool.PeekStep(path_position + 1));
            if (after < 0 || map->ArmyAt(after)) {
                SpendMovePoints(-cost);
                Stop();
                return 1;
            }
            if (SideStep(*this, pool, *map, direction, next, after, cost, true)) return 1;
            break;
        }
        default: break;
        }
    } else {
        // 9. A tactical map: another army in the way. The siege walls come with the siege.
        flags &= ~kArmyCantGoAround;
        if (OtherArmyAt(*map, next, this)) {
            const int32_t after = pool.IsLastStep(path_position)
                                      ? -1
                                      : map->Neighbour(next, pool.PeekStep(path_position + 1));
            if (after < 0 || map->ArmyAt(after)) {
                Stop();
                flags |= kArmyCantGoAround;
                return 1;
            }
            if (next == destination) {
                Stop();
                return 1;
            }
            if (SideStep(*this, pool, *map, direction, next, after, 0, false)) return 1;
            Stop();
            flags |= kArmyCantGoAround;
            return 1;
        }
    }

    // 10. Following an own army to merge with it: where it went, the path goes anew.
    game->RedrawRequest = 1;
    if ((flags & kArmyMergeAtDestination) && destination_army > 0 && strategic && path_position >= 0) {
        Army* target = world ? world->FindArmy(destination_army, kFindWriteScope) : nullptr;
        if (target && target->owner == owner && target != this && destination != target->location &&
            !(flags & kArmyCommonLocation) && !TrimPathAtCell(*this, pool, *map, target->location)) {
            destination = target->location;
            ReleasePath();
            if (IsOwnerControlledHere())
                RequestMove(destination, flags & kArmyMoveTakenOver, 0xffffffffu, destination_army,
                            destination_event, 0);
            else
                target->flags |= kArmyThinking;
        } else if (!target) {
            destination_army = -1;
        }
    }

    // 11. The step.
    if (path_position < 0) return 1;
    const int32_t d = pool.NextStep(&path_position, true);
    if (d == kPathNoStep) return 1;
    SetArmyFacing(d);
    StepToNextCell(cost);
    return 1;
}

void Army::StepToNextCell(int32_t cost) {
    Game* game = GetGame();
    Map* map = GetMap();
    if (!game || !map) return;
    World* world = GetWorld();
    // Whether the army is still the one of its id: a rule it ran may have removed it.
    const auto still_here = [&](int32_t self, int32_t flags) { return world && world->FindArmy(self, flags) == this; };
    App* app = game->app();
    const int32_t from = location;
    const int32_t next = map->Neighbour(from, facing);
    if (next < 0 || next == from) return;

    if (flags & kArmyStayInRegion) {
        const Geography* geo = map->geography();
        if (geo && geo->RegionAt(next) != geo->RegionAt(from)) {
            Stop();
            flags |= kArmyMovedAsFarAsPossible;
            return;
        }
    }
    const int32_t self = id;
    if (CheckStepInto(*this, *map, next)) {
        if (still_here(self, kFindWriteScope)) SpendMovePoints(-cost);
        return;
    }

    // The view's following of the army is the interface's.
    map->MoveSprite(this, from, next);
    if (app && app->services.ui) app->services.ui->OnArmyMoved(self);
    UpdateStealthAfterStep(*game, *this);
    if (!still_here(self, kFindSpriteArmy | kFindLookOnly)) return;
    if (IsInCombat()) {
        if (path_position >= 0 && game->combat()) {
            game->combat()->CheckPursuit(*this);
            if (!still_here(self, kFindSpriteArmy | kFindLookOnly)) return;
        }
    } else if (ComputerPlayersPart* ai = game->computer_players()) {
        ai->FireMoveAlarms(self);
        if (!still_here(self, kFindSpriteArmy | kFindLookOnly)) return;  // an alarm removed it
        ai->FireDiscoverAlarms(self);
        if (!still_here(self, kFindSpriteArmy | kFindLookOnly)) return;
    }

    step_progress = 0;
    if (action != kArmyActionMove && action != kArmyActionDie && action != kArmyActionCorpse) {
        action = kArmyActionMove;
        SetKelAction(kArmyActionMove);
        SetLayersAction(kArmyActionMove);
    }
    // An army that the only computer cannot show need not be seen walking: it steps at once.
    const bool alone = !app || !app->services.net || app->services.net->ComputerCount() < 2;
    if (alone && IsOnStrategicMap() && GetDrawMode() == 0)
        step_length = 1;
    else
        step_length = GetStepTicks(map->Neighbour(location, (facing + 4) & 7), location);
    // A prisoner walks in step with its escort; one whose escort is gone is free again.
    if (escort >= 0 && IsOnStrategicMap()) {
        Army* by = world->FindArmy(escort, kFindWriteScope | kFindLookOnly);
        if (!by) {
            RestoreFromPrisoner();
            Stop();
            return;
        }
        step_progress = by->step_progress;
        step_length = by->step_length;
    }

    altitude += climb_per_step;
    flags |= kArmyMoving;
    altitude = std::clamp(altitude, altitude_floor, std::max(altitude_floor, altitude_ceiling));
    if (path_position < 0) PlanFlightAltitude();
    UpdateScreenPosition();

    if (IsOnStrategicMap() && IsLocalSelectedArmy(*this, app) &&
        app->LocalSelection().CurrentArmyId(game->world()) == self) {
        const int32_t terrain = map->TerrainTypeAt(location);
        if (terrain != game->LastReportedTerrainType &&
            !app->UserProcTable[static_cast<size_t>(kUserProcNewLocation)].is_null()) {
            RunUserProc(app, kUserProcNewLocation);
            game->LastReportedTerrainType = terrain;
        }
    }
}

int Army::FollowEscort(int32_t escort_was_at) {
    if (IsInCombat()) return 0;
    Map* map = GetMap();
    if (!map) return 0;
    step_progress = step_length;
    draw_flags |= kDrawDirty;
    if (location == escort_was_at) return 1;
    const int32_t toward = map->DirectionTo(location, escort_was_at);
    if (toward < 0 || toward > 7) return 1;
    SetArmyFacing(toward);
    StepToNextCell(0);
    return 1;
}

// ---------------------------------------------------------------- stopping and turning

void Army::ClearDestination() {
    attack_countdown = turn_steps = cast_countdown = 0;
    destination_army = -1;
    // Forgotten before the owner's turn AI hears of it: its response may stop the army again.
    const int32_t event = destination_event;
    destination_event = -1;
    if (Game* game = event >= 0 ? GetGame() : nullptr)
        if (ComputerPlayersPart* ai = game->computer_players()) ai->NotifyOrderCancelled(*this, event);
    ReleasePath();
}

void Army::Stop(bool force) {
    ClearDestination();
    destination = location;
    flags &= ~(kArmyMoving | kArmyLongMove | kArmyMovedAsFarAsPossible);
    const bool moving = action == kArmyActionMove || action == kArmyActionRide;
    const bool attacking = action == kArmyActionMeleeAttack || action == kArmyActionRangedAttack ||
                           action == kArmyActionSubdueAttack || action == kArmyActionRally ||
                           action == kArmyActionBerserk;
    if (!IsLeadUnitFrozen() && (moving || (force && attacking))) {
        pending_action = kArmyActionStand;
        PlayAnimation(kArmyActionStand, 0);
        StartAction(kArmyActionStand);  // which stops the walk's sound
    }
}

int Army::SetArmyFacing(int32_t direction) {
    direction &= 7;
    if (direction == facing) return 1;
    const Map* map = GetMap();
    if (map && step_progress < step_length / 2 && (flags & kArmyMoving) && IsInCombat()) {
        const int32_t previous = map->Neighbour(location, (facing + 4) & 7);
        step_progress = 0;
        if (CanStep(previous, direction)) {
            const int32_t n = map->Neighbour(previous, direction);
            if (n != location) GetMap()->MoveSprite(this, location, n);
        }
    }
    Sprite::SetFacing(direction);
    if (shadow) shadow->SetFacing(direction);
    mount_layers.SetFacing(direction);
    if (overlay) overlay->SetFacing(direction);
    facing = direction;
    UpdateScreenPosition();
    return 1;
}

void Army::TurnToward(int32_t direction) {
    direction &= 7;
    if (direction == facing) return;
    const int32_t turned = ((direction - facing) & 4) ? (facing + 7) & 7 : (facing + 1) & 7;
    Sprite::SetFacing(turned);
    if (shadow) shadow->SetFacing(turned);
    mount_layers.SetFacing(turned);
    if (overlay) overlay->SetFacing(turned);
    facing = turned;
}

}  // namespace qorse
