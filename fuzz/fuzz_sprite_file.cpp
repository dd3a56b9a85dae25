// Reads arbitrary bytes as a sprite file into a world. A file that is refused leaves the
// world as it was; one that is accepted writes out a file that reads again, and again, into
// the same world: each reading turns a unit's modifier lists around (a node read goes onto
// the head of its list), so it is the second rewrite that gives back the same bytes. The
// tactical-map reading of the same bytes must hold together too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_world.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qorse;
    static fuzz::FuzzWorld world;
    const std::span<const uint8_t> file(data, size);

    const std::vector<uint8_t> before = world.SaveList();
    std::array<CombatRecord, 2> records{};
    RecordReader in(file);
    if (!world.list().Load(in, false, &records)) {
        Check(!world.list().LastLoadError().empty());
        Check(in.position() == 0 && !in.failed());
        Check(world.SaveList() == before);
    } else {
        Check(!world.list().Loading());
        const std::vector<uint8_t> saved = world.SaveList();
        RecordReader again(saved);
        Check(world.list().Load(again, false, nullptr) == 1);
        Check(again.remaining() == 0);
        const std::vector<uint8_t> turned = world.SaveList();
        Check(turned.size() == saved.size());
        RecordReader back(turned);
        Check(world.list().Load(back, false, nullptr) == 1);
        Check(back.remaining() == 0);
        Check(world.SaveList() == saved);
    }
    world.game().FreeRemovedSprites();

    RecordReader tactical(file);
    const std::vector<uint8_t> untouched = world.SaveList();
    if (!world.list().LoadOntoTacticalMap(tactical, false)) Check(world.SaveList() == untouched);
    world.game().FreeRemovedSprites();
    return 0;
}
