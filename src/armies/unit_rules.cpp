// The unit rules: the hooks that the scripts answer (level, rating, level range, barter
// value, upkeep, cost) and the hit-point rules of units and squads.

#include "armies/unit_rules.h"

#include <algorithm>
#include <initializer_list>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "script/interpreter.h"
#include "world/world.h"

namespace qorse {

namespace {

// Ids 47 and 61 to 63 are the ones that the field table of unit types gives to max_hit_points and
// the three recover_hit_points fields. They are handed to EffectiveValueOr as plain numbers, so a
// renumbering there must be repeated here.
constexpr int32_t kMaxHitPointsId = 47;
constexpr int32_t kRecoverHitPoints = 61;
constexpr int32_t kRecoverHitPointsMoved = 62;
constexpr int32_t kRecoverHitPointsInside = 63;
constexpr int32_t kCanTransferArtifact = 0x2000000;

// Runs the hook with the arguments pushed and takes at most `wanted` results, the top one
// first. The stack is put back to its depth before the arguments, whatever the hook left or
// took, so that a hook that miscounts cannot shift its callers' operands. A null slot (none
// set) runs nothing and answers nothing.
int RunHook(Interpreter& in, ScriptObject hook, std::initializer_list<ScriptObject> arguments, int wanted,
            ScriptObject* results) {
    if (hook.is_null()) return 0;
    const int base = in.Count();
    for (ScriptObject a : arguments) in.Push(a);
    // The second argument is the net change of the stack depth: results wanted less arguments
    // pushed. A barter hook takes 2 and leaves 1, so it is -1; the level-range hook takes 2 and
    // leaves 2, so it is 0.
    in.ExecuteChecked(hook, wanted - static_cast<int>(arguments.size()));
    int taken = 0;
    while (taken < wanted && in.Count() > base) results[taken++] = in.Pop();
    // What still lies above the base is surplus results or arguments the hook did not consume. If
    // 3 values are left where 1 is wanted, the top one is taken and the other 2 go here.
    if (in.Count() > base) in.Drop(in.Count() - base);
    return taken;
}

// Result i of a hook run as an integer; a missing one reports the underflow and a
// non-number error 14, and both leave `fallback`.
int32_t IntegerResult(Interpreter& in, const ScriptObject* results, int taken, int i, int32_t fallback) {
    // Index 0 is the value that was on top of the stack, so a short answer is missing its highest
    // indexes, which are the results pushed first.
    if (i >= taken) {
        in.RaiseCode(kErrStackUnderflow);
        return fallback;
    }
    int32_t v = fallback;
    if (!CoerceNumber(results[i], &v, nullptr, nullptr)) {
        in.RaiseCode(kErrInvalidType);
        return fallback;
    }
    return v;
}

// The same taken as 24.8.
int32_t FixedResult(Interpreter& in, const ScriptObject* results, int taken, int i, int32_t fallback) {
    if (i >= taken) {
        in.RaiseCode(kErrStackUnderflow);
        return fallback;
    }
    int32_t v = fallback;
    // The number is asked for through the 24.8 output instead of the integer one, so a result of
    // 1.5 arrives as 384.
    if (!CoerceNumber(results[i], nullptr, &v, nullptr)) {
        in.RaiseCode(kErrInvalidType);
        return fallback;
    }
    return v;
}

// Where a unit is while a hook runs for it: the army is found again by its id afterwards,
// and the unit at the index must still be the same unit (a hook may merge, split or remove
// units, which moves the others). An army that its game does not answer for under the id
// (a scratch army) is taken as it is.
class UnitPlace {
public:
    // Must be built before the hook runs, because it records the unique id that Get compares
    // later. An index without a unit records -1.
    UnitPlace(Army& army, int32_t army_id, int32_t index) : army_(&army), id_(army_id), index_(index) {
        world_ = army.GetWorld();
        // The world is kept only if it answers with this very army under the id. Otherwise later
        // lookups would find another army or none, so the plain pointer is used instead.
        if (world_ && world_->FindArmy(army_id, kFindReadScope | kFindLookOnly) != &army) world_ = nullptr;
        const Unit* u = army.UnitAt(index);
        unique_id_ = u ? u->unique_id : -1;
    }
    // Looks everything up afresh on each call, so the result should not be held across another
    // hook. If unit 2 was merged away and unit 3 moved down to index 2, the unique ids differ and
    // the answer is null.
    Unit* Get() {
        Army* a = world_ ? world_->FindArmy(id_, kFindReadScope | kFindLookOnly) : army_;
        Unit* u = a ? a->UnitAt(index_) : nullptr;
        return u && u->unique_id == unique_id_ ? u : nullptr;
    }
    // The type table is reached through the army as it is found now, and is null once that army is
    // gone.
    const UnitTypeTable* Types() {
        Army* a = world_ ? world_->FindArmy(id_, kFindReadScope | kFindLookOnly) : army_;
        return a ? a->Types() : nullptr;
    }

private:
    Army* army_;
    World* world_ = nullptr;
    int32_t id_;
    int32_t index_;
    int32_t unique_id_ = -1;
};

// The hook pushes low and then high, so high is on top and comes back as result 0. Both bounds are
// zeroed first, which is what a missing set of hooks or an empty slot leaves.
void LevelRangeOf(Interpreter& in, const UnitRuleHooks* hooks, ScriptObject level_procedure, int32_t level,
                  int32_t* low, int32_t* high) {
    *low = *high = 0;
    if (!hooks) return;
    ScriptObject r[2];
    const int n = RunHook(in, hooks->level_range, {MakeInt(level), level_procedure}, 2, r);
    // An empty slot is a valid state. Without this return, n would be 0 and both reads below would
    // report a stack underflow.
    if (hooks->level_range.is_null()) return;
    *high = IntegerResult(in, r, n, 0, 0);
    *low = IntegerResult(in, r, n, 1, 0);
}

// The five results (INITIATES on top) into FOOD .. INITIATES order.
void FiveResults(Interpreter& in, ScriptObject hook, std::initializer_list<ScriptObject> arguments,
                 FiveResources* out) {
    // Zeroing comes before the null test, so an unset hook means five zero amounts and no error.
    out->fill(0);
    if (hook.is_null()) return;
    ScriptObject r[5];
    const int n = RunHook(in, hook, arguments, 5, r);
    // Result 0 is INITIATES and goes to slot 4, result 4 is FOOD and goes to slot 0. If the hook
    // leaves only three values, they are read as INITIATES, CRYSTALS and GOLD; FAME and FOOD
    // become 0, and each reports an underflow.
    for (int i = 0; i < 5; ++i) (*out)[static_cast<size_t>(4 - i)] = FixedResult(in, r, n, i, 0);
}

}  // namespace

Interpreter* InterpreterOf(const Army& army) {
    App* app = army.GetApp();
    return app ? app->interpreter.get() : nullptr;
}

// The slots live inside the army's home object, so the pointer is good only as long as that object
// is, and a change through it is seen by every army with the same home.
UnitRuleHooks* RuleHooksOf(const Army& army) {
    FixedArmies* home = army.Home();
    return home ? &home->unit_hooks : nullptr;
}

int32_t SpriteIdOfArmy(const Army& army) {
    World* world = army.GetWorld();
    return world ? world->GetSpriteId(&army) : army.id;
}

int32_t GetUnitLevel(Interpreter& in, Army& army, int32_t army_id, int32_t unit_index) {
    Unit* u = army.UnitAt(unit_index);
    if (!u) return 1;
    // A negative cached_level means that no level is cached; Heal sets it to -1 to force a new
    // answer.
    if (u->cached_level >= 0) return u->cached_level;
    const UnitType* t = u->GetType(army.Types());
    if (!t) return 1;
    UnitPlace place(army, army_id, unit_index);
    // The procedure is copied out so that the null test after the hook does not have to read the
    // type again.
    const ScriptObject procedure = t->level_procedure;
    ScriptObject r[1];
    const int n = RunHook(in, procedure, {MakeInt(army_id), MakeInt(unit_index)}, 1, r);
    // A type without a procedure gives level 1 quietly, while a procedure that leaves no number
    // gives 1 and raises an error.
    const int32_t level = procedure.is_null() ? 1 : IntegerResult(in, r, n, 0, 1);
    // Only the caching depends on the unit still being there; the level is returned either way. A
    // negative answer is stored too, but counts as not cached, so the procedure runs again next
    // time.
    if (Unit* after = place.Get()) after->cached_level = level;
    return level;
}

int32_t SumUnitLevels(Interpreter& in, Army& army, int32_t army_id) {
    int32_t sum = 0;
    // unit_count is read again on each pass, so units that a level procedure adds or removes move
    // the end of the loop. The sum wraps on overflow.
    for (int32_t i = 0; i < army.unit_count; ++i) sum = WrapAdd(sum, GetUnitLevel(in, army, army_id, i));
    return sum;
}

// Unlike the level, the stored rating is never read here: each call runs the procedure again and
// overwrites it.
int32_t ComputeUnitAiRating(Interpreter& in, Army& army, int32_t army_id, int32_t unit_index) {
    Unit* u = army.UnitAt(unit_index);
    if (!u) return 1;
    const UnitType* t = u->GetType(army.Types());
    if (!t || !t->ai_rating_proc.is_proc()) {
        u->ai_rating = 1;
        return 1;
    }
    UnitPlace place(army, army_id, unit_index);
    ScriptObject r[1];
    const int n = RunHook(in, t->ai_rating_proc, {MakeInt(army_id), MakeInt(unit_index)}, 1, r);
    const int32_t rating = IntegerResult(in, r, n, 0, 1);
    if (Unit* after = place.Get()) after->ai_rating = rating;
    return rating;
}

void GetUnitLevelRange(Interpreter& in, Army& army, int32_t army_id, int32_t unit_index, int32_t* low,
                       int32_t* high) {
    *low = *high = 0;
    // Taken before GetUnitLevel, since that may run the level procedure and move the units; the
    // unit and its type are then looked up again below.
    UnitPlace place(army, army_id, unit_index);
    const int32_t level = GetUnitLevel(in, army, army_id, unit_index);
    Unit* u = place.Get();
    const UnitType* t = u ? u->GetType(place.Types()) : nullptr;
    LevelRangeOf(in, RuleHooksOf(army), t ? t->level_procedure : kNullObject, level, low, high);
}

void GetUnitTypeLevelRange(Interpreter& in, const UnitRuleHooks& hooks, const UnitTypeTable& types, int32_t type,
                           int32_t level, int32_t* low, int32_t* high) {
    *low = *high = 0;
    const UnitType* t = types.Get(type);
    if (!t) return;
    LevelRangeOf(in, &hooks, t->level_procedure, level, low, high);
}

int32_t GetUnitBarterValue(Interpreter& in, Army& army, int32_t army_id, int32_t unit_index) {
    const UnitRuleHooks* hooks = RuleHooksOf(army);
    // A slot that holds something other than a procedure also counts as no hook and gives 1
    // without an error.
    if (!hooks || !hooks->barter_value.is_proc()) return 1;
    ScriptObject r[1];
    const int n = RunHook(in, hooks->barter_value, {MakeInt(army_id), MakeInt(unit_index)}, 1, r);
    return IntegerResult(in, r, n, 0, 1);
}

int GetUnitMaintenance(Interpreter& in, Army& army, int32_t army_id, int32_t unit_index, FiveResources* out) {
    const UnitRuleHooks* hooks = RuleHooksOf(army);
    FiveResults(in, hooks ? hooks->maintenance : kNullObject, {MakeInt(army_id), MakeInt(unit_index)}, out);
    // An upkeep of 2.0 food comes from the hook as 512 and leaves here as -512. WrapNeg keeps the
    // lowest integer, which has no positive counterpart, from overflowing.
    for (int32_t& v : *out) v = WrapNeg(v);
    return 1;
}

int GetUnitTypeCost(Interpreter& in, const UnitRuleHooks& hooks, int32_t unit_type, int32_t flag, int32_t building,
                    FiveResources* out) {
    FiveResults(in, hooks.cost, {MakeInt(unit_type), MakeInt(flag), MakeInt(building)}, out);
    return 1;
}

void RunResetUnitModifiers(Interpreter& in, int32_t army_id, int32_t unit_index) {
    constexpr size_t kProcResetUnitModifiers = 38;
    App* app = HostOf(in);
    if (!app) return;
    ScriptObject none[1];
    // With no results wanted, the expected stack change is -2, and `none` is not written to.
    RunHook(in, app->UserProcTable[kProcResetUnitModifiers], {MakeInt(army_id), MakeInt(unit_index)}, 0, none);
}

// Counts one turn at the present rate and the rest at the resting rate, rounded up. With 5 of 20
// hit points, 4 per resting turn and 1 after moving, a unit that has moved lacks 20 - 5 - 1 = 14,
// so (14 + 3) / 4 + 1 = 5 turns. Had it not moved, it would lack 11, which gives 4.
int32_t TurnsToHeal(Army& army, int32_t unit_index) {
    Unit* u = army.UnitAt(unit_index);
    if (!u) return 0;
    const UnitTypeTable* types = army.Types();
    int32_t hit_points = 0, maximum = 0;
    u->GetHitPointsAndMax(types, &hit_points, &maximum);
    if (hit_points >= maximum) return 0;
    int64_t rest = EffectiveValueOr(*u, types, kRecoverHitPoints, 0);
    // The inside bonus raises only the resting rate; the rate after moving stays as it is.
    if (army.flags & kArmyContainerBits) rest += EffectiveValueOr(*u, types, kRecoverHitPointsInside, 0);
    const int64_t moved = EffectiveValueOr(*u, types, kRecoverHitPointsMoved, 0);
    // A unit counts as unmoved while it still has its full effective movement points.
    const bool unmoved = u->movement_points == EffectiveValueOr(*u, types, unittype::kMaxMps, 0);
    const int64_t missing = int64_t{maximum} - hit_points - (unmoved ? rest : moved);
    // Tested before the missing points, so a unit without a resting rate answers -1 even if this
    // turn's gain would fill it. It also keeps zero out of the division below.
    if (rest < 1) return -1;
    if (missing <= 0) return 1;
    return static_cast<int32_t>((missing + rest - 1) / rest + 1);
}

// ---- hit points ----

int32_t Unit::GetHitPoints(const UnitTypeTable* types) {
    // For a squad the members hold the real figures, and their sum is written back to hit_points,
    // so the call changes the unit. Without a type it returns 0 and leaves hit_points alone.
    if (!GetType(types)) return 0;
    if (const SquadExtension* squad = Squad()) {
        uint32_t sum = 0;
        for (int32_t i = 0; i < std::min(squad->member_count, int32_t{kSquadMembers}); ++i)
            sum += static_cast<uint32_t>(squad->member_hit_points[static_cast<size_t>(i)]);
        hit_points = static_cast<int32_t>(sum);
    }
    return hit_points;
}

void Unit::GetHitPointsAndMax(const UnitTypeTable* types, int32_t* hp, int32_t* maximum) {
    *hp = GetHitPoints(types);
    const UnitType* t = GetType(types);
    *maximum = t ? EffectiveValueOr(*this, types, kMaxHitPointsId, 0) : 0;
    // The effective maximum is per figure. A squad type of 6 figures with 10 each has a maximum of
    // 60, however many figures are left.
    if (t && Squad()) *maximum = WrapMul(*maximum, t->military_units);
}

int32_t Unit::GetHealthPercent(const UnitTypeTable* types) {
    // Called for its side effect: a squad's hit_points is brought up to date, which the const
    // computation below cannot do.
    GetHitPoints(types);
    return ComputeHealthPercent(types);
}

int32_t Unit::ComputeHealthPercent(const UnitTypeTable* types) const {
    const UnitType* t = GetType(types);
    if (!t) return 0;
    const int64_t maximum = EffectiveValueOr(*this, types, kMaxHitPointsId, 0);
    if (const SquadExtension* squad = Squad()) {
        int64_t sum = 0;
        for (int32_t i = 0; i < std::min(squad->member_count, int32_t{kSquadMembers}); ++i)
            sum += squad->member_hit_points[static_cast<size_t>(i)];
        // Lost figures stay in the divisor. With 6 figures of 10 and 45 points left, the result is
        // 4500 / 60 = 75.
        const int64_t whole = int64_t{t->military_units} * maximum;
        // A maximum of 0 is not divided by: the hit points themselves.
        return static_cast<int32_t>(whole != 0 ? sum * 100 / whole : sum);
    }
    // With no usable maximum the raw hit points are returned in place of a percentage, which also
    // avoids dividing by zero.
    if (t->max_hit_points < 1 || maximum == 0) return hit_points;
    return static_cast<int32_t>(int64_t{hit_points} * 100 / maximum);
}

// Returns 1 only when a squad regained a figure. The rating and the cached level are marked stale
// first, so even an amount of 0 has that effect.
int Unit::Heal(const UnitTypeTable* types, int32_t amount) {
    flags |= kUnitRatingStale;
    cached_level = -1;
    if (amount <= 0) return 0;
    const UnitType* t = GetType(types);
    const int32_t most = t ? EffectiveValueOr(*this, types, kMaxHitPointsId, 0) : 0;
    SquadExtension* squad = Squad();
    if (!squad) {
        // Added in 64 bits so that a huge amount cannot overflow. A unit above its effective
        // maximum is brought down to it.
        hit_points = static_cast<int32_t>(std::min<int64_t>(int64_t{hit_points} + amount, most));
        return 0;
    }
    // The record holds six figures, whatever the type asks for.
    const int32_t figures = t ? std::min(t->military_units, int32_t{kSquadMembers}) : 0;
    squad->member_count = std::clamp(squad->member_count, int32_t{0}, int32_t{kSquadMembers});
    auto& hp = squad->member_hit_points;
    int64_t n = amount;
    // Gives one point per round to each figure below the maximum, first figure first, so healing
    // is spread evenly. With figures at 3 and 4 of 5 and 4 points, round one makes 4 and 5, round
    // two makes 5 and 5, and 1 point is left over.
    auto passes = [&] {
        while (n > 0) {
            bool some_below = false;
            for (int32_t i = 0; i < squad->member_count && n > 0; ++i) {
                int32_t& h = hp[static_cast<size_t>(i)];
                if (h >= most) continue;
                ++h;
                --n;
                if (h < most) some_below = true;
            }
            if (!some_below) return;
        }
    };
    int result = 0;
    passes();
    // A figure cannot be regained with no hit points to give it.
    while (n > 0 && squad->member_count < figures && most > 0) {
        // Reached only when the present figures are full, so the surplus founds a new one at the
        // end of the list, with at most a full figure's points.
        const int32_t given = static_cast<int32_t>(std::min<int64_t>(n, most));
        hp[static_cast<size_t>(squad->member_count)] = given;
        n -= given;
        ++squad->member_count;
        result = 1;
        passes();
    }
    uint32_t sum = 0;
    for (int32_t i = 0; i < squad->member_count; ++i) {
        int32_t& h = hp[static_cast<size_t>(i)];
        // The rounds skip figures above the maximum, so they are cut down here before they are
        // summed.
        h = std::min(h, most);
        sum += static_cast<uint32_t>(h);
    }
    hit_points = static_cast<int32_t>(sum);
    return result;
}

// Takes the loss from the last figure forward. Figures of 5, 5, 5 set from 15 to 8 lose 7: the
// last falls to 0 and is removed, the second drops to 3, the first keeps 5. The loss is measured
// against hit_points, so that must match the members' sum beforehand.
void Unit::SetHitPointsSpread(int32_t new_hit_points) {
    if (SquadExtension* squad = Squad()) {
        squad->member_count = std::clamp(squad->member_count, int32_t{0}, int32_t{kSquadMembers});
        int64_t damage = std::max<int64_t>(int64_t{hit_points} - new_hit_points, 0);
        for (int32_t i = squad->member_count - 1; i >= 0; --i) {
            int32_t& h = squad->member_hit_points[static_cast<size_t>(i)];
            if (h < 0) h = 0;
            if (h <= damage) {
                damage -= h;
                h = 0;
            } else {
                h = static_cast<int32_t>(h - damage);
                damage = 0;
            }
            // Only the figure at the end of the list is removed, so the remaining ones keep their
            // indexes. The first figure stays even at 0.
            if (h == 0 && i != 0 && i == squad->member_count - 1) {
                // The figure is gone, and what was cast on it with it.
                DeleteUnitModifierList(squad->member_modifiers[static_cast<size_t>(i)]);
                // Cleared so that the deleted list is not reached again if the slot is reused.
                squad->member_modifiers[static_cast<size_t>(i)] = nullptr;
                --squad->member_count;
            }
        }
    }
    hit_points = new_hit_points;
}

int32_t Unit::GetFigureCount() const {
    const SquadExtension* squad = Squad();
    return squad ? squad->member_count : 1;
}

bool Unit::CanTransferArtifacts(const UnitTypeTable* types) const {
    const UnitType* t = GetType(types);
    return t && t->HasFlag(kCanTransferArtifact) && artifacts;
}

}  // namespace qorse
