// A battle from its request to its first tick: `startcombat`'s request, START_COMBAT applied
// identically on every computer from its payload alone (the seed, the sides' snapshots, the
// kind of battle), the automatic resolution at once or the switch to the combat map, and the
// go countdown.

#include <cstdlib>
#include <optional>
#include <string>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/unit_type.h"
#include "cities/building.h"
#include "cities/building_info.h"
#include "cities/city.h"
#include "combat/combat_messages.h"
#include "combat/combat_session.h"
#include "combat/combat_state.h"
#include "game/game.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "world/dungeon_levels.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kNeutralPlayer = 15;
constexpr int32_t kFindAnyArmy = kFindWriteScope;

CombatState* StateOf(Game& game) { return static_cast<CombatState*>(game.combat()); }

int32_t LocalViewMode(Game& game) {
    App* app = game.app();
    return app ? app->LocalSelection().view_mode : 0;
}

int32_t LocalPlayer(Game& game) { return game.app() ? game.app()->LocalSelection().player : -1; }

SoundService* SoundOf(Game& game) { return game.app() ? game.app()->services.sound : nullptr; }

NetworkService* NetOf(Game& game) { return game.app() ? game.app()->services.net : nullptr; }

Tree* PlaceOf(Game& game, int32_t id) { return static_cast<Tree*>(game.FindSprite(id, kSpriteTree)); }

// A shallow copy of the army into a fixed record: it shares the units and never draws.
void Snapshot(Army& record, const Army& army) {
    record.DetachUnits(0);
    record.Assign(army);
    record.ForgetPath();
}

void RunHookIfSet(Game& game, ScriptObject hook) {
    App* app = game.app();
    if (app && app->interpreter && !hook.is_null()) app->interpreter->Execute(hook);
}

int32_t PositiveMod8(int32_t d) { return ((d % 8) + 8) % 8; }

// A building's battle site comes from its description's combat procedure, run with the
// building's id. It answers five objects: the battle map's file and its tile set (strings;
// anything else names none), then the start procedure, the procedure for a win and the one
// for a failure, the last on top. A building without a description, or a procedure that
// answers otherwise, leaves the site empty: the battle is fought on the close-up.
void PrepareBuildingCombatSite(Game& game, Building& building) {
    CombatSiteInfo& site = game.CombatSite;
    site.Clear();
    BuildingInfo* info = building.GetInfo();
    App* app = game.app();
    if (!info || !app || !app->interpreter || !info->combat_proc.is_proc()) return;
    Interpreter& in = *app->interpreter;
    const int before = in.Count();
    in.PushInt(building.id);
    if (in.ExecuteChecked(info->combat_proc, 4) != 0) {
        if (in.Count() > before) in.Drop(in.Count() - before);
        return;
    }
    const ScriptObject failure = in.Pop(), win = in.Pop(), start = in.Pop(), tile_set = in.Pop(), map = in.Pop();
    auto text = [&in](ScriptObject o) {
        return in.GetString(o) ? std::optional<std::string>(std::string(in.StringText(o))) : std::nullopt;
    };
    const std::optional<std::string> map_file = text(map), tile_set_file = text(tile_set);
    site.Set(map_file ? map_file->c_str() : nullptr, tile_set_file ? tile_set_file->c_str() : nullptr, start.tag,
             start.value, win.tag, win.value, failure.tag, failure.value);
}

}  // namespace

CombatSession* SessionOf(Game& game) { return game.combat() ? game.combat()->Session() : nullptr; }

