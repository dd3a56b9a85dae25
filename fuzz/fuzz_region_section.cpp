// Reads arbitrary bytes as the saved game's region section (the first byte picks the version
// of the file). A section that is refused leaves the geography as it was; one that is
// accepted writes out a section that reads again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "platform/record_io.h"
#include "world/geography.h"

namespace {

using namespace qorse;

std::vector<uint8_t> Section(const Geography& geo) {
    RecordWriter w;
    geo.Save(w);
    return w.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Geography& geo = []() -> Geography& {
        static Geography g;
        g.Create(4, 3);
        g.MarkBorder(2, 0, 2, 2);
        g.FindRegions();
        g.GetRegion(0).SetName("Start");
        return g;
    }();
    if (size == 0) return 0;
    constexpr int32_t kVersions[] = {56, 57, 111};
    const int32_t version = kVersions[data[0] % std::size(kVersions)];

    const std::vector<uint8_t> before = Section(geo);
    RecordReader in(std::span(data + 1, size - 1));
    if (!geo.Load(in, version)) {
        Check(Section(geo) == before);
        return 0;
    }
    const std::vector<uint8_t> first = Section(geo);
    RecordReader again(first);
    Check(geo.Load(again, 111) == 1);
    Check(again.remaining() == 0);
    Check(Section(geo) == first);
    // The finders run on whatever was loaded.
    geo.FindRegions();
    return 0;
}
