// Writes the saved game that the location view's script test starts from: a world of grass
// 16 x 12 on the demo's tile set with one army of player 1 at (5, 4), which the local
// interface has selected. Scripts cannot yet put an army on the map or select one.
//   location_fixture FILE

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "armies/army.h"
#include "support/program_world.h"
#include "tilewrite.h"
#include "world/map.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: location_fixture FILE\n");
        return 2;
    }
    using namespace qorse;
    namespace tw = tilewrite;
    App app;
    const testing::ProgramWorld parts = testing::AttachProgramWorld(app.game);
    app.game.NewGame(2);
    Map& map = parts.world->map();
    const std::string text = tw::TileSetText("TILES.LBM");
    if (!map.tile_set.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "TILES.TIL") ||
        !map.Create(16, 12, true))
        return 1;
    for (int32_t l = 0; l < map.LocationCount(); ++l)
        map.Cells()[static_cast<size_t>(l)].tile = static_cast<int16_t>(tw::PlainVariant(tw::kGrass, l % 4));
    map.InitMovementFlags(true);
    std::strncpy(app.game.MapTileSet.data(), "TILES.TIL", app.game.MapTileSet.size() - 1);
    auto* army = new Army(1);
    army->AddUnit(testing::UnitOf(0, 1));
    const int32_t id = map.AddSprite(army, 5 + 16 * 4);
    if (id < 0) return 1;
    app.Rules().SelectArmy(app, app.LocalSelection(), id, 0);
    if (!app.game.SaveGame(argv[1])) {
        std::fprintf(stderr, "location_fixture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
