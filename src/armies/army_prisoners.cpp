// Prisoners and the stealth switch: the prisoner relation between a prisoner army and its
// escort, the prisoner's turn (knock-outs, escape rolls, upkeep in attitude), and the
// messages that take, free, escort and end prisoners on every computer at one tick.

#include "armies/army_prisoners.h"

#include <algorithm>

#include "app/app.h"
#include "app/game_scripts.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/army_kinds.h"
#include "armies/army_stealth.h"
#include "armies/prisoner_messages.h"
#include "armies/unit_rules.h"
#include "game/game.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// The slot numbers index UserProcTable; RunUserProc does nothing for a slot whose entry is null.
constexpr int kSelectArmySlot = 1;
constexpr int kNewLocationSlot = 4;
constexpr int kLeaderDeathSlot = 17;
constexpr int kThiefNotificationSlot = 36;
constexpr int kKnockoutCallbackSlot = 37;
constexpr int kFreePrisonerPolSlot = 40;
constexpr int kPolAttitudeSlot = 41;
constexpr int32_t kMaxPrisonerArmyUnits = 3;
constexpr int32_t kChampionWizard = 0;
constexpr int32_t kChampionWarrior = 1;
// KnockOutPrisoner sends this reason and EndPrisoner tests for it. It matches
// kKnockoutCallbackSlot in number only: one is a value in a message, the other a table index.
constexpr int32_t kReasonTooManyKnockouts = 37;

// Pushes the arguments left to right, so the procedure finds the last one on top. The checked form
// also passes minus their count, -3 for three. A procedure may change the game, so an army used
// after this call must be looked up by its id again.
void RunUserProc(Game& game, int slot, std::initializer_list<int32_t> arguments, bool checked) {
    App* app = game.app();
    Interpreter* in = ScriptsOf(game);
    if (!in) return;
    const ScriptObject proc = app->UserProcTable[static_cast<size_t>(slot)];
    if (proc.is_null()) return;
    for (int32_t a : arguments) in->PushInt(a);
    if (checked) in->ExecuteChecked(proc, -static_cast<int>(arguments.size()));
    else in->Execute(proc);
}

// Returns 1 when the message was posted, otherwise 0. The senders below only post; the change
// itself is made in the msg_ handlers.
int Post(Game& game, GameMessage msg) {
    App* app = game.app();
    return app ? app->PostGameMessage(msg) != 0 : 0;
}

// The prisoner's side of a link is looked up this way, the escort's side through AnyArmy.
Army* MapArmy(Game& game, int32_t id) {
    World* world = WorldOf(game);
    return world ? world->AsArmy(world->FindSprite(id, kSpriteArmy)) : nullptr;
}

Army* AnyArmy(Game& game, int32_t id) {
    World* world = WorldOf(game);
    return world ? world->FindArmy(id, kFindWriteScope | kFindLookOnly) : nullptr;
}

// The answer rests on the local selection, so it may differ between computers. The handlers let it
// decide only about clearing that selection and running a script procedure, not about changes to
// armies.
bool IsShownFirst(Game& game, const Army& army) {
    const App* app = game.app();
    if (!app) return false;
    const Selection& sel = app->LocalSelection();
    return army.owner == sel.player && (army.flags & kArmySelected) && sel.FirstSlotId() == army.id;
}

void ClearLocalSelection(Game& game) {
    App* app = game.app();
    if (app) app->Rules().Clear(*app, app->LocalSelection());
}

bool IsHuman(Game& game, int32_t player) { return !game.IsAiPlayer(player); }

int32_t Level(Interpreter* in, Army& army, int32_t unit) {
    // Without an interpreter a unit counts as level 1.
    return in ? GetUnitLevel(*in, army, army.ScriptId(), unit) : 1;
}

void LoseBrains(Game& game, const Army& army) {
    if (ComputerPlayersPart* brains = game.computer_players()) brains->RemoveChampionBrains(army, ~0u);
}

void MakePrisoner(Game& game, Army& prisoner, Army& escort) {
    prisoner.UpdateGraphics();
    prisoner.BecomePrisonerOf(&escort);
    LoseBrains(game, prisoner);
    escort.prisoner = prisoner.id;
    prisoner.movement_classes = prisoner.MovementMaskOfUnits(0xffffffffu);
    escort.movement_classes = escort.MovementMaskOfUnits(0xffffffffu);
}

}  // namespace

// ---- the relation ----

