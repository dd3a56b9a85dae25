// Thieves and stealth: the predicates, the detection rolls and when they are made, and the
// three thief messages. Detection changes replicated state (the hidden-from masks) and draws
// on the game's generator, so every walk here goes in sprite-list order and every roll is
// made on every computer in the same order.

#include "armies/army_stealth.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/game_scripts.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/thief_messages.h"
#include "armies/unit_rules.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "script/object.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/sprite_list.h"
#include "world/world.h"

namespace qorse {

namespace {

// Decides which players can see a stealthy army and carries out the thief messages. The answer
// lives in each army's hidden_from mask, one bit per player: a set bit hides the army, and a
// successful TryDetect lets its caller clear the bit. DetectStealthyArmies rolls for one observer
// against the hidden armies, Redetect rolls for the observers against one stealthy army, and
// UpdateStealthAfterStep runs both after a step. The Send functions only post a message; the state
// changes in the msg_ function that receives it.
constexpr int kProcScrollingNonThief = 23;
constexpr int kProcScrollingThief = 24;
constexpr int kProcThiefDetecting = 28;
constexpr int kProcThiefResolve = 35;
constexpr int32_t kOrderGuardLocation = 13;
constexpr int32_t kMissionSpy = 1;
constexpr int32_t kMissionInterrogate = 3;
constexpr int32_t kMissionTorture = 4;
constexpr int32_t kSpyResult = 4;
constexpr int32_t kReportResult = -2;
constexpr int32_t kUnitTypeSightId = 49;

ScriptObject UserProc(Game& game, int slot) {
    App* app = game.app();
    return app ? app->UserProcTable[static_cast<size_t>(slot)] : ScriptObject{};
}

// Gives 0 both without an app and when the app refuses the message, so the Send functions can hand
// the result straight on.
int Post(Game& game, GameMessage msg) {
    App* app = game.app();
    return app ? app->PostGameMessage(msg) != 0 : 0;
}

bool IsThief(const Army& army, int32_t unit) {
    return army.units[static_cast<size_t>(unit)].GetChampionType(army.Types()) == kChampionKindThief;
}

// Without an interpreter a unit counts as level 1, which keeps the formulas working; SumArmyLevels
// falls back the same way.
int32_t LevelOf(Interpreter* in, Army& army, int32_t unit) {
    return in ? GetUnitLevel(*in, army, army.ScriptId(), unit) : 1;
}

// The percent a hook gives for (v, ratio, distance), or `fallback` without a hook.
int32_t HookPercent(Game& game, int slot, float v, float ratio, float distance, int32_t fallback) {
    const ScriptObject hook = UserProc(game, slot);
    Interpreter* in = ScriptsOf(game);
    if (hook.is_null() || !in) return fallback;
    // The depth before the arguments go on tells a result of the hook from values that were
    // already on the stack.
    const int base = in->Count();
    in->Push(MakeReal(v));
    in->Push(MakeReal(ratio));
    in->Push(MakeReal(distance));
    in->Execute(hook);
    // A hook that runs but leaves nothing gives 0 percent; the fallback stands in only where no
    // hook can run.
    int32_t percent = 0;
    if (in->Count() > base) {
        const ScriptObject r = in->Pop();
        if (!CoerceNumber(r, &percent, nullptr, nullptr)) in->RaiseCode(kErrInvalidType);
    }
    // Whatever else the hook left is dropped, so the stack never ends higher than it began.
    if (in->Count() > base) in->Drop(in->Count() - base);
    return percent;
}

// The unbounded chance of the formulas, cut to an integer percent. Two armies on one cell
// count as one cell apart: the distance only sharpens the chance near the thief.
int32_t FormulaPercent(float v, float k, float ratio, float factor) {
    // Five levels of ordinary units on the map at distance 3 have k 50 and factor 2 + 3/3 = 3;
    // against a ratio of 20 that is 5 * 50 / 20 * 3 = 37.5, cut to 37.
    const double p = static_cast<double>(v) * k / ratio * factor;
    // Casting a double outside the int32 range is undefined, so both ends are clamped first. The
    // negated test also catches a NaN.
    if (!(p < 2147483647.0)) return INT32_MAX;
    return p > -2147483648.0 ? static_cast<int32_t>(p) : INT32_MIN;
}

float DistanceBetween(const Army& a, const Army& b) {
    const Map* map = a.GetMap() ? a.GetMap() : b.GetMap();
    if (!map) return 1.0f;
    // TryDetect divides by this distance, so it is never below 1, and it is 1 when neither army
    // has a map.
    const int32_t d = map->Distance(a.location, b.location);
    return d > 0 ? static_cast<float>(d) : 1.0f;
}

// Every observer of the walk: the armies on the map and those held by buildings and cities.
template <class Visit>
void ForEachObserver(World& world, Visit visit) {
    SpriteList& list = world.map().sprites;
    // The highest id is read again at each step and each sprite is fetched by id, because visit
    // may run a hook script that changes the list.
    for (int32_t id = 0; id <= list.HighestId(); ++id) {
        Sprite* s = list.GetSprite(id);
        if (!s) continue;
        Army* army = nullptr;
        if (s->type == kSpriteArmy) army = world.AsArmy(s);
        else if (s->type == kSpriteBuilding || s->type == kSpriteCity) {
            const SpriteKind* kind = world.kinds().Of(s->type);
            army = kind ? kind->HeldArmy(*s, kFindReadScope | kFindLookOnly, 0) : nullptr;
        }
        // The visitor ends the walk early by returning false; Redetect does so once its army is
        // gone.
        if (army && !visit(*army)) return;
    }
}

Army* MapArmy(Game& game, int32_t id) {
    World* world = WorldOf(game);
    return world ? world->AsArmy(world->FindSprite(id, kSpriteArmy)) : nullptr;
}

// A prisoner is an army with a mask of its own. It has to match its captor's, or a player who
// cannot see the captor could still see the prisoner.
void CopyMaskToPrisoner(Game& game, const Army& army) {
    if (army.prisoner < 0) return;
    if (Army* p = MapArmy(game, army.prisoner)) p->hidden_from = army.hidden_from;
}

}  // namespace

// The flag says how the army moves, hidden_from says who has not found it; the two are kept apart,
// and DetectStealthyArmies goes by the mask alone.
bool IsMovingStealthily(const Army& army) { return (army.flags & kArmyMovingStealthily) != 0; }

// The range test comes before the shift, which is undefined for a negative count or one above 31.
// A player outside the range sees everything, and an owner sees its own army whatever the mask
// says.
bool IsVisibleToPlayer(const Army& army, int32_t player) {
    if (player == army.owner || player < 0 || player > 31) return true;
    return !(army.hidden_from & (1u << player));
}

// Unlike IsVisibleToPlayer this asks the movement flag first, so an army that is not moving
// stealthily is seen even if mask bits are still set.
bool CanSeeArmy(const Army& observer, const Army& other) {
    if (!IsMovingStealthily(other)) return true;
    return observer.owner < 0 || observer.owner > 31 || !(other.hidden_from & (1u << observer.owner));
}

int32_t CountThieves(const Army& army) {
    int32_t n = 0;
    for (int32_t i = 0; i < army.unit_count; ++i) n += IsThief(army, i);
    return n;
}

// At most three units with at least one thief, and a prisoner's units count too: two units leading
// a prisoner army of two make 4 and are refused. In combat a stealth_ticks count above 0, as set
// by DropStealth, also forbids it.
bool CanMoveStealthily(Game& game, Army& army) {
    if (army.unit_count > 3 || CountThieves(army) == 0) return false;
    if (army.IsInCombat() && army.stealth_ticks > 0) return false;
    if (army.prisoner >= 0) {
        World* world = WorldOf(game);
        const Army* p = world ? world->FindArmy(army.prisoner, kFindWriteScope | kFindLookOnly) : nullptr;
        if (p && army.unit_count + p->unit_count > 3) return false;
    }
    return true;
}

// The script procedure gets the level of the unit in slot 0 and leaves a number of ticks. With no
// procedure, no result or a result that is not a number, the default holds; the last case also
// raises an error.
int32_t GetStealthTicks(Interpreter* in, Army& army) {
    Game* game = army.GetGame();
    const FixedArmies* home = army.Home();
    if (!in || !game || !home || home->stealth_ticks_proc.is_null()) return kDefaultStealthTicks;
    const int base = in->Count();
    in->PushInt(LevelOf(in, army, 0));
    in->Execute(home->stealth_ticks_proc);
    int32_t ticks = kDefaultStealthTicks;
    if (in->Count() > base) {
        const ScriptObject r = in->Pop();
        int32_t v = 0;
        if (CoerceNumber(r, &v, nullptr, nullptr)) ticks = v;
        else in->RaiseCode(kErrInvalidType);
    }
    if (in->Count() > base) in->Drop(in->Count() - base);
    return ticks;
}

// Acts only in combat, on a stealthy army whose tick count is 0. The new count then keeps
// CanMoveStealthily false while it is above 0, and the cleared mask shows the army to every player
// at once.
void DropStealth(Interpreter* in, Army& army) {
    if (!army.IsInCombat() || !IsMovingStealthily(army) || army.stealth_ticks != 0) return;
    army.stealth_ticks = GetStealthTicks(in, army);
    army.hidden_from = 0;
    army.flags &= ~kArmyMovingStealthily;
}

// Mode 0 gives the sum of the thieves' levels, 2 the lowest, and any other the highest. Thieves of
// levels 3 and 5 give 8, 3 and 5. An army without thieves gives 0, 12 and 1, so callers that care
// must count the thieves first.
int32_t GetThiefLevel(Interpreter* in, Army& army, int32_t mode) {
    int32_t sum = 0, high = 1, low = 12;
    for (int32_t i = 0; i < army.unit_count; ++i) {
        if (!IsThief(army, i)) continue;
        const int32_t level = LevelOf(in, army, i);
        sum = WrapAdd(sum, level);
        high = std::max(high, level);
        low = std::min(low, level);
    }
    switch (mode) {
        case 0: return sum;
        case 2: return low;
        default: return high;
    }
}

int32_t GetStealthFactor(Interpreter* in, Army& army, int32_t mode) {
    int32_t f = 0;
    if (mode == 1) {
        f = GetThiefLevel(in, army, 1) * 10;
    } else {
        for (int32_t i = 0; i < army.unit_count; ++i)
            if (const UnitType* t = army.units[static_cast<size_t>(i)].GetType(army.Types()))
                f = WrapAdd(f, t->stealth_noise_factor);
    }
    // TryDetect divides one factor by the other and then divides by that ratio, so neither may be
    // 0. This also lifts a negative noise sum to 1.
    return std::max(f, 1);
}

bool CanDetectThief(const Army& army) {
    for (int32_t i = 0; i < army.unit_count; ++i)
        if (const UnitType* t = army.units[static_cast<size_t>(i)].GetType(army.Types()))
            if (t->flags & kCanDetectThiefFlag) return true;
    return false;
}

// An army with no known unit types gives 99999, so the half compared in SendDetectThief is then
// 49999.
int32_t GetSlowestTypeMaxMps(const Army& army) {
    int32_t slowest = 99999;
    for (int32_t i = 0; i < army.unit_count; ++i)
        if (const UnitType* t = army.units[static_cast<size_t>(i)].GetType(army.Types()))
            slowest = std::min(slowest, t->max_mps);
    return slowest;
}

int32_t SumArmyLevels(Interpreter* in, Army& army) {
    if (!in) return army.unit_count;
    return SumUnitLevels(*in, army, army.ScriptId());
}

// Changes no mask itself; the callers clear the bit. In combat the whole observer makes one roll,
// on the map each unit within sight makes its own until one succeeds. The number of draws thus
// depends on the state, which must be the same on every computer.
int TryDetect(Game& game, Army& observer, Army& stealthy, bool doubled) {
    Interpreter* in = ScriptsOf(game);
    // Best thief level times ten over the army's summed noise: level 6 with noise 3 gives 60 / 3 =
    // 20. A higher ratio lowers the chance of being found.
    const float ratio = static_cast<float>(GetStealthFactor(in, stealthy, 1)) /
                        static_cast<float>(GetStealthFactor(in, stealthy, 0));
    const float d = DistanceBetween(observer, stealthy);
    const bool thieves = CountThieves(observer) > 0;
    const bool hidden = IsMovingStealthily(observer);
    if (observer.IsInCombat()) {
        float v, k, c;
        int slot;
        const int32_t order = observer.order.code;
        // Only thieves that are not hiding, have detection switched on and are not under a guard
        // order get the best odds. Under a guard order they fall to the next case, and hiding
        // thieves count as ordinary units in the last one.
        if (thieves && !hidden && (observer.flags & kArmyDetectThief) && order != kOrderGuard &&
            order != kOrderGuardLocation) {
            v = static_cast<float>(GetThiefLevel(in, observer, 1)), k = 70, c = 8, slot = kProcThiefDetecting;
        } else if (thieves && !hidden) {
            v = static_cast<float>(GetThiefLevel(in, observer, 1)), k = 50, c = 6, slot = kProcScrollingThief;
        } else {
            v = static_cast<float>(SumArmyLevels(in, observer)), k = 40, c = 3, slot = kProcScrollingNonThief;
        }
        // A detecting thief of level 4 at distance 4 against a ratio of 20 gets 4 * 70 / 20 * (1 +
        // 8/4) = 42 percent.
        int32_t percent = HookPercent(game, slot, v, ratio, d, FormulaPercent(v, k, ratio, 1 + c / d));
        // Doubling needs both the caller's request and an army already detected in combat: 42
        // percent becomes 84.
        if (doubled && stealthy.detected_in_combat) percent = WrapMul(percent, 2);
        return game.Random(0, 100) < percent;
    }
    for (int32_t i = 0; i < observer.unit_count; ++i) {
        const Unit& u = observer.units[static_cast<size_t>(i)];
        const int32_t sight = EffectiveValueOr(u, observer.Types(), kUnitTypeSightId, 5);
        // A unit that cannot see that far is passed over before its hook and its draw: sight 5
        // does nothing at distance 6.
        if (sight < static_cast<int32_t>(d)) continue;
        const float v = static_cast<float>(LevelOf(in, observer, i));
        float k, factor;
        int slot;
        if (!IsThief(observer, i)) k = 50, factor = 2 + 3 / d, slot = kProcScrollingNonThief;
        else if (observer.flags & kArmyDetectThief) k = 100, factor = 2 + 2 / d, slot = kProcThiefDetecting;
        else k = 70, factor = 1 + 2 / d, slot = kProcScrollingThief;
        const int32_t percent = HookPercent(game, slot, v, ratio, d, FormulaPercent(v, k, ratio, factor));
        if (game.Random(0, 100) < percent) return 1;
    }
    return 0;
}

void DetectStealthyArmies(Game& game, Army& observer) {
    World* world = WorldOf(game);
    if (!world || observer.owner < 0 || observer.owner > 15) return;
    // The owner was checked to be 0..15 above, so the shift is defined.
    const uint32_t bit = 1u << observer.owner;
    SpriteList& list = world->map().sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy)) {
        Army* s = world->AsArmy(list.GetSprite(id));
        // An army already visible to the observer's owner is left out, so no draw is spent on it.
        if (!s || s == &observer || s->owner == observer.owner || CountThieves(*s) == 0 || !(s->hidden_from & bit))
            continue;
        if (!TryDetect(game, observer, *s, false)) continue;
        // The bit belongs to the player, so one success shows the army to all of that player's
        // armies.
        s->hidden_from &= ~bit;
        if (observer.IsInCombat()) s->detected_in_combat = 1;
        CopyMaskToPrisoner(game, *s);
    }
}

