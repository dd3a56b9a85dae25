// The army's action machine: the action recorded, the strike timing of an attack (the blow
// falls, or the shot leaves at its launch frame, when the attack countdown has run down in
// the army tick), the recovery of a hit, and death: the death flag, the army off its cell's
// chain, the corpse as the pending sequence, a champion's retinue called to avenge it, the
// script's army-death procedure, the battle music's mood after the loss, a gate's fall
// opening its passage, and a fallen rider's mount running off. The casting aura of a spell
// plays while it is cast. Each action plays its unit type's sound; a walk's sound loops from
// the sequence the walking sets, and a selected army's acknowledgements are the type's
// spoken lists. Sound is this computer's alone: nothing it answers feeds back into the game.

#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/view_mode.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/follower.h"
#include "armies/mount_type.h"
#include "armies/unit_type.h"
#include "armies/unit_type_graphics.h"
#include "graphics/kel_player.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/rand15.h"
#include "combat/combat_session.h"
#include "game/game.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/map_view.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kActionDefend = 6;
constexpr int32_t kActionMajorSpell = 10;
constexpr int32_t kActionMinorSpell = 11;
constexpr int32_t kActionClosed100 = 15;
constexpr int32_t kActionClosed75 = 16;
constexpr int32_t kActionClosed50 = 17;
constexpr int32_t kActionClosed25 = 18;
constexpr int32_t kActionDestroyed = 19;
constexpr int32_t kActionOpen = 21;
constexpr int32_t kUserProcNewLocation = 4;
constexpr int32_t kUserProcArmyDie = 42;
constexpr uint8_t kMarkAttacked = 0x4;
constexpr int32_t kOrderAimedAttack = 18;
constexpr int32_t kLaunchHotspot = 1;
// The mount's own fall, the sequence a dead mounted figure's shadow shows.
constexpr int32_t kMountDeathSequence = 3;
// Acknowledgements speak under one requester, so that a new one cuts the last one short.
constexpr int32_t kAcknowledgeRequester = -1000;

bool IsAttack(int32_t action) {
    return action == kArmyActionMeleeAttack || action == kArmyActionRangedAttack ||
           action == kArmyActionSubdueAttack || action == kArmyActionBerserk;
}

// A gate shows how far it is battered by its units' average health.
int32_t GateStateOfHealth(int32_t health) {
    if (health >= 76) return kActionClosed100;
    if (health >= 51) return kActionClosed75;
    if (health >= 26) return kActionClosed50;
    if (health >= 1) return kActionClosed25;
    return kActionDestroyed;
}

