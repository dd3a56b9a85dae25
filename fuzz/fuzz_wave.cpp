// Reads arbitrary bytes as a WAV file. A file that is accepted must name a format the mixer
// plays and whole frames of samples inside the file; one that is refused must say why. The
// same bytes read through the streaming walk agree.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "audio/wav_file.h"
#include "fuzz_check.h"
#include "platform/audio_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    qorse::WaveInfo info;
    std::string why;
    const bool whole = qorse::ParseWave(file, &info, &why);
    Check(whole || !why.empty());
    if (whole) {
        const int32_t align = info.format.block_align();
        Check(align >= 1 && align <= 4);
        Check(info.data_size > 0 && info.data_size % static_cast<uint64_t>(align) == 0);
        Check(info.data_offset <= size && info.data_size <= size - info.data_offset);
        // The samples make a buffer that plays.
        auto device = qorse::platform::AudioDevice::OpenManual();
        qorse::platform::AudioBufferId id = 0;
        Check(device->CreateBuffer(info.format, static_cast<uint32_t>(info.data_size), &id) == qorse::platform::kAudioOk);
        Check(device->Write(id, 0, file.subspan(static_cast<size_t>(info.data_offset), static_cast<size_t>(info.data_size))) ==
              qorse::platform::kAudioOk);
        device->Play(id, false);
        int16_t out[64];
        device->Render(out);
    }
    qorse::WaveInfo streamed;
    const qorse::WaveReadAt read = [file](uint64_t offset, std::span<uint8_t> out) {
        if (offset > file.size() || out.size() > file.size() - offset) return false;
        std::memcpy(out.data(), file.data() + offset, out.size());
        return true;
    };
    const bool stream = qorse::ReadWaveHeader(read, size, true, &streamed, &why);
    if (whole) Check(stream && streamed.data_offset == info.data_offset && streamed.data_size == info.data_size);
    if (stream) Check(streamed.data_offset + streamed.data_size <= size);
    return 0;
}
