/*
 * Maps the numeric data ids of unit types to the fields that hold them, and keeps the table of the
 * types. A table built at compile time pairs an id with a byte offset and a kind; the value
 * readers check the kind first, refuse those they do not serve, and then read at the offset. The
 * type table needs room from Allocate before Append can copy types in, and the index Append
 * returns is the type's position. Searches stop at the number of types appended, not at the
 * capacity.
 */
#include "armies/unit_type.h"

#include <climits>
#include <cstring>
#include <new>

#include "graphics/armies_live_bytes.h"

namespace qorse {

namespace {

constexpr int32_t Off(size_t offset) { return static_cast<int32_t>(offset); }

// The building type code each ..._REQUIRED id (28..41) addresses.
constexpr int32_t kRequiredCodes[14] = {0, 9, 11, 12, 1, 2, 3, 4, 10, 17, 18, 19, 20, 14};

// The array has one slot more than there are ids, for the end mark. As it is evaluated at compile
// time, an id beyond the array stops the build.
constexpr std::array<DataIdField, kUnitTypeDataIds + 1> MakeFields() {
    std::array<DataIdField, kUnitTypeDataIds + 1> f{};
    auto set = [&f](int32_t id, size_t offset, int32_t kind) { f[static_cast<size_t>(id)] = {Off(offset), kind}; };
    set(0, offsetof(UnitType, attack), kDataInt32);
    set(1, offsetof(UnitType, ranged_attack), kDataInt32);
    set(2, offsetof(UnitType, defense), kDataInt32);
    set(3, offsetof(UnitType, dexterity), kDataInt32);
    set(4, offsetof(UnitType, luck), kDataInt32);
    set(5, offsetof(UnitType, flags), kDataInt32);
    set(6, offsetof(UnitType, race), kDataInt32);
    set(7, offsetof(UnitType, faith), kDataInt32);
    set(8, offsetof(UnitType, special_unit_type), kDataInt32);
    set(9, offsetof(UnitType, kel_file_proc), kDataObject);
    set(10, offsetof(UnitType, shadow_kel_file_proc), kDataObject);
    set(11, offsetof(UnitType, overlay_kel_file_proc), kDataObject);
    set(12, offsetof(UnitType, death_kel_file_proc), kDataObject);
    set(13, offsetof(UnitType, death_alpha_proc), kDataObject);
    set(14, offsetof(UnitType, mount_type), kDataInt32);
    set(15, offsetof(UnitType, missile_type), kDataInt32);
    set(16, offsetof(UnitType, missile_speed), kDataFloat);
    set(17, offsetof(UnitType, missile_range), kDataInt32);
    // Two runs of five 24.8 amounts are filled side by side: ids 18 to 22 for the cost and 23 to
    // 27 for the use per turn. The entries are 4 bytes apart.
    for (int32_t r = 0; r < 5; ++r) {
        set(18 + r, offsetof(UnitType, cost_to_build) + 4 * static_cast<size_t>(r), kDataFixed);
        set(23 + r, offsetof(UnitType, used_per_turn) + 4 * static_cast<size_t>(r), kDataFixed);
    }
    // These ids do not follow the order of required_levels. Id 30 is i = 2, whose code is 11, so
    // it addresses element 11, 44 bytes into the array.
    for (int32_t i = 0; i < 14; ++i)
        set(28 + i, offsetof(UnitType, required_levels) + 4 * static_cast<size_t>(kRequiredCodes[i]), kDataInt32);
    set(42, offsetof(UnitType, production_doodad), kDataInt32);
    set(43, offsetof(UnitType, portrait_doodad), kDataInt32);
    set(44, offsetof(UnitType, small_doodad), kDataInt32);
    set(45, offsetof(UnitType, man_turns), kDataInt32);
    set(46, offsetof(UnitType, max_mps), kDataInt32);
    set(47, offsetof(UnitType, max_hit_points), kDataInt32);
    set(48, offsetof(UnitType, name), kDataString);
    set(49, offsetof(UnitType, sight_radius), kDataInt32);
    set(50, offsetof(UnitType, minimum_altitude), kDataFloat);
    set(51, offsetof(UnitType, attack_recovery_ticks), kDataInt32);
    set(52, offsetof(UnitType, get_hit_recovery_ticks), kDataInt32);
    set(53, offsetof(UnitType, ai_rating_proc), kDataObject);
    set(54, offsetof(UnitType, health_bar_x), kDataInt32);
    set(55, offsetof(UnitType, health_bar_y), kDataInt32);
    set(56, offsetof(UnitType, small_health_bar_x), kDataInt32);
    set(57, offsetof(UnitType, small_health_bar_y), kDataInt32);
    set(58, offsetof(UnitType, frames_per_grid), kDataInt32);
    set(59, offsetof(UnitType, military_units), kDataInt32);
    set(60, offsetof(UnitType, stealth_noise_factor), kDataInt32);
    set(61, offsetof(UnitType, recover_hit_points), kDataInt32);
    set(62, offsetof(UnitType, recover_hit_points_moved), kDataInt32);
    set(63, offsetof(UnitType, recover_hit_points_inside), kDataInt32);
    set(64, offsetof(UnitType, casting_aura_type), kDataInt32);
    set(65, offsetof(UnitType, carrying_capacity), kDataInt32);
    set(66, offsetof(UnitType, attack_spell), kDataInt32);
    set(67, offsetof(UnitType, food_factor), kDataFixed);
    set(68, offsetof(UnitType, gold_factor), kDataFixed);
    set(69, offsetof(UnitType, crystal_factor), kDataFixed);
    set(70, offsetof(UnitType, level_procedure), kDataObject);
    set(71, offsetof(UnitType, barter_value_factor), kDataFixed);
    set(72, offsetof(UnitType, maximum_mana), kDataInt32);
    set(73, offsetof(UnitType, strength), kDataInt32);
    set(74, offsetof(UnitType, wisdom), kDataInt32);
    set(75, offsetof(UnitType, code), kDataInt32);
    // Class 5 gets ids 81 and 113. The bases are 32 apart, so more than 32 classes would make the
    // two runs overwrite each other, and the cost run would reach the resistances at 140.
    for (int32_t t = 0; t < kUnitTypeTerrainClasses; ++t) {
        set(76 + t, offsetof(UnitType, delay_on_terrain) + 4 * static_cast<size_t>(t), kDataInt32);
        set(108 + t, offsetof(UnitType, cost_on_terrain) + 4 * static_cast<size_t>(t), kDataInt32);
    }
    // Ids 140 to 147 leave room for eight resistances before the two single ones at 148 and 149.
    for (int32_t r = 0; r < kUnitTypeResistances; ++r)
        set(140 + r, offsetof(UnitType, resistances) + 4 * static_cast<size_t>(r), kDataInt32);
    set(148, offsetof(UnitType, missile_attack_resistance), kDataInt32);
    set(149, offsetof(UnitType, melee_attack_resistance), kDataInt32);
    // Marks the end for a reader that walks the table from the bare pointer UnitTypeFields
    // returns, which carries no length.
    f[kUnitTypeDataIds] = {0, kDataEnd};
    return f;
}

constexpr std::array<DataIdField, kUnitTypeDataIds + 1> kFields = MakeFields();

// Copies the bytes instead of casting the pointer, which keeps clear of alignment and aliasing
// rules. T must have the size and type of the field at the offset, so callers check the kind
// first.
template <class T>
T FieldAt(const UnitType& t, int32_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(&t) + offset, sizeof v);
    return v;
}

}  // namespace

