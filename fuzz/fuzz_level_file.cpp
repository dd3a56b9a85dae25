// Reads arbitrary bytes as a dungeon level file into a world. A refused file leaves the world
// and the version word as they were; an accepted one leaves at most its level's place in the
// world, a place with a procedure id, and its version in the version word.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_world.h"
#include "world/dungeon_levels.h"
#include "world/terrain_sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qorse;
    static fuzz::FuzzWorld world;
    const std::vector<uint8_t> before = world.SaveList();
    world.game().Version = 0;
    Tree* level = nullptr;
    if (!ReadDungeonLevelFile(WorldOf(world.game()), std::span<const uint8_t>(data, size), &level)) {
        Check(level == nullptr);
        Check(world.game().Version == 0);
        Check(world.SaveList() == before);
    } else {
        Check(world.game().Version > 0);
        if (level) {
            Check(level->procedure_id >= 0);
            Check(world.list().GetSprite(level->id) == level);
            world.game().RemoveSprite(level);
        }
        Check(world.SaveList() == before);
    }
    world.game().FreeRemovedSprites();
    return 0;
}
