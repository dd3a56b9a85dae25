/*
 * Resets and fills the record of the coming battle's place. Set replaces both file names and all
 * seven values but leaves the sprite type, procedure id and level alone, so these keep their
 * earlier contents unless Clear runs or the caller sets them.
 */
#include "state/combat_site.h"

namespace qorse {

void CombatSiteInfo::Clear() {
    map_file.reset();
    tile_set_file.reset();
    for (ScriptObject& v : values) v.tag = 0;
    terrain_sprite_type = -1;
    procedure_id = -1;
    current_level = -1;
}

void CombatSiteInfo::Set(const char* map, const char* tile_set, uint32_t type_a, uint32_t value_a,
                         uint32_t type_b, uint32_t value_b, uint32_t type_c, uint32_t value_c) {
    // A null pointer means no file; a std::string must not be built from one.
    map_file = map ? std::optional<std::string>(map) : std::nullopt;
    tile_set_file = tile_set ? std::optional<std::string>(tile_set) : std::nullopt;
    const ScriptObject a{type_a, value_a}, b{type_b, value_b}, c{type_c, value_c};
    values = {a, b, c, c, c, b, b};
}

}  // namespace qorse