// The -1 in kel_view_modes is the same value that ReleaseAllKels puts back later.
UnitType::UnitType() {
    cost_on_terrain.fill(1);
    sounds.fill(-1);
    select_acknowledgements.fill(-1);
    move_acknowledgements.fill(-1);
    attack_acknowledgements.fill(-1);
    kel_handles.fill(-1);
    kel_view_modes.fill(-1);
}

UnitType::LiveCount::LiveCount() { live_bytes::unit_type += kUnitTypeRecordSize; }
// A copy has to be added as well, because the destructor subtracts for each object however it was
// made; otherwise the total would sink with every copy.
UnitType::LiveCount::LiveCount(const LiveCount&) { live_bytes::unit_type += kUnitTypeRecordSize; }
UnitType::LiveCount::~LiveCount() { live_bytes::unit_type -= kUnitTypeRecordSize; }

const DataIdField* UnitTypeFields() { return kFields.data(); }

// Gives -1 for an id outside the table, and the end mark's own index is refused too.
int32_t UnitTypeFieldKind(int32_t data_id) {
    return data_id >= 0 && data_id < kUnitTypeDataIds ? kFields[static_cast<size_t>(data_id)].kind : -1;
}

// Serves only the int32 kind; for any other kind or a bad id it returns false and leaves the
// output untouched.
bool UnitType::IntValue(int32_t data_id, int32_t* value) const {
    if (UnitTypeFieldKind(data_id) != kDataInt32) return false;
    *value = FieldAt<int32_t>(*this, kFields[static_cast<size_t>(data_id)].offset);
    return true;
}

