// The city's record, its sprite operations, its turn start and production, its building
// levels and its saved record.

#include "cities/city.h"

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "app/game_scripts.h"
#include "cities/research.h"
#include "graphics/cities_live_bytes.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// Index into the app's RuleProcTable, read by City::BeginTurn.
constexpr size_t kCityBeginTurnRule = 1;  // citybeginturnproc
constexpr int64_t kCityLiveBytes = 880;  // what the statistics count per city
// Records older than this carry no block size, and Load assumes kCityOldBlockSize for them.
constexpr int32_t kCityFirstVersionWithSize = 52;
// Records older than this end after the garrison, and Load leaves the modifier list as a new city
// has it.
constexpr int32_t kCityFirstVersionWithMods = 83;

// Lets code that holds only a Sprite reach a city's fields and garrison. The casts are static and
// unchecked, so a sprite handed to these methods must really be a City.
class CitySpriteKind final : public CityKind {
public:
    std::unique_ptr<Sprite> Create() const override { return std::make_unique<City>(); }
    City& AsCity(Sprite& s) const override { return static_cast<City&>(s); }
    Army* HeldArmy(Sprite& s, int32_t, int32_t) const override { return static_cast<City&>(s).garrison.get(); }
    bool ReplaceHeldArmy(Sprite& s, Sprite* army) const override {
        // The city takes ownership of the army passed in and destroys the garrison it held. To
        // keep the old one, call TakeHeldArmy first.
        static_cast<City&>(s).garrison.reset(static_cast<Army*>(army));
        return true;
    }
    std::unique_ptr<Sprite> TakeHeldArmy(Sprite& s) const override {
        // Ownership passes to the caller and the city is left without a garrison; the result is
        // null if it had none.
        return std::unique_ptr<Sprite>(static_cast<City&>(s).garrison.release());
    }
    void ChangeOwner(Sprite& s, int32_t owner) const override {
        auto& city = static_cast<City&>(s);
        if (city.owner == owner) return;
        // City::ChangeOwner deals with the child buildings and does not write the city's own
        // `owner`, so the field is set separately.
        city.ChangeOwner(owner);
        city.owner = owner;
    }
    // The list gives a city read back another id when its record's is taken or out of range:
    // its modifiers and its garrison go by the city's id, so they follow it.
    bool Place(Sprite& s, Map& map) const override {
        // The base call has to come first, because only after it is the city's id final and fit to
        // copy to the modifiers and the garrison.
        if (!CityKind::Place(s, map)) return false;
        auto& city = static_cast<City&>(s);
        city.mods.SetCityId(city.id);
        if (city.garrison) city.garrison->id = city.id;
        return true;
    }
    int32_t Faith(Sprite& s) const override { return static_cast<City&>(s).faith; }
    int32_t Race(Sprite& s) const override { return static_cast<City&>(s).race; }
    bool BuildingSlot(Sprite& s, int32_t slot, int32_t* level, int32_t* initiates) const override {
        // For a slot out of range the outputs are left untouched, so callers must test the result
        // before reading them.
        if (slot < 0 || slot >= kBuildingSlots) return false;
        const BuildingBlock& b = static_cast<City&>(s).buildings[static_cast<size_t>(slot)];
        *level = b.level;
        *initiates = b.initiates;
        return true;
    }
    void BeginTurn(Sprite& s) const override { static_cast<City&>(s).BeginTurn(); }
};

}  // namespace

int32_t CitiesState::GetNewInitiates(Game& game, int32_t city) {
    // A negative id means no city and skips the lookup; a city that is not found also gives 0.
    City* c = city >= 0 ? game.FindCity(city, kFindSprite) : nullptr;
    return c ? c->GetNewInitiates() : 0;
}

// The qorse:: prefix is needed: inside this method the bare name would find the method itself and
// hide the free function.
bool CitiesState::OfferCompletedResearch(Game& game) { return qorse::OfferCompletedResearch(game, building_rules); }

void CitiesState::ClearNewInitiates(Game& game, int32_t city) {
    if (City* c = city >= 0 ? game.FindCity(city, kFindSprite) : nullptr) c->ClearNewInitiates();
}

