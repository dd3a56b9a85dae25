/*
 * Carries out the rules for the artifacts that units hold in singly linked lists, newest at the
 * head. A change of the list or of what is wielded marks the unit as changed, and wielding or
 * unwielding runs a script procedure of the artifact's type, with the current-artifact context
 * naming the artifact by ids. Such a procedure can destroy or move artifacts, so the longer
 * operations look units and nodes up again by id before they go on. Moves unwield first, relink
 * the node and may wield it again. The end of a battle runs the wielded artifacts' procedures
 * before one receiver gathers what the fallen armies carried.
 */
#include "armies/artifact_rules.h"

#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "game/game.h"
#include "script/interpreter.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int kNewLocationSlot = 4;

// Must follow every change to what a unit carries or wields: the rating is flagged stale and the
// cached level set to -1, as both may depend on the artifacts.
void MarkUnitChanged(Unit& u) {
    u.flags |= kUnitRatingStale;
    u.cached_level = -1;
}

// Null both without armies and for a type index outside the table, so callers have one pointer to
// test.
const ArtifactType* TypeOf(const FixedArmies* armies, const Artifact& a) {
    return armies ? armies->artifact_types.Get(a.type) : nullptr;
}

// Looks with read scope because its callers, CanWield and CanUse, only answer questions and change
// nothing in the army.
Army* FindAnyArmy(Game& game, int32_t id) {
    World* world = WorldOf(game);
    return world ? world->FindArmy(id, kFindReadScope | kFindLookOnly) : nullptr;
}

// The OR of the hands the unit's artifacts hold, and the oldest artifact holding one.
uint32_t BusyHands(const Unit& unit, Artifact** oldest) {
    uint32_t busy = 0;
    if (oldest) *oldest = nullptr;
    for (Artifact* a = unit.artifacts; a; a = a->next)
        if (a->flags & kWieldHands) {
            busy |= a->flags & kWieldHands;
            // AddArtifact puts new nodes at the head, so the last match of the walk is the oldest
            // one.
            if (oldest) *oldest = a;
        }
    return busy;
}

// Clears the wield bits and runs the UNMOD procedure (looked up by id afterwards).
void Unwield(Army& army, int32_t unit, Artifact& a) {
    // The bits go before the procedure runs, so the script already sees the artifact as unwielded.
    // The node is not touched after the procedure, which may have destroyed it.
    a.flags &= ~kWieldBits;
    Game* game = army.GetGame();
    FixedArmies* armies = army.Home();
    if (!game || !armies) return;
    const ArtifactType* t = TypeOf(armies, a);
    if (t) RunArtifactProc(*game, *armies, army.ScriptId(), unit, a.unique_id, t->unmod_proc);
}

// The counterpart of Unwield: callers set the wield bits first, so that the procedure finds the
// artifact already wielded.
void RunMod(Army& army, int32_t unit, const Artifact& a) {
    Game* game = army.GetGame();
    FixedArmies* armies = army.Home();
    if (!game || !armies) return;
    if (const ArtifactType* t = TypeOf(armies, a))
        RunArtifactProc(*game, *armies, army.ScriptId(), unit, a.unique_id, t->mod_proc);
}

// Each mask holds one bit per faith or unit kind, and the unit needs its bit in both. Faith 3
// tests 1 << 3 = 0x8, so a faith mask of 0xA admits it and 0x5 does not. A mask of 0 admits
// nobody. The & 31 keeps the shift within the width of the word.
bool AdmitsUnit(const ArtifactType& t, const UnitType& ut) {
    const uint32_t faith = 1u << (static_cast<uint32_t>(ut.faith) & 31);
    const uint32_t kind = 1u << (static_cast<uint32_t>(ut.special_unit_type) & 31);
    return (static_cast<uint32_t>(t.wield_faith_bits) & faith) && (static_cast<uint32_t>(t.wield_champion_bits) & kind);
}

// The selection refresh after an artifact left an army the local player looks at.
void RefreshSelection(Game& game, const Army& army, int32_t id, bool first_only) {
    App* app = game.app();
    if (!app || !app->interpreter || !(army.flags & kArmySelected) || army.owner != app->LocalSelection().player)
        return;
    // With first_only the refresh is limited to an army on the strategic map whose id is the first
    // slot of the local selection.
    if (first_only && (!army.IsOnStrategicMap() || app->LocalSelection().FirstSlotId() != id)) return;
    const ScriptObject proc = app->UserProcTable[kNewLocationSlot];
    if (!proc.is_null()) app->RunHookChecked(proc, 0, 0);
}

}  // namespace