// Lets each other player's armies try until one finds the stealthy army. If a player's first army
// fails and the second succeeds, the third does not roll. Players whose bit is already clear are
// not rolled for, so a caller wanting a fresh search must set the bits first.
void Redetect(Game& game, Army& stealthy, bool doubled) {
    World* world = WorldOf(game);
    if (!world) return;
    bool seen[kPlayerCount];
    for (int32_t p = 0; p < kPlayerCount; ++p) seen[p] = !(stealthy.hidden_from & (1u << p));
    // The id is copied before the walk, since the army may be gone when the visitor looks it up
    // again.
    const int32_t id = stealthy.id;
    ForEachObserver(*world, [&](Army& o) {
        if (&o == &stealthy || o.owner == stealthy.owner || o.owner < 0 || o.owner >= kPlayerCount ||
            seen[o.owner])
            return true;
        if (TryDetect(game, o, stealthy, doubled)) {
            stealthy.hidden_from &= ~(1u << o.owner);
            seen[o.owner] = true;
            if (stealthy.IsInCombat()) stealthy.detected_in_combat = 1;
        }
        // A hook may have taken the stealthy army off the map: the walk ends with it.
        return world->FindArmy(id, kFindReadScope | kFindLookOnly) == &stealthy;
    });
}

void UpdateStealthAfterStep(Game& game, Army& army) {
    DetectStealthyArmies(game, army);
    if (CountThieves(army) == 0 || !IsMovingStealthily(army)) return;
    if (army.IsInCombat()) {
        const Army* attacker = game.FixedArmy(kAttackerArmyId);
        const Army* defender = game.FixedArmy(kDefenderArmyId);
        // The enemy is the attacker's owner unless that is the army's own owner, and then the
        // defender's.
        const int32_t enemy = attacker && army.owner != attacker->owner ? attacker->owner
                              : defender                               ? defender->owner
                                                                       : -1;
        if (enemy >= 0 && enemy < kPlayerCount && !(army.hidden_from & (1u << enemy))) {
            // An enemy that already sees the army loses sight of it and must find it again, with
            // the doubled chance. With owners 1 attacking and 2 defending, a step by player 1's
            // army sets bit 2 again. Without this Redetect would skip that enemy.
            army.hidden_from |= 1u << enemy;
            Redetect(game, army, true);
            return;
        }
    }
    Redetect(game, army, false);
}

