#pragma once
// The spell definitions: every spell of the game is a record of the table that the start
// script fills. A definition holds the spell's numbers, classification and icons, and the
// script procedures that carry its rules; the engine reads them by index.

#include <cstdint>
#include <vector>

#include "script/data_id.h"
#include "script/object.h"

namespace qorse {

class Game;
class Interpreter;

// SD_SPELL_TYPE bits.
inline constexpr int32_t kCombatSpell = 1;
inline constexpr int32_t kScrollingSpell = 2;
inline constexpr int32_t kSpellDisabled = 4;
inline constexpr int32_t kCannotResearch = 8;

// SD_TARGET_TYPE values.
inline constexpr int32_t kTargetLocation = 0;
inline constexpr int32_t kTargetUnit = 1;
inline constexpr int32_t kTargetArmy = 2;
inline constexpr int32_t kTargetNothing = 3;
inline constexpr int32_t kTargetCustom = 4;

// SD_CATEGORY values.
inline constexpr int32_t kSpellCategoryAttack = 0;
inline constexpr int32_t kSpellCategoryDefend = 1;
inline constexpr int32_t kSpellCategoryGeneral = 2;
inline constexpr int32_t kSpellCategoryTerraform = 3;

inline constexpr int32_t kActionMinorSpell = 11;

// The fields in data-id order (SD_ 0..29), then the cached kel. Standard layout: the data-id
// table addresses the fields by offset.
struct SpellDef {
    int32_t spell_type = kScrollingSpell;
    int32_t range = 0;
    int32_t faith = -1;
    int32_t target_type = -1;
    int32_t category = 0;
    uint32_t name = 0;  // value word of a script string, 0 none
    int32_t mana = 0;
    int32_t cast_ticks = 5;
    int32_t recover_ticks = 2;
    int32_t caster_action = kActionMinorSpell;
    int32_t caster_aura_type = -1;
    int32_t conjure_sound = -1;
    int32_t research_cost = 0;
    int32_t maintenance = 0;
    int32_t level = 0;
    int32_t icon_doodad = -1;
    int32_t active_doodad = 0;
    int32_t greyed_out_doodad = 0;
    int32_t self = 0;
    ScriptObject invoke_proc{};
    ScriptObject dispell_proc{};
    ScriptObject begin_turn_proc{};
    ScriptObject sprite_enter_proc{};
    ScriptObject end_turn_proc{};
    ScriptObject missile_hit_proc{};
    ScriptObject ghost_hit_proc{};
    ScriptObject kelfile_proc{};
    ScriptObject barter_proc{};
    ScriptObject dictionary{};
    ScriptObject valid_target_proc{};
    int32_t kel = -1;
    int32_t kel_zoom = -1;
};

// A procedure field holds a rule when it names something to run: a procedure, an executable
// name or an operator. Scripts leave a rule out with any other object (0, null).
inline bool IsRule(ScriptObject o) {
    return o.is_proc() || ((o.type() == kName || o.type() == kOperator) && !o.literal());
}

inline constexpr int32_t kSpellDefDataIds = 30;
const DataIdField* SpellDefFields();
// The field of a data id as a script object (a number, the name string, a procedure); false
// for an id outside 0..29.
bool SpellDefField(const SpellDef& def, int32_t id, ScriptObject* value);

class SpellDefTable {
public:
    // Frees the table and makes room for n fresh definitions; false (no table at all) when
    // the memory cannot be had.
    bool Allocate(int32_t n);
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return static_cast<int32_t>(defs_.size()); }
    // Null for an index outside 0..count-1.
    SpellDef* Get(int32_t index) {
        return index >= 0 && index < count_ ? &defs_[static_cast<size_t>(index)] : nullptr;
    }
    // -1 when the table is full or not allocated; else the new index (its SD_SELF).
    int32_t Add(const SpellDef& def);
    // The definitions up to the capacity, whether added or not (`enableallspells`).
    std::vector<SpellDef>& Slots() { return defs_; }

    // The kel of the spell's effect graphics for the zoom mode, loaded on demand; -1 none.
    int32_t GetKel(SpellDef& def, Game& game, Interpreter& in);
    // Unloads every cached kel (zoom, view-mode and combat changes).
    void ReleaseGraphics(Game& game);

private:
    std::vector<SpellDef> defs_;
    int32_t count_ = 0;
};

}  // namespace qorse
