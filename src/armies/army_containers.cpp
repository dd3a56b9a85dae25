// Entering and leaving containers, teleporting and splitting ownership. A city, building or
// terrain sprite holds at most one army, its garrison; an army inside carries the
// container's id and cell and one garrison flag, and is found through the container. The
// containers' classes live above the armies: the army reaches them only through their kinds
// (what they hold, taking it over or giving it back) and, for terrain sprites, directly.

#include <array>
#include <memory>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/unit_rules.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/sprite_list.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int kAllyWarningSlot = 7;
constexpr int kCityDiploSlot = 8;
constexpr int kBuildingDiploSlot = 9;
constexpr int kDungeonDiploSlot = 10;

// The hook of the game's callback slot with the arguments pushed, without a stack check.
void RunCallback(Game& game, ScriptObject hook, std::initializer_list<int32_t> arguments) {
    App* app = game.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (!in || hook.is_null()) return;
    for (int32_t a : arguments) in->PushInt(a);
    in->Execute(hook);
}

uint32_t GarrisonFlagOf(int32_t type) {
    switch (type) {
        case kSpriteCity: return kArmyFromCity;
        case kSpriteBuilding: return kArmyBuildingArmy;
        case kSpriteTree: return kArmySpriteArmy;
        default: return 0;
    }
}

bool IsContainerType(int32_t type) { return GarrisonFlagOf(type) != 0; }

// The army the container holds (a terrain sprite: its occupant).
Army* GarrisonOf(World& world, Sprite& c) {
    if (c.type == kSpriteTree) {
        Sprite* held = static_cast<Tree&>(c).occupant.get();
        return held ? world.AsArmy(held) : nullptr;
    }
    const SpriteKind* kind = world.kinds().Of(c.type);
    return kind ? kind->HeldArmy(c, kFindLookOnly, -1) : nullptr;
}

// The container takes the army over (it held none).
bool HandOver(World& world, Sprite& c, Army& army) {
    if (c.type == kSpriteTree) {
        static_cast<Tree&>(c).occupant.reset(&army);
        return true;
    }
    const SpriteKind* kind = world.kinds().Of(c.type);
    return kind && kind->ReplaceHeldArmy(c, &army);
}

// The container gives its army back (to be put on the map), keeping nothing.
std::unique_ptr<Sprite> TakeBack(World& world, Sprite& c) {
    if (c.type == kSpriteTree) return std::move(static_cast<Tree&>(c).occupant);
    const SpriteKind* kind = world.kinds().Of(c.type);
    return kind ? kind->TakeHeldArmy(c) : nullptr;
}

int32_t ContainerOwner(Sprite& c) {
    if (c.type == kSpriteTree) {
        auto& tree = static_cast<Tree&>(c);
        return tree.HasResourceYield() ? tree.GetOwner() : -1;
    }
    return c.GetOwner();
}

// The container that holds the army of the id: a building, a city, a terrain sprite.
Sprite* HolderOf(World& world, int32_t id) {
    for (int32_t type : {kSpriteBuilding, kSpriteCity, kSpriteTree}) {
        Sprite* s = world.FindSprite(id, type);
        if (s && GarrisonOf(world, *s)) return s;
    }
    return nullptr;
}

bool IsLocallySelectedArmy(Game& game, const Army& army) {
    const App* app = game.app();
    return app && army.owner == app->LocalSelection().player && (army.flags & kArmySelected);
}

void ReplaceInSelection(Game& game, int32_t old_id, int32_t new_id) {
    App* app = game.app();
    if (app) app->Rules().ReplaceArmy(*app, app->LocalSelection(), old_id, new_id);
}

// The free cell from the neighbour of `from` opposite to the army's facing.
int32_t CellBehind(const Army& army, const Map& map, int32_t from) {
    const int32_t behind = map.Neighbour(from, (army.facing - 4) & 7);
    return army.FindFreeCellNear(behind >= 0 ? behind : from);
}

}  // namespace

void Army::RemoveFromMap() {
    Stop();
    Game* game = GetGame();
    App* app = game ? game->app() : nullptr;
    if (app && app->services.sound) app->services.sound->StopRequester(id);
    Map* map = GetMap();
    if (!map) return;
    Adopt(game);
    map->UnlinkSpriteAt(this, location);
    map->sprites.RemoveFollowersOf(id);
    map->sprites.Unlink(id);
    list = nullptr;
    if (app && app->services.ui) app->services.ui->UpdatePathDisplay();
}

