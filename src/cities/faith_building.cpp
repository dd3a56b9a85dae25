// What each faith's special building does to the army inside, what it would do (the
// applicability codes), SPECIAL_BUILDING_ACTION and the four operators. Units are marked with
// their script flag bit of the faith (LIFE 0 .. WATER 5), and a marked unit is not treated
// again by that faith until a script clears the bit. Every hook may change the army: it is
// looked up again through its building after each one.

#include "cities/faith_building.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/game_scripts.h"
#include "armies/army_data.h"
#include "armies/unit_extension.h"
#include "armies/unit_rules.h"
#include "cities/building.h"
#include "cities/building_operator_support.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/terrain_sprite.h"

namespace qorse {

namespace {

using namespace building_operators;

// Works out what a faith's building would do for an army, as a code per faith, and carries the
// effect out. dospecialbuilding posts a message; its handler finds the building and calls
// ApplySpecialEffect, which picks the effect by the building's faith, while doshrineofteleport
// acts directly. GetSpecialResult and CouldBenefit answer the questions about an army. The enum's
// numbers serve as faith, as the index of the unit's mark bit and as the first argument of the
// script callback, so their order must not change. Effects pass building ids and unit indexes
// around, because a script hook can make army and unit pointers stale.
enum Faith : int32_t { kLife, kDeath, kOrder, kChaos, kFire, kWater, kEarth, kAir };

constexpr int32_t kUnitTypeMaxMps = 46;
constexpr int32_t kUnitTypeMaximumMana = 72;
constexpr int32_t kUnitHitPoints = 152;
constexpr int32_t kCodeNoHealing = 8;  // a LIFE unit of this UNITTYPE_CODE is not healed
constexpr int32_t kCodeKnightable = 2;
constexpr int32_t kKnightingLevel = 5;
constexpr int32_t kGenericSetUnitLevelModification = 3;
constexpr int32_t kGenericGetSirText = 14;
constexpr size_t kPolAttitudeChangeProc = 41;
constexpr size_t kGenericProcSlot = 11;  // of the rule procedures
constexpr size_t kNewLocationProc = 4;
constexpr size_t kSpecialBuildingCallback = 6;
// Experience is kept in 256ths, so this adds 256000 to the stored number.
constexpr int32_t kSacrificeExperience = 1000 * 256;
constexpr int32_t kBloodRiteExperience = 650 * 256;
constexpr int32_t kSacrificeDiplomaticLevel = 80;
// Goes with the tests for more than 3 movement points in AirCode and Fly: a unit with 4 points can
// just pay and is left with 0.
constexpr int32_t kFlightCost = 4;
constexpr size_t kKnightNameLength = 30;

// One unit as the rules read it.
struct View {
    // Refers to the unit without copying it, so a View must not be used after a hook has run;
    // build a new one from the army found again.
    const UnitTypeTable* types;
    const Unit& u;
    const UnitType* type() const { return u.GetType(types); }
    // A unit whose type is not in the table gets -1 here and as its code, which matches no faith
    // and none of the tested codes.
    int32_t faith() const { return type() ? type()->faith : -1; }
    int32_t code() const { return type() ? type()->code : -1; }
    // Rested means that no movement has been spent: the points are at or above the effective
    // maximum. Where no maximum is found, 0 is used.
    bool rested() const { return u.movement_points >= EffectiveValueOr(u, types, kUnitTypeMaxMps, 0); }
    bool champion(int32_t kind) const { return u.HasChampionRecord() && u.extension->kind == kind; }
    bool wizard() const { return champion(kExtensionWizard); }
    bool warrior() const { return champion(kExtensionWarrior); }
    bool mercenary() const { return (u.flags & kUnitMercenary) != 0; }
};

template <class Test>
int32_t CountIf(const Army& a, Test test) {
    // Only the first unit_count entries of the unit array are looked at. An empty army gives 0.
    int32_t n = 0;
    for (int32_t i = 0; i < a.unit_count; ++i) n += test(View{a.Types(), a.units[static_cast<size_t>(i)]}) ? 1 : 0;
    return n;
}

bool Rested(const View& v) { return v.rested(); }

// The army inside the building of the id, found again.
Army* Inside(Game& game, int32_t building) {
    // Null when the id is negative, the building is gone or nobody is inside, so callers need a
    // single test after each hook.
    Building* b = building >= 0 ? game.FindBuilding(building, kFindSprite) : nullptr;
    return b ? b->garrison.get() : nullptr;
}

ScriptObject Callback(Game& game) { return game.CallbackSlots[kSpecialBuildingCallback]; }

void RunCallback(Game& game, int32_t what, int32_t army, int32_t unit, int32_t value) {
    Interpreter* in = ScriptsOf(game);
    const ScriptObject proc = Callback(game);
    if (!in || proc.is_null()) return;
    // The four numbers are pushed in this order, leaving value on top. Whatever the procedure
    // leaves on the stack stays there; Knight relies on that to fetch the new unit type.
    for (int32_t a : {what, army, unit, value}) in->PushInt(a);
    in->Execute(proc);
}

// The generic procedure with (army, unit, code); the number it leaves is taken off.
void RunGeneric(Game& game, int32_t army, int32_t unit, int32_t code) {
    Interpreter* in = ScriptsOf(game);
    App* app = game.app();
    const ScriptObject proc = app ? app->RuleProcTable[kGenericProcSlot] : ScriptObject{};
    if (!in || proc.is_null()) return;
    for (int32_t a : {army, unit, code}) in->PushInt(a);
    in->Execute(proc);
    // The result is taken off and dropped, so that repeated calls do not fill the operand stack.
    ScriptObject result;
    PopNumber(*in, &result);
}

void StopAll(Army& army) {
    for (int32_t i = 0; i < army.unit_count; ++i) army.units[static_cast<size_t>(i)].movement_points = 0;
}

// To the effective maximum of hit points; the modifier-reset procedure runs when a squad
// regained a figure.
void HealFully(Game& game, Army& army, int32_t army_id, int32_t index) {
    Unit& u = army.units[static_cast<size_t>(index)];
    int32_t hp = 0, most = 0;
    u.GetHitPointsAndMax(army.Types(), &hp, &most);
    // A unit at or above its maximum returns before any healing or hook. Otherwise the reset
    // procedure may run, so a caller must not go on using its unit reference.
    if (hp >= most || !u.Heal(army.Types(), most - hp)) return;
    if (Interpreter* in = ScriptsOf(game)) RunResetUnitModifiers(*in, army_id, index);
}

int32_t LevelOf(Game& game, Army& army, int32_t army_id, int32_t index) {
    Interpreter* in = ScriptsOf(game);
    // Without an interpreter the level counts as 1. The level is asked through scripts, so Train
    // finds the army again after asking it.
    return in ? GetUnitLevel(*in, army, army_id, index) : 1;
}

// ---- applicability ----

int32_t LifeCode(const Army* a) {
    // Rested LIFE units are compared with the whole army, not with its LIFE units: of 5 units with
    // 3 LIFE, all 3 rested, the code is 3, and 0 needs all 5 to be rested LIFE units. Code 1 means
    // that there are LIFE units but none is rested.
    if (!a) return 4;
    if (CountIf(*a, [](const View& v) { return v.faith() == kLife; }) == 0) return 2;
    const int32_t rested = CountIf(*a, [](const View& v) { return v.faith() == kLife && v.rested(); });
    if (rested == a->unit_count) return 0;
    return rested > 0 ? 3 : 1;
}

int32_t DeathCode(Army* a) {
    // The tests run from the hardest condition down: a DEATH wizard (2), then a prisoner army (1),
    // then rest (3). Code 0 needs every unit rested, not just the wizard.
    if (!a || CountIf(*a, [](const View& v) { return v.faith() == kDeath && v.wizard(); }) == 0) return 2;
    if (!a->HasPrisonerArmy()) return 1;
    return CountIf(*a, Rested) != a->unit_count ? 3 : 0;
}

// An ORDER unit the building may train or knight.
struct OrderCounts {
    // Every candidate goes into either able or over, so candidates is the sum of the two, and
    // tired is at most able. Marked units are counted apart and are not candidates.
    int32_t candidates = 0;
    int32_t able = 0;   // A: warriors at or under their cap, and knighting candidates
    int32_t tired = 0;  // N: how many of those are not rested
    int32_t over = 0;   // O: warriors over their cap
    int32_t marked = 0;  // F: units carrying flag 2
};

OrderCounts CountOrder(Game& game, Army& a) {
    OrderCounts c;
    const int32_t army_id = SpriteIdOfArmy(a);
    for (int32_t i = 0; i < a.unit_count; ++i) {
        const View v{a.Types(), a.units[static_cast<size_t>(i)]};
        // Counted before the filter below, so it takes in marked units of any faith, mercenaries
        // among them.
        if (v.u.TestFlagBit(kOrder)) ++c.marked;
        if (v.faith() != kOrder || v.u.TestFlagBit(kOrder) || v.mercenary()) continue;
        const bool warrior = v.warrior();
        // The level is asked only for warriors and for units of the knightable code; the rest keep
        // 0 and are dropped two lines on.
        const int32_t level = warrior || v.code() == kCodeKnightable ? LevelOf(game, a, army_id, i) : 0;
        const bool knight = v.code() == kCodeKnightable && level == kKnightingLevel;
        if (!warrior && !knight) continue;
        ++c.candidates;
        const int32_t cap = v.u.IsLeader() || v.u.IsHeir() ? 11 : 9;
        // A knighting candidate is able whatever the cap. A warrior must be at or under it: 9, or
        // 11 for a leader or heir.
        if (knight || level <= cap) {
            ++c.able;
            if (!v.rested()) ++c.tired;
        } else {
            ++c.over;
        }
    }
    return c;
}

int32_t OrderCode(Game& game, Army* a) {
    if (!a) return 1;
    const OrderCounts c = CountOrder(game, *a);
    if (c.candidates == 0) return 1;
    // With two warriors at level 8 and one at level 10, none of them leader or heir, able is 2 and
    // over is 1: all rested gives 4, one of the able tired gives 5, both tired gives 2. When only
    // the level 10 warrior is there, able is 0 and the code is 6.
    if (c.able > 0 || (c.over == 0 && c.marked == 0)) {
        if (c.tired > 0) return c.tired == c.able ? 2 : 5;
        return c.over > 0 || c.marked > 0 ? 4 : 0;
    }
    return c.over > 0 ? 6 : 3;
}

bool Bleedable(const View& v) {
    // The lower bound on the code keeps out units without a known type, whose code is -1.
    return v.faith() == kChaos && v.code() >= 0 && v.code() <= 2 && !v.u.TestFlagBit(kChaos);
}

int32_t ChaosCode(Army* a) {
    if (!a || CountIf(*a, Bleedable) == 0) return 1;
    if (CountIf(*a, Rested) != a->unit_count) return 2;
    const UnitTypeTable* t = a->Types();
    int32_t strong = 0, strong_unmarked = 0;
    for (int32_t i = 0; i < a->unit_count; ++i) {
        Unit& u = a->units[static_cast<size_t>(i)];
        const View v{t, u};
        // BloodRite draws 12 to 20 hit points from a unit and passes over those with 20 or fewer,
        // so the same limit is used here.
        const bool hale = u.GetHitPoints(t) > 20;
        strong += Bleedable(v) && hale ? 1 : 0;
        strong_unmarked += v.faith() == kChaos && !u.TestFlagBit(kChaos) && hale ? 1 : 0;
    }
    // Code 0 needs every unit to be one that the rite can take. Failing that, 4 means that no
    // unmarked CHAOS unit has more than 20 hit points, and 3 that at least one has, whatever its
    // unit code.
    if (strong == a->unit_count) return 0;
    return strong_unmarked == 0 ? 4 : 3;
}

int32_t FireCode(const Army* a) {
    const int32_t fire = a ? CountIf(*a, [](const View& v) { return v.faith() == kFire; }) : 0;
    if (fire == 0) return 2;
    // The order of the tests decides the code: all FIRE units marked gives 4 even when nobody is
    // rested. Rest is counted over the whole army, and one rested unit is enough to get past code
    // 3.
    if (CountIf(*a, [](const View& v) { return v.faith() == kFire && v.u.TestFlagBit(kFire); }) == fire) return 4;
    if (CountIf(*a, Rested) == 0) return 3;
    if (CountIf(*a, [](const View& v) { return v.faith() == kFire && !v.u.TestFlagBit(kFire); }) == a->unit_count)
        return 0;
    return 1;
}

int32_t WaterCode(const Army* a) {
    if (!a || CountIf(*a, [](const View& v) { return v.faith() == kWater; }) == 0) return 1;
    // Fresh units are unmarked WATER units, compared with the whole army: 3 fresh in an army of 3
    // give 0, 3 in an army of 4 give 2, and none gives 3, when every WATER unit carries the mark.
    const int32_t fresh = CountIf(*a, [](const View& v) { return v.faith() == kWater && !v.u.TestFlagBit(kWater); });
    if (fresh == a->unit_count) return 0;
    return fresh > 0 ? 2 : 3;
}

int32_t EarthCode(const Army* a) {
    if (!a) return 1;
    const int32_t rested = CountIf(*a, Rested);
    // Faith plays no part here. Code 0 is tested first, so an army without units would give 0 and
    // not 2.
    return rested == a->unit_count ? 0 : rested == 0 ? 2 : 3;
}

int32_t AirCode(const Army* a) {
    if (!a) return 3;
    const int32_t able = CountIf(*a, [](const View& v) { return v.u.movement_points > 3; });
    // The numbers differ from EarthCode's: here 1 means that some units can fly, and 3 that there
    // is no army.
    return able == a->unit_count ? 0 : able == 0 ? 2 : 1;
}

// ---- the effects ----

void Heal(Game& game, int32_t building) {
    Army* army = Inside(game, building);
    if (!army) return;
    const int32_t army_id = SpriteIdOfArmy(*army);
    for (int32_t i = 0; army && i < army->unit_count; ++i) {
        Unit& u = army->units[static_cast<size_t>(i)];
        const View v{army->Types(), u};
        if (v.faith() != kLife || v.code() == kCodeNoHealing || !v.rested()) continue;
        u.SetFlagBit(kLife, true);
        HealFully(game, *army, army_id, i);
        // HealFully may already have run a hook, so the callback gets the id and the index, not
        // the unit. After it the army is found again before the loop goes on.
        RunCallback(game, kLife, army_id, i, 0);
        army = Inside(game, building);
    }
    // The whole army is stopped, treated or not, and only after the loop: stopping it earlier
    // would make the remaining units count as not rested and they would not be healed.
    if (army) StopAll(*army);
}

void Sacrifice(Game& game, int32_t building) {
    Army* army = Inside(game, building);
    if (!army || !army->HasPrisonerArmy()) return;
    const UnitTypeTable* types = army->Types();
    int32_t chosen = -1, wizards = 0, best = -1, best_marked = -1;
    for (int32_t i = 0; i < army->unit_count; ++i) {
        Unit& u = army->units[static_cast<size_t>(i)];
        const View v{types, u};
        // Every unit loses its movement in this pass, before it is known whether the army has a
        // DEATH wizard at all.
        u.movement_points = 0;
        if (v.faith() != kDeath || !v.wizard()) continue;
        ++wizards;
        chosen = i;
        // Tracks the most experienced wizard separately among the marked and the unmarked. The
        // comparison is strict, so on a tie the earlier unit stays.
        auto& slot = u.TestFlagBit(kDeath) ? best_marked : best;
        if (slot < 0 || u.experience > army->units[static_cast<size_t>(slot)].experience) slot = i;
    }
    if (wizards == 0) return;
    // A single wizard is taken whether marked or not. Among several, an unmarked one goes first:
    // with a marked wizard at 100 and unmarked ones at 80 and 90, the one at 90 is chosen.
    if (wizards > 1) chosen = best >= 0 ? best : best_marked;
    const int32_t prisoner_id = army->prisoner;
    Army* prisoner = game.FindArmy(prisoner_id, kFindSpriteArmy);
    if (!prisoner) return;
    const int32_t army_id = SpriteIdOfArmy(*army), owner = army->owner;
    Unit& wizard = army->units[static_cast<size_t>(chosen)];
    wizard.experience = WrapAdd(wizard.experience, kSacrificeExperience);
    Interpreter* in = ScriptsOf(game);
    // The levels are summed while the prisoners still exist, since the callback gets the sum as
    // its value.
    const int32_t levels = in ? SumUnitLevels(*in, *prisoner, prisoner_id) : 0;
    RunCallback(game, kDeath, army_id, chosen, levels);
    army = Inside(game, building);
    // The mark is set on the army found again after the callback, and the index is checked because
    // the callback may have left fewer units.
    if (army && chosen < army->unit_count) army->units[static_cast<size_t>(chosen)].SetFlagBit(kDeath, true);
    prisoner = game.FindArmy(prisoner_id, kFindSpriteArmy);
    if (!prisoner) return;
    const int32_t original = prisoner->owner_before_capture;
    if (original >= 0 && original < kPlayerCount && owner >= 0 && owner < kPlayerCount) {
        int32_t& level = game.Players[static_cast<size_t>(original)].relations[static_cast<size_t>(owner)].diplomatic_level;
        // Only lowers the former owner's level towards the captor: 95 becomes 80, while 60 stays
        // 60.
        level = std::min(level, kSacrificeDiplomaticLevel);
        App* app = game.app();
        const ScriptObject proc = app ? app->UserProcTable[kPolAttitudeChangeProc] : ScriptObject{};
        if (in && !proc.is_null()) {
            for (int32_t a : {original, owner, 0}) in->PushInt(a);
            in->ExecuteChecked(proc, -3);
        }
        // The attitude procedure is another hook, so the prisoner army is looked up once more
        // before it is changed.
        prisoner = game.FindArmy(prisoner_id, kFindSpriteArmy);
        if (!prisoner) return;
    }
    prisoner->RestoreFromPrisoner();
    // A mask with every bit set names all the units, so the whole prisoner army goes. It is turned
    // back from a prisoner first.
    prisoner->RemoveUnits(~0u);
}

// The experience of the level range's top bound, plus five levels' worth.
int32_t TrainedExperience(int32_t high) { return static_cast<int32_t>((static_cast<uint32_t>(high) + 5u) * 256u); }

void Knight(Game& game, int32_t building, int32_t index) {
    Interpreter* in = ScriptsOf(game);
    Army* army = Inside(game, building);
    if (!in || !army || Callback(game).is_null()) return;
    // The name is copied out now because the callback may change the army and the old unit is
    // destroyed later on.
    const std::string old_name(army->units[static_cast<size_t>(index)].OwnName());
    RunCallback(game, kOrder, 0, 0, 0);
    int32_t new_type = -1;
    // The callback answers with the new unit type on the operand stack. Without a number there the
    // unit stays what it was.
    if (!in->PopInt(&new_type)) return;
    army = Inside(game, building);
    if (!army || index >= army->unit_count) return;
    Unit& old = army->units[static_cast<size_t>(index)];
    Unit made;
    UnitContext context = army->MakeUnitContext(kArmyWrittenVersion);
    // The new unit is built completely in a local before the old one is touched, so an unknown
    // type or a failed set-up leaves the army unchanged. The old unit's flags are handed to the
    // set-up.
    if (!context.types || !context.types->Get(new_type) || !made.InitFromType(context, new_type, old.flags)) {
        made.Destroy();
        return;
    }
    made.unique_id = game.WorldUnitSerial;
    // Counted up in unsigned arithmetic so that the serial wraps at its limit instead of
    // overflowing.
    game.WorldUnitSerial = static_cast<int32_t>(static_cast<uint32_t>(game.WorldUnitSerial) + 1u);
    int32_t low = 0, high = 0;
    if (UnitRuleHooks* hooks = RuleHooksOf(*army))
        GetUnitTypeLevelRange(*in, *hooks, *context.types, new_type, 6, &low, &high);
    // Asking for the level range goes through the interpreter, so the building and the index are
    // checked again. Only after this last check is the old unit given up.
    army = Inside(game, building);
    if (!army || index >= army->unit_count) {
        made.Destroy();
        return;
    }
    army->units[static_cast<size_t>(index)].Destroy();
    made.experience = TrainedExperience(high);
    army->units[static_cast<size_t>(index)] = made;
    const int32_t army_id = SpriteIdOfArmy(*army);
    RunGeneric(game, army_id, index, kGenericSetUnitLevelModification);
    // A name of one character or none is not carried over, and the new unit then gets no title.
    if (old_name.size() > 1) {
        App* app = game.app();
        const ScriptObject proc = app ? app->RuleProcTable[kGenericProcSlot] : ScriptObject{};
        std::string name = "Sir " + old_name;
        if (!proc.is_null()) {
            for (int32_t a : {-1, -1, kGenericGetSirText}) in->PushInt(a);
            in->Execute(proc);
            // The result is popped whatever its type; only a string replaces the default title.
            // The title and the old name are joined with a space.
            const ScriptObject o = in->Pop();
            if (o.type() == kString) name = std::string(in->StringText(o)) + " " + old_name;
        }
        // The cut applies to title and name together: with "Sir " in front, at most 26 characters
        // of the old name remain.
        if (name.size() > kKnightNameLength) name.resize(kKnightNameLength);
        army = Inside(game, building);
        if (army && index < army->unit_count) army->units[static_cast<size_t>(index)].SetName(name.c_str());
    }
}

void Train(Game& game, int32_t building) {
    Army* army = Inside(game, building);
    if (!army) return;
    const int32_t army_id = SpriteIdOfArmy(*army);
    for (int32_t i = 0; army && i < army->unit_count; ++i) {
        {
            const View v{army->Types(), army->units[static_cast<size_t>(i)]};
            // Skipping here also skips the end of the loop body, so marked units, mercenaries and
            // units of other faiths keep their movement. An ORDER unit that gets past this line
            // loses it even when it is too tired to be trained.
            if (v.faith() != kOrder || v.u.TestFlagBit(kOrder) || v.mercenary()) continue;
            // Read once, before any hook runs, and used for both training and knighting, so that
            // what a script does in between does not change the answer.
            const bool rested = v.rested();
            if (rested && v.warrior()) {
                const int32_t level = LevelOf(game, *army, army_id, i);
                army = Inside(game, building);
                // Leaves the loop over the units, not just the inner block. The same check follows
                // each hook in this function, because the army may be gone or shorter.
                if (!army || i >= army->unit_count) break;
                const int32_t cap = army->units[static_cast<size_t>(i)].IsLeader() ? 11 : 9;
                if (level <= cap) {
                    army->units[static_cast<size_t>(i)].SetFlagBit(kOrder, true);
                    Interpreter* in = ScriptsOf(game);
                    int32_t low = 0, high = 0;
                    if (in) GetUnitLevelRange(*in, *army, army_id, i, &low, &high);
                    army = Inside(game, building);
                    if (!army || i >= army->unit_count) break;
                    // With a top level of 9 this stores (9 + 5) * 256 = 3584. If there is no
                    // interpreter, high stays 0 and the result is 1280.
                    army->units[static_cast<size_t>(i)].experience = TrainedExperience(high);
                    RunGeneric(game, army_id, i, kGenericSetUnitLevelModification);
                    army = Inside(game, building);
                    if (!army || i >= army->unit_count) break;
                }
            }
            // A new View is needed because the army may have been found again since the first one
            // was made.
            const View w{army->Types(), army->units[static_cast<size_t>(i)]};
            // Tested after the training step, so a unit that has just been trained is judged by
            // its present level, which must be exactly 5.
            if (rested && w.code() == kCodeKnightable && LevelOf(game, *army, army_id, i) == kKnightingLevel &&
                !Callback(game).is_null()) {
                Knight(game, building, i);
                army = Inside(game, building);
                if (!army || i >= army->unit_count) break;
                // The mark is set after Knight because Knight puts another unit into the slot.
                army->units[static_cast<size_t>(i)].SetFlagBit(kOrder, true);
            }
        }
        army->units[static_cast<size_t>(i)].movement_points = 0;
        army->UpdateGraphics();
    }
}

// The units of the army inside the building, one after another: `visit` (the army, its id,
// the unit's index) says whether it ran a script hook, after which the army is looked up
// again, since a hook may change it or take it away. The army as the last visit left it;
// null when it is gone, or when none is inside.
template <class Visit>
Army* ForEachUnitInside(Game& game, int32_t building, Visit&& visit) {
    Army* army = Inside(game, building);
    if (!army) return nullptr;
    const int32_t army_id = SpriteIdOfArmy(*army);
    // A visit that ran no hook returns false and saves the lookup. Once the army is gone the loop
    // ends and null is returned.
    for (int32_t i = 0; army && i < army->unit_count; ++i)
        if (visit(*army, army_id, i)) army = Inside(game, building);
    return army;
}

void BloodRite(Game& game, int32_t building) {
    Army* army = ForEachUnitInside(game, building, [&game](Army& a, int32_t army_id, int32_t i) {
        Unit& u = a.units[static_cast<size_t>(i)];
        const UnitTypeTable* types = a.Types();
        // These tests return false before anything is changed, so the army pointer is still good
        // for the next unit.
        if (!Bleedable(View{types, u}) || u.GetHitPoints(types) <= 20) return false;
        u.SetFlagBit(kChaos, true);
        u.experience = WrapAdd(u.experience, kBloodRiteExperience);
        const int32_t hp = u.GetHitPoints(types);
        // With 21 hit points, a draw of 12 leaves 9 and a draw of 20 leaves 1, so the limit of 20
        // above keeps the unit alive. The value goes through SetData, not straight into a field.
        u.SetData(a.MakeUnitContext(kArmyWrittenVersion), kUnitHitPoints, WrapSub(hp, game.Random(12, 20)));
        RunGeneric(game, army_id, i, kGenericSetUnitLevelModification);
        return true;
    });
    if (army) StopAll(*army);
}

void FireRite(Game& game, int32_t building) {
    Army* army = ForEachUnitInside(game, building, [&game](Army& a, int32_t army_id, int32_t i) {
        Unit& u = a.units[static_cast<size_t>(i)];
        // Without a callback no unit is marked, since the effect itself is the script's work. Rest
        // is not asked for here, although FireCode reports on it.
        if (View{a.Types(), u}.faith() != kFire || u.TestFlagBit(kFire) || Callback(game).is_null()) return false;
        u.SetFlagBit(kFire, true);
        RunCallback(game, kFire, army_id, i, 0);
        return true;
    });
    // Runs even when no unit was treated: using the building costs the whole army its movement.
    if (army) StopAll(*army);
}

void Refresh(Game& game, int32_t building) {
    ForEachUnitInside(game, building, [&game, building](Army& a, int32_t army_id, int32_t i) {
        Unit& u = a.units[static_cast<size_t>(i)];
        const UnitTypeTable* types = a.Types();
        if (View{types, u}.faith() != kWater || u.TestFlagBit(kWater)) return false;
        // Falls back on the present points when no maximum is found, so the movement is then left
        // as it is. Refresh does not stop the army afterwards, which would undo this.
        u.movement_points = EffectiveValueOr(u, types, kUnitTypeMaxMps, u.movement_points);
        HealFully(game, a, army_id, i);
        // Healing may have run a hook, so the unit is fetched again before its mana and mark are
        // written. True is returned even when the army is gone, so that the loop looks for itself
        // and ends.
        Army* army = Inside(game, building);
        if (!army || i >= army->unit_count) return true;
        Unit& w = army->units[static_cast<size_t>(i)];
        if (View{army->Types(), w}.wizard())
            static_cast<WizardExtension*>(w.extension)->mana =
                std::max(0, EffectiveValueOr(w, army->Types(), kUnitTypeMaximumMana, 0));
        w.SetFlagBit(kWater, true);
        return true;
    });
}

// The units of the mask leave the building's army: all of them as the army itself, the
// others split off into a new army beside it. Null when none travel.
Army* Travellers(Game& game, Army& army, uint32_t mask) {
    if (mask == 0) return nullptr;
    // The same army object comes back here, still inside the building; only a part of an army
    // needs a split.
    if (army.MaskCoversAllUnits(mask)) return &army;
    int32_t new_id = -1;
    // Split is given the complement of the mask, the units that stay, and the army it creates is
    // the one that travels.
    if (!army.Split(~mask, &new_id)) return nullptr;
    Army* split = game.FindArmy(new_id, kFindSpriteArmy);
    if (split) split->UpdateGraphics();
    return split;
}

void HolyGateway(Game& game, int32_t building, int32_t gateway) {
    // The argument must name a sprite of the tree type. Anything else is written to the debug
    // output and nobody moves.
    Sprite* to = gateway >= 0 ? game.FindSprite(gateway, kSpriteTree) : nullptr;
    if (!to || to->type != kSpriteTree) {
        platform::DebugOutput("DoSpecialAffect_HolyGateway - pToBuilding=NULL\r\n");
        return;
    }
    Army* army = Inside(game, building);
    if (!army) return;
    uint32_t mask = 0;
    for (int32_t i = 0; i < army->unit_count; ++i)
        if (View{army->Types(), army->units[static_cast<size_t>(i)]}.rested()) mask |= 1u << i;
    Army* travellers = Travellers(game, *army, mask);
    if (!travellers) return;
    // An army already at the gateway takes the travellers in when the two can merge, and the
    // gateway then keeps its present army.
    if (Army* held = game.FindArmy(gateway, kFindTerrainArmy); held && travellers->CanMergeWith(held)) {
        if (travellers->flags & kArmyContainerBits) travellers->LeaveContainer();
        travellers->JoinInto(*held);
        return;
    }
    // Otherwise the army there steps out first, so that the place is free before the travellers
    // enter it.
    if (Army* held = game.FindArmy(gateway, kFindTerrainArmy)) held->LeaveContainer();
    if (travellers->flags & kArmyContainerBits) travellers->LeaveContainer();
    // The gateway is entered as its keepers' would be: the travellers take its id and place.
    if (Sprite* place = game.FindSprite(gateway, kSpriteTree); place && travellers->EnterContainer(*place, true))
        if (Army* now = game.FindArmy(gateway, kFindTerrainArmy))
            now->flags = (now->flags | kArmySpriteArmy) & ~(kArmyMovingStealthily | kArmyDetectThief);
}

void Fly(Game& game, int32_t building, int32_t location) {
    Army* army = Inside(game, building);
    if (!army || location < 0) return;
    uint32_t mask = 0;
    for (int32_t i = 0; i < army->unit_count; ++i) {
        Unit& u = army->units[static_cast<size_t>(i)];
        if (u.movement_points <= 3) continue;
        // Paid before the split, so the units carry the reduced points into the new army. A unit
        // with 5 points arrives with 1; units with 3 or fewer stay behind and pay nothing.
        u.movement_points -= kFlightCost;
        mask |= 1u << i;
    }
    if (Army* travellers = Travellers(game, *army, mask)) travellers->TeleportTo(location);
}

Building* PopSpriteBuilding(Interpreter& in, int32_t* id) { return in.PopInt(id) ? SpriteBuilding(in, *id) : nullptr; }

// army building -- bool
void op_armycouldbenefitfromspecialbuilding(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Building* b = FindAny(in, id);
    if (!b) {
        // The building lies on top of the stack, so the army operand is still there and has to be
        // taken off before the error.
        in.Pop();
        in.RaiseError("building doesn't exist");
        return;
    }
    Army* army = PopArmy(in);
    Game* game = GameOf(in);
    if (!army || !game) return;
    in.PushBool(CouldBenefit(*game, *b, army));
}

// building -- code
void op_getspecialbuildingresult(Interpreter& in) {
    const ScriptObject o = in.Pop();
    int32_t id = -1;
    Building* b = nullptr;
    if (o.is_number()) {
        // The number goes back on the stack so that the helper can pop it as an integer. An
        // operand that is not a number leaves the building null and gives -1 without an error.
        in.Push(o);
        b = PopSpriteBuilding(in, &id);
    }
    Game* game = GameOf(in);
    in.PushInt(b && game ? GetSpecialResult(*game, *b, nullptr) : -1);
}

// building argument --
void op_dospecialbuilding(Interpreter& in) {
    int32_t id, argument;
    if (!PopInts(in, id, argument)) return;
    Game* game = GameOf(in);
    // Only posts the action; the effect happens when the message is handled, so a script does not
    // see it right after this call.
    if (game && SpriteBuilding(in, id)) SendSpecialBuildingAction(*game, id, argument);
}

// building location --
void op_doshrineofteleport(Interpreter& in) {
    int32_t id, location;
    if (!PopInts(in, id, location)) return;
    Game* game = GameOf(in);
    // Acts at once on this computer, without the message that dospecialbuilding uses.
    if (Building* b = SpriteBuilding(in, id); b && game) ShrineOfTeleport(*game, *b, location);
}

constexpr OperatorEntry kSpecialBuildingOperators[] = {
    {"armycouldbenefitfromspecialbuilding?", op_armycouldbenefitfromspecialbuilding},
    {"getspecialbuildingresult", op_getspecialbuildingresult},
    {"dospecialbuilding", op_dospecialbuilding},
    {"doshrineofteleport", op_doshrineofteleport},
};

bool msg_SpecialBuildingAction(Game& game, MessageView msg) {
    SpecialBuildingActionMessage m;
    if (!Decode(msg, &m)) return false;
    Building* b = m.building >= 0 ? game.FindBuilding(m.building, kFindSprite) : nullptr;
    // A building that no longer exists still counts as handled; only a message that cannot be
    // decoded returns false.
    if (!b) return true;
    // Read before the effect, whose hooks may take the building away; afterwards only the copied
    // owner and the id in the message are used.
    const int32_t owner = b->block.owner;
    ApplySpecialEffect(game, *b, m.argument);
    // The interface of the building's owner shows where the army went; only there.
    App* app = game.app();
    if (!app || !app->interpreter || owner != app->LocalSelection().player) return true;
    // The procedure runs only when the building is what the player has selected first.
    if (app->LocalSelection().FirstSlotId() != m.building) return true;
    const ScriptObject proc = app->UserProcTable[kNewLocationProc];
    if (!proc.is_null()) app->interpreter->ExecuteChecked(proc, 0);
    return true;
}

constexpr MessageHandlerEntry<Game> kSpecialBuildingMessageHandlers[] = {
    {SPECIAL_BUILDING_ACTION, msg_SpecialBuildingAction},
};

}  // namespace

GameMessage Encode(const SpecialBuildingActionMessage& m) { return EncodeWire(kSpecialBuildingActionWire, m); }
bool Decode(MessageView msg, SpecialBuildingActionMessage* out) {
    return DecodeWire(kSpecialBuildingActionWire, msg, out);
}

int SendSpecialBuildingAction(Game& game, int32_t building, int32_t argument) {
    App* app = game.app();
    GameMessage msg = Encode(SpecialBuildingActionMessage{building, argument});
    // Returns 1 when the message was posted, 0 when there is no app or posting it gave 0.
    return app && app->PostGameMessage(msg) != 0 ? 1 : 0;
}

int32_t GetSpecialResult(Game& game, Building& b, Army* army) {
    // A null army stands for the garrison. If that is missing too, the null goes on to the faith's
    // own function, which has a code for it. The same number means different things from faith to
    // faith, so a code is of use only together with the building's faith.
    if (!army) army = b.garrison.get();
    switch (b.block.faith) {
    case kLife: return LifeCode(army);
    case kDeath: return DeathCode(army);
    case kOrder: return OrderCode(game, army);
    case kChaos: return ChaosCode(army);
    case kFire: return FireCode(army);
    case kWater: return WaterCode(army);
    case kEarth: return EarthCode(army);
    case kAir: return AirCode(army);
    default: return -1;
    }
}

bool CouldBenefit(Game& game, Building& b, Army* army) {
    // Must come first: GetSpecialResult would take a null army to mean the garrison and answer for
    // the wrong army.
    if (!army) return false;
    const int32_t code = GetSpecialResult(game, b, army);
    switch (b.block.faith) {
    case kLife: return code != 2;
    // Tiredness does not rule an army out: 3 means that some units are not rested. Code 1, no
    // prisoner, does.
    case kDeath: return code == 0 || code == 3;
    case kOrder: return code != 1 && code != 3 && code != 6;
    case kChaos: return code != 1 && code != 4;
    case kFire: return code != 2 && code != 4;
    case kWater: return code != 1;
    case kEarth:
    case kAir: return true;
    default: return false;
    }
}

void ApplySpecialEffect(Game& game, Building& b, int32_t argument) {
    if (!b.garrison) return;
    // The effects get the id instead of the reference and find the building again themselves,
    // since it may go while they run. The argument is used by two of them: as the gateway's id for
    // EARTH and as the location for AIR.
    const int32_t id = b.id;
    switch (b.block.faith) {
    case kLife: Heal(game, id); break;
    case kDeath: Sacrifice(game, id); break;
    case kOrder: Train(game, id); break;
    case kChaos: BloodRite(game, id); break;
    case kFire: FireRite(game, id); break;
    case kWater: Refresh(game, id); break;
    case kEarth: HolyGateway(game, id, argument); break;
    case kAir: Fly(game, id, argument); break;
    default: break;
    }
}

void ShrineOfTeleport(Game& game, Building& b, int32_t location) {
    Army* army = b.garrison.get();
    if (!army || location < 0) return;
    uint32_t mask = 0;
    for (int32_t i = 0; i < army->unit_count; ++i) {
        Unit& u = army->units[static_cast<size_t>(i)];
        const View v{army->Types(), u};
        // Unlike Fly, this takes only AIR units that are not mercenaries, asks for no movement
        // points, and leaves those that go with none. With no such unit the mask stays 0 and
        // nobody travels.
        if (v.faith() != kAir || v.mercenary()) continue;
        u.movement_points = 0;
        mask |= 1u << i;
    }
    if (Army* travellers = Travellers(game, *army, mask)) travellers->TeleportTo(location);
}

std::span<const MessageHandlerEntry<Game>> SpecialBuildingMessageHandlers() { return kSpecialBuildingMessageHandlers; }
std::span<const OperatorEntry> SpecialBuildingOperators() { return kSpecialBuildingOperators; }

}  // namespace qorse
