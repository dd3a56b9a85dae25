/*
 * Keeps each seat's selection: a fixed list of slots, each with a sprite id, a location and unit
 * bits, together with the selected marks on the sprites themselves. The SelectionRules methods
 * fill, extend and empty the slots, and the selection functions read them or build on the rules
 * through app.Rules(). The first slot that resolves to an army is the current army, so slot order
 * matters. Slots and marks have to change together, and a mark is found through the slot's id, so
 * it is taken off before the slot is emptied. Cycling and seat changes sit on top and also move
 * the view.
 */
#include "ui/selection.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "armies/army.h"
#include "armies/army_selection_operators.h"
#include "armies/follower.h"
#include "armies/unit_type.h"
#include "game/game.h"
#include "world/map.h"
#include "world/sprite.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {


// Requires an army sprite for the id, so a held army gives null here although AnyArmy may find it.
Army* ArmySprite(App& app, int32_t id) {
    if (id == -1 || !app.game.FindSprite(id, kSpriteArmy)) return nullptr;
    return app.game.FindArmy(id, kFindSpriteArmy | kFindLookOnly);
}

using selection::AnyArmy;

// The sprite of the id when it is a city, building or terrain sprite.
Sprite* PlaceSprite(App& app, int32_t id) {
    if (id == -1) return nullptr;
    for (int32_t type : {kSpriteCity, kSpriteBuilding, kSpriteTree})
        if (Sprite* s = app.game.FindSprite(id, type)) return s;
    return nullptr;
}

// Takes a sprite of whatever type from the map's own list; callers then look at its type.
Sprite* AnySprite(App& app, int32_t id) {
    Map* map = app.game.GetMap();
    return map && id >= 0 ? map->sprites.GetSprite(id) : nullptr;
}

void Redraw(Sprite& s) { s.draw_flags |= kDrawDirty; }

void MarkArmy(Army& a, bool on) {
    if (on)
        a.flags |= kArmySelected;
    else
        a.flags &= ~kArmySelected;
    Redraw(a);
}

// The mark of whatever the id names: an army's selected bit, a place's selected flag.
void MarkId(App& app, int32_t id, bool on) {
    // Both lookups run, because one id can name a place and an army at once, as SelectPlace also
    // allows for.
    if (Army* a = AnyArmy(app, id)) MarkArmy(*a, on);
    if (Sprite* p = PlaceSprite(app, id)) {
        if (on)
            p->flags |= kSpriteSelectedMark;
        else
            p->flags &= ~kSpriteSelectedMark;
        Redraw(*p);
    }
}

int32_t ViewMode(const Selection& s) { return s.view_mode; }

bool IsPrisoner(App& app, Army& a) {
    // An army counts as a prisoner by its own flag, or when its escort id still leads to an
    // existing army.
    return a.HasPrisonerFlag() || (a.escort >= 0 && app.game.FindArmy(a.escort, kFindWriteScope | kFindLookOnly));
}

// Read as a signed byte, so a stored 255 becomes -1.
int32_t CombatUnitIndex(const Army& a) { return static_cast<int8_t>(a.combat_slot); }
bool HasChampion(const Army& a) { return a.FirstChampionRecord() != nullptr; }

// The army sprites in sprite order (held armies are not army sprites).
std::vector<int32_t> ArmySprites(App& app) {
    std::vector<int32_t> ids;
    WorldPart* world = app.game.world();
    if (!world) return ids;
    for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id))
        if (app.game.FindSprite(id, kSpriteArmy)) ids.push_back(id);
    return ids;
}

// Overwrites the slot without unmarking what it held, so callers pass an empty slot or clear first
// where the old mark matters.
void Store(Selection& s, int i, Army& a, int32_t id, int32_t bits) {
    s.slots[static_cast<size_t>(i)] = SelectionSlot{a.location, id, bits};
    MarkArmy(a, true);
}

int FirstEmptySlot(const Selection& s) {
    for (int i = 0; i < kSelectionListSize; ++i)
        if (s.SlotId(i) == -1) return i;
    return -1;
}

