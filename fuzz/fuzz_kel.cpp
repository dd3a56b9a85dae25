// Reads arbitrary bytes as a kel file and as a sequence-name header. A kel that is accepted
// must be whole: every lookup lands on a frame of the model, every frame fits the kel's
// largest size, and every frame decodes, in both decoders and mirrored, into buffers exactly
// as large as the frame without touching anything outside them.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/kel_engine.h"
#include "graphics/kel_file.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qorse;
    for (const KelHeaderDefine& d : ParseKelHeader(std::string_view(reinterpret_cast<const char*>(data), size)))
        Check(!d.name.empty() && d.name.size() < 200);

    static KelEngineScope scope;
    std::vector<uint8_t> bytes(data, data + size);
    KelEntry* entry = nullptr;
    std::string error;
    const int result = TheKelEngine()->Load(bytes, &entry, &error);
    if (result != kKelLoaded) {
        Check(result == kKelBadFile && !error.empty() && bytes.size() == size);
        return 0;
    }
    const KelFile& file = *entry->file;
    Check(file.size() == static_cast<int32_t>(size));
    for (const KelFrame& frame : file.frames()) {
        Check(frame.width <= file.max_width() && frame.height <= file.max_height());
        Check(file.Hotspots(frame).size() == frame.hotspot_count);
        const size_t pixels = static_cast<size_t>(frame.pixel_count());
        std::vector<uint8_t> tight(pixels);
        KelDecodeFrameToBuffer(*entry, frame, tight, false);
        for (bool mirror : {false, true}) {
            std::vector<uint8_t> rows(pixels);
            KelDecodeFrame(*entry, frame, KelTarget{rows.data(), frame.width, frame.height, frame.width}, nullptr,
                           mirror);
        }
    }
    for (int32_t s = 0; s < file.sequence_count(); ++s) {
        const int32_t directions = file.sequences()[static_cast<size_t>(s)].PresentedDirections();
        for (int32_t d = 0; d <= directions && d < 600; ++d) {
            const int32_t frames = file.PresentedFrames(s, d);
            for (int32_t k = 0; k <= frames && k < 300; ++k)
                if (const auto ref = file.Lookup(s, d, k)) Check(ref->index < file.frames().size());
        }
    }
    entry->Unload();
    return 0;
}