void Army::BecomePrisonerOf(Army* by) {
    if (!by) {
        RestoreFromPrisoner();
        return;
    }
    escort = by->id;
    // The owner must be saved before it is overwritten. RestoreFromPrisoner takes it from here,
    // and -1 in this field means the army is not captured.
    owner_before_capture = owner;
    owner = by->owner;
    knockout_turns = turns_held = knockouts = 0;
    prisoner_turn_mark = 0;
    flags &= ~kArmyStealthBits;
    GiveArtifactsTo(*by, false);
}

void Army::RestoreFromPrisoner() {
    // A second call does nothing, because the first one sets this field to -1.
    if (owner_before_capture == -1) return;
    owner = owner_before_capture;
    owner_before_capture = -1;
    World* world = GetWorld();
    // The escort is found through `escort`, so this must come before that field is cleared below.
    // Its link is dropped only if it still names this army, which spares a newer prisoner.
    if (Army* e = world && escort >= 0 ? world->FindArmy(escort, kFindWriteScope | kFindLookOnly) : nullptr)
        if (e->prisoner == id) e->prisoner = -1;
    knockout_turns = turns_held = knockouts = 0;
    prisoner_turn_mark = 0;
    hidden_from = 0;
    escort = prisoner = -1;
    flags &= ~kArmyMovingStealthily;
}

void Army::FreePrisoner() {
    Game* game = GetGame();
    // RestoreFromPrisoner already clears this army's link when it finds it; the assignment at the
    // end covers a prisoner army that no longer exists.
    if (Army* p = game && prisoner >= 0 ? MapArmy(*game, prisoner) : nullptr) {
        p->RestoreFromPrisoner();
        p->Stop();
    }
    prisoner = -1;
}

void Army::TakePrisonerUnits(Army& other) {
    // The first remaining unit is moved over until this army holds three, and the rest are
    // destroyed. With two held and three arriving, one is moved and two are lost. The emptied army
    // is left for the caller to delete.
    while (other.unit_count > 0 && unit_count < kMaxPrisonerArmyUnits) {
        if (AddUnit(other.units[0]) < 0) break;
        other.RemoveUnit(0, 0);
    }
    for (int32_t i = 0; i < other.unit_count; ++i) other.units[static_cast<size_t>(i)].Destroy();
    other.unit_count = 0;
}

bool Army::IsPrisonerArmy() {
    // This question can change the army: a link to an escort that cannot be found is reset to -1.
    if (escort == -1) return false;
    World* world = GetWorld();
    if (world && world->FindArmy(escort, kFindWriteScope | kFindLookOnly)) return true;
    escort = -1;
    return false;
}

bool Army::HasPrisonerArmy() {
    if (prisoner == -1) return false;
    World* world = GetWorld();
    const Army* p = world ? world->AsArmy(world->FindSprite(prisoner, kSpriteArmy)) : nullptr;
    // The prisoner must still have an escort of its own, or this side's link is stale and is reset
    // as well.
    if (p && p->escort != -1) return true;
    prisoner = -1;
    return false;
}

void Army::PrisonerTurnStart() {
    if (!IsPrisonerArmy()) return;
    // A knock-out sets 2, so the count is back at 0, where escape rolls are allowed, after two
    // turn starts.
    if (knockout_turns > 0) --knockout_turns;
    prisoner_turn_mark = 0;
    ++turns_held;
}

