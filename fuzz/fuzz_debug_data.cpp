// Reads arbitrary bytes as a debug-data file, looking up procedures whose element count,
// serial and element come from the bytes too. A position found names a script whose name
// fits the file record; and a file written by our writer from the same bytes gives back, for
// every element of every procedure in it, the position that was written.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/record_io.h"
#include "script/debug_data.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qorse;
    const std::span<const uint8_t> file(data, size);
    RecordReader params(file.last(size < 12 ? size : 12));
    int32_t count = 0, element = 0;
    uint32_t serial = 0;
    params.ReadI32(&count);
    params.ReadU32(&serial);
    params.ReadI32(&element);
    DebugPosition found;
    if (FindDebugPosition(file, count, serial, element, &found)) Check(found.file.size() < kDebugNameFieldSize);

    // The same bytes as the makings of a file: a name, then groups of positions.
    RecordReader in(file);
    std::string name;
    in.ReadFixedString(in.remaining() < 40 ? in.remaining() : 40, &name);
    RecordWriter out;
    WriteDebugFileRecord(out, name);
    struct Group {
        uint32_t serial;
        std::vector<std::pair<int32_t, int32_t>> positions;  // element order
    };
    std::vector<Group> groups;
    for (uint8_t n; groups.size() < 16 && in.ReadU8(&n);) {
        Group g{static_cast<uint32_t>(groups.size()) * 7 + 1, {}};
        for (int i = 0; i < (n & 15); ++i) {
            int32_t line = 0, column = 0;
            in.ReadI32(&line);
            in.ReadI32(&column);
            g.positions.emplace_back(line, column);
        }
        for (auto it = g.positions.rbegin(); it != g.positions.rend(); ++it)
            WriteDebugPositionRecord(out, it->first, it->second);
        WriteDebugIdentityRecord(out, g.serial);
        groups.push_back(std::move(g));
    }
    for (const Group& g : groups) {
        const auto elements = static_cast<int32_t>(g.positions.size());
        for (int32_t e = 0; e < elements; ++e) {
            DebugPosition p;
            Check(FindDebugPosition(out.bytes(), elements, g.serial, e, &p));
            Check(p.file == name && p.line == g.positions[static_cast<size_t>(e)].first &&
                  p.column == g.positions[static_cast<size_t>(e)].second);
        }
    }
    return 0;
}
