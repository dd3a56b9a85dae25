// What an army meets at its destination. The last step onto an occupied destination is not
// made: the army merges at once with an own army, or stops in front with a decision pending;
// once per game tick outside combat one pending army of the current player is resolved by
// what stands there (an army, a place, a city, a building), handing the decision to the
// scripts' procedures or entering the container. The same pass offers the current player's
// new initiates and completed research to the scripts.

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/sprite_units.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// Each slot indexes the app's UserProcTable through UserProc, which makes no range check, so a new
// number must lie within that table. The argument order differs between procedures: entering a
// building or village pushes the container's id first and the army's second, while entering a
// dungeon and the meeting procedures push the army first. The thief's procedure gets the
// visibility, then the army, then the target.
constexpr int kProcEnterBuilding = 8;
constexpr int kProcEnterVillage = 9;
constexpr int kProcEnterDungeon = 10;
constexpr int kProcMeetArmy = 11;
constexpr int kProcMeetCity = 12;
constexpr int kProcMeetBuilding = 13;
constexpr int kProcMeetDungeon = 14;
constexpr int kProcNewInitiates = 18;
constexpr int kProcThief = 34;
constexpr int kProcCloseUnitPanels = 39;
constexpr uint32_t kDoorwaySpriteFlag = 0x40;
constexpr uint32_t kLocEnterable = 0x200000 | 0x800000;

int32_t LocalViewMode(const Game& game) { return game.app() ? game.app()->LocalSelection().view_mode : 0; }

bool MapModes(int32_t mode) { return mode == kScrollingMapScreen || mode == 5 || mode == 6; }

ScriptObject UserProc(Game& game, int slot) {
    App* app = game.app();
    return app ? app->UserProcTable[static_cast<size_t>(slot)] : ScriptObject{};
}

// Runs the procedure with the integers pushed, expecting it to consume them.
void RunProc(Game& game, ScriptObject proc, std::initializer_list<int32_t> args) {
    App* app = game.app();
    // Everything is tested before the first push, so a missing procedure leaves no integers behind
    // on the interpreter's stack.
    if (!app || !app->interpreter || proc.is_null()) return;
    for (int32_t a : args) app->interpreter->PushInt(a);
    // The second argument is the expected change of the stack: two integers pushed give -2, an
    // empty list gives 0.
    app->interpreter->ExecuteChecked(proc, -static_cast<int>(args.size()));
}

void RunUserProc(Game& game, int slot, std::initializer_list<int32_t> args) { RunProc(game, UserProc(game, slot), args); }

bool IsLocalArmy(Game& game, const Army& army) {
    App* app = game.app();
    return app && app->LocalSelection().player == army.owner;
}

void Notify(Game& game, Army& army) {
    if ((army.flags & kArmyEventAtDestination) && game.computer_players())
        game.computer_players()->NotifyArmyAtDestination(army);
}

// The army standing on the cell itself: a garrison, which carries its container's id, is
// met through its city, building or place.
Army* MapArmyOn(Map& map, int32_t location) {
    World* world = map.world();
    return world ? world->AsArmy(map.SpriteAt(location, kSpriteArmy)) : nullptr;
}

Army* HeldArmyOf(World& world, Sprite& holder) {
    const SpriteKind* kind = world.kinds().Of(holder.type);
    return kind ? kind->HeldArmy(holder, kFindLookOnly, -1) : nullptr;
}

int EnterContainer(World& world, Army& army, Sprite& container) {
    const ArmyKind* kind = world.kinds().army();
    return kind ? kind->EnterContainer(army, container) : 0;
}

// 1 when the moving army can be seen by the other's owner (the thief's procedure is told).
int32_t Visibility(World& world, Army& army, int32_t other_owner) {
    const ArmyKind* kind = world.kinds().army();
    return !kind || kind->IsVisibleToPlayer(army, other_owner) ? 1 : 0;
}

// The procedure comes from the game's Doorway record and not from the user table; the second id
// may be an army, a place, a city or a building.
void PreCombat(Game& game, int32_t army, int32_t other) { RunProc(game, game.Doorway.pre_combat_proc, {army, other}); }

void ResolveAtArmy(Game& game, World& world, Army& army, Army& other) {
    const int32_t id = army.id, other_id = other.id;
    const ArmyKind* kind = world.kinds().army();
    // A prisoner or an army of the same owner is no opponent: no script runs, and only an army
    // with the event flag is reported to the computer players.
    if ((kind && kind->IsPrisoner(other, world)) || other.owner == army.owner) {
        Notify(game, army);
        return;
    }
    const bool local = IsLocalArmy(game, army);
    if (local) RunUserProc(game, kProcCloseUnitPanels, {});
    // The order of these tests is the priority: an army both stealthy and ordered to fight goes to
    // the thief's procedure, and one with both the combat and the event flag goes to combat.
    if (army.flags & kArmyMovingStealthily) {
        const int32_t v = Visibility(world, army, other.owner);
        RunUserProc(game, kProcThief, {v, id, other_id});
        return;
    }
    if (army.flags & kArmyEnterCombatAtDestination) {
        PreCombat(game, id, other_id);
        return;
    }
    if (army.flags & kArmyEventAtDestination) return Notify(game, army);
    if (local) RunUserProc(game, kProcCloseUnitPanels, {});
    RunUserProc(game, kProcMeetArmy, {id, other_id});
}

