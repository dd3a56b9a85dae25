// The battle scripts' eyes on the battlefield: enumerations of armies, own armies picked by
// speed, cost or strength, enemies and targets, the strength of the two sides and the state
// of single armies. They read the world without changing it (apart from refreshing stale
// unit ratings). Every scan visits the map's armies in ascending sprite id.

#include <cstdint>
#include <limits>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "combat/combat_ai.h"
#include "combat/orders.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Passed to SumAiRatings when an army's strength is summed.
constexpr uint32_t kAllUnits = 0xffffffffu;
// Exclusive upper bound in Slowest and also in Cheapest, where it limits a barter sum: 999998 is
// still accepted, 999999 is not.
constexpr int32_t kNoSpeed = 999999;

// Takes the top operand whatever its type. On an empty stack Pop is still called, so the
// interpreter meets the underflow itself; `o` stays untouched and the caller must return on false.
bool PopAny(Interpreter& in, ScriptObject* o) {
    if (in.Count() < 1) {
        in.Pop();
        return false;
    }
    *o = in.Pop();
    return true;
}

// Player numbers run from 0 to 15, so the -1 that CurrentPlayer gives without a tactical AI is
// refused here.
bool ValidPlayer(int32_t p) { return p >= 0 && p < 16; }

int32_t CurrentPlayer(Interpreter& in) {
    TacticalAI* ai = TacticalAIOf(in);
    return ai ? ai->current_player : -1;
}

// Bundles the world and map lookups of one operator call. Both pointers may be null, so operators
// test ok() before they use `map` directly; Next and Find cope with a null map themselves.
struct Field {
    World* world = nullptr;
    Map* map = nullptr;
    // `map` is initialised from `world`, which works because `world` is declared first; swapping
    // the two members would read an unset pointer.
    explicit Field(Interpreter& in) : world(WorldOf(in)), map(world ? &world->map() : nullptr) {}
    bool ok() const { return map != nullptr; }
    // `after` is exclusive: -1 starts a scan, and a negative result ends it.
    int32_t Next(int32_t after) const { return map ? map->sprites.NextIdOfType(after, kSpriteArmy) : -1; }
    // The type test comes before the cast, since an id may belong to a sprite that is not an army.
    // Negative ids and unknown sprites give null.
    Army* Find(int32_t id) const {
        Sprite* s = map && id >= 0 ? map->sprites.GetSprite(id) : nullptr;
        return s && s->type == kSpriteArmy ? static_cast<Army*>(s) : nullptr;
    }
    // Every army of the map, in id order; the next one is found before the visitor runs.
    template <class F>
    void ForEach(F&& visit) const {
        // A `return` inside a visitor ends the visit of that army, not the scan. Searches that
        // want the first match therefore have to ignore later armies themselves.
        for (int32_t id = Next(-1); id >= 0; id = Next(id))
            if (Army* a = Find(id)) visit(*a);
    }
    // Null when there is no world, no tactical AI or no combat AI for that player; callers have to
    // test it.
    CombatAI* AIOf(int32_t player) const {
        TacticalAI* ai = world ? TacticalAIOf(*world) : nullptr;
        return ai ? ai->Of(player) : nullptr;
    }
    // Reads the world unchecked, so ok() must hold first. Any player other than the first
    // combatant, -1 included, gets the first combatant as opponent.
    int32_t Opponent(int32_t player) const {
        const GameState& state = world->state();
        return player == state.CombatantPlayers[0] ? state.CombatantPlayers[1] : state.CombatantPlayers[0];
    }
};

bool InPlay(const Army& a) { return !a.IsOutOfPlay(); }
bool InPlayNoGate(const Army& a) { return !a.IsOutOfPlay() && !a.IsGate(); }

// Free: holds no play slot of its owner's play (armies missing from the list are free).
bool IsFree(const Field& f, const Army& a) {
    // `slot` stays -1 when the owner has no combat AI, so armies of such a player count as free.
    CombatAI* c = f.AIOf(a.owner);
    int32_t slot = -1;
    if (c) c->PlaySlotOfArmy(a.id, &slot);
    return slot == -1;
}

// May be null, so the result needs a test before use.
const Unit* Lead(const Army& a) { return a.UnitAt(a.CurrentUnit()); }