int Army::EnterContainer(Sprite& c, bool forced) {
    Game* game = GetGame();
    World* world = GetWorld();
    if (!game || !world || !IsContainerType(c.type)) return 0;
    if (escort >= 0 && world->FindArmy(escort, kFindWriteScope | kFindLookOnly)) return 0;
    const int32_t c_owner = ContainerOwner(c);
    if (c_owner >= 0 && c_owner != owner && !forced) {
        const Player* other = game->GetPlayer(c_owner);
        if (!game->IsAiPlayer(owner) && other && (other->flags & kPlayerActive)) {
            if (IsOwnedLocally())
                RunCallback(*game, game->CallbackSlots[kAllyWarningSlot], {owner, c_owner, id, c.id});
            return 0;
        }
    }
    const int32_t self = id, container_id = c.id;
    // The hooks may change anything: both are looked up again after them.
    if (c.type == kSpriteCity) {
        if (const CityKind* kind = world->kinds().city()) kind->ChangeOwner(c, owner);
        RunCallback(*game, game->CallbackSlots[kCityDiploSlot], {self, container_id});
    } else if (c.type == kSpriteBuilding) {
        RunCallback(*game, game->CallbackSlots[kBuildingDiploSlot], {self, container_id});
    } else {
        if (owner >= 0 && owner < kPlayerCount) c.flags |= kTreeUserBit0 << owner;
        RunCallback(*game, game->CallbackSlots[kDungeonDiploSlot], {self, container_id});
    }
    const int32_t type = c.type;
    Sprite* container = world->FindSprite(container_id, type);
    if (world->FindArmy(self, kFindSpriteArmy | kFindLookOnly) != this || container != &c) return 0;
    game->RedrawRequest = 1;

    const int32_t prisoner_id = prisoner;
    Army* held_prisoner = prisoner_id >= 0 ? world->FindArmy(prisoner_id, kFindSpriteArmy | kFindLookOnly) : nullptr;
    const int32_t selected = IsLocallySelectedArmy(*game, *this) ? self : -1;

    Army* g = GarrisonOf(*world, c);
    if (!g) {
        RemoveFromMap();
        if (!HandOver(*world, c, *this)) return 0;
        id = container_id;
        location = c.location;
        flags &= ~kArmyStealthBits;
        flags |= GarrisonFlagOf(type);
        if (held_prisoner) held_prisoner->escort = container_id;
        if (selected >= 0) ReplaceInSelection(*game, selected, container_id);
        if (type == kSpriteTree && (c.flags & kTreeScenarioEnterProc) && game->PlayingQuest)
            RunCallback(*game, game->TerrainSpriteHooks[kTreeHookScenarioEnter], {container_id});
        return 1;
    }
    if (!CanMergeWith(g)) return 0;
    if (held_prisoner) {
        held_prisoner->RestoreFromPrisoner();
        prisoner = -1;
    }
    const int32_t g_id = g->id;
    if (!JoinInto(*g)) return 0;
    // The prisoner the army brought goes to the garrison.
    if (held_prisoner && world->FindArmy(prisoner_id, kFindSpriteArmy | kFindLookOnly) == held_prisoner) {
        if (Army* theirs = g->prisoner >= 0 ? world->FindArmy(g->prisoner, kFindWriteScope | kFindLookOnly) : nullptr) {
            theirs->TakePrisonerUnits(*held_prisoner);
            theirs->movement_classes = theirs->MovementMaskOfUnits(0xffffffffu);
            DeleteArmy(*game, prisoner_id);
            if (ComputerPlayersPart* brains = game->computer_players()) brains->RemoveChampionBrains(*theirs, ~0u);
        } else {
            held_prisoner->BecomePrisonerOf(g);
            if (ComputerPlayersPart* brains = game->computer_players()) brains->RemoveChampionBrains(*held_prisoner, ~0u);
            g->prisoner = prisoner_id;
            g->movement_classes = g->MovementMaskOfUnits(0xffffffffu);
        }
    }
    if (type == kSpriteBuilding) {
        const BuildingKind* kind = world->kinds().building();
        if (kind) g->FindChampionForBuilding(kind->BuildingType(c), true);
    }
    if (selected >= 0) ReplaceInSelection(*game, selected, g_id);
    return 1;
}

