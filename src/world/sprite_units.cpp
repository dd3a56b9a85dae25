// The armies of map objects and the procedures of terrain sprites.

#include "world/sprite_units.h"

#include "app/app.h"
#include "game/game.h"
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

}  // namespace

int AddSpriteUnit(Game& game, int32_t object, int32_t unit_type, int32_t owner, int32_t* index) {
    *index = -1;
    World* world = WorldOf(game);
    const ArmyKind* armies = world ? world->kinds().army() : nullptr;
    if (!world || !armies) return 0;
    Sprite* holder = nullptr;
    for (int32_t type : {kSpriteTree, kSpriteBuilding, kSpriteCity})
        if (!holder) holder = world->FindSprite(object, type);
    if (!holder) return 0;
    Tree* tree = holder->type == kSpriteTree ? static_cast<Tree*>(holder) : nullptr;
    Army* army = nullptr;
    if (tree) {
        if (!tree->occupant) {
            std::unique_ptr<Sprite> made = armies->Create();
            if (!made) {
                platform::DebugOutput("Insufficient memory to add sprite army\r\n");
                return 0;
            }
            armies->SetOwner(armies->AsArmy(*made), owner >= 0 && owner < kPlayers ? owner : holder->GetOwner());
            made->location = holder->location;
            made->id = holder->id;
            tree->occupant = std::move(made);
        }
        army = &armies->AsArmy(*tree->occupant);
    } else if (const SpriteKind* kind = world->kinds().Of(holder->type)) {
        // A building or city keeps the army it has; giving one that has none an army of its
        // own is the cities' part, and until they take one no unit is added there.
        army = kind->HeldArmy(*holder, kFindLookOnly, -1);
    }
    if (!army) return 0;
    ArmiesPart* part = game.armies();
    const int added = part ? part->AddSpriteUnit(game, *army, unit_type, index) : 0;
    if (!added && armies->UnitCount(*army) == 0 && tree) DiscardArmy(*tree, std::move(tree->occupant));
    return added;
}

void SetTerrainSpriteProc(Game& game, int32_t sprite_id, int32_t procedure_id) {
    if (Tree* tree = FindTree(WorldOf(game), sprite_id)) tree->procedure_id = procedure_id;
}

void RunTerrainSpriteBrain(Game& game, int32_t army_id, int32_t value) {
    App* app = game.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (!in) return;
    in->PushInt(army_id);
    in->PushInt(value);
    in->Execute(game.TerrainSpriteHooks[kTreeHookBrain]);
}

}  // namespace qorse
