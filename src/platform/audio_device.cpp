/*
 * Mixes sound buffers in software into interleaved 16-bit stereo, with result names and a pan rule
 * after DirectSound. Callers create and fill buffers and set their play state through ids, while
 * Render reads the samples, advances the positions and sums the output. Render holds mutex_ for
 * its whole run, so a method that takes the lock acts between two renders. A lost buffer refuses
 * writes and playing until it is restored, and its samples must then be written again.
 */
#include "platform/audio_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorse::platform {

namespace {

// Attenuation in hundredths of a decibel as a linear gain.
float Gain(int32_t hundredths_db) {
    // At or below kMinVolume the gain is a true zero, where the formula would leave a faint
    // remainder. In between, -600 gives 10^-0.3, about 0.5, and -2000 gives 0.1.
    if (hundredths_db <= kMinVolume) return 0.0f;
    if (hundredths_db >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

// Brings both depths to the signed 16-bit range. 8-bit samples are unsigned around 128, so 0 gives
// -32768 and 255 gives 32512; 16-bit ones are stored low byte first.
int32_t SampleAt(const uint8_t* p, int32_t bits) {
    if (bits == 8) return (static_cast<int32_t>(p[0]) - 128) << 8;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

bool FormatSupported(const WaveFormat& f) {
    return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) &&
           f.rate >= kMinFrequency && f.rate <= kMaxFrequency;
}

}  // namespace

const char* AudioResultName(AudioResult result) {
    switch (result) {
        case kAudioOk: return nullptr;
        case kAudioBufferLost: return "DSERR_BUFFERLOST";
        case kAudioOutOfMemory: return "DSERR_OUTOFMEMORY";
        case kAudioInvalidParam: return "DSERR_INVALIDPARAM";
        case kAudioAllocated: return "DSERR_ALLOCATED";
        case kAudioInvalidCall: return "DSERR_INVALIDCALL";
        case kAudioUninitialized: return "DSERR_UNINITIALIZED";
    }
    return "DSERR_GENERIC";
}

AudioDevice::Buffer* AudioDevice::Find(AudioBufferId id) {
    auto it = buffers_.find(id);
    return it == buffers_.end() ? nullptr : &it->second;
}

const AudioDevice::Buffer* AudioDevice::Find(AudioBufferId id) const {
    auto it = buffers_.find(id);
    return it == buffers_.end() ? nullptr : &it->second;
}

AudioBufferId AudioDevice::Add(Buffer buffer) {
    if (next_id_ <= 0) next_id_ = 1;  // wrapped after two thousand million buffers
    const AudioBufferId id = next_id_++;
    buffers_.emplace(id, std::move(buffer));
    return id;
}

AudioResult AudioDevice::CreateBuffer(const WaveFormat& format, uint32_t bytes, AudioBufferId* out) {
    *out = 0;
    if (!FormatSupported(format) || bytes == 0 || bytes % static_cast<uint32_t>(format.block_align()) != 0)
        return kAudioInvalidParam;
    Buffer b;
    try {
        // Silence is 0x80 in unsigned 8-bit samples and 0 in 16-bit ones. The memory is allocated
        // before the lock is taken, so a large buffer does not hold up Render.
        b.samples = std::make_shared<std::vector<uint8_t>>(bytes, format.bits == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        return kAudioOutOfMemory;
    }
    b.format = format;
    b.frequency = format.rate;
    std::lock_guard lock(mutex_);
    *out = Add(std::move(b));
    return kAudioOk;
}

AudioResult AudioDevice::Duplicate(AudioBufferId source, AudioBufferId* out) {
    *out = 0;
    std::lock_guard lock(mutex_);
    const Buffer* s = Find(source);
    if (!s) return kAudioInvalidParam;
    if (s->lost) return kAudioBufferLost;
    Buffer b;
    // The samples are shared, not copied: a Write through either id is heard in both. The source's
    // current frequency, volume, pan, position and play state are not carried over.
    b.samples = s->samples;
    b.format = s->format;
    b.frequency = s->format.rate;
    *out = Add(std::move(b));
    return kAudioOk;
}

void AudioDevice::Release(AudioBufferId id) {
    std::lock_guard lock(mutex_);
    buffers_.erase(id);
}

AudioResult AudioDevice::Write(AudioBufferId id, uint32_t offset, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    Buffer* b = Find(id);
    if (!b) return kAudioInvalidParam;
    if (b->lost) return kAudioBufferLost;
    const size_t size = b->samples->size();
    // offset is tested first so that size - offset cannot wrap. In a buffer of 100 bytes, 20 bytes
    // at offset 90 are refused as a whole, neither cut short nor wrapped round.
    if (offset > size || bytes.size() > size - offset) return kAudioInvalidParam;
    if (!bytes.empty()) std::memcpy(b->samples->data() + offset, bytes.data(), bytes.size());
    return kAudioOk;
}

AudioResult AudioDevice::Clear(AudioBufferId id, uint32_t offset, uint32_t bytes) {
    std::lock_guard lock(mutex_);
    Buffer* b = Find(id);
    if (!b) return kAudioInvalidParam;
    if (b->lost) return kAudioBufferLost;
    const size_t size = b->samples->size();
    if (offset > size || bytes > size - offset) return kAudioInvalidParam;
    std::memset(b->samples->data() + offset, b->format.bits == 8 ? 0x80 : 0, bytes);
    return kAudioOk;
}

AudioResult AudioDevice::Play(AudioBufferId id, bool loop) {
    return OnBuffer(id, [loop](Buffer& b) {
        if (b.lost) return kAudioBufferLost;
        // The position is left as it is, so playing resumes where Stop left it; on a buffer
        // already playing only the looping can change.
        b.playing = true;
        b.looping = loop;
        return kAudioOk;
    });
}

AudioResult AudioDevice::Stop(AudioBufferId id) {
    return OnBuffer(id, [](Buffer& b) {
        b.playing = false;
        b.looping = false;
        return kAudioOk;
    });
}

uint32_t AudioDevice::Status(AudioBufferId id) const {
    std::lock_guard lock(mutex_);
    const Buffer* b = Find(id);
    if (!b) return 0;
    uint32_t s = 0;
    if (b->playing) s |= kAudioPlaying;
    if (b->playing && b->looping) s |= kAudioLooping;
    if (b->lost) s |= kAudioBufferLostBit;
    return s;
}

AudioResult AudioDevice::Restore(AudioBufferId id) {
    return OnBuffer(id, [](Buffer& b) {
        if (b.lost) {
            b.lost = false;
            // The buffer comes back silent and, since MarkLost stopped it, not playing; the caller
            // fills it and starts it again.
            std::fill(b.samples->begin(), b.samples->end(), b.format.bits == 8 ? 0x80 : 0);
        }
        return kAudioOk;
    });
}

// The position counts frames in fixed point with 16 fraction bits. At 0x18000, which is frame 1.5,
// 4-byte frames give byte 4.
AudioResult AudioDevice::GetPosition(AudioBufferId id, uint32_t* bytes) const {
    return OnBuffer(id, [bytes](const Buffer& b) {
        *bytes = static_cast<uint32_t>((b.position >> 16) * static_cast<uint64_t>(b.format.block_align()));
        return kAudioOk;
    });
}

AudioResult AudioDevice::SetPosition(AudioBufferId id, uint32_t bytes) {
    return OnBuffer(id, [bytes](Buffer& b) {
        if (bytes >= b.samples->size()) return kAudioInvalidParam;
        // Rounds down to the start of a frame: with 4-byte frames, byte 10 becomes frame 2, stored
        // as 2 << 16.
        b.position = static_cast<uint64_t>(bytes / static_cast<uint32_t>(b.format.block_align())) << 16;
        return kAudioOk;
    });
}

AudioResult AudioDevice::SetVolume(AudioBufferId id, int32_t v) {
    return SetField(id, &Buffer::volume, v, kMinVolume, 0);
}

AudioResult AudioDevice::GetVolume(AudioBufferId id, int32_t* v) const { return GetField(id, &Buffer::volume, v); }

// In Render, negative values turn down the right side and positive ones the left; 0 attenuates
// neither.
AudioResult AudioDevice::SetPan(AudioBufferId id, int32_t pan) { return SetField(id, &Buffer::pan, pan, -10000, 10000); }

AudioResult AudioDevice::GetPan(AudioBufferId id, int32_t* pan) const { return GetField(id, &Buffer::pan, pan); }

AudioResult AudioDevice::SetFrequency(AudioBufferId id, int32_t hz) {
    return SetField(id, &Buffer::frequency, hz, kMinFrequency, kMaxFrequency);
}

AudioResult AudioDevice::GetFrequency(AudioBufferId id, int32_t* hz) const {
    return GetField(id, &Buffer::frequency, hz);
}

uint32_t AudioDevice::BufferBytes(AudioBufferId id) const {
    std::lock_guard lock(mutex_);
    const Buffer* b = Find(id);
    return b ? static_cast<uint32_t>(b->samples->size()) : 0;
}

int32_t AudioDevice::BufferCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(buffers_.size());
}

void AudioDevice::MarkLost(AudioBufferId id) {
    std::lock_guard lock(mutex_);
    if (Buffer* b = Find(id)) {
        b->lost = true;
        b->playing = false;
        b->looping = false;
    }
}

void AudioDevice::SetCaptureHook(CaptureHook hook) {
    std::lock_guard lock(mutex_);
    capture_ = std::move(hook);
}

void AudioDevice::Render(std::span<int16_t> out) {
    const size_t frames = out.size() / 2;
    std::lock_guard lock(mutex_);
    // Sums are kept in 32 bits and clamped only at the end, so voices may pass the 16-bit range on
    // the way: 30000 + 10000 - 10000 still gives 30000.
    mix_.assign(frames * 2, 0);
    for (auto& [id, b] : buffers_) {
        if (!b.playing || b.lost) continue;
        const uint8_t* data = b.samples->data();
        const uint64_t total = b.samples->size() / static_cast<size_t>(b.format.block_align());
        if (total == 0) continue;
        const float g = Gain(b.volume);
        // DirectSound's pan attenuates the far side only.
        const float gl = g * (b.pan > 0 ? Gain(-b.pan) : 1.0f);
        const float gr = g * (b.pan < 0 ? Gain(b.pan) : 1.0f);
        // Source frames per output frame, with 16 fraction bits. At half of kOutputRate the step
        // is 32768, so each source frame is used twice; nothing is interpolated.
        const uint64_t step = (static_cast<uint64_t>(b.frequency) << 16) / kOutputRate;
        const int32_t bytes_per_sample = b.format.bits / 8;
        const int32_t align = b.format.block_align();
        for (size_t i = 0; i < frames; ++i) {
            uint64_t frame = b.position >> 16;
            if (frame >= total) {
                if (!b.looping) {
                    // A finished one-shot rewinds, so the next Play starts from the beginning, and
                    // it adds nothing to the rest of this block.
                    b.playing = false;
                    b.position = 0;
                    break;
                }
                b.position -= total << 16;
                frame = b.position >> 16;
            }
            const uint8_t* p = data + frame * static_cast<uint64_t>(align);
            const int32_t left = SampleAt(p, b.format.bits);
            const int32_t right = b.format.channels == 2 ? SampleAt(p + bytes_per_sample, b.format.bits) : left;
            mix_[2 * i] += static_cast<int32_t>(static_cast<float>(left) * gl);
            mix_[2 * i + 1] += static_cast<int32_t>(static_cast<float>(right) * gr);
            b.position += step;
        }
        // A looping buffer whose last step passed its end wraps now, so its cursor stays inside.
        if (b.playing && (b.position >> 16) >= total) {
            // The modulo keeps the part by which the last step overshot the end, so the loop stays
            // in time.
            if (b.looping) b.position %= total << 16;
        }
    }
    for (size_t i = 0; i < frames * 2; ++i)
        out[i] = static_cast<int16_t>(std::clamp(mix_[i], -32768, 32767));
    if (out.size() > frames * 2) out[frames * 2] = 0;
    // The hook sees the clamped output in whole frames and runs with mutex_ held, so a slow one
    // delays the methods that wait for the lock.
    if (capture_) capture_(std::span<const int16_t>(out.data(), frames * 2));
}

}  // namespace qorse::platform
