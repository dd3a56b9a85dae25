// Building levels: what a level costs and whether the player can pay it, the level change
// with the children it implies, and what a building could become next.

#include <algorithm>

#include "app/app.h"
#include "armies/unit_extension.h"
#include "cities/building.h"
#include "cities/city.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Callers may pass -1 or another index outside the player table. They get null for it and must
// test the result before they touch any stocks.
Player* PlayerOf(Game& game, int32_t p) {
    return p >= 0 && p < kPlayerCount ? &game.Players[static_cast<size_t>(p)] : nullptr;
}

// The keep initiates, a whole number, against the requirement in 24.8; the stocks against
// the requirement as they are.
bool Affords(const City& city, const Player& player, const BuildingRequirements& req) {
    // Initiates are counted in the city's keep slot, not among the player's stocks, so both the
    // city and the player have a say here. The product is formed in 64 bits so that a large count
    // can't overflow. With 3 initiates the left side is 768, which meets a requirement of 640
    // (2.5); with 2 it is 512, which does not.
    const int32_t initiates = city.buildings[kKeepSlot].initiates;
    return static_cast<int64_t>(initiates) * 256 >= req.initiates && player.stocks[kFood] >= req.food &&
           player.stocks[kGold] >= req.gold && player.stocks[kCrystals] >= req.crystals;
}

// Negative ids give null, so the -1 of a failed child search can be passed straight in.
Building* ById(Game& game, int32_t id) { return id >= 0 ? game.FindBuilding(id, kFindSprite) : nullptr; }

// Tests the level already stored in the block, so a caller must write the new level first. Any
// other level leaves experience and research as they were.
void ClearLevelZero(Building& b) {
    if (b.block.level != 0) return;
    b.experience = 0;
    b.block.research_line = -1;
    b.block.research = 0;
}

// The child takes owner and race from `of`, but its site and its three sprite ids from
// `placed_by`. The two differ for a library, which stands by the tower while the building being
// changed supplies the owner. Null means that nothing was placed.
Building* NewChild(Game& game, Building& of, Sprite& placed_by, int32_t faith, int32_t type, int32_t level) {
    World* world = WorldOf(game);
    Map* map = world ? &world->map() : nullptr;
    int32_t x = 0, y = 0;
    if (!map || !GetChildLocation(*world, placed_by, type, &x, &y)) return nullptr;
    auto* child = new Building(BuildingRulesOf(&game), of.block.owner, of.block.race, faith, type, level, placed_by.id,
                               placed_by.id, placed_by.id);
    child->SetHome(WorldOf(game));
    const int32_t location = map->LocationIndex(x, y);
    // A negative result means the map did not take the child, so it is deleted here. After success
    // it belongs on the map and must not be deleted by this function or its caller.
    if (map->AddSprite(child, location) < 0) {
        delete child;
        return nullptr;
    }
    child->block.location = location;
    child->UpdateGraphics();
    return child;
}

}  // namespace

// The price is the one for the owning city's faith. `req` is filled as soon as a row exists, even
// when the answer is false because the player is short, and is left alone when there is no row. A
// city whose owner differs from the building's refuses at once.
bool Building::CanUpgrade(BuildingRequirements* req, int32_t want_type, int32_t level, int32_t player) {
    Game* game = GetGame();
    BuildingRules* rules = Rules();
    City* city = GetOwningCity();
    if (!game || !rules || !city || city->owner != block.owner) return false;
    Player* p = PlayerOf(*game, player);
    const BuildingRequirements* found = rules->requirements.Find(want_type, city->faith, level);
    if (found && req) *req = *found;
    return found && p && Affords(*city, *p, *found);
}

// Differs from CanUpgrade only in the faith: one of zero or more picks that faith's price, and a
// negative one falls back to the city's.
bool Building::CanAfford(BuildingRequirements* req, int32_t faith, int32_t want_type, int32_t level, int32_t player) {
    Game* game = GetGame();
    BuildingRules* rules = Rules();
    City* city = GetOwningCity();
    if (!game || !rules || !city || city->owner != block.owner) return false;
    Player* p = PlayerOf(*game, player);
    const BuildingRequirements* found = rules->requirements.Find(want_type, faith < 0 ? city->faith : faith, level);
    if (found && req) *req = *found;
    return found && p && Affords(*city, *p, *found);
}