void RedetectStealth(Game& game, Army& army) {
    if (CountThieves(army) > 0 && IsMovingStealthily(army)) Redetect(game, army, true);
}

void HideStealthedArmiesOf(Game& game, int32_t player) {
    World* world = WorldOf(game);
    if (!world) return;
    SpriteList& list = world->map().sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy)) {
        Army* a = world->AsArmy(list.GetSprite(id));
        if (!a || a->owner != player || !IsMovingStealthily(*a)) continue;
        // The mask is filled before the rolls because Redetect passes over players whose bit is
        // clear. Sightings gained earlier end here, and each player has to find the army anew.
        a->hidden_from = kHiddenFromAll;
        Redetect(game, *a, false);
        // The army is fetched again by id, as a hook run by Redetect may have removed it; the
        // prisoner gets the mask only after the rolls.
        if (Army* again = world->AsArmy(list.GetSprite(id))) CopyMaskToPrisoner(game, *again);
    }
}

// The qualified name is needed: inside the member the plain name would find the member itself and
// recurse without end.
void FixedArmies::HideStealthedArmiesOf(Game& game, int32_t player) { qorse::HideStealthedArmiesOf(game, player); }

// ---- messages ----

int SendDetectThief(Game& game, int32_t army_id) {
    World* world = WorldOf(game);
    Army* army = world ? world->FindArmy(army_id, kFindReadScope | kFindLookOnly) : nullptr;
    if (!army || CountThieves(*army) == 0) return 0;
    // Outside combat the change needs half the slowest unit's full movement, rounded down: with a
    // maximum of 15, 7 points are enough and 6 are not.
    if (!army->IsInCombat() && army->GetMovePointsLeft() < GetSlowestTypeMaxMps(*army) / 2) return 0;
    return Post(game, EncodeWire(kDetectThiefWire, {army_id}));
}

