#pragma once
// What a champion or a squad carries beyond the plain unit record: a record owned by the
// unit, created by kind. Champions (wizard, warrior, thief) hold their leader and heir marks
// and portrait, a wizard also its mana and current spells; a squad holds the hit points and
// modifier lists of up to six member figures.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "armies/unit_modifier.h"
#include "platform/record_io.h"

namespace qorse {

inline constexpr int32_t kExtensionWizard = 0;
inline constexpr int32_t kExtensionWarrior = 1;
inline constexpr int32_t kExtensionThief = 2;
inline constexpr int32_t kExtensionSquad = 3;

// Champion record flags.
inline constexpr uint32_t kChampionLeader = 0x1;
inline constexpr uint32_t kChampionHeir = 0x2;

inline constexpr int kSquadMembers = 6;
inline constexpr size_t kOldChampionNameSize = 31;  // the name files up to version 100 kept here

class UnitExtension {
public:
    explicit UnitExtension(int32_t k) : kind(k) {}
    virtual ~UnitExtension() = default;
    UnitExtension(const UnitExtension&) = delete;
    UnitExtension& operator=(const UnitExtension&) = delete;

    // The record after the unit's image and the kind word. 0 on a short read, or when the
    // kind in the record is not this record's.
    virtual int Save(RecordWriter& out) const;
    // `old_name` receives the champion name that files up to version 100 keep here.
    virtual int Load(RecordReader& in, int32_t version, std::string* old_name);

    int32_t kind;
    uint32_t flags = 0;
    int32_t spell_level = 1;  // not saved: 1 after loading too
    int32_t portrait = -1;

protected:
    int SaveBase(RecordWriter& out) const;
    int LoadBase(RecordReader& in, int32_t version, std::string* old_name);
};

class WizardExtension final : public UnitExtension {
public:
    WizardExtension() : UnitExtension(kExtensionWizard) {}
    int Save(RecordWriter& out) const override;
    int Load(RecordReader& in, int32_t version, std::string* old_name) override;

    int32_t mana = 255;
    // TERRA, GENERAL, ATTACK, DEFEND: a spell index, -1 none.
    std::array<int32_t, 4> current_spells{-1, -1, -1, -1};
};

// Warriors and thieves have nothing beyond the champion record.
class ChampionExtension final : public UnitExtension {
public:
    explicit ChampionExtension(int32_t k) : UnitExtension(k) {}
    int Save(RecordWriter& out) const override;
    int Load(RecordReader& in, int32_t version, std::string* old_name) override;
};

class SquadExtension final : public UnitExtension {
public:
    SquadExtension() : UnitExtension(kExtensionSquad) {}
    // Frees the member lists.
    ~SquadExtension() override;
    int Save(RecordWriter& out) const override;
    int Load(RecordReader& in, int32_t version, std::string* old_name) override;

    std::array<int32_t, kSquadMembers> member_hit_points{};
    std::array<UnitModifier*, kSquadMembers> member_modifiers{};
    int32_t member_count = 0;

private:
    void ClearMembers();
};

// The record of the kind (0..3), flags 0, spell level 1, portrait -1; null for another kind
// or when no memory is left.
std::unique_ptr<UnitExtension> CreateUnitExtension(int32_t kind);

}  // namespace qorse
