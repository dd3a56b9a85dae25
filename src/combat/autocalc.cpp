// The pseudo-armies, their fates and the armies built from the fates.

#include "combat/autocalc.h"

#include <memory>
#include <vector>

#include "armies/army_kinds.h"
#include "combat/combat_state.h"
#include "combat/combat_of.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// Settles a battle by script through two pseudo-armies, attacker at index 0 and defender at 1,
// with one fate kept for each unit slot. For a battle not fought on the map, Prepare copies the
// live armies and runs the hook; BuildResultArmy then moves the units of one side and fate into a
// real army, and DestroyUnplacedUnits must come last, as it destroys what was not moved. Resolve
// serves a fought battle instead: it fills the pseudo-armies from the figures on the combat map,
// runs the same hook and writes the fates back onto the figures.
constexpr int32_t kNoSlot = 255;

// Result codes by fate (1..4) and side: the attacker's are even, the defender's odd.
int32_t ResultCode(int side, int32_t fate) {
    // Fate 2 on the defender's side gives 4 + 1 = 5, and fate 4 gives 0 or 1. The index is not
    // checked here; BuildResultArmy refuses other fates first.
    static constexpr int32_t kBase[5] = {0, 2, 4, 6, 0};
    return kBase[fate] + side;
}

// A surviving or undecided unit gives 0, so callers can add the result to the flags without a
// test.
uint32_t FateFlag(int32_t fate) {
    switch (fate) {
        case kFateKilled: return kArmyDeath;
        case kFateRetreat: return kArmyRetreated;
        case kFateCaptured: return kArmyPrisoner;
        default: return 0;
    }
}

bool ValidSide(int side) { return side == 0 || side == 1; }

// The container a defender's survivors go back into: a place, a building or a city.
bool PutIntoContainer(World& world, std::unique_ptr<Army>& army, int32_t container_id, int32_t* army_id) {
    if (container_id < 0) return false;
    Sprite* s = world.map().sprites.GetSprite(container_id);
    if (!s || s->type == kSpriteArmy) return false;
    const SpriteKind* kind = world.kinds().Of(s->type);
    if (!kind) return false;
    // Inside a container the army goes by its holder's id and stands at its holder's location; the
    // flag set below tells which kind of holder it is.
    army->id = container_id;
    army->location = s->location;
    if (s->type == kSpriteBuilding) army->flags |= kArmyBuildingArmy;
    if (s->type == kSpriteCity) army->flags |= kArmyFromCity;
    if (s->type == kSpriteTree) army->flags |= kArmySpriteArmy;
    army->Adopt(&world.game());
    if (s->type == kSpriteTree) {
        static_cast<Tree*>(s)->SetDefender(std::move(army));
        *army_id = container_id;
        return true;
    }
    // On refusal the container marks are taken off and the caller still owns the army, so
    // BuildResultArmy can put it on the map instead.
    if (!kind->ReplaceHeldArmy(*s, army.get())) {
        army->flags &= ~kArmyContainerBits;
        return false;
    }
    static_cast<void>(army.release());  // the holder keeps it now
    *army_id = container_id;
    return true;
}

}  // namespace

Autocalc::Autocalc() {
    armies_[0].id = kAutocalcAttackerId;
    armies_[1].id = kAutocalcDefenderId;
}

Autocalc::~Autocalc() { Forget(); }

// Lets go of the units without destroying them, as they may by now belong to a result army;
// DestroyUnplacedUnits is the path that destroys.
void Autocalc::Forget() {
    for (Army& a : armies_) {
        a.DetachUnits(0);
        a.unit_count = 0;
    }
}

// The slot must lie below the side's unit count, but the fate itself is not checked: a unit given
// a value outside 1 to 4 enters no result army.
int Autocalc::SetFate(int side, int32_t index, int32_t fate) {
    if (!ValidSide(side) || index < 0 || index >= armies_[static_cast<size_t>(side)].unit_count) return 0;
    fates[static_cast<size_t>(side)][static_cast<size_t>(index)] = fate;
    return 1;
}

// On 0 the caller's fate is left untouched.
int Autocalc::GetFate(int side, int32_t index, int32_t* fate) const {
    if (!ValidSide(side) || index < 0 || index >= armies_[static_cast<size_t>(side)].unit_count) return 0;
    *fate = fates[static_cast<size_t>(side)][static_cast<size_t>(index)];
    return 1;
}

