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
constexpr int32_t kAuraShadowIndex = 1;

const SequenceNames& AuraNames() {
    static const SequenceNames names(kAuraSequenceNames);
    return names;
}

void RefreshUsers(const UnitGraphicsHost& host, const Kel* kel) {
    if (host.pool) host.pool->RefreshKelPlayers(kel);
    if (host.users) host.users->RefreshKelUsers(kel);
}

// The file a layer names for the view mode: a procedure is given the mode, any other object
// is executed (a string pushes itself). Only what it left above the caller's depth is read.
bool LayerFileName(const ScriptObject& descriptor, Interpreter& in, int32_t view_mode, std::string* name) {
    if (descriptor.is_null()) return false;
    const int before = in.Count();
    if (descriptor.is_proc()) in.PushInt(view_mode);
    in.Execute(descriptor);
    bool found = false;
    if (in.Count() > before) {
        const ScriptObject result = in.Pop();
        if (in.GetString(result)) {
            *name = std::string(in.StringText(result));
            found = true;
        }
    }
    while (in.Count() > before) in.Pop();
    return found;
}

int32_t LayerKel(AuraType& type, size_t layer, const UnitGraphicsHost& host) {
    int32_t& handle = type.kels[layer];
    int32_t& mode = type.view_modes[layer];
    if (handle >= 0 && mode == host.view_mode) return handle;
    std::string name;
    if (!host.interpreter || !host.pool ||
        !LayerFileName(type.layers[layer], *host.interpreter, host.view_mode, &name))
        return -1;
    if (handle < 0) {
        handle = host.pool->CreateKel(name.c_str(), &AuraNames());
        if (handle < 0) return -1;
        if (Kel* kel = host.pool->GetKel(handle)) kel->SetShadowIndex(kAuraShadowIndex);
        mode = host.view_mode;
        return handle;
    }
    Kel* kel = host.pool->GetKel(handle);
    if (!kel) return -1;
    if (!kel->Load(name.c_str(), &AuraNames(), host.pool->display)) {
        RefreshUsers(host, kel);
        return -1;
    }
    kel->SetShadowIndex(kAuraShadowIndex);
    mode = host.view_mode;
    RefreshUsers(host, kel);
    return handle;
}

}  // namespace

bool AuraTypeTable::Allocate(int32_t n) {
    records_.clear();
    records_.shrink_to_fit();
    capacity_ = 0;
    if (n <= 0 || n > kMaxTypes) return false;
    records_.reserve(static_cast<size_t>(n));
    capacity_ = n;
    return true;
}

int32_t AuraTypeTable::Add(const AuraType& record) {
    if (Count() >= capacity_) return -1;
    AuraType copy = record;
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
            type.view_modes[i] = -1;
            RefreshUsers(host, kel);
        }
}

}  // namespace qorse