int RequestCombat(Game& game, int32_t attacker_id, int32_t defender_id) {
    App* app = game.app();
    if (!app || !SessionOf(game)) return 0;
    NetworkService* net = app->services.net;
    if (net && net->IsMessageTypePending(START_COMBAT)) return 0;
    Army* attacker = game.FindArmy(attacker_id, kFindAnyArmy);
    Army* defender = game.FindArmy(defender_id, kFindAnyArmy);
    Tree* place = PlaceOf(game, defender_id);
    if (!attacker || (!defender && !(place && place->HasOccupants()))) return 0;
    Player* owner = game.GetPlayer(attacker->owner);
    if (!owner || owner->controlling_computer != game.ThisComputer()) return 0;

    StartCombatMessage m;
    m.attacker = attacker_id;
    m.attacker_owner = attacker->owner;
    m.attacker_location = attacker->location;
    if (defender) {
        m.defender = defender_id;
        m.defender_owner = defender->owner;
        m.defender_location = defender->location;
    } else {
        m.defender = defender_id;
        m.defender_owner = kNeutralPlayer;
        m.defender_location = place->location;
    }
    const int32_t test_seed = app->TestSeed;
    const uint32_t base = test_seed ? static_cast<uint32_t>(test_seed) : platform::TickCount();
    m.seed = static_cast<int32_t>(base + static_cast<uint32_t>(game.RandomState));
    if (app->interpreter && StateOf(game)->session.autocalc.ShouldBeUsed(*app->interpreter, attacker_id, defender_id))
        m.flags |= 1;
    GameMessage msg = Encode(m);
    return app->PostGameMessage(msg) ? 1 : 0;
}

int StartCombatAt(Game& game, int32_t player, int32_t location) {
    Map* map = game.GetMap();
    if (!map || !map->ValidLocation(location) || !game.GetPlayer(player)) return 0;
    SpriteList& list = map->sprites;
    Army* own = nullptr;
    Army* other = nullptr;
    for (Army* a = list.NextArmy(nullptr); a && !other; a = list.NextArmy(a)) {
        if (a->flags & kArmyContainerBits) continue;
        if (!own && a->owner == player)
            own = a;
        else if (own && a->owner != player)
            other = a;
    }
    const int32_t x = location % map->Width(), y = location / map->Width();
    int32_t own_id = own ? own->id : -1, other_id = other ? other->id : -1, unit = -1;
    if (!own && !game.AddUnit(x, y, player, 0, 0, &own_id, &unit)) return 0;
    if (!other && !game.AddUnit(x > 0 ? x - 1 : x, y, kNeutralPlayer, 0, 0, &other_id, &unit)) return 0;
    for (int32_t id : {own_id, other_id})
        if (Army* a = game.FindArmy(id, kFindSpriteArmy); a && a->location != location)
            map->MoveSprite(a, a->location, location);
    return RequestCombat(game, own_id, other_id);
}