int SendThiefMessage(Game& game, int32_t thief, int32_t target, int32_t value, int32_t mission, int32_t result) {
    return Post(game, EncodeWire(kThiefMessageWire, {thief, target, value, mission, result}));
}

int SendThiefStoleResource(Game& game, int32_t player, int32_t other, int32_t value, int32_t entry) {
    return Post(game, EncodeWire(kThiefStolenResourceWire, {player, other, value, entry}));
}

// The first kStolenAmounts words are running totals picked by entry. The words after them are a
// list in which -1 marks a free place, and any higher entry puts its value in the first free one,
// whatever its number. Gives 0 when the list is full.
int AddStolenResource(Game& game, int32_t player, int32_t other, int32_t value, int32_t entry) {
    Player* p = game.GetPlayer(player);
    if (!p || other < 0 || other >= kPlayerCount || entry < 0) return 0;
    auto& words = p->stolen_resources[static_cast<size_t>(other)].words;
    if (entry < kStolenAmounts) {
        words[static_cast<size_t>(entry)] = WrapAdd(words[static_cast<size_t>(entry)], value);
        return 1;
    }
    for (size_t i = kStolenAmounts; i < words.size(); ++i)
        if (words[i] == -1) {
            words[i] = value;
            return 1;
        }
    return 0;
}

