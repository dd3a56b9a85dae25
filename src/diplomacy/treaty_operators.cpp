// Treaties, diplomatic levels, attitudes and promises, and the record of a battle's outcome.

#include <iterator>
#include <vector>

#include "app/app.h"
#include "diplomacy/diplomacy_operators.h"
#include "game/game.h"
#include "game/game_core_operators.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// The promise kind CountKills searches for. It has to equal the kind number scripts hand to
// addpromise for a kill promise, since FindPromise matches on kind and target.
constexpr int32_t kPromiseKills = 5;

// History types and combat results.
constexpr int32_t kHistAttacked = 0, kHistDefended = 1, kHistBrokeTreaty = 6, kHistKeptPromise = 5,
                  kHistKilledLeader = 8;
// A result is told from the side of the player whose event holds it. The winner's event stores a
// plain 0, so 0 must stay free here.
constexpr int32_t kHistLost = 1, kHistTied = 2, kHistAllDied = 3;

bool ValidPlayer(int32_t p) { return p >= 0 && p < kPlayerCount; }

// me's record about you; "NAME - no 'me' player" / "... 'you' player" otherwise.
PlayerRelation* PopRelation(Interpreter& in, const char* name, int32_t* me_out = nullptr, int32_t* you_out = nullptr) {
    int32_t you = 0, me = 0;
    // Operands come off in reverse, so a script pushes me first and you second. Anything an
    // operator takes besides these two lies above them and has to be popped before this call.
    if (!in.PopInt(&you) || !in.PopInt(&me)) return nullptr;
    if (!ValidPlayer(me)) {
        in.RaiseErrorF("%s - no 'me' player", name);
        return nullptr;
    }
    if (!ValidPlayer(you)) {
        in.RaiseErrorF("%s - no 'you' player", name);
        return nullptr;
    }
    // A non-null return means the game exists, which is why callers use *GameOf(in) afterwards
    // without a test. The out parameters are written only past this point and keep the caller's
    // values on failure.
    Game* g = GameOf(in);
    if (!g) return nullptr;
    if (me_out) *me_out = me;
    if (you_out) *you_out = you;
    // The pointer leads into the game's own record, so what a caller writes through it takes
    // effect at once.
    return &g->Players[static_cast<size_t>(me)].relations[static_cast<size_t>(you)];
}

// player's record about p2: the player by PopPlayer, p2 "no 'p2' player".
PlayerRelation* PopPlayerAndP2(Interpreter& in, bool* p2_failed) {
    *p2_failed = false;
    int32_t p2 = 0;
    if (!in.PopInt(&p2)) return nullptr;
    // The player is popped before p2 is judged, so a bad p2 still uses up both operands. p2_failed
    // becomes true for that case alone, and a failed pop leaves it false.
    Player* p = PopPlayer(in);
    if (!p) return nullptr;
    if (!ValidPlayer(p2)) {
        in.RaiseError("no 'p2' player");
        *p2_failed = true;
        return nullptr;
    }
    return &p->relations[static_cast<size_t>(p2)];
}

// Stores the pair, kind and target instead of a pointer, because the promise list can grow or be
// cleared between two script operators. A null promise sets promise_me to -1, which CurrentPromise
// reads as none.
void SetCurrentPromise(Game& g, int32_t me, int32_t you, const Promise* p) {
    DiplomaticData& d = g.Diplomacy;
    d.promise_me = p ? me : -1;
    d.promise_you = you;
    d.promise_kind = p ? p->kind : 0;
    d.promise_target = p ? p->target : 0;
}

const Promise* CurrentPromise(Game& g) {
    const DiplomaticData& d = g.Diplomacy;
    if (!ValidPlayer(d.promise_me) || !ValidPlayer(d.promise_you)) return nullptr;
    // Searched anew on each call, so a promise that has left the list since it was made current
    // gives null.
    return g.Players[static_cast<size_t>(d.promise_me)].relations[static_cast<size_t>(d.promise_you)].FindPromise(
        d.promise_kind, d.promise_target);
}

