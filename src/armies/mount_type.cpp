/*
 * Holds the table of mount types that scripts fill, loads the kels of their layers, and paints a
 * still picture of a unit type with its mount. A script sizes the table with maxmounttypes before
 * addmounttype can succeed, because an unsized table has no room. GetKel then turns a layer's
 * script object into a kel handle for the current view mode, and ReleaseKels clears the view
 * stamps so that later use loads again. The picture is built from temporary kels of its own and
 * leaves the handles in the table alone.
 */
#include "armies/mount_type.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "app/app.h"
#include "armies/army_kinds.h"
#include "armies/unit_type_graphics.h"
#include "graphics/display.h"
#include "graphics/graphic_pool.h"
#include "graphics/kel.h"
#include "graphics/graphics_host.h"
#include "graphics/kel_operators.h"
#include "graphics/kel_player.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

constexpr int32_t kSnapshotCorpse = 9;
constexpr uint32_t kSnapshotPageFlag = 0x10;

// One set of names, built on the first call, serves mountkel, the pictures and the layers loaded
// for a view mode.
const SequenceNames& LayerNames() {
    static const SequenceNames names(kUnitSequenceNames, 1);
    return names;
}


// n ->
void op_maxmounttypes(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    // The count is checked against the memory bound before SetMax, so a refused count leaves the
    // old table in place.
    if (!armies || !FitsMemoryBound(in, n, 48) || !armies->mount_types.SetMax(n)) in.RaiseError("maxmounttypes failed");
}

// layer0 layer1 layer2 -> index
void op_addmounttype(Interpreter& in) {
    MountType t;
    // The last operand is on top of the stack, so the layers are popped from 2 down to 0. Errors
    // are tested once after the loop, before the table is touched.
    for (int layer = kMountLayers - 1; layer >= 0; --layer) t.file_procs[static_cast<size_t>(layer)] = in.Pop();
    if (in.error_code) return;
    FixedArmies* armies = FixedArmiesOf(in);
    const int32_t index = armies ? armies->mount_types.Append(t) : -1;
    // On failure -1 is pushed as well as the error raised.
    in.PushInt(index);
    if (index < 0) in.RaiseError("addmounttype failed");
}

