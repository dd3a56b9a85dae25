#pragma once
// The rules the engine asks the scripts for: what a unit costs, what it is worth in a barter,
// its upkeep, its level and level range, and its AI rating. The engine fixes only the
// arguments, the order of the results and the fallbacks; the procedures decide the numbers.
//
// A hook is given a unit as (army id, unit index) and may change or remove the army while it
// runs, so these take the army and the id and find the unit again afterwards: a unit that is
// no longer there (or no longer the same unit) keeps nothing from the hook's answer. A hook
// that leaves more or fewer results than it should has the operand stack put back to where
// it was before its arguments were pushed, and the missing results take their fallbacks.

#include <array>
#include <cstdint>

#include "script/object.h"

namespace qorse {

class Army;
class Game;
class Interpreter;
class UnitTypeTable;

// The four global procedure slots (null until a script sets them).
struct UnitRuleHooks {
    ScriptObject cost{};          // unit type, flag, building -> FOOD FAME GOLD CRYSTALS INITIATES
    ScriptObject barter_value{};  // army id, unit index -> value
    ScriptObject maintenance{};   // army id, unit index -> FOOD FAME GOLD CRYSTALS INITIATES
    ScriptObject level_range{};   // level, level procedure -> low high
};

// FOOD, FAME, GOLD, CRYSTALS, INITIATES in 24.8.
using FiveResources = std::array<int32_t, 5>;

// The interpreter that runs the hooks of the army's game; null for an army of no game.
Interpreter* InterpreterOf(const Army& army);
// The hook slots of the army's game; null for an army of no game.
UnitRuleHooks* RuleHooksOf(const Army& army);
// The id the hooks are given for the army (`Game::GetSpriteId`: a garrison answers to its
// holder's id, a fixed army to its fixed id); the sprite's own id without a game.
int32_t SpriteIdOfArmy(const Army& army);

// The cached level, or the type's level procedure's answer (cached; 1 on a bad answer or
// without a type).
int32_t GetUnitLevel(Interpreter& in, Army& army, int32_t army_id, int32_t unit_index);
int32_t SumUnitLevels(Interpreter& in, Army& army, int32_t army_id);
// The type's rating procedure's answer, stored as the unit's rating (1 on a bad answer).
int32_t ComputeUnitAiRating(Interpreter& in, Army& army, int32_t army_id, int32_t unit_index);
// The level-range hook of the unit's level and its type's level procedure; 0 for a bound it
// did not answer.
void GetUnitLevelRange(Interpreter& in, Army& army, int32_t army_id, int32_t unit_index, int32_t* low,
                       int32_t* high);
void GetUnitTypeLevelRange(Interpreter& in, const UnitRuleHooks& hooks, const UnitTypeTable& types, int32_t type,
                           int32_t level, int32_t* low, int32_t* high);
// 1 without a barter-value hook or on a bad answer.
int32_t GetUnitBarterValue(Interpreter& in, Army& army, int32_t army_id, int32_t unit_index);
// The unit's upkeep as per-turn changes (the hook's amounts negated); 1.
int GetUnitMaintenance(Interpreter& in, Army& army, int32_t army_id, int32_t unit_index, FiveResources* out);
// What a unit of the type costs to train at the building (not negated); 1.
int GetUnitTypeCost(Interpreter& in, const UnitRuleHooks& hooks, int32_t unit_type, int32_t flag, int32_t building,
                    FiveResources* out);
// Runs the user procedure PROC_RESET_UNIT_MODIFIERS (slot 38) with the army id and the unit
// index, which it must consume (after a squad regained a figure, and on a probe unit); the
// stack is put back if it does not. Nothing when the slot is empty or there is no App.
void RunResetUnitModifiers(Interpreter& in, int32_t army_id, int32_t unit_index);
// The turns until the unit is whole again: 0 when it is, -1 when it does not recover.
int32_t TurnsToHeal(Army& army, int32_t unit_index);

}  // namespace qorse
