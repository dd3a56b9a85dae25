// The end of a battle and its outcome: the end check on the combat map, LEAVE_COMBAT, the
// return to the world map, END_COMBAT, and `ApplyCombatOutcome`, the one place where the
// result is written into the world (which units died, retreated or were captured, who holds
// the city, building or place, leader deaths, artifacts, spoils).

#include <cstdio>
#include <utility>
#include <memory>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "alarms/alarms.h"
#include "app/app.h"
#include "app/game_scripts.h"
#include "app/order_mode.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/artifact_rules.h"
#include "cities/building.h"
#include "cities/city.h"
#include "combat/combat_messages.h"
#include "combat/combat_session.h"
#include "combat/combat_state.h"
#include "diplomacy/diplomacy_operators.h"
#include "game/game.h"
#include "game/player_save.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/record_io.h"
#include "script/interpreter.h"
#include "world/dungeon_level.h"
#include "world/dungeon_levels.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int kUserProcEndCombat = 16;
constexpr int kUserProcLeaderDeath = 17;
constexpr int kUserProcCustomPlay = 43;
constexpr int kRuleProcFinishCombat = 7;
constexpr int kLeaveCombatCallback = 4;
constexpr size_t kLeaveSent = 0, kLeaveSeen = 1, kLeaveApplied = 2;
constexpr int kCombatPhase = 2;           // the lockstep phase of the combat map
constexpr int kLevelFileKind = 7;  // the temporary file of a dungeon level
constexpr int32_t kCursorAfterBattle = 43;  // the plain pointer
// The site's value slots: the start procedure, then the outcome procedures A..F.
enum SiteProc { kSiteStart, kSiteA, kSiteB, kSiteC, kSiteD, kSiteE, kSiteF };

CombatState* StateOf(Game& game) { return static_cast<CombatState*>(game.combat()); }

int32_t LocalPlayer(Game& game) { return game.app() ? game.app()->LocalSelection().player : -1; }

void RunChecked(Game& game, ScriptObject hook, int change) {
    Interpreter* in = ScriptsOf(game);
    if (in && !hook.is_null()) in->ExecuteChecked(hook, change);
}

void PushAndRun(Game& game, ScriptObject hook, std::initializer_list<int32_t> args) {
    Interpreter* in = ScriptsOf(game);
    if (!in || hook.is_null()) return;
    for (int32_t a : args) in->PushInt(a);
    in->ExecuteChecked(hook, -static_cast<int>(args.size()));
}

bool Quitting(Game& game) { return game.app() && game.app()->QuitFlag; }

Army* Fixed(Game& game, int32_t id) { return game.FindArmy(id, kFindFixedArmy); }

// A fixed record takes a live army's whole record (sharing its units); one without such an
// army keeps what it has.
void RefreshSnapshot(Game& game, Army& record) {
    if (record.id < 0) return;
    const int32_t fixed_id = game.GetSpriteId(&record);
    Army* live = game.FindArmy(record.id, kFindWriteScope);
    if (!live || live == &record) return;
    record.DetachUnits(0);
    record.Assign(*live);
    record.ForgetPath();
    (void)fixed_id;
}

void ShareInto(Army& record, const Army& army) {
    record.DetachUnits(0);
    record.Assign(army);
    record.ForgetPath();
}

// The captured enemies follow the winner: a prisoner army escorted by it.
void TakePrisoners(Game& game, Army& winner, int32_t captured_id) {
    Army* captured = captured_id >= 0 ? game.FindArmy(captured_id, kFindSpriteArmy) : nullptr;
    if (!captured || captured == &winner) return;
    captured->owner_before_capture = captured->owner;
    captured->escort = winner.id;
    captured->flags &= ~kArmyPrisoner;
    winner.prisoner = captured->id;
}

// `SpriteList::StepAsideFlaggedArmies`: an army that retreated from the battle loses the
// mark and steps off its cell, backwards first, onto the first neighbour it may stand on,
// out of the city, building or place that held it.
void StepAsideRetreatedArmies(Map& map) {
    static constexpr int32_t kTurns[8] = {4, 3, 5, 2, 6, 1, 7, 0};
    std::vector<int32_t> retreated;
    for (Army* a = map.sprites.NextArmy(nullptr); a; a = map.sprites.NextArmy(a))
        if (a->flags & kArmyRetreated) retreated.push_back(a->id);
    for (int32_t id : retreated) {
        World* world = map.world();
        Army* a = world ? world->FindArmy(id, kFindWriteScope | kFindLookOnly) : nullptr;
        if (!a || !(a->flags & kArmyRetreated)) continue;
        a->movement_classes = a->MovementMaskOfUnits(0xffffffffu);
        a->flags &= ~kArmyRetreated;
        for (int32_t turn : kTurns) {
            const int32_t cell = map.Neighbour(a->location, (a->facing + turn) & 7);
            if (cell < 0 || !map.CanStandAt(cell, a->movement_classes)) continue;
            if ((a->flags & kArmyContainerBits) && !a->LeaveContainer()) break;
            if (a->location != cell) map.MoveSprite(a, a->location, cell);
            a->UpdateGraphics();
            break;
        }
    }
}

