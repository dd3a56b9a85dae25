/*
 * Writes and reads an artifact's saved fields, and allocates, frees and counts the list nodes.
 * Load fills locals first, so a failed read leaves the object unchanged. NewArtifact and
 * DeleteArtifact add and subtract the same kArtifactRecordSize, so live_bytes::artifact balances
 * only when nodes are freed through DeleteArtifact.
 */
#include "armies/artifact.h"

#include <new>

#include "graphics/armies_live_bytes.h"

namespace qorse {

void Artifact::Save(RecordWriter& out) const {
    out.WriteI32(type);
    out.WriteI32(charges);
    out.WriteI32(unique_id);
    out.WriteI32(mana);
    out.WriteU32(flags);
}

bool Artifact::Load(RecordReader& in, int32_t version) {
    int32_t t, c, u, m = 0;
    uint32_t f = 0;
    if (!in.ReadI32(&t) || !in.ReadI32(&c) || !in.ReadI32(&u)) return false;
    if (version >= 75 && !in.ReadI32(&m)) return false;
    if (version >= 88 && !in.ReadU32(&f)) return false;
    type = t;
    charges = c;
    unique_id = u;
    mana = m;
    flags = f;
    return true;
}

Artifact* NewArtifact() {
    auto* node = new (std::nothrow) Artifact();
    if (node) live_bytes::artifact += kArtifactRecordSize;
    return node;
}

void DeleteArtifact(Artifact* node) {
    if (!node) return;
    live_bytes::artifact -= kArtifactRecordSize;
    delete node;
}

void DeleteArtifactList(Artifact* first) {
    while (first) {
        // Read before the node is freed, because next lives inside it.
        Artifact* next = first->next;
        DeleteArtifact(first);
        first = next;
    }
}

int32_t CountArtifacts(const Artifact* first) {
    int32_t n = 0;
    for (; first; first = first->next) ++n;
    return n;
}

}  // namespace qorse
