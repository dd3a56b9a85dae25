#pragma once
// An artifact a unit carries, as the unit record holds and saves it: its type, charges, mana,
// unique id and flags, on the unit's singly linked artifact list. The artifact types, their
// procedures and the operators come with the artifacts; this is the record and its saved
// form. Nodes are plain allocations counted under "Artifact".

#include <cstdint>

#include "platform/record_io.h"

namespace qorse {

inline constexpr int32_t kArtifactRecordSize = 24;
inline constexpr int32_t kArtifactSavedSize = 20;

struct Artifact {
    int32_t type = 0;
    int32_t charges = 0;
    int32_t mana = 0;
    int32_t unique_id = -1;
    uint32_t flags = 0;
    Artifact* next = nullptr;

    // 20 bytes: type, charges, unique id, mana, flags (the unique id precedes the mana in the
    // file). Mana is read from version 75 and flags from 88; older files leave them 0.
    void Save(RecordWriter& out) const;
    bool Load(RecordReader& in, int32_t version);
};

Artifact* NewArtifact();
void DeleteArtifact(Artifact* node);
void DeleteArtifactList(Artifact* first);
int32_t CountArtifacts(const Artifact* first);

}  // namespace qorse