// A city's, building's or place's mark of being in the local selection.
constexpr uint32_t kPlaceSelectedMark = 0x2;

// `Game::OccupyAfterCombat`: the army goes into the container (forced when it takes it from
// another owner); a city changes hands with it. 1 when it went in.
int OccupyAfterCombat(Game& game, Sprite* container, Army* army, bool change_owner) {
    World* world = WorldOf(game);
    if (!container || !army || !world) return 0;
    App* app = game.app();
    if (app && app->services.sound) app->services.sound->StopRequester(army->id);
    // A place of the local player's that another takes leaves the local selection.
    if (app && container->GetOwner() == LocalPlayer(game) && army->owner != LocalPlayer(game) &&
        (container->flags & kPlaceSelectedMark))
        app->Rules().ReplaceArmy(*app, app->LocalSelection(), container->id, -1);
    if (change_owner && container->type == kSpriteCity) {
        static_cast<City*>(container)->owner = army->owner;
        if (game.cities()) game.cities()->ChangeOwnerAfterCombat(game, container->id, army->owner);
    }
    return army->EnterContainer(*container, change_owner);
}

int32_t UnitsOf(Army* a) { return a ? a->unit_count : 0; }

bool MapModes(int32_t mode) { return mode == kScrollingMapScreen || mode == 5 || mode == 6; }

// The army a level's file holds: the count, then, when there is one, the record; null for a
// file that is not there, holds none or does not read. The file goes either way.
std::unique_ptr<Army> TakeLevelArmy(Game& game, int32_t level_id, bool* had_file) {
    App* app = game.app();
    *had_file = false;
    if (!app) return nullptr;
    const std::string path = platform::ResolvePath(app->GetTempFileName(kLevelFileKind, level_id));
    std::string bytes;
    if (!platform::ReadWholeFile(path, &bytes)) return nullptr;
    *had_file = true;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    RecordReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    int32_t count = 0, type = -1;
    if (!in.ReadI32(&count) || count < 1) return nullptr;
    auto army = std::make_unique<Army>(-1);
    if (!in.ReadI32(&type) || type != kSpriteArmy || !army->LoadRecord(in, kSaveGameVersion)) {
        platform::DebugOutput("a dungeon level's file does not read\r\n");
        return nullptr;
    }
    return army;
}

// After a battle on a place's levels the level table names them, the first the place itself,
// and each level's file says who holds it now.
void RebuildPlaceLevels(Game& game, Tree& place, const EndCombatMessage& end, int32_t attacker) {
    int n = 0;
    for (int16_t id : end.level_ids) n += id != -1;
    if (n == 0) return;
    for (DungeonLevel& level : place.levels) DiscardArmy(place, std::move(level.army));
    place.levels.clear();
    bool first = true;
    for (size_t i = 0; i < end.level_ids.size(); ++i) {
        const int32_t id = end.level_ids[i];
        if (id == -1) continue;
        bool had_file = false;
        std::unique_ptr<Army> army = TakeLevelArmy(game, id, &had_file);
        if (army) {
            if (!first) army->owner = place.GetOwner();
            army->location = place.location;
            army->id = place.id;
            army->flags |= kArmySpriteArmy;
        }
        if (first) {
            first = false;
            if (army) {
                DiscardArmy(place, std::exchange(place.occupant, std::move(army)));
            } else if (place.occupant && place.occupant->GetOwner() != attacker) {
                DiscardArmy(place, std::move(place.occupant));
            }
            if (end.level_status[i] & 1)
                place.flags |= kTreeMultiLevel;
            else
                place.flags &= ~kTreeMultiLevel;
            continue;
        }
        DungeonLevel level;
        level.level_id = id;
        if (army)
            level.army = std::move(army);
        else
            level.flags |= kLevelConquered;
        place.levels.push_back(std::move(level));
    }
}

// The local player's selected army among the battle's two, attacker first; -1 for none.
int32_t SelectedCombatant(Game& game, Army* attacker, Army* defender) {
    const int32_t local = LocalPlayer(game);
    for (Army* a : {attacker, defender})
        if (a && a->owner == local && (a->flags & kArmySelected)) return a->id;
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- winner and loser

int32_t GetCombatWinner(Game& game) {
    Army* a = Fixed(game, kAttackerArmyId);
    Army* d = Fixed(game, kDefenderArmyId);
    const bool au = UnitsOf(a) > 0, du = UnitsOf(d) > 0;
    if (!au && !du) return -2;
    if (au && du) return -1;
    return au ? a->owner : d->owner;
}

int32_t GetCombatLoser(Game& game) {
    Army* a = Fixed(game, kAttackerArmyId);
    Army* d = Fixed(game, kDefenderArmyId);
    const bool au = UnitsOf(a) > 0, du = UnitsOf(d) > 0;
    if (!au && !du) return -2;
    if (au && du) return -1;
    return au ? d->owner : a->owner;
}

// ---------------------------------------------------------------- the end check

namespace {

// Both sides beaten at a place not yet conquered: the attacker's figure with the most hit
// points in its first unit lives on with one, so that the place has a conqueror.
void LuckySurvivor(Game& game) {
    World* world = WorldOf(game);
    CombatSession* s = SessionOf(game);
    if (!world || !s || !s->unconquered_place) return;
    const int32_t owner = game.CombatantPlayers[0];
    Army* lucky = nullptr;
    SpriteList& list = world->map().sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy)) {
        Army* a = world->AsArmy(list.GetSprite(id));
        if (a && a->owner == owner && a->unit_count > 0 && (!lucky || a->units[0].hit_points > lucky->units[0].hit_points))
            lucky = a;
    }
    if (!lucky) return;
    lucky->units[0].hit_points = 1;
    lucky->flags &= ~(kArmyDeath | kArmyRetreated | kArmyPrisoner);
    if (owner == LocalPlayer(game)) PushAndRun(game, game.LuckySurvivorProc, {lucky->id});
}

}  // namespace