void CitiesState::ChangeOwnerAfterCombat(Game& game, int32_t city, int32_t owner) {
    if (City* c = city >= 0 ? game.FindCity(city, kFindSprite) : nullptr) c->ChangeOwner(owner);
}

// Gives null for a null game, and also when the game's cities object is not a CitiesState, so
// callers must test the result.
CitiesState* CitiesOf(Game* game) { return game ? dynamic_cast<CitiesState*>(game->cities()) : nullptr; }

CitiesState* CitiesOf(World* world) { return world ? world->cities : nullptr; }

// The bytes counted here are taken off again in the destructor. The other constructor delegates to
// this one, so each city is counted once.
City::City() {
    type = kSpriteCity;
    live_bytes::city += kCityLiveBytes;
    Init();
}

City::City(int32_t race_, int32_t faith_) : City() {
    race = race_;
    faith = faith_;
    // Init has already filled the slots, but before race and faith were known, so they are filled
    // again here, now at level 1. The slots' owner is 0 while the city's own stays -1;
    // UpdateGraphics and GetResourceDelta put the city's owner in before they use a slot.
    for (int32_t i = 0; i < kBuildingSlots; ++i) {
        BuildingBlock& b = buildings[static_cast<size_t>(i)];
        b = BuildingBlock{};
        b.owner = 0;
        b.capitol1 = b.capitol2 = b.parent = 0;
        b.research_line = 0;
        b.race = static_cast<int16_t>(race);
        b.faith = static_cast<int16_t>(faith);
        b.type = i;
        b.level = 1;
    }
    SetName("A capitol");
}

City::~City() {
    live_bytes::city -= kCityLiveBytes;
    // BeginTurn leaves the game pointing at the city whose turn it began, so the pointer is
    // cleared here before it can dangle.
    if (Game* game = GetGame(); game && game->CurrentCity == this) game->CurrentCity = nullptr;
}

// Race and faith are not reset but copied into the slots as they stand. The owner has to be set
// before the loop, since each slot takes it too. All slots end at BuildingBlock's default level.
void City::Init() {
    name.fill(0);
    reserved30 = 1;
    pad31 = 0;
    owner = -1;
    for (int32_t i = 0; i < kBuildingSlots; ++i) {
        BuildingBlock& b = buildings[static_cast<size_t>(i)];
        b = BuildingBlock{};
        b.owner = owner;
        b.race = static_cast<int16_t>(race);
        b.faith = static_cast<int16_t>(faith);
        b.type = i;
    }
    garrison.reset();
    new_initiates = 0;
    affection = 50;
    health = 100;
    morale = 100;
    sight_radius = 4;
    gate_hit_points = 200;
}

// A city on a map takes the world from that map. One that is not, such as the temporary city in
// Load, falls back on the world given through SetHome.
World* City::GetWorld() const {
    Map* map = GetMap();
    World* world = map ? map->world() : nullptr;
    return world ? world : home_;
}

Game* City::GetGame() const {
    World* world = GetWorld();
    return world ? &world->game() : nullptr;
}

void City::SetName(std::string_view text) {
    name.fill(0);
    // At most kCityNameSize - 1 bytes are copied over a zeroed array, so a longer name is cut and
    // the last byte stays zero.
    std::memcpy(name.data(), text.data(), std::min<size_t>(text.size(), kCityNameSize - 1));
}

// The length search stops at the array's end, so a name without a closing zero is still read
// within bounds. The view points into the city and shows later changes of the name.
std::string_view City::Name() const { return std::string_view(name.data(), strnlen(name.data(), kCityNameSize)); }

// ---- sprite operations ----

int City::Draw(int32_t x, int32_t y, int32_t light) {
    if (!animation) return 0;
    Game* game = GetGame();
    // The flag's player is passed on only while the keep stands; at keep level 0 DrawHolder gets
    // null.
    Player* flag_owner = buildings[kKeepSlot].level > 0 && game ? game->GetPlayer(owner) : nullptr;
    return DrawHolder(*this, game, garrison.get(), flag_owner, x, y, light);
}

int City::Tick(int32_t) {
    // Graphics are rebuilt at most once per request: RefreshKel sets the flag, and the next tick
    // clears it and does the work. The result is 1 only when a rebuild took place.
    if (!(flags & kSpriteFlagRefreshGraphics)) return 0;
    flags &= ~kSpriteFlagRefreshGraphics;
    UpdateGraphics();
    return 1;
}

