// Writes the demo's dungeon: the chain of level files that the cave on the demo map leads
// down to.
//
//   levelwrite FOLDER   writes FOLDER/LEVEL1.QOR, the first level (a place whose procedure
//                       id, 7, is the level's; the cave's map-file procedure names it), and
//                       FOLDER/LEVELEND.QOR, the file that ends the chain (scenery only)
//
// Exit status: 0 done, 1 an error, 2 wrong usage.

#include <cstdio>
#include <string>
#include <vector>

#include "world/dungeon_levels.h"
#include "world/map.h"
#include "world/terrain_sprite.h"

namespace {

// The level id of the cave's only level below ground.
constexpr int32_t kFirstLevel = 7;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: levelwrite FOLDER\n");
        return 2;
    }
    using namespace qorse;
    const std::string folder = argv[1];
    // The map block of a level file is never used; a small one is written.
    Map map;
    if (!map.Create(4, 4, true)) return 1;
    Tree rock(0);
    rock.location = 1;
    Tree level(0);
    level.location = 5;
    level.procedure_id = kFirstLevel;
    const std::vector<Sprite*> first{&rock, &level};
    const std::vector<Sprite*> end{&rock};
    if (!SaveDungeonLevelFile(folder + "/LEVEL1.QOR", map, first) ||
        !SaveDungeonLevelFile(folder + "/LEVELEND.QOR", map, end)) {
        std::fprintf(stderr, "levelwrite: cannot write the level files in %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