bool HasStolenFrom(Game& game, int32_t player, int32_t other) {
    Player* p = game.GetPlayer(player);
    if (!p || other < 0 || other >= kPlayerCount) return false;
    const auto& words = p->stolen_resources[static_cast<size_t>(other)].words;
    for (size_t i = 0; i < words.size(); ++i)
        if (i < kStolenAmounts ? words[i] > 0 : words[i] != -1) return true;
    return false;
}

bool HasStolenResources(Game& game, int32_t player) {
    for (int32_t o = 0; o < kPlayerCount; ++o)
        if (HasStolenFrom(game, player, o)) return true;
    return false;
}

int msg_DetectThief(Game& game, int32_t army_id) {
    World* world = WorldOf(game);
    Army* army = world ? world->FindArmy(army_id, kFindWriteScope) : nullptr;
    if (!army) return 0;
    army->Stop();
    // The message toggles, so a second one switches detection off again. TryDetect reads this flag
    // to choose its odds.
    army->flags ^= kArmyDetectThief;
    return 1;
}

namespace {

// What a spy learns of a city's owner: contacts both ways, the owner's spells and its
// intelligence, and what the owner knows of the other players.
void SpyOnCity(Game& game, int32_t p, int32_t q) {
    Player* spy = game.GetPlayer(p);
    Player* owner = game.GetPlayer(q);
    if (!spy || !owner) return;
    spy->AddContact(q);
    owner->AddContact(p);
    PlayerRelation& about_q = spy->relations[static_cast<size_t>(q)];
    // The two spell sets may differ in size, so the loop stops at the smaller count. Spells are
    // only added here.
    for (int32_t s = 0; s < owner->spells.Count() && s < about_q.spells.Count(); ++s)
        if (owner->spells.Test(s)) about_q.spells.Grant(s, nullptr);
    for (int32_t i = 0; i < 5; ++i) about_q.intel.ChangeLevel(i, 100, 100);
    about_q.intel.display_flag = 0;
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        // The spy and the owner are left out because their relation was handled above; player 15
        // and inactive players are skipped too.
        if (i == p || i == q || i == 15 || !(game.Players[static_cast<size_t>(i)].flags & kPlayerActive)) continue;
        if (owner->GetContactCount(i) > 0) spy->AddContact(i);
        const PlayerRelation& theirs = owner->relations[static_cast<size_t>(i)];
        PlayerRelation& mine = spy->relations[static_cast<size_t>(i)];
        for (int32_t s = 0; s < theirs.spells.Count() && s < mine.spells.Count(); ++s)
            if (theirs.spells.Test(s)) mine.spells.Grant(s, nullptr);
    }
}

}  // namespace