// Works in a fixed order: refuse, find or make the building, bring a tower's library along, and
// charge last. A payer of -1 skips both the price check and the charge.
bool Building::SetBuildingLevel(int32_t want_type, int32_t level, int32_t payer, int32_t faith, bool /*from_message*/) {
    Game* game = GetGame();
    if (!game) return false;
    // A hut without a wizards tower refuses a library before anything is priced or changed.
    if (want_type == kBuildingLibrary && block.type == kBuildingHut && FirstChildOfType(kBuildingWizardsTower) < 0)
        return false;
    BuildingRequirements req;
    if (payer != -1 && !CanUpgrade(&req, want_type, level, payer)) return false;
    if (faith < 0) faith = block.faith;

    // Either this building or its child of the wanted type. Null leads on to converting a hut's
    // training building or to placing a new child.
    Building* target = block.type == want_type ? this : ById(*game, FirstChildOfType(want_type));
    Building* result = nullptr;
    if (target) {
        target->block.level = level;
        if (faith >= 0 && faith != target->block.faith) target->block.faith = static_cast<int16_t>(faith);
        ClearLevelZero(*target);
        target->UpdateGraphics();
        App* app = game->app();
        // The script runs only when an existing building of the wanted type changes level, after
        // its graphics are updated. Converted and newly placed buildings do not reach it.
        const ScriptObject callback = game->CallbackSlots[5];  // buildingupgradecallback
        if (app && app->interpreter && !callback.is_null()) {
            app->interpreter->PushInt(target->id);
            app->interpreter->Execute(callback);
        }
        result = target;
    } else if (block.type == kBuildingHut && want_type != kBuildingWatchTower) {
        // A satellite holds one training building, whose type follows the latest request.
        int32_t convert = FirstChildOfType(kBuildingWizardsTower);
        if (convert < 0) convert = FirstChildOfType(kBuildingBarracks);
        if (convert < 0) convert = FirstChildOfType(kBuildingThievesGuild);
        if (Building* c = ById(*game, convert)) {
            // A tower that turns into a barracks or a guild loses its library, since neither of
            // those keeps one.
            if (c->block.type == kBuildingWizardsTower && want_type != kBuildingWizardsTower) {
                if (Building* library = ById(*game, c->FirstChild())) library->Destroy();
            }
            c->block.level = level;
            ClearLevelZero(*c);
            c->block.type = want_type;
            c->block.faith = static_cast<int16_t>(faith);
            c->UpdateGraphics();
            result = c;
        }
    }
    // Reached when there was nothing to raise or convert. A hut's first watch tower comes here
    // too, because the branch above leaves it out, so it stands beside the training building
    // instead of replacing it.
    if (!result) result = NewChild(*game, *this, *this, faith, want_type, level);
    if (!result) {
        platform::DebugOutput("Building::SetBuildingLevel  b==NULL\r\n");
        return false;
    }
    if (want_type == kBuildingWizardsTower) {
        // The tower's library follows it.
        if (Building* library = ById(*game, result->FirstChild())) {
            library->block.type = kBuildingLibrary;
            library->block.level = block.level;
            ClearLevelZero(*library);
            library->block.faith = static_cast<int16_t>(faith);
            library->UpdateGraphics();
        } else {
            // A tower without a library gets one at the level asked for, placed by the tower
            // itself and not by this building.
            NewChild(*game, *this, *result, faith, kBuildingLibrary, level);
        }
    }
    // Charged only now, so a failed placement above costs nothing. `req` was filled by CanUpgrade,
    // which ran for this same payer. Initiates lose their fraction: a requirement of 640 takes 640
    // >> 8 = 2.
    if (payer != -1) {
        if (City* city = GetOwningCity()) city->buildings[kKeepSlot].initiates -= req.initiates >> 8;
        if (Player* p = PlayerOf(*game, payer)) {
            // Stocks and prices share one unit, as in Affords, so no shift is applied here.
            p->stocks[kFood] = WrapSub(p->stocks[kFood], req.food);
            p->stocks[kGold] = WrapSub(p->stocks[kGold], req.gold);
            p->stocks[kCrystals] = WrapSub(p->stocks[kCrystals], req.crystals);
            p->flags |= kPlayerPredictionStale;
        }
    }
    game->NotifyResourcesChanged(payer);
    return true;
}