void ResolveAtPlace(Game& game, World& world, Army& army, Tree& place) {
    const int32_t id = army.id, place_id = place.id;
    if (IsLocalArmy(game, army)) RunUserProc(game, kProcCloseUnitPanels, {});
    // The script just run may have removed the army or the place, so both are found again by id
    // and the references passed in are not used from here on.
    Army* self = world.FindArmy(id, kFindSpriteArmy);
    Tree* tree = static_cast<Tree*>(world.FindSprite(place_id, kSpriteTree));
    if (!self || !tree) return;
    // One bit per player: player 3 gets kTreeUserBit0 shifted left by 3. An owner outside the
    // player range gives 0, which changes no flag when it is or-ed in.
    const uint32_t visited = self->owner >= 0 && self->owner < kPlayerCount ? kTreeUserBit0 << self->owner : 0;
    // A place not yet conquered is never entered here: the visit is recorded and the place's own
    // brain decides what happens.
    if (!tree->IsConquered()) {
        tree->flags |= visited;
        RunTerrainSpriteBrain(world, id, place_id);
        return;
    }
    const int32_t owner = tree->GetOwner();
    bool entered = false;
    if (tree->owner < 0 || owner == self->owner) {
        entered = EnterContainer(world, *self, *tree) != 0;
        if (entered && tree->owner < 0) tree->flags |= visited;
    } else if (!tree->occupant) {
        // Another player's place without an occupant: the script runs before the entry is tried,
        // so both sides must be found again. The entry can still be refused, which ends in the
        // stop below.
        RunUserProc(game, kProcEnterDungeon, {id, place_id});
        self = world.FindArmy(id, kFindSpriteArmy);
        tree = static_cast<Tree*>(world.FindSprite(place_id, kSpriteTree));
        if (!self || !tree) return;
        entered = EnterContainer(world, *self, *tree) != 0;
    } else {
        // An occupied place of another player is never entered from here. With the event flag
        // alone nothing is run at all.
        if (self->flags & kArmyEnterCombatAtDestination)
            PreCombat(game, id, place_id);
        else if (!(self->flags & kArmyEventAtDestination))
            RunUserProc(game, kProcMeetDungeon, {id, place_id});
        return;
    }
    if (!entered) {
        // The army is looked up by id once more because the entry attempt can itself run scripts
        // before it fails.
        if (Army* a = world.FindArmy(id, kFindSpriteArmy)) a->Stop();
    }
}

// 1 when the building test of the same cell is still to be made.
bool ResolveAtCity(Game& game, World& world, Army& army, Sprite& city) {
    const int32_t id = army.id, city_id = city.id;
    // False also skips the building test on the same cell, so an army with the event flag leaves
    // both city and building alone.
    if (army.flags & kArmyEventAtDestination) return false;
    if (IsLocalArmy(game, army)) RunUserProc(game, kProcCloseUnitPanels, {});
    const int32_t owner = city.GetOwner();
    Army* garrison = HeldArmyOf(world, city);
    const bool village_proc = !UserProc(game, kProcEnterVillage).is_null();
    // An unowned city goes to the village procedure even when it has a garrison. If that slot is
    // empty, a garrisoned one falls through to the thief, combat and meeting cases below.
    if (owner < 0 && village_proc) {
        RunUserProc(game, kProcEnterVillage, {city_id, id});
        return false;
    }
    // A city without a garrison is entered by script whoever owns it. Without a village procedure
    // the cell is left to the building test.
    if (!garrison) {
        if (!village_proc) return true;
        RunUserProc(game, kProcEnterVillage, {city_id, id});
        return false;
    }
    if (owner == army.owner) {
        // Only a garrisoned city of the army's own player gets here, so entering means joining
        // that garrison; a refusal leaves the army standing in front.
        if (!EnterContainer(world, army, city)) army.Stop();
        return false;
    }
    if (army.flags & kArmyMovingStealthily) {
        RunUserProc(game, kProcThief, {Visibility(world, army, owner), id, city_id});
        return false;
    }
    if (army.flags & kArmyEnterCombatAtDestination) {
        PreCombat(game, id, city_id);
        return false;
    }
    // The meeting is put only to the local player whose turn it is. Elsewhere the decision simply
    // ends, its flag having been cleared by ResolveArmy.
    if (game.app() && game.app()->LocalSelection().player != game.CurrentPlayer) return false;
    if (UserProc(game, kProcMeetCity).is_null()) return true;
    RunUserProc(game, kProcMeetCity, {id, city_id});
    return false;
}