int ApplyStartCombat(Game& game, const StartCombatMessage& m) {
    CombatState* state = StateOf(game);
    World* world = WorldOf(game);
    ArmiesPart* armies = game.armies();
    if (!state || !world || !armies) return 0;
    CombatSession& s = state->session;
    if (m.attacker == m.defender || m.attacker_owner == m.defender_owner) return 0;
    // Owners index the player records: a message naming none is refused on every computer.
    if (m.attacker_owner < 0 || m.attacker_owner >= kPlayerCount || m.defender_owner < -1 ||
        m.defender_owner >= kPlayerCount) {
        platform::DebugOutput("START_COMBAT: no such player\r\n");
        return 0;
    }
    const bool automatic = (m.flags & 1) != 0;

    if (MagicPart* magic = game.magic()) magic->ClearLightning();
    s.attacker_holds_field = 0;
    game.LeaveCombatFlags = {};
    game.LeaveCombatMessageId = -1;
    game.Doorway.present = 0;
    game.Doorway.called = 0;
    game.Doorway.id = -1;
    s.end_question_asked = 0;
    s.end_pending = 0;
    // The campaign tick that this battle's END_COMBAT will run at, and that the computers of a
    // tactical battle come back to.
    if (NetworkService* net = NetOf(game)) net->SaveLockstepTick();
    game.RandomState = m.seed;
    game.TickCounter = 0;
    if (!automatic) {
        if (game.computer_players()) game.computer_players()->ResetBestEta();
        game.FlushFindMove();
        // The outcome reads the result file this battle writes, never one left by another.
        world->map().RemoveCombatResultFile();
    }
    s.lost_leader = {};
    // The reaction auras remembered from earlier battles differ between computers that saw
    // different battles (or loaded a game): every computer starts this one with none.
    state->close_combat.ResetReactions();
    game.CombatObjectId = m.defender;

    if (!automatic) {
        game.Players[static_cast<size_t>(m.attacker_owner)].flags |= kPlayerAttackingSide;
        const int32_t d = m.defender_owner < 0 ? kNeutralPlayer : m.defender_owner;
        game.Players[static_cast<size_t>(d)].flags |= kPlayerDefendingSide;
    }
    s.view_mode_at_start = LocalViewMode(game);

    Army* attacker = game.FindArmy(m.attacker, kFindAnyArmy);
    if (!attacker) {
        platform::DebugOutput("START_COMBAT: the attacker no longer exists\r\n");
        return 0;
    }
    Tree* place = PlaceOf(game, m.defender);
    // A place's levels: an automatic battle reads them first, to fight whoever holds the one
    // it reaches; a tactical one keeps each level's holder in its file for the return.
    if (place && automatic) LoadDungeonLevels(WorldOf(game), place, 0);
    Army* defender = game.FindArmy(m.defender, kFindAnyArmy);
    if (place && !automatic) world->map().WriteDungeonLevelFiles(m.defender);
    if (!defender) {
        // A place without an army is defended by an empty stand-in with its place.
        Army& sub = state->substitute;
        sub.DetachUnits(0);
        sub.Init();
        sub.owner = place ? place->GetOwner() : kNeutralPlayer;
        sub.location = place ? place->location : m.defender_location;
        sub.id = m.defender;
        sub.flags = kArmySpriteArmy;
        defender = &sub;
    }
    attacker->flags &= ~kArmyDecisionPending;
    s.had_leader = {attacker->HasLeader() ? 1 : 0, defender->HasLeader() ? 1 : 0};

    Army* snapshot[2] = {armies->FixedArmy(0), armies->FixedArmy(1)};
    Snapshot(*snapshot[0], *attacker);
    Snapshot(*snapshot[1], *defender);
    s.rating_sum = {attacker->SumAiRatings(0xffffffffu), defender->SumAiRatings(0xffffffffu)};
    s.barter_value = {attacker->SumBarterValues(), defender->SumBarterValues()};
    game.CombatantPlayers = {m.attacker_owner, m.defender_owner};
    // The hooks above may have removed either army: both are looked up again.
    attacker = game.FindArmy(m.attacker, kFindAnyArmy);
    if (defender != &state->substitute) defender = game.FindArmy(m.defender, kFindAnyArmy);
    if (!attacker || !defender) {
        platform::DebugOutput("START_COMBAT: an army of the battle is gone\r\n");
        return 0;
    }

    const Player* pa = game.GetPlayer(m.attacker_owner);
    const Player* pd = game.GetPlayer(m.defender_owner < 0 ? kNeutralPlayer : m.defender_owner);
    s.combat_computers = {pa ? pa->controlling_computer : 1, pd ? pd->controlling_computer : 1};
    NetworkService* net = NetOf(game);
    if (net) net->SetCombatComputers(s.combat_computers[0], s.combat_computers[1]);
    const int here = game.ThisComputer();
    const bool takes_part =
        s.combat_computers[0] == here || s.combat_computers[1] == here || game.CombatComputersOption != 0;
    // Every computer but the attacker's, which sends the outcome, waits for it on the
    // campaign clock.
    if (net && !automatic && s.combat_computers[0] != here) net->HoldForEndCombat(true);
    // A computer outside a tactical battle keeps what the world makes of its start, as the
    // battle's computers keep it in the world they save and come back to: the site's record
    // and levels, the kind, the armies stopped, moved and facing each other, which the outcome
    // that reaches it with END_COMBAT reads. Only the combat map and this computer's view of
    // it are theirs alone.
    const bool outside = !takes_part && !automatic;

    game.ResetLevelExploredTable();
    // The unit results are this battle's: the sorting of the combat map's survivors reads
    // what the records already assign, which must not be a former battle's.
    for (CombatRecord& r : state->result_records) ClearResultRecord(r);
    s.result_flag = 1;
    game.AttackerSpoils = {};
    game.DefenderSpoils = {};

    Sprite* object = world->map().sprites.GetSprite(m.defender);
    s.unconquered_place = object && object->type == kSpriteTree && !static_cast<Tree*>(object)->IsConquered();
    int32_t kind = kCombatOpenField;
    if (object && object->type == kSpriteCity) {
        game.CombatSite.Clear();
        kind = kCombatCitySiege;
        const City& city = static_cast<const City&>(*object);
        state->walls.Reset();
        state->walls.wall_level = city.GetWallGrade();
        state->walls.SetGateHitPoints(city.gate_hit_points);
        state->walls.city_faith = city.faith;
    } else if (object && object->type == kSpriteTree) {
        kind = kCombatDungeon;
        static_cast<Tree*>(object)->PrepareCombatSite(automatic);
    } else if (object && object->type == kSpriteBuilding) {
        kind = kCombatOpenField;
        PrepareBuildingCombatSite(game, *static_cast<Building*>(object));
    } else {
        game.CombatSite.Clear();
        defender->Stop();
    }
    state->SetCombatKind(static_cast<uint8_t>(kind));
    game.LastCombatType = kind;
    attacker->Stop();

    Map& map = world->map();
    if (attacker->location != m.attacker_location && map.ValidLocation(m.attacker_location) &&
        map.sprites.GetSprite(m.attacker) == attacker)
        map.MoveSprite(attacker, attacker->location, m.attacker_location);
    if (defender->location != m.defender_location && map.ValidLocation(m.defender_location) &&
        map.sprites.GetSprite(m.defender) == defender)
        map.MoveSprite(defender, defender->location, m.defender_location);

    int32_t d = map.DirectionTo(defender->location, attacker->location);
    if (d >= 0 && d < 8) defender->SetArmyFacing(d);
    attacker->SetArmyFacing(PositiveMod8(defender->facing + 4));
    s.combat_centre = {map.ValidLocation(defender->location) ? defender->location % map.Width() : 0,
                       map.ValidLocation(defender->location) ? defender->location / map.Width() : 0};
    if (outside) return 0;

    // This computer's player looks at its own side of the battle; a defender is shown where
    // it is attacked.
    if (App* app = game.app()) {
        Selection& sel = app->LocalSelection();
        const int32_t local = LocalPlayer(game);
        for (const Army* side : {attacker, defender})
            if (side->owner == local && sel.CurrentArmyId(game.world()) != side->id)
                app->Rules().SelectArmy(*app, sel, side->id, 0);
        if (defender->owner == local && defender != &state->substitute) {
            game.CenterView(*defender);
            app->Redraw(true, false);
        }
    }

    // The combat music measures the battle from the local side: the defender's when this
    // computer's player defends, else the attacker's.
    if (SoundService* sound = SoundOf(game)) {
        const bool defends = defender->owner == LocalPlayer(game);
        const float att = static_cast<float>(s.barter_value[0]), def = static_cast<float>(s.barter_value[1]);
        sound->SetCombatStrengths(defends ? def : att, defends ? att : def);
    }

    if (automatic) {
        App* app = game.app();
        Autocalc& ac = s.autocalc;
        if (!app || !app->interpreter || !ac.Prepare(*app->interpreter, *attacker, *defender)) {
            // Without the hook nobody decides: every unit survives as it stood.
            ac.Forget();
            for (int side = 0; side < 2; ++side) {
                Army& pseudo = ac.Pseudo(side);
                pseudo.Assign(side == 0 ? *attacker : *defender);
                pseudo.ForgetPath();
                pseudo.id = side == 0 ? kAutocalcAttackerId : kAutocalcDefenderId;
                ac.fates[static_cast<size_t>(side)].fill(kFateSurvive);
            }
        }
        return ApplyCombatOutcome(game, m.attacker, m.defender, true, nullptr);
    }

    if (SoundService* sound = SoundOf(game)) {
        sound->StopAmbient();
        sound->FadeOutMusic();
    }
    // The combat map's clock starts from tick 0 on the battle's computers together, when the
    // attacker's READY has been acknowledged by all of them.
    if (net) net->StopLockstepClock();
    if (!EnterCombatMap(game)) {
        // The world could not be kept: the battle ends at once, on the campaign clock, so
        // that every computer still sees it end.
        if (net) {
            net->StartLockstepClock();
            net->RestoreLockstepTick();
            net->RecomputeStopTick();
        }
        FinishCombat(game);
        return 0;
    }
    Map& combat_map = world->map();
    // The figures came onto the combat map with the world map's pictures.
    combat_map.sprites.UpdateAllGraphics();
    game.EndCombatQuestionTicks = 0;
    game.PlayerGo = static_cast<int32_t>(GoPlayersMask(game));
    SetGoCountdown(game, game.CombatCountdown);
    CenterViewOnBattle(game);
    combat_map.SetUpRetreatAreas();
    combat_map.AddFleeMarks();
    if (net) net->RecomputeStopTick();
    if (pa && pa->controlling_computer == here) {
        GameMessage ready(READY);
        if (App* app = game.app()) app->PostGameMessage(ready);
    }
    ResetCombatPlay(game);
    if (WorldPart* view = game.world()) view->ReprojectView();
    if (App* app = game.app()) {
        app->Redraw(true, false);
        RunHookIfSet(game, game.InterfaceCallbackSlots[3]);
    }
    return 1;
}

