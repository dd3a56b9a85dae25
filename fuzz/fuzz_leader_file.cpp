// Reads arbitrary bytes as a named and as a default leader file into the custom leader's
// workbench. A refused file leaves the workbench and the unit serial as they were; an accepted
// one leaves a workbench whose own file reads back, to a file of the same size (a unit's
// lists come back in the reverse order, so the bytes may differ).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "armies/custom_leader.h"
#include "fuzz_check.h"
#include "fuzz_world.h"

namespace {

std::vector<uint8_t> Named(const qorse::VirtualArmy& bench, int32_t difficulty) {
    qorse::RecordWriter w;
    if (bench.army) bench.Write(w, difficulty);
    return w.Take();
}

std::vector<uint8_t> Default(const qorse::VirtualArmy& bench) {
    qorse::RecordWriter w;
    if (bench.army) bench.WriteDefault(w);
    return w.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qorse;
    static fuzz::FuzzWorld world;
    VirtualArmy& bench = world.armies().virtual_army;
    const int32_t serial = world.game().WorldUnitSerial;
    const std::span<const uint8_t> bytes(data, size);

    const std::vector<uint8_t> before = Named(bench, 0);
    RecordReader in(bytes);
    int32_t difficulty = 0;
    if (!bench.Read(in, world.armies(), &difficulty)) {
        Check(Named(bench, 0) == before);
    } else {
        const std::vector<uint8_t> once = Named(bench, difficulty);
        RecordReader again(once);
        int32_t read_difficulty = 0;
        Check(bench.Read(again, world.armies(), &read_difficulty));
        Check(read_difficulty == difficulty);
        Check(Named(bench, difficulty).size() == once.size());
    }

    const std::vector<uint8_t> default_before = Default(bench);
    RecordReader din(bytes);
    if (!bench.ReadDefault(din, world.armies())) {
        Check(Default(bench) == default_before);
    } else {
        const std::vector<uint8_t> once = Default(bench);
        RecordReader again(once);
        Check(bench.ReadDefault(again, world.armies()));
        Check(Default(bench).size() == once.size());
    }
    Check(world.game().WorldUnitSerial == serial);
    return 0;
}