// A city looks like its keep: the keep slot resolves its graphics as a building would.
int City::UpdateGraphics() {
    // The city's own fields are the current ones and the slot's copies may lag behind, so they are
    // written into the slot before it is used.
    BuildingBlock& keep = buildings[kKeepSlot];
    keep.owner = owner;
    keep.race = static_cast<int16_t>(race);
    keep.faith = static_cast<int16_t>(faith);
    keep.location = location;
    Building look;
    // The temporary building is on no map, so it must be given its world before its graphics are
    // resolved.
    look.SetHome(GetWorld());
    look.location = location;
    look.SetBlock(keep);
    look.UpdateGraphics();
    // If nothing was resolved, the city keeps the animation it already has.
    if (look.animation) animation = std::move(look.animation);
    UpdateScreenPosition();
    return 1;
}

void City::RefreshKel(const Kel* kel) {
    flags |= kSpriteFlagRefreshGraphics;
    Sprite::RefreshKel(kel);
    // A garrison is off the map's sprite list, as OccupyCity shows, so the city has to pass the
    // refresh on.
    if (garrison) garrison->RefreshKel(kel);
}

int32_t City::GetSightRadius() {
    // Without a garrison the city sees nothing, whatever its own radius. With the default radius
    // of 4, a garrison that sees 6 gives 6 and one that sees 3 gives 4.
    if (!garrison) return 0;
    return std::max(sight_radius, garrison->GetSightRadius());
}

// Adds up three sources for the five resources: each building slot, the garrison, and the
// modifiers. If the shared temporary building cannot be found, the slots add nothing but the other
// two still count.
int City::GetResourceDelta(std::array<int32_t, 5>* delta) {
    delta->fill(0);
    Game* game = GetGame();
    Building* temp = game ? game->FindBuilding(kTempBuildingId, kFindStaticBuilding) : nullptr;
    if (temp) {
        temp->SetHome(GetWorld());
        temp->location = location;
        // Scripts reading TEMP_BUILDING while a slot is evaluated see that slot.
        for (const BuildingBlock& slot : buildings) {
            temp->SetBlock(slot);
            // Must follow SetBlock, which brings in the slot's stored owner; the city's owner is
            // the one that counts.
            temp->block.owner = owner;
            std::array<int32_t, 5> d{};
            if (temp->GetResourceDelta(&d))
                for (size_t r = 0; r < d.size(); ++r) (*delta)[r] = WrapAdd((*delta)[r], d[r]);
        }
    }
    std::array<int32_t, 5> d{};
    if (garrison && garrison->GetResourceDelta(&d))
        for (size_t r = 0; r < d.size(); ++r) (*delta)[r] = WrapAdd((*delta)[r], d[r]);
    const std::array<int32_t, 5> mod = mods.Totals();
    for (size_t r = 0; r < mod.size(); ++r) (*delta)[r] = WrapAdd((*delta)[r], mod[r]);
    return 1;
}

int City::EndTurn() {
    if (garrison) garrison->EndTurn();
    return 1;
}

int City::BeginTurn() {
    Game* game = GetGame();
    if (!game) return 1;
    // Set before the procedure runs, so that scripts can tell whose turn is beginning.
    game->CurrentCity = this;
    const int32_t self = id;
    App* app = game->app();
    if (app && app->interpreter) {
        const ScriptObject proc = app->RuleProcTable[kCityBeginTurnRule];
        if (!proc.is_null()) app->interpreter->Execute(proc);
    }
    // The procedure may have destroyed the city; it is freed only at the next fixed point,
    // but a city out of the list produces nothing.
    if (game->FindCity(self, kFindSprite) != this) return 1;
    // Income is paid before the modifiers age, so a modifier in its last turn still counts. An
    // owner without a player earns nothing, but the garrison and the modifiers still have their
    // turn.
    if (Player* p = game->GetPlayer(owner)) {
        ResourceDelta d{};
        if (GetResourceDelta(&d)) p->AddResources(d.data());
    }
    if (garrison) garrison->BeginTurn();
    mods.Age();
    return 1;
}

