// Casting: the cast order is sent with the cast data, every computer starts the cast when the
// order is applied (payment, facing, countdown, the caster's casting animation), and when the
// countdown has run down in the caster's tick the spell's invoke procedure runs. Spell
// requests wait until no cast counts down on the world map.

#include <algorithm>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/artifact_type.h"
#include "armies/unit_extension.h"
#include "combat/order_replication.h"
#include "combat/orders.h"
#include "game/game.h"
#include "magic/magic.h"
#include "magic/magic_units.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr uint32_t kCastingUnitMark = 0x8;  // unit flag bit 3
constexpr int kRuleFinishMagic = 8;
constexpr int kRuleStartMagic = 9;
constexpr int kUserProcArmyChanged = 6;
constexpr int32_t kOrderModeNone = 0;
constexpr int32_t kOrderModeMove = 1;
constexpr int32_t kOrderModeSpellAtLocation = 2;
constexpr int32_t kOrderModeSpellAtTarget = 3;
constexpr int32_t kOrderModeSpellByProc = 4;
constexpr uint8_t kOrderFlagAttacking = 0x1;

InterfaceService* Ui(Game& g) { return g.app() ? g.app()->services.ui : nullptr; }

// Without an interface the mode reads 0, the same as kOrderModeNone, so callers testing for no
// pending order go ahead and their SetOrderMode calls do nothing.
int32_t OrderMode(Game& g) {
    InterfaceService* ui = Ui(g);
    return ui ? ui->OrderMode() : 0;
}

void SetOrderMode(Game& g, int32_t mode) {
    if (InterfaceService* ui = Ui(g)) ui->SetOrderMode(mode);
}

// Depends on this computer's selection, so its answer can differ between the computers of a game.
// StartCountdown and Invoke use it to guard their interface work.
bool IsLocalSelected(Game& g, const Army& caster) {
    App* app = g.app();
    return app && app->LocalSelection().player == caster.owner && (caster.flags & kArmySelected);
}

// The caster's side in the battle: 0 attacker, 1 defender, -1 none.
int CombatSide(Game& g, const Army& caster) {
    const Player* p = g.GetPlayer(caster.owner);
    if (!p) return -1;
    if (p->flags & kPlayerAttackingSide) return 0;
    if (p->flags & kPlayerDefendingSide) return 1;
    return -1;
}

// The list holds each spell once and uses -1 for a free slot: with 7, -1, -1 in it, spell 7
// changes nothing and spell 9 makes it 7, 9, -1. A full list drops the spell silently, as does
// side -1 from CombatSide.
void RecordSpellUsed(Game& g, int side, int32_t spell) {
    if (side < 0) return;
    auto& list = g.Diplomacy.spells_used_in_combat[static_cast<size_t>(side)];
    if (std::find(list.begin(), list.end(), spell) != list.end()) return;
    auto free = std::find(list.begin(), list.end(), -1);
    if (free != list.end()) *free = spell;
}

// Arguments are pushed in the order given, so the last one is on top. The negative count is the
// stack change expected of the procedure: two arguments give -2, meaning it consumes both and
// leaves nothing.
void RunHook(Game& g, int slot, std::initializer_list<int32_t> args) {
    App* app = g.app();
    Interpreter* in = app ? app->interpreter.get() : nullptr;
    if (!in || app->RuleProcTable[static_cast<size_t>(slot)].is_null()) return;
    for (int32_t a : args) in->PushInt(a);
    in->ExecuteChecked(app->RuleProcTable[static_cast<size_t>(slot)], -static_cast<int>(args.size()));
}