void ResolveAtBuilding(Game& game, World& world, Army& army, Sprite& building) {
    const int32_t id = army.id, building_id = building.id;
    if (army.flags & kArmyEventAtDestination) return;
    if (IsLocalArmy(game, army)) RunUserProc(game, kProcCloseUnitPanels, {});
    const int32_t owner = building.GetOwner();
    // Unlike a city, a building is entered by its script in every peaceful case: unowned, the
    // army's own, or holding no army. Only a building held by another player's army leads to the
    // thief, combat or meeting cases.
    if (owner < 0 || owner == army.owner || !HeldArmyOf(world, building)) {
        RunUserProc(game, kProcEnterBuilding, {building_id, id});
        return;
    }
    if (army.flags & kArmyMovingStealthily)
        RunUserProc(game, kProcThief, {Visibility(world, army, owner), id, building_id});
    else if (army.flags & kArmyEnterCombatAtDestination)
        PreCombat(game, id, building_id);
    else
        RunUserProc(game, kProcMeetBuilding, {id, building_id});
}

void ResolveArmy(Game& game, World& world, Army& army) {
    // Cleared before any of the returns below. ResolveArmyArrival takes the first pending army it
    // finds, so one that kept its flag, say for an invalid destination, would be taken again on
    // every pass and hold up all the others.
    army.flags &= ~kArmyDecisionPending;
    game.RedrawRequest = 1;
    if (army.escort >= 0) return;
    Map& map = world.map();
    // Copied before Stop, so the lookups below do not depend on what Stop leaves in the field.
    const int32_t at = army.destination;
    if (!map.ValidLocation(at)) return;
    // The move ends in front of what it met: an army left on its path would step into the
    // same cell again and raise the same decision on the next tick.
    army.Stop();
    Army* other = MapArmyOn(map, at);
    if (other && other != &army) return ResolveAtArmy(game, world, army, *other);
    // Places come before cities and buildings, but only those with a procedure count; a terrain
    // sprite whose procedure_id is negative is passed over.
    if (Sprite* tree = map.SpriteAt(at, kSpriteTree)) {
        if (static_cast<Tree*>(tree)->procedure_id >= 0) return ResolveAtPlace(game, world, army, *static_cast<Tree*>(tree));
    }
    const int32_t id = army.id;
    if (Sprite* city = map.SpriteAt(at, kSpriteCity)) {
        if (!ResolveAtCity(game, world, army, *city)) return;
    }
    // The city's branch may have run scripts even when it returned true, so the army is found
    // again; if it is gone, no building is looked for.
    Army* self = world.FindArmy(id, kFindSpriteArmy);
    Sprite* building = self ? map.SpriteAt(at, kSpriteBuilding) : nullptr;
    if (building) ResolveAtBuilding(game, world, *self, *building);
}

}  // namespace