// ---- building levels ----

int32_t City::GetBuildingLevel(int32_t type) const {
    if (type < 0 || type >= kBuildingSlots) {
        platform::DebugOutput("City::GetBuildingLevel - invalid type");
        return 0;
    }
    return buildings[static_cast<size_t>(type)].level;
}

// Tells whether the player can pay for the level. `out` may be null; otherwise it is filled as
// soon as a requirement is found, even if the answer is then false, and it stays untouched when
// there is none.
bool City::CanAfford(BuildingRequirements* out, int32_t type, int32_t level, int32_t player) {
    BuildingRules* rules = BuildingRulesOf(GetGame());
    const BuildingRequirements* req = rules ? rules->requirements.Find(type, faith, level) : nullptr;
    Player* p = GetGame() ? GetGame()->GetPlayer(player) : nullptr;
    if (!req) return false;
    if (out) *out = *req;
    if (!p) return false;
    // The requirement is in 1/256ths of an initiate while the keep holds whole ones: a requirement
    // of 512 needs 2. The multiplication is done in 64 bits so that a large count cannot overflow.
    return static_cast<int64_t>(buildings[kKeepSlot].initiates) * 256 >= req->initiates &&
           p->stocks[kFood] >= req->food && p->stocks[kGold] >= req->gold && p->stocks[kCrystals] >= req->crystals;
}

// Works in two ways. Types below kBuildingSlots are levels kept in the city itself, paid for here.
// Higher types are separate buildings on the map, found or placed first and then given the level
// through Building::SetBuildingLevel. Returns 1 on success and 0 when refused.
int City::SetBuildingLevel(int32_t type, int32_t level, int32_t payer) {
    Game* game = GetGame();
    if (type < 0 || type > kBuildingShipyard) {
        platform::DebugOutput("City::SetBuildingLevel - invalid type");
        return 0;
    }
    // A payer comes from a message: anything but a player or "free" is refused.
    if (!game || payer < -1 || payer >= kPlayerCount) return 0;
    if (type < kBuildingSlots) {
        if (payer >= 0) {
            BuildingRequirements req;
            // The whole price is checked before anything is deducted, so a refusal takes nothing.
            // Success also proves that the player exists, which the indexing below relies on.
            if (!CanAfford(&req, type, level, payer)) return 0;
            buildings[kKeepSlot].initiates -= req.initiates >> 8;
            Player& p = game->Players[static_cast<size_t>(payer)];
            p.stocks[kFood] -= req.food;
            p.stocks[kGold] -= req.gold;
            p.stocks[kCrystals] -= req.crystals;
            p.flags |= kPlayerPredictionStale;
        }
        if (type == kKeepSlot) {
            // The keep carries all the other slots with it: raising it to 3 puts every slot at 3,
            // and lowering it lowers them too. The city's look follows the keep, so its graphics
            // are rebuilt.
            for (BuildingBlock& b : buildings) b.level = level;
            UpdateGraphics();
        } else {
            buildings[static_cast<size_t>(type)].level = level;
        }
        game->NotifyResourcesChanged(payer);
        return 1;
    }
    Building* b = nullptr;
    if (type == kBuildingLibrary) {
        // A library has no building of its own: the request goes to the city's wizards' tower,
        // with the type still saying library. Without a tower it is refused.
        const int32_t tower = FirstChildOf(GetWorld(), id, kBuildingWizardsTower);
        b = tower >= 0 ? game->FindBuilding(tower, kFindSprite) : nullptr;
        if (!b) {
            platform::DebugOutput("Can't add LIBRARY without WIZARDS_TOWER\r\n");
            return 0;
        }
    } else {
        const int32_t child = FirstChildOf(GetWorld(), id, type);
        // An existing child of the type is reused; a new one is placed only when there is none.
        b = child >= 0 ? game->FindBuilding(child, kFindSprite) : nullptr;
        if (!b) {
            // Only the block of this temporary is used. The city's id is given as both capitols
            // and as the parent, which is what the check after placing looks for.
            Building temp(BuildingRulesOf(game), owner, race, faith, type, level, id, id, id);
            temp.block.location = location;
            int32_t x = 0, y = 0;
            Map* map = game->GetMap();
            if (!map || !GetChildLocation(*GetWorld(), *this, type, &x, &y) || !AddBuilding(*GetWorld(), x, y, temp.block)) {
                platform::DebugOutput("City::SetBuildingLevel - no place for the building\r\n");
                return 0;
            }
            // Another building may already stand on that cell: only the city's own child of
            // the type may take the level and the payment.
            b = static_cast<Building*>(map->SpriteAt(map->LocationIndex(x, y), kSpriteBuilding));
            if (!b || b->block.parent != id || b->block.type != type) {
                platform::DebugOutput("City::SetBuildingLevel - the cell holds another building\r\n");
                return 0;
            }
        }
    }
    // Nothing has been charged on this path; the payer is handed on to the building.
    return b->SetBuildingLevel(type, level, payer, -1, false) ? 1 : 0;
}

