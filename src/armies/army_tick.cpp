// The army's tick and its turn start. The tick runs on every computer at every game tick in
// the sprite list's order: the countdowns of blows and casts, the path, the animations. The
// turn start runs for the armies of the player whose turn begins: the units rest and heal,
// get their movement points back and cost their upkeep, and the scripts' turn procedures
// run. A procedure may remove the army it runs for, so after each one the army is looked up
// again by its id and the rest is skipped when it is gone.

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "armies/army.h"
#include "armies/artifact_rules.h"
#include "armies/army_kinds.h"
#include "armies/unit_rules.h"
#include "game/game.h"
#include "world/map.h"
#include "world/sprite_list.h"
#include "world/world.h"

namespace qorse {

namespace {

// Tick treats this as the ceiling of the countdown: a larger value is cut to 1 and counted down to
// 0 within the same tick.
constexpr int32_t kStealthTicksDefault = 200;  // until the thieves' procedure sets another
constexpr float kFrozenSinkPerTick = 0.2f;
constexpr int kUserProcNewLocation = 4;
constexpr int kRuleArmyBeginTurn = 0;
constexpr uint32_t kModifierTemporaryTurn = 0x20000;
constexpr int32_t kScriptFlagRested = 5;

namespace unit_id {
constexpr int32_t kRecoverHitPoints = 61;
constexpr int32_t kRecoverHitPointsMoved = 62;
constexpr int32_t kRecoverHitPointsInside = 63;
constexpr int32_t kMaximumMana = 72;
}  // namespace unit_id

int32_t Effective(const Unit& u, const UnitTypeTable* t, int32_t data_id, int32_t fallback) {
    return EffectiveValueOr(u, t, data_id, fallback);
}

// The army is still the one of its id (a map army in the list's slot, else by lookup).
bool StillThere(const Army* army, int32_t id) {
    // The army's own members are read here even after a hook removed it, which holds because a
    // removed army is freed only at the next fixed point. An army in no sprite list slot, such as
    // one without a map, is looked up through the world instead.
    const Map* map = army->GetMap();
    if (map && map->sprites.GetSprite(id) == army) return true;
    World* world = army->GetWorld();
    return world && world->FindArmy(id, kFindWriteScope | kFindLookOnly) == army;
}

const ArmyKind* ArmyKindOf(const Army& army) {
    Game* game = army.GetGame();
    World* world = game ? WorldOf(*game) : nullptr;
    return world ? world->kinds().army() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the tick

int Army::Tick(int32_t arg) {
    // The stages below are ordered by priority, and one that uses up the tick returns at once:
    // freezing and dying come before the terrain delay, then a blow, recovery, a cast, and last
    // the path and the combat order. A countdown further down stands still while an earlier stage
    // holds the tick.
    draw_flags |= kDrawDirty;
    const bool tactical = IsInCombat() != 0;
    if (!tactical) UpdateFollowers();
    if (flags & kArmyDecisionPending) return 0;
    Game* game = GetGame();

    // Outside combat the count is cleared, so ticks left over from a battle cannot hold back
    // stealth on the map.
    if (!tactical) {
        stealth_ticks = 0;
    } else if (stealth_ticks > 0) {
        if (stealth_ticks > kStealthTicksDefault) stealth_ticks = 1;
        --stealth_ticks;
    }

    // The army's own animation is not part of this; Sprite::Tick advances it, so most paths below
    // call both.
    auto animate = [this] {
        if (shadow) shadow->Animate();
        mount_layers.Animate();
        aura.Animate(Sound());
    };

    // A frozen lead unit stops every countdown and the path. A flyer sinks to its floor without
    // passing it: from 5.1 with a floor of 5.0, the step to 4.9 is raised to 5.0.
    if (IsLeadUnitFrozen()) {
        if (altitude > altitude_floor) {
            altitude = std::max(altitude - kFrozenSinkPerTick, altitude_floor);
            UpdateScreenPosition();
        }
        aura.Animate(Sound());
        return 1;
    }
    if (flags & kArmyDeath) {
        TickDying();
        return 0;
    }
    // The test on the action lets the dying animation start once; without it each tick would start
    // it afresh.
    if (tactical && unit_count > 0 && units[0].hit_points <= 0 && action != kArmyActionDie &&
        action != kArmyActionCorpse) {
        StartAction(kArmyActionDie);
        return 1;
    }

    // An army on slow terrain acts on every (d + 1)th tick, armies of different ids on
    // different ticks.
    const int32_t delay = std::max(GetTerrainDelay(location), 0);
    // With a delay of 2 the cycle is 3 ticks: army 7 acts at tick 2 (9 % 3 = 0) and waits at ticks
    // 3 and 4. The 64-bit sum cannot overflow, and the second modulo keeps the remainder from
    // being negative.
    const int32_t tick = game ? game->TickCounter : 0;
    if (delay > 0) {
        const int64_t m = int64_t{delay} + 1;
        if (((int64_t{id} + tick) % m + m) % m != 0) {
            // A waiting army with something under way still asks for a redraw, although nothing in
            // it advances on this tick.
            const bool moving = (flags & kArmyMoving) && (tactical || !(flags & kArmyMovedAsFarAsPossible));
            if (game && (moving || attack_countdown > 0 || cast_countdown > 0 || recovery_countdown > 0 ||
                         repeat_countdown > 0))
                game->RedrawRequest = 1;
            return 0;
        }
    }

    if (attack_countdown > 0) {
        if (game) game->RedrawRequest = 1;
        if (game && game->ViewMode == kCombatScreen) {
            // The blow falls when the count reaches 1, not 0. From 3 with no turning left, the
            // first tick gives 2 and the second strikes. With two turn steps the count is held at
            // 1 while the second and third ticks turn the army, and the fourth strikes.
            if (--attack_countdown <= 1) {
                if (turn_steps > 0) {
                    attack_countdown = 1;
                    if (game->combat()) game->combat()->FaceOrderTarget(*this);
                    --turn_steps;
                    animate();
                    return 1;
                }
                attack_countdown = 0;
                const int32_t self = id;
                if (game->combat()) game->combat()->StrikeTarget(*this);
                // A hook run by the blow may have removed the striker.
                if (!StillThere(this, self)) return 1;
            }
            animate();
            Sprite::Tick(arg);
            return 1;
        }
        attack_countdown = 0;  // a blow off the combat screen is dropped
    }
    if (recovery_countdown > 0) {
        if (game) game->RedrawRequest = 1;
        --recovery_countdown;
        animate();
        return Sprite::Tick(arg);
    }
    // On the map, an army that can go no further this turn only animates: neither a cast countdown
    // nor the path below is reached.
    if (!tactical && (flags & kArmyMovedAsFarAsPossible)) {
        animate();
        Sprite::Tick(arg);
        return 0;
    }
    if (cast_countdown > 0) {
        if (game) game->RedrawRequest = 1;
        // On the last tick the sprite advances and the aura changes before the spell is invoked,
        // because afterwards the army may be gone. The sprite's result is kept for the return.
        if (--cast_countdown == 0) {
            const int r = Sprite::Tick(arg);
            // The casting aura gives way to the standing one.
            ShowAura(false);
            // The spell takes effect; its procedure may remove this army.
            const int32_t self = id;
            if (game && game->magic()) game->magic()->InvokeCast(*this);
            if (game && !StillThere(this, self)) return 1;
            return r;
        }
    }
    // A cast still counting down or a running repeat countdown holds back both the path and the
    // combat order.
    if (repeat_countdown > 0 || cast_countdown > 0) {
        animate();
        return Sprite::Tick(arg);
    }
    // A one-shot aura has played: the standing aura comes back.
    if (aura.flags & kAuraFinished) UpdateAura();

    if (flags & kArmyMoving) {
        // The old location is kept because a prisoner in tow follows its escort to where the
        // escort has just been, and only when the location really changed.
        const int32_t self = id, was_at = location;
        const int r = AdvanceAlongPath();
        if (game && !StillThere(this, self)) return 1;
        if (location != was_at && HasPrisonerArmy())
            if (Army* p = GetWorld() ? GetWorld()->FindArmy(prisoner, kFindSpriteArmy) : nullptr) p->FollowEscort(was_at);
        if (r == 1) return 1;
    }
    if (game && game->ViewMode == kCombatScreen) {
        const int32_t self = id;
        if (game->combat()) game->combat()->ExecuteOrder(*this);
        // Reached off the combat screen only when the path did not claim the tick, so an army that
        // has stopped walking or riding falls back to standing.
        if (!StillThere(this, self)) return 1;
    } else if (action == kArmyActionMove || action == kArmyActionRide) {
        action = kArmyActionStand;
        SetAction(kArmyActionStand);
        SetLayersAction(kArmyActionStand);
    }
    animate();
    return Sprite::Tick(arg);
}

void Army::TickDying() {
    if (shadow) shadow->Animate();
    mount_layers.Animate();
    aura.Animate(Sound());
    if (action != kArmyActionDie || !animation) {
        Sprite::Tick(0);
        return;
    }
    // Sampled before Sprite::Tick, which can change it. The fall from above zero to below zero
    // within that one call, with the corpse action pending, marks the end of the dying animation.
    const bool ending = repeat_countdown > 0;
    Sprite::Tick(0);
    if (Game* game = GetGame()) game->RedrawRequest = 1;
    if (ending && repeat_countdown < 0 && pending_action == kArmyActionCorpse) {
        action = kArmyActionCorpse;
        // The army owns its shadow. The pointer is cleared because the ticks of the corpse still
        // test it before animating.
        delete shadow;
        shadow = nullptr;
    }
}

// ---------------------------------------------------------------- the turn

int Army::EndTurn() {
    RunArmyArtifactProcs(*this, ArtifactRun::kEndTurn);
    return 1;
}

// Adds up the five resource amounts of every unit. The result tells whether any single amount was
// nonzero, not whether the sum is: units giving 3 and -3 return 1 with a total of 0. Prisoners and
// armies without a kind leave the array zeroed.
int Army::GetResourceDelta(std::array<int32_t, 5>* delta) {
    delta->fill(0);
    if ((flags & kArmyPrisoner) || IsPrisonerArmy()) return 0;
    const ArmyKind* kind = ArmyKindOf(*this);
    if (!kind) return 0;
    bool any = false;
    for (int32_t i = 0; i < unit_count; ++i) {
        int32_t five[5] = {};
        kind->GetMaintenance(*this, id, i, five);
        // Adding as unsigned makes an overflowing total wrap instead of being undefined behaviour.
        for (size_t r = 0; r < 5; ++r) {
            any = any || five[r] != 0;
            (*delta)[r] = static_cast<int32_t>(static_cast<uint32_t>((*delta)[r]) + static_cast<uint32_t>(five[r]));
        }
    }
    return any ? 1 : 0;
}

int Army::BeginTurn() {
    Game* game = GetGame();
    if (!game) return 1;
    App* app = game->app();
    const UnitTypeTable* t = Types();
    const int32_t self = id;
    const bool garrison = (flags & kArmyContainerBits) != 0;

    // Every unit and squad figure is brought up to at least 1 hit point before healing begins, in
    // a pass of its own, so scripts run by the next loop find no unit still below that.
    for (int32_t i = 0; i < unit_count; ++i) {
        Unit& u = units[static_cast<size_t>(i)];
        u.SetFlagBit(kScriptFlagRested, false);
        if (u.hit_points < 1) u.hit_points = 1;
        if (SquadExtension* squad = u.Squad())
            for (int32_t m = 0; m < squad->member_count && m < kSquadMembers; ++m)
                squad->member_hit_points[static_cast<size_t>(m)] = std::max(squad->member_hit_points[static_cast<size_t>(m)], 1);
    }

    for (int32_t i = 0; i < unit_count; ++i) {
        Unit* u = &units[static_cast<size_t>(i)];
        if (const UnitType* type = u->GetType(t)) {
            if (type->HasFlag(kUnitTypeCanRally)) u->flags |= kUnitMayRally;
            if (type->HasFlag(kUnitTypeCanCastBreath)) u->flags |= kUnitMayCastBreath;
            if (type->HasFlag(kUnitTypeCanSpitWeb)) u->flags |= kUnitMaySpitWeb;
        }
        u->flags |= kUnitRatingStale;
        u->cached_level = -1;
        const int32_t max_mps = Effective(*u, t, unittype::kMaxMps, 0);
        // Movement points not yet restored show whether the unit rested. If recovery is 2 and the
        // inside bonus 1, a unit with all its points heals 3 in a garrison and 2 in the field; one
        // that spent any gets the moved amount alone. Restoring the points before this would make
        // every unit look rested.
        const int32_t amount =
            u->movement_points == max_mps
                ? Effective(*u, t, unit_id::kRecoverHitPoints, 0) +
                      (garrison ? Effective(*u, t, unit_id::kRecoverHitPointsInside, 0) : 0)
                : Effective(*u, t, unit_id::kRecoverHitPointsMoved, 0);
        if (amount > 0 && u->Heal(t, amount) && app && app->interpreter) {
            // A squad regained a figure: the scripts set its modifiers again, and may change
            // the army meanwhile.
            const int32_t unique = u->unique_id;
            // The unit's unique id is taken before the scripts run, since they may remove or
            // reorder units; the index and pointer are trusted again only after the id matches.
            RunResetUnitModifiers(*app->interpreter, self, i);
            if (!StillThere(this, self)) return 1;
            if (i >= unit_count || units[static_cast<size_t>(i)].unique_id != unique) continue;
            u = &units[static_cast<size_t>(i)];
        }
        u->movement_points = max_mps;
        // The cast gives null for a missing extension or one of another kind, so only wizards are
        // refilled. A negative maximum counts as 0.
        if (auto* wizard = dynamic_cast<WizardExtension*>(u->extension))
            wizard->mana = std::max(Effective(*u, t, unit_id::kMaximumMana, 0), 0);
        // Removed after movement points and mana are set, so these modifiers still count in both
        // values.
        u->RemoveModifiers(kModifierTemporaryTurn, -1);
    }

    // This depends on the local selection, so the procedure runs only where the owner has this
    // army in the first selected slot.
    if (app && IsOnStrategicMap() && (flags & kArmySelected) && app->LocalSelection().player == owner &&
        app->LocalSelection().FirstSlotId() == self) {
        const ScriptObject proc = app->UserProcTable[kUserProcNewLocation];
        if (!proc.is_null() && app->interpreter) {
            app->RunHookChecked(proc, 0, 0);
            if (!StillThere(this, self)) return 1;
        }
    }
    SpreadInfection();
    if (!StillThere(this, self)) return 1;
    for (int32_t i = 0; i < unit_count; ++i) {
        RunUnitArtifactProcs(*this, i, ArtifactRun::kBeginTurn);
        if (!StillThere(this, self)) return 1;
    }

    // A garrison takes the first branch and so passes no resource change to the player here. In
    // the field, a computer player's army is released, while another player's army with a path
    // left is paused.
    if (garrison) {
        flags &= ~kArmyPaused;
    } else if (Player* p = game->GetPlayer(owner)) {
        std::array<int32_t, 5> delta{};
        if (GetResourceDelta(&delta)) p->AddResources(delta.data());
        if (p->flags & kPlayerComputer)
            flags &= ~kArmyPaused;
        else if (path_position >= 0)
            flags |= kArmyPaused;
    }
    PrisonerTurnStart();
    if (!IsInCombat()) CheckPrisonerEscape();

    // Set before the rule procedure runs, because the two zeros passed to it do not identify the
    // army.
    game->CurrentArmy = this;
    if (app && app->interpreter) {
        const ScriptObject proc = app->RuleProcTable[kRuleArmyBeginTurn];
        if (!proc.is_null()) {
            app->RunHookChecked(proc, 0, 0);
            if (!StillThere(this, self)) return 1;
        }
    }
    if (ComputerPlayersPart* ai = game->computer_players()) {
        ai->RunArmyBrain(*this);
        if (!StillThere(this, self)) return 1;
    }

    // An army heading for another army checks that its target still exists and has not moved. It
    // stops only when the target is found neither as an army nor as a sprite.
    if (!(flags & kArmyThinking) && destination_army >= 0) {
        World* world = GetWorld();
        Army* target = world ? world->FindArmy(destination_army, kFindWriteScope) : nullptr;
        if (!target) {
            if (!(world && world->FindSprite(destination_army, kSpriteArmy))) Stop();
        } else if (target->location != destination && (flags & kArmyLongMove) && !(flags & kArmyCommonLocation)) {
            // The path leads to the target's old location, so it is dropped before a new one is
            // requested. The request is made only where the owner is controlled and only for a
            // computer player or an owner without a player record.
            ReleasePath();
            const Player* p = game->GetPlayer(owner);
            if (IsOwnerControlledHere() && (!p || (p->flags & kPlayerComputer)))
                RequestMove(target->location, flags & kArmyMoveTakenOver, 0xffffffffu, destination_army,
                            destination_event, 0);
            else if (!IsOwnerControlledHere())
                target->flags |= kArmyThinking;
        }
        // Whether the two may merge is the merge rules' to say.
    }
    return 1;
}

// ---------------------------------------------------------------- flight

float Army::LowestFlightAltitude() const {
    const UnitTypeTable* t = Types();
    // This value is returned unchanged when no unit flies, so it means something only after a
    // check for air units, as PlanFlightAltitude makes.
    float lowest = 999.9f;
    for (int32_t i = 0; i < unit_count; ++i) {
        const Unit& u = units[static_cast<size_t>(i)];
        if (u.IsAirUnit(t)) lowest = std::min(lowest, u.GetMinimumAltitude(t));
    }
    return lowest;
}

void Army::PlanFlightAltitude() {
    const UnitTypeTable* t = Types();
    bool air = false;
    for (int32_t i = 0; i < unit_count && !air; ++i) air = units[static_cast<size_t>(i)].IsAirUnit(t);
    const Map* map = GetMap();
    if (!air || !map || !map->ValidLocation(location) || map->Width() <= 0) return;
    // Ground height is the mean of the square's four corners. On a map 100 wide, location 305 is x
    // 5, y 3, with corners from (5, 3) to (6, 4).
    auto z = [map](int32_t at) {
        const int32_t w = map->Width();
        const int32_t x = at % w, y = at / w;
        return (map->ElevationAt(x, y) + map->ElevationAt(x + 1, y) + map->ElevationAt(x, y + 1) +
                map->ElevationAt(x + 1, y + 1)) /
               4.0f;
    };
    const float m = LowestFlightAltitude();
    if (path_position < 0 || !path_pool_) {
        // Without a path the army settles over its own square, closing a quarter of the gap per
        // step: from 3 to a floor of 5 the climb is 0.5. The extra 0.01 keeps the ceiling above
        // the floor.
        altitude_floor = m + z(location);
        altitude_ceiling = std::max(altitude_floor + 0.01f, altitude);
        climb_per_step = (altitude_floor - altitude) * 0.25f;
        return;
    }
    // The climb starts at -0.5, so the planned descent is never steeper than that, even over
    // falling ground.
    float highest = m + z(location), lowest = highest, climb = -0.5f;
    int32_t at = location;
    int32_t k = 1;
    for (int32_t p = path_position; p >= 0; ++p, ++k) {
        at = map->Neighbour(at, path_pool_->PeekStep(p));
        if (at < 0) break;
        const float u = m + z(at);
        // The steepest rise needed by any square wins, so the army is high enough in time for
        // each. From altitude 4, a square needing 5 after one step asks for 1 and one needing 8
        // after two asks for 2, so the climb is 2.
        climb = std::max(climb, (u - altitude) / static_cast<float>(k));
        highest = std::max(highest, u);
        lowest = std::min(lowest, u);
        if (path_pool_->IsLastStep(p)) break;
    }
    climb_per_step = climb;
    // The ceiling also covers the present altitude, so an army already flying higher than its path
    // requires still lies within the range.
    altitude_ceiling = std::max(highest + 0.01f, altitude);
    altitude_floor = lowest;
}

}  // namespace qorse