// ---- one unit's list ----

Artifact* FindArtifact(const Unit& unit, int32_t unique_id) {
    for (Artifact* a = unit.artifacts; a; a = a->next)
        if (a->unique_id == unique_id) return a;
    return nullptr;
}

Artifact* FindArtifactOfType(const Unit& unit, int32_t type) {
    for (Artifact* a = unit.artifacts; a; a = a->next)
        if (a->type == type) return a;
    return nullptr;
}

// Walks the links rather than the nodes, so that unlinking the head needs no case of its own. The
// caller owns the returned node and must link it elsewhere or delete it.
Artifact* RemoveArtifact(Unit& unit, int32_t unique_id) {
    for (Artifact** link = &unit.artifacts; *link; link = &(*link)->next)
        if ((*link)->unique_id == unique_id) {
            Artifact* a = *link;
            *link = a->next;
            // Cleared so that the detached node does not still lead into the old unit's list.
            a->next = nullptr;
            MarkUnitChanged(unit);
            return a;
        }
    return nullptr;
}

// The unit takes over the node, which must not be in another list: its next pointer is overwritten
// here.
void AddArtifact(Unit& unit, Artifact* node) {
    node->next = unit.artifacts;
    unit.artifacts = node;
    MarkUnitChanged(unit);
}

// Unlinks before deleting, so the list never holds a freed node. No UNMOD procedure runs here,
// even for a wielded artifact.
int DestroyArtifact(Unit& unit, int32_t unique_id) {
    Artifact* a = RemoveArtifact(unit, unique_id);
    if (!a) return 0;
    DeleteArtifact(a);
    return 1;
}

// The scroll counts whether or not it is wielded. An artifact whose type is not in the table is
// passed over.
bool HasScrollOfSpell(const Unit& unit, const ArtifactTypeTable& types, int32_t spell) {
    for (const Artifact* a = unit.artifacts; a; a = a->next)
        if (const ArtifactType* t = types.Get(a->type); t && t->category == kArtifactCategoryScroll && t->spell_id == spell)
            return true;
    return false;
}

// A two-handed artifact is stored with both hand bits, 0x3, so it is found here through its left
// bit.
Artifact* GetLeftHandArtifact(const Unit& unit) {
    for (Artifact* a = unit.artifacts; a; a = a->next)
        if (a->flags & (kWieldLeft | kWieldBoth)) return a;
    return nullptr;
}

// Compares the whole hand mask: 0x2 alone matches, while a two-handed 0x3 does not and is reported
// by GetLeftHandArtifact only.
Artifact* GetRightHandArtifact(const Unit& unit) {
    for (Artifact* a = unit.artifacts; a; a = a->next)
        if ((a->flags & kWieldHands) == kWieldRight) return a;
    return nullptr;
}

// ---- the rules ----

Artifact* CreateArtifact(Game& game, FixedArmies& armies, Unit& unit, int32_t type) {
    const ArtifactType* t = armies.artifact_types.Get(type);
    if (!t) return nullptr;
    Artifact* a = NewArtifact();
    if (!a) return nullptr;
    a->type = type;
    a->charges = t->max_charges;
    a->mana = t->max_mana;
    a->flags = 0;
    // The serial advances only once a node exists, so a failed creation uses up no id.
    a->unique_id = game.ArtifactSerial;
    game.ArtifactSerial = WrapAdd(game.ArtifactSerial, 1);
    AddArtifact(unit, a);
    return a;
}

void RunArtifactProc(Game& game, FixedArmies& armies, int32_t army_id, int32_t unit, int32_t unique_id,
                     ScriptObject proc) {
    App* app = game.app();
    if (proc.is_null() || !app || !app->interpreter) return;
    // Runs can nest: a procedure that wields or moves another artifact comes back here. Putting
    // the saved context back lets the outer procedure go on with its own artifact.
    const CurrentArtifact saved = armies.current_artifact;
    armies.current_artifact = {army_id, unit, unique_id, -1, true};
    app->interpreter->ExecuteChecked(proc, 0);
    armies.current_artifact = saved;
}

