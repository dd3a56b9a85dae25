#pragma once
// What the spells ask of armies and units: the wizard record, the caster rule and the spell
// kinds, the unit a selection means, units found by their unique id and the artifact a cast
// names.

#include <cstdint>

namespace qorse {

class Army;
class World;
class Magic;
class Sprite;
class WizardExtension;
struct Artifact;
struct Selection;
struct SpellContext;
struct SpellDef;
struct Unit;

// The four kinds of a wizard's current spells, in the wizard record's order.
enum class SpellKind { kTerraform = 0, kGeneral = 1, kCombatAttack = 2, kCombatDefend = 3 };

WizardExtension* WizardOf(const Unit& unit);
bool IsSpellOfKind(const SpellDef& spell, SpellKind kind);
// The unit is a wizard of the spell's level, and of its faith or carrying its scroll.
bool MayCast(const Army& army, const Unit& unit, const SpellDef& spell);
// The unit of the army that the selection means: 0 for an army of one unit, else the only
// set bit among its units; -1 otherwise.
int32_t SingleSelectedUnit(const Army& army, const Selection& s);
int32_t UnitOfMask(const Army& army, int32_t mask);
// The army (and the unit's index) of the unit with that unique id, anywhere on the map; null
// when none.
Army* FindUnitByUniqueId(World* world, int32_t unique_id, int32_t* unit);
// The artifact the context names: among the casting unit's first, then anywhere; null for -1
// or when none.
Artifact* FindArtifact(World* world, const SpellContext& context, Army& caster);
// The flags of an artifact type, from the artifact types of the armies the holder belongs
// to; 0 (no charges, no mana) for a type the table does not have.
uint32_t ArtifactTypeFlags(const Army& holder, int32_t type);

// The map object of any type with the id; null when none.
Sprite* AnySprite(World* world, int32_t id);

// `Army::CanCastSpell` and `Army::GetSpellCost` for a request.
bool CanCastSpell(Magic& magic, Army& army, const SpellContext& request);
int32_t GetSpellCost(Magic& magic, Army& army, const SpellContext& request);

}  // namespace qorse