// The unit of the context's caster, found again by its unique id when the armies were merged
// or split: fields 9 and 10 follow it.
Army* ReacquireCaster(Game& g, SpellContext& c) {
    // The stored army and index are tried first and the search by unique id runs only when they no
    // longer match. If unit 41 moved from army 5 to slot 0 of army 8, the context is rewritten to
    // 8 and 0. When the search fails, the army stored by id is returned, which may be null or lack
    // the unit.
    Army* caster = g.FindArmy(c[SpellContext::kCastingArmy], kFindReadScope);
    const int32_t uid = c[SpellContext::kCastingUnitUniqueId];
    if (uid < 0) return caster;
    const Unit* u = caster ? caster->UnitAt(c[SpellContext::kCastingUnit]) : nullptr;
    if (u && u->unique_id == uid) return caster;
    int32_t unit = -1;
    if (Army* found = FindUnitByUniqueId(WorldOf(g), uid, &unit)) {
        c[SpellContext::kCastingArmy] = found->id;
        c[SpellContext::kCastingUnit] = unit;
        return found;
    }
    return caster;
}

// As for the caster, but a target that cannot be found again keeps its old army and unit fields,
// and a negative unique id skips the check altogether.
void ReacquireTarget(Game& g, SpellContext& c) {
    const int32_t uid = c[SpellContext::kUnitUniqueId];
    if (uid < 0) return;
    Army* target = g.FindArmy(c[SpellContext::kArmy], kFindReadScope);
    const Unit* u = target ? target->UnitAt(c[SpellContext::kUnit]) : nullptr;
    if (u && u->unique_id == uid) return;
    int32_t unit = -1;
    if (Army* found = FindUnitByUniqueId(WorldOf(g), uid, &unit)) {
        c[SpellContext::kArmy] = found->id;
        c[SpellContext::kUnit] = unit;
    }
}

// Step 3 of the cast start: true when the caster paid (or owes nothing it can be asked for).
bool Pay(Army& caster, Unit& unit, const SpellDef& spell, Artifact* artifact) {
    WizardExtension* wizard = WizardOf(unit);
    if (!artifact) {
        // Without an artifact only a unit with a wizard extension can pay; for other units the
        // cast is refused.
        if (!wizard) return false;
        // A wizard short of mana pays nothing, and the cast goes on.
        if (wizard->mana >= spell.mana) wizard->mana -= spell.mana;
        return true;
    }
    const uint32_t type_flags = ArtifactTypeFlags(caster, artifact->type);
    if (type_flags & kArtifactUsesCharges) {
        if (artifact->charges <= 0) return false;
        --artifact->charges;
    }
    if (type_flags & (kArtifactUsesWizardMana | kArtifactUsesArtifactMana)) {
        if (artifact->mana < spell.mana) {
            // The artifact pays first and the wizard covers the rest: for a spell of 30 with 20 in
            // the artifact and 15 in the wizard, the shortfall is 10, leaving the wizard 5 and the
            // artifact 0. A wizard holding only 8 keeps it, the artifact is still emptied and the
            // cast goes on.
            const int32_t shortfall = spell.mana - artifact->mana;
            if (!(type_flags & kArtifactUsesWizardMana) || !wizard) return false;
            if (wizard->mana >= shortfall) wizard->mana -= shortfall;
            artifact->mana = 0;
        } else {
            artifact->mana -= spell.mana;
        }
    }
    return true;
}

}  // namespace

// Stamps the unique ids of both units before sending, because army ids and unit indices can shift
// by the time the spell is invoked; ReacquireCaster and ReacquireTarget rely on them. Nothing is
// paid or started here: that waits until the order is applied.
int Magic::CastSpell(SpellContext c) {
    if (Army* target = game_.FindArmy(c[SpellContext::kArmy], kFindReadScope))
        if (const Unit* u = target->UnitAt(c[SpellContext::kUnit])) c[SpellContext::kUnitUniqueId] = u->unique_id;
    if (Army* caster = game_.FindArmy(c[SpellContext::kCastingArmy], kFindReadScope))
        if (const Unit* u = caster->UnitAt(c[SpellContext::kCastingUnit]))
            c[SpellContext::kCastingUnitUniqueId] = u->unique_id;
    SendSpellCastOrder(game_, c.Bytes());
    return 1;
}