void CenterViewOnBattle(Game& game) {
    WorldPart* world = game.world();
    if (!world) return;
    const int32_t local = LocalPlayer(game);
    const int32_t attacker = game.CombatantPlayers[0], defender = game.CombatantPlayers[1];
    if (local != attacker && local != defender) {
        int32_t width = 0, height = 0;
        world->MapExtent(&width, &height);
        game.CenterViewOn(world->CellLocation(width / 2, height / 2));
        return;
    }
    for (const int32_t side : {attacker, defender})
        if (local == side) game.CenterViewOn(GetPlayerArmiesCenter(game, side, -1));
}

void ResetCombatPlay(Game& game) {
    CombatPart* combat = game.combat();
    if (!combat) return;
    // Only a side that a computer player plays is played by the tactical computer player.
    const int32_t attacker = game.CombatantPlayers[0];
    const int32_t defender = game.CombatantPlayers[1] < 0 ? kNeutralPlayer : game.CombatantPlayers[1];
    for (const int32_t side : {attacker, defender})
        if (Player* p = game.GetPlayer(side); p && (p->flags & kPlayerComputer)) combat->StartCombatAI(game, side);
}

// The battle is fought on the location map built around the defender, in place of the world,
// which is saved first and comes back from that save when the battle ends. Deployment onto
// the tactical map (the armies' layouts) is the armies' own step; the sprites of the 3 x 3
// cells come onto the new map as the location view brings them.
int EnterCombatMap(Game& game) {
    CombatSession* s = SessionOf(game);
    ArmiesPart* armies = game.armies();
    if (!s || !armies) return 0;
    Army* defender = armies->FixedArmy(1);
    // The world map's effects are not heard on the combat map, nor kept while it is played.
    if (SoundService* sound = SoundOf(game)) {
        sound->StopAllFx();
        sound->FreeStatic();
        sound->FreeIdleDynamic();
    }
    game.RandomState = defender->location > 0 ? defender->location : 1;
    if (!game.EnterCombatView(defender->location)) return 0;
    // The battle begins with the start procedure of its kind: a siege and a battle in the open
    // (or at a building) run the ones the scripts gave the map, a place its site's own.
    ScriptObject start{};
    switch (StateOf(game)->combat_kind) {
        case kCombatCitySiege: start = game.GetMap() ? game.GetMap()->siege_procs[0] : ScriptObject{}; break;
        case kCombatOpenField: start = game.GetMap() ? game.GetMap()->siege_procs[1] : ScriptObject{}; break;
        case kCombatDungeon: start = game.CombatSite.values[0]; break;
        default: break;
    }
    if (start.is_proc()) RunHookIfSet(game, start);
    if (World* world = WorldOf(game)) {
        PreloadUnitSounds(game, world->map().sprites);
        StateOf(game)->frame.SetMapSize(world->map().Width(), world->map().Height());
    }
    armies->PrepareArmiesForBattleMap(game);
    return 1;
}