void Army::CheckPrisonerEscape() {
    Game* game = GetGame();
    // Rolls for the champions one by one, gathers the successes in a mask and then posts a single
    // message for the outcome. Nothing is rolled or posted while the prisoner is knocked out or
    // the escort has ships.
    if (!game || !IsPrisonerArmy() || knockout_turns != 0) return;
    Army* e = AnyArmy(*game, escort);
    if (!e || e->CountShips() > 0) return;
    Interpreter* in = ScriptsOf(*game);
    const int32_t t = GetThiefLevel(in, *e, 0);
    const int32_t d = SumArmyLevels(in, *e);
    uint32_t escaped = 0;
    for (int32_t i = 0; i < unit_count; ++i) {
        const Unit& u = units[static_cast<size_t>(i)];
        if (!u.GetType(Types())) continue;
        const int32_t c = Level(in, *this, i);
        const int32_t floor = c < 9 ? 2 : 5;
        const int32_t kind = u.GetChampionType(Types());
        int32_t f;
        if (kind == kChampionWizard || kind == kChampionWarrior) {
            // Below level 10 a try comes only when turns_held is a multiple of 10 - c: at level 7,
            // of 3. From level 10 there is a try at each call.
            if (c < 10 && (10 - c <= 0 || turns_held % (10 - c) != 0)) continue;
            // Level 8 against escort levels summing to 5 gives (8 - 5) * 10 = 30.
            f = (c - d) * 10;
        } else if (kind == kChampionKindThief) {
            if (c < 7 && (7 - c <= 0 || turns_held % (7 - c) != 0)) continue;
            f = 5 * t + 5 * c - d;
        } else {
            continue;
        }
        // A result of 0 or less is lifted to a small chance: 1 up to level 4, 2 for levels 5 to 8,
        // and 5 from level 9.
        if (f <= 0) f = c <= 4 ? 1 : floor;
        // With f at 30 the remainders 0 to 30 succeed. Units skipped above draw no random number.
        if (f >= game->Random(0, 32767) % 100) escaped |= 1u << i;
    }
    // A single escape is enough to send the escape message. If none succeeds, an army with a
    // leader is put up for execution, and one without only costs attitude.
    if (escaped) {
        SendPrisonerEscape(*game, id, static_cast<int32_t>(escaped), -1, kPrisonerEscaped);
    } else if (HasLeader()) {
        SendExePrisoners(*game, escort, id);
    } else {
        SendMaintainPrisoner(*game, id);
    }
}

void Army::KnockOutPrisoner() {
    Game* game = GetGame();
    Army* p = game && prisoner >= 0 ? MapArmy(*game, prisoner) : nullptr;
    if (!p) return;
    // The ids are copied because the callback below may remove either army; after it, only these
    // locals are used.
    const int32_t self = id, p_id = p->id;
    if (p->knockout_turns == 0) {
        p->knockout_turns = 2;
        ++p->knockouts;
        RunUserProc(*game, kKnockoutCallbackSlot, {self, p_id}, false);
    }
    p = MapArmy(*game, p_id);
    // The limit is passed at the fourth knock-out. A prisoner that is already knocked out does not
    // add to the count.
    if (p && p->knockouts > 3) SendRemovePrisoners(*game, p_id, kReasonTooManyKnockouts);
}

// ---- senders ----

int SendRemovePrisoners(Game& game, int32_t prisoner, int32_t reason) {
    return MapArmy(game, prisoner) ? Post(game, EncodeWire(kRemovePrisonersWire, {prisoner, reason})) : 0;
}

int SendExePrisoners(Game& game, int32_t escort, int32_t prisoner) {
    return MapArmy(game, prisoner) ? Post(game, EncodeWire(kExePrisonersWire, {escort, prisoner})) : 0;
}

int SendPrisonerEscape(Game& game, int32_t prisoner, int32_t mask, int32_t rescuer, int32_t mode) {
    if (!MapArmy(game, prisoner)) return 0;
    return Post(game, EncodeWire(kPrisonerEscapeWire, {prisoner, mask, rescuer, static_cast<uint8_t>(mode)}));
}

int SendPrisonerEscort(Game& game, int32_t prisoner, int32_t escort) {
    if (!MapArmy(game, prisoner) || !AnyArmy(game, escort)) return 0;
    return Post(game, EncodeWire(kPrisonerEscortWire, {prisoner, escort}));
}

int SendMaintainPrisoner(Game& game, int32_t prisoner) {
    if (!MapArmy(game, prisoner)) return 0;
    return Post(game, EncodeWire(kMaintainPrisonerWire, {prisoner}));
}

int SendMoveArmyStealthily(Game& game, int32_t army, int32_t mode) {
    Army* a = MapArmy(game, army);
    // The handler asks CanMoveStealthily again, since the army may have changed by the time the
    // message is handled. The need for a thief is checked only here.
    if (!a || CountThieves(*a) == 0 || !CanMoveStealthily(game, *a)) return 0;
    return Post(game, EncodeWire(kMoveArmyStealthilyWire, {army, mode}));
}

// ---- handlers ----

void msg_MaintainPrisoner(Game& game, int32_t prisoner) {
    Army* p = MapArmy(game, prisoner);
    if (!p || !p->IsPrisonerArmy()) return;
    Army* e = AnyArmy(game, p->escort);
    // An army without a former owner in the player range has nobody whose attitude could change.
    if (!e || p->owner_before_capture < 0 || p->owner_before_capture >= kPlayerCount) return;
    // The change is the barter value divided by 100 and negated, so a value of 750 gives -7.
    RunUserProc(game, kPolAttitudeSlot, {p->owner_before_capture, e->owner, -(p->SumBarterValues() / 100)}, true);
}