bool UnitType::FixedValue(int32_t data_id, int32_t* value) const {
    const int32_t kind = UnitTypeFieldKind(data_id);
    if (kind == kDataFixed) {
        *value = FieldAt<int32_t>(*this, kFields[static_cast<size_t>(data_id)].offset);
        return true;
    }
    if (kind == kDataFloat) {
        // A real is scaled to 24.8 and cut toward zero: 1.5 becomes 384. The range is tested
        // before the cast, since casting an unfit float to an integer is undefined.
        const float f = FieldAt<float>(*this, kFields[static_cast<size_t>(data_id)].offset) * 256.0f;
        // Out of range (and NaN) converts as the rules convert every real: INT32_MIN.
        *value = f >= -2147483648.0f && f < 2147483648.0f ? static_cast<int32_t>(f) : INT32_MIN;
        return true;
    }
    return false;
}

int UnitTypeTable::Allocate(int32_t n) {
    if (n <= 0) return 0;
    // The old types are dropped before the upper limit is tested, so too large an n leaves an
    // empty table, while n of 0 or less leaves the old one as it was.
    Free();
    if (n > kMaxUnitTypes) return 0;
    // A failed allocation gives null instead of an exception, and the table then stays empty with
    // a capacity of 0.
    types_.reset(new (std::nothrow) UnitType[static_cast<size_t>(n)]);
    if (!types_) return 0;
    capacity_ = n;
    return 1;
}

// Returns the new type's index, or -1 when nothing is allocated or the table is full; it does not
// grow.
int32_t UnitTypeTable::Append(const UnitType& type) {
    if (!types_ || count_ >= capacity_) return -1;
    types_[static_cast<size_t>(count_)] = type;
    return count_++;
}

// Pointers to types and indexes handed out earlier are void after this.
void UnitTypeTable::Free() {
    types_.reset();
    capacity_ = 0;
    count_ = 0;
}

int32_t UnitTypeTable::FindLeaderType(int32_t faith, int32_t champion_type) const {
    if (champion_type < 0 || champion_type > 2) return -1;
    // The three leader codes are consecutive, so champion types 0 to 2 are added to the first. If
    // several types match, the lowest index wins.
    const int32_t code = kUnitCodeLeaderWizard + champion_type;
    for (int32_t i = 0; i < count_; ++i) {
        const UnitType& t = types_[static_cast<size_t>(i)];
        if (t.code == code && t.faith == faith) return i;
    }
    return -1;
}

int32_t UnitTypeTable::CountUnitsOfCode(int32_t player, int32_t code) const {
    if (player < 0 || player >= 16) return 0;
    // Several types can share one code, so their counts are added up, unsigned so that an overflow
    // wraps in a defined way.
    uint32_t sum = 0;
    for (int32_t i = 0; i < count_; ++i) {
        const UnitType& t = types_[static_cast<size_t>(i)];
        if (t.code == code) sum += static_cast<uint32_t>(t.player_counts[static_cast<size_t>(player)]);
    }
    return static_cast<int32_t>(sum);
}

void UnitTypeTable::ReleaseAllKels() {
    for (int32_t i = 0; i < count_; ++i) types_[static_cast<size_t>(i)].kel_view_modes.fill(-1);
}

}  // namespace qorse