int32_t City::GetWallGrade() const {
    // Keep levels 0 and 1 give grade 0, level 2 gives 1, and level 3 or more gives 2.
    const int32_t keep = buildings[kKeepSlot].level;
    return keep <= 1 ? 0 : keep == 2 ? 1 : 2;
}

// Hands the city's child buildings to the new owner. The city's own `owner` is not written here:
// CitySpriteKind::ChangeOwner and OccupyCity set it right after the call.
void City::ChangeOwner(int32_t new_owner) {
    Game* game = GetGame();
    Map* map = game ? game->GetMap() : nullptr;
    if (!map) return;
    SpriteList& list = map->sprites;
    for (int32_t c = list.NextIdOfType(-1, kSpriteBuilding); c >= 0; c = list.NextIdOfType(c, kSpriteBuilding)) {
        Building* b = game->FindBuilding(c, kFindSprite);
        // Buildings the new owner already holds are skipped, so their research is not reset.
        if (!b || b->block.parent != id || b->block.owner == new_owner) continue;
        // A hut between two capitols can stay with its owner. If city 5 falls and the hut's other
        // capitol, city 9, still belongs to the hut's owner, the hut only changes its parent to 9.
        // Otherwise it changes hands like the rest.
        if (b->block.type == kBuildingHut && b->block.capitol1 >= 0 && b->block.capitol2 >= 0) {
            const int32_t other_id = b->block.capitol1 == id ? b->block.capitol2 : b->block.capitol1;
            City* other = game->FindCity(other_id, kFindSprite);
            // When both capitols are the same city, the lookup gives this very city, and the hut
            // must not be kept back on its account.
            if (other && other != this && other->owner == b->block.owner) {
                b->block.parent = other->id;
                continue;
            }
        }
        // Called while the block still names the old owner. The research fields are then reset, so
        // the new owner does not take over the old one's research, and the building's own children
        // follow.
        LeaveBuilding(*GetWorld(), *b);
        b->block.owner = new_owner;
        b->block.research_line = -1;
        b->block.research = 0;
        b->ChangeOwnerOfChildren(new_owner);
    }
}

void City::SetNewInitiates(int32_t n) {
    new_initiates = n;
    // The number is added to the keep as well as recorded: with 5 in the keep, 3 new ones make 8.
    // A second call adds again, so call it once for each batch.
    buildings[kKeepSlot].initiates = WrapAdd(buildings[kKeepSlot].initiates, n);
}

bool City::GetInitiates(int32_t type, int32_t* n) const {
    if (type < 0 || type >= kBuildingSlots) return false;
    *n = buildings[static_cast<size_t>(type)].initiates;
    return true;
}

bool City::SetInitiates(int32_t type, int32_t n) {
    // The type may come from a peer: it must name one of the nine slots.
    if (type < 0 || type >= kBuildingSlots) return false;
    int32_t& slot = buildings[static_cast<size_t>(type)].initiates;
    // An unchanged value is a success, but it neither marks the player's prediction stale nor
    // sends a notice.
    if (slot == n) return true;
    slot = n;
    // The owner can be -1, so the player must be found before `owner` is used as an index.
    if (Game* game = GetGame(); game && game->GetPlayer(owner)) {
        game->Players[static_cast<size_t>(owner)].flags |= kPlayerPredictionStale;
        game->NotifyResourcesChanged(owner);
    }
    return true;
}