void msg_PrisonerEscape(Game& game, int32_t prisoner, uint32_t mask, int32_t rescuer, int32_t mode) {
    Army* p = MapArmy(game, prisoner);
    if (!p) return;
    // Both are read before the procedures run and the link is undone, because later steps need
    // them when the army's own fields may have changed. The procedures for the mode run first; the
    // army is freed or split after them.
    const int32_t before = p->owner_before_capture, escort_id = p->escort;
    if (mode == kPrisonerFreedByEscort) {
        if (Army* e = AnyArmy(game, escort_id)) RunUserProc(game, kFreePrisonerPolSlot, {before, e->owner, prisoner}, true);
        if (IsHuman(game, before)) RunUserProc(game, kThiefNotificationSlot, {before, 0, 3}, true);
    } else if (mode == kPrisonerEscaped) {
        if (IsHuman(game, p->owner) || IsHuman(game, before))
            RunUserProc(game, kThiefNotificationSlot, {before, p->owner, 1}, true);
    } else if (mode == kPrisonerRescued && rescuer >= 0) {
        Army* r = MapArmy(game, rescuer);
        // A rescue by another player is worth a fiftieth of the barter value, at most 50: a value
        // of 1000 gives 20, and 4000 gives 80, cut to 50.
        if (r && r->owner != before)
            RunUserProc(game, kPolAttitudeSlot, {before, r->owner, std::min(p->SumBarterValues() / 50, 50)}, true);
        if (IsHuman(game, before)) RunUserProc(game, kThiefNotificationSlot, {before, 0, 2}, true);
    }
    p = MapArmy(game, prisoner);
    if (!p) return;
    Army* e = AnyArmy(game, p->escort);
    // When the mask names the whole army no split is needed. FreePrisoner clears both sides of the
    // link and stops the prisoner; without an escort the same is done on the prisoner directly.
    if (p->MaskCoversAllUnits(mask)) {
        if (e) {
            e->FreePrisoner();
            e->movement_classes = e->MovementMaskOfUnits(0xffffffffu);
        } else {
            p->RestoreFromPrisoner();
            p->Stop();
        }
    } else {
        int32_t rest_id = -1;
        // After the split this army is the one set free, and the new one, `rest`, goes back to the
        // escort.
        if (!p->Split(mask, &rest_id)) return;
        p->RestoreFromPrisoner();
        p->Stop();
        Army* rest = MapArmy(game, rest_id);
        e = e ? AnyArmy(game, escort_id) : nullptr;
        if (rest && e) {
            // The freed army has its former owner back by now, so `rest` takes that owner first.
            // MakePrisoner then saves it as the owner before capture; otherwise the captor could
            // be recorded there.
            rest->owner = p->owner;
            rest->Stop();
            MakePrisoner(game, *rest, *e);
        }
    }
    p = MapArmy(game, prisoner);
    if (p && p->IsOnStrategicMap() && IsShownFirst(game, *p)) {
        ClearLocalSelection(game);
        RunUserProc(game, kSelectArmySlot, {}, false);
    }
}

