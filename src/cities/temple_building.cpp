// A temple raises its faith's buildings for the city of its faith: the building stands next to
// that city as its child, and unless it is built free the temple's owner pays for it as for
// any other building of the city.

#include "cities/temple_building.h"

#include "app/app.h"
#include "cities/building.h"
#include "cities/city.h"
#include "game/game.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

int AddTempleBuilding(World& world, Tree& temple, const SetCityBuildingMessage& m) {
    Game& game = world.game();
    const int32_t payer = m.payer;
    const bool free = payer < 0;
    City* city = world.FindCity(temple.TempleCity(payer), kFindSprite);
    Map* map = &world.map();
    if (!city) return 0;
    int32_t temple_faith = -1;
    temple.GetTempleInfo(&temple_faith);
    const int32_t faith = m.faith >= 0 ? m.faith : temple_faith;
    const int32_t owner = free ? city->owner : payer;
    auto building = std::make_unique<Building>(BuildingRulesOf(&world), owner, city->race, faith, m.type, m.level,
                                               city->id, city->id, city->id);
    building->SetHome(&world);
    BuildingRequirements req;
    if (!free && !building->CanUpgrade(&req, m.type, m.level, payer)) return 0;
    int32_t x = 0, y = 0;
    if (!GetChildLocation(world, *city, m.type, &x, &y)) return 0;
    const int32_t location = map->LocationIndex(x, y);
    if (map->AddSprite(building.get(), location) < 0) return 0;
    Building* b = building.release();  // the sprite list holds it now
    b->block.location = location;
    b->UpdateGraphics();
    if (!free) {
        BuildingBlock& keep = city->buildings[kKeepSlot];
        keep.initiates = WrapSub(keep.initiates, req.initiates >> 8);
        Player& p = game.Players[static_cast<size_t>(payer)];
        p.stocks[kFood] = WrapSub(p.stocks[kFood], req.food);
        p.stocks[kGold] = WrapSub(p.stocks[kGold], req.gold);
        p.stocks[kCrystals] = WrapSub(p.stocks[kCrystals], req.crystals);
        p.flags |= kPlayerPredictionStale;
    }
    game.NotifyResourcesChanged(payer);
    App* app = world.app();
    const ScriptObject callback = world.state().CallbackSlots[5];  // buildingupgradecallback
    if (app && app->interpreter && !callback.is_null()) {
        app->interpreter->PushInt(b->id);
        app->interpreter->Execute(callback);
    }
    return 1;
}

}  // namespace qorse
