// The armies of map objects and the procedures of terrain sprites.

#include "world/sprite_units.h"

#include "app/app.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "world/dungeon_levels.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kPlayers = 16;
// The marks of an army held by a city and by a building.
constexpr uint32_t kHeldByCityFlag = 0x400000;
constexpr uint32_t kHeldByBuildingFlag = 0x800000;

}  // namespace

int AddSpriteUnit(World& w, int32_t object, int32_t unit_type, int32_t owner, int32_t* index) {
    *index = -1;
    World* world = &w;
    const ArmyKind* armies = world->kinds().army();
    if (!armies) return 0;
    Sprite* holder = nullptr;
    for (int32_t type : {kSpriteTree, kSpriteBuilding, kSpriteCity})
        if (!holder) holder = world->FindSprite(object, type);
    if (!holder) return 0;
    Tree* tree = holder->type == kSpriteTree ? static_cast<Tree*>(holder) : nullptr;
    const SpriteKind* kind = world->kinds().Of(holder->type);
    Army* army = tree ? (tree->occupant ? &armies->AsArmy(*tree->occupant) : nullptr)
                      : (kind ? kind->HeldArmy(*holder, kFindLookOnly, -1) : nullptr);
    ArmiesPart* part = world->armies();
    if (!army) {
        std::unique_ptr<Sprite> made = armies->Create();
        if (!made) {
            platform::DebugOutput("Insufficient memory to add sprite army\r\n");
            return 0;
        }
        // The new army is held as an army that entered is: under the holder's id and on its
        // cell, with the mark of its kind of holder.
        Army& held = armies->AsArmy(*made);
        armies->SetOwner(held, owner >= 0 && owner < kPlayers ? owner : holder->GetOwner());
        made->location = holder->location;
        made->id = holder->id;
        if (part && !tree)
            part->SetFlags(held, part->FlagsOf(held) | (holder->type == kSpriteCity ? kHeldByCityFlag : kHeldByBuildingFlag));
        if (tree) {
            tree->occupant = std::move(made);
        } else if (!kind || !kind->ReplaceHeldArmy(*holder, made.get())) {
            return 0;
        } else {
            static_cast<void>(made.release());  // the holder owns it now
        }
        armies->Adopt(held, world->game());
        army = &held;
    }
    const int added = part ? part->AddSpriteUnit(world->game(), *army, unit_type, index) : 0;
    // An army left without units by a refused unit is not kept.
    if (!added && armies->UnitCount(*army) == 0) {
        if (tree)
            DiscardArmy(*tree, std::move(tree->occupant));
        else if (kind)
            DiscardArmy(holder->GetMap(), kind->TakeHeldArmy(*holder));
    }
    return added;
}

void SetTerrainSpriteProc(World& world, int32_t sprite_id, int32_t procedure_id) {
    if (Tree* tree = FindTree(&world, sprite_id)) tree->procedure_id = procedure_id;
}

void RunTerrainSpriteBrain(World& world, int32_t army_id, int32_t value) {
    App* app = world.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (!in) return;
    in->PushInt(army_id);
    in->PushInt(value);
    in->Execute(world.state().TerrainSpriteHooks[kTreeHookBrain]);
}

}  // namespace qorse