int Magic::StartSpellMode(int32_t index) {
    App* app = game_.app();
    const SpellDef* spell = Spell(index);
    if (!app || !spell) return 0;
    Selection& s = app->LocalSelection();
    Army* caster = game_.FindArmy(s.CurrentArmyId(game_.world()), kFindReadScope);
    const int32_t unit = caster ? SingleSelectedUnit(*caster, s) : -1;
    if (!caster || !caster->UnitAt(unit)) return 0;
    // Artifact id -1 marks a cast made without one; BeginCast treats only ids of 0 and above as
    // naming an artifact that must be found.
    return StartTargeting(*spell, *caster, unit, -1);
}

// Each lookup yields null when the one before it did, so a non-null spell proves that the caster
// exists, and the test below may use the caster unchecked.
int Magic::UseArtifact(const Artifact& artifact, int32_t army_id, int32_t unit) {
    Army* caster = game_.FindArmy(army_id, kFindReadScope);
    const FixedArmies* armies = caster ? caster->Home() : nullptr;
    const ArtifactType* type = armies ? armies->artifact_types.Get(artifact.type) : nullptr;
    const SpellDef* spell = type ? Spell(type->spell_id) : nullptr;
    if (!spell || !caster->UnitAt(unit) || !game_.app()) return 0;
    return StartTargeting(*spell, *caster, unit, artifact.unique_id);
}

// Expects an existing app and a unit index valid in the caster; both callers check this first. It
// fills cast_context and then either sets the order mode in which the target is chosen or, for a
// spell without a target, casts at once. An unknown target type returns 0, but the previous
// cast_context is gone by then.
int Magic::StartTargeting(const SpellDef& spell, Army& caster, int32_t unit, int32_t artifact) {
    cast_context = SpellContext{};
    cast_context[SpellContext::kSpell] = spell.self;
    cast_context[SpellContext::kPlayer] = game_.app()->LocalSelection().player;
    cast_context[SpellContext::kCastingArmy] = caster.id;
    cast_context[SpellContext::kCastingUnit] = unit;
    cast_context[SpellContext::kCastingUnitUniqueId] = caster.UnitAt(unit)->unique_id;
    cast_context[SpellContext::kArtifactUniqueId] = artifact;
    switch (spell.target_type) {
    case kTargetLocation: SetOrderMode(game_, kOrderModeSpellAtLocation); return 1;
    case kTargetUnit:
    case kTargetArmy: SetOrderMode(game_, kOrderModeSpellAtTarget); return 1;
    case kTargetNothing:
        SetOrderMode(game_, kOrderModeMove);
        // A spell without a target gets the caster itself as army, sprite and unit, so CastSpell
        // finds a target unit to stamp like any other.
        cast_context[SpellContext::kArmy] = caster.id;
        cast_context[SpellContext::kSprite] = caster.id;
        cast_context[SpellContext::kUnit] = unit;
        CastSpell(cast_context);
        SetOrderMode(game_, kOrderModeNone);
        return 1;
    case kTargetCustom: SetOrderMode(game_, kOrderModeSpellByProc); return 1;
    default: return 0;
    }
}