// filename -> handle
void op_mountkel(Interpreter& in) {
    const ScriptObject name = in.Pop();
    if (in.error_code) return;
    if (!in.GetString(name)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    const UnitGraphicsHost host = UnitGraphicsHost::Of(HostOf(in));
    const std::string file(in.StringText(name));
    int32_t handle = host.pool ? host.pool->CreateKel(file.c_str(), &LayerNames()) : -1;
    // A handle of 0 or more can only have come from the pool, so the pool is not tested again
    // here. A failed load pushes -1 without raising an error.
    if (Kel* kel = handle >= 0 ? host.pool->GetKel(handle) : nullptr) kel->SetShadowIndex(1);
    in.PushInt(handle);
}

// A temporary player on a kel loaded from the file for the picture; empty when it does not
// load.
struct SnapshotLayer {
    // The player points at the kel, so the kel is declared first and destroyed last. Both sit
    // behind unique pointers, so their addresses hold when the vector of layers moves its
    // elements.
    std::unique_ptr<Kel> kel;
    std::unique_ptr<KelPlayer> player;
};

SnapshotLayer LoadSnapshotLayer(const std::string& file, const SequenceNames& names, bool main, int32_t sequence,
                                int32_t frame) {
    SnapshotLayer l;
    l.kel = std::make_unique<Kel>(file.c_str(), &names);
    if (!l.kel->loaded()) return {};
    if (main) ApplySequenceAliases(*l.kel);
    l.player = std::make_unique<KelPlayer>(l.kel.get());
    l.player->SetAction(sequence);
    l.player->SetFacing(3, 0);
    // The player is set one frame short and then stepped once: for frame 5 it is set to 4 and
    // advanced.
    l.player->SetFrame(frame - 1);
    l.player->NextFrame();
    return l;
}

// doodad variant action frame unittype ->
void op_unitsnapshot(Interpreter& in) {
    int32_t handle, variant, action, frame, unit_type;
    if (!PopInts(in, handle, variant, action, frame, unit_type)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    UnitType* type = armies ? armies->unit_types.Get(unit_type) : nullptr;
    if (!type) {
        platform::DebugOutput("unitsnapshot - no such unit type\r\n");
        return;
    }
    GraphicPool* pool = PoolOrNull(in);
    Doodad* doodad = pool ? pool->GetDoodad(handle) : nullptr;
    if (!doodad || !doodad->page) {
        platform::DebugOutput("unitsnapshot: no doodad\r\n");
        return;
    }
    static const SequenceNames main_names(kUnitSequenceNames, 0);
    std::vector<SnapshotLayer> layers;
    std::string name;
    if (UnitTypeKelFileName(*type, kUnitKelMain, in, variant, &name))
        layers.push_back(LoadSnapshotLayer(name, main_names, true, action, frame));
    // A corpse lies without its mount.
    if (action != kSnapshotCorpse)
        if (MountType* mount = armies->mount_types.Get(type->mount_type))
            for (int l = 0; l < kMountLayers; ++l)
                if (KelFileNameFor(mount->file_procs[static_cast<size_t>(l)], in, variant, &name))
                    layers.push_back(LoadSnapshotLayer(name, LayerNames(), false, action == 0 ? 0 : 2, frame));
    // Layers that did not load are dropped here, because the loops below use each player untested
    // and pair rects with layers by index.
    std::erase_if(layers, [](const SnapshotLayer& l) { return !l.player; });
    // The box starts as the drawing point itself, so it holds that point whatever the layers
    // cover, and with no layers the page is 1 by 1.
    DirtyRect box{320, 240, 320, 240};
    std::vector<DirtyRect> rects;
    for (const SnapshotLayer& l : layers) {
        DirtyRect r;
        l.player->GetRect(&r, 320, 240);
        rects.push_back(r);
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    GraphicPage* page = doodad->page;
    // Edges are inclusive, hence the added 1: a box from 300 to 350 makes a page 51 wide, and a
    // layer whose left edge is 310 is drawn at 10. If the page cannot be made, the doodad keeps
    // its position and size.
    if (!page->Create(box.right - box.left + 1, box.bottom - box.top + 1, true)) return;
    page->flags |= kSnapshotPageFlag;
    doodad->x = doodad->y = 0;
    doodad->width = page->width;
    doodad->height = page->height;
    for (size_t i = 0; i < layers.size(); ++i)
        layers[i].player->Draw(*page, rects[i].left - box.left, rects[i].top - box.top, -1, 0);
}

constexpr OperatorEntry kMountOperators[] = {
    {"unitsnapshot", op_unitsnapshot},
    {"maxmounttypes", op_maxmounttypes},
    {"addmounttype", op_addmounttype},
    {"mountkel", op_mountkel},
};

}  // namespace

int32_t MountType::LoadLayerKel(int layer, const UnitGraphicsHost& host) {
    const auto l = static_cast<size_t>(layer);
    // The callback gives the kel the same shadow index as mountkel does.
    return ViewModeKel(kel_handles[l], view_stamps[l], file_procs[l], host, &LayerNames(), &LayerNames(),
                       [](Kel& kel) { kel.SetShadowIndex(1); });
}

int32_t MountType::GetKel(int layer, const UnitGraphicsHost& host) {
    if (layer < 0 || layer >= kMountLayers) return -1;
    int32_t asked = -1;
    // Asking for one layer refreshes all three, so the layers of a mount do not end up on
    // different view modes. A layer number out of range loads nothing.
    for (int l = 0; l < kMountLayers; ++l) {
        const int32_t h = LoadLayerKel(l, host);
        if (l == layer) asked = h;
    }
    return asked;
}

void MountType::ReleaseKels(const UnitGraphicsHost& host) {
    for (int l = 0; l < kMountLayers; ++l) {
        Kel* kel = host.pool ? host.pool->GetKel(kel_handles[static_cast<size_t>(l)]) : nullptr;
        if (kel) {
            kel->Unload();
            host.RefreshUsers(kel);
        }
        // The stamp is cleared even when the layer has no kel, while the handle is kept for the
        // next load.
        view_stamps[static_cast<size_t>(l)] = -1;
    }
}

int MountTypeTable::SetMax(int32_t n) {
    if (n <= 0 || n > (1 << 20)) return 0;
    std::vector<MountType> fresh;
    try {
        fresh.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The new records are built aside and swapped in only once the allocation has succeeded. The
    // old ones die on return, so pointers from an earlier Get must not be kept across this call.
    records_.swap(fresh);
    count_ = 0;
    return 1;
}

int32_t MountTypeTable::Append(const MountType& type) {
    // The vector's size is the capacity and count_ the part in use: after SetMax(2), three calls
    // return 0, 1 and -1.
    if (count_ >= static_cast<int32_t>(records_.size())) return -1;
    records_[static_cast<size_t>(count_)] = type;
    return count_++;
}

void MountTypeTable::ReleaseKels(const UnitGraphicsHost& host) {
    for (int32_t i = 0; i < count_; ++i) records_[static_cast<size_t>(i)].ReleaseKels(host);
}

std::span<const OperatorEntry> MountOperators() { return kMountOperators; }

}  // namespace qorse
