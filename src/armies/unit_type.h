#pragma once
// Unit types: the records that scripts fill at start-up through the UNITTYPE_ data ids, and
// the table of them that the game's armies part owns. A unit names its type by its index.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "script/data_id.h"
#include "script/object.h"

namespace qorse {

struct UnitGraphicsHost;

inline constexpr int32_t kUnitTypeRecordSize = 1000;  // what the memory statistics count
inline constexpr int32_t kUnitTypeDataIds = 150;
inline constexpr int32_t kUnitTypeTerrainClasses = 32;
inline constexpr int32_t kUnitTypeResistances = 8;
inline constexpr int32_t kBuildingTypeCodes = 21;  // KEEP 0 .. SHIPYARD 20
inline constexpr int32_t kUnitActionSounds = 26;
inline constexpr int32_t kAcknowledgements = 10;
inline constexpr int32_t kUnitTypeKels = 5;  // main, shadow, overlay, death, death alpha
// Larger tables are refused as an allocation failure: a script's absurd count must not
// allocate gigabytes.
inline constexpr int32_t kMaxUnitTypes = 100000;

// UNITTYPE_FLAGS bits.
inline constexpr int32_t kUnitTypeMissile = 0x10;
inline constexpr int32_t kUnitTypeGate = 0x20;
inline constexpr int32_t kUnitTypeCanRally = 0x400;
inline constexpr int32_t kUnitTypeLand = 0x40000;
inline constexpr int32_t kUnitTypeWater = 0x80000;
inline constexpr int32_t kUnitTypeAir = 0x100000;
inline constexpr int32_t kUnitTypeCantCombine = 0x200000;
inline constexpr int32_t kUnitTypeCanCastBreath = 0x400000;
inline constexpr int32_t kUnitTypeCanSpitWeb = 0x800000;
inline constexpr int32_t kUnitTypeNoDefendAnim = 0x1000000;

// Data ids the engine reads by name.
namespace unittype {
inline constexpr int32_t kFlags = 5;
inline constexpr int32_t kMissileRange = 17;
inline constexpr int32_t kMaxMps = 46;
inline constexpr int32_t kMaxHitPoints = 47;
inline constexpr int32_t kName = 48;
inline constexpr int32_t kSightRadius = 49;
inline constexpr int32_t kAttackRecoveryTicks = 51;
inline constexpr int32_t kGetHitRecoveryTicks = 52;
inline constexpr int32_t kFramesPerGrid = 58;
inline constexpr int32_t kCode = 75;
inline constexpr int32_t kDelayOnTerrain0 = 76;
inline constexpr int32_t kCostOnTerrain0 = 108;
}  // namespace unittype

// Unit codes of the leader types of the three champion classes.
inline constexpr int32_t kUnitCodeLeaderWizard = 10;   // LDW
inline constexpr int32_t kUnitCodeLeaderWarrior = 11;  // LDF
inline constexpr int32_t kUnitCodeLeaderThief = 12;    // LDT

// The fields in data-id order, except that the fourteen ..._REQUIRED ids address one array
// indexed by building type code (the seven codes without an id stay 0). Procedures are
// whole script objects; the name is the script's string handle, not a copy.
struct UnitType {
    UnitType();

    int32_t attack = 0;
    int32_t ranged_attack = 0;
    int32_t defense = 0;
    int32_t dexterity = 0;
    int32_t luck = 0;
    int32_t flags = kUnitTypeLand;
    int32_t race = 0;
    int32_t faith = 0;
    int32_t special_unit_type = -1;  // champion class 0..2; negative: a plain unit
    ScriptObject kel_file_proc{};
    ScriptObject shadow_kel_file_proc{};
    ScriptObject overlay_kel_file_proc{};
    ScriptObject death_kel_file_proc{};
    ScriptObject death_alpha_proc{};
    int32_t mount_type = -1;
    int32_t missile_type = 0;
    float missile_speed = 0;
    int32_t missile_range = 0;
    std::array<int32_t, 5> cost_to_build{};    // 24.8: FOOD, FAME, GOLD, CRYSTALS, INITIATES
    std::array<int32_t, 5> used_per_turn{};    // 24.8, the same order
    std::array<int32_t, kBuildingTypeCodes> required_levels{};
    int32_t production_doodad = 0;
    int32_t portrait_doodad = 0;
    int32_t small_doodad = 0;
    int32_t man_turns = 0;
    int32_t max_mps = 1;
    int32_t max_hit_points = 0;
    uint32_t name = 0;  // string handle; 0 none
    int32_t sight_radius = 0;
    float minimum_altitude = 0;
    int32_t attack_recovery_ticks = 0;
    int32_t get_hit_recovery_ticks = 0;
    ScriptObject ai_rating_proc{};
    int32_t health_bar_x = 0;
    int32_t health_bar_y = 0;
    int32_t small_health_bar_x = 0;
    int32_t small_health_bar_y = 0;
    int32_t frames_per_grid = 0;
    int32_t military_units = 0;
    int32_t stealth_noise_factor = 0;
    int32_t recover_hit_points = 0;
    int32_t recover_hit_points_moved = 0;
    int32_t recover_hit_points_inside = 0;
    int32_t casting_aura_type = -1;
    int32_t carrying_capacity = 0;
    int32_t attack_spell = 0;
    int32_t food_factor = 0;     // 24.8
    int32_t gold_factor = 0;     // 24.8
    int32_t crystal_factor = 0;  // 24.8
    ScriptObject level_procedure{};
    int32_t barter_value_factor = 0;  // 24.8
    int32_t maximum_mana = 0;
    int32_t strength = 0;
    int32_t wisdom = 0;
    int32_t code = 0;
    std::array<int32_t, kUnitTypeTerrainClasses> delay_on_terrain{};
    std::array<int32_t, kUnitTypeTerrainClasses> cost_on_terrain{};
    std::array<int32_t, kUnitTypeResistances> resistances{};
    int32_t missile_attack_resistance = 0;
    int32_t melee_attack_resistance = 0;