// Bit i of the mask stands for slot i: with fates 1, 4, 1, asking for fate 1 returns 2 and the
// mask 5. A bad side returns -1, which BuildResultArmy treats like 0 units.
int32_t Autocalc::FateBits(int side, int32_t fate, uint32_t* mask) const {
    *mask = 0;
    if (!ValidSide(side)) return -1;
    int32_t count = 0;
    const Army& a = armies_[static_cast<size_t>(side)];
    for (int32_t i = 0; i < a.unit_count && i < kMaxUnits; ++i)
        if (fates[static_cast<size_t>(side)][static_cast<size_t>(i)] == fate) {
            ++count;
            *mask |= 1u << i;
        }
    return count;
}

int Autocalc::Prepare(Interpreter& in, const Army& attacker, const Army& defender) {
    if (hook.is_null()) return 0;
    const Army* from[2] = {&attacker, &defender};
    for (int side = 0; side < 2; ++side) {
        Army& a = armies_[static_cast<size_t>(side)];
        // Units left from an earlier battle are let go before the new army is copied over them.
        a.DetachUnits(0);
        a.Assign(*from[side]);
        // The live army keeps its path; the copy must never give it back.
        a.ForgetPath();
        a.id = side == 0 ? kAutocalcAttackerId : kAutocalcDefenderId;
        // The whole row is reset, not just the filled slots, so no fate of an earlier battle shows
        // through. The hook then decides them.
        fates[static_cast<size_t>(side)].fill(kFateUnknown);
    }
    in.ExecuteChecked(hook, 0);
    return 1;
}

int Autocalc::ShouldBeUsed(Interpreter& in, int32_t attacker_id, int32_t defender_id) {
    // Without the resolving hook an automatic battle could not be settled, so the question is not
    // even put to the script.
    if (should_be_used_hook.is_null() || hook.is_null()) return 0;
    in.PushInt(attacker_id);
    in.PushInt(defender_id);
    // Two ids go in and one answer comes out, a net change of -1 on the stack; the resolving hook
    // takes and leaves nothing, hence its 0.
    in.ExecuteChecked(should_be_used_hook, -1);
    int32_t v = 0;
    // A result that is no number raises its type error, and the battle is then automatic.
    if (!in.PopInt(&v)) return 1;
    return v;
}

// Called for one side and one fate at a time. The killed go into the fixed army the caller lends;
// the others get a new army, which ends in the defender's container or on the map. Returns 0 when
// no unit has that fate.
int Autocalc::BuildResultArmy(World& world, int side, int32_t fate, CombatRecord& table, Army* fixed,
                              int32_t location, int32_t container_id, int32_t* army_id) {
    *army_id = -1;
    if (!ValidSide(side) || fate < kFateKilled || fate > kFateSurvive) return 0;
    Army& pseudo = armies_[static_cast<size_t>(side)];
    uint32_t mask = 0;
    if (FateBits(side, fate, &mask) <= 0) return 0;

    std::unique_ptr<Army> made;
    Army* result = nullptr;
    if (fate == kFateKilled) {
        if (!fixed) return 0;
        fixed->Clear();
        fixed->unit_count = 0;
        fixed->owner = pseudo.owner;
        fixed->location = location;
        result = fixed;
    } else {
        made = std::make_unique<Army>(pseudo.owner);
        made->Adopt(&world.game());
        made->facing = pseudo.facing;
        made->movement_classes = pseudo.movement_classes;
        result = made.get();
    }

    CombatState* combat = CombatOf(world);
    for (int32_t i = 0; i < pseudo.unit_count && i < kMaxUnits; ++i) {
        if (!(mask & (1u << i))) continue;
        Unit& u = pseudo.units[static_cast<size_t>(i)];
        const int32_t index = result->AddUnit(u);
        // A unit that finds no room stays in the pseudo-army and is destroyed later by
        // DestroyUnplacedUnits.
        if (index < 0) continue;
        // The result army holds the unit now; if the pseudo-army still knew it,
        // DestroyUnplacedUnits would destroy it a second time.
        u.Forget();
        // The entry is filed under the old slot and gives the unit's new index: if slots 1 and 3
        // survive, they become 0 and 1 in a new army.
        SetResultEntry(table, i, {u.type, index, ResultCode(side, fate)});
        if (fate == kFateKilled && result->units[static_cast<size_t>(index)].IsLeader() && combat) {
            const int32_t owner = pseudo.owner;
            if (owner == world.state().CombatantPlayers[0])
                combat->session.lost_leader[0] = 1;
            else if (owner == world.state().CombatantPlayers[1])
                combat->session.lost_leader[1] = 1;
            else
                platform::DebugOutput("Bystanding Leader died during combat?\r\n");
        }
    }
    result->flags |= FateFlag(fate);
    if (fate == kFateKilled) return 1;

    // Only a defender goes back into a container. If there is none or it refuses, the army is
    // placed on the map like an attacker's.
    if (side == 1 && PutIntoContainer(world, made, container_id, army_id)) return 1;
    result->destination = location;
    const int32_t id = world.map().AddSprite(made.get(), location);
    if (id < 0) {
        platform::DebugOutput("AddSprite failed (army)\r\n");
        return 0;
    }
    // Ownership passes to the map only after AddSprite has succeeded; until then a failing return
    // frees the army.
    made.release()->UpdateGraphics();
    *army_id = id;
    if (fixed) {
        // The fixed army mirrors the one on the map but must not own its path, so the path is
        // forgotten in the copy, as in Prepare.
        fixed->DetachUnits(0);
        fixed->Assign(*result);
        fixed->ForgetPath();
    }
    return 1;
}