// Asks the spell's own procedure, with the candidate context swapped in for the run. The result is
// 0 when the spell has no such procedure, when neither a location nor an army is given, or when
// the script fails.
int32_t Magic::IsValidTarget(const SpellContext& context, int32_t location, int32_t army, int32_t unit) {
    const SpellDef* spell = Spell(context[SpellContext::kSpell]);
    Interpreter* in = scripts();
    if (!spell || !in || (location < 0 && army < 0) || !IsRule(spell->valid_target_proc)) return 0;
    // The hover check runs while a script may hold cast data of its own: it gets it back.
    const SpellContext saved = spell_context;
    spell_context = context;
    in->PushInt(location);
    in->PushInt(army);
    in->PushInt(unit);
    int32_t result = 0;
    // 0: the procedure left one answer in place of its three operands.
    if (in->ExecuteChecked(spell->valid_target_proc, -2) == 0) {
        // The answer may be any number type. A fixed value carries 8 fraction bits, so 384 (1.5)
        // becomes 1; a real is cut to its whole part. Anything else raises a type error and counts
        // as 0.
        const ScriptObject r = in->Pop();
        if (r.type() == kInteger)
            result = static_cast<int32_t>(r.value);
        else if (r.type() == kFixed)
            result = static_cast<int32_t>(r.value) >> 8;
        else if (r.type() == kReal)
            result = TruncToInt32(std::bit_cast<float>(r.value));
        else
            in->RaiseCode(kErrInvalidType);
    }
    // Reached after a failed script too, so the earlier cast data comes back on that path as well.
    spell_context = saved;
    return result;
}

// The full start of an ordered cast: find caster and unit, pay, turn towards the aim, then count
// down. The context is a copy, so ReacquireTarget's corrections reach StartCountdown without
// touching the caller's data.
bool Magic::BeginCast(SpellContext c) {
    const SpellDef* spell = Spell(c[SpellContext::kSpell]);
    Army* caster = game_.FindArmy(c[SpellContext::kCastingArmy], kFindReadScope);
    if (!spell || !caster) return false;
    // A negative unit field stands for unit 0, so a context that names only an army casts with its
    // first unit.
    const int32_t unit_index = std::max(c[SpellContext::kCastingUnit], 0);
    Unit* unit = caster->UnitAt(unit_index);
    // A casting unit that the army does not hold (a peer's or a script's number) casts nothing.
    if (!unit) return false;
    Artifact* artifact = FindArtifact(world(), c, *caster);
    // A named artifact that is not found must stop the cast here: Pay would take the null pointer
    // for a cast without an artifact and charge the wizard instead.
    if (c[SpellContext::kArtifactUniqueId] >= 0 && !artifact) return false;
    unit->flags |= kCastingUnitMark;
    unit->cached_level = -1;
    if (!Pay(*caster, *unit, *spell, artifact)) return false;

    Map* map = game_.GetMap();
    if (caster->IsOnStrategicMap() && map) {
        ReacquireTarget(game_, c);
        int32_t aim = c[SpellContext::kLocation];
        if (aim < 0) {
            if (game_.FindArmy(c[SpellContext::kArmy], kFindReadScope))
                aim = caster->location;
            else if (Sprite* s = AnySprite(world(), c[SpellContext::kSprite]))
                aim = s->location;
            else if (Sprite* city = game_.FindSprite(c[SpellContext::kCity], kSpriteCity))
                aim = city->location;
        }
        // With no usable aim, or an aim at the caster's own cell, there is no direction to turn to
        // and the facing stays.
        if (aim >= 0 && aim != caster->location && map->ValidLocation(aim)) {
            const int32_t d = map->DirectionTo(caster->location, aim);
            caster->SetArmyFacing(d);
        }
    }
    StartCountdown(*caster, *spell, c, true);
    return true;
}

// A cast without payment, artifact or turning. Passing false for full also keeps it out of the
// watched casts, so spell requests do not wait for it, and in combat it marks no attack order and
// no spell target.
bool Magic::BeginInnateCast(SpellContext c) {
    const SpellDef* spell = Spell(c[SpellContext::kSpell]);
    Army* caster = game_.FindArmy(c[SpellContext::kCastingArmy], kFindReadScope);
    if (!spell || !caster) return false;
    Unit* unit = caster->UnitAt(std::max(c[SpellContext::kCastingUnit], 0));
    if (!unit) return false;
    unit->flags |= kCastingUnitMark;
    unit->cached_level = -1;
    StartCountdown(*caster, *spell, c, false);
    return true;
}

