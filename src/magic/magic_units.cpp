/*
 * Answers who may cast a spell and what pays for it, and finds the units and artifacts that a cast
 * names by unique id. CanCastSpell and GetSpellCost both start from Reckon, which resolves the
 * spell, the casting unit, its wizard record and any artifact into one Funds record. An artifact
 * takes precedence over the wizard: it decides whose mana counts and lifts the level and faith
 * rule. Searches by unique id walk the armies on the map, because a unit may have moved to another
 * army since its id was noted.
 */
#include "magic/magic_units.h"

#include <bit>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/artifact_rules.h"
#include "armies/artifact_type.h"
#include "armies/unit_extension.h"
#include "magic/magic.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

// The kind field is what makes the static cast valid, so it is tested first; a unit with no
// extension is no wizard.
WizardExtension* WizardOf(const Unit& unit) {
    return unit.extension && unit.extension->kind == kExtensionWizard ? static_cast<WizardExtension*>(unit.extension)
                                                                      : nullptr;
}

// The kinds overlap: a spell of the defend category with both the combat and the scrolling flag
// counts as kCombatDefend and as kGeneral. Terraforming looks at the category alone.
bool IsSpellOfKind(const SpellDef& s, SpellKind kind) {
    const bool combat = (s.spell_type & kCombatSpell) != 0;
    const bool scrolling = (s.spell_type & kScrollingSpell) != 0;
    switch (kind) {
    case SpellKind::kCombatAttack: return combat && s.category == kSpellCategoryAttack;
    case SpellKind::kCombatDefend:
        return combat && (s.category == kSpellCategoryDefend || s.category == kSpellCategoryGeneral);
    case SpellKind::kTerraform: return s.category == kSpellCategoryTerraform;
    case SpellKind::kGeneral:
        return scrolling && (s.category == kSpellCategoryGeneral || s.category == kSpellCategoryDefend);
    }
    return false;
}

namespace {

// A wizard of another faith casts a spell while it carries the spell's scroll.
bool LevelAndFaith(const Army& army, const Unit& unit, const WizardExtension& wizard, const SpellDef& spell) {
    // The level is tested before the faith, so a scroll makes up for another faith but not for a
    // level too low.
    if (wizard.spell_level < spell.level) return false;
    const UnitType* type = unit.GetType(army.Types());
    if (type && type->faith == spell.faith) return true;
    const FixedArmies* armies = army.Home();
    return armies && HasScrollOfSpell(unit, armies->artifact_types, spell.self);
}

}  // namespace

bool MayCast(const Army& army, const Unit& unit, const SpellDef& spell) {
    const WizardExtension* wizard = WizardOf(unit);
    // Casting by this rule also needs a champion type of 0, a condition that CanCastSpell does not
    // apply.
    return wizard && unit.GetChampionType(army.Types()) == 0 && LevelAndFaith(army, unit, *wizard, spell);
}

int32_t UnitOfMask(const Army& army, int32_t mask) {
    // With a single unit the mask is ignored, so even an empty mask means unit 0.
    if (army.unit_count == 1) return 0;
    // A shift by 32 is undefined for a 32-bit value, so larger armies take all bits. Three units
    // give the mask 7: a selection of 4 then means unit 2, while 6 (two units) and 8 (a bit beyond
    // the army) give -1.
    const uint32_t own = army.unit_count >= 32 ? ~0u : ((1u << army.unit_count) - 1);
    const uint32_t bits = static_cast<uint32_t>(mask) & own;
    if (std::popcount(bits) != 1 || (static_cast<uint32_t>(mask) & ~own)) return -1;
    return std::countr_zero(bits);
}

int32_t SingleSelectedUnit(const Army& army, const Selection& s) {
    const int slot = s.FindSlot(army.id);
    // An army outside the selection still has an obvious unit when it has only one.
    if (slot < 0) return army.unit_count == 1 ? 0 : -1;
    return UnitOfMask(army, s.slots[static_cast<size_t>(slot)].unit_bits);
}

Army* FindUnitByUniqueId(World* world, int32_t unique_id, int32_t* unit) {
    Map* map = world ? &world->map() : nullptr;
    if (!map || unique_id < 0) return nullptr;
    for (Army* a = map->sprites.NextArmy(nullptr); a; a = map->sprites.NextArmy(a))
        for (int32_t i = 0; i < a->unit_count; ++i)
            if (a->UnitAt(i)->unique_id == unique_id) {
                *unit = i;
                // The unit index is written only on a match, so the caller's value survives a
                // failed search.
                return a;
            }
    return nullptr;
}