// Returns 1 when the step must not be made, whether the army waits, has stopped or has merged, and
// 0 when nothing here prevents it. Cells passed on the way are not examined, only the destination.
// After a 1 the caller cannot count on the army still being there, since a merge may have used it
// up.
int CheckStepInto(Army& army, Map& map, int32_t next) {
    if (next != army.destination) return 0;
    Game* game = army.GetGame();
    const int32_t mode = game ? LocalViewMode(*game) : 0;
    // On the strategic map only the current player's armies raise decisions: with player 2 to
    // move, an army of player 1 is still held back but gets no flag. Off that map, or without a
    // game, the flag may always be raised.
    const bool may_decide = !(army.IsOnStrategicMap() && game && army.owner != game->CurrentPlayer);
    // The army waits in front of what it met, its destination kept for the arrival pass,
    // which looks there; one that may not decide tries the step again on its next tick.
    auto decide = [&] {
        if (may_decide) army.flags |= kArmyDecisionPending;
        return 1;
    };

    Army* other = MapArmyOn(map, next);
    if (other == &army) other = nullptr;
    if (other) {
        if (MapModes(mode)) {
            if (other->owner != army.owner) return decide();
            App* app = game ? game->app() : nullptr;
            // The selection and the other army's id are read before the merge, because this army
            // may not outlast it; the selection then passes to the army that took it in.
            const bool selected = app && (army.flags & kArmySelected) &&
                                  app->LocalSelection().CurrentArmyId(game->world()) == army.id;
            const int32_t other_id = other->id;
            if (army.MergeInto(*other)) {
                if (selected) app->Rules().SelectArmy(*app, app->LocalSelection(), other_id, 0);
            } else {
                army.Stop();
            }
            return 1;
        }
        // In combat an occupied cell just refuses the step. The army is not stopped, and the
        // doorway case below is not reached.
        if (mode == kCombatScreen) return 1;
    }
    if (auto* tree = static_cast<Tree*>(map.SpriteAt(next, kSpriteTree)); tree && tree->procedure_id >= 0) {
        if (MapModes(mode)) {
            // The result of decide is dropped on purpose of the flag test below: a place with
            // neither enterable bit refuses the step, while one with either bit goes on to the
            // city, building and army tests.
            decide();
        } else if (mode == kCombatScreen && (tree->flags & kDoorwaySpriteFlag) && army.IsOwnerHuman() && game) {
            // The first human army to reach a doorway fixes it for the others: with Doorway.id at
            // -1, place 7 is taken and stored, after which an army at place 9 does not go through.
            if (game->Doorway.id < 0 || game->Doorway.id == tree->id) {
                game->Doorway.id = tree->id;
                army.Stop();
                army.flags |= kArmyThroughDoorway;
                // Once unlinked, the army is no longer found by lookups on the cell it stood on.
                map.UnlinkSpriteAt(&army, army.location);
            }
        }
        uint32_t f = 0;
        map.GetLocationFlags(next, &f);
        if (!(f & kLocEnterable)) return 1;
    }
    if (map.SpriteAt(next, kSpriteCity) && MapModes(mode)) return decide();
    if (map.SpriteAt(next, kSpriteBuilding) && MapModes(mode)) return decide();
    if (other && mode != 4) {  // only the location screen lets armies share a cell
        army.Stop();
        return 1;
    }
    return 0;
}

bool AnyArmyUnderWay(Game& game) {
    if (!WorldOf(game)) return false;
    for (int32_t id = game.world()->NextArmyId(-1); id >= 0; id = game.world()->NextArmyId(id)) {
        const Army* a = game.FindArmy(id, kFindSpriteArmy | kFindLookOnly);
        // A path alone is not enough: an army that is paused or has moved as far as it can does
        // not count. Armies of every owner are asked.
        if (a && a->path_position >= 0 && !(a->flags & (kArmyPaused | kArmyMovedAsFarAsPossible))) return true;
    }
    return false;
}

// Looks for the armies and initiates that ResolveArmyArrival would act on, without changing them.
// Completed research is not covered, and initiates of a computer player count until that pass
// clears them.
bool HasPendingArmyDecision(Game& game) {
    World* world = WorldOf(game);
    if (!world) return false;
    for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id)) {
        Army* a = world->FindArmy(id, kFindSpriteArmy | kFindLookOnly);
        if (a && a->owner == game.CurrentPlayer && (a->flags & kArmyDecisionPending)) return true;
    }
    CitiesPart* cities = game.cities();
    for (int32_t c = world->NextCityId(-1); c >= 0 && cities; c = world->NextCityId(c)) {
        CityFacts facts;
        if (world->GetCityFacts(c, &facts) && facts.owner == game.CurrentPlayer &&
            cities->GetNewInitiates(game, c) > 0)
            return true;
    }
    return false;
}

// At most one matter is put to the scripts per call, in a fixed order: a pending army, then new
// initiates, then completed research. While the game is paused nothing is lost, since the flags
// and counts stay as they are.
void ResolveArmyArrival(Game& game) {
    World* world = WorldOf(game);
    if (!world || game.GetPause()) return;
    SpriteList& list = world->map().sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy)) {
        Army* a = world->AsArmy(list.GetSprite(id));
        if (!a || a->owner != game.CurrentPlayer || !(a->flags & kArmyDecisionPending)) continue;
        ResolveArmy(game, *world, *a);
        // The walk ends here because the scripts may have changed the sprite list; a second
        // pending army waits for the next call.
        return;
    }
    CitiesPart* cities = game.cities();
    if (!cities) return;
    for (int32_t c = list.NextIdOfType(-1, kSpriteCity); c >= 0; c = list.NextIdOfType(c, kSpriteCity)) {
        Sprite* city = list.GetSprite(c);
        if (!city || city->GetOwner() != game.CurrentPlayer || cities->GetNewInitiates(game, c) <= 0) continue;
        // A computer player's initiates are cleared without a script and the search moves on to
        // the next city. For a human it stops at the first city, and nothing here lowers the
        // count, so that city is offered again until something else does.
        if (game.IsAiPlayer(game.CurrentPlayer)) {
            cities->ClearNewInitiates(game, c);
            continue;
        }
        RunUserProc(game, kProcNewInitiates, {c});
        game.RedrawRequest = 1;
        return;
    }
    if (cities->OfferCompletedResearch(game)) game.RedrawRequest = 1;
}

}  // namespace qorse