// Asking for the state the artifact is already in returns 0 and runs no procedure. Otherwise the
// hands are chosen from the type's wield bits, artifacts in the way are shifted or unwielded, and
// only then does the new one get its bits and its MOD procedure run.
int WieldArtifact(Army& army, int32_t unit, int32_t unique_id, int wield) {
    Unit* u = army.UnitAt(unit);
    Artifact* a = u ? FindArtifact(*u, unique_id) : nullptr;
    if (!a) return 0;
    MarkUnitChanged(*u);
    if (!wield) {
        if (!(a->flags & kWieldBits)) return 0;
        Unwield(army, unit, *a);
        return 1;
    }
    if (a->flags & kWieldBits) return 0;
    const ArtifactType* t = TypeOf(army.Home(), *a);
    const uint32_t w = t ? t->WieldBits() : 0;
    if (!w) return 0;
    // Invisible artifacts skip the faith and kind test and displace nothing.
    if (w & kWieldInvisible) {
        a->flags |= w;
        RunMod(army, unit, *a);
        return 1;
    }
    const UnitType* ut = u->GetType(army.Types());
    if (!ut || !AdmitsUnit(*t, *ut)) return 0;
    // The procedures run below may change the unit's list: each step finds its nodes again.
    auto again = [&]() -> Artifact* {
        Unit* v = army.UnitAt(unit);
        return v ? FindArtifact(*v, unique_id) : nullptr;
    };
    // Ends as 0x1, 0x2 or 0x3. The type's rule bits for both or either hand are not copied to the
    // artifact, so BusyHands can read the hands straight from its flags.
    uint32_t hands;
    if (w & kWieldEither) {
        Artifact* last;
        const uint32_t busy = BusyHands(*u, &last);
        if (busy == 0) {
            hands = kWieldLeft;
        } else if (busy != kWieldHands) {
            // Picks the free hand: busy 0x1 ^ 0x3 = 0x2.
            hands = busy ^ kWieldHands;
        } else {
            // Both hands busy: the oldest goes, and the new artifact takes the hand it freed.
            hands = (last->flags & kWieldHands) == kWieldHands ? kWieldLeft : last->flags & kWieldHands;
            Unwield(army, unit, *last);
        }
    } else if (w & kWieldBoth) {
        // Ids instead of pointers, because the procedure run for one artifact may unlink or free
        // the next.
        std::vector<int32_t> holding;
        for (Artifact* b = u->artifacts; b; b = b->next)
            if (b->flags & kWieldHands) holding.push_back(b->unique_id);
        for (int32_t id : holding) {
            Unit* v = army.UnitAt(unit);
            if (Artifact* b = v ? FindArtifact(*v, id) : nullptr) Unwield(army, unit, *b);
        }
        hands = kWieldHands;
    } else {
        const uint32_t busy = BusyHands(*u, nullptr);
        Artifact* other = nullptr;
        // Without a break the walk ends on the oldest artifact holding a hand the new one needs.
        for (Artifact* b = u->artifacts; b; b = b->next)
            if (b->flags & w & kWieldHands) other = b;
        if (other) {
            // While the other hand is free, an artifact that fits either hand just changes hands
            // and no procedure runs: held left, 0x1 ^ 0x3 = 0x2 moves it right. If both hands are
            // busy or its type is tied to a hand, it is unwielded.
            const ArtifactType* ot = TypeOf(army.Home(), *other);
            if (ot && (ot->type_flags & kWieldEither) && busy != kWieldHands)
                other->flags ^= kWieldHands;
            else
                Unwield(army, unit, *other);
        }
        hands = w & kWieldHands;
    }
    a = again();
    // A procedure run above may have taken this artifact away from the unit. The ones already
    // unwielded for it stay unwielded.
    if (!a) return 0;
    a->flags = (a->flags & ~kWieldBits) | hands;
    RunMod(army, unit, *a);
    return 1;
}

// Asks whether the artifact fits without displacing anything, which is stricter than
// WieldArtifact, where others are made to give way. With the left hand busy (0x1) a right-hand
// type (0x2) fits, since 0x2 & 0x1 is 0, but a two-handed one does not. Faith and unit kind are
// left to CanWield.
bool HasRoomToWield(const Unit& unit, const ArtifactTypeTable& types, const Artifact& artifact) {
    const ArtifactType* t = types.Get(artifact.type);
    if (!t) return false;
    if (t->IsInvisible()) return true;
    const uint32_t busy = BusyHands(unit, nullptr);
    if (busy == kWieldHands) return false;
    if (t->type_flags & kWieldBoth) return busy == 0;
    if (t->type_flags & kWieldEither) return true;
    return (t->WieldBits() & busy) == 0;
}