void PreloadUnitSounds(Game& game, SpriteList& list) {
    SoundService* sound = SoundOf(game);
    World* world = WorldOf(game);
    if (!sound || !world) return;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy)) {
        const Army* a = world->AsArmy(list.GetSprite(id));
        const UnitType* t = a && a->unit_count > 0 ? a->units[0].GetType(a->Types()) : nullptr;
        if (!t) continue;
        for (int32_t action : {kArmyActionMeleeAttack, kArmyActionRangedAttack, kArmyActionSubdueAttack}) {
            const int32_t effect = t->sounds[static_cast<size_t>(action)];
            if (effect != -1) sound->LoadStatic(effect);
        }
    }
}

uint32_t GoPlayersMask(Game& game) {
    uint32_t mask = 0;
    const bool combat = LocalViewMode(game) == kCombatScreen;
    for (int p = 0; p < kPlayerCount; ++p) {
        const Player& pl = game.Players[static_cast<size_t>(p)];
        if (pl.flags & kPlayerComputer) continue;
        if (combat ? (pl.flags & (kPlayerAttackingSide | kPlayerDefendingSide)) != 0 : (pl.flags & kPlayerActive) != 0)
            mask |= 1u << p;
    }
    return mask;
}

int SetGoCountdown(Game& game, int32_t n) {
    if (game.IsAiPlayer(game.CombatantPlayers[0]) && game.IsAiPlayer(game.CombatantPlayers[1])) return 1;
    if (game.Autoplay) return 1;
    if (n < 0) n = 0;
    if (n != game.GoCountdown) {
        game.GoCountdown = n;
        if (n == 0 && game.world()) game.world()->MarkArmiesForRedraw();
    }
    RunHookIfSet(game, game.GoProc);
    return 1;
}

