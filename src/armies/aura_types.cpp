// The aura-type table and the lazy loading of its layer kels.

#include "armies/aura_types.h"

#include <new>
#include <string>

#include "app/services.h"
#include "armies/unit_type_graphics.h"
#include "graphics/graphic_pool.h"
#include "graphics/kel.h"
#include "script/interpreter.h"

namespace qorse {

namespace {

// Actions 0..5 of an aura's kels.
const char* const kAuraSequenceNames[] = {"MAJOR_SPELL", "MINOR_SPELL", "APPEAR", "PLAY", "DISAPPEAR", "IMPACT", nullptr};
// The callback in LayerKel gives this same index to each kel it is handed, whichever layer the kel
// belongs to.
constexpr int32_t kAuraShadowIndex = 1;

const SequenceNames& AuraNames() {
    static const SequenceNames names(kAuraSequenceNames);
    return names;
}

// Each layer has its own handle and view-mode slot, so the four layers are brought up to date
// independently of one another.
int32_t LayerKel(AuraType& type, size_t layer, const UnitGraphicsHost& host) {
    return ViewModeKel(type.kels[layer], type.view_modes[layer], type.layers[layer], host, &AuraNames(), &AuraNames(),
                       [](Kel& kel) { kel.SetShadowIndex(kAuraShadowIndex); });
}

}  // namespace

bool AuraTypeTable::Allocate(int32_t n) {
    // The old records go before the new room is reserved, so a refused count leaves capacity 0 and
    // Add fails until a later Allocate succeeds.
    records_.clear();
    records_.shrink_to_fit();
    capacity_ = 0;
    if (n <= 0 || n > kMaxTypes) return false;
    records_.reserve(static_cast<size_t>(n));
    capacity_ = n;
    return true;
}

int32_t AuraTypeTable::Add(const AuraType& record) {
    // Staying within the reserved room means push_back never moves the records, so pointers from
    // Get hold until the next Allocate. After Allocate(2), a third Add gets -1.
    if (Count() >= capacity_) return -1;
    AuraType copy = record;
    // Handles and view modes are run-time state, so a new type starts with nothing loaded,
    // whatever the caller's record carried.
    copy.kels.fill(-1);
    copy.view_modes.fill(-1);
    records_.push_back(copy);
    return Count() - 1;
}

bool AuraTypeTable::LayerKels(int32_t index, const UnitGraphicsHost& host, std::array<int32_t, kAuraTypeLayers>* kels) {
    AuraType* type = Get(index);
    if (!type) return false;
    for (size_t i = 0; i < kAuraTypeLayers; ++i) (*kels)[i] = LayerKel(*type, i, host);
    return true;
}

void AuraTypeTable::ReleaseGraphics(const UnitGraphicsHost& host) {
    for (AuraType& type : records_)
        for (size_t i = 0; i < kAuraTypeLayers; ++i) {
            Kel* kel = host.pool ? host.pool->GetKel(type.kels[i]) : nullptr;
            if (!kel || !kel->loaded()) continue;
            kel->Unload();
            // The mode is forgotten along with the unloaded data, while the handle is kept for the
            // next LayerKels.
            type.view_modes[i] = -1;
            host.RefreshUsers(kel);
        }
}

}  // namespace qorse