int32_t City::FindAdjacentWater() {
    Map* map = GetMap();
    if (!map) return -1;
    // The directions are tried from 0 to 7 and the first cell open to water movement is returned,
    // so with several the lowest direction wins. -1 means there is none.
    for (int32_t d = 0; d < 8; ++d) {
        const int32_t at = map->StepIfPassable(location, d, kMoveWater);
        if (at >= 0) return at;
    }
    return -1;
}

int32_t City::GetBarterValue() {
    Game* game = GetGame();
    Interpreter* in = game ? ScriptsOf(*game) : nullptr;
    CitiesState* cities = CitiesOf(game);
    if (!in) return 1;
    // The script procedure takes the city's id from the stack and must leave a number there.
    // Anything else raises a type error and gives the value 1, the same as when there is no
    // interpreter.
    in->PushInt(id);
    if (cities) in->Execute(cities->city_barter_proc);
    int32_t value = 0;
    if (!CoerceNumber(in->Pop(), &value, nullptr, nullptr)) {
        in->RaiseCode(kErrInvalidType);
        return 1;
    }
    return value;
}

// Runs the procedure with faith, type and level on the stack for each building the owner can
// afford: first the three child buildings the city lacks, at level 1, then the next keep level.
// Returns 1 only if the procedure asked to stop.
int City::EnumPossibleBuildings(ScriptObject proc) {
    Game* game = GetGame();
    Interpreter* in = game ? ScriptsOf(*game) : nullptr;
    if (!in) return 0;
    const int32_t keep = buildings[kKeepSlot].level;
    auto offer = [&](int32_t t, int32_t level) {
        in->PushInt(faith);
        in->PushInt(t);
        in->PushInt(level);
        in->Execute(proc);
        return in->LoopShouldEnd() || in->stop_flag;
    };
    const int32_t self = id;
    for (int32_t t : {kBuildingWizardsTower, kBuildingBarracks, kBuildingThievesGuild}) {
        // The procedure may destroy the city, so it is looked up again by its saved id before each
        // step that reads its fields.
        if (game->FindCity(self, kFindSprite) != this) return 0;
        if (FirstChildOf(GetWorld(), self, t) < 0 && CanAfford(nullptr, t, 1, owner) && offer(t, 1)) return 1;
    }
    if (game->FindCity(self, kFindSprite) != this) return 0;
    return CanAfford(nullptr, kKeepSlot, keep + 1, owner) && offer(kKeepSlot, keep + 1) ? 1 : 0;
}

void City::ValidateLevels() {
    BuildingRules* rules = BuildingRulesOf(GetGame());
    // A level the rules have no entry for under the city's faith drops to 0, and without rules all
    // of them do. Faith must therefore be set, and the world reachable, before the call.
    for (BuildingBlock& b : buildings)
        if (!rules || rules->infos.Find(faith, b.type, b.level) < 0) b.level = 0;
}

// ---- the saved record ----

void City::WriteBlock(RecordWriter& out) const {
    out.WriteBytes(std::string_view(name.data(), kCityNameSize));
    out.WriteU8(reserved30);
    out.WriteU8(pad31);
    for (int32_t v : {owner, new_initiates, affection, race, health, morale, faith}) out.WriteI32(v);
    for (int32_t v : loyalty) out.WriteI32(v);
    for (const BuildingBlock& b : buildings) b.Write(out);
    for (int32_t v : reserved736) out.WriteI32(v);
    out.WriteI32(sight_radius);
}

// Stops at the first short read with the earlier fields already overwritten, which is why Load
// reads into a temporary city.
bool City::ReadBlock(RecordReader& in) {
    if (!in.ReadBytes(reinterpret_cast<uint8_t*>(name.data()), kCityNameSize) || !in.ReadU8(&reserved30) ||
        !in.ReadU8(&pad31))
        return false;
    for (int32_t* v : {&owner, &new_initiates, &affection, &race, &health, &morale, &faith})
        if (!in.ReadI32(v)) return false;
    for (int32_t& v : loyalty)
        if (!in.ReadI32(&v)) return false;
    for (BuildingBlock& b : buildings)
        if (!b.Read(in)) return false;
    for (int32_t& v : reserved736)
        if (!in.ReadI32(&v)) return false;
    return in.ReadI32(&sight_radius);
}