int ApplyGo(Game& game, const GoMessage& m) {
    uint32_t ready = static_cast<uint32_t>(game.PlayerGo);
    const uint32_t waited = GoPlayersMask(game);
    switch (m.kind) {
        case 0:
            game.PlayerGo = static_cast<int32_t>(~waited);
            return SetGoCountdown(game, m.countdown);
        case 1:
            if (m.player < 0 || m.player >= kPlayerCount) return 0;
            ready |= 1u << m.player;
            game.PlayerGo = static_cast<int32_t>(ready);
            if ((ready & waited) == waited) SetGoCountdown(game, 0);
            return 1;
        case 2:
            if (m.player < 0 || m.player >= kPlayerCount) return 0;
            game.PlayerGo = static_cast<int32_t>(ready & ~(1u << m.player));
            return 1;
        default: return 0;
    }
}

namespace {

// A side of the battle is decided on this computer.
bool IsLocalCombat(Game& game) {
    CombatSession* s = SessionOf(game);
    const int here = game.ThisComputer();
    return s && (s->combat_computers[0] == here || s->combat_computers[1] == here);
}

int PostGo(Game& game, const GoMessage& m) {
    App* app = game.app();
    if (!app || !IsLocalCombat(game)) return 0;
    GameMessage msg = Encode(m);
    return app->PostGameMessage(msg) ? 1 : 0;
}

}  // namespace

