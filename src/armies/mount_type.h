#pragma once
// Mount types: for each of a mounted figure's three extra layers (two behind the rider, one
// in front) the script object that names the layer's kel file, and the layer's kel as last
// loaded for a view mode. Unit types name their mount by its index in the table.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "script/interpreter.h"
#include "script/object.h"

namespace qorse {

struct UnitGraphicsHost;

inline constexpr int kMountLayers = 3;

struct MountType {
    std::array<ScriptObject, kMountLayers> file_procs{};
    std::array<int32_t, kMountLayers> kel_handles{-1, -1, -1};
    std::array<int32_t, kMountLayers> view_stamps{-1, -1, -1};

    // Brings every layer's kel up to date for the host's view mode; the asked layer's handle,
    // -1 when it could not be loaded.
    int32_t GetKel(int layer, const UnitGraphicsHost& host);
    // Unloads the kels (their users told); the handles stay, the next use loads them again.
    void ReleaseKels(const UnitGraphicsHost& host);

private:
    int32_t LoadLayerKel(int layer, const UnitGraphicsHost& host);
};

class MountTypeTable {
public:
    // n default records, none used; 0 (the old table kept) for n <= 0 or no memory.
    int SetMax(int32_t n);
    int32_t Append(const MountType& type);
    MountType* Get(int32_t index) {
        return index >= 0 && index < count_ ? &records_[static_cast<size_t>(index)] : nullptr;
    }
    int32_t count() const { return count_; }
    void ReleaseKels(const UnitGraphicsHost& host);

private:
    std::vector<MountType> records_;
    int32_t count_ = 0;
};

std::span<const OperatorEntry> MountOperators();

}  // namespace qorse
