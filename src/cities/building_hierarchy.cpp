// Where buildings stand and whom they belong to: adding one to the map, the children around
// a city or satellite, the walk up the parent chain, ownership handed down, destroying, and
// the units that leave the army inside.

#include "app/app.h"
#include "cities/building.h"
#include "cities/building_messages.h"
#include "cities/city.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/world.h"

namespace qorse {

namespace {

// A negative id means no parent or no child in these records, so it is answered with null without
// a lookup.
Building* BuildingOf(World& world, int32_t id) { return id >= 0 ? world.FindBuilding(id, kFindSprite) : nullptr; }

bool IsTrainingType(int32_t type) {
    return type == kBuildingWizardsTower || type == kBuildingBarracks || type == kBuildingThievesGuild;
}

// Turns the types 9, 10 and 12 into the indexes 0, 1 and 2 of the child offset arrays. Any other
// type also gives 2, so callers test IsTrainingType first.
size_t TrainingSlot(int32_t type) { return type == kBuildingWizardsTower ? 0 : type == kBuildingBarracks ? 1 : 2; }

}  // namespace

// The army inside leaves onto the map; what the container still holds afterwards stays.
void LeaveBuilding(World& world, Building& b) {
    if (!b.garrison) return;
    const ArmyKind* armies = world.kinds().army();
    if (!armies) return;
    // Ownership goes out and comes back: the building holds no army while LeaveContainer runs, and
    // whatever that returns becomes the garrison again. A null return leaves the building empty.
    std::unique_ptr<Sprite> held(b.garrison.release());
    held = armies->LeaveContainer(std::move(held), b);
    b.garrison.reset(static_cast<Army*>(held.release()));
}

int AddBuilding(World& world, int32_t x, int32_t y, const BuildingBlock& block) {
    Map* map = &world.map();
    if (map->Width() <= 0) return 0;
    const int32_t location = map->LocationIndex(x, y);
    // An occupied cell counts as success: the building already there stays as it is and the block
    // is dropped.
    if (map->SpriteAt(location, kSpriteBuilding)) return 1;
    auto* b = new Building();
    b->location = location;
    // The location and the home come before SetBlock, which replaces the block's location copy
    // with the building's own and looks up the description through the home's rules.
    b->SetHome(&world);
    b->SetBlock(block);
    // A negative answer means the map did not take the building, so it is still ours to delete.
    // After success the map's sprite list holds it.
    if (map->AddSprite(b, location) < 0) {
        delete b;
        platform::DebugOutput("AddBuilding failed\r\n");
        return 0;
    }
    b->UpdateGraphics();
    return 1;
}

bool GetChildLocation(World& world, Sprite& object, int32_t type, int32_t* x, int32_t* y) {
    Map* map = &world.map();
    BuildingRules* rules = BuildingRulesOf(&world);
    if (!rules || map->Width() <= 0 || object.location < 0) return false;
    // A location is y * width + x. On a map 100 wide, location 1234 is cell (34, 12), and a
    // wizard's tower for a city there is first tried at (32, 8).
    int32_t cx = object.location % map->Width(), cy = object.location / map->Width();
    ChildOffset offset;
    if (IsTrainingType(type)) {
        offset = object.type == kSpriteCity ? rules->city_children[TrainingSlot(type)]
                                            : rules->satellite_children[TrainingSlot(type)];
    } else if (type == kBuildingLibrary) {
        offset = rules->library;
    } else if (type == kBuildingWatchTower) {
        offset = rules->watch_tower;
    } else if (type == kBuildingSpecial) {
        offset = rules->special;
    }
    // The offset only says where the search starts, so the result may be another cell. Types
    // without an offset start at the object's own cell. When nothing is found, x and y are left
    // untouched.
    const int32_t found = map->FindEmptyLocation(map->LocationIndex(cx + offset.dx, cy + offset.dy), kArmyMovesOnLand);
    if (found < 0) return false;
    *x = found % map->Width();
    *y = found / map->Width();
    return true;
}

int32_t FirstChildOf(World* world, int32_t parent, int32_t child_type) {
    // Buildings without a parent store -1, so a negative parent let through here would match all
    // of them.
    if (!world || parent < 0) return -1;
    SpriteList* list = &world->map().sprites;
    for (int32_t c = list->NextIdOfType(-1, kSpriteBuilding); c >= 0; c = list->NextIdOfType(c, kSpriteBuilding)) {
        Building* b = world->FindBuilding(c, kFindSprite);
        if (b && b->block.parent == parent && (child_type < 0 || b->block.type == child_type)) return c;
    }
    return -1;
}

void RunForChildren(Interpreter& in, World& world, int32_t parent, ScriptObject proc) {
    SpriteList* list = &world.map().sprites;
    // The next child is found before the procedure runs, so that it may destroy the current.
    auto next = [&](int32_t after) {
        for (int32_t c = list->NextIdOfType(after, kSpriteBuilding); c >= 0; c = list->NextIdOfType(c, kSpriteBuilding)) {
            Building* b = world.FindBuilding(c, kFindSprite);
            if (b && b->block.parent == parent) return c;
        }
        return -1;
    };
    for (int32_t c = next(-1); c >= 0;) {
        // The procedure may remove sprite c, so the walk goes on from an id fetched beforehand and
        // not from c.
        const int32_t following = next(c);
        in.PushInt(c);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) return;
        c = following;
    }
}

