#pragma once
// Scripts reach armies and their units through numbered data ids: the operand routines that
// every army operator uses to take an army (or an army and a unit index) from the stack, the
// get, set and networked set operators of both, and the data-id tables they follow.

#include <cstdint>
#include <span>

#include "script/interpreter.h"

namespace qorse {

class Army;

// The army data ids that name a field (3, 4, 5 and 6 name none).
inline constexpr int32_t kArmyNumUnits = 0;
inline constexpr int32_t kArmyLocation = 1;
inline constexpr int32_t kArmyOwner = 2;
inline constexpr int32_t kArmyDrawnUnit = 7;
inline constexpr int32_t kArmyMps = 8;
inline constexpr int32_t kChampionName = 9;
inline constexpr int32_t kCombatOrders = 10;
inline constexpr int32_t kArmyDestination = 11;
inline constexpr int32_t kArmyDestinationArmy = 12;
inline constexpr int32_t kArmyDestinationEvent = 13;
inline constexpr int32_t kArmyFlags = 14;
inline constexpr int32_t kArmyFacing = 15;

// The unit data ids (150..160 but 154).
inline constexpr int32_t kUnitDataType = 150;
inline constexpr int32_t kUnitDataHealth = 151;
inline constexpr int32_t kUnitDataHitPoints = 152;
inline constexpr int32_t kUnitDataMps = 153;
inline constexpr int32_t kUnitDataChampionType = 155;
inline constexpr int32_t kUnitDataExperience = 156;
inline constexpr int32_t kUnitDataPortrait = 157;
inline constexpr int32_t kUnitDataUniqueId = 158;
inline constexpr int32_t kUnitDataWizardMana = 159;
inline constexpr int32_t kUnitDataFlags = 160;

// What a set of an army data id does, as the tables of both operators list it.
enum class ArmyFieldWrite : uint8_t {
    kInvalid,     // not a field: both operators refuse the id
    kStored,      // written (with its checks)
    kRefused,     // read only, with its own refusal text
};
struct ArmyDataField {
    int32_t id;
    const char* name;
    ArmyFieldWrite write;
};
std::span<const ArmyDataField> ArmyDataFields();

// Pops a number and finds the army in the reading scope: a map army, a garrison named by its
// container, or a fixed id -3..-14. A non-number raises error 14, an id of no army "no army";
// both give null. `id` receives the number popped (-1 when it was none).
Army* PopArmy(Interpreter& in, int32_t* id = nullptr);
// Pops the unit index, then the army; an index outside the army raises "bad unit number".
Army* PopArmyUnit(Interpreter& in, int32_t* unit, int32_t* id = nullptr);

// Values that are handles into one process's store never travel in a message.
bool IsPointerObject(ScriptObject o);

std::span<const OperatorEntry> ArmyDataOperators();

}  // namespace qorse