    // Engine-managed, no data id.
    std::array<int32_t, kUnitActionSounds> sounds{};
    std::array<int32_t, kAcknowledgements> select_acknowledgements{};
    int32_t select_acknowledgement_count = 0;
    std::array<int32_t, kAcknowledgements> move_acknowledgements{};
    int32_t move_acknowledgement_count = 0;
    std::array<int32_t, kAcknowledgements> attack_acknowledgements{};
    int32_t attack_acknowledgement_count = 0;
    std::array<int32_t, 16> player_counts{};
    std::array<int32_t, kUnitTypeKels> kel_handles{};
    std::array<int32_t, kUnitTypeKels> kel_view_modes{};

    // Every record, copies included, counts under "UnitType" while it lives.
    struct LiveCount {
        LiveCount();
        LiveCount(const LiveCount&);
        LiveCount& operator=(const LiveCount&) = default;
        ~LiveCount();
    } live_count;

    bool HasFlag(int32_t bit) const { return (flags & bit) != 0; }
    // The value of an integer field by data id; false for another kind of field or an id
    // outside 0..149.
    bool IntValue(int32_t data_id, int32_t* value) const;
    bool FixedValue(int32_t data_id, int32_t* value) const;
    // An entry of the acknowledgement list of SELECT, MOVE_ACKNOWLEDGE or ATTACK_ACKNOWLEDGE,
    // chosen by this computer's cosmetic generator; -1 for another action or an empty list.
    int32_t PickAcknowledgeSound(int32_t list_action) const;

    // ---- the five graphics (unit_type_graphics.cpp): pool handles, -1 for none ----
    int32_t GetKel(const UnitGraphicsHost& host);
    int32_t GetShadowKel(const UnitGraphicsHost& host);
    int32_t GetOverlayKel(const UnitGraphicsHost& host);
    int32_t GetDeathKel(const UnitGraphicsHost& host);
    int32_t GetDeathAlphaKel(const UnitGraphicsHost& host);
    int HasDeathKel(const UnitGraphicsHost& host) const;
    void ReleaseKels(const UnitGraphicsHost& host);
};

// The descriptors of UNITTYPE_ data ids 0..149, ended by a negative kind.
const DataIdField* UnitTypeFields();
// The kind (DataIdType) of a data id, -1 outside 0..149.
int32_t UnitTypeFieldKind(int32_t data_id);

class UnitTypeTable {
public:
    // Discards the old types and makes room for n default types, count 0; 0 for n <= 0 (the
    // old table kept) or when the room cannot be had (the table is then left without room).
    int Allocate(int32_t n);
    // Copies the record into the next free slot; its index, or -1 when full or without room.
    int32_t Append(const UnitType& type);
    void Free();
    // The type of an index, null outside 0..count-1.
    UnitType* Get(int32_t index) { return index >= 0 && index < count_ ? &types_[static_cast<size_t>(index)] : nullptr; }
    const UnitType* Get(int32_t index) const {
        return index >= 0 && index < count_ ? &types_[static_cast<size_t>(index)] : nullptr;
    }
    // The lowest index whose code is the champion type's leader code (0 LDW, 1 LDF, 2 LDT)
    // and whose faith is the faith; -1 for another champion type or when none matches.
    int32_t FindLeaderType(int32_t faith, int32_t champion_type) const;
    // The units of the player counted last (`CountUnitTypes`) over every type of the code.
    int32_t CountUnitsOfCode(int32_t player, int32_t code) const;
    // Forgets the kels' view modes so that each type loads its kels again when next drawn.
    void ReleaseAllKels();
    // Unloads every type's kels as well (unit_type_graphics.cpp).
    void ReleaseAllKels(const UnitGraphicsHost& host);

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    bool has_room() const { return types_ != nullptr; }

private:
    std::unique_ptr<UnitType[]> types_;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};

}  // namespace qorse