void op_createtreaty(Interpreter& in) {
    int32_t bits = 0;
    if (!in.PopInt(&bits)) return;
    int32_t me = -1, you = -1;
    PlayerRelation* r = PopRelation(in, "createtreaty", &me, &you);
    if (!r) return;
    Game& g = *GameOf(in);
    // Done before the list is emptied, so the stored key doesn't go on naming a promise of this
    // pair. A current promise between two other players is left alone.
    if (g.Diplomacy.promise_me == me && g.Diplomacy.promise_you == you) SetCurrentPromise(g, -1, -1, nullptr);
    r->promises.clear();
    r->me = me;
    r->you = you;
    // The bits replace the old treaty, they are not merged with it. A script that wants to add one
    // bit must read the old value with gettreaty and pass the combined number. Attitude and
    // diplomatic level are untouched.
    r->treaty_bits = bits;
}

void op_gettreaty(Interpreter& in) {
    if (PlayerRelation* r = PopRelation(in, "gettreaty")) in.PushInt(r->treaty_bits);
}

void op_getdiplomaticlevel(Interpreter& in) {
    bool p2_failed = false;
    if (PlayerRelation* r = PopPlayerAndP2(in, &p2_failed)) in.PushInt(r->diplomatic_level);
}

void op_setdiplomaticlevel(Interpreter& in) {
    int32_t level = 0;
    if (!in.PopInt(&level)) return;
    bool p2_failed = false;
    PlayerRelation* r = PopPlayerAndP2(in, &p2_failed);
    if (!r) return;
    r->diplomatic_level = level;
    // The first matching test wins, so the upper bounds are inclusive: 180 gives 50, 181 gives 55,
    // 200 gives 60, 220 gives 65 and 221 gives 70.
    const int32_t floor = level <= 180 ? 50 : level <= 190 ? 55 : level <= 210 ? 60 : level <= 220 ? 65 : 70;
    r->intel.RaiseFirstFive(floor);
}

void op_getattitude(Interpreter& in) {
    bool p2_failed = false;
    PlayerRelation* r = PopPlayerAndP2(in, &p2_failed);
    // A bad p2 raises the error and still leaves -1 on the stack, while a failure to get the
    // player leaves nothing.
    if (r) in.PushInt(r->attitude);
    else if (p2_failed) in.PushInt(-1);
}

void op_setattitude(Interpreter& in) {
    int32_t value = 0;
    if (!in.PopInt(&value)) return;
    bool p2_failed = false;
    if (PlayerRelation* r = PopPlayerAndP2(in, &p2_failed)) r->attitude = value;
}

void op_addpromise(Interpreter& in) {
    int32_t start = 0, amount = 0, target = 0, kind = 0;
    // Seen from the script the order is me, you, kind, target, amount, start.
    if (!in.PopInt(&start) || !in.PopInt(&amount) || !in.PopInt(&target) || !in.PopInt(&kind)) return;
    int32_t me = -1, you = -1;
    PlayerRelation* r = PopRelation(in, "addpromise", &me, &you);
    if (!r) return;
    // The promise becomes the current one, so getpromisedata can read it right after this
    // operator.
    SetCurrentPromise(*GameOf(in), me, you, &r->AddPromise(kind, target, amount, start));
}

void op_findpromise(Interpreter& in) {
    int32_t target = 0, kind = 0;
    if (!in.PopInt(&target) || !in.PopInt(&kind)) return;
    int32_t me = -1, you = -1;
    PlayerRelation* r = PopRelation(in, "addpromise", &me, &you);
    if (!r) return;
    const Promise* p = r->FindPromise(kind, target);
    // Set on a miss too: a failed search clears the current promise, so getpromisedata then
    // reports an error and can't answer from an older find.
    SetCurrentPromise(*GameOf(in), me, you, p);
    in.PushBool(p != nullptr);
}

void op_enumpromises(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t me = -1, you = -1;
    PlayerRelation* r = PopRelation(in, "enumpromises", &me, &you);
    if (!r) return;
    Game& g = *GameOf(in);
    // Walked by kind and target, taken first: the procedure may change the promises.
    std::vector<Promise> keys = r->promises;
    for (const Promise& key : keys) {
        // The copy supplies only the keys, and the live promise is looked up again. One the
        // procedure has removed is skipped, and one it adds during the walk is not visited.
        const Promise* p = r->FindPromise(key.kind, key.target);
        if (!p) continue;
        // Must come before the call, as the procedure reads its promise through getpromisedata.
        // The last promise visited stays current after the loop.
        SetCurrentPromise(g, me, you, p);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) break;
    }
}

