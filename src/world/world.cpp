#include "world/world.h"

#include "app/game.h"
#include "platform/debug_output.h"
#include "world/sprite.h"

namespace qorse {

namespace {

// The container flag bits an army carries while it is looked up through its holder.
constexpr uint32_t kArmyFromCity = 0x400000;
constexpr uint32_t kBuildingArmy = 0x800000;
constexpr uint32_t kSpriteArmyBit = 0x1000000;
constexpr uint32_t kContainerBits = kArmyFromCity | kBuildingArmy | kSpriteArmyBit;

}  // namespace

World::World(Game& game, const SpriteKinds& kinds) : game_(game), kinds_(kinds) {
    map_.SetWorld(this);
}

World::~World() {
    map_.Release(true);
    map_.sprites.Free();
    map_.sprites.FreeRetired();
}

void World::ReleaseMap() {
    // The path-finding worker is flushed here once it exists: no search may run on a
    // released grid.
    map_.Release(true);
    map_.sprites.FreeRetired();
}

Sprite* World::FindSprite(int32_t id, int32_t type) {
    Sprite* s = map_.sprites.GetSprite(id);
    return s && s->type == type ? s : nullptr;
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

}  // namespace qorse