// Two outcomes change the game here: a spy mission with its spy result, and an interrogation or
// torture with the report result. The script procedure, where one is set, runs for every message,
// after those changes, so it sees their effect.
int msg_ThiefMessage(Game& game, int32_t thief, int32_t target, int32_t value, int32_t mission, int32_t result) {
    World* world = WorldOf(game);
    if (mission == kMissionSpy && result == kSpyResult && world) {
        Army* t = world->FindArmy(thief, kFindReadScope | kFindLookOnly);
        Sprite* city = world->FindSprite(target, kSpriteCity);
        if (t && city) {
            const SpriteKind* kind = world->kinds().Of(kSpriteCity);
            const int32_t q = kind ? city->GetOwner() : -1;
            if (t->owner >= 0 && t->owner < kPlayerCount && q >= 0 && q < kPlayerCount) SpyOnCity(game, t->owner, q);
        }
    }
    // The mark is one byte and wraps from 255 to 0. Army::Save writes it with the army.
    if ((mission == kMissionInterrogate || mission == kMissionTorture) && result == kReportResult && world)
        if (Army* p = world->FindArmy(target, kFindWriteScope)) p->prisoner_turn_mark = static_cast<uint8_t>(p->prisoner_turn_mark + 1);
    const ScriptObject proc = UserProc(game, kProcThiefResolve);
    if (Interpreter* in = ScriptsOf(game); in && !proc.is_null()) {
        // The values go on in this order, so the procedure finds result on top and thief deepest.
        for (int32_t v : {thief, target, value, mission, result}) in->PushInt(v);
        in->Execute(proc);
    }
    return 1;
}

int msg_ThiefStolenResource(Game& game, int32_t player, int32_t other, int32_t value, int32_t entry) {
    if (player < 0 || player >= kPlayerCount) return 0;
    // The outcome is not passed on: the message counts as handled even when the list has no free
    // place.
    AddStolenResource(game, player, other, value, entry);
    return 1;
}

}  // namespace qorse