void op_getpromisedata(Interpreter& in) {
    int32_t id = 0;
    if (!in.PopInt(&id)) {
        in.RaiseError("getpromisedata - bad args");
        return;
    }
    Game* g = GameOf(in);
    const Promise* p = g ? CurrentPromise(*g) : nullptr;
    if (!p) {
        in.RaiseError("getpromisedata - no current promise");
        in.PushInt(0);
        return;
    }
    // The position in this array is the data_id scripts use: 0 kind, 1 target, 2 amount, 3 start
    // turn, 4 progress. New fields belong at the end, or existing scripts would read the wrong
    // one.
    const int32_t fields[] = {p->kind, p->target, p->amount, p->start_turn, p->progress};
    if (id < 0 || id >= static_cast<int32_t>(std::size(fields))) {
        in.RaiseError("getpromisedata - invalid data_id");
        in.PushInt(0);
        return;
    }
    in.PushInt(fields[id]);
}

void op_currentturn(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->Turn : 0);
}

// The member pointer selects the field at compile time, so one body serves both barter operators.
// The operand is popped even when there is no game to store it in.
template <ScriptObject DiplomaticData::*kProc>
void op_setbartervalueproc(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (Game* g = GameOf(in)) g->Diplomacy.*kProc = proc;
}

constexpr OperatorEntry kTreatyOperators[] = {
    {"createtreaty", op_createtreaty},
    {"gettreaty", op_gettreaty},
    {"getdiplomaticlevel", op_getdiplomaticlevel},
    {"setdiplomaticlevel", op_setdiplomaticlevel},
    {"getattitude", op_getattitude},
    {"setattitude", op_setattitude},
    {"addpromise", op_addpromise},
    {"findpromise", op_findpromise},
    {"enumpromises", op_enumpromises},
    {"getpromisedata", op_getpromisedata},
    {"currentturn", op_currentturn},
    {"setpromisebartervalueproc", op_setbartervalueproc<&DiplomaticData::promise_barter_value_proc>},
    {"settreatybartervalueproc", op_setbartervalueproc<&DiplomaticData::treaty_barter_value_proc>},
};

// The kill promises of `killer` to each player against `victim` advance by the units the
// victim lost; one that reaches its amount is kept.
void CountKills(Game& g, int32_t killer, int32_t victim, int32_t killed, HistoricEvent base) {
    if (killed <= 0) return;
    Player& k = g.Players[static_cast<size_t>(killer)];
    // Here i is the player the promise was made to, not the victim. A killer who promised several
    // players to fight the same victim has the full number credited to each promise.
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        Promise* p = k.relations[static_cast<size_t>(i)].FindPromise(kPromiseKills, victim);
        // Skips promises that start on a later turn and those already fulfilled, so the kept event
        // is recorded once. With amount 10 and progress 8, 5 kills give progress 13, difference 3
        // and total 10; the next battle finds 13 >= 10 and passes on.
        if (!p || p->start_turn > g.Turn || p->progress >= p->amount) continue;
        p->progress = WrapAdd(p->progress, killed);
        if (p->progress < p->amount) continue;
        HistoricEvent e = base;
        e.type = kHistKeptPromise;
        e.who = i;
        e.what = kPromiseKills;
        e.difference = WrapSub(p->progress, p->amount);
        e.total = p->amount;
        k.AddHistoricEvent(e);
    }
}

}  // namespace