int Army::LeaveContainer(int32_t at) {
    World* world = GetWorld();
    Game* game = GetGame();
    if (!world || !game) return 0;
    const int32_t old_id = id;
    Sprite* c = HolderOf(*world, old_id);
    if (!c || GarrisonOf(*world, *c) != this) return 0;
    Map& map = world->map();
    const int32_t selected = IsLocallySelectedArmy(*game, *this) ? old_id : -1;
    const int32_t cell = at >= 0 ? at : CellBehind(*this, map, location);
    std::unique_ptr<Sprite> self = TakeBack(*world, *c);
    if (self.get() != this) {
        HandOver(*world, *c, *static_cast<Army*>(self.release()));
        return 0;
    }
    flags &= ~kArmyContainerBits;
    self.release();
    if (map.AddSprite(this, cell) < 0) {
        // No id is free: the army stays where it was.
        platform::DebugOutput("AddSprite failed (army)\r\n");
        flags |= GarrisonFlagOf(c->type);
        HandOver(*world, *c, *this);
        return 0;
    }
    if (prisoner >= 0)
        if (Army* p = world->FindArmy(prisoner, kFindWriteScope | kFindLookOnly)) p->escort = id;
    UpdateGraphics();
    if (selected >= 0) ReplaceInSelection(*game, selected, unit_count > 0 ? id : -1);
    return 1;
}

int Army::ReturnInto(int32_t container_id) {
    World* world = GetWorld();
    if (!world || (flags & kArmyContainerBits)) return 0;
    Sprite* c = nullptr;
    for (int32_t type : {kSpriteBuilding, kSpriteCity, kSpriteTree})
        if ((c = world->FindSprite(container_id, type))) break;
    if (!c || GarrisonOf(*world, *c)) return 0;
    RemoveFromMap();
    if (!HandOver(*world, *c, *this)) {
        // The container takes no army after all: the army stands on its cell again.
        world->map().AddSprite(this, c->location);
        return 0;
    }
    id = c->id;
    location = c->location;
    flags |= GarrisonFlagOf(c->type);
    if (prisoner >= 0)
        if (Army* p = world->FindArmy(prisoner, kFindWriteScope | kFindLookOnly)) p->escort = id;
    return 1;
}

int Army::TeleportTo(int32_t cell) {
    if (cell < 0) return 0;
    World* world = GetWorld();
    if (!world || cell >= world->map().Width() * world->map().Height()) return 0;
    Map& map = world->map();
    if (flags & kArmyContainerBits) {
        // Out in front of the target rather than of the container.
        const int32_t old_facing_cell = location;
        location = cell;
        const int left = LeaveContainer();
        if (!left) {
            location = old_facing_cell;
            return 0;
        }
    }
    if (!list) return 0;
    for (int32_t type : {kSpriteBuilding, kSpriteCity, kSpriteTree}) {
        Sprite* c = map.SpriteAt(cell, type);
        if (!c) continue;
        const bool room = type == kSpriteTree ? static_cast<Tree*>(c)->procedure_id >= 0 && !GarrisonOf(*world, *c)
                                              : !GarrisonOf(*world, *c);
        if (c->GetOwner() == owner && room) return EnterContainer(*c, true);
        const int32_t empty = map.FindEmptyLocation(cell, kArmyMovesOnLand);
        if (empty < 0) return 0;
        cell = empty;
        break;
    }
    const int32_t from = location;
    map.MoveSprite(this, from, cell);
    UpdateGraphics();
    if (unit_count >= 2) {
        SpriteList& sprites = map.sprites;
        for (int32_t f = sprites.NextIdOfType(-1, kSpriteFollower); f >= 0; f = sprites.NextIdOfType(f, kSpriteFollower)) {
            Sprite* s = sprites.GetSprite(f);
            const FollowerKind* kind = world->kinds().follower();
            int32_t leader = -1, second = -1;
            if (kind && s) kind->GetKeys(*s, &leader, &second);
            if (leader != id) continue;
            map.MoveSprite(s, s->location, cell);
            s->UpdateGraphics();
        }
    }
    return 1;
}