// Judges the unit against the type only: neither busy hands nor whether the unit carries the
// artifact matters.
int CanWield(Game& game, const Artifact& artifact, int32_t army_id, int32_t unit) {
    Army* army = FindAnyArmy(game, army_id);
    const Unit* u = army ? army->UnitAt(unit) : nullptr;
    if (!u) return 0;
    const ArtifactType* t = TypeOf(army->Home(), artifact);
    if (!t) return 0;
    if (t->IsInvisible()) return 1;
    const UnitType* ut = u->GetType(army->Types());
    return ut && AdmitsUnit(*t, *ut) ? 1 : 0;
}

// Adds to CanWield the use flag of the type, a known spell, the current view if asked, and enough
// charges and mana. Nothing is spent here.
int CanUse(Game& game, const Artifact& artifact, int32_t army_id, int32_t unit, bool check_view) {
    if (!CanWield(game, artifact, army_id, unit)) return 0;
    Army* army = FindAnyArmy(game, army_id);
    const Unit* u = army ? army->UnitAt(unit) : nullptr;
    FixedArmies* armies = army ? army->Home() : nullptr;
    const ArtifactType* t = TypeOf(armies, artifact);
    if (!u || !t || !(t->type_flags & kArtifactCanBeUsed)) return 0;
    ArtifactSpellFacts spell;
    if (!armies->spells || !armies->spells->GetSpellFacts(t->spell_id, &spell)) return 0;
    if (check_view) {
        const App* app = game.app();
        // The combat screen asks for the spell's combat bit, every other view for its scrolling
        // bit. Without an app the view counts as not combat.
        const bool combat = app && app->LocalSelection().view_mode == kCombatScreen;
        if (!(spell.spell_type & (combat ? kSpellTypeCombat : kSpellTypeScrolling))) return 0;
    }
    if ((t->type_flags & kArtifactUsesCharges) && artifact.charges < 1) return 0;
    if (t->type_flags & (kArtifactUsesWizardMana | kArtifactUsesArtifactMana)) {
        // Both sources add up when the type names both: a wizard's 20 and the artifact's 10 pay
        // for a spell of 30. The sum is 64 bits wide so that two large values cannot overflow.
        int64_t mana = 0;
        if (t->type_flags & kArtifactUsesWizardMana) {
            // Guards the cast below, which is valid only for a wizard's extension. A type that
            // draws on wizard mana is refused to any other unit, however much mana the artifact
            // holds.
            if (u->GetChampionType(army->Types()) != kExtensionWizard) return 0;
            mana += static_cast<const WizardExtension*>(u->extension)->mana;
        }
        if (t->type_flags & kArtifactUsesArtifactMana) mana += artifact.mana;
        if (mana < spell.mana) return 0;
    }
    return 1;
}

// Works through a list of ids taken at the start, so artifacts gained during the run are not
// visited and those lost are skipped.
void RunUnitArtifactProcs(Army& army, int32_t unit, ArtifactRun run) {
    Game* game = army.GetGame();
    FixedArmies* armies = army.Home();
    Unit* u = army.UnitAt(unit);
    if (!game || !armies || !u) return;
    // The ids first: a procedure may destroy or move any of them.
    std::vector<int32_t> ids;
    for (const Artifact* a = u->artifacts; a; a = a->next) ids.push_back(a->unique_id);
    const int32_t self = army.ScriptId();
    for (int32_t id : ids) {
        Unit* v = army.UnitAt(unit);
        Artifact* a = v ? FindArtifact(*v, id) : nullptr;
        if (!a) continue;
        const ArtifactType* t = armies->artifact_types.Get(a->type);
        // Stands before the test for wielding, so artifacts in the pack are refilled too.
        if (run == ArtifactRun::kBeginTurn && t) a->mana = t->max_mana;
        if (!t || !(a->flags & kWieldBits)) continue;
        ScriptObject proc;
        switch (run) {
            case ArtifactRun::kBeginTurn: proc = t->begin_turn_proc; break;
            case ArtifactRun::kEndTurn: proc = t->end_turn_proc; break;
            case ArtifactRun::kStartCombat: proc = t->start_combat_proc; break;
            case ArtifactRun::kEndCombat: proc = t->end_combat_proc; break;
            case ArtifactRun::kAutocalcEnd: proc = t->autocalc_end_combat_proc; break;
            case ArtifactRun::kAttackMod: proc = t->attack_mod_proc; break;
            case ArtifactRun::kDefendMod: proc = t->defend_mod_proc; break;
        }
        RunArtifactProc(*game, *armies, self, unit, id, proc);
    }
}