// Returns 1 when the procedure ended the enumeration and 0 otherwise, also when nothing was
// offered. A hut offers its possible children; other buildings offer their own next level.
int Building::EnumPossibleBuildings(ScriptObject proc) {
    Game* game = GetGame();
    App* app = game ? game->app() : nullptr;
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (!in || block.owner < 0 || block.type == kBuildingLibrary) return 0;
    // One offer: true when the procedure exited.
    auto offer = [&](int32_t faith, int32_t t, int32_t level) {
        in->PushInt(faith);
        in->PushInt(t);
        in->PushInt(level);
        in->Execute(proc);
        return in->LoopShouldEnd() || in->stop_flag;
    };
    if (block.type == kBuildingHut) {
        Building* tower = ById(*game, FirstChildOfType(kBuildingWatchTower));
        // Each capitol of the building's faith makes its own offer, so two matching ones offer the
        // same watch tower twice. The level stops at 3: a tower at 2 is offered 3, and one at 3
        // gets no offer.
        for (City* c : {GetCapitol1(), GetCapitol2()}) {
            if (!c || c->faith != block.faith) continue;
            if (!tower && offer(c->faith, kBuildingWatchTower, 1)) return 1;
            if (tower && tower->block.level <= 2 && offer(c->faith, kBuildingWatchTower, tower->block.level + 1))
                return 1;
        }
        const bool parent_city = block.parent >= 0 && game->FindCity(block.parent, kFindSprite);
        const bool trains = FirstChildOfType(kBuildingWizardsTower) >= 0 || FirstChildOfType(kBuildingBarracks) >= 0 ||
                            FirstChildOfType(kBuildingThievesGuild) >= 0;
        // A training building needs a city as parent, none of the three types present yet, and a
        // garrison whose current unit is a champion.
        if (!parent_city || trains || !garrison) return 0;
        const Unit* drawn = garrison->UnitAt(garrison->CurrentUnit());
        const UnitExtension* champion = drawn ? drawn->extension : nullptr;
        if (!champion) return 0;
        const int32_t kind = champion->kind;
        // The champion's kind decides the type; a kind other than 0, 1 or 2 gives -1 and no offer.
        const int32_t t = kind == 0 ? kBuildingWizardsTower : kind == 1 ? kBuildingBarracks : kind == 2 ? kBuildingThievesGuild : -1;
        if (t < 0 || !CanUpgrade(nullptr, t, 1, block.owner)) return 0;
        // Starting at -1 lets one test below turn away both an owner who holds neither capitol and
        // one whose keeps are at level 0.
        int32_t keep = -1;
        for (City* c : {GetCapitol1(), GetCapitol2()})
            if (c && c->owner == block.owner) keep = std::max(keep, c->buildings[kKeepSlot].level);
        if (keep <= 0) return 0;
        for (City* c : {GetCapitol1(), GetCapitol2()})
            if (c && offer(c->faith, t, 1)) return 1;
        return 0;
    }
    City* city = block.parent >= 0 ? game->FindCity(block.parent, kFindSprite) : nullptr;
    // The keep caps its city's buildings: level 2 under a keep of 3 may be offered 3, but under a
    // keep of 2 nothing. The offer stands last in the chain, so the script runs only once the
    // owner, keep and price tests have passed.
    if (city && city->owner == block.owner && block.level < city->buildings[kKeepSlot].level &&
        CanUpgrade(nullptr, block.type, block.level + 1, block.owner) && offer(block.faith, block.type, block.level + 1))
        return 1;
    return 0;
}

}  // namespace qorse
