// Reads arbitrary bytes as a configuration file, the first byte choosing how many help panels
// exist (none at all, 0, 12 or 200). Every panel gets a state, what was read writes out and
// reads back to the same values, and a file written whole reads back complete.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "game/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qorse;
    if (size == 0) return 0;
    constexpr int32_t kPanelCounts[] = {-1, 0, 12, 200};
    const int32_t panels = kPanelCounts[data[0] % 4];
    const std::span<const uint8_t> bytes(data + 1, size - 1);

    ConfigRecord first;
    const ConfigRead read = DecodeConfig(bytes, panels, &first);
    Check(first.has_panels == (panels >= 0));
    Check(first.panels.size() == static_cast<size_t>(panels < 0 ? 0 : panels));

    ConfigRecord again;
    again.volumes = {7, 7, 7, 7};
    again.center_on_movement = 7;
    const ConfigRead second = DecodeConfig(EncodeConfig(first), panels, &again);
    Check(second.complete && second.machine_id);
    Check(again == first);
    if (read.complete) Check(read.machine_id);
    return 0;
}