void CheckCombatEnd(Game& game) {
    CombatSession* s = SessionOf(game);
    if (!s) return;
    if (game.LeaveCombatFlags[kLeaveSent] || game.LeaveCombatFlags[kLeaveSeen]) return;
    if (game.EndCombatQuestionTicks > 0) {
        --game.EndCombatQuestionTicks;
        return;
    }
    const int here = game.ThisComputer();
    bool out[2] = {false, false};
    bool standing_here = false;
    for (int side : {1, 0}) {
        const int32_t p = game.CombatantPlayers[static_cast<size_t>(side)];
        out[side] = PlayerHasNoArmies(game, p);
        const Player* pl = game.GetPlayer(p);
        if (!out[side] && pl && pl->controlling_computer == here) standing_here = true;
    }
    if (!out[0] && !out[1]) {
        game.EndCombatQuestionTicks = 10;
        s->end_pending = 0;
        return;
    }
    if (!s->end_pending) {
        if (World* world = WorldOf(game)) {
            SpriteList& list = world->map().sprites;
            for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy))
                if (Army* a = world->AsArmy(list.GetSprite(id)); a && !(a->flags & kArmyDeath)) a->Stop();
        }
        game.EndCombatQuestionTicks = 10;
        s->end_pending = 1;
        return;
    }
    const Player* attacker = game.GetPlayer(game.CombatantPlayers[0]);
    const bool attacker_here = attacker && attacker->controlling_computer == here;
    if (out[0] && out[1]) {
        LuckySurvivor(game);
        if (!attacker_here) return;
        if (game.Doorway.id >= 0)
            game.RunDoorwayProc();
        else
            SendLeaveCombat(game);
        return;
    }
    if (!standing_here) return;
    if (!game.EndCombatQuestionProc.is_null() && !s->end_question_asked) {
        s->end_question_asked = 1;
        Interpreter* in = ScriptsOf(game);
        int32_t answer = 1;
        if (in) {
            in->ExecuteChecked(game.EndCombatQuestionProc, 1);
            if (!in->PopInt(&answer)) answer = 1;
        }
        if (answer == 0 && !game.AllCombatantsAI() && !game.Doorway.present) return;
    }
    if (!out[0]) s->attacker_holds_field = 1;
    if (!game.Doorway.present || out[0]) {
        SendLeaveCombat(game);
    } else if (!game.Doorway.called) {
        game.Doorway.called = 1;
        game.RunPreDoorwayProc();
    }
}

int SendLeaveCombat(Game& game) {
    App* app = game.app();
    if (!app || game.LeaveCombatFlags[kLeaveSent] || game.LeaveCombatFlags[kLeaveSeen]) return 0;
    NetworkService* net = app->services.net;
    if (net && net->LockstepClockStopped() && !net->LeaveCombatWhileStopped()) return 0;
    Army* a = Fixed(game, kAttackerArmyId);
    Army* d = Fixed(game, kDefenderArmyId);
    LeaveCombatMessage m{static_cast<uint8_t>(a ? a->owner : 0), static_cast<uint8_t>(d ? d->owner : 0)};
    GameMessage msg = Encode(m);
    if (!app->PostGameMessage(msg)) return 0;
    game.LeaveCombatFlags[kLeaveSent] = 1;
    return 1;
}

