// The selection commands that start a spell: using the artifact held in the left or the
// right hand of the current army's selected unit, and the wizard's current spell of a kind.
// They only start the targeting; the cast travels as the caster's order once a target is
// picked (or at once for a spell without one).

#include "armies/army.h"
#include "armies/artifact_rules.h"
#include "armies/unit_extension.h"
#include "magic/magic.h"
#include "magic/magic_units.h"
#include "ui/selection.h"
#include "ui/selection_commands.h"

namespace qorse {

namespace selection {

namespace {

constexpr int32_t kOrderUseLeftArtifact = 28;
constexpr int32_t kOrderUseRightArtifact = 29;
constexpr int32_t kOrderCastAttackSpell = 42;
constexpr int32_t kOrderCastDefendSpell = 43;
constexpr int32_t kOrderCastTerraSpell = 44;
constexpr int32_t kOrderCastGeneralSpell = 45;

Army* OwnCurrentArmy(App& app, Selection& s) {
    Army* a = CurrentArmy(app, s);
    return a && a->owner == s.player ? a : nullptr;
}

int UseHandArtifact(App& app, Selection& s, bool left) {
    Army* army = OwnCurrentArmy(app, s);
    Magic* magic = MagicOf(&app.game);
    if (!army || !magic) return 0;
    int32_t unit = GetSingleSelectedUnit(app, s);
    // Only the left hand's command falls back to the one unit of an army among several.
    if (unit < 0 && left && army->unit_count == 1) unit = 0;
    const Unit* u = army->UnitAt(unit);
    const Artifact* artifact = u ? (left ? GetLeftHandArtifact(*u) : GetRightHandArtifact(*u)) : nullptr;
    if (!artifact || !CanUse(app.game, *artifact, army->id, unit, true)) return 0;
    return magic->UseArtifact(*artifact, army->id, unit);
}

}  // namespace

int UseLeftArtifact(App& app, Selection& s) { return UseHandArtifact(app, s, true); }

int UseRightArtifact(App& app, Selection& s) { return UseHandArtifact(app, s, false); }

int CastChampionSpell(App& app, Selection& s, SpellKind kind) {
    Army* army = OwnCurrentArmy(app, s);
    Magic* magic = MagicOf(&app.game);
    const Unit* u = army ? army->UnitAt(GetSingleSelectedUnit(app, s)) : nullptr;
    const WizardExtension* wizard = u ? WizardOf(*u) : nullptr;
    if (!wizard || !magic) return 0;
    const int32_t spell = wizard->current_spells[static_cast<size_t>(kind)];
    return magic->Spell(spell) ? magic->StartSpellMode(spell) : 0;
}

int RunSpellCommand(App& app, Selection& s, int32_t code) {
    switch (code) {
    case kOrderUseLeftArtifact: return UseLeftArtifact(app, s);
    case kOrderUseRightArtifact: return UseRightArtifact(app, s);
    case kOrderCastAttackSpell: return CastChampionSpell(app, s, SpellKind::kCombatAttack);
    case kOrderCastDefendSpell: return CastChampionSpell(app, s, SpellKind::kCombatDefend);
    case kOrderCastTerraSpell: return CastChampionSpell(app, s, SpellKind::kTerraform);
    case kOrderCastGeneralSpell: return CastChampionSpell(app, s, SpellKind::kGeneral);
    default: return 0;
    }
}

}  // namespace selection

int SelectionRules::RunSpellCommand(App& app, Selection& s, int32_t code) {
    return selection::RunSpellCommand(app, s, code);
}

}  // namespace qorse