// A champion's band around the army: backwards in sprite order over the owner's armies up to
// and including one with a champion, then forwards up to (not including) the next one.
void TakeBand(App& app, const std::vector<int32_t>& order, int32_t id, std::vector<int32_t>* taken) {
    Army* clicked = ArmySprite(app, id);
    if (!clicked) return;
    const int32_t owner = clicked->owner;
    const auto at = std::find(order.begin(), order.end(), id);
    if (at == order.end()) return;
    // Refuses duplicates and stops growing at the slot count, so the result can be copied into the
    // slots index by index.
    auto take = [&](int32_t other) {
        if (taken->size() < static_cast<size_t>(kSelectionListSize) &&
            std::find(taken->begin(), taken->end(), other) == taken->end())
            taken->push_back(other);
    };
    // Starting one past the clicked army makes it the first one visited. In the order A, B, C, D,
    // E with champions in B and E, a click on D takes D, C and B, and the forward pass then stops
    // at E.
    for (auto it = at + 1; it != order.begin();) {
        --it;
        Army* a = ArmySprite(app, *it);
        if (!a || a->owner != owner) continue;
        take(*it);
        if (HasChampion(*a)) break;
    }
    for (auto it = at + 1; it != order.end(); ++it) {
        Army* a = ArmySprite(app, *it);
        if (!a || a->owner != owner) continue;
        if (HasChampion(*a)) break;
        take(*it);
    }
}

void CentreOn(App& app, int32_t location) {
    WorldPart* world = app.game.world();
    int32_t column = 0, row = 0;
    // The offsets are half of the 640 by 384 area that CenterOnMovingArmy treats as on screen.
    if (world && world->LocationCell(location, &column, &row)) world->RecenterView(column, row, 320, 192);
}

// Cycling moves the view, and the ambient sound follows it.
void FollowWithAmbience(App& app) {
    if (app.services.sound) app.services.sound->PlayTerrainAmbiance();
}

// Selects the army the cycling found and shows it.
void ShowCycled(App& app, Selection& s, Army& a, int32_t id) {
    // Goes through the normal selection rule, so held Ctrl or Shift and the combat modes act on
    // cycling too. The path display is updated last, when the new army is already in its slot.
    app.Rules().SelectArmy(app, s, id, 0);
    if (ViewMode(s) != kWorldScreen) CentreOn(app, a.location);
    FollowWithAmbience(app);
    if (app.services.ui) app.services.ui->UpdatePathDisplay();
}

// The player's next or previous army after `from`, round to `from` itself; -1 none.
int32_t StepArmyOfPlayer(App& app, int32_t player, int32_t from, int direction) {
    World* world = WorldOf(app.game);
    return world ? qorse::StepArmyOfPlayer(*world, player, from, direction) : -1;
}

// An army with a container bit is ruled out before its movement is asked for.
bool CanMoveOnItsOwn(Army& a) { return !(a.flags & kArmyContainerBits) && a.CanMoveAtAll(); }

}  // namespace

// ---------------------------------------------------------------- the rules