void Magic::StartCountdown(Army& caster, const SpellDef& spell, const SpellContext& c, bool full) {
    // Starting an action other than an attack ends any countdown: the cast's comes after it.
    caster.StartAction(spell.caster_action);
    caster.cast_countdown = spell.cast_ticks;
    // Casting in combat ends the caster's stealth and notes the spell for its side. Only a target
    // of another owner is marked as attacked, so a spell on one's own army leaves the order marks
    // alone.
    if (caster.IsInCombat()) {
        RecordSpellUsed(game_, CombatSide(game_, caster), spell.self);
        caster.flags &= ~kArmyStealthBits;
        caster.hidden_from = 0;
        if (Army* target = game_.FindArmy(c[SpellContext::kArmy], kFindReadScope);
            target && target->owner != caster.owner) {
            if (full) caster.order.flags |= kOrderFlagAttacking;
            target->order.marks |= kMarkAttacked;
            if (full) target->order.marks |= kMarkSpellTarget;
        }
        // The start hook runs for the combat AI's player only and receives the caster's id, then
        // the spell index on top.
        if (caster.owner == game_.LastCombatAiPlayer)
            RunHook(game_, kRuleStartMagic, {caster.id, spell.self});
    } else if (full && caster.cast_countdown > 0) {
        // Only casts outside combat with time left to run are watched. ProcessSpellRequests holds
        // queued requests back until these entries have expired.
        watched_.push_front(c);
    }
    // The mode ends as it began, after passing through move. Requiring kOrderModeNone first keeps
    // this from cancelling a target choice the player is in the middle of.
    if (IsLocalSelected(game_, caster) && OrderMode(game_) == kOrderModeNone) {
        SetOrderMode(game_, kOrderModeMove);
        SetOrderMode(game_, kOrderModeNone);
    }
}

void Magic::InvokeCast(Army& army) {
    // The cast's data is the order's payload; the order may have been replaced meanwhile,
    // in which case the payload still holds the last cast.
    SpellContext c;
    // A payload that does not decode ends the cast quietly: no procedure runs and no recovery time
    // is set.
    if (!SpellContext::FromBytes(army.order.payload, &c)) return;
    Invoke(c);
}

