/*
 * Describes the fields of artifact types and artifacts to code that reaches them by data id, and
 * manages the storage of the type table. Each descriptor pairs a byte offset with a value kind,
 * and the id is the index into the array. The table is sized once by SetMax, filled by Append and
 * emptied by Free, with the live byte count adjusted at each change of size.
 */
#include "armies/artifact_type.h"

#include <array>
#include <cstddef>
#include <new>

#include "graphics/armies_live_bytes.h"

namespace qorse {

namespace {

constexpr int32_t Off(size_t offset) { return static_cast<int32_t>(offset); }

// The position of an entry is its data id, so the order must not change: type_flags, the seventh
// entry, is id 6.
constexpr std::array<DataIdField, kArtifactTypeDataIds + 1> kTypeFields = {{
    {Off(offsetof(ArtifactType, category)), kDataInt32},
    {Off(offsetof(ArtifactType, name)), kDataString},
    {Off(offsetof(ArtifactType, spell_id)), kDataInt32},
    {Off(offsetof(ArtifactType, max_charges)), kDataInt32},
    {Off(offsetof(ArtifactType, max_mana)), kDataInt32},
    {Off(offsetof(ArtifactType, doodad_id)), kDataInt32},
    {Off(offsetof(ArtifactType, type_flags)), kDataInt32},
    {Off(offsetof(ArtifactType, wield_faith_bits)), kDataInt32},
    {Off(offsetof(ArtifactType, wield_champion_bits)), kDataInt32},
    {Off(offsetof(ArtifactType, mod_proc)), kDataObject},
    {Off(offsetof(ArtifactType, unmod_proc)), kDataObject},
    {Off(offsetof(ArtifactType, start_combat_proc)), kDataObject},
    {Off(offsetof(ArtifactType, end_combat_proc)), kDataObject},
    {Off(offsetof(ArtifactType, begin_turn_proc)), kDataObject},
    {Off(offsetof(ArtifactType, end_turn_proc)), kDataObject},
    {Off(offsetof(ArtifactType, barter_proc)), kDataObject},
    {Off(offsetof(ArtifactType, attack_mod_proc)), kDataObject},
    {Off(offsetof(ArtifactType, defend_mod_proc)), kDataObject},
    {Off(offsetof(ArtifactType, autocalc_end_combat_proc)), kDataObject},
    {Off(offsetof(ArtifactType, dictionary)), kDataObject},
    {Off(offsetof(ArtifactType, override_flag)), kDataInt32},
    {0, kDataEnd},
}};

// The artifact's own fields by data id 21..25 (below 21 the table holds ends: the caller
// reads the type for those).
constexpr std::array<DataIdField, kArtifactDataIds + 1> MakeArtifactFields() {
    std::array<DataIdField, kArtifactDataIds + 1> f{};
    for (auto& d : f) d = {0, kDataInt32};
    // The artifact's ids go on where the type's 0..20 end, so the index here is the id itself.
    f[21] = {Off(offsetof(Artifact, type)), kDataInt32};
    f[22] = {Off(offsetof(Artifact, charges)), kDataInt32};
    f[23] = {Off(offsetof(Artifact, mana)), kDataInt32};
    f[24] = {Off(offsetof(Artifact, flags)), kDataInt32};
    f[25] = {Off(offsetof(Artifact, unique_id)), kDataInt32};
    f[kArtifactDataIds] = {0, kDataEnd};
    return f;
}
constexpr std::array<DataIdField, kArtifactDataIds + 1> kArtifactFields = MakeArtifactFields();

}  // namespace

const DataIdField* ArtifactTypeFields() { return kTypeFields.data(); }
const DataIdField* ArtifactFields() { return kArtifactFields.data(); }

int ArtifactTypeTable::SetMax(int32_t n) {
    if (n <= 0 || n > (1 << 20)) return 0;
    // Allocated aside first, so that running out of memory leaves the old table untouched.
    std::vector<ArtifactType> fresh;
    try {
        fresh.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Must come before the swap: it takes the old size off the byte count and resets the used
    // count.
    Free();
    records_.swap(fresh);
    live_bytes::artifact_type += int64_t{n} * kArtifactTypeRecordSize;
    return 1;
}

// Never grows the vector, so pointers from Get stay valid across appends, though not across SetMax
// or Free.
int32_t ArtifactTypeTable::Append(const ArtifactType& type) {
    if (count_ >= static_cast<int32_t>(records_.size())) return -1;
    records_[static_cast<size_t>(count_)] = type;
    return count_++;
}

// Counts all records, used or not, as SetMax did: a table for 100 types gives back 100 * 128 =
// 12800 bytes. A second call subtracts 0.
void ArtifactTypeTable::Free() {
    live_bytes::artifact_type -= static_cast<int64_t>(records_.size()) * kArtifactTypeRecordSize;
    records_.clear();
    records_.shrink_to_fit();
    count_ = 0;
}

}  // namespace qorse
