/*
 * Keeps the missile types in a table of fixed capacity and turns their script procedures into kels
 * when one is asked for. GetGraphic compares each kel's stamp with the current zoom mode, creates
 * the kel the first time and reloads it under the same handle later. ReleaseGraphics clears only
 * the stamps, so the next request takes the reload path.
 */
#include "magic/missile_type.h"

#include <new>
#include <string>

#include "app/app.h"
#include "armies/unit_type_graphics.h"
#include "game/game.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "graphics/kel.h"
#include "graphics/kel_operators.h"
#include "script/interpreter.h"

namespace qorse {

namespace {

const SequenceNames& UnitNames() {
    static const SequenceNames names(kUnitSequenceNames, 1);
    return names;
}


}  // namespace

// Reserves into a fresh vector first, so running out of memory keeps the old types; success drops
// them.
bool MissileTypeTable::Allocate(int32_t n) {
    if (n <= 0) return false;
    try {
        std::vector<MissileType> fresh;
        fresh.reserve(static_cast<size_t>(n));
        types_ = std::move(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    capacity_ = n;
    return true;
}

int32_t MissileTypeTable::Add(const MissileType& type) {
    if (Count() >= capacity_) return -1;
    types_.push_back(type);
    return Count() - 1;
}

int32_t MissileTypeTable::GetGraphic(MissileType& type, int i, Game& game, Interpreter& in) {
    if (i < 0 || i > 2) return -1;
    App* app = game.app();
    GraphicPool* pool = PoolOrNull(in);
    if (!app || !pool) return -1;
    const int32_t zoom = game.GraphicsSet;
    const int32_t view = app->LocalSelection().view_mode;
    // Asking for one refreshes all three.
    for (size_t k = 0; k < 3; ++k) {
        int32_t& handle = type.kels[k];
        if (handle >= 0 && type.stamps[k] == zoom) continue;
        std::string name;
        // A skipped or failed kel keeps its old stamp, so the next request tries it again.
        if (!KelFileNameFor(type.procs[k], in, view, &name)) continue;
        if (handle < 0) {
            handle = pool->CreateKel(name.c_str(), &UnitNames());
            if (handle < 0) continue;
        } else if (!game.Kels || !game.Kels->ReloadKel(handle, name.c_str())) {
            handle = -1;
            continue;
        }
        if (Kel* kel = pool->GetKel(handle)) kel->SetShadowIndex(1);
        type.stamps[k] = zoom;
    }
    return type.kels[static_cast<size_t>(i)];
}

void MissileTypeTable::ReleaseGraphics(Game& game) {
    // The handle stays valid for ReloadKel; stamp -1 merely forces that reload.
    for (MissileType& t : types_)
        for (size_t k = 0; k < 3; ++k)
            if (t.kels[k] >= 0 && game.Kels && game.Kels->UnloadKel(t.kels[k])) t.stamps[k] = -1;
}

}  // namespace qorse
