#pragma once
// Artifact types: the table the start script fills, one record per type with the procedures
// that carry the type's rules, and the current-artifact context through which those
// procedures see the artifact they run for.

#include <cstdint>
#include <vector>

#include "armies/artifact.h"
#include "script/data_id.h"
#include "script/object.h"

namespace qorse {

class Interpreter;

inline constexpr int32_t kArtifactTypeRecordSize = 128;  // what the memory statistics count
inline constexpr int32_t kArtifactTypeDataIds = 21;       // 0..20 the type, 21..25 the artifact
inline constexpr int32_t kArtifactDataIds = 26;

// Type flags.
inline constexpr uint32_t kWieldLeft = 0x1;
inline constexpr uint32_t kWieldRight = 0x2;
inline constexpr uint32_t kWieldBoth = 0x4;
inline constexpr uint32_t kWieldEither = 0x8;
inline constexpr uint32_t kWieldInvisible = 0x10;
inline constexpr uint32_t kWieldBits = 0x1f;
inline constexpr uint32_t kWieldHands = 0x3;
inline constexpr uint32_t kArtifactCanBeUsed = 0x10000;
inline constexpr uint32_t kArtifactUsesWizardMana = 0x20000;
inline constexpr uint32_t kArtifactUsesArtifactMana = 0x40000;
inline constexpr uint32_t kArtifactUsesCharges = 0x80000;
inline constexpr int32_t kArtifactCategoryScroll = 0;
// Bit 8 + player: the player knows the artifact.
constexpr uint32_t KnowledgeBit(int32_t player) { return player >= 0 && player < 24 ? 1u << (8 + player) : 0; }

struct ArtifactType {
    int32_t category = -1;
    uint32_t name = 0;  // the script's string itself
    int32_t spell_id = -1;
    int32_t max_charges = 0;
    int32_t max_mana = 0;
    int32_t doodad_id = -1;
    int32_t type_flags = 0;
    int32_t wield_faith_bits = 0;
    int32_t wield_champion_bits = 0;
    ScriptObject mod_proc{};
    ScriptObject unmod_proc{};
    ScriptObject start_combat_proc{};
    ScriptObject end_combat_proc{};
    ScriptObject begin_turn_proc{};
    ScriptObject end_turn_proc{};
    ScriptObject barter_proc{};
    ScriptObject attack_mod_proc{};
    ScriptObject defend_mod_proc{};
    ScriptObject autocalc_end_combat_proc{};
    ScriptObject dictionary{};
    int32_t override_flag = -1;

    uint32_t WieldBits() const { return static_cast<uint32_t>(type_flags) & kWieldBits; }
    bool IsInvisible() const { return (type_flags & kWieldInvisible) != 0; }
};

// The data ids of both records: the type's fields 0..20, the artifact's own 21..25.
const DataIdField* ArtifactTypeFields();
const DataIdField* ArtifactFields();

class ArtifactTypeTable {
public:
    ArtifactTypeTable() = default;
    ~ArtifactTypeTable() { Free(); }
    ArtifactTypeTable(const ArtifactTypeTable&) = delete;
    ArtifactTypeTable& operator=(const ArtifactTypeTable&) = delete;

    // n default records, none used; 0 (the old table kept) for n <= 0 or no memory.
    int SetMax(int32_t n);
    // A default record behind the used ones: its index, -1 when full or without a table.
    int32_t Append(const ArtifactType& type = {});
    void Free();
    ArtifactType* Get(int32_t index) {
        return index >= 0 && index < count_ ? &records_[static_cast<size_t>(index)] : nullptr;
    }
    const ArtifactType* Get(int32_t index) const {
        return index >= 0 && index < count_ ? &records_[static_cast<size_t>(index)] : nullptr;
    }
    int32_t count() const { return count_; }

private:
    std::vector<ArtifactType> records_;
    int32_t count_ = 0;
};

// Which artifact the running artifact procedure is for. Enumerations and procedure runs set
// it; nothing clears it.
// The node is looked up again by these ids whenever it is read, so that a procedure that
// destroys or moves the artifact leaves nothing dangling; an entry of the spoils list is
// named by its index there.
struct CurrentArtifact {
    int32_t army = -1;
    int32_t unit = -1;
    int32_t unique_id = -1;
    int32_t spoil = -1;
    bool has_node = false;
};

// What the artifacts read of the spell definitions, which the magic rules own: the spell's
// type bits (SD_SPELL_TYPE), its target type (SD_TARGET_TYPE) and its mana (SD_MANA).
struct ArtifactSpellFacts {
    int32_t spell_type = 0;
    int32_t target_type = 0;
    int32_t mana = 0;
};
inline constexpr int32_t kSpellTypeCombat = 1;
inline constexpr int32_t kSpellTypeScrolling = 2;
inline constexpr int32_t kSpellTypeDisabled = 4;
class ArtifactSpellSource {
public:
    virtual ~ArtifactSpellSource() = default;
    // False when no spell definition has the index.
    virtual bool GetSpellFacts(int32_t spell, ArtifactSpellFacts* facts) = 0;
};

}  // namespace qorse