int ApplyLeaveCombat(Game& game, const LeaveCombatMessage&) {
    App* app = game.app();
    CombatSession* s = SessionOf(game);
    if (!app || !s) return 0;
    if (!app->UserProcTable[kUserProcCustomPlay].is_null()) {
        app->interpreter->PushInt(0);
        RunChecked(game, app->UserProcTable[kUserProcCustomPlay], -1);
    }
    NetworkService* net = app->services.net;
    // The combat phase ends here: what else it still holds must not run after the battle.
    if (net) net->DropPhaseMessages(kCombatPhase);
    if (game.LeaveCombatFlags[kLeaveApplied]) return 0;
    game.LeaveCombatFlags[kLeaveApplied] = 1;
    s->in_combat_phase = 1;
    if (InterfaceService* ui = app->services.ui) {
        ui->SetOrderMode(kOrderModeNone);
        ui->SetCursorType(kCursorAfterBattle);
        ui->UpdatePathDisplay();
    }
    game.RedrawRequest = 1;
    // The campaign clock goes on from the tick at which the battle began.
    if (net) {
        net->RestoreLockstepTick();
        net->RecomputeStopTick();
    }
    if (app->LocalSelection().view_mode != kCombatScreen) return 1;
    game.GoCountdown = 0;
    if (game.computer_players()) game.computer_players()->ResetBestEta();
    game.FlushFindMove();
    Interpreter* in = ScriptsOf(game);
    World* world = WorldOf(game);
    if (in && world) StateOf(game)->session.autocalc.Resolve(*world, *in, false);
    return FinishCombat(game);
}

int FinishCombat(Game& game) {
    if (game.computer_players()) game.computer_players()->FireTickAlarms(game.TickCounter, kTickAlarmEndOfCombat);
    // The fallen's and the captured's artifacts are picked up on the field, before the
    // survivors are written back to the world; a battle that never reached its map has none.
    if (App* app = game.app(); app && app->LocalSelection().view_mode == kCombatScreen)
        EndCombatArtifacts(game);
    CombatSession* s = SessionOf(game);
    App* app = game.app();
    const Player* attacker = game.GetPlayer(game.CombatantPlayers[0]);
    const bool attacker_here = attacker && attacker->controlling_computer == game.ThisComputer();
    World* world = WorldOf(game);
    // Only a battle fought on the combat map has survivors there to carry back: a battle that
    // never got there leaves no result file, and the world keeps its armies.
    if (s && attacker_here && world && app && app->LocalSelection().view_mode == kCombatScreen) {
        const int32_t owner = Fixed(game, kAttackerArmyId)->owner;
        s->attacker_holds_field = 0;
        SpriteList& list = world->map().sprites;
        for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy))
            if (Army* a = world->AsArmy(list.GetSprite(id));
                a && a->owner == owner && a->unit_count > 0 && !(a->flags & (kArmyDeath | kArmyRetreated | kArmyPrisoner)))
                s->attacker_holds_field = 1;
        if (!world->map().WriteCombatResultFile()) platform::DebugOutput("could not write the combat result file\r\n");
        // The level fought keeps who holds it now, and whether the attacker took it.
        if (const int32_t level = game.CombatSite.procedure_id; level >= 0) {
            if (!world->map().SaveLevel(level)) platform::DebugOutput("could not write the level's file\r\n");
            game.SetLevelExplored(level, s->attacker_holds_field);
        }
    }
    const int loaded = game.ReturnToWorldMap();
    if (!loaded) {
        // Every other computer waits for this one's END_COMBAT: the session cannot go on.
        platform::DebugOutput("Failed to re-load map after combat\r\n");
        if (app) app->QuitFlag = 1;
        return 0;
    }
    if (s && app && MapModes(s->view_mode_at_start) && s->view_mode_at_start != app->LocalSelection().view_mode)
        app->SetViewMode(s->view_mode_at_start);
    if (s && attacker_here) {
        if (app && app->services.net) app->services.net->DoXfer('S', 0, 0);
        SendEndCombat(game);
    }
    game.CombatantPlayers = {-1, -1};
    return 1;
}

int SendEndCombat(Game& game) {
    App* app = game.app();
    CombatSession* s = SessionOf(game);
    if (!app || !s) return 0;
    EndCombatMessage m;
    Army* a = Fixed(game, kAttackerArmyId);
    m.attacker = a ? a->id : -1;
    m.object = game.CombatObjectId;
    const uint32_t base = app->TestSeed ? static_cast<uint32_t>(app->TestSeed) : platform::TickCount();
    m.seed = static_cast<int32_t>(base + static_cast<uint32_t>(game.RandomState));
    m.level_ids = game.LevelIds;
    m.level_status = game.LevelStatus;
    m.flags = s->result_flag ? 1 : 0;
    m.attacker_spoils = game.AttackerSpoils;
    m.defender_spoils = game.DefenderSpoils;
    GameMessage msg = Encode(m);
    return app->PostGameMessage(msg) ? 1 : 0;
}

int ApplyEndCombat(Game& game, const EndCombatMessage& m) {
    App* app = game.app();
    CombatSession* s = SessionOf(game);
    if (!s) return 0;
    if (app && !app->UserProcTable[kUserProcCustomPlay].is_null()) {
        app->interpreter->PushInt(0);
        RunChecked(game, app->UserProcTable[kUserProcCustomPlay], -1);
    }
    s->in_combat_phase = 0;
    // The battle's own table of its levels, the same on every computer.
    game.LevelIds = m.level_ids;
    game.LevelStatus = m.level_status;
    // A computer that waited for this battle goes on with the others from here.
    if (app && app->services.net) app->services.net->HoldForEndCombat(false);
    game.ResumeTurnTimer();
    game.RandomState = m.seed;
    s->result_flag = m.flags & 1;
    const int result = ApplyCombatOutcome(game, m.attacker, m.object, false, &m);
    if (Quitting(game)) return 0;
    game.RedrawRequest = 1;
    return result;
}