// Every unit moved into a result army was forgotten here; what is left (a fate outside
// 1..4, or no room in its result army) is gone with the battle.
void Autocalc::DestroyUnplacedUnits() {
    for (Army& a : armies_)
        for (int32_t i = 0; i < a.unit_count && i < kMaxUnits; ++i) a.units[static_cast<size_t>(i)].Destroy();
    Forget();
}

// After a tactical battle every figure on the combat map stands for one unit slot of its
// side (its combat slot); the slots' fates are preset from the figures, the hook decides
// those still standing, and each figure takes its slot's fate. Squad figures are not folded
// back into one squad record: a slot's figures share its fate and hit points.
int Autocalc::Resolve(World& world, Interpreter& in, bool die_action) {
    if (hook.is_null()) return 0;
    Army* snapshot[2] = {world.FindArmy(kAttackerArmyId, kFindFixedArmy), world.FindArmy(kDefenderArmyId, kFindFixedArmy)};
    if (!snapshot[0] || !snapshot[1]) return 0;
    for (int side = 0; side < 2; ++side) {
        Army& a = armies_[static_cast<size_t>(side)];
        a.DetachUnits(0);
        a.Assign(*snapshot[side]);
        a.ForgetPath();
        // Only the army's own data is wanted from the snapshot. Its units are let go and blanked,
        // because the slots are filled from the figures as they stand after the fight.
        a.DetachUnits(0);
        for (Unit& u : a.units) u = Unit{};
    }

    struct Figure {
        int32_t id;
        int side;
        int32_t slot;
    };
    std::vector<Figure> figures;
    std::array<std::array<bool, kMaxUnits>, 2> used{};
    bool in_play[2] = {false, false};
    SpriteList& list = world.map().sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteArmy); id >= 0; id = list.NextIdOfType(id, kSpriteArmy)) {
        Army* a = world.AsArmy(list.GetSprite(id));
        if (!a || a->IsGate()) continue;
        int side = -1;
        if (a->owner == snapshot[0]->owner) side = 0;
        else if (a->owner == snapshot[1]->owner) side = 1;
        // A figure of neither side has no slot to be judged by, so it is marked dead at once.
        if (side < 0) {
            a->flags |= kArmyDeath;
            if (die_action) a->action = kArmyActionDie;
            continue;
        }
        // A side is in play while at least one of its figures is neither dead, retreated nor
        // captured.
        if (!(a->flags & (kArmyDeath | kArmyRetreated | kArmyPrisoner))) in_play[side] = true;
        int32_t slot = a->combat_slot < kMaxUnits ? a->combat_slot : kNoSlot;
        Army& pseudo = armies_[static_cast<size_t>(side)];
        // The first figure of a slot supplies its unit and later figures of the same type share
        // it. If slot 2 holds type 7 and a figure of type 9 also claims it, that figure loses the
        // slot and gets a free one below. A figure without units compares as -2, which is no index
        // in the unit table.
        if (slot != kNoSlot && !used[static_cast<size_t>(side)][static_cast<size_t>(slot)] && a->unit_count > 0) {
            pseudo.units[static_cast<size_t>(slot)] = a->units[0].PlainCopy();
            used[static_cast<size_t>(side)][static_cast<size_t>(slot)] = true;
        } else if (slot != kNoSlot && pseudo.units[static_cast<size_t>(slot)].type != (a->unit_count ? a->units[0].type : -2)) {
            slot = kNoSlot;
        }
        figures.push_back({id, side, slot});
    }
    // With one side wholly out of play the battle is already decided: the hook is not run and the
    // figures keep the flags they have.
    if (!in_play[0] || !in_play[1]) {
        for (Army& a : armies_) a.unit_count = 0;
        return 1;
    }
    // Figures without a slot take the first free one of their side.
    for (Figure& f : figures) {
        if (f.slot != kNoSlot) continue;
        Army* a = world.AsArmy(list.GetSprite(f.id));
        auto& u = used[static_cast<size_t>(f.side)];
        // A figure that finds every slot taken, or has no unit, stays without one and is passed
        // over when the fates are handed out.
        for (int32_t s = 0; s < kMaxUnits && a && a->unit_count > 0; ++s)
            if (!u[static_cast<size_t>(s)]) {
                u[static_cast<size_t>(s)] = true;
                armies_[static_cast<size_t>(f.side)].units[static_cast<size_t>(s)] = a->units[0].PlainCopy();
                f.slot = s;
                break;
            }
    }
    // Compact each side's slots, renumbering the figures of a moved slot.
    for (int side = 0; side < 2; ++side) {
        Army& pseudo = armies_[static_cast<size_t>(side)];
        auto& u = used[static_cast<size_t>(side)];
        int32_t count = 0;
        // SetFate and FateBits only look below unit_count, so the slots must be without gaps: 0, 2
        // and 5 become 0, 1 and 2. Going upward, a unit moves only into a slot already emptied or
        // unused, and a renumbered figure is not matched again.
        for (int32_t s = 0; s < kMaxUnits; ++s) {
            if (!u[static_cast<size_t>(s)]) continue;
            if (s != count) {
                pseudo.units[static_cast<size_t>(count)] = pseudo.units[static_cast<size_t>(s)];
                pseudo.units[static_cast<size_t>(s)] = Unit{};
                for (Figure& f : figures)
                    if (f.side == side && f.slot == s) f.slot = count;
            }
            ++count;
        }
        pseudo.unit_count = count;
        fates[static_cast<size_t>(side)].fill(kFateUnknown);
    }
    for (const Figure& f : figures) {
        Army* a = world.AsArmy(list.GetSprite(f.id));
        if (!a || f.slot == kNoSlot) continue;
        int32_t& fate = fates[static_cast<size_t>(f.side)][static_cast<size_t>(f.slot)];
        int32_t preset = kFateSurvive;
        if (a->flags & kArmyDeath) preset = kFateKilled;
        else if (a->flags & kArmyRetreated) preset = kFateRetreat;
        else if (a->flags & kArmyPrisoner) preset = kFateCaptured;
        // Retreat sticks: one retreated figure decides for its whole slot. Otherwise the last
        // figure wins, so a dead figure followed by a standing one leaves the slot surviving.
        if (fate != kFateRetreat) fate = preset;
    }
    // Surviving slots go to the hook as unknown, while killed, retreated and captured ones keep
    // their preset for it to read.
    for (auto& side_fates : fates)
        for (int32_t& f : side_fates)
            if (f == kFateSurvive) f = kFateUnknown;

    armies_[0].id = kAutocalcAttackerId;
    armies_[1].id = kAutocalcDefenderId;
    in.ExecuteChecked(hook, 0);

    // Figures may have been removed by the hook: each is looked up again.
    for (const Figure& f : figures) {
        Army* a = world.AsArmy(list.GetSprite(f.id));
        if (!a || f.slot == kNoSlot || f.slot >= armies_[static_cast<size_t>(f.side)].unit_count) continue;
        // A fate settled in the fight stands: a dead figure stays dead even if its slot was given
        // another fate.
        if (a->flags & (kArmyDeath | kArmyRetreated | kArmyPrisoner)) continue;
        int32_t fate = fates[static_cast<size_t>(f.side)][static_cast<size_t>(f.slot)];
        const Unit& slot_unit = armies_[static_cast<size_t>(f.side)].units[static_cast<size_t>(f.slot)];
        if (a->unit_count > 0) a->units[0].hit_points = slot_unit.hit_points;
        // A unit without hit points cannot survive, so with 0 left a surviving or unknown fate
        // becomes killed; one that retreated or was captured keeps its fate.
        if (slot_unit.hit_points < 1 && fate != kFateRetreat && fate != kFateCaptured) fate = kFateKilled;
        a->flags |= FateFlag(fate);
        if (fate == kFateKilled && die_action) a->action = kArmyActionDie;
    }
    // The slots held copies of the figures' units, so they are blanked rather than destroyed, and
    // the next battle starts with empty pseudo-armies.
    for (Army& a : armies_) {
        for (Unit& u : a.units) u = Unit{};
        a.unit_count = 0;
    }
    return 1;
}

}  // namespace qorse
