#pragma once
// An army's unit groups (a champion, three other units and a ship each, up to three groups)
// and the combat groups of a battle map, with their operators.

#include <array>
#include <cstdint>
#include <span>

#include "script/interpreter.h"

namespace qorse {

class Army;

// Slot s: group s / 5; position 0 the champion, 1-3 other units, 4 the ship. Slots 15..31
// stay -1. An entry is a unit index or -1.
inline constexpr int32_t kLayoutSlots = 32;
using UnitLayout = std::array<int32_t, kLayoutSlots>;

// Fills the layout from the army's units in order; the last group used (0..2).
int32_t BuildUnitGroups(const Army& army, UnitLayout& layout);
// The unit's group (0..2) and position (0..3, a ship reporting 3); 0 (group 2, position 3)
// when the unit is not in the layout.
int UnitIndexToGroupPosition(const Army& army, UnitLayout& layout, int32_t unit, int32_t* group, int32_t* position,
                             bool rebuild);
// The occupied slots among the four before the unit's slot; -1 when the unit is not in a
// slot 4..14.
int32_t CountShipPassengers(const UnitLayout& layout, int32_t unit);
// Drag and drop: the unit of the from slot goes before the unit of the first occupied slot
// at or after the to slot (last when none).
void MoveUnitInSelection(Army& army, const UnitLayout& layout, int32_t from, int32_t to);
// How good a target the combat army's figure is; smaller is better, -1 without a type.
int32_t CombatTargetClass(const Army& army);

std::span<const OperatorEntry> UnitGroupOperators();

}  // namespace qorse