// Runs the spell's procedure and then winds the cast up: interface, recovery time, the caster's
// order and its action. A spell without an invoke procedure still goes through the winding up.
void Magic::Invoke(SpellContext c) {
    const SpellDef* spell = Spell(c[SpellContext::kSpell]);
    App* app = game_.app();
    const bool combat_screen = app && app->LocalSelection().view_mode == kCombatScreen;
    Army* caster = nullptr;
    // Off the combat screen armies may have merged or split during the countdown, so both units
    // are looked up again by unique id; on it the stored caster id is used as it stands.
    if (!combat_screen) {
        caster = ReacquireCaster(game_, c);
        ReacquireTarget(game_, c);
    } else {
        caster = game_.FindArmy(c[SpellContext::kCastingArmy], kFindReadScope);
    }
    Interpreter* in = scripts();
    if (!spell || !caster || !in) return;
    // The id, index and procedure are copied out because the script can invalidate the caster and
    // spell pointers while it runs.
    const int32_t caster_id = caster->id;
    const int32_t spell_index = spell->self;
    const ScriptObject invoke = spell->invoke_proc;
    // Must be set before the procedure runs, since QueueRequest copies spell_context into any
    // request queued from it. It is not put back afterwards.
    spell_context = c;
    if (IsRule(invoke)) in->ExecuteChecked(invoke, 0);

    // The procedure may have removed the caster or rebuilt the table: look both up again.
    caster = game_.FindArmy(caster_id, kFindReadScope);
    spell = Spell(spell_index);
    if (!caster) return;
    // IsLocalSelected is true only when there is an app, so app is used unchecked in this block.
    if (IsLocalSelected(game_, *caster) && OrderMode(game_) == kOrderModeNone) {
        if (!combat_screen)
            for (SelectionSlot& slot : app->LocalSelection().slots) slot.unit_bits = 0;
        SetOrderMode(game_, kOrderModeMove);
        SetOrderMode(game_, kOrderModeNone);
        if (!combat_screen && !app->UserProcTable[kUserProcArmyChanged].is_null())
            in->ExecuteChecked(app->UserProcTable[kUserProcArmyChanged], 0);
        // The user procedure is script code too, so the caster pointer has to be fetched anew
        // before it is used again.
        caster = game_.FindArmy(caster_id, kFindReadScope);
        if (!caster) return;
    }
    // If the script rebuilt the table without this spell, the caster gets no recovery time.
    caster->recovery_countdown = spell ? spell->recover_ticks : 0;
    Order& o = caster->order;
    // These orders are finished by the one cast, so they are cleared and the target cell becomes
    // the caster's own. Any other code except kOrderSpitWeb stays, as the order may have been
    // replaced during the countdown.
    if (o.code == kOrderSpellCast || o.code == kOrderMagicAttack || o.code == kOrderCastBreath) {
        o.Reset();
        o.target_cell = caster->location;
    } else if (o.code == kOrderSpitWeb) {
        // After the web the target loses its spell mark in either case. An AI caster goes on to a
        // normal attack if the target is still in play and visible to it; otherwise the order is
        // cleared like a finished cast.
        Army* target = game_.FindArmy(o.target_army, kFindReadScope);
        if (target) target->order.marks &= static_cast<uint8_t>(~kMarkSpellTarget);
        if (target && game_.IsAiPlayer(caster->owner) && !target->IsOutOfPlay() && CanSeeArmy(*caster, *target)) {
            const int32_t tid = target->id;
            o.code = kOrderNormalAttack;
            o.target_army = o.second_target = tid;
            o.target_cell = target->location;
        } else {
            o.Reset();
            o.target_cell = caster->location;
        }
    }
    if (caster->IsOnStrategicMap()) {
        caster->StartAction(kArmyActionStand);
        caster->UpdateGraphics();
    } else if (caster->owner == game_.LastCombatAiPlayer) {
        // Comes last because the hook may remove the caster, whose pointer is not used after it.
        RunHook(game_, kRuleFinishMagic, {caster_id});
    }
}

// New requests enter at the front and ProcessSpellRequests takes them from the back, so they run
// in the order queued. The current spell_context is stored with the procedure, as other casts will
// overwrite it before the request runs.
void Magic::QueueRequest(ScriptObject proc) { requests_.push_front(SpellRequest{spell_context, proc}); }

void Magic::ClearSpellRequests() {
    requests_.clear();
    // The watched casts go too, so requests queued afterwards do not wait for casts from before
    // the clearing.
    watched_.clear();
}

// Returns 1 while a watched cast is pending or after running a request, and 0 when there is
// nothing to do. At most one request runs per call, so a caller emptying the queue must call
// again.
int Magic::ProcessSpellRequests() {
    // The wait rests on the watched casts alone, which every computer holds alike: the local
    // message queue is not the same everywhere and does not decide a replicated run.
    for (auto it = watched_.begin(); it != watched_.end();) {
        // Passing the list entry itself lets ReacquireCaster correct it in place, so the watch
        // follows a caster through merges and splits. An entry is dropped once its caster is gone,
        // dying, frozen or no longer counting down.
        Army* caster = ReacquireCaster(game_, *it);
        if (!caster || caster->cast_countdown <= 0 || (caster->flags & kArmyDeath) || caster->IsLeadUnitFrozen())
            it = watched_.erase(it);
        else
            ++it;
    }
    if (!watched_.empty()) return 1;
    Interpreter* in = scripts();
    if (requests_.empty() || !in) return 0;
    // Copied and removed before it runs, so its procedure can queue or clear requests without
    // disturbing the one in progress.
    SpellRequest r = requests_.back();
    requests_.pop_back();
    spell_context = r.context;
    in->Execute(r.proc);
    return 1;
}

}  // namespace qorse