// Stores both sides' history first, then runs the brains, then tells the computer players, and
// last handles dead leaders, a broken treaty and kill promises. The brains read
// game.CombatDiplomacy and not f, so that record must be filled before this call.
void RecordCombatOutcome(Game& g, const CombatOutcomeFacts& f) {
    const int32_t a = f.attacker, d = f.defender;
    if (!ValidPlayer(a) || !ValidPlayer(d)) return;
    // What the computer players hear of the battle: who fought whom where, and who won.
    TurnAIEvent e;
    e.attacker = a;
    e.defender = d;
    ComputerPlayersPart* ai = g.computer_players();
    // Captures e by reference, so each call sends whatever e holds at that moment. Later sends
    // change the type and keep the armies, site and winner set earlier.
    auto send = [&] {
        if (!ai) return;
        for (int32_t p = 0; p < kPlayerCount; ++p) ai->HandleTurnAIEvent(p, e);
    };
    HistoricEvent ha, hd;
    ha.type = kHistAttacked;
    ha.who = d;
    hd.type = kHistDefended;
    hd.who = a;
    ha.first_time = ha.last_time = hd.first_time = hd.last_time = g.Turn;
    // The two differences mirror each other while the total is shared: values 300 and 200 give the
    // attacker 100, the defender -100, and both a total of 500.
    ha.difference = WrapSub(f.attacker_value, f.defender_value);
    hd.difference = WrapSub(f.defender_value, f.attacker_value);
    ha.total = hd.total = WrapAdd(f.attacker_value, f.defender_value);
    ha.count = hd.count = 1;
    // With units left on both sides, or on neither, e keeps its default winner and loser.
    if (f.attacker_has_units && f.defender_has_units) {
        ha.what = hd.what = kHistTied;
    } else if (f.attacker_has_units) {
        ha.what = 0;
        hd.what = kHistLost;
        e.winner = a;
        e.loser = d;
    } else if (f.defender_has_units) {
        ha.what = kHistLost;
        hd.what = 0;
        e.winner = d;
        e.loser = a;
    } else {
        ha.what = hd.what = kHistAllDied;
    }
    Player& pa = g.Players[static_cast<size_t>(a)];
    Player& pd = g.Players[static_cast<size_t>(d)];
    pa.AddHistoricEvent(ha);
    pd.AddHistoricEvent(hd);
    World* world = WorldOf(g);
    Sprite* site = world ? world->map().sprites.GetSprite(f.site) : nullptr;
    // A missing world or sprite gives -1, which matches none of the site types and so ends in the
    // army case.
    const int32_t site_type = site ? site->type : -1;
    if (site_type == kSpriteCity) {
        e.type = kTurnAICityAttacked;
        e.city = f.site;
    } else if (site_type == kSpriteBuilding) {
        e.type = kTurnAIBuildingAttacked;
        e.building = f.site;
    } else if (site_type == kSpriteTree) {
        e.type = kTurnAIPlaceAttacked;
        e.terrain_sprite = f.site;
    } else {
        e.type = kTurnAIArmyAttacked;
    }
    e.army = f.attacker_army;
    e.army2 = f.defender_army;
    for (Player& p : g.Players) RunCombatDiplomacyBrain(g, p);
    send();
    if (f.attacker_leader_died) {
        // The credit goes to the defender, so the copy starts from the defender's own event and
        // keeps its opponent, turn and values. The battle result in what is cleared, as it has no
        // meaning for this type.
        HistoricEvent k = hd;
        k.type = kHistKilledLeader;
        k.what = 0;
        pd.AddHistoricEvent(k);
        e.type = kTurnAILeaderKilled;
        e.leader_who_died = a;
        send();
    }
    if (f.defender_leader_died) {
        HistoricEvent k = ha;
        k.type = kHistKilledLeader;
        k.what = 0;
        pa.AddHistoricEvent(k);
        e.type = kTurnAILeaderKilled;
        e.leader_who_died = d;
        send();
    }
    // Where the defender stood decides which promise not to attack was broken.
    int32_t bit = 4;
    const Map* map = g.GetMap();
    if (const Geography* geo = map ? map->geography() : nullptr) {
        const int32_t region = geo->RegionAt(f.defender_location);
        const int32_t owner = region >= 0 && region < geo->RegionCount() ? geo->GetRegion(region).GetOwner() : -1;
        // Bit 1 stands for the defender's own land, 16 for the attacker's and 4 for everything
        // else, which includes unowned regions, a location outside the region range and a game
        // without a map.
        bit = owner == d ? 1 : owner == a ? 16 : 4;
    }
    // Only the attacker's record about the defender is tested, so defending can't break a treaty.
    if (pa.relations[static_cast<size_t>(d)].treaty_bits & bit) {
        HistoricEvent broke = ha;
        broke.type = kHistBrokeTreaty;
        broke.what = bit;
        broke.difference = broke.total = 0;
        pa.AddHistoricEvent(broke);
        e.type = kTurnAITreatyBroken;
        send();
    }
    // The losses cross over: the attacker is credited with what the defender lost, and the other
    // way round.
    CountKills(g, a, d, f.lost_defender, ha);
    CountKills(g, d, a, f.lost_attacker, hd);
}

std::span<const OperatorEntry> TreatyOperators() { return kTreatyOperators; }

}  // namespace qorse
