/*
 * Holds the spell definitions in a table of fixed capacity, gives out their fields by data id and
 * loads a spell's effect graphics on demand. Allocate sets the capacity and has to come before
 * Add, which fills the slots from index 0 upwards. GetKel runs the definition's kel-file rule to
 * get a file name, then caches the handle in the definition with the zoom mode it was loaded for.
 */
#include "magic/spell_def.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "app/app.h"
#include "game/game.h"
#include "graphics/magic_live_bytes.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "script/interpreter.h"

namespace qorse {

namespace {

// The size the memory statistics count per definition: the original record's.
constexpr int64_t kSpellDefRecordSize = 176;

#define SD_FIELD(member, kind) {static_cast<int32_t>(offsetof(SpellDef, member)), kind}
// A field's position here is its data id, because SpellDefField indexes the table directly: name
// is 5, self is 18, invoke_proc is 19.
constexpr DataIdField kSpellDefFields[] = {
    SD_FIELD(spell_type, kDataInt32),        SD_FIELD(range, kDataInt32),
    SD_FIELD(faith, kDataInt32),             SD_FIELD(target_type, kDataInt32),
    SD_FIELD(category, kDataInt32),          SD_FIELD(name, kDataString),
    SD_FIELD(mana, kDataInt32),              SD_FIELD(cast_ticks, kDataInt32),
    SD_FIELD(recover_ticks, kDataInt32),     SD_FIELD(caster_action, kDataInt32),
    SD_FIELD(caster_aura_type, kDataInt32),  SD_FIELD(conjure_sound, kDataInt32),
    SD_FIELD(research_cost, kDataInt32),     SD_FIELD(maintenance, kDataInt32),
    SD_FIELD(level, kDataInt32),             SD_FIELD(icon_doodad, kDataInt32),
    SD_FIELD(active_doodad, kDataInt32),     SD_FIELD(greyed_out_doodad, kDataInt32),
    SD_FIELD(self, kDataInt32),              SD_FIELD(invoke_proc, kDataObject),
    SD_FIELD(dispell_proc, kDataObject),     SD_FIELD(begin_turn_proc, kDataObject),
    SD_FIELD(sprite_enter_proc, kDataObject), SD_FIELD(end_turn_proc, kDataObject),
    SD_FIELD(missile_hit_proc, kDataObject), SD_FIELD(ghost_hit_proc, kDataObject),
    SD_FIELD(kelfile_proc, kDataObject),     SD_FIELD(barter_proc, kDataObject),
    SD_FIELD(dictionary, kDataObject),       SD_FIELD(valid_target_proc, kDataObject),
    {0, kDataEnd},
};
#undef SD_FIELD

// The file the kel-file procedure names for the zoom mode; false when it names none.
bool KelFileName(const SpellDef& def, Interpreter& in, int32_t zoom, std::string* name) {
    if (!IsRule(def.kelfile_proc)) return false;
    // Only a procedure gets the zoom mode on the stack; an executable name or an operator runs
    // without it. One result is popped either way, and a result that is no string means no file.
    if (def.kelfile_proc.is_proc()) in.PushInt(zoom);
    in.Execute(def.kelfile_proc);
    const ScriptObject result = in.Pop();
    if (!in.GetString(result)) return false;
    *name = std::string(in.StringText(result));
    return true;
}

}  // namespace

const DataIdField* SpellDefFields() { return kSpellDefFields; }

bool SpellDefField(const SpellDef& def, int32_t id, ScriptObject* value) {
    if (id < 0 || id >= kSpellDefDataIds) return false;
    const DataIdField& f = kSpellDefFields[id];
    const char* at = reinterpret_cast<const char*>(&def) + f.offset;
    if (f.kind == kDataObject) {
        std::memcpy(value, at, sizeof *value);
    } else {
        uint32_t word = 0;
        std::memcpy(&word, at, sizeof word);
        *value = f.kind == kDataString ? ScriptObject{kString, word} : MakeInt(static_cast<int32_t>(word));
    }
    return true;
}

bool SpellDefTable::Allocate(int32_t n) {
    // The old size is needed here, so the bytes come off before the clear. Going from 100
    // definitions to 40 takes off 17600 and adds 7040; a failed allocation adds nothing and leaves
    // a capacity of 0.
    live_bytes::spell_def -= static_cast<int64_t>(defs_.size()) * kSpellDefRecordSize;
    defs_.clear();
    count_ = 0;
    try {
        defs_.assign(static_cast<size_t>(n), SpellDef{});
    } catch (const std::bad_alloc&) {
        defs_.clear();
        return false;
    }
    live_bytes::spell_def += static_cast<int64_t>(n) * kSpellDefRecordSize;
    return true;
}

int32_t SpellDefTable::Add(const SpellDef& def) {
    if (count_ >= Capacity()) return -1;
    SpellDef& slot = defs_[static_cast<size_t>(count_)];
    slot = def;
    // The index replaces whatever self the caller's record held.
    slot.self = count_;
    return count_++;
}

int32_t SpellDefTable::GetKel(SpellDef& def, Game& game, Interpreter& in) {
    const int32_t zoom = game.GraphicsSet;
    std::string name;
    if (def.kel < 0) {
        if (!KelFileName(def, in, zoom, &name)) return -1;
        GraphicPool* pool = PoolOrNull(in);
        def.kel = pool ? pool->CreateKel(name.c_str(), nullptr) : -1;
        def.kel_zoom = zoom;
        return def.kel;
    }
    if (def.kel_zoom == zoom) return def.kel;
    // Another zoom mode: the same handle takes the other file.
    if (!KelFileName(def, in, zoom, &name) || !game.Kels || !game.Kels->ReloadKel(def.kel, name.c_str()))
        return -1;
    // Set only after a successful reload, so that after a failure the next call tries again.
    def.kel_zoom = zoom;
    return def.kel;
}

void SpellDefTable::ReleaseGraphics(Game& game) {
    if (!game.Kels) return;
    for (int32_t i = 0; i < count_; ++i) {
        SpellDef& d = defs_[static_cast<size_t>(i)];
        // The handle stays in kel and only its zoom is cleared, so the next GetKel reloads it
        // instead of creating a second kel.
        if (d.kel >= 0 && game.Kels->UnloadKel(d.kel)) d.kel_zoom = -1;
    }
}

}  // namespace qorse
