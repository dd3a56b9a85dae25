#include "world/world.h"

#include "app/app.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "platform/record_io.h"
#include "world/map_file.h"
#include "world/sprite.h"
#include "world/sprite_units.h"
#include "world/terrain_sprite.h"

namespace qorse {

World* WorldOf(Game& game) { return game.world_object(); }

World* WorldOf(Interpreter& in) {
    Game* game = GameOf(in);
    return game ? game->world_object() : nullptr;
}

Map* MapOf(Interpreter& in) {
    World* world = WorldOf(in);
    return world ? &world->map() : nullptr;
}

namespace {

// The container flag bits an army carries while it is looked up through its holder.
constexpr uint32_t kArmyFromCity = 0x400000;
constexpr uint32_t kBuildingArmy = 0x800000;
constexpr uint32_t kSpriteArmyBit = 0x1000000;
constexpr uint32_t kContainerBits = kArmyFromCity | kBuildingArmy | kSpriteArmyBit;

}  // namespace

World::World(Game& game, const SpriteKinds& kinds) : game_(game), state_(game), app_(game.app()), kinds_(kinds) {
    // Terrain sprites are the world's own kind.
    if (!kinds_.Of(kSpriteTree)) kinds_.Set(kSpriteTree, &TreeKind());
    terrain_sprite_types.Allocate(50);
    map_.SetWorld(this);
    geography_.Attach(&map_, &state_.Version);
}

ArmiesPart* World::armies() const { return game_.armies(); }
CombatPart* World::combat() const { return game_.combat(); }
void World::FlushFindMove() const { game_.FlushFindMove(); }
KelService* World::kels() const { return game_.Kels; }

World::~World() {
    map_.Release(true);
    map_.sprites.Free();
    map_.sprites.FreeRetired();
}

void World::ReleaseMap() {
    // No search may run on a released grid: the worker's batch ends and its queues empty.
    FlushFindMove();
    map_.Release(true);
    map_.sprites.FreeRetired();
}

Sprite* World::FindSprite(int32_t id, int32_t type) {
    Sprite* s = map_.sprites.GetSprite(id);
    return s && s->type == type ? s : nullptr;
}

bool World::GetSpriteFacts(int32_t id, SpriteFacts* facts) {
    Sprite* s = map_.sprites.GetSprite(id);
    if (!s) return false;
    facts->type = s->type;
    facts->owner = s->GetOwner();
    facts->location = s->location;
    facts->scenery = s->type == kSpriteTree && static_cast<const Tree*>(s)->procedure_id < 0;
    return true;
}

Sprite* World::ArmySprite(Army* army) const {
    return army && kinds_.army() ? &kinds_.army()->AsSprite(*army) : nullptr;
}

Army* World::FindMapArmy(int32_t id, int32_t flags, int32_t terrain_slot, bool* decided) {
    *decided = false;
    Sprite* s = map_.sprites.GetSprite(id);
    if (!s) return nullptr;
    uint32_t container_bit = 0;
    switch (s->type) {
        case kSpriteArmy:
            if (!(flags & kFindSpriteArmy)) return nullptr;
            break;
        case kSpriteBuilding:
            if (!(flags & kFindBuildingArmy)) return nullptr;
            container_bit = kBuildingArmy;
            break;
        case kSpriteCity:
            if (!(flags & kFindCityArmy)) return nullptr;
            container_bit = kArmyFromCity;
            break;
        case kSpriteTree:
            if (!(flags & kFindTerrainArmy)) return nullptr;
            container_bit = kSpriteArmyBit;
            break;
        default:
            return nullptr;
    }
    *decided = true;
    const SpriteKind* kind = kinds_.Of(s->type);
    Army* army = kind ? kind->HeldArmy(*s, flags, terrain_slot) : nullptr;
    Sprite* as = ArmySprite(army);
    // A held army is in no list: it learns the game it is found in.
    if (as && s->type != kSpriteArmy) kinds_.army()->Adopt(*army, game_);
    if (!army || !as || (flags & kFindLookOnly)) return army;
    if (s->type == kSpriteArmy) {
        as->flags &= ~kContainerBits;
        return army;
    }
    // An army inside a container carries the container's identity while it is looked up;
    // a terrain sprite instead notes its occupant's owner (its kind does, in HeldArmy).
    if (s->type != kSpriteTree) kinds_.army()->SetOwner(*army, s->GetOwner());
    as->location = s->location;
    as->id = s->id;
    as->flags |= container_bit;
    return army;
}

// Sprite ids are never negative, so the map-object kinds and the fixed ids never compete:
// the first kind whose object has the id decides, and only then do the fixed ids count.
Army* World::FindArmy(int32_t id, int32_t flags) {
    bool decided = false;
    Army* army = FindMapArmy(id, flags, game_.TerrainSpriteSlot, &decided);
    if (decided) return army;
    return (flags & kFindFixedArmy) ? game_.FixedArmy(id) : nullptr;
}

Building* World::FindBuilding(int32_t id, int32_t flags) {
    if (flags & kFindSprite)
        if (Building* b = FindBuildingSprite(id)) return b;
    return game_.FixedBuilding(id, flags);
}

City* World::FindCity(int32_t id, int32_t flags) {
    if (flags & kFindSprite)
        if (City* c = FindCitySprite(id)) return c;
    return game_.FixedCity(id, flags);
}

int32_t World::GetSpriteId(const Army* army) {
    if (!army) return -1;
    if (const int32_t fixed = game_.FixedArmyId(army); fixed != -1) return fixed;
    return ArmyIdOf(army);
}

int32_t World::GetSpriteId(const Sprite* sprite) {
    if (!sprite) return -1;
    if (const Army* army = AsArmy(sprite)) return GetSpriteId(army);
    return sprite->id;
}

Building* World::FindBuildingSprite(int32_t id) {
    Sprite* s = FindSprite(id, kSpriteBuilding);
    return s && kinds_.building() ? &kinds_.building()->AsBuilding(*s) : nullptr;
}

City* World::FindCitySprite(int32_t id) {
    Sprite* s = FindSprite(id, kSpriteCity);
    return s && kinds_.city() ? &kinds_.city()->AsCity(*s) : nullptr;
}

Army* World::AsArmy(const Sprite* sprite) {
    if (!sprite || sprite->type != kSpriteArmy || !kinds_.army()) return nullptr;
    return &kinds_.army()->AsArmy(const_cast<Sprite&>(*sprite));
}

int32_t World::ArmyIdOf(const Army* army) {
    const Sprite* s = ArmySprite(const_cast<Army*>(army));
    return s ? s->id : -1;
}

int World::TickSprites(uint32_t time) {
    SpriteList& list = map_.sprites;
    // The tick time goes to every sprite as its argument, as the sprites' Tick takes it.
    const int moved = list.Tick(static_cast<int32_t>(time));
    if (moved) sprite_moving_flags_ = 3;
    if (moved && list.SortForSiege() == 0) list.SortByDepth();
    return moved;
}

// The game has made the player current: the sprite list's steps take the current player.
void World::BeginTurnOf(int32_t) {
    SpriteList& list = map_.sprites;
    list.ResetArmyTurnFlags();
    list.BeginTurnCities();
    list.BeginTurnArmies();
    list.BeginTurnSpellEffects();
    list.BeginTurnBuildings();
    list.BeginTurnTerrainSprites();
}

void World::AddOwnedResourceDeltas(int32_t player, int32_t* five_sums) {
    const SpriteList& list = map_.sprites;
    // By id: a resource delta may run a script that removes sprites.
    for (int32_t id = list.Reserved(); id <= list.HighestId() && id < list.Capacity(); ++id) {
        Sprite* s = list.GetSprite(id);
        std::array<int32_t, 5> delta{};
        if (!s || s->GetOwner() != player || !s->GetResourceDelta(&delta)) continue;
        for (size_t r = 0; r < delta.size(); ++r)
            five_sums[r] = static_cast<int32_t>(static_cast<uint32_t>(five_sums[r]) + static_cast<uint32_t>(delta[r]));
    }
}

void World::MarkArmiesForRedraw() {
    SpriteList& list = map_.sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy))
        if (Sprite* s = list.GetSprite(id)) s->draw_flags |= kDrawDirty;
}