int SelectionRules::SelectArmy(App& app, Selection& s, int32_t id, int32_t flags) {
    // The army is looked up before anything is cleared, so an unknown id leaves the selection as
    // it was.
    Army* army = AnyArmy(app, id);
    if (!army) return 0;
    const bool ctrl = app.IsCtrlDown(), shift = app.IsShiftDown();
    // With Ctrl or Shift down the pick is added to what is held; otherwise it replaces it.
    if (!ctrl && !shift) Clear(app, s);
    enum { kSingle, kWholeUnit, kBand } mode = kSingle;
    // Outside combat the pick is a single army. In combat Ctrl wins over Shift, and both win over
    // MilitarySelectionMode, whose value 2 gives a single army only when the attack mode flag is
    // passed.
    if (ViewMode(s) == kCombatScreen) {
        if (ctrl)
            mode = kSingle;
        else if (shift)
            mode = kWholeUnit;
        else if (app.MilitarySelectionMode == 1)
            mode = kBand;
        else if (app.MilitarySelectionMode == 2 && (flags & kSelectFromAttackMode))
            mode = kSingle;
        else
            mode = kWholeUnit;
    }
    if (mode == kSingle) {
        // The id is not compared with what is held: a second pick gives a second slot.
        const int i = FirstEmptySlot(s);
        // With the list full the new army takes over slot 0.
        Store(s, i < 0 ? 0 : i, *army, id, 0);
    } else if (mode == kWholeUnit) {
        const bool combat = ViewMode(s) == kCombatScreen;
        int collected = 0;
        for (int32_t other : ArmySprites(app)) {
            Army* a = ArmySprite(app, other);
            if (!a || a->owner != army->owner || CombatUnitIndex(*a) != CombatUnitIndex(*army)) continue;
            if (combat && a->IsOutOfPlay()) continue;
            // Counts matching armies whether or not they are already held, so the walk ends after
            // one list's worth of matches.
            if (++collected > kSelectionListSize) break;
            if (s.Holds(other)) continue;
            const int i = FirstEmptySlot(s);
            if (i >= 0) Store(s, i, *a, other, 0);
        }
        if (army == ArmySprite(app, id) || !s.Holds(id)) {
            // A held army is not an army sprite: it is picked alone.
            if (!s.Holds(id)) {
                // Reached when the loop passed the clicked army over, for example one out of play
                // on the combat map. If no slot is empty it is not added.
                const int i = FirstEmptySlot(s);
                if (i >= 0) Store(s, i, *army, id, 0);
            }
        }
        if (Army* primary = selection::GetPrimaryArmy(app, s); primary && !IsPrisoner(app, *primary))
            selection::PlayAcknowledgeSound(app, *primary, 23);
    } else {
        // A band is chosen only without Ctrl or Shift, so the slots were just cleared and can be
        // filled from 0. TakeBand puts the clicked army first, which makes it the current army.
        std::vector<int32_t> taken;
        TakeBand(app, ArmySprites(app), id, &taken);
        for (size_t i = 0; i < taken.size(); ++i)
            if (Army* a = ArmySprite(app, taken[i])) Store(s, static_cast<int>(i), *a, taken[i], 0);
    }
    // The script runs after slots and marks are final, so it sees the new selection.
    selection::RunUserProc(app, kProcSelectArmy);
    return 1;
}

// Adds without clearing, and without sound or script, so that a caller can add many and run the
// script once.
int SelectionRules::AddArmy(App& app, Selection& s, int32_t id) {
    Army* army = AnyArmy(app, id);
    if (!army) return 0;
    if (ViewMode(s) == kCombatScreen && army->IsOutOfPlay()) return 0;
    for (int i = 0; i < kSelectionListSize; ++i) {
        // A slot is free here unless it holds an army sprite, so a place or a held army in it is
        // overwritten.
        if (ArmySprite(app, s.SlotId(i))) continue;
        // Unit bits of -1 have every bit set, meaning all units of the army.
        s.slots[static_cast<size_t>(i)] = SelectionSlot{-1, id, -1};
        MarkArmy(*army, true);
        return 1;
    }
    return 0;
}

// Joins the bands of several armies, in the order of the ids. Slots past the last one taken keep
// their contents, so a caller that wants only these armies clears first.
void SelectionRules::SelectArmyList(App& app, Selection& s, const int32_t* ids, int32_t n) {
    const std::vector<int32_t> order = ArmySprites(app);
    std::vector<int32_t> taken;
    // An id already taken by an earlier band is skipped, since its own band need not be walked
    // again.
    for (int32_t k = 0; k < n && taken.size() < static_cast<size_t>(kSelectionListSize); ++k)
        if (std::find(taken.begin(), taken.end(), ids[k]) == taken.end()) TakeBand(app, order, ids[k], &taken);
    for (size_t i = 0; i < taken.size(); ++i)
        if (Army* a = ArmySprite(app, taken[i])) Store(s, static_cast<int>(i), *a, taken[i], -1);
}

void SelectionRules::AddSameGroupArmies(App& app, Selection& s) {
    // Counts the unbroken run of armies from slot 0; new ones are written right after it, over
    // whatever stands there.
    int filled = 0;
    while (filled < kSelectionListSize && ArmySprite(app, s.SlotId(filled))) ++filled;
    // Fixed before the loop, so only armies held at the start serve as models and the added ones
    // do not.
    const int held = filled;
    const std::vector<int32_t> order = ArmySprites(app);
    for (int k = 0; k < held && filled < kSelectionListSize; ++k) {
        Army* base = ArmySprite(app, s.SlotId(k));
        if (!base || base->IsOutOfPlay()) continue;
        for (int32_t other : order) {
            if (filled >= kSelectionListSize) break;
            Army* a = ArmySprite(app, other);
            if (!a || a->owner != base->owner || CombatUnitIndex(*a) != CombatUnitIndex(*base)) continue;
            bool present = false;
            for (int j = 0; j < filled && !present; ++j) present = s.SlotId(j) == other;
            if (present) continue;
            s.slots[static_cast<size_t>(filled++)] = SelectionSlot{-1, other, -1};
            MarkArmy(*a, true);
        }
    }
}

