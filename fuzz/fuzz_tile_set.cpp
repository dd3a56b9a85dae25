// Reads arbitrary bytes as a tile-set file. A refused text leaves the set loaded before it
// exactly as it was; an accepted one keeps the set's invariants (types and tiles within their
// counts, every rule's tiles on the grid, the counts within their bounds), and every query on
// it stays in range, whatever the neighbours asked about.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "world/tile_set.h"
#include "fuzz_check.h"

namespace {

constexpr std::string_view kBefore =
    "LBM=before.lbm\nTILES=2,2\nTILESIZE=4,4\n"
    "TERRAINTYPE=0,0,\"Land\",0,0,0,0,0,0,0,0\n"
    "TILE=0,0,*,*,*,*,*,*,*,*\nTILE=1,0,0,0,0,0,0,0,0,0\n";

int Load(qorse::TileSet& set, std::span<const uint8_t> bytes) { return set.LoadText(bytes, "FUZZ\\TILES.TIL"); }

void CheckLoaded(qorse::TileSet& set) {
    using namespace qorse;
    Check(set.TypeCount() >= 1 && set.TypeCount() <= kMaxTerrainTypes);
    Check(set.TileCount() >= 1 && set.TileCount() <= kMaxTiles);
    Check(set.RuleCount() <= set.RuleCapacity());
    Check(set.texture_path().size() < static_cast<size_t>(kTexturePathSize));
    for (const TileRule& r : set.Rules()) {
        Check(r.type >= 0 && r.type < set.TypeCount() && !r.tiles.empty());
        for (int32_t t : r.tiles) Check(t >= 0 && t < set.TileCount());
    }
    for (int32_t type = -1; type <= set.TypeCount(); ++type) {
        const std::vector<int32_t>* self = set.SelfMatch(type);
        Check(self && self->size() <= static_cast<size_t>(set.TileCount()));
        for (int32_t t : *self) Check(t >= 0 && t < set.TileCount());
        const int32_t pick = set.PickTile(self);
        Check(self->empty() ? pick == set.default_tile : pick >= 0 && pick < set.TileCount());
        std::array<int32_t, 8> around;
        around.fill(self->empty() ? 0 : self->front());
        if (const std::vector<int32_t>* m = set.CalculateMatches(type, around))
            for (int32_t t : *m) Check(t >= 0 && t < set.TileCount());
        if (const char* name = set.GetTypeName(type)) Check(std::string_view(name).size() < kTerrainTypeNameSize);
    }
    for (int32_t tile = 0; tile < set.TileCount(); ++tile)
        for (int32_t d = 0; d < 8; ++d) {
            const int32_t side = set.GetTileSideType(tile, d);
            Check(side == set.GetType(tile) || (side >= 0 && side < set.TypeCount()));
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qorse::TileSet set;
    Check(Load(set, {reinterpret_cast<const uint8_t*>(kBefore.data()), kBefore.size()}) == 1);
    if (!Load(set, {data, size})) {
        Check(set.TileCount() == 4 && set.RuleCount() == 2 && set.texture_path() == "FUZZ\\before.lbm");
        return 0;
    }
    CheckLoaded(set);
    return 0;
}