bool World::GetArmyFacts(int32_t id, ArmyFacts* facts) {
    const ArmyKind* kind = kinds_.army();
    Army* army = kind ? FindArmy(id, kFindWriteScope) : nullptr;
    Sprite* s = ArmySprite(army);
    if (!s) return false;
    facts->owner = s->GetOwner();
    facts->unit_count = kind->UnitCount(*army);
    facts->prisoner = kind->IsPrisoner(*army, *this);
    facts->current_unit = kind->CurrentUnit(*army);
    facts->movement = kind->MovementClass(*army);
    return true;
}

bool World::IsLeaderUnit(int32_t id, int32_t unit) {
    const ArmyKind* kind = kinds_.army();
    Army* army = kind ? FindArmy(id, kFindWriteScope) : nullptr;
    return army && kind->IsLeaderUnit(*army, unit);
}

bool World::GetUnitFacts(int32_t id, int32_t unit, UnitFacts* facts) {
    const ArmyKind* kind = kinds_.army();
    Army* army = kind ? FindArmy(id, kFindWriteScope) : nullptr;
    return army && kind->GetUnit(*army, unit, facts);
}

int World::SetUnitLeader(int32_t id, int32_t unit, bool flag) {
    const ArmyKind* kind = kinds_.army();
    Army* army = kind ? FindArmy(id, kFindWriteScope) : nullptr;
    return army ? kind->SetUnitLeader(*army, unit, flag) : 0;
}

int World::SetUnitHeir(int32_t id, int32_t unit, bool flag) {
    const ArmyKind* kind = kinds_.army();
    Army* army = kind ? FindArmy(id, kFindWriteScope) : nullptr;
    return army ? kind->SetUnitHeir(*army, unit, flag) : 0;
}