int City::Save(RecordWriter& out) {
    SaveBase(out);
    // The size goes before the block so that Load can take a shorter or longer one. The garrison's
    // record follows only when the flag before it is 1.
    out.WriteI32(kCityBlockSize);
    WriteBlock(out);
    out.WriteI32(garrison ? 1 : 0);
    if (garrison) garrison->Save(out);
    mods.Save(out);
    return 1;
}

// Refused (0, the city unchanged) on a short record, a negative block size or one longer
// than the record, an owner outside -1..15, an army flag other than 0 or 1, or a damaged
// army record or modifier list. A block longer than 764 bytes has its excess skipped.
int City::Load(RecordReader& in) {
    Game* game = GetGame();
    // Without a game, or with a version of 0 or less, the record is taken to be in the format
    // written now.
    const int32_t version = game && game->Version > 0 ? game->Version : kCityWrittenVersion;
    if (!LoadBase(in)) return 0;
    int32_t size = kCityOldBlockSize;
    if (version >= kCityFirstVersionWithSize && !in.ReadI32(&size)) return 0;
    // The negative test must come first: cast to size_t, a negative size would turn into a huge
    // one.
    if (size < 0 || static_cast<size_t>(size) > in.remaining()) return 0;
    // The stored bytes go over the block as a new city has it, so that the fields past a
    // short block keep their defaults.
    City loaded;
    // The temporary city is on no map, and ValidateLevels needs its world to reach the building
    // rules.
    loaded.SetHome(GetWorld());
    RecordWriter defaults;
    loaded.WriteBlock(defaults);
    std::vector<uint8_t> bytes(defaults.bytes().begin(), defaults.bytes().end());
    // A stored size of 700 replaces the first 700 of the 764 bytes and leaves the last 64 at their
    // defaults; a size of 800 takes 764 and skips 36.
    const size_t taken = std::min<size_t>(static_cast<size_t>(size), kCityBlockSize);
    if (!in.ReadBytes(bytes.data(), taken) || !in.Skip(static_cast<size_t>(size) - taken)) return 0;
    RecordReader block(bytes);
    if (!loaded.ReadBlock(block) || loaded.owner < -1 || loaded.owner >= kPlayerCount) return 0;
    // The stored name may fill the whole array, so its last byte is forced to zero.
    loaded.name[kCityNameSize - 1] = 0;
    // A block of another size may hold levels the present rules do not know, or none at all for
    // some slots, so the levels are checked against the rules.
    if (size != kCityBlockSize) loaded.ValidateLevels();
    int32_t present = 0;
    if (!in.ReadI32(&present) || (present != 0 && present != 1)) return 0;
    if (present) {
        loaded.garrison = std::make_unique<Army>();
        // The army gets its game before its record is read.
        loaded.garrison->Adopt(game);
        if (!loaded.garrison->LoadRecord(in, version)) return 0;
    }
    if (version >= kCityFirstVersionWithMods && !loaded.mods.Load(in, id)) return 0;
    // Every read has succeeded by now, so the fields can be copied over without leaving the city
    // half loaded.
    name = loaded.name;
    reserved30 = loaded.reserved30;
    pad31 = loaded.pad31;
    owner = loaded.owner;
    new_initiates = loaded.new_initiates;
    affection = loaded.affection;
    race = loaded.race;
    health = loaded.health;
    morale = loaded.morale;
    faith = loaded.faith;
    loyalty = loaded.loyalty;
    buildings = loaded.buildings;
    reserved736 = loaded.reserved736;
    sight_radius = loaded.sight_radius;
    // Not in the record, so a loaded city starts with the same value Init gives.
    gate_hit_points = 200;
    garrison = std::move(loaded.garrison);
    mods = std::move(loaded.mods);
    return 1;
}

void RegisterCityKinds(SpriteKinds& kinds) {
    // SetCity is given the address of this object, so it is static and outlives the call.
    static const CitySpriteKind city;
    kinds.SetBuilding(&BuildingSpriteKind());
    kinds.SetCity(&city);
}

// ---- finding and adding cities ----