// -1 stands for an army without a lead unit, which keeps it apart from champion type 0.
int32_t ChampionTypeOf(const Army& a) {
    const Unit* u = Lead(a);
    return u ? u->GetChampionType(a.Types()) : -1;
}

// Runs the procedure on every id, stopping at `exit`. The ids are taken before the first
// run, so that a procedure may remove armies; removed ones are skipped.
void Enumerate(Interpreter& in, const Field& f, const std::vector<int32_t>& ids, ScriptObject proc) {
    for (const int32_t id : ids) {
        // Only existence is checked again: an army that an earlier run put out of play, but whose
        // sprite remains, is still passed to the procedure.
        if (!f.Find(id)) continue;
        in.PushInt(id);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

// Stores ids rather than Army pointers, because a pointer could dangle once a script procedure
// removes an army. The ids come out ascending, as ForEach visits them.
template <class Pred>
std::vector<int32_t> Collect(const Field& f, Pred&& keep) {
    std::vector<int32_t> ids;
    f.ForEach([&](Army& a) {
        if (keep(a)) ids.push_back(a.id);
    });
    return ids;
}

// ---- enumerations ----

// x y radius procedure ->
void op_enumarmiesinradius(Interpreter& in) {
    ScriptObject proc;
    int32_t x, y, radius;
    // The procedure lies on top of the stack, so it has to come off before the three numbers.
    if (!PopAny(in, &proc) || !PopInts(in, x, y, radius)) return;
    Field f(in);
    if (!f.ok()) return;
    const int32_t cell = f.map->LocationIndex(x, y);
    // The radius is inclusive: with radius 3 an army at distance 3 is listed and one at distance 4
    // is not. Gates are left out.
    Enumerate(in, f, Collect(f, [&](const Army& a) {
                  return InPlayNoGate(a) && f.map->Distance(cell, a.location) <= radius;
              }), proc);
}

// Shared body of the player enumerations. With `only_not_in_play` an army must be listed by the
// player's combat AI and hold no slot, which is stricter than IsFree, where unlisted armies pass
// too. Without a combat AI that variant lists nothing.
void EnumPlayer(Interpreter& in, int32_t player, ScriptObject proc, bool only_not_in_play) {
    Field f(in);
    if (!f.ok() || !ValidPlayer(player)) return;
    CombatAI* c = f.AIOf(player);
    Enumerate(in, f, Collect(f, [&](const Army& a) {
                  return a.owner == player && InPlayNoGate(a) && (!only_not_in_play || (c && c->IsListedWithoutSlot(a.id)));
              }), proc);
}

template <bool NotInPlay>
void op_enumplayerarmies(Interpreter& in) {
    ScriptObject proc;
    int32_t player;
    if (!PopAny(in, &proc) || !in.PopInt(&player)) return;
    EnumPlayer(in, player, proc, NotInPlay);
}

void op_enumarmiesnotuseinplay(Interpreter& in) {
    ScriptObject proc;
    if (!PopAny(in, &proc)) return;
    // Without a tactical AI the player is -1, which EnumPlayer refuses, so the procedure never
    // runs.
    EnumPlayer(in, CurrentPlayer(in), proc, true);
}

// ---- enemies and targets ----

int32_t NearestEnemyArmy(const Field& f, int32_t id) {
    const Army* army = f.Find(id);
    if (!army || army->IsOutOfPlay()) return -1;
    int32_t best = -1;
    int64_t best_d = std::numeric_limits<int64_t>::max();
    f.ForEach([&](Army& b) {
        // Sight is judged from this one army, whereas NearestEnemyToLocation asks what the whole
        // player can see.
        if (b.owner == army->owner || !InPlay(b) || !CanSeeArmy(*army, b)) return;
        const int64_t d = f.map->DistanceSquared(army->location, b.location);
        // Squared distances rank like plain ones. The strict comparison keeps the earlier army on
        // a tie: with ids 4 and 9 both at 25, the answer is 4.
        if (d < best_d) {
            best_d = d;
            best = b.id;
        }
    });
    return best;
}

// Nearest enemy visible to `player`, leaving out the `n` ids in `skip`; `skip` may be null only
// when `n` is 0. Ties go to the lower id, and -1 means no enemy qualified.
int32_t NearestEnemyToLocation(const Field& f, int32_t player, int32_t location, const int32_t* skip, int n) {
    int32_t best = -1;
    int64_t best_d = std::numeric_limits<int64_t>::max();
    f.ForEach([&](Army& b) {
        if (b.owner == player || !InPlay(b) || !IsVisibleToPlayer(b, player)) return;
        for (int i = 0; i < n; ++i)
            if (skip[i] == b.id) return;
        const int64_t d = f.map->DistanceSquared(location, b.location);
        if (d < best_d) {
            best_d = d;
            best = b.id;
        }
    });
    return best;
}

void op_getnearestenemy(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Field f(in);
    in.PushInt(f.ok() ? NearestEnemyArmy(f, id) : -1);
}

void op_getnearestenemyatloc(Interpreter& in) {
    int32_t location;
    if (!in.PopInt(&location)) return;
    Field f(in);
    in.PushInt(f.ok() ? NearestEnemyToLocation(f, CurrentPlayer(in), location, nullptr, 0) : -1);
}

// The three ids are ruled out completely, unlike in op_gettarget, where they can still be returned
// as a fallback. Pass -1 for an unused place, as no army has a negative id.
void op_getnearestenemyatlocchecktargets(Interpreter& in) {
    int32_t location, ids[3];
    if (!PopInts(in, location, ids[0], ids[1], ids[2])) return;
    Field f(in);
    in.PushInt(f.ok() ? NearestEnemyToLocation(f, CurrentPlayer(in), location, ids, 3) : -1);
}

// army limit id1 id2 id3 -> id: the preferred and the excluded candidates lower one bound.
template <bool Missile>
void op_gettarget(Interpreter& in) {
    int32_t limit, ids[3];
    if (!PopInts(in, limit, ids[0], ids[1], ids[2])) return;
    Army* army = PopArmy(in);
    if (!army) return;
    Field f(in);
    // The shared bound makes visiting order matter. With limit 10, an excluded army at distance 4
    // visited first lowers the bound to 4, so another at 6 is rejected and the excluded one is
    // returned. Visited the other way round, both are recorded and the one at 6 wins.
    int32_t preferred = -1, fallback = -1, bound = limit;
    if (f.ok())
        f.ForEach([&](Army& b) {
            if (b.owner == army->owner || !InPlay(b) || !IsVisibleToPlayer(b, army->owner)) return;
            const Unit* lead = Lead(b);
            // A missile target needs a missile lead unit; a champion target needs a lead unit with
            // a champion record.
            const bool fits = Missile ? b.IsLeadUnitMissile() : lead && lead->HasChampionRecord();
            if (!fits) return;
            const int32_t d = f.map->Distance(army->location, b.location);
            // The limit is exclusive: an army exactly at `limit` does not qualify.
            if (d >= bound) return;
            bound = d;
            if (b.id != ids[0] && b.id != ids[1] && b.id != ids[2])
                preferred = b.id;
            else
                fallback = b.id;
        });
    // A preferred candidate wins even if the fallback is nearer; with neither, the result is -1.
    in.PushInt(preferred >= 0 ? preferred : fallback);
}

// ---- own armies ----

void op_findarmy(Interpreter& in) {
    int32_t player, unit_type;
    if (!PopInts(in, player, unit_type)) return;
    Field f(in);
    int32_t found = -1;
    if (f.ok() && ValidPlayer(player))
        f.ForEach([&](Army& a) {
            // Once something is found, the remaining armies fall through here, so the lowest
            // matching id is kept.
            if (found >= 0 || a.owner != player || !InPlay(a)) return;
            // Any unit of the army may match, not just the lead unit.
            for (int32_t i = 0; i < a.unit_count; ++i)
                if (a.units[static_cast<size_t>(i)].type == unit_type) {
                    found = a.id;
                    return;
                }
        });
    in.PushInt(found);
}

void op_findarmywithchampiontype(Interpreter& in) {
    int32_t player, champion_type;
    if (!PopInts(in, player, champion_type)) return;
    Field f(in);
    int32_t found = -1;
    if (f.ok() && ValidPlayer(player))
        f.ForEach([&](Army& a) {
            // `found < 0` keeps the first match, the one with the lowest id.
            if (found < 0 && a.owner == player && ChampionTypeOf(a) == champion_type) found = a.id;
        });
    in.PushInt(found);
}

// The first army of the player, in play and passing `keep`, with the best value: `better`
// compares a value with the best so far; values must pass `accept`.
template <class Value, class Accept, class Better>
int32_t PickArmy(const Field& f, int32_t player, bool free_only, Value&& value, Accept&& accept, Better&& better) {
    // An unusable field or player gives -1, the same answer as when no army qualifies.
    if (!f.ok() || !ValidPlayer(player)) return -1;
    int32_t best = -1;
    int64_t best_value = 0;
    f.ForEach([&](Army& a) {
        if (a.owner != player || !InPlay(a) || (free_only && !IsFree(f, a))) return;
        const int64_t v = value(a);
        if (!accept(v)) return;
        // The first accepted army is taken without comparing, so the initial 0 in `best_value`
        // never competes. For Cheapest, values 40, 25, 25 on ids 3, 7, 9 give 7, because an equal
        // value does not replace the best.
        if (best < 0 || better(v, best_value)) {
            best = a.id;
            best_value = v;
        }
    });
    return best;
}

// Lowest barter sum among the player's free armies.
int32_t Cheapest(const Field& f, int32_t player) {
    return PickArmy(f, player, true, [](Army& a) { return a.SumBarterValues(); },
                    [](int64_t v) { return v < kNoSpeed; }, [](int64_t v, int64_t b) { return v < b; });
}
// Armies whose speed is 0 or less are refused, so -1 can also mean that no free army is able to
// move.
int32_t Fastest(const Field& f, int32_t player) {
    return PickArmy(f, player, true, [](Army& a) { return a.GetMoveSpeedPercent(); },
                    [](int64_t v) { return v > 0; }, [](int64_t v, int64_t b) { return v > b; });
}
// There is no lower limit here, unlike in Fastest: an army with speed 0 can be the answer.
int32_t Slowest(const Field& f, int32_t player) {
    return PickArmy(f, player, true, [](Army& a) { return a.GetMoveSpeedPercent(); },
                    [](int64_t v) { return v < kNoSpeed; }, [](int64_t v, int64_t b) { return v < b; });
}
// Strength here means average health, not the AI rating that Strength() sums. Armies holding a
// play slot take part too.
int32_t Strongest(const Field& f, int32_t player) {
    return PickArmy(f, player, false, [](Army& a) { return a.GetAverageHealth(); },
                    [](int64_t) { return true; }, [](int64_t v, int64_t b) { return v > b; });
}

// The picker is a template argument, so every instance is a plain function that fits the operator
// table.
template <int32_t (*Pick)(const Field&, int32_t)>
void op_pickplayer(Interpreter& in) {
    int32_t player;
    if (!in.PopInt(&player)) return;
    in.PushInt(Pick(Field(in), player));
}

template <int32_t (*Pick)(const Field&, int32_t)>
void op_pickmine(Interpreter& in) {
    in.PushInt(Pick(Field(in), CurrentPlayer(in)));
}

// A `viewer` of -1 turns the visibility test off; otherwise only armies that player can see count.
// On equal range the lower id stays.
int32_t LongestMissile(const Field& f, int32_t player, int32_t viewer) {
    if (!f.ok() || !ValidPlayer(player)) return -1;
    int32_t best = -1, best_range = 0;
    f.ForEach([&](Army& a) {
        if (a.owner != player || !InPlay(a) || !a.IsLeadUnitMissile()) return;
        if (viewer != -1 && !IsVisibleToPlayer(a, viewer)) return;
        const int32_t r = a.GetLeadMissileRange();
        if (best < 0 || r > best_range) {
            best = a.id;
            best_range = r;
        }
    });
    return best;
}

void op_playerlongestmissilearmy(Interpreter& in) {
    int32_t player, viewer;
    if (!PopInts(in, player, viewer)) return;
    in.PushInt(LongestMissile(Field(in), player, viewer));
}

void op_longestmissilearmy(Interpreter& in) { in.PushInt(LongestMissile(Field(in), CurrentPlayer(in), -1)); }

// ---- speeds, counts and strengths ----

void op_armyspeed(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    // The temporary Field dies at the end of this statement, but the army belongs to the map, so
    // the pointer stays usable.
    const Army* a = Field(in).Find(id);
    in.PushInt(a && InPlay(*a) ? a->GetMoveSpeedPercent() : 0);
}

// Gates in play are included. The division drops the fraction: speeds 100, 75 and 75 sum to 250
// and average 83. With no armies the result is 0 rather than a division by zero.
int32_t AverageSpeed(const Field& f, int32_t player) {
    if (!f.ok() || !ValidPlayer(player)) return 0;
    int64_t sum = 0, n = 0;
    f.ForEach([&](Army& a) {
        if (a.owner != player || !InPlay(a)) return;
        sum += a.GetMoveSpeedPercent();
        ++n;
    });
    return n ? static_cast<int32_t>(sum / n) : 0;
}

void op_playertarmiesaveragespeed(Interpreter& in) {
    int32_t player;
    if (!in.PopInt(&player)) return;
    in.PushInt(AverageSpeed(Field(in), player));
}

void op_armiesaveragespeed(Interpreter& in) { in.PushInt(AverageSpeed(Field(in), CurrentPlayer(in))); }

void op_playernumarmies(Interpreter& in) {
    int32_t player;
    if (!in.PopInt(&player)) return;
    Field f(in);
    int32_t n = 0;
    // The comparison adds 1 or 0 per army; gates in play are counted.
    if (f.ok()) f.ForEach([&](Army& a) { n += a.owner == player && InPlay(a); });
    in.PushInt(n);
}

void op_playercenterlocarmies(Interpreter& in) {
    int32_t player;
    if (!in.PopInt(&player)) return;
    World* w = WorldOf(in);
    in.PushInt(w && ValidPlayer(player) ? GetPlayerArmiesCenter(w->game(), player, -1) : -1);
}

// Summed in 64 bits so that op_armiesstrength can multiply the totals without squeezing them into
// 32 bits first.
int64_t Strength(const Field& f, int32_t player, bool gates) {
    int64_t sum = 0;
    if (!f.ok()) return 0;
    f.ForEach([&](Army& a) {
        if (a.owner != player || !InPlay(a) || (!gates && a.IsGate())) return;
        sum += a.SumAiRatings(kAllUnits);
    });
    return sum;
}

void op_playerarmiesstrength(Interpreter& in) {
    int32_t player;
    if (!in.PopInt(&player)) return;
    // Gates count towards this figure, while op_armiesstrength leaves them out, so the two are not
    // directly comparable.
    in.PushInt(static_cast<int32_t>(Strength(Field(in), player, true)));
}

template <bool Greater>
void op_armiesstrength(Interpreter& in) {
    int32_t factor;
    if (!in.PopInt(&factor)) return;
    Field f(in);
    if (!f.ok()) {
        in.PushBool(false);
        return;
    }
    const int32_t me = CurrentPlayer(in);
    const int64_t mine = Strength(f, me, false), theirs = Strength(f, f.Opponent(me), false);
    // The factor scales the side that must be exceeded, and equality counts. With factor 2, mine
    // 900 and theirs 400, "greater" tests 900 >= 800 and is true; "less" tests 400 >= 1800 and is
    // false. At factor 1 with equal sides both are true.
    in.PushBool(Greater ? mine >= factor * theirs : theirs >= factor * mine);
}

// ---- single armies ----

void op_isarmydamagingtarget(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    const Army* a = Field(in).Find(id);
    // An unknown army gives false.
    in.PushBool(a && (a->order.marks & kMarkDamaged));
}

void op_isarmybeingattacked(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    World* w = WorldOf(in);
    in.PushBool(w && IsArmyBeingAttacked(*w, id));
}

void op_getnumattackers(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Field f(in);
    const Army* a = f.Find(id);
    // Pushes a bool telling whether another army attacks this one, not a number of attackers. A
    // found army implies a map and hence a world, so the dereference is covered by the first test.
    in.PushBool(a && InPlay(*a) && IsAttackedByAnother(*f.world, *a));
}

void op_isarmydead(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    const Army* a = Field(in).Find(id);
    // An id that no longer finds an army counts as dead, so scripts may ask about armies already
    // removed.
    in.PushBool(!a || a->IsOutOfPlay());
}

// Tests a flag on an army that still exists; if PopArmy yields none, nothing is pushed, unlike
// op_isarmydead, which answers true for a missing one.
template <uint32_t Flag>
void op_isarmyflag(Interpreter& in) {
    if (Army* a = PopArmy(in)) in.PushBool((a->flags & Flag) != 0);
}

void op_isonlywizardleft(Interpreter& in) {
    Field f(in);
    const int32_t me = CurrentPlayer(in);
    int32_t n = 0;
    // The result is an int: how many of the current player's non-gate armies in play have a lead
    // unit of champion type 0. Armies without a lead unit yield -1 and stay out.
    if (f.ok()) f.ForEach([&](Army& a) { n += a.owner == me && InPlayNoGate(a) && ChampionTypeOf(a) == 0; });
    in.PushInt(n);
}

void op_can_flank_attack(Interpreter& in) {
    Field f(in);
    const int32_t me = CurrentPlayer(in);
    // This average includes gates, although the counting below leaves them out.
    const int32_t average = AverageSpeed(f, me);
    int32_t n = 0, fast = 0;
    if (f.ok() && ValidPlayer(me))
        f.ForEach([&](Army& a) {
            if (a.owner != me || !InPlayNoGate(a)) return;
            ++n;
            fast += a.GetMoveSpeedPercent() > average;
        });
    // Needs at least six armies, more than 25 percent of them faster than average. Of 8 armies, 2
    // fast ones give 25 and fail, 3 give 37 and pass. Testing `n > 5` first also prevents a
    // division by zero.
    in.PushBool(n > 5 && fast * 100 / n > 25);
}

// flag1 ... flagn n -> bits
void op_getunitflag(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    int32_t bits = 0;
    // Flags 1, 4 and 4 with n = 3 combine to 5; repeats and order make no difference. A count of 0
    // or less takes no flags and pushes 0.
    for (int32_t i = 0; i < n; ++i) {
        int32_t v;
        // A failed pop leaves without a result; the flags taken so far are already off the stack.
        if (!in.PopInt(&v)) return;
        bits |= v;
    }
    in.PushInt(bits);
}

// Binds script names to handlers. Template instances let pairs of names share one body, so a
// change to such a body affects each name bound to it.
constexpr OperatorEntry kCombatQueryOperators[] = {
    {"enumarmiesinradius", op_enumarmiesinradius},
    {"enumplayerarmies", op_enumplayerarmies<false>},
    {"enumplayerarmiesnotuseinplay", op_enumplayerarmies<true>},
    {"enumarmiesnotuseinplay", op_enumarmiesnotuseinplay},
    {"getnearestenemy", op_getnearestenemy},
    {"getnearestenemyatloc", op_getnearestenemyatloc},
    {"getnearestenemyatlocchecktargets", op_getnearestenemyatlocchecktargets},
    {"getchampiontarget", op_gettarget<false>},
    {"getmissiletarget", op_gettarget<true>},
    {"findarmy", op_findarmy},
    {"findarmywithchampiontype", op_findarmywithchampiontype},
    {"cheapestarmy", op_pickplayer<Cheapest>},
    {"mycheapestarmy", op_pickmine<Cheapest>},
    {"fastestarmy", op_pickplayer<Fastest>},
    {"myfastestarmy", op_pickmine<Fastest>},
    {"myslowestarmy", op_pickmine<Slowest>},
    {"strongestarmy", op_pickplayer<Strongest>},
    {"playerlongestmissilearmy", op_playerlongestmissilearmy},
    {"longestmissilearmy", op_longestmissilearmy},
    {"armyspeed", op_armyspeed},
    {"playertarmiesaveragespeed", op_playertarmiesaveragespeed},
    {"armiesaveragespeed", op_armiesaveragespeed},
    {"playernumarmies", op_playernumarmies},
    {"playercenterlocarmies", op_playercenterlocarmies},
    {"playerarmiesstrength", op_playerarmiesstrength},
    {"armiesstrengthgreaterthan", op_armiesstrength<true>},
    {"armiesstrengthlessthan", op_armiesstrength<false>},
    {"isarmydamagingtarget?", op_isarmydamagingtarget},
    {"isarmybeingattacked?", op_isarmybeingattacked},
    {"getnumattackers", op_getnumattackers},
    {"isarmydead?", op_isarmydead},
    {"isarmytrulydead?", op_isarmyflag<kArmyDeath>},
    {"isarmyretreated?", op_isarmyflag<kArmyRetreated>},
    {"isonlywizardleft?", op_isonlywizardleft},
    {"can_flank_attack?", op_can_flank_attack},
    {"getunitflag", op_getunitflag},
};

}  // namespace

// The span refers to the static table and owns nothing; it stays valid for the whole run.
std::span<const OperatorEntry> CombatQueryOperators() { return kCombatQueryOperators; }

}  // namespace qorse
