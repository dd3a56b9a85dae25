/*
 * Resolves a unit type's graphics from script descriptors to kels in the graphic pool. A request
 * picks the descriptor and sequence names for one graphic, then ViewModeKel either returns the
 * cached handle or runs the script for a file name and loads it. The state that decides this is
 * the pair of handle and view mode kept per graphic in the type, which releasing resets only by
 * half. The UnitType and table methods forward to the free functions here, and the FixedArmies
 * methods build the host from the game and apply the same release to aura and mount types.
 */
#include "armies/unit_type_graphics.h"

#include <array>

#include "app/app.h"
#include "armies/army_kinds.h"
#include "game/game.h"
#include "graphics/display.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "graphics/kel.h"
#include "graphics/kel_operators.h"
#include "script/interpreter.h"

namespace qorse {

// The null ends the list. The five names before it match kMountSequenceNameCount in the header, so
// both change together.
const char* const kMountSequenceNames[] = {"MOVE", "STAND", "FLY", "DIE", "CORPSE", nullptr};

namespace {

// The main graphic leaves a sequence its header does not name missing, so that the aliases
// can fill it; the others show their kel's first sequence for it.
const SequenceNames& MainNames() {
    static const SequenceNames names(kUnitSequenceNames, 0);
    return names;
}
const SequenceNames& UnitNames() {
    static const SequenceNames names(kUnitSequenceNames, 1);
    return names;
}
const SequenceNames& MountNames() {
    static const SequenceNames names(kMountSequenceNames, 1);
    return names;
}

// The default case answers for any number it does not know with the main procedure, so callers
// check ValidGraphic first. The result refers into the type and lives no longer than it.
const ScriptObject& ProcOf(const UnitType& type, int graphic) {
    switch (graphic) {
        case kUnitKelShadow: return type.shadow_kel_file_proc;
        case kUnitKelOverlay: return type.overlay_kel_file_proc;
        case kUnitKelDeath: return type.death_kel_file_proc;
        case kUnitKelDeathAlpha: return type.death_alpha_proc;
        default: return type.kel_file_proc;
    }
}

// A mount_type of -1, the default, means no mount, and such a type's shadow is named from the unit
// list like its other graphics.
const SequenceNames& NamesOf(const UnitType& type, int graphic) {
    if (graphic == kUnitKelMain) return MainNames();
    if (graphic == kUnitKelShadow && type.mount_type >= 0) return MountNames();
    return UnitNames();
}

// Every graphic but the overlay darkens through palette index 1.
void Prepare(Kel& kel, int graphic) {
    if (graphic != kUnitKelOverlay) kel.SetShadowIndex(1);
    ApplySequenceAliases(kel);
}


// Relies on the enum running without gaps from 0 to 4, the same range that indexes kel_handles and
// kel_view_modes.
bool ValidGraphic(int graphic) { return graphic >= kUnitKelMain && graphic <= kUnitKelDeathAlpha; }

}  // namespace

UnitGraphicsHost UnitGraphicsHost::Of(Game* game) { return Of(game ? game->app() : nullptr); }

// The host only borrows these pointers, and each may stay null. The pool is looked up through the
// interpreter, so without an interpreter there is no pool either.
UnitGraphicsHost UnitGraphicsHost::Of(App* app) {
    UnitGraphicsHost host;
    if (!app) return host;
    host.interpreter = app->interpreter.get();
    host.pool = host.interpreter ? PoolOrNull(*host.interpreter) : nullptr;
    host.view_mode = app->LocalSelection().view_mode;
    host.users = app->services.kel_users;
    return host;
}

void UnitGraphicsHost::RefreshUsers(const Kel* kel) const {
    if (pool) pool->RefreshKelPlayers(kel);
    if (users) users->RefreshKelUsers(kel);
}

// The depth is noted before the mode is pushed, so the mode counts as something to clean up. With
// 3 operands before, the push makes 4; a procedure that eats the mode and leaves a stray value and
// a name makes 5. The name is popped and the loop drops the stray, back to 3. A procedure that
// leaves only the mode yields an integer, hence false. The caller's string is written only on
// success.
bool KelFileNameFor(const ScriptObject& descriptor, Interpreter& in, int32_t view_mode, std::string* name) {
    if (descriptor.is_null()) return false;
    const int before = in.Count();
    if (descriptor.is_proc()) in.PushInt(view_mode);
    in.Execute(descriptor);
    bool found = false;
    if (in.Count() > before) {
        const ScriptObject result = in.Pop();
        if (in.GetString(result)) {
            *name = std::string(in.StringText(result));
            found = true;
        }
    }
    while (in.Count() > before) in.Pop();
    return found;
}

int32_t ViewModeKel(int32_t& handle, int32_t& mode, const ScriptObject& descriptor, const UnitGraphicsHost& host,
                    const SequenceNames* names, const SequenceNames* reload_names,
                    const std::function<void(Kel&)>& prepare) {
    // The cheap path for repeated drawing: no script runs while the stamp matches. A handle of 12
    // stamped 0 is returned at once for mode 0, while mode 1 falls through, loads kel 12 again and
    // stamps it 1.
    if (handle >= 0 && mode == host.view_mode) return handle;
    std::string name;
    // Failing here changes neither handle nor stamp, so the next call asks the script again.
    if (!host.interpreter || !host.pool || !KelFileNameFor(descriptor, *host.interpreter, host.view_mode, &name))
        return -1;
    if (handle < 0) {
        // A negative result is stored as it is, which still reads as "not made yet", so a later
        // call tries to create the kel again. No users are told on this path, since nobody can
        // hold a handle that was just made.
        handle = host.pool->CreateKel(name.c_str(), names);
        if (handle < 0) return -1;
        mode = host.view_mode;
        if (Kel* kel = host.pool->GetKel(handle); kel && kel->loaded() && prepare) prepare(*kel);
        return handle;
    }
    Kel* kel = host.pool->GetKel(handle);
    if (!kel) return -1;
    if (!kel->Load(name.c_str(), reload_names, host.pool->display)) {
        // The old file went with the failed load: its users let go of it.
        host.RefreshUsers(kel);
        return -1;
    }
    // Prepare comes before RefreshUsers, so players and users are told about a kel whose aliases
    // and shadow index are already in place.
    if (prepare) prepare(*kel);
    mode = host.view_mode;
    host.RefreshUsers(kel);
    return handle;
}

// The range check comes first because ProcOf would otherwise run the main procedure for a bad
// number.
bool UnitTypeKelFileName(const UnitType& type, int graphic, Interpreter& in, int32_t view_mode, std::string* name) {
    return ValidGraphic(graphic) && KelFileNameFor(ProcOf(type, graphic), in, view_mode, name);
}

// Passes the type's own handle and stamp by reference, so ViewModeKel updates them in place; that
// is why the type cannot be const. The names are function-level statics, so their addresses
// outlive the call.
int32_t UnitTypeKel(UnitType& type, int graphic, const UnitGraphicsHost& host) {
    if (!ValidGraphic(graphic)) return -1;
    const auto g = static_cast<size_t>(graphic);
    const SequenceNames& names = NamesOf(type, graphic);
    // Loaded again, only the main graphic keeps its own names; the others take their kel's.
    return ViewModeKel(type.kel_handles[g], type.kel_view_modes[g], ProcOf(type, graphic), host, &names,
                       graphic == kUnitKelMain ? &names : nullptr, [graphic](Kel& kel) { Prepare(kel, graphic); });
}

// Runs the death procedure on each call but loads nothing, so 1 says that a name was given, not
// that the file exists.
int UnitTypeHasDeathKel(const UnitType& type, const UnitGraphicsHost& host) {
    std::string name;
    return host.interpreter && UnitTypeKelFileName(type, kUnitKelDeath, *host.interpreter, host.view_mode, &name)
               ? 1
               : 0;
}

// The pairs are {missing, source} and run in order, so an early copy can feed a later one. A kel
// with only RIDE gets MOVE from RIDE, then STAND from MOVE. STAND is listed twice: CLOSED100 is
// tried only if MOVE did not fill it.
void ApplySequenceAliases(Kel& kel) {
    static constexpr std::array<std::array<int32_t, 2>, 11> kAliases{{
        {kSeqMajorSpell, kSeqMinorSpell},
        {kSeqMinorSpell, kSeqMajorSpell},
        {kSeqMove, kSeqRide},
        {kSeqRide, kSeqMove},
        {kSeqStand, kSeqMove},
        {kSeqStand, kSeqClosed100},
        {kSeqDie, kSeqDestroyed},
        {kSeqCorpse, kSeqDestroyed},
        {kSeqBerserkAttack, kSeqMeleeAttack},
        {kSeqRangedAttack, kSeqMeleeAttack},
        {kSeqSubdueAttack, kSeqMeleeAttack},
    }};
    for (const auto& [missing, source] : kAliases)
        if (!kel.HasSequence(missing)) kel.CopySequenceMapping(missing, source);
    // Must follow the pairs, or STAND would take the place of closer matches such as MELEE_ATTACK
    // for BERSERK_ATTACK.
    for (int32_t s = 0; s < kUnitSequenceCount; ++s)
        if (!kel.HasSequence(s)) kel.CopySequenceMapping(s, kSeqStand);
}

void ReleaseUnitTypeKels(UnitType& type, const UnitGraphicsHost& host) {
    for (size_t g = 0; g < type.kel_handles.size(); ++g) {
        Kel* kel = host.pool ? host.pool->GetKel(type.kel_handles[g]) : nullptr;
        if (kel) {
            kel->Unload();
            host.RefreshUsers(kel);
        }
        // Cleared even when there was no kel to unload. The kept handle with a stamp of -1 no
        // longer matches a view mode such as 0, which sends the next request into the reload
        // branch of ViewModeKel.
        type.kel_view_modes[g] = -1;
    }
}

void ReleaseAllUnitTypeKels(UnitTypeTable& table, const UnitGraphicsHost& host) {
    for (int32_t i = 0; i < table.count(); ++i) ReleaseUnitTypeKels(*table.Get(i), host);
}

}  // namespace qorse

