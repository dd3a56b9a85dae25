/*
 * Saves, loads and creates the records that champions and squads carry beyond the plain unit. Each
 * Save writes the common base first and then the fields of its own kind, and each Load follows the
 * same order through LoadBase, returning 0 at the first short read or wrong kind. What older files
 * held in addition is skipped by version, so the order of the reads is the file layout and must
 * not change. A squad also owns its members' modifier lists and frees them on destruction and
 * before a load fills them again.
 */
#include "armies/unit_extension.h"

#include <new>

namespace qorse {

int UnitExtension::SaveBase(RecordWriter& out) const {
    out.WriteU32(flags);
    out.WriteI32(kind);
    out.WriteI32(portrait);
    return 1;
}

// Flags and portrait go through locals and are stored only at the end, so a failed read leaves
// them unchanged. Example: a version 63 file has the flags, four skipped bytes, the kind and the
// name but no portrait, so the present portrait stays.
int UnitExtension::LoadBase(RecordReader& in, int32_t version, std::string* old_name) {
    uint32_t f;
    int32_t k, p = portrait;
    if (!in.ReadU32(&f)) return 0;
    if (version <= 70 && !in.Skip(4)) return 0;
    if (!in.ReadI32(&k) || k != kind) return 0;
    if (version <= 100) {
        std::string name;
        if (!in.ReadFixedString(kOldChampionNameSize, &name)) return 0;
        if (old_name) *old_name = name;
    }
    if (version < 62 && !in.Skip(8)) return 0;
    if (version >= 65 && version <= 71 && !in.Skip(4)) return 0;
    if (version >= 65 && !in.ReadI32(&p)) return 0;
    flags = f;
    portrait = p;
    return 1;
}

int UnitExtension::Save(RecordWriter& out) const { return SaveBase(out); }

int UnitExtension::Load(RecordReader& in, int32_t version, std::string* old_name) {
    return LoadBase(in, version, old_name);
}

int WizardExtension::Save(RecordWriter& out) const {
    SaveBase(out);
    out.WriteI32(mana);
    for (int32_t s : current_spells) out.WriteI32(s);
    return 1;
}

int WizardExtension::Load(RecordReader& in, int32_t version, std::string* old_name) {
    if (!LoadBase(in, version, old_name)) return 0;
    if (version < 60 && !in.Skip(16)) return 0;
    int32_t m;
    if (!in.ReadI32(&m)) return 0;
    // Starts from the present spells, which therefore survive when a file before version 79 has
    // none to offer.
    std::array<int32_t, 4> spells = current_spells;
    if (version >= 79)
        for (int32_t& s : spells)
            if (!in.ReadI32(&s)) return 0;
    mana = m;
    current_spells = spells;
    return 1;
}

int ChampionExtension::Save(RecordWriter& out) const { return SaveBase(out); }

int ChampionExtension::Load(RecordReader& in, int32_t version, std::string* old_name) {
    if (!LoadBase(in, version, old_name)) return 0;
    return version >= 60 || in.Skip(4) ? 1 : 0;
}

SquadExtension::~SquadExtension() { ClearMembers(); }

void SquadExtension::ClearMembers() {
    for (UnitModifier*& list : member_modifiers) {
        DeleteUnitModifierList(list);
        list = nullptr;
    }
    member_hit_points.fill(0);
    member_count = 0;
}

int SquadExtension::Save(RecordWriter& out) const {
    SaveBase(out);
    // A count outside 0..6 is written as 0, because Load rejects a record with such a count.
    const int32_t n = member_count >= 0 && member_count <= kSquadMembers ? member_count : 0;
    out.WriteI32(n);
    for (int32_t i = 0; i < n; ++i) {
        const UnitModifier* list = member_modifiers[static_cast<size_t>(i)];
        out.WriteI32(member_hit_points[static_cast<size_t>(i)]);
        out.WriteI32(CountUnitModifiers(list));
        for (const UnitModifier* m = list; m; m = m->next) m->Save(out);
    }
    return 1;
}

// Each member's modifiers come back in their saved order.
int SquadExtension::Load(RecordReader& in, int32_t version, std::string* old_name) {
    if (!LoadBase(in, version, old_name)) return 0;
    // The count stays 0 until the whole record has been read. Lists already linked when a read
    // fails remain owned by the squad and go with its next clearing.
    ClearMembers();
    // Before version 85 there is no count word: all six places are in the file.
    int32_t n = kSquadMembers;
    if (version >= 85) {
        if (!in.ReadI32(&n)) return 0;
        if (n < 0 || n > kSquadMembers) return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t hp;
        uint32_t count;
        if (!in.ReadI32(&hp)) return 0;
        // At least the four always-present words of each record must be there.
        if (!in.ReadCount(0xffffffffu, 16, &count)) return 0;
        member_hit_points[static_cast<size_t>(i)] = hp;
        UnitModifier** tail = &member_modifiers[static_cast<size_t>(i)];
        for (uint32_t k = 0; k < count; ++k) {
            UnitModifier m;
            if (!m.Load(in, version)) return 0;
            UnitModifier* node = NewUnitModifier(m);
            if (!node) return 0;
            *tail = node;
            // Appending at the tail keeps the order. Each node is linked as soon as it exists, so
            // an early return does not leak it.
            tail = &node->next;
        }
    }
    if (version >= 85) {
        member_count = n;
    } else {
        // The count is rebuilt from the leading members that have hit points: 5, 3, 0, 4, 0, 0
        // gives 2, as the first empty place ends it.
        member_count = 0;
        while (member_count < kSquadMembers && member_hit_points[static_cast<size_t>(member_count)] > 0)
            ++member_count;
    }
    return 1;
}

std::unique_ptr<UnitExtension> CreateUnitExtension(int32_t kind) {
    switch (kind) {
        // The nothrow form turns a lack of memory into a null result, which the caller must test.
        case kExtensionWizard: return std::unique_ptr<UnitExtension>(new (std::nothrow) WizardExtension());
        case kExtensionWarrior:
        case kExtensionThief: return std::unique_ptr<UnitExtension>(new (std::nothrow) ChampionExtension(kind));
        case kExtensionSquad: return std::unique_ptr<UnitExtension>(new (std::nothrow) SquadExtension());
        default: return nullptr;
    }
}

}  // namespace qorse