// The sound the type of the army's drawn unit gives an action, -1 for none.
int32_t DrawnActionSound(const Army& army, int32_t action) {
    const Unit* drawn = army.UnitAt(army.CurrentUnit());
    const UnitType* type = drawn ? drawn->GetType(army.Types()) : nullptr;
    return type && action >= 0 && action < kUnitActionSounds ? type->sounds[static_cast<size_t>(action)] : -1;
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

// Which side lost its leader decides the battle's end; outside a battle the game keeps it.
void Army::MarkLeaderDeath() {
    Game* game = GetGame();
    if (!game) return;
    if (!IsInCombat()) {
        game->LeaderDied = true;
        return;
    }
    CombatSession* session = game->combat() ? game->combat()->Session() : nullptr;
    const Army* attacker = game->FixedArmy(kAttackerArmyId);
    const Army* defender = game->FixedArmy(kDefenderArmyId);
    if (attacker && owner == attacker->owner) {
        if (session) session->lost_leader[0] = 1;
    } else if (defender && owner == defender->owner) {
        if (session) session->lost_leader[1] = 1;
    } else {
        platform::DebugOutput("Bystanding Leader died during combat?\r\n");
    }
}

// A dead figure shows its type's death graphics. The graphics of a type, or of its mount,
// that no living figure on the map shows any more are let go.
void Army::TakeDeathGraphics(int32_t type_index) {
    const UnitGraphicsHost host = UnitGraphicsHost::Of(GetGame());
    FixedArmies* home = Home();
    UnitType* type = home ? home->unit_types.Get(type_index) : nullptr;
    if (!type) return;
    Map* map = GetMap();
    World* world = map ? map->world() : nullptr;
    int32_t type_count = 0, mount_count = 0;
    if (world) {
        SpriteList& list = map->sprites;
        for (int32_t sprite_id = 0; sprite_id <= list.HighestId(); ++sprite_id) {
            Sprite* s = list.GetSprite(sprite_id);
            Army* other = s && s->type == kSpriteArmy && s != this ? world->AsArmy(s) : nullptr;
            if (!other || (other->flags & kArmyDeath)) continue;
            for (int32_t i = 0; i < other->unit_count; ++i) {
                const int32_t t = other->units[static_cast<size_t>(i)].type;
                const UnitType* their = home->unit_types.Get(t);
                if (t == type_index) {
                    ++type_count;
                    ++mount_count;
                } else if (type->mount_type >= 0 && their && their->mount_type == type->mount_type) {
                    ++mount_count;
                }
            }
        }
    }
    mount_layers.Clear();
    if (type_count == 0) type->ReleaseKels(host);
    MountType* mount = home->mount_types.Get(type->mount_type);
    if (mount_count == 0 && mount) mount->ReleaseKels(host);
    SetKel(type->GetDeathKel(host));
    SetOverlayKel(type->GetDeathAlphaKel(host));
    if (shadow) shadow->SetAction(type->mount_type >= 0 ? kMountDeathSequence : SequenceOfAction(kArmyActionDie));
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
    // What the sprite shows: the request, or a gate's damage state in its place.
    int32_t shown = new_action;
    Game* game = GetGame();
    App* app = game ? game->app() : nullptr;
    SoundService* sound_out = app ? app->services.sound : nullptr;
    const Unit* drawn = UnitAt(CurrentUnit());
    const UnitType* drawn_type = drawn ? drawn->GetType(Types()) : nullptr;
    const int32_t sound = DrawnActionSound(*this, new_action);
    // The sound of the action, once; a walk's sound loops from the walking itself.
    const auto play = [&] {
        if (!sound_out) return;
        sound_out->StopRequesterLoops(id);
        if (sound >= 0 && new_action != kArmyActionMove && new_action != kArmyActionRide &&
            !(game && game->BarterInProgress))
            sound_out->PlayFx(sound, id, sound_out->FxVolume(), 0, false);
    };

    if (new_action == kArmyActionDie) {
        const bool champion = FirstChampionRecord() != nullptr;
        // Every computer asks the army's worth, whose procedure the scripts may give, with a
        // sound device or without, so that the scripts run alike everywhere.
        const int32_t worth = GetMap() ? SumBarterValues() : 0;
        if (sound_out) sound_out->ArmyDied(GetMap() != nullptr, IsOwnedLocally(), champion, worth);
        flags = (flags & ~kArmySelected) | kArmyDeath;
        order.marks |= kMarkAttacked;
        aura.StopSound(Sound());
        // The local player's view of its armies changed; the script hears it like a move.
        if (app && app->interpreter && IsOwnedLocally()) {
            const ScriptObject hook = app->UserProcTable[kUserProcNewLocation];
            if (!hook.is_null()) app->RunHookChecked(hook, 0, 0);
        }
        // A fallen gate opens its passage before it leaves its cell.
        if (IsGate() && game && game->combat()) game->combat()->GateFell(*this);
        if (drawn && drawn->IsLeader()) MarkLeaderDeath();
        if (Map* map = GetMap()) map->UnlinkSpriteAt(this, location);
        pending_action = kArmyActionCorpse;
        // A broken gate lies as its rubble.
        if (IsGate()) action = pending_action = kActionDestroyed;
        // A figure without a death graphic of its own falls from its mount, which runs off. The
        // mount is the type's, not the layers this computer happened to load, since the
        // runaway is a map object with a sprite id of its own on every computer.
        if (drawn_type && drawn_type->HasDeathKel(UnitGraphicsHost::Of(game))) {
            TakeDeathGraphics(drawn->type);
        } else if (drawn_type && Home() && Home()->mount_types.Get(drawn_type->mount_type)) {
            Follower::MakeRunawayMount(Follower::Create(), *this);
        }
        mount_layers.SetAction(MountActionOf(kArmyActionDie));
        PlayAnimation(kArmyActionDie, 1);
        if (champion && game && game->combat()) game->combat()->RetinueBerserkOnKiller(*this);
        if (app && app->interpreter && IsInCombat()) {
            const ScriptObject hook = app->UserProcTable[kUserProcArmyDie];
            if (!hook.is_null()) {
                app->interpreter->Push(MakeInt(owner));
                app->interpreter->ExecuteChecked(hook, -1);
            }
        }
        play();
        return;
    }
    if (IsAttack(new_action)) {
        // Attacks give away a stealthy army, except a subdue attempt.
        if (new_action != kArmyActionSubdueAttack) {
            flags &= ~kArmyMovingStealthily;
            hidden_from = 0;
        }
        // A shot leaves at the first frame of its sequence that marks the launch, an aimed
        // shot after the turn toward its target too; without that mark it is timed as a blow.
        turn_steps = 0;
        KelPlayer* player = new_action == kArmyActionRangedAttack ? KelPlayerOfAnimation(animation.get()) : nullptr;
        int32_t launch = -1;
        if (player) {
            player->SetAction(SequenceOfAction(new_action));
            for (int32_t i = 0, n = player->GetFrameCount(); i < n && launch < 0; ++i) {
                int32_t x = 0, y = 0;
                if (player->GetHotspot(&x, &y, kLaunchHotspot, i)) launch = i;
            }
        }
        if (launch >= 0) {
            attack_countdown = std::max(launch, 1);
            if (order.code == kOrderAimedAttack) turn_steps = (launch + 1) * 22 / 10;
        } else {
            attack_countdown = animation ? animation->SequenceFrameCount() / 2 + 1 : 1;
        }
    } else if ((new_action >= kActionClosed100 && new_action <= kActionClosed25) ||
               (new_action == kActionDefend && IsGate())) {
        shown = action = pending_action = GateStateOfHealth(GetAverageHealth());
    } else if (new_action == kArmyActionGetHit) {
        recovery_countdown = GetHitRecoveryTicks();
        if (IsGate()) shown = action = pending_action = GateStateOfHealth(GetAverageHealth());
        // A melee attack under way goes on through the hit; a shot is spoilt.
        if (before != kArmyActionRangedAttack && attack_countdown > 0) return;
        attack_countdown = 0;
    } else if (new_action == kActionOpen) {
        pending_action = kActionOpen;
    } else if (new_action == kActionMajorSpell || new_action == kActionMinorSpell) {
        SetCastingAura(new_action == kActionMajorSpell ? 0 : 1);
        flags &= ~kArmyMovingStealthily;
        hidden_from = 0;
    } else if (new_action != kActionDefend) {
        attack_countdown = 0;
        turn_steps = 0;
        cast_countdown = 0;
        play();
        return;  // the sequence runs on
    }
    play();
    PlayAnimation(shown, 1);
    SetLayersAction(shown);
}

int Army::SetKelAction(int32_t new_action) {
    Game* game = GetGame();
    App* app = game ? game->app() : nullptr;
    SoundService* sound_out = app ? app->services.sound : nullptr;
    const int32_t sound = DrawnActionSound(*this, new_action);
    // A walk is heard while it is seen: not in a battle's real time, not paused, not by a
    // player it is hidden from, not while a barter holds the armies. The sound manager
    // refuses a second sound of the same requester, so each step asks again.
    if (sound_out && sound >= 0 && (new_action == kArmyActionMove || new_action == kArmyActionRide) &&
        app->LocalSelection().view_mode != kCombatScreen && !game->GetPause() && GetDrawMode() != 0 &&
        !game->BarterInProgress)
        sound_out->PlayFx(sound, id, sound_out->FxVolume(), 0, true);
    if (new_action == kArmyActionStand) StartAction(kArmyActionStand);
    if (new_action == kArmyActionDie)
        platform::DebugOutput(std::to_string(platform::TickCount()) + ": army " + std::to_string(id) +
                              " die anim set\r\n");
    return SetAction(SequenceOfAction(new_action));
}

int32_t UnitType::PickAcknowledgeSound(int32_t list_action) const {
    const std::array<int32_t, kAcknowledgements>* list = nullptr;
    int32_t count = 0;
    if (list_action == kArmyActionSelect) {
        list = &select_acknowledgements;
        count = select_acknowledgement_count;
    } else if (list_action == kArmyActionMoveAcknowledge) {
        list = &move_acknowledgements;
        count = move_acknowledgement_count;
    } else if (list_action == kArmyActionAttackAcknowledge) {
        list = &attack_acknowledgements;
        count = attack_acknowledgement_count;
    }
    count = std::clamp(count, 0, kAcknowledgements);
    // An emptied list says nothing, even where an old entry still stands. Which entry is
    // heard is this computer's own affair.
    if (!list || count == 0) return -1;
    return (*list)[static_cast<size_t>(platform::Rand15() * count / 32768)];
}

void Army::PlayAcknowledgeSound(int32_t list_action) {
    Game* game = GetGame();
    App* app = game ? game->app() : nullptr;
    SoundService* sound_out = app ? app->services.sound : nullptr;
    if (!sound_out) return;
    sound_out->StopRequester(kAcknowledgeRequester);
    const Unit* drawn = UnitAt(CurrentUnit());
    const UnitType* drawn_type = drawn ? drawn->GetType(Types()) : nullptr;
    const int32_t sound = drawn_type ? drawn_type->PickAcknowledgeSound(list_action) : -1;
    if (sound >= 0) sound_out->PlayFx(sound, kAcknowledgeRequester, sound_out->SpeechVolume(), 0, false);
}

}  // namespace qorse