namespace qorse {

int32_t UnitType::GetKel(const UnitGraphicsHost& host) { return UnitTypeKel(*this, kUnitKelMain, host); }
int32_t UnitType::GetShadowKel(const UnitGraphicsHost& host) { return UnitTypeKel(*this, kUnitKelShadow, host); }
int32_t UnitType::GetOverlayKel(const UnitGraphicsHost& host) { return UnitTypeKel(*this, kUnitKelOverlay, host); }
int32_t UnitType::GetDeathKel(const UnitGraphicsHost& host) { return UnitTypeKel(*this, kUnitKelDeath, host); }
int32_t UnitType::GetDeathAlphaKel(const UnitGraphicsHost& host) {
    return UnitTypeKel(*this, kUnitKelDeathAlpha, host);
}
int UnitType::HasDeathKel(const UnitGraphicsHost& host) const { return UnitTypeHasDeathKel(*this, host); }
void UnitType::ReleaseKels(const UnitGraphicsHost& host) { ReleaseUnitTypeKels(*this, host); }
void UnitTypeTable::ReleaseAllKels(const UnitGraphicsHost& host) { ReleaseAllUnitTypeKels(*this, host); }

}  // namespace qorse

namespace qorse {

void FixedArmies::ReleaseUnitTypeKels(Game& game) {
    const UnitGraphicsHost host = UnitGraphicsHost::Of(&game);
    unit_types.ReleaseAllKels(host);
    // The aura kels go at every map switch too; their handles stay for the next use.
    aura_types.ReleaseGraphics(host);
    mount_types.ReleaseKels(host);
}

// The facts are written only after both the record and its layer kels were found, so on false the
// caller's struct is unchanged. Asking can load kels, as the layers are fetched for the game's
// current view mode.
bool FixedArmies::GetAuraType(Game& game, int32_t type, AuraTypeFacts* facts) {
    const AuraType* record = aura_types.Get(type);
    std::array<int32_t, kAuraTypeLayers> kels{};
    if (!record || !aura_types.LayerKels(type, UnitGraphicsHost::Of(&game), &kels)) return false;
    for (size_t i = 0; i < kels.size(); ++i) facts->layer_kels[i] = kels[i];
    facts->sound = record->sound;
    facts->hotspot = record->hotspot;
    return true;
}

}  // namespace qorse
