// What the App knows of a Selection without the interface: reading the slots, and the
// record-only stand-in of the selection rules.

#include "app/app.h"

namespace qorse {

// Gives the first slot, in slot order, whose army the world still knows. Ids of armies that are
// gone are skipped but left in their slots.
int32_t Selection::CurrentArmyId(WorldPart* world) const {
    if (!world) return -1;
    for (const SelectionSlot& s : slots) {
        ArmyFacts f;
        if (s.sprite_id != -1 && world->GetArmyFacts(s.sprite_id, &f)) return s.sprite_id;
    }
    return -1;
}

int SelectionRulesService::SelectArmy(App& app, Selection& s, int32_t id, int32_t /*flags*/) {
    ArmyFacts f;
    WorldPart* world = app.game.world();
    if (!world || !world->GetArmyFacts(id, &f)) return 0;
    // A plain click replaces the selection, while Ctrl or Shift adds to it. The army is checked
    // first, so an unknown id leaves the selection as it was.
    if (!app.IsCtrlDown() && !app.IsShiftDown()) s.Reset();
    return AddArmy(app, s, id);
}

int SelectionRulesService::AddArmy(App& app, Selection& s, int32_t id) {
    WorldPart* world = app.game.world();
    for (SelectionSlot& slot : s.slots) {
        ArmyFacts f;
        // Only a slot with a living army is passed over; an empty one, or one whose army is gone,
        // is reused. 0 means that no slot could be had.
        if (slot.sprite_id != -1 && world && world->GetArmyFacts(slot.sprite_id, &f)) continue;
        slot = SelectionSlot{-1, id, -1};
        return 1;
    }
    return 0;
}

void SelectionRulesService::SelectArmyList(App& /*app*/, Selection& s, const int32_t* ids, int32_t n) {
    s.Reset();
    for (int32_t i = 0; i < n && i < kSelectionListSize; ++i) s.slots[static_cast<size_t>(i)] = {-1, ids[i], -1};
}

void SelectionRulesService::AddSameGroupArmies(App& /*app*/, Selection& /*s*/) {}

int SelectionRulesService::ReplaceArmy(App& /*app*/, Selection& s, int32_t old_id, int32_t new_id) {
    const int i = s.FindSlot(old_id);
    if (i < 0) return 0;
    s.slots[static_cast<size_t>(i)].sprite_id = new_id;
    s.slots[static_cast<size_t>(i)].unit_bits = 0;
    // An id of -1 empties the slot completely.
    if (new_id == -1) s.slots[static_cast<size_t>(i)] = SelectionSlot{};
    return 1;
}

void SelectionRulesService::Clear(App& /*app*/, Selection& s) {
    s.Reset();
    s.last_move_time = 0;
}

int SelectionRulesService::SelectSprite(App& app, Selection& s, int32_t id) {
    // The selection is cleared before the checks, so an unknown army or one of another owner
    // leaves nothing selected.
    Clear(app, s);
    ArmyFacts f;
    WorldPart* world = app.game.world();
    if (!world || !world->GetArmyFacts(id, &f) || f.owner != s.player) return 0;
    return SelectArmy(app, s, id, 0);
}

int SelectionRulesService::SetCurrentSelection(App& app, int32_t index) {
    app.CurrentSelection = index;
    return 1;
}

}  // namespace qorse