int Army::SplitToPlayer(uint32_t mask, int32_t player) {
    int32_t new_id = -1;
    if (!Split(~mask, &new_id)) return 0;
    World* world = GetWorld();
    Game* game = GetGame();
    Army* split = world ? world->AsArmy(world->FindSprite(new_id, kSpriteArmy)) : nullptr;
    if (!split || !game) return 0;
    ChangeArmyOwner(*game, *split, player);
    split->escort = split->prisoner = split->owner_before_capture = -1;
    const int32_t cell = CellBehind(*this, world->map(), split->location);
    world->map().MoveSprite(split, split->location, cell);
    split->UpdateScreenPosition();
    return 1;
}

namespace {

enum class StackOutcome { kNone, kDone, kBlocked };

// What the other sprites on the army's cell make of it: it enters the container there, or
// takes in an own army it may merge with, or waits for a moving army that passes; anything
// else there blocks it.
StackOutcome ResolveStackAt(World& world, Army& army) {
    Map& map = world.map();
    const bool has_path = army.path_position >= 0;
    for (Sprite* s = map.ChainHead(army.location); s; s = s->next) {
        if (s == &army) continue;
        Army* other = nullptr;
        Sprite* container = nullptr;
        if (s->type == kSpriteArmy) {
            other = world.AsArmy(s);
            if (!other) continue;
        } else if (s->type == kSpriteTree) {
            auto& tree = static_cast<Tree&>(*s);
            if (tree.GetOwner() != army.owner || tree.procedure_id < 0 || !tree.IsConquered())
                return StackOutcome::kBlocked;
            container = s;
            other = GarrisonOf(world, *s);
        } else if (s->type == kSpriteBuilding || s->type == kSpriteCity) {
            container = s;
            other = GarrisonOf(world, *s);
        } else {
            continue;
        }
        if (container && !other) {
            army.EnterContainer(*container, true);
            return StackOutcome::kDone;
        }
        const bool other_has_path = other->path_position >= 0;
        if (other->owner == army.owner && army.CanMergeWith(other) && !has_path && !other_has_path) {
            if (container)
                army.EnterContainer(*container, true);
            else
                other->MergeInto(army);
            return StackOutcome::kDone;
        }
        if (!container && other_has_path && !has_path && other->id > army.id) return StackOutcome::kDone;
        return StackOutcome::kBlocked;
    }
    return StackOutcome::kNone;
}

// Onto the next cell of its way (or the one it faces) when the land there admits it, else,
// stopped, onto the nearest empty cell that does; it stays where nothing admits it.
void StepAside(Map& map, Army& army) {
    const int32_t from = army.location;
    int32_t direction = army.path_position >= 0 ? army.PeekPathStep() : kPathNoStep;
    if (direction < 0 || direction > 7) direction = army.facing;
    int32_t target = map.StepIfPassable(from, direction, army.movement_classes);
    if (target == from) {
        army.Stop();
        target = map.FindEmptyLocation(from, army.movement_classes);
    }
    if (target < 0 || target == from) return;
    map.MoveSprite(&army, from, target);
    army.UpdateScreenPosition();
}

}  // namespace

void ResolveArmyStacks(Game& game) {
    World* world = WorldOf(game);
    if (!world) return;
    Map& map = world->map();
    SpriteList& list = map.sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy)) {
        Army* army = world->AsArmy(list.GetSprite(id));
        if (!army || army->IsPrisonerArmy() || !map.ValidLocation(army->location)) continue;
        StackOutcome outcome = ResolveStackAt(*world, *army);
        if (outcome == StackOutcome::kDone) continue;
        // What it merged or entered may have taken it off the map.
        if (world->AsArmy(list.GetSprite(id)) != army) continue;
        if (outcome == StackOutcome::kNone && army->movement_classes != 0 &&
            !(army->movement_classes & map.MovementClasses(army->location)))
            outcome = StackOutcome::kBlocked;
        if (outcome == StackOutcome::kBlocked) StepAside(map, *army);
    }
}

}  // namespace qorse
