/*
 * Sets up, resets and tears down the game's world, and finds its map objects by id. The work on
 * the map, armies, cities and combat is passed to the parts in `parts_`, which `Attach` replaces
 * as a set; a part may be absent, so it is tested before use. `world_object_` is a second, unowned
 * pointer to the world part and has to change together with it. The path worker is stopped before
 * the parts it reads are reset or replaced. Lookups by id ask the world first and then turn to the
 * fixed ids, which belong to objects outside the sprite list.
 */
#include "game/game.h"

#include <cstring>
#include <utility>

#include "app/app.h"
#include "platform/clock.h"

namespace qorse {

namespace {

bool ValidPlayer(int32_t p) { return p >= 0 && p < kPlayerCount; }

// The local interface's view mode; the intro screen while there is no App.
int32_t LocalViewMode(const App* app) {
    if (!app) return 0;
    return app->Selections[static_cast<size_t>(app->CurrentSelection)].view_mode;
}

}  // namespace

Game::Game(App* app) : app_(app) {
    // The hook holds `this`, which stays valid because a Game can be neither copied nor assigned.
    FileProgressHook = [this](size_t position) { UpdateFileProgress(position); };
    for (int i = 0; i < kPlayerCount; ++i) {
        Players[static_cast<size_t>(i)].Init(i, -1, -1);
    }
    LastTickTime = platform::TickCount();
    std::strcpy(CombatTileSet.data(), "TILES.TIL");
    std::strcpy(MapTileSet.data(), "TILES.TIL");
}

Game::~Game() {
    // The worker reads the world's maps: it ends before anything it reads.
    StopFindMoveThread();
    parts_.find_move.reset();
    // Needs the other parts still in place, since it calls the computer players, the world and the
    // armies.
    Reset();
    // The world goes first: freeing its sprites may still reach the other parts' kinds.
    world_object_ = nullptr;
    parts_.world.reset();
}

void Game::Attach(GameParts parts) {
    // The order is the destructor's: worker, contents, world, and only then the other old parts,
    // which the move assignment replaces.
    StopFindMoveThread();
    parts_.find_move.reset();
    // On the first call nothing is held, so the players keep what the constructor gave them.
    if (parts_.world || parts_.armies) Reset();
    world_object_ = nullptr;
    parts_.world.reset();
    parts_ = std::move(parts);
    // Taken again from the new part; the old pointer was cleared before its world was freed.
    world_object_ = parts_.world ? parts_.world->AsWorld() : nullptr;
}

Map* Game::GetMap() const { return parts_.world ? parts_.world->GetMap() : nullptr; }

namespace {

bool KeepTileSetName(const char* name, std::array<char, kTileSetNameSize>* into) {
    if (!name) return false;
    const size_t n = std::strlen(name);
    // The final zero needs a place too: 259 characters fit in the 260 bytes, 260 do not. A refused
    // name leaves the stored one as it was.
    if (n >= kTileSetNameSize) return false;
    std::memcpy(into->data(), name, n + 1);
    return true;
}

}  // namespace

int Game::SetMapTileSet(const char* name) {
    if (!KeepTileSetName(name, &MapTileSet)) return 0;
    // On the combat screen the name is only stored, so the tactical map keeps its tiles. The 1
    // below says that the name was kept, not that a file was loaded.
    if (LocalViewMode(app_) != kCombatScreen && parts_.world) parts_.world->LoadTileSet(MapTileSet.data());
    return 1;
}

int Game::SetCombatTileSet(const char* name) {
    if (!KeepTileSetName(name, &CombatTileSet)) return 0;
    if (LocalViewMode(app_) == kCombatScreen && parts_.world) parts_.world->LoadTileSet(CombatTileSet.data());
    return 1;
}

void Game::Reset() {
    if (parts_.ai) parts_.ai->ResetBestEta();
    if (parts_.world) parts_.world->ReleaseMap();
    if (parts_.armies) parts_.armies->ResetFixedArmies();
    for (Player& p : Players) p.Clear();
    // The interface's cursor sprite is freed by the interface, which holds it.
}

int Game::NewGame(int32_t n) {
    // Refused before anything is changed. There is no lower limit: with 0 only the wandering
    // monsters' player becomes active.
    if (n > kPlayerCount) return 0;
    ActionThisTick = 0;
    CombatantPlayers[0] = -1;
    AttackerArmySpriteId = -1;
    DefenderArmySpriteId = -1;
    LeaveCombatFlags[0] = 0;
    LeaveCombatFlags[1] = 0;
    GameOver = 0;
    DoorwayState[0] = 0;

    for (int i = 0; i < kPlayerCount; ++i) {
        Player& p = Players[static_cast<size_t>(i)];
        p.Reset(SpellDefinitionCount);
        // With n = 3, players 0, 1 and 2 and the wandering monsters' player are active, and the
        // flag is cleared for the others.
        if (i < n || i == kWanderingMonsterPlayer)
            p.flags |= kPlayerActive;
        else
            p.flags &= ~kPlayerActive;
    }
    App* app = app_;
    // With n = 2, selections 0 and 1 take players 0 and 1 and the others take -1. The players are
    // initialised even without an App.
    for (int i = 0; i < kSelections; ++i) {
        if (i < n) {
            if (app) app->Selections[static_cast<size_t>(i)].SetPlayer(i);
            Players[static_cast<size_t>(i)].Init(i, -1, -1);
        } else if (app) {
            app->Selections[static_cast<size_t>(i)].SetPlayer(-1);
        }
    }
    if (app) app->CurrentSelection = 0;
    CurrentPlayer = 0;
    // The clock starts from now, so that time spent before the new game does not count towards its
    // first tick.
    LastTickTime = platform::TickCount();
    Turn = 1;
    TickCounter = 0;

    if (parts_.ai) {
        parts_.ai->ClearAlarmLists();
        parts_.ai->ClearChampionBrains();
    }
    // Has to come before the world serial is cleared, or the value to carry over would be lost. A
    // world serial of 0 leaves the combat serial alone.
    if (LocalViewMode(app_) != kCombatScreen && WorldUnitSerial != 0) CombatUnitSerial = WorldUnitSerial;
    WorldUnitSerial = 0;

    if (parts_.armies) parts_.armies->ClearUnitRegistry();
    if (parts_.magic) parts_.magic->ClearSpellRequests();
    if (parts_.world) {
        parts_.world->ReleaseMap();
        parts_.world->ClearGeography();
    }
    NewGameSeed = 1;
    return 1;
}

void Game::ResetUnitCounters() { RestartSerials(LocalViewMode(app_) == kCombatScreen); }

void Game::RunQuestResetProc() {
    App* app = app_;
    if (app && app->interpreter && !QuestResetProc.is_null()) app->interpreter->Execute(QuestResetProc);
}

void Game::FreeRemovedSprites() {
    if (parts_.world) parts_.world->FreeRemovedSprites();
}

Sprite* Game::FindSprite(int32_t id, int32_t type) {
    return parts_.world ? parts_.world->FindSprite(id, type) : nullptr;
}

// Sprite ids are never negative, so the map-object kinds and the fixed ids never compete:
// the first kind whose object has the id decides, and only then do the fixed ids count.
Army* Game::FindArmy(int32_t id, int32_t flags) {
    if (parts_.world) {
        bool decided = false;
        Army* army = parts_.world->FindMapArmy(id, flags, TerrainSpriteSlot, &decided);
        // A decided lookup ends here even when the army is null, so an id that belongs to a map
        // object never falls through to the fixed ids.
        if (decided) return army;
    }
    if (flags & kFindFixedArmy) return FixedArmy(id);
    return nullptr;
}

Army* Game::FixedArmy(int32_t id) const {
    if (id == kTurnObjectId) return CurrentArmy;
    // The fixed ids run downwards from the attacker's: that id gives index 0, the next lower one
    // index 1. `FixedArmyId` turns the same subtraction round.
    if (id <= kAttackerArmyId && id >= kTemporaryArmyId)
        return parts_.armies ? parts_.armies->FixedArmy(kAttackerArmyId - id) : nullptr;
    if (id == kAutocalcAttackerId || id == kAutocalcDefenderId)
        return parts_.combat ? parts_.combat->AutocalcArmy(kAutocalcAttackerId - id) : nullptr;
    return nullptr;
}

int32_t Game::FixedArmyId(const Army* army) const {
    // Without this test a null army would match an unset `CurrentArmy` and get the turn object's
    // id.
    if (!army) return -1;
    // Tested first, so the current army answers with the turn object's id even if it is also one
    // of the fixed armies or stands on the map.
    if (army == CurrentArmy) return kTurnObjectId;
    for (int i = 0; i < kFixedArmyCount && parts_.armies; ++i)
        if (army == parts_.armies->FixedArmy(i)) return kAttackerArmyId - i;
    for (int side = 0; side < 2 && parts_.combat; ++side)
        if (army == parts_.combat->AutocalcArmy(side)) return kAutocalcAttackerId - side;
    return -1;
}

int32_t Game::GetSpriteId(const Army* army) {
    if (!army) return -1;
    // -1 means "no fixed id" here; only then is the world asked for the army's sprite id.
    if (const int32_t fixed = FixedArmyId(army); fixed != -1) return fixed;
    return parts_.world ? parts_.world->ArmyIdOf(army) : -1;
}

int32_t Game::GetSpriteId(const Sprite* sprite) {
    if (!sprite || !parts_.world) return -1;
    // An army's sprite goes through the overload above, so that both give the same id for it.
    if (const Army* army = parts_.world->AsArmy(sprite)) return GetSpriteId(army);
    return parts_.world->SpriteIdOf(sprite);
}

Building* Game::FindBuilding(int32_t id, int32_t flags) {
    // Unlike in `FindArmy`, a miss in the world goes on to the fixed ids, each of which needs its
    // own flag.
    if ((flags & kFindSprite) && parts_.world)
        if (Building* b = parts_.world->FindBuildingSprite(id)) return b;
    return FixedBuilding(id, flags);
}

Building* Game::FixedBuilding(int32_t id, int32_t flags) const {
    if ((flags & kFindTurnObject) && id == kTurnObjectId) return CurrentBuilding;
    if ((flags & kFindStaticBuilding) && id == kTempBuildingId)
        return parts_.cities ? parts_.cities->StaticBuilding() : nullptr;
    return nullptr;
}

City* Game::FindCity(int32_t id, int32_t flags) {
    if ((flags & kFindSprite) && parts_.world)
        if (City* c = parts_.world->FindCitySprite(id)) return c;
    return FixedCity(id, flags);
}

City* Game::FixedCity(int32_t id, int32_t flags) const {
    if ((flags & kFindTurnObject) && id == kTurnObjectId) return CurrentCity;
    return nullptr;
}

void Game::RemoveSprite(Sprite* sprite) {
    if (sprite && parts_.world) parts_.world->RemoveSprite(sprite);
}

int Game::IsAiPlayer(int32_t p) const {
    // The condition covers the whole `&&` expression, so a number outside the players gives 0 and
    // the flags are not read.
    return ValidPlayer(p) && (Players[static_cast<size_t>(p)].flags & kPlayerComputer) ? 1 : 0;
}

void Game::SetPlayerAI(int32_t p, int32_t flag) {
    if (!ValidPlayer(p)) return;
    uint32_t& f = Players[static_cast<size_t>(p)].flags;
    // Any nonzero `flag` sets the bit; the player's other flags are kept.
    f = flag ? (f | kPlayerComputer) : (f & ~kPlayerComputer);
}

int32_t Game::GetPlayerLeaderUnitType(int32_t p) const {
    return ValidPlayer(p) ? Players[static_cast<size_t>(p)].leader_unit_type : -1;
}

void Game::SetPlayerLeaderUnitType(int32_t p, int32_t unit_type) {
    if (!ValidPlayer(p)) return;
    const App* app = app_;
    // A Game without an App counts as not being a network game.
    SetLeaderUnitType(*this, Players[static_cast<size_t>(p)], unit_type, app && app->NetworkGame);
}

}  // namespace qorse
