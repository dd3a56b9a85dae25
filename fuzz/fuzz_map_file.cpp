// Reads arbitrary bytes as a map file and as the map's section of a save game (the first
// byte picks the format of the section). A file or section that is refused leaves the map as
// it was and the reader where it started; one that is accepted writes out bytes that read
// again into the same map and write out the same bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_world.h"
#include "world/map_file.h"

namespace {

using namespace qorse;

std::vector<uint8_t> Snapshot(Map& map, Game& game) {
    RecordWriter w;
    map.Save(w);
    map.SaveLocationFlags(w);
    w.WriteI32(game.ScenarioProperties);
    return w.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::FuzzWorld world;
    Map& map = world.map();
    Game& game = world.game();
    if (size == 0) return 0;
    constexpr int32_t kFormats[] = {49, 50, 99, 100, 111};

    // The map file.
    const std::span<const uint8_t> file(data + 1, size - 1);
    std::vector<uint8_t> before = Snapshot(map, game);
    RecordReader in(file);
    if (!map.Load(in, true)) {
        Check(in.position() == 0);
        Check(Snapshot(map, game) == before);
    } else {
        RecordWriter out;
        map.Save(out);
        Check(std::equal(out.bytes().begin(), out.bytes().end(), file.begin(),
                         file.begin() + static_cast<std::ptrdiff_t>(in.position())));
    }
    game.FreeRemovedSprites();

    // The save game's section.
    game.Version = kFormats[data[0] % std::size(kFormats)];
    before = Snapshot(map, game);
    RecordReader section(file);
    if (!LoadMapSection(*WorldOf(game), section)) {
        Check(section.position() == 0);
        Check(Snapshot(map, game) == before);
    } else {
        RecordWriter out;
        Check(SaveMapSection(*WorldOf(game), out) == 1);
        const std::vector<uint8_t> saved = out.Take();
        game.Version = 111;
        RecordReader again(saved);
        Check(LoadMapSection(*WorldOf(game), again) == 1);
        Check(again.remaining() == 0);
        RecordWriter twice;
        SaveMapSection(*WorldOf(game), twice);
        Check(twice.bytes() == saved);
    }
    // The sprites a new map freed go at the fixed point, as after a tick.
    game.FreeRemovedSprites();
    return 0;
}
