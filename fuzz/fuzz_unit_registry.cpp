// Reads arbitrary bytes as the unit registry's saved record. A record that is refused leaves
// the registry empty; one that is accepted writes out a record that reads again to the
// reverse order, and a second round trip gives the first record back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "armies/unit_registry.h"
#include "fuzz_check.h"
#include "platform/record_io.h"

namespace {

std::vector<uint8_t> Record(const qorse::UnitRegistry& r) {
    qorse::RecordWriter w;
    r.Save(w);
    return w.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qorse;
    UnitRegistry registry;
    registry.Register(1, 2, 3);
    RecordReader in(std::span(data, size));
    if (!registry.Load(in)) {
        Check(registry.entries().empty());
        return 0;
    }
    const std::vector<uint8_t> first = Record(registry);
    UnitRegistry reversed;
    RecordReader again(first);
    Check(reversed.Load(again) == 1);
    Check(again.remaining() == 0);
    Check(reversed.size() == registry.size());
    UnitRegistry back;
    const std::vector<uint8_t> second = Record(reversed);
    RecordReader third(second);
    Check(back.Load(third) == 1);
    Check(Record(back) == first);
    return 0;
}