namespace {

Artifact* FindIn(const Unit& unit, int32_t unique_id) {
    for (Artifact* a = unit.artifacts; a; a = a->next)
        if (a->unique_id == unique_id) return a;
    return nullptr;
}

}  // namespace

Artifact* FindArtifact(World* world, const SpellContext& c, Army& caster) {
    const int32_t uid = c[SpellContext::kArtifactUniqueId];
    if (uid < 0) return nullptr;
    if (const Unit* u = caster.UnitAt(c[SpellContext::kCastingUnit]))
        if (Artifact* a = FindIn(*u, uid)) return a;
    Map* map = world ? &world->map() : nullptr;
    if (!map) return nullptr;
    for (Army* a = map->sprites.NextArmy(nullptr); a; a = map->sprites.NextArmy(a))
        for (int32_t i = 0; i < a->unit_count; ++i)
            if (Artifact* found = FindIn(*a->UnitAt(i), uid)) return found;
    return nullptr;
}

uint32_t ArtifactTypeFlags(const Army& holder, int32_t type) {
    const FixedArmies* armies = holder.Home();
    const ArtifactType* t = armies ? armies->artifact_types.Get(type) : nullptr;
    return t ? static_cast<uint32_t>(t->type_flags) : 0;
}

Sprite* AnySprite(World* world, int32_t id) {
    Map* map = world ? &world->map() : nullptr;
    return map && id >= 0 ? map->sprites.GetSprite(id) : nullptr;
}

namespace {

// The cost and the funds of a request; false when the spell is missing.
struct Funds {
    int32_t cost = 0;
    int32_t funds = 0;
    const Unit* unit = nullptr;
    const Artifact* artifact = nullptr;
    const WizardExtension* wizard = nullptr;
    const SpellDef* spell = nullptr;
};

// Also false when the casting unit does not exist. On false the record is only partly filled.
bool Reckon(Magic& magic, Army& army, const SpellContext& r, Funds* out) {
    out->spell = magic.Spell(r[SpellContext::kSpell]);
    if (!out->spell) return false;
    const int32_t unit = r[SpellContext::kCastingUnit] < 0 ? 0 : r[SpellContext::kCastingUnit];
    out->unit = army.UnitAt(unit);
    if (!out->unit) return false;
    out->artifact = FindArtifact(magic.world(), r, army);
    out->wizard = WizardOf(*out->unit);
    if (!out->artifact) {
        out->cost = out->spell->mana;
        out->funds = out->wizard ? out->wizard->mana : 0;
        return true;
    }
    const uint32_t t = ArtifactTypeFlags(army, out->artifact->type);
    // An artifact whose type has neither mana flag leaves cost and funds at 0, so the funds test
    // passes without mana.
    if (t & (kArtifactUsesWizardMana | kArtifactUsesArtifactMana)) {
        out->cost = out->spell->mana;
        // With both flags the two stores add up: 3 mana of the wizard and 4 of the artifact cover
        // a spell of 7.
        out->funds = ((t & kArtifactUsesWizardMana) && out->wizard ? out->wizard->mana : 0) +
                     ((t & kArtifactUsesArtifactMana) ? out->artifact->mana : 0);
    }
    return true;
}

}  // namespace

bool CanCastSpell(Magic& magic, Army& army, const SpellContext& r) {
    Funds f;
    if (!Reckon(magic, army, r, &f)) return false;
    // A plain unit may cast only through an artifact.
    if (!f.artifact && !f.wizard) return false;
    if (f.funds < f.cost) return false;
    // The artifact does the casting, so the unit's spell level and faith no longer matter.
    if (f.artifact) return true;
    return LevelAndFaith(army, *f.unit, *f.wizard, *f.spell);
}

// Gives 0 when the spell or unit is missing as well as for a free cast, so a result of 0 does not
// show that the cast is possible.
int32_t GetSpellCost(Magic& magic, Army& army, const SpellContext& r) {
    Funds f;
    if (!Reckon(magic, army, r, &f)) return 0;
    if (f.artifact) {
        const uint32_t t = ArtifactTypeFlags(army, f.artifact->type);
        return (t & (kArtifactUsesWizardMana | kArtifactUsesArtifactMana)) ? f.spell->mana : 0;
    }
    return f.wizard ? f.spell->mana : 0;
}

}  // namespace qorse