// The old mark goes even if the id is in no slot. A new id of -1 empties the slot; otherwise the
// new sprite takes the same slot and so keeps its place in the order. The script runs in both
// cases.
int SelectionRules::ReplaceArmy(App& app, Selection& s, int32_t old_id, int32_t new_id) {
    MarkId(app, old_id, false);
    const int i = s.FindSlot(old_id);
    if (i < 0) return 0;
    if (new_id == -1) {
        s.slots[static_cast<size_t>(i)] = SelectionSlot{};
    } else {
        MarkId(app, new_id, true);
        s.slots[static_cast<size_t>(i)].sprite_id = new_id;
        // The old unit bits describe the old army's units, so they are dropped;
        // CanCurrentSelectionMove reads 0 as all units.
        s.slots[static_cast<size_t>(i)].unit_bits = 0;
    }
    selection::RunUserProc(app, kProcArmyReplaced);
    return 1;
}

void SelectionRules::Clear(App& app, Selection& s) {
    for (SelectionSlot& slot : s.slots) {
        // Unmark first: the id is needed to find the sprite and is lost when the slot is reset.
        MarkId(app, slot.sprite_id, false);
        slot = SelectionSlot{};
    }
    s.last_move_time = 0;
}

int SelectionRules::SelectSprite(App& app, Selection& s, int32_t id) { return selection::SelectSprite(app, s, id); }

int SelectionRules::SetCurrentSelection(App& app, int32_t index) { return selection::SetCurrentSelection(app, index); }