// ---------------------------------------------------------------- the outcome

int ApplyCombatOutcome(Game& game, int32_t attacker_id, int32_t defender_id, bool automatic,
                       const EndCombatMessage* end) {
    CombatState* state = StateOf(game);
    World* world = WorldOf(game);
    ArmiesPart* armies = game.armies();
    if (!state || !world || !armies) return 0;
    CombatSession& s = state->session;
    Autocalc& ac = s.autocalc;
    Map& map = world->map();

    Army* attacker = game.FindArmy(attacker_id, kFindSpriteArmy);
    Army* defender = game.FindArmy(defender_id, kFindWriteScope);
    Sprite* object = map.sprites.GetSprite(defender_id);
    Sprite* container = object && object->type != kSpriteArmy ? object : nullptr;
    state->SetCombatKind(0);
    game.LastCombatType = 0;
    for (Player& p : game.Players) p.flags &= ~(kPlayerAttackingSide | kPlayerDefendingSide);

    Army* rec_a = Fixed(game, kAttackerArmyId);
    Army* rec_d = Fixed(game, kDefenderArmyId);
    const int32_t a_owner = rec_a->owner, d_owner = rec_d->owner;
    const int32_t a_location = rec_a->location;
    const int32_t d_location = container ? container->location : rec_d->location;

    if (automatic && (!attacker || (!defender && !container))) {
        // A hook took an army of the battle away while it was being decided: nothing of the
        // battle can be placed, so the world keeps what is left of it.
        platform::DebugOutput("Combat outcome: an army of the battle is gone, the battle is dropped\r\n");
        ac.Forget();
        return 0;
    }
    // The battle's survivors come back from its result file, which is read whole before the
    // world lets go of the armies it replaces: without one the world keeps them.
    std::string result_file;
    if (!automatic && !map.ReadCombatResultFile(&result_file)) {
        platform::DebugOutput("********** failed to open combat sprite file! **********\r\n");
        return 0;
    }
    const int32_t selected = SelectedCombatant(game, attacker, defender);

    // The fixed records: the shared ones forget, the killed ones free what they held.
    for (int32_t id : {kAttackerArmyId, kDefenderArmyId, -8, -9, -10, -11}) Fixed(game, id)->DetachUnits(0);
    for (int32_t id : {-6, -7}) Fixed(game, id)->Clear();
    for (int side = 0; side < 2; ++side) {
        const int32_t owner = side == 0 ? a_owner : d_owner;
        const int32_t loc = side == 0 ? a_location : d_location;
        for (int32_t id : {kAttackerArmyId - side, -6 - side, -8 - side, -10 - side}) {
            Army* r = Fixed(game, id);
            r->owner = owner;
            r->location = loc;
            r->id = id == -6 || id == -7 ? id : -1;
        }
    }

    // The live armies' units live on in the pseudo-armies of an automatic battle, or come
    // back from the result file; the armies leave the world.
    if (automatic) {
        attacker->DetachUnits(0);
        if (defender) defender->DetachUnits(0);
    }
    if (attacker) DeleteArmy(game, attacker_id);
    // What stands of a besieged city's gate is the city's gate from now on.
    if (container && container->type == kSpriteCity)
        static_cast<City*>(container)->gate_hit_points = state->walls.gate_hit_points;
    if (!container) {
        DeleteArmy(game, defender_id);
    } else if (container->type == kSpriteTree) {
        static_cast<Tree*>(container)->RemoveDefender();
    } else if (const SpriteKind* kind = world->kinds().Of(container->type)) {
        kind->ReplaceHeldArmy(*container, nullptr);
    }
    defender = nullptr;
    attacker = nullptr;

    game.AttackerArmySpriteId = game.DefenderArmySpriteId = -1;
    CombatRecord& ta = state->result_records[0];
    CombatRecord& td = state->result_records[1];
    ClearResultRecord(ta);
    ClearResultRecord(td);
    int32_t ids[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    const int32_t container_id = container ? container->id : -1;
    if (!automatic) {
        // The file's armies find their places as they are read: the survivors on the map or
        // in their container, the others in the battle's fixed records.
        RecordReader in(std::span(reinterpret_cast<const uint8_t*>(result_file.data()), result_file.size()));
        std::array<CombatRecord, 2> records{};
        const int32_t version = game.Version;
        game.Version = kSaveGameVersion;
        const int read = map.sprites.Load(in, true, &records);
        game.Version = version;
        if (!read) platform::DebugOutput("Combat outcome: the combat result file does not read\r\n");
        state->result_records = records;
        map.RemoveCombatResultFile();
        ids[0] = game.AttackerArmySpriteId;
        ids[1] = game.DefenderArmySpriteId;
        ids[4] = Fixed(game, -10)->id;
        ids[5] = Fixed(game, -11)->id;
    } else {
        ac.BuildResultArmy(*world, 0, kFateSurvive, ta, nullptr, a_location, -1, &ids[0]);
        ac.BuildResultArmy(*world, 1, kFateSurvive, td, nullptr, d_location, container_id, &ids[1]);
        ac.BuildResultArmy(*world, 0, kFateRetreat, ta, Fixed(game, -8), a_location, -1, &ids[2]);
        ac.BuildResultArmy(*world, 1, kFateRetreat, td, Fixed(game, -9), d_location, -1, &ids[3]);
        ac.BuildResultArmy(*world, 0, kFateCaptured, ta, Fixed(game, -10), a_location, -1, &ids[4]);
        ac.BuildResultArmy(*world, 1, kFateCaptured, td, Fixed(game, -11), d_location, -1, &ids[5]);
        ac.BuildResultArmy(*world, 0, kFateKilled, ta, Fixed(game, -6), a_location, -1, &ids[6]);
        ac.BuildResultArmy(*world, 1, kFateKilled, td, Fixed(game, -7), d_location, -1, &ids[7]);
        ac.DestroyUnplacedUnits();
        game.AttackerArmySpriteId = ids[0];
        game.DefenderArmySpriteId = ids[1];
    }
    Fixed(game, -6)->id = -6;
    Fixed(game, -7)->id = -7;

    // The survivors become the sides' records and lead away what they captured.
    Army* survivors[2] = {nullptr, nullptr};
    for (int side = 0; side < 2; ++side) {
        const int32_t id = side == 0 ? ids[0] : ids[1];
        const int32_t owner = side == 0 ? a_owner : d_owner;
        Army* w = id >= 0 ? game.FindArmy(id, kFindWriteScope) : nullptr;
        if (!w || w->owner != owner) continue;
        survivors[side] = w;
        ShareInto(*Fixed(game, kAttackerArmyId - side), *w);
        TakePrisoners(game, *w, side == 0 ? ids[5] : ids[4]);
    }

    // A city without defenders left is taken by the attacker's survivors, or left ownerless;
    // a garrison that retreated comes out first and is the defender's retreated army.
    if (container && container->type == kSpriteCity && static_cast<City*>(container)->owner == d_owner &&
        !survivors[1]) {
        if (Army* held = game.FindArmy(container->id, kFindWriteScope | kFindLookOnly);
            held && held->HasRetreated() && held->LeaveContainer()) {
            ShareInto(*Fixed(game, -9), *held);
        }
        if (survivors[0]) {
            const bool inside = (survivors[0]->flags & kArmyContainerBits) != 0;
            if (!inside && OccupyAfterCombat(game, container, survivors[0], true)) {
                survivors[0] = game.FindArmy(container->id, kFindWriteScope);
                if (survivors[0]) {
                    ShareInto(*Fixed(game, kAttackerArmyId), *survivors[0]);
                    game.AttackerArmySpriteId = survivors[0]->id;
                }
            }
            game.DefenderArmySpriteId = -1;
        } else {
            static_cast<City*>(container)->owner = -1;
            if (game.cities()) game.cities()->ChangeOwnerAfterCombat(game, container->id, -1);
        }
    }

    // Artifacts of the fallen and the captured go to the side that holds the field.
    Army* receiver = survivors[0] ? survivors[0] : survivors[1];
    s.spoils_army = -1;
    // After a battle on the combat map the list holds what was gathered there.
    if (automatic)
        StartSpoilsList(game, receiver ? receiver->id : -1);
    else
        SetSpoilsArmy(game, receiver ? receiver->id : -1);
    if (receiver) {
        // After a battle on the combat map the fallen's artifacts were gathered there.
        if (automatic) {
            for (int32_t id : {-6, -7}) {
                Army* dead = Fixed(game, id);
                dead->GiveArtifactsTo(*receiver, dead->owner != receiver->owner);
            }
            if (Army* c = game.FindArmy(receiver == survivors[0] ? ids[5] : ids[4], kFindSpriteArmy))
                c->GiveArtifactsTo(*receiver, true);
        }
        receiver->GatherArtifactsOnChampion();
        s.spoils_army = receiver->id;
    }

    for (int32_t p : {a_owner, d_owner})
        if (Player* pl = game.GetPlayer(p)) pl->flags |= kPlayerPredictionStale;
    // A leader who did not come back with the survivors or the retreated is lost.
    for (int side = 0; side < 2; ++side) {
        if (!s.had_leader[static_cast<size_t>(side)] || s.lost_leader[static_cast<size_t>(side)]) continue;
        const bool back = Fixed(game, kAttackerArmyId - side)->HasLeader() || Fixed(game, -8 - side)->HasLeader();
        if (!back) s.lost_leader[static_cast<size_t>(side)] = 1;
    }

    game.CombatDiplomacy.attacker = a_owner;
    game.CombatDiplomacy.defender = d_owner;
    game.CombatDiplomacy.attacker_value = s.barter_value[0];
    game.CombatDiplomacy.defender_value = s.barter_value[1];
    game.CombatDiplomacy.winner = GetCombatWinner(game);
    game.CombatDiplomacy.loser = GetCombatLoser(game);
    if (App* app = game.app()) RunChecked(game, app->RuleProcTable[kRuleProcFinishCombat], 0);

    for (int32_t id : {kAttackerArmyId, kDefenderArmyId, -8, -9, -10, -11}) RefreshSnapshot(game, *Fixed(game, id));
    // A battle fought on the combat map ran its artifacts' end procedures there.
    if (automatic)
        for (int32_t record : {kAttackerArmyId, kDefenderArmyId, -8, -9, -10, -11})
            if (const int32_t id = Fixed(game, record)->id; id >= 0)
                if (Army* live = game.FindArmy(id, kFindWriteScope | kFindLookOnly))
                    RunArmyArtifactProcs(*live, ArtifactRun::kAutocalcEnd);

    // The fallen champions' brains learn who killed them, and the players' histories get the
    // battle, its killed leaders, a broken treaty and the kills promised.
    if (AlarmSystem* alarms = AlarmsOf(&game)) {
        alarms->RecordChampionDeaths(*Fixed(game, -6), d_owner, Fixed(game, kDefenderArmyId));
        alarms->RecordChampionDeaths(*Fixed(game, -7), a_owner, Fixed(game, kAttackerArmyId));
    }
    CombatOutcomeFacts facts;
    facts.attacker = a_owner;
    facts.defender = d_owner;
    facts.attacker_value = s.barter_value[0];
    facts.defender_value = s.barter_value[1];
    facts.attacker_has_units = UnitsOf(Fixed(game, kAttackerArmyId)) > 0;
    facts.defender_has_units = UnitsOf(Fixed(game, kDefenderArmyId)) > 0;
    facts.attacker_leader_died = s.lost_leader[0] != 0;
    facts.defender_leader_died = s.lost_leader[1] != 0;
    facts.lost_attacker = UnitsOf(Fixed(game, -6)) + UnitsOf(Fixed(game, -10));
    facts.lost_defender = UnitsOf(Fixed(game, -7)) + UnitsOf(Fixed(game, -11));
    facts.defender_location = d_location;
    facts.attacker_army = attacker_id;
    facts.defender_army = defender_id;
    facts.site = container_id;
    RecordCombatOutcome(game, facts);
    // The turn does not end in the tick of a battle's outcome.
    game.ActionThisTick = 1;

    StepAsideRetreatedArmies(map);

    bool leader_hook_ran = false;
    if (App* app = game.app()) {
        for (int side = 0; side < 2; ++side) {
            if (!s.lost_leader[static_cast<size_t>(side)]) continue;
            const ScriptObject hook = app->UserProcTable[kUserProcLeaderDeath];
            if (!hook.is_null()) leader_hook_ran = true;
            PushAndRun(game, hook, {side == 0 ? a_owner : d_owner});
            if (Quitting(game)) return 0;
        }
    }
    if (leader_hook_ran && game.GameOver == 2) {
        game.GameOver = 0;
        return 1;
    }
    if (leader_hook_ran && game.GameOver == 1) return 1;

    // What the place or building fought over makes of the result.
    auto site = [&](SiteProc p) { return game.CombatSite.values[static_cast<size_t>(p)]; };
    const int32_t atk_units = UnitsOf(Fixed(game, kAttackerArmyId));
    const int32_t def_units = UnitsOf(Fixed(game, kDefenderArmyId));
    const int32_t retreated_a = UnitsOf(Fixed(game, -8)), retreated_d = UnitsOf(Fixed(game, -9));
    const int32_t killed_d = UnitsOf(Fixed(game, -7)), captured_d = UnitsOf(Fixed(game, -11));
    const bool defenders_only_retreated = retreated_d > 0 && killed_d == 0 && captured_d == 0;
    // The attacker's survivors move into the container they took: ATTACKER_ARMY is then the
    // container's army, and no defender survives.
    auto take = [&](Sprite* taken) {
        if (survivors[0] && !(survivors[0]->flags & kArmyContainerBits) && survivors[0]->EnterContainer(*taken, true))
            survivors[0] = game.FindArmy(taken->id, kFindWriteScope);
        if (Army* now = game.FindArmy(taken->id, kFindWriteScope)) {
            ShareInto(*Fixed(game, kAttackerArmyId), *now);
            game.AttackerArmySpriteId = now->id;
        }
        game.DefenderArmySpriteId = -1;
        RefreshSnapshot(game, *Fixed(game, kAttackerArmyId));
    };
    if (container && container->type == kSpriteTree) {
        s.outcome = kOutcomePlace;
        Tree* place = static_cast<Tree*>(container);
        // Another level of the place that nobody has conquered yet keeps the place open.
        bool other_level = false;
        for (size_t i = 0; i < game.LevelIds.size(); ++i)
            if (game.LevelIds[i] != -1 && game.LevelIds[i] != game.CombatSite.procedure_id && !(game.LevelStatus[i] & 1))
                other_level = true;
        const bool attacker_stands = atk_units > 0 || survivors[0];
        if (def_units + captured_d + killed_d + retreated_d == 0) {
            RunChecked(game, site(kSiteF), 0);
        } else if (def_units == 0 && attacker_stands && !other_level) {
            if (place->IsConquered()) {
                const ScriptObject hook = game.TerrainSpriteHooks[kTreeHookChangeOwnership];
                PushAndRun(game, hook, {Fixed(game, kAttackerArmyId)->id, place->id});
                place->owner = a_owner;
            } else {
                place->flags |= kTreeConquered;
                for (int16_t& status : game.LevelStatus) status = static_cast<int16_t>(status | 1);
                for (DungeonLevel& level : place->levels) {
                    level.flags |= 1;
                    level.army.reset();
                }
                place->owner = a_owner;
                RunChecked(game, site(defenders_only_retreated ? kSiteE : kSiteA), 0);
            }
            take(place);
        } else if (!place->IsConquered()) {
            const bool retreated_attackers = retreated_a > 0;
            SiteProc p;
            if (!s.result_flag)
                p = atk_units > 0 || def_units > 0 || retreated_attackers ? kSiteF : kSiteD;
            else if (atk_units == 0 && def_units == 0)
                p = retreated_attackers ? kSiteF : kSiteD;
            else if (retreated_attackers)
                p = kSiteC;
            else if (defenders_only_retreated)
                p = kSiteE;
            else
                p = atk_units > 0 && def_units == 0 ? kSiteA : kSiteB;
            RunChecked(game, site(p), 0);
        }
    } else if (container && container->type == kSpriteBuilding) {
        s.outcome = kOutcomeBuilding;
        auto* b = static_cast<Building*>(container);
        const bool held = b->garrison != nullptr;
        if (held) ShareInto(*Fixed(game, kDefenderArmyId), *b->garrison);
        PushAndRun(game, site(held ? kSiteB : kSiteA), {Fixed(game, kAttackerArmyId)->id, b->id});
        if (!held) take(b);
    } else {
        s.outcome = container && container->type == kSpriteCity ? kOutcomeCity : kOutcomeOpenField;
    }

    if (App* app = game.app()) {
        if (automatic || s.result_flag) RunChecked(game, app->UserProcTable[kUserProcEndCombat], 0);
        if (a_owner == LocalPlayer(game)) RunChecked(game, game.InterfaceCallbackSlots[kLeaveCombatCallback], 0);
    }

    // The local selection follows its army to the side's survivors, or those who retreated.
    if (selected >= 0 && game.app()) {
        const bool own_attacker = a_owner == LocalPlayer(game);
        Army* kept = Fixed(game, own_attacker ? kAttackerArmyId : kDefenderArmyId);
        Army* fled = Fixed(game, own_attacker ? -8 : -9);
        const int32_t replacement = kept->unit_count > 0 ? kept->id : fled->unit_count > 0 ? fled->id : -1;
        App& app = *game.app();
        app.Rules().ReplaceArmy(app, app.LocalSelection(), selected, replacement);
    }

    auto line = [&](const char* label, int32_t a_id, int32_t d_id) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s atk units=%2d id=%3d, def units=%2d id=%3d\r\n", label,
                      UnitsOf(Fixed(game, a_id)), Fixed(game, a_id)->id, UnitsOf(Fixed(game, d_id)), Fixed(game, d_id)->id);
        return std::string(buf);
    };
    char head[96];
    std::snprintf(head, sizeof head, "Combat outcome: turn %d player %d vs %d\r\n", game.Turn, a_owner, d_owner);
    const std::string text = head + line("Survivors:", -4, -5) + line("Dead:     ", -6, -7) +
                             line("Retreated:", -8, -9) + line("Prisoner: ", -10, -11);
    std::snprintf(s.outcome_text.data(), s.outcome_text.size(), "%s", text.c_str());

    for (const int32_t p : {a_owner, d_owner})
        if (Player* player = game.GetPlayer(p)) {
            int32_t army = -1, unit = -1;
            FindLeader(game, *player, &army, &unit);
        }
    if (game.computer_players()) game.computer_players()->FireTickAlarms(game.TickCounter, kTickAlarmReturnToWorld);

    Tree* place = container && container->type == kSpriteTree ? static_cast<Tree*>(container) : nullptr;
    if (place && automatic && game.DefenderArmySpriteId < 0 && UnitsOf(Fixed(game, kDefenderArmyId)) == 0) {
        const int32_t level = game.CombatSite.current_level;
        if (level >= 0 && static_cast<size_t>(level) < place->levels.size())
            place->levels[static_cast<size_t>(level)].flags |= kLevelConquered;
        else
            place->flags |= kTreeMultiLevel;
    }
    if (place && end) RebuildPlaceLevels(game, *place, *end, a_owner);

    if (end) {
        if (Player* pa = game.GetPlayer(a_owner)) pa->AddResourceDeltas(end->attacker_spoils.data());
        if (Player* pd = game.GetPlayer(d_owner)) pd->AddResourceDeltas(end->defender_spoils.data());
    }
    return 1;
}

}  // namespace qorse