void msg_PrisonerEscort(Game& game, int32_t prisoner, int32_t escort_id) {
    Army* p = MapArmy(game, prisoner);
    Army* e = AnyArmy(game, escort_id);
    if (!p || !e || p == e) return;
    // An army that is captured loses its own prisoner, which goes back to its former owner.
    if (p->HasPrisonerArmy())
        if (Army* own = MapArmy(game, p->prisoner)) own->RestoreFromPrisoner();
    if (IsShownFirst(game, *p)) {
        ClearLocalSelection(game);
        RunUserProc(game, kNewLocationSlot, {}, true);
    }
    p = MapArmy(game, prisoner);
    if (!p) return;
    p->hidden_from = 0;
    p->flags &= ~kArmyMovingStealthily;
    // Only champions are kept as prisoners. The loop runs downwards so that a removal does not
    // shift units still to be checked.
    for (int32_t i = p->unit_count - 1; i >= 0; --i) {
        if (p->units[static_cast<size_t>(i)].GetChampionType(p->Types()) >= 0) continue;
        // Removing a unit may end the army itself, so it is looked up again before `p` is used
        // further.
        if (p->RemoveUnit(i, 1) && !MapArmy(game, prisoner)) return;
    }
    p = MapArmy(game, prisoner);
    e = AnyArmy(game, escort_id);
    if (!p || !e || p->unit_count == 0) return;
    Army* kept = p;
    // An escort holds one prisoner army. If it already has one, the new units join it up to the
    // limit and the newly captured army is deleted; `kept` names the army that remains.
    if (Army* theirs = e->HasPrisonerArmy() ? MapArmy(game, e->prisoner) : nullptr) {
        theirs->TakePrisonerUnits(*p);
        DeleteArmy(game, prisoner);
        theirs->UpdateGraphics();
        LoseBrains(game, *theirs);
        theirs->movement_classes = theirs->MovementMaskOfUnits(0xffffffffu);
        e->movement_classes = e->MovementMaskOfUnits(0xffffffffu);
        kept = theirs;
    } else {
        MakePrisoner(game, *p, *e);
    }
    // Leaders are not held: the army that now contains one is put up for execution at once.
    if (kept->HasLeader()) SendExePrisoners(game, escort_id, kept->id);
}

namespace {

// What REMOVE_PRISONERS and EXE_PRISONERS share: the prisoner army leaves the game.
void EndPrisoner(Game& game, int32_t prisoner, int32_t escort_id, bool executed, int32_t reason) {
    Army* p = MapArmy(game, prisoner);
    if (!p) return;
    // The former owner is put back first, so the leader's death is reported for that player and
    // IsShownFirst below compares that player with the local one.
    if (p->owner_before_capture >= 0) p->owner = p->owner_before_capture;
    const bool leader = p->HasLeader();
    const int32_t player = p->owner;
    Army* e = AnyArmy(game, escort_id);
    // Artifacts pass to the escort only in an execution, and must do so before the army is
    // deleted.
    if (executed && e) p->GiveArtifactsTo(*e, false);
    const bool shown = executed && IsShownFirst(game, *p);
    if (e && e->prisoner == prisoner) e->prisoner = -1;
    DeleteArmy(game, prisoner);
    if (shown) RunUserProc(game, kNewLocationSlot, {}, true);
    // The escort is looked up again because the procedure above may have removed it.
    if (!executed && reason == kReasonTooManyKnockouts && AnyArmy(game, escort_id))
        RunUserProc(game, kKnockoutCallbackSlot, {escort_id, prisoner}, false);
    if (leader && player >= 0 && player <= 7) RunUserProc(game, kLeaderDeathSlot, {player}, false);
}

}  // namespace

void msg_RemovePrisoners(Game& game, int32_t prisoner, int32_t reason) {
    Army* p = MapArmy(game, prisoner);
    if (p) EndPrisoner(game, prisoner, p->escort, false, reason);
}

void msg_ExePrisoners(Game& game, int32_t escort, int32_t prisoner) { EndPrisoner(game, prisoner, escort, true, 0); }

void msg_MoveArmyStealthily(Game& game, int32_t army, int32_t mode) {
    Army* a = MapArmy(game, army);
    if (!a || !CanMoveStealthily(game, *a)) return;
    Army* p = a->HasPrisonerArmy() ? MapArmy(game, a->prisoner) : nullptr;
    if (mode == 1) {
        a->flags |= kArmyMovingStealthily;
        a->hidden_from |= kHiddenFromAll;
        a->stealth_ticks = 0;
        // The prisoner copies its escort's hidden state only after this call, so it gets the state
        // detection leaves behind.
        Redetect(game, *a, false);
        if ((a = MapArmy(game, army)) && p) {
            p->flags |= kArmyMovingStealthily;
            p->hidden_from = a->hidden_from;
            p->stealth_ticks = a->stealth_ticks;
        }
    } else if (mode == 2) {
        for (Army* x : {a, p})
            if (x) {
                x->flags &= ~kArmyMovingStealthily;
                x->hidden_from = 0;
            }
    }
}

// Bits beyond the unit count are ignored: for three units 7 and 15 cover the army, while 5 misses
// unit 1. An empty army is covered by whatever mask is given, and a unit past index 31 has no bit
// and so counts as not covered.
bool Army::MaskCoversAllUnits(uint32_t mask) const {
    for (int32_t i = 0; i < unit_count; ++i)
        if (i >= 32 || !(mask & (1u << i))) return false;
    return true;
}

}  // namespace qorse