namespace selection {

// Unlike ArmySprite this does not ask for an army sprite, so held armies are found as well.
Army* AnyArmy(App& app, int32_t id) {
    return id == -1 ? nullptr : app.game.FindArmy(id, kFindWriteScope | kFindLookOnly);
}

// Does nothing without an interpreter or when the entry is not a procedure. The slot is used as an
// index unchecked, so pass one of the kProc constants.
void RunUserProc(App& app, int slot) {
    const ScriptObject proc = app.UserProcTable[static_cast<size_t>(slot)];
    if (app.interpreter && proc.is_proc()) app.interpreter->Execute(proc);
}

void PlayAcknowledgeSound(App& /*app*/, Army& army, int32_t n) { army.PlayAcknowledgeSound(n); }

// Also tidies up: a dying army in combat loses its slot id on the way, which is why the selection
// is not const. The next slot with an army then becomes current.
Army* CurrentArmy(App& app, Selection& s) {
    for (SelectionSlot& slot : s.slots) {
        Army* a = AnyArmy(app, slot.sprite_id);
        if (!a) continue;
        if (a->IsInCombat() && (a->flags & kArmyDeath)) {
            slot.sprite_id = -1;
            continue;
        }
        return a;
    }
    return nullptr;
}

// Walks the slots by the same rule as CurrentArmy, so a change to one has to be made in the other,
// or the id and the army will differ.
int32_t CurrentArmyId(App& app, Selection& s) {
    for (SelectionSlot& slot : s.slots) {
        Army* a = AnyArmy(app, slot.sprite_id);
        if (!a) continue;
        if (a->IsInCombat() && (a->flags & kArmyDeath)) {
            slot.sprite_id = -1;
            continue;
        }
        return slot.sprite_id;
    }
    return -1;
}

// Does not skip dying armies. Call CurrentArmy first, as CanCurrentSelectionMove does, so that
// their slots are emptied and the bits belong to the same army.
int32_t CurrentUnitBits(App& app, const Selection& s) {
    for (const SelectionSlot& slot : s.slots)
        if (AnyArmy(app, slot.sprite_id)) return slot.unit_bits;
    return 0;
}

int32_t CurrentCityId(App& app, const Selection& s) {
    for (const SelectionSlot& slot : s.slots)
        if (slot.sprite_id != -1 && app.game.FindSprite(slot.sprite_id, kSpriteCity)) return slot.sprite_id;
    return -1;
}

int32_t CurrentBuildingId(App& app, const Selection& s) {
    for (const SelectionSlot& slot : s.slots)
        if (slot.sprite_id != -1 && app.game.FindSprite(slot.sprite_id, kSpriteBuilding)) return slot.sprite_id;
    return -1;
}

int32_t FirstSpriteId(App& app, const Selection& s) {
    for (const SelectionSlot& slot : s.slots)
        if (AnySprite(app, slot.sprite_id)) return slot.sprite_id;
    return -1;
}

// Gives a unit index only when exactly one army is held. For an army of several units, bits 4 give
// unit 2, while bits 6 name two units and give -1, as do bits 0. An army of one unit gives 0
// whatever its bits.
int32_t GetSingleSelectedUnit(App& app, const Selection& s) {
    Army* only = nullptr;
    int32_t bits = 0;
    int armies = 0;
    for (const SelectionSlot& slot : s.slots)
        if (Army* a = AnyArmy(app, slot.sprite_id)) {
            ++armies;
            only = a;
            bits = slot.unit_bits;
        }
    if (armies != 1) return -1;
    if (only->unit_count <= 1) return 0;
    int32_t found = -1;
    for (int32_t u = 0; u < only->unit_count && u < 32; ++u)
        if (static_cast<uint32_t>(bits) & (1u << u)) {
            if (found >= 0) return -1;
            found = u;
        }
    return found;
}

int32_t CountOwnArmies(App& app, const Selection& s) {
    int32_t n = 0;
    for (const SelectionSlot& slot : s.slots)
        if (Army* a = AnyArmy(app, slot.sprite_id); a && a->owner == s.player) ++n;
    return n;
}

int SpansSeveralUnits(App& app, const Selection& s) {
    // Minus two stands for no army seen yet, because -1 can be a real combat index.
    int32_t first = -2;
    for (const SelectionSlot& slot : s.slots) {
        Army* a = ArmySprite(app, slot.sprite_id);
        if (!a || a->owner != s.player) continue;
        if (first == -2)
            first = CombatUnitIndex(*a);
        else if (CombatUnitIndex(*a) != first)
            return 1;
    }
    return 0;
}

// The first champion's army in slot order wins. Without one, the most common lead unit type is
// found and its first army returned: lead types 7, 4, 7 give the first slot, while 7, 4 tie and
// the lower type 4 wins. Only the local player's armies count, so the result may be null.
Army* GetPrimaryArmy(App& app, const Selection& s) {
    const int32_t local = app.LocalSelection().player;
    std::vector<Army*> own;
    for (const SelectionSlot& slot : s.slots)
        if (Army* a = ArmySprite(app, slot.sprite_id); a && a->owner == local) {
            if (HasChampion(*a)) return a;
            own.push_back(a);
        }
    auto lead_type = [](const Army& a) {
        const int32_t u = a.CurrentUnit();
        return u >= 0 ? a.units[static_cast<size_t>(u)].type : -1;
    };
    std::map<int32_t, int> counts;
    for (Army* a : own) ++counts[lead_type(*a)];
    int32_t best = -1;
    int most = 0;
    for (const auto& [type, n] : counts)  // ascending types: ties go to the lowest
        if (n > most) {
            most = n;
            best = type;
        }
    for (Army* a : own)
        if (lead_type(*a) == best) return a;
    return nullptr;
}

// Tests the chosen units rather than the whole army, by copying them into a scratch army and
// asking that one.
int CanCurrentSelectionMove(App& app, Selection& s) {
    if (ViewMode(s) == kCombatScreen) return 1;
    Army* a = CurrentArmy(app, s);
    if (!a) return 0;
    const int32_t bits = CurrentUnitBits(app, s);
    Army scratch;
    a->CopyUnitsTo(scratch, bits == 0 ? 0xffffffffu : static_cast<uint32_t>(bits));
    // The copy reads the map of the army's list without being linked into it.
    scratch.list = a->list;
    const int result = scratch.CanMoveAtAll() ? 1 : 0;
    // The list was only borrowed, so it is taken back out before scratch is destroyed.
    scratch.list = nullptr;
    return result;
}

// A follower stands for its leader, so clicking one reaches the army. The resolved id is written
// out even when no army is found for it.
Army* ArmyUnder(App& app, int32_t sprite_id, int32_t* army_id) {
    int32_t id = sprite_id;
    if (Sprite* sp = AnySprite(app, sprite_id); sp && sp->type == kSpriteFollower)
        id = static_cast<Follower*>(sp)->leader_key;
    if (army_id) *army_id = id;
    return ArmySprite(app, id);
}

int32_t HighlightColorOf(App& app, Selection& s, int32_t id) {
    Sprite* sp = AnySprite(app, id);
    if (!sp) return -1;
    int32_t owner;
    if (Army* a = ArmyUnder(app, id, nullptr)) {
        owner = a->owner;
    } else if (sp->type == kSpriteBuilding || sp->type == kSpriteCity || sp->type == kSpriteTree) {
        // A tree without a procedure is plain scenery and gets no highlight.
        if (sp->type == kSpriteTree && static_cast<Tree*>(sp)->procedure_id < 0) return -1;
        owner = sp->GetOwner();
    } else {
        return app.HighlightColors[kHighlightInvalid];
    }
    const Player* p = app.game.GetPlayer(owner);
    if (!p) return app.HighlightColors[kHighlightOther];
    // With no army selected each known owner shows in its own colour. Once one is selected, only
    // the local player's things do, and the rest get the common colour.
    if (!CurrentArmy(app, s) || owner == app.LocalSelection().player) return p->indicator_colour;
    return app.HighlightColors[kHighlightOther];
}

// Prefers the location of the sprite under the pointer, since its picture can cover other cells.
// Scenery is passed over and the cell itself is used.
int32_t TargetLocationAt(App& app, int32_t x, int32_t y) {
    Map* map = app.game.GetMap();
    if (!map) return -1;
    const int32_t id = map->SpriteIdAtScreen(x, y);
    if (Sprite* sp = AnySprite(app, id)) {
        const bool scenery = sp->type == kSpriteTree && static_cast<Tree*>(sp)->procedure_id < 0;
        if (!scenery) {
            if (Army* a = ArmyUnder(app, id, nullptr)) return a->location;
            return sp->location;
        }
    }
    return map->LocationAtScreen(x, y);
}

int SelectSprite(App& app, Selection& s, int32_t id) {
    // Clears before the id is tested, so a missing sprite or one of another owner leaves nothing
    // selected.
    app.Rules().Clear(app, s);
    Sprite* sp = AnySprite(app, id);
    if (!sp || sp->GetOwner() != s.player) return 0;
    switch (sp->type) {
        case kSpriteArmy: return app.Rules().SelectArmy(app, s, id, 0);
        case kSpriteTree: return SelectTerrainSprite(app, s, id);
        case kSpriteBuilding: return SelectBuilding(app, s, id);
        case kSpriteCity: return SelectCity(app, s, id);
        default: return 0;
    }
}

namespace {

// The place is looked up before the clear, so a bad id does not disturb the selection from here.
// Clear has emptied the slots, so slot 0 can be written directly.
int SelectPlace(App& app, Selection& s, int32_t id, int32_t type, int proc) {
    Sprite* sp = id == -1 ? nullptr : app.game.FindSprite(id, type);
    if (!sp) return 0;
    app.Rules().Clear(app, s);
    sp->flags |= kSpriteSelectedMark;
    Redraw(*sp);
    if (Army* held = AnyArmy(app, id)) MarkArmy(*held, true);
    s.slots[0] = SelectionSlot{sp->location, id, 0};
    RunUserProc(app, proc);
    return 1;
}

}  // namespace

int SelectCity(App& app, Selection& s, int32_t id) {
    Sprite* sp = id == -1 ? nullptr : app.game.FindSprite(id, kSpriteCity);
    // A city without an owner, shown by -1, runs the village procedure instead.
    const int proc = sp && sp->GetOwner() == -1 ? kProcSelectVillage : kProcSelectCity;
    return SelectPlace(app, s, id, kSpriteCity, proc);
}

int SelectBuilding(App& app, Selection& s, int32_t id) {
    return SelectPlace(app, s, id, kSpriteBuilding, kProcSelectBuilding);
}

int SelectTerrainSprite(App& app, Selection& s, int32_t id) {
    return SelectPlace(app, s, id, kSpriteTree, kProcSelectDungeon);
}

// Writes to the first slot with an army, the same one CurrentUnitBits reads.
int SetUnitBits(App& app, Selection& s, int32_t bits) {
    for (SelectionSlot& slot : s.slots)
        if (AnyArmy(app, slot.sprite_id)) {
            slot.unit_bits = bits;
            return 1;
        }
    return 0;
}

// Changes only the marks and leaves the slots alone, so a seat's selection can be hidden and shown
// again later.
void SetHighlight(App& app, Selection& s, bool on) {
    bool own = false;
    for (const SelectionSlot& slot : s.slots) {
        if (Army* a = AnyArmy(app, slot.sprite_id)) {
            MarkArmy(*a, on);
            own = own || a->owner == app.LocalSelection().player;
        }
        if (Sprite* p = PlaceSprite(app, slot.sprite_id)) {
            if (on)
                p->flags |= kSpriteSelectedMark;
            else
                p->flags &= ~kSpriteSelectedMark;
            Redraw(*p);
        }
    }
    // Turning the marks on goes further: the primary army answers and the player's visibility is
    // reset.
    if (!on) return;
    if (own)
        if (Army* primary = GetPrimaryArmy(app, s); primary && !IsPrisoner(app, *primary))
            PlayAcknowledgeSound(app, *primary, 23);
    if (WorldPart* world = app.game.world()) world->ResetVisibility(s.player);
}

// Bit n stands for combat unit n, so bits 5 select units 0 and 2. AddArmy is used so that earlier
// picks stay and the script runs once at the end.
void SelectCombatUnits(App& app, Selection& s, uint32_t bits) {
    app.Rules().Clear(app, s);
    for (int32_t id : ArmySprites(app)) {
        Army* a = ArmySprite(app, id);
        if (!a || a->owner != s.player || a->IsOutOfPlay()) continue;
        const int32_t n = CombatUnitIndex(*a);
        if (n >= 0 && n < 32 && (bits & (1u << n))) app.Rules().AddArmy(app, s, id);
    }
    RunUserProc(app, kProcSelectArmy);
}

// The id is read before SelectSprite clears the slots. With no current army it is -1, and the call
// just clears.
int ReselectCurrentArmy(App& app, Selection& s) { return SelectSprite(app, s, CurrentArmyId(app, s)); }

int NextArmy(App& app, Selection& s, int direction) {
    const int32_t next = StepArmyOfPlayer(app, s.player, CurrentArmyId(app, s), direction);
    Army* a = AnyArmy(app, next);
    if (!a) return 0;
    ShowCycled(app, s, *a, next);
    return 1;
}

int NextArmyWithMoves(App& app, Selection& s, int direction) {
    const int32_t start = CurrentArmyId(app, s);
    // With no army to start from, the first movable one in sprite order is taken, or the last when
    // going backwards.
    if (start < 0) {
        std::vector<int32_t> order = ArmySprites(app);
        if (direction < 0) std::reverse(order.begin(), order.end());
        for (int32_t id : order)
            if (Army* a = ArmySprite(app, id); a && a->owner == s.player && CanMoveOnItsOwn(*a)) {
                ShowCycled(app, s, *a, id);
                return 1;
            }
        return 0;
    }
    int32_t previous = start;
    for (;;) {
        const int32_t next = StepArmyOfPlayer(app, s.player, previous, direction);
        // Ends the search after a full round, or when the step finds nothing or stands still,
        // which would otherwise repeat for ever.
        if (next < 0 || next == start || next == previous) return 0;
        if (Army* a = ArmySprite(app, next); a && CanMoveOnItsOwn(*a)) {
            ShowCycled(app, s, *a, next);
            return 1;
        }
        previous = next;
    }
}

int NextCity(App& app, Selection& s, int direction) {
    WorldPart* world = app.game.world();
    if (!world) return 0;
    std::vector<int32_t> own;
    for (int32_t id = world->NextCityId(-1); id >= 0; id = world->NextCityId(id)) {
        CityFacts f;
        if (world->GetCityFacts(id, &f) && f.owner == s.player) own.push_back(id);
    }
    if (own.empty()) return 0;
    const int32_t current = CurrentCityId(app, s);
    const auto at = std::find(own.begin(), own.end(), current);
    const int32_t n = static_cast<int32_t>(own.size());
    int32_t next;
    if (at == own.end()) {
        next = direction > 0 ? own.front() : own.back();
    } else {
        const int32_t i = static_cast<int32_t>(at - own.begin());
        // The remainder of a negative number is negative in C++, so n is added before the second
        // one. With 3 cities, stepping back from 0 gives -1, then 2.
        next = own[static_cast<size_t>(((i + direction) % n + n) % n)];
    }
    if (!SelectCity(app, s, next)) return 0;
    if (ViewMode(s) != kWorldScreen) {
        if (Sprite* c = app.game.FindSprite(next, kSpriteCity)) CentreOn(app, c->location);
    }
    FollowWithAmbience(app);
    return 1;
}

int SetCurrentSelection(App& app, int32_t index) {
    if (index < 0 || index >= kSelections) return 0;
    Selection& old = app.LocalSelection();
    const int32_t old_mode = old.view_mode;
    // The old marks have to go while the old seat's slots are at hand, before the index changes
    // and the new seat's marks are set.
    SetHighlight(app, old, false);
    app.CurrentSelection = index;
    Selection& now = app.LocalSelection();
    // This computer shows one close-up map at a time: a player who takes the seat during a
    // battle (the combatants' turns on one computer) sees that battle, not its world map.
    if (old_mode == kCombatScreen || old_mode == kLocationScreen) now.view_mode = old_mode;
    if (old_mode != kSetupScreen) app.game.ApplyViewMode(now.view_mode);
    SetHighlight(app, now, true);
    if (Army* a = CurrentArmy(app, now)) {
        if (now.view_mode != kWorldScreen) CentreOn(app, a->location);
    } else if (CurrentCityId(app, now) < 0) {
        // A seat with neither army nor city selected starts on its next army; NextArmy centres the
        // view itself.
        NextArmy(app, now, 1);
    }
    if (old_mode != kSetupScreen) app.SetViewMode(now.view_mode);
    return 1;
}

void CenterOnMovingArmy(App& app, Selection& s, Army& army) {
    if (!s.center_on_movement || s.view_mode == kCombatScreen || s.view_mode == kWorldScreen) return;
    if (army.flags & kArmyPaused) return;
    if (app.AutoScrollDirection >= 0) return;
    Map* map = app.game.GetMap();
    if (!map) return;
    if (!map->IsSeenByPlayer(army.location, s.player)) return;
    // An army already within the view does not move it.
    if (army.screen_x >= 0 && army.screen_x <= 639 && army.screen_y >= 0 && army.screen_y <= 383) return;
    if (Army* followed = ArmySprite(app, app.LastCenteredArmy);
        followed && followed != &army && followed->owner == army.owner && followed->IsMovingAlongPath()) {
        // The army followed so far keeps the view while it walks, if it is selected or if the new
        // one is neither selected nor led. This stops the view from jumping between armies moving
        // together.
        if ((followed->flags & kArmySelected) || (!(army.flags & kArmySelected) && !army.HasLeader())) return;
    }
    app.LastCenteredArmy = army.id;
    int32_t centre = army.location;
    const std::vector<uint8_t> steps = army.PathSteps();
    // Looks up to five steps ahead, so the view shows where the army is going.
    for (size_t i = 0; i < steps.size() && i < 5; ++i) {
        const int32_t next = map->Neighbour(centre, steps[i]);
        if (next < 0) break;
        centre = next;
    }
    CentreOn(app, centre);
    app.Redraw(true, false);
}

// Returns 0 only when the pair cannot fight: no target army, no current army, the army itself as
// target, or a gate as attacker. A missing script still gives 1.
int AttackWithCurrentArmy(App& app, Selection& s, int32_t target) {
    if (!ArmySprite(app, target)) return 0;
    const int32_t current = CurrentArmyId(app, s);
    Army* a = AnyArmy(app, current);
    if (!a || current == target || a->IsGate()) return 0;
    const ScriptObject proc = app.UserProcTable[kProcAttack];
    if (!app.interpreter || !proc.is_proc()) return 1;
    // The attacker is pushed first, so the script finds the target on top of the stack.
    app.interpreter->PushInt(current);
    app.interpreter->PushInt(target);
    app.interpreter->Execute(proc);
    return 1;
}

}  // namespace selection

}  // namespace qorse
