#pragma once
// The place of the coming battle: the tactical map and tile set it is fought on, the seven
// values its setup procedure gives, and the terrain sprite type, procedure id and dungeon
// level it concerns. Places fill it before a battle at them; the combat reads it when it
// builds the tactical map.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "script/object.h"

namespace qorse {

struct CombatSiteInfo {
    static constexpr int kValues = 7;

    CombatSiteInfo() { Clear(); }
    // The value slots lose their type words only: what a script reads of an untyped slot is
    // null, whatever its value word still holds.
    void Clear();
    // A battle at a building: slot 0 takes A, slots 1, 5 and 6 take B, slots 2 to 4 take C.
    void Set(const char* map, const char* tile_set, uint32_t type_a, uint32_t value_a, uint32_t type_b,
             uint32_t value_b, uint32_t type_c, uint32_t value_c);

    std::optional<std::string> map_file;
    std::optional<std::string> tile_set_file;
    std::array<ScriptObject, kValues> values{};
    int32_t terrain_sprite_type = -1;
    int32_t procedure_id = -1;
    int32_t current_level = -1;  // the level record fought, -1 for the top
};

// The doorways of a dungeon battle: whether the battle's map has one (the combat's end check
// reads it), its id, whether its procedure already ran in this battle, and the procedures.
struct DoorwayRecord {
    int32_t present = 0;
    int32_t id = 0;
    int32_t called = 0;
    ScriptObject proc{};
    ScriptObject pre_proc{};
    ScriptObject status_proc{};
    ScriptObject pre_combat_proc{};  // kept for the scripts; the engine never runs it
};

}  // namespace qorse