int SendGoCountdown(Game& game, int32_t ticks) {
    App* app = game.app();
    return PostGo(game, {0, app ? app->LocalSelection().player : 0, ticks});
}

int SendPlayerGo(Game& game, int32_t player, int32_t ready) {
    return PostGo(game, {ready != 0 ? 1 : 2, player, game.GoCountdown});
}

void ResetCombat(Game& game) {
    CombatSession* s = SessionOf(game);
    World* world = WorldOf(game);
    ArmiesPart* armies = game.armies();
    if (!s || !world || !armies) return;
    // What the old sides still had due runs first; the clock then waits for the new sides.
    NetworkService* net = NetOf(game);
    if (net) {
        net->FlushMessages();
        net->StopLockstepClock();
    }
    s->rating_sum = {};
    s->barter_value = {};
    s->attacker_holds_field = 0;
    game.Doorway.called = 0;
    s->end_question_asked = 0;
    game.Doorway.id = -1;
    Army* side[2] = {armies->FixedArmy(0), armies->FixedArmy(1)};
    for (Army* a : side) a->DetachUnits(0);
    SpriteList& list = world->map().sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy)) {
        Army* a = world->AsArmy(list.GetSprite(id));
        if (!a) continue;
        a->Stop();
        a->flags &= ~kArmyThroughDoorway;
        const bool attacker_side = a->owner == side[0]->owner;
        if (a->IsOutOfPlay() && !(attacker_side && a->HasRetreated())) continue;
        const int k = attacker_side ? 0 : 1;
        s->rating_sum[static_cast<size_t>(k)] += a->SumAiRatings(0xffffffffu);
        s->barter_value[static_cast<size_t>(k)] += a->SumBarterValues();
        Army& snap = *side[k];
        if (a->unit_count == 0 || snap.unit_count >= kMaxUnits) continue;
        bool there = false;
        for (int32_t i = 0; i < snap.unit_count; ++i)
            there = there || snap.units[static_cast<size_t>(i)].unique_id == a->units[0].unique_id;
        if (!there) snap.units[static_cast<size_t>(snap.unit_count++)] = a->units[0];
    }
    for (Army* a : side) a->ArrangeUnits();
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy)) {
        Army* a = world->AsArmy(list.GetSprite(id));
        if (!a || a->unit_count == 0) continue;
        const Army& snap = *side[a->owner == side[0]->owner ? 0 : 1];
        a->combat_slot = 255;
        for (int32_t i = 0; i < snap.unit_count; ++i)
            if (snap.units[static_cast<size_t>(i)].unique_id == a->units[0].unique_id) a->combat_slot = static_cast<uint8_t>(i);
    }
    world->map().ClearEdgeMovement();
    PreloadUnitSounds(game, list);
    if (App* app = game.app()) app->LimitScrollingInPixels(game.CombatScrollX, game.CombatScrollY);
    StateOf(game)->frame.SetMapSize(world->map().Width(), world->map().Height());
    list.UpdateAllGraphics();
    s->end_pending = 0;
    game.EndCombatQuestionTicks = 0;
    CenterViewOnBattle(game);
    armies->PrepareArmiesForBattleMap(game);
    ResetCombatPlay(game);
    game.PlayerGo = static_cast<int32_t>(GoPlayersMask(game));
    SetGoCountdown(game, game.CombatCountdown);
    if (net) net->StartLockstepClock();
}

}  // namespace qorse