int32_t Building::FirstChildOfType(int32_t child_type) const { return FirstChildOf(GetWorld(), id, child_type); }

City* Building::GetOwningCity() {
    World* world = GetWorld();
    if (!world) return nullptr;
    int32_t at = block.parent;
    // A parent chain that comes back on itself names no city.
    for (int steps = 0; steps < 64; ++steps) {
        Building* b = BuildingOf(*world, at);
        // The first id that names no building is tried as a city. For a library in a tower beside
        // city 7, the loop passes the tower and then looks up 7. A chain ending in -1 has no city.
        if (!b) return at >= 0 ? world->FindCity(at, kFindSprite) : nullptr;
        at = b->block.parent;
    }
    return nullptr;
}

// Climbs from the building until a type settles the answer: a great temple is never controlled, a
// hut is. A library depends on a parent of the same owner. A library in a tower at a hut, the
// first two owned alike along with the hut, goes library, tower, hut and gives true. Types not
// named here give false.
bool Building::IsControlled() {
    World* world = GetWorld();
    if (!world) return false;
    Building* b = this;
    for (int steps = 0; steps < 64; ++steps) {
        const int32_t t = b->block.type;
        if (t == kBuildingGreatTemple) return false;
        if (t == kBuildingHut) return true;
        Building* parent = BuildingOf(*world, b->block.parent);
        const bool same_owner = parent && parent->block.owner == b->block.owner;
        if (t == kBuildingLibrary) {
            if (!same_owner) return false;
            b = parent;
            continue;
        }
        if (IsTrainingType(t)) {
            if (same_owner) {
                b = parent;
                continue;
            }
            // The parent is a city, is missing, or is a building of another owner, so the owner of
            // the city at the top of the chain decides.
            City* city = b->GetOwningCity();
            return city && city->owner == b->block.owner;
        }
        return false;
    }
    return false;
}

void Building::ChangeOwnerOfChildren(int32_t owner) {
    World* world = GetWorld();
    if (!world) return;
    SpriteList& list = world->map().sprites;
    for (int32_t c = list.NextIdOfType(-1, kSpriteBuilding); c >= 0; c = list.NextIdOfType(c, kSpriteBuilding)) {
        Building* b = world->FindBuilding(c, kFindSprite);
        // A child that already has the new owner is skipped together with everything below it.
        // Since the owner is set before the recursion, this test also ends a chain that loops
        // back.
        if (!b || b == this || b->block.parent != id || b->block.owner == owner) continue;
        // The army leaves while the building still has its old owner; only then is the building
        // handed over and its research dropped.
        LeaveBuilding(*world, *b);
        b->block.owner = owner;
        b->ClearResearch();
        b->ChangeOwnerOfChildren(owner);
    }
}

void Building::ChooseSatelliteParent(Sprite& sprite) {
    if (block.type != kBuildingHut) return;
    const int32_t owner = sprite.GetOwner();
    City* c1 = GetCapitol1();
    City* c2 = GetCapitol2();
    // The first capitol wins when the owner holds both. When he holds neither, the hut is left
    // without a parent.
    block.parent = c1 && c1->owner == owner ? c1->id : c2 && c2->owner == owner ? c2->id : -1;
}

void Building::Destroy() {
    World* world = GetWorld();
    if (!world) return;
    // Only the first child goes with its parent; the chain below it goes the same way.
    if (Building* child = BuildingOf(*world, FirstChild()); child && child != this) child->Destroy();
    SendDestroyBuilding(world->app(), id);
}

void Building::ExitUnits(uint32_t mask) {
    World* world = GetWorld();
    Map* map = GetMap();
    if (!garrison || !world || !map) return;
    Army& old = *garrison;
    // One bit for each unit inside: 5 units give 0x1f. A shift by 32 is undefined in C++, hence
    // the separate case. Mask bits beyond the units are ignored, and a mask that picks nobody
    // creates no army.
    const uint32_t present = old.unit_count >= 32 ? 0xffffffffu : (1u << old.unit_count) - 1u;
    if ((mask & present) == 0) return;
    auto* moved = new Army(old.owner);
    moved->facing = old.facing;
    moved->Adopt(&world->game());
    // Units are copied in slot order and then removed from the last slot down, so that a removal
    // cannot disturb the lower indexes that the mask bits still refer to.
    for (int32_t i = 0; i < old.unit_count; ++i)
        if (mask & (1u << i)) moved->AddUnit(old.units[static_cast<size_t>(i)]);
    // What the moved units own went with them: their old slots forget it.
    for (int32_t i = old.unit_count; i-- > 0;)
        if (mask & (1u << i)) old.RemoveUnit(i, 0);
    if (map->AddSprite(moved, location) < 0) {
        platform::DebugOutput("ExitUnits failed\r\n");
        delete moved;
        return;
    }
    App* app = world->app();
    // The script hears of the change only when the army belongs to the local player, and only once
    // the army is on the map.
    if (app && moved->owner == app->LocalSelection().player && app->interpreter) {
        const ScriptObject proc = app->UserProcTable[6];  // armychangedproc
        if (!proc.is_null()) app->interpreter->Execute(proc);
    }
    moved->UpdateGraphics();
}

}  // namespace qorse
