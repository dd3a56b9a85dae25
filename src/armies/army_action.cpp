// The least of the army's action machine that a battle needs: the action recorded, the
// strike timing of an attack (the blow falls when the attack countdown has run down in the
// army tick), the recovery of a hit, and death: the death flag, the army off its cell's
// chain, the corpse as the pending sequence, a champion's retinue called to avenge it and
// the script's army-death procedure, and the casting aura of a spell. Sounds, mounts, gates
// and death graphics come with the army actions.

#include "app/app.h"
#include "armies/army.h"
#include "armies/unit_type.h"
#include "armies/unit_type_graphics.h"
#include "game/game.h"
#include "script/interpreter.h"
#include "world/map.h"

namespace qorse {

namespace {

constexpr int32_t kActionDefend = 6;
constexpr int32_t kActionMajorSpell = 10;
constexpr int32_t kActionMinorSpell = 11;
constexpr int32_t kActionDestroyed = 19;
constexpr int32_t kUserProcArmyDie = 42;
constexpr uint8_t kMarkAttacked = 0x4;

bool IsAttack(int32_t action) {
    return action == kArmyActionMeleeAttack || action == kArmyActionRangedAttack ||
           action == kArmyActionSubdueAttack || action == kArmyActionBerserk;
}

}  // namespace

// The spell the order casts names the caster's aura, else the drawn unit's type does.
void Army::SetCastingAura(int32_t aura_action) {
    if (id < 0) return;
    Game* game = GetGame();
    const int32_t spell = static_cast<int32_t>(uint32_t{order.payload[0]} | uint32_t{order.payload[1]} << 8 |
                                               uint32_t{order.payload[2]} << 16 | uint32_t{order.payload[3]} << 24);
    int32_t type_ = game && game->magic() ? game->magic()->CasterAuraType(spell) : -1;
    if (type_ < 0) {
        const Unit* unit = UnitAt(CurrentUnit());
        const UnitType* t = unit ? unit->GetType(Types()) : nullptr;
        type_ = t ? t->casting_aura_type : -1;
    }
    UnitGraphicsHost graphics;
    const AuraHost host = AuraHostOf(&graphics);
    aura.SetType(host, type_, 0, -1);
    if (aura.IsShowing()) aura.SetAction(host, aura_action);
}

void Army::StandStill() {
    if (action == kArmyActionMove || action == kArmyActionRide) StartAction(kArmyActionStand);
}

void Army::StartAction(int32_t new_action) {
    if (IsLeadUnitFrozen()) return;
    if (new_action == kActionDefend && unit_count > 0 && units[0].HasNoDefendAnim(Types())) return;
    if ((flags & kArmyDeath) || action == kArmyActionDie) return;
    const int32_t before = action;
    action = new_action;
    Game* game = GetGame();

    if (new_action == kArmyActionDie) {
        const bool champion = FirstChampionRecord() != nullptr;
        flags = (flags & ~kArmySelected) | kArmyDeath;
        order.marks |= kMarkAttacked;
        aura.StopSound(Sound());
        // A fallen gate opens its passage before it leaves its cell.
        if (IsGate() && game && game->combat()) game->combat()->GateFell(*this);
        if (Map* map = GetMap()) map->UnlinkSpriteAt(this, location);
        pending_action = kArmyActionCorpse;
        // A broken gate lies as its rubble.
        if (IsGate()) action = pending_action = kActionDestroyed;
        PlayAnimation(kArmyActionDie, 1);
        if (champion && game && game->combat()) game->combat()->RetinueBerserkOnKiller(*this);
        App* app = game ? game->app() : nullptr;
        if (app && app->interpreter && IsInCombat()) {
            const ScriptObject hook = app->UserProcTable[kUserProcArmyDie];
            if (!hook.is_null()) {
                app->interpreter->Push(MakeInt(owner));
                app->interpreter->ExecuteChecked(hook, -1);
            }
        }
        return;
    }
    if (IsAttack(new_action)) {
        // Attacks give away a stealthy army, except a subdue attempt.
        if (new_action != kArmyActionSubdueAttack) {
            flags &= ~kArmyMovingStealthily;
            hidden_from = 0;
        }
        const int32_t frames = animation ? animation->SequenceFrameCount() : 0;
        attack_countdown = animation ? frames / 2 + 1 : 1;
        // The launch frame of a shot (and the turn before an aimed one) comes with the kels'
        // hotspots; until then a shot is timed as a blow.
        turn_steps = 0;
    } else if (new_action == kArmyActionGetHit) {
        recovery_countdown = GetHitRecoveryTicks();
        // A melee attack under way goes on through the hit; a shot is spoilt.
        if (before != kArmyActionRangedAttack && attack_countdown > 0) return;
        attack_countdown = 0;
    } else if (new_action == kActionMajorSpell || new_action == kActionMinorSpell) {
        SetCastingAura(new_action == kActionMajorSpell ? 0 : 1);
        flags &= ~kArmyMovingStealthily;
        hidden_from = 0;
    } else if (new_action != kActionDefend) {
        attack_countdown = 0;
        turn_steps = 0;
        cast_countdown = 0;
        return;  // the sequence runs on
    }
    PlayAnimation(new_action, 1);
}

}  // namespace qorse
