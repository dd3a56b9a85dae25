#pragma once
// The aura types that scripts build at start-up: each names four animation layers in two
// pairs (layers 0 and 1 drawn over the owner's figure, layer 0 through layer 1 as its mask;
// layers 2 and 3 under it), the hotspot of the owner's frame the aura is anchored at, and a
// looping sound. A layer is a kel file name, or a procedure that is given the view mode and
// answers one; the kels are loaded when an aura first shows the type, kept per view mode, and
// unloaded on every map switch (their handles stay, so the next use reloads them in place).

#include <array>
#include <cstdint>
#include <vector>

#include "script/object.h"

namespace qorse {

struct UnitGraphicsHost;

inline constexpr int kAuraTypeLayers = 4;

struct AuraType {
    std::array<ScriptObject, kAuraTypeLayers> layers{};
    int32_t hotspot = 0;
    int32_t sound = -1;  // a sound effect number; below 0 none
    std::array<int32_t, kAuraTypeLayers> kels{-1, -1, -1, -1};
    std::array<int32_t, kAuraTypeLayers> view_modes{-1, -1, -1, -1};
};

class AuraTypeTable {
public:
    // Frees the old records and makes room for n empty ones, count 0; false for n <= 0 or
    // more than the table may hold (the old records are gone then too).
    bool Allocate(int32_t n);
    // The record's index, or -1 when the table is full or has no room.
    int32_t Add(const AuraType& record);
    AuraType* Get(int32_t index) {
        return index >= 0 && index < Count() ? &records_[static_cast<size_t>(index)] : nullptr;
    }
    int32_t Count() const { return static_cast<int32_t>(records_.size()); }
    int32_t Capacity() const { return capacity_; }

    // Brings every layer of the type up to date for the host's view mode and answers the
    // layers' kel handles (-1: the layer shows nothing). False for a type not in the table.
    bool LayerKels(int32_t index, const UnitGraphicsHost& host, std::array<int32_t, kAuraTypeLayers>* kels);
    // Every loaded layer's kel is unloaded and its users told; the handles stay.
    void ReleaseGraphics(const UnitGraphicsHost& host);

    // A script's absurd count is refused before anything is allocated.
    static constexpr int32_t kMaxTypes = 100000;

private:
    int32_t capacity_ = 0;
    std::vector<AuraType> records_;
};

}  // namespace qorse
