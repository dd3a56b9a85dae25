#pragma once
// Polymorph: a unit changed to another type for a while. The type a unit was made as stays in
// the registry of units under its unique id, so that the change can be undone or made
// permanent; a unit the registry does not know counts as polymorphed only as the combat copy
// of a squad's figure.

#include <cstdint>

#include "armies/unit.h"

namespace qorse {

class Army;

// Whether the army's unit may take the new type: a change of a squad needs room for the
// figure that leaves it (on the combat map, in its side's combat-time army).
int CanPolymorphTo(const Army* army, int32_t unit, int32_t new_type, bool combat_view);
// On the combat map, a figure of a squad whose other figures still stand becomes a unit of
// its own: a copy of it (of its new type) joins its side's combat-time army, the figure
// points at that copy and takes a unique id and the mark of a combat copy. 1 when done or
// not needed, 0 when the side's army is missing or full (nothing changed).
int SplitPolymorphedFigure(const UnitContext& context, Unit& unit);
// Back to the registered type; 0 without a registry entry.
int UnpolymorphUnit(const UnitContext& context, Unit& unit);
// The change, and the registry entry taking the new type so that it stays.
int PermanentPolymorphUnit(const UnitContext& context, Unit& unit, int32_t new_type);
bool IsUnitPolymorphed(const UnitContext& context, const Unit& unit);
// The registered type, else the unit's own.
int32_t OriginalUnitType(const UnitContext& context, const Unit& unit);

}  // namespace qorse