void RunArmyArtifactProcs(Army& army, ArtifactRun run) {
    for (int32_t i = 0; i < army.unit_count; ++i) RunUnitArtifactProcs(army, i, run);
}

// ---- moving artifacts ----

int MoveArtifact(Game& game, Army& source, int32_t s, Army& destination, int32_t d, int32_t unique_id) {
    Unit* from = source.UnitAt(s);
    if (!from || !destination.UnitAt(d) || !FindArtifact(*from, unique_id)) return 0;
    const int32_t source_id = source.ScriptId();
    Artifact* a = FindArtifact(*from, unique_id);
    if (a->flags & kWieldBits) {
        WieldArtifact(source, s, unique_id, 0);
        from = source.UnitAt(s);
        a = from ? FindArtifact(*from, unique_id) : nullptr;
    }
    // Looked up only after the unwield procedure, which may have changed the destination's units.
    Unit* to = destination.UnitAt(d);
    if (a && to) {
        // No procedure runs between unlinking and AddArtifact, so the node always has an owner
        // again before any script can look for it.
        RemoveArtifact(*from, unique_id);
        a->flags |= KnowledgeBit(destination.owner);
        if (source.owner != destination.owner) a->flags |= KnowledgeBit(source.owner);
        AddArtifact(*to, a);
        const ArtifactType* t = TypeOf(destination.Home(), *a);
        if (t && t->IsInvisible()) WieldArtifact(destination, d, unique_id, 1);
    }
    RefreshSelection(game, source, source_id, true);
    return 1;
}

int TransferArtifact(Game& game, int32_t source, int32_t s, int32_t destination, int32_t d, int32_t unique_id) {
    World* world = WorldOf(game);
    Army* from = world ? world->FindArmy(source, kFindWriteScope) : nullptr;
    Army* to = world ? world->FindArmy(destination, kFindWriteScope) : nullptr;
    return from && to ? MoveArtifact(game, *from, s, *to, d, unique_id) : 0;
}

// Unlike MoveArtifact, it tries to wield every artifact on the new unit, not only invisible ones,
// and adds no knowledge bit for the old owner.
int TransferAndWieldArtifact(Game& game, int32_t source, int32_t s, int32_t destination, int32_t d,
                             int32_t unique_id) {
    World* world = WorldOf(game);
    Army* from = world ? world->FindArmy(source, kFindWriteScope) : nullptr;
    Army* to = world ? world->FindArmy(destination, kFindWriteScope) : nullptr;
    if (!from || !to) return 0;
    Unit* u = from->UnitAt(s);
    if (!u || !to->UnitAt(d) || !FindArtifact(*u, unique_id)) return 0;
    Artifact* a = FindArtifact(*u, unique_id);
    if (a->flags & kWieldBits) {
        WieldArtifact(*from, s, unique_id, 0);
        u = from->UnitAt(s);
        a = u ? FindArtifact(*u, unique_id) : nullptr;
    }
    // The wield result is ignored: a refusal still counts as a completed transfer.
    if (a && to->UnitAt(d)) {
        RemoveArtifact(*u, unique_id);
        a->flags |= KnowledgeBit(to->owner);
        AddArtifact(*to->UnitAt(d), a);
        // A unit the type does not admit keeps it in its pack.
        WieldArtifact(*to, d, unique_id, 1);
    }
    RefreshSelection(game, *from, source, true);
    return 1;
}

// Returns the live node in the holder's list, not a copy, so the pointer lasts only as long as the
// unit keeps the artifact.
Artifact* FindArtifactHolder(World& world, int32_t unique_id, int32_t* holder, int32_t* unit) {
    *holder = *unit = -1;
    for (int32_t id = world.NextArmyId(-1); id >= 0; id = world.NextArmyId(id)) {
        Army* a = world.FindArmy(id, kFindWriteScope | kFindLookOnly);
        for (int32_t i = 0; a && i < a->unit_count; ++i)
            if (Artifact* found = FindArtifact(a->units[static_cast<size_t>(i)], unique_id)) {
                *holder = id;
                *unit = i;
                return found;
            }
    }
    return nullptr;
}