void World::GetUnitMaintenance(int32_t id, int32_t unit, int32_t* five) {
    const ArmyKind* kind = kinds_.army();
    Army* army = kind ? FindArmy(id, kFindWriteScope) : nullptr;
    if (army && unit >= 0 && unit < kind->UnitCount(*army)) kind->GetMaintenance(*army, id, unit, five);
}

void World::RemoveUnits(int32_t id, uint32_t mask) {
    const ArmyKind* kind = kinds_.army();
    Army* army = kind ? FindArmy(id, kFindWriteScope) : nullptr;
    if (!army || mask == 0) return;
    kind->RemoveUnits(*army, mask);
    // An army left without units goes; one held by a city or building stays with its
    // holder, whose subsystem decides about it.
    Sprite* s = ArmySprite(army);
    if (kind->UnitCount(*army) == 0 && s && map_.sprites.GetSprite(id) == s) RemoveSprite(s);
}

bool World::GetCityFacts(int32_t id, CityFacts* facts) {
    const CityKind* kind = kinds_.city();
    Sprite* s = kind ? FindSprite(id, kSpriteCity) : nullptr;
    if (!s) return false;
    facts->owner = s->GetOwner();
    facts->faith = kind->Faith(*s);
    facts->race = kind->Race(*s);
    if (!kind->BuildingSlot(*s, 0, &facts->keep_level, &facts->keep_initiates)) {
        facts->keep_level = 0;
        facts->keep_initiates = 0;
    }
    return true;
}

int32_t World::FirstTempleOf(int32_t faith, int32_t* owner) {
    const SpriteKind* kind = kinds_.Of(kSpriteTree);
    if (!kind) return -1;
    SpriteList& list = map_.sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteTree); id >= 0; id = list.NextIdOfType(id, kSpriteTree)) {
        Sprite* s = list.GetSprite(id);
        if (!s || !kind->TempleFor(*s, faith)) continue;
        *owner = s->GetOwner();
        return id;
    }
    return -1;
}

int World::AddTree(int32_t x, int32_t y, int32_t type) {
    return map_.CellCount() > 0 ? qorse::AddTree(map_, x, y, type) : 0;
}

void World::AddSpriteUnit(int32_t object, int32_t unit_type, int32_t owner) {
    int32_t index = -1;
    qorse::AddSpriteUnit(*this, object, unit_type, owner, &index);
}

void World::SetTerrainSpriteProc(int32_t sprite_id, int32_t procedure_id) {
    qorse::SetTerrainSpriteProc(*this, sprite_id, procedure_id);
}

int32_t World::SpriteIdAtCell(int32_t x, int32_t y, int32_t type) {
    const int32_t location = map_.LocationIndex(x, y);
    return location < 0 ? -1 : map_.SpriteIdAt(location, type);
}

void World::RemoveSprite(Sprite* sprite) {
    if (!sprite) return;
    SpriteList& list = map_.sprites;
    // Only what the list owns can be freed by it: the fixed armies and the path balls are
    // held elsewhere.
    if (sprite->list != &list || sprite->type == kSpritePathIndicator) {
        platform::DebugOutput("RemoveSprite - not a sprite of the map\r\n");
        return;
    }
    sprite->draw_flags |= kDrawDirty;
    sprite->InvalidateRect(map_.hooks.terrain_dirty);
    map_.UnlinkSpriteAt(sprite, sprite->location);
    // Only the sprite's own slot is emptied: an army looked up through its container may
    // carry the container's id.
    if (list.GetSprite(sprite->id) == sprite || sprite->id < 0 || sprite->id >= list.Capacity())
        list.Unlink(sprite->id);
    list.Retire(sprite);
}

// ---------------------------------------------------------------- the save game's sections

// A map that was never made has no section: its block could not be read back.
int World::SaveMapSection(RecordWriter& out) {
    return map_.LocationCount() > 0 && qorse::SaveMapSection(*this, out);
}

int World::LoadMapSection(RecordReader& in) { return qorse::LoadMapSection(*this, in); }

int World::SaveSprites(RecordWriter& out) {
    if (map_.LocationCount() == 0) return 0;
    const int ok = map_.sprites.Save(out);
    game_.UpdateFileProgress(out.size());
    return ok;
}

int World::LoadSprites(RecordReader& in) { return map_.sprites.Load(in, false, nullptr); }

int World::SaveRegions(RecordWriter& out) {
    if (map_.LocationCount() == 0) return 0;
    // The continents and oceans are numbered on first use (a path planned on this computer
    // only), and a load numbers them again over the flags it recomputes: the ids written are
    // those, so every computer's file holds the same ones and the loaded game saves them
    // again. The game itself is left as it is.
    return geography_.Save(out, map_, map_.InitialMovementFlags(true));
}

void World::FinishGameLoad(const char* tile_set) {
    map_.LoadTileSet(tile_set);
    map_.InitMovementFlags(true);
    map_.RefreshSpritePositions();
}

}  // namespace qorse