namespace {

// The sprite-list indices from `from` towards `to` by `step`, inclusive; the first city of
// the player, or -1.
int32_t ScanCities(SpriteList& list, int32_t player, int32_t from, int32_t to, int32_t step) {
    // One loop serves both directions, with the sign of `step` choosing the end test. A range that
    // is already past its end gives -1, and `step` must not be 0.
    for (int32_t i = from; step > 0 ? i <= to : i >= to; i += step) {
        Sprite* s = list.GetSprite(i);
        if (s && s->type == kSpriteCity && s->GetOwner() == player) return i;
    }
    return -1;
}

}  // namespace

// Finds the player's next city after `index` and wraps round at the end. With a last index of 10
// and an index of 7, it scans 8 to 10 and then 0 to 8. The second pass includes `index` itself, so
// a player's only city is found again. -1 means no city.
int32_t FindNextCityOfPlayer(Game& game, int32_t player, int32_t index) {
    Map* map = game.GetMap();
    if (!map || map->sprites.HighestId() < 0) return -1;
    SpriteList& list = map->sprites;
    const int32_t last = std::min(list.HighestId(), list.Capacity() - 1);
    int32_t start = index + 1;
    if (start > last || start < 0) start = 0;
    const int32_t found = ScanCities(list, player, start, last, 1);
    return found >= 0 ? found : ScanCities(list, player, 0, std::min(start, last), 1);
}

int32_t FindPreviousCityOfPlayer(Game& game, int32_t player, int32_t index) {
    Map* map = game.GetMap();
    if (!map || map->sprites.HighestId() < 0) return -1;
    SpriteList& list = map->sprites;
    const int32_t last = std::min(list.HighestId(), list.Capacity() - 1);
    int32_t start = index - 1;
    // Going back from 0, or from an index past the end, starts at the last one. With a last index
    // of 10 and an index of 3, the scan runs from 2 to 0 and then from 10 to 2.
    if (start < 0 || start > last) start = last;
    const int32_t found = ScanCities(list, player, start, 0, -1);
    return found >= 0 ? found : ScanCities(list, player, last, std::max(start, 0), -1);
}

int AddCapitol(World& world, int32_t x, int32_t y, int32_t race, int32_t faith) {
    Map* map = &world.map();
    if (map->Width() <= 0) return 0;
    const int32_t location = map->LocationIndex(x, y);
    // A city already on the cell counts as success; it stays as it is, whatever race and faith
    // were asked for.
    if (map->SpriteAt(location, kSpriteCity)) return 1;
    auto city = std::make_unique<City>(race, faith);
    // The unique_ptr keeps the city until the list has accepted it, so a refusal frees it on
    // return. After success it must be released, because the list then owns the sprite.
    if (map->AddSprite(city.get(), location) < 0) {
        platform::DebugOutput("AddCapitol failed\r\n");
        return 0;
    }
    City* c = city.release();
    c->UpdateGraphics();
    c->UpdateScreenPosition();
    return 1;
}

// Puts an army from the map into the city as its garrison, or merges it into the one already
// there. With `change_owner`, a city of another owner passes to the army's owner first. Returns 0
// when refused.
int OccupyCity(World& world, City& city, Army& army, bool change_owner) {
    Map* map = &world.map();
    // Refuses the city's own garrison and any army that is not in the map's sprite list, since the
    // steps below unlink it from there.
    if (&army == city.garrison.get() || army.list != &map->sprites) return 0;
    if (change_owner && army.owner != city.owner) {
        city.ChangeOwner(army.owner);
        city.owner = army.owner;
    }
    if (city.garrison) return army.JoinInto(*city.garrison);
    // The army leaves the map and answers to the city's id from now on.
    const int32_t id = army.id;
    // Must run while `army.location` is still the army's old cell; the location is overwritten
    // with the city's further down.
    map->UnlinkSpriteAt(&army, army.location);
    map->sprites.Unlink(id);
    army.Adopt(&world.game());
    army.location = city.location;
    army.flags |= kArmyFromCity;
    // The city owns the army from here, so the list must have let go of it first, or it would have
    // two owners.
    city.garrison.reset(&army);
    return 1;
}

}  // namespace qorse