// Only adds bits, so what other players know stays. An owner outside 0..23 has no knowledge bit
// and learns nothing.
void SpyArmyArtifacts(World& world, const Army& spy, int32_t target) {
    Army* t = world.FindArmy(target, kFindWriteScope);
    if (!t) return;
    for (int32_t i = 0; i < t->unit_count; ++i)
        for (Artifact* a = t->units[static_cast<size_t>(i)].artifacts; a; a = a->next) a->flags |= KnowledgeBit(spy.owner);
}

// The qorse:: prefix is needed because this member's name hides the free function that searches
// one unit.
Artifact* Army::FindArtifact(int32_t unique_id, int32_t* unit) const {
    for (int32_t i = 0; i < unit_count; ++i)
        if (Artifact* a = qorse::FindArtifact(units[static_cast<size_t>(i)], unique_id)) {
            *unit = i;
            return a;
        }
    *unit = -1;
    return nullptr;
}

// Only the count is reset; the old entries stay in the array until AddSpoil writes over them.
// Nothing happens when the game's armies are not FixedArmies.
void StartSpoilsList(Game& game, int32_t receiver) {
    if (auto* armies = dynamic_cast<FixedArmies*>(game.armies())) {
        armies->spoil_count = 0;
        armies->spoils_army = receiver;
    }
}

void SetSpoilsArmy(Game& game, int32_t receiver) {
    if (auto* armies = dynamic_cast<FixedArmies*>(game.armies())) armies->spoils_army = receiver;
}

void EndCombatArtifacts(Game& game) {
    World* world = WorldOf(game);
    if (!world) return;
    // The ids first: a procedure may remove any army, or add one, which ends no battle.
    std::vector<int32_t> ids;
    for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id)) ids.push_back(id);
    for (int32_t id : ids)
        for (int32_t i = 0;; ++i) {
            // Army and unit count are read anew for each unit, since the procedure just run may
            // have removed either.
            Army* a = world->FindArmy(id, kFindWriteScope | kFindLookOnly);
            if (!a || i >= a->unit_count) break;
            RunUnitArtifactProcs(*a, i, ArtifactRun::kEndCombat);
        }
    GatherArtifactsInCombat(game);
}

int GatherArtifactsInCombat(Game& game) {
    World* world = WorldOf(game);
    if (!world) return 0;
    Army* receiver = nullptr;
    int32_t receiver_id = -1;
    // Stops at the first army in play, so the order of the world's list decides who receives.
    for (int32_t id = world->NextArmyId(-1); id >= 0 && !receiver; id = world->NextArmyId(id))
        if (Army* a = world->FindArmy(id, kFindWriteScope | kFindLookOnly); a && !a->IsOutOfPlay()) {
            receiver = a;
            receiver_id = id;
        }
    // Done even without a receiver, so that the last battle's spoils do not linger; the army is
    // then named as -1.
    StartSpoilsList(game, receiver_id);
    if (!receiver) return 0;
    for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id)) {
        Army* a = world->FindArmy(id, kFindWriteScope | kFindLookOnly);
        // Armies that are neither dead nor captured keep their artifacts.
        if (!a || a == receiver || !(a->flags & (kArmyDeath | kArmyPrisoner))) continue;
        a->GiveArtifactsTo(*receiver, a->owner != receiver->owner);
        // The artifact procedures may have removed the receiver.
        receiver = world->FindArmy(receiver_id, kFindWriteScope | kFindLookOnly);
        if (!receiver) return 1;
    }
    return 1;
}

// Stores a copy, so the entry outlives the artifact itself. When the list is full the artifact is
// left out of it and 0 is returned.
int AddSpoil(FixedArmies& armies, const Artifact& artifact) {
    if (armies.spoil_count >= FixedArmies::kSpoilsRoom) return 0;
    Artifact& entry = armies.spoils[static_cast<size_t>(armies.spoil_count++)];
    entry = artifact;
    // The copied link still points into a unit's list and would dangle once that list changes.
    entry.next = nullptr;
    return 1;
}

}  // namespace qorse
