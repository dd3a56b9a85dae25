#pragma once
// The sound device as the sound manager uses it: buffers of PCM samples, each with a play
// position, a status (playing, looping, lost), a volume in hundredths of a decibel, a pan and
// a playback frequency, and duplicates that share one buffer's samples. The mixing is ours:
// Render advances every playing buffer and mixes it into 16-bit stereo at kOutputRate. The
// program's device renders on SDL's audio thread (SDL's dummy driver when there is no sound
// hardware); a manual device renders only when asked, so tests decide how far time moves and
// read the mix through the capture hook. Every call is safe from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace qorse::platform {

struct WaveFormat {
    int32_t channels = 0;  // 1 or 2
    int32_t rate = 0;      // frames per second, 100..100000
    int32_t bits = 0;      // 8 (unsigned) or 16 (signed)
    int32_t block_align() const { return channels * bits / 8; }
};

enum AudioResult : int32_t {
    kAudioOk = 0,
    kAudioBufferLost,
    kAudioOutOfMemory,
    kAudioInvalidParam,
    kAudioAllocated,
    kAudioInvalidCall,
    kAudioUninitialized,
};
// The error's name ("DSERR_BUFFERLOST" ...), or null for success.
const char* AudioResultName(AudioResult result);

// Status bits.
inline constexpr uint32_t kAudioPlaying = 0x1;
inline constexpr uint32_t kAudioBufferLostBit = 0x2;
inline constexpr uint32_t kAudioLooping = 0x4;

inline constexpr int32_t kMinVolume = -10000;
inline constexpr int32_t kMinFrequency = 100;
inline constexpr int32_t kMaxFrequency = 100000;

// 0 names no buffer.
using AudioBufferId = int32_t;

class AudioDevice {
public:
    static constexpr int32_t kOutputRate = 22050;

    // The program's device on SDL's audio output; null when none opens, not even the dummy.
    static std::unique_ptr<AudioDevice> OpenSdl();
    // A device that renders only through Render.
    static std::unique_ptr<AudioDevice> OpenManual();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // A silent, stopped buffer of `bytes` bytes (a whole number of frames) of the format.
    AudioResult CreateBuffer(const WaveFormat& format, uint32_t bytes, AudioBufferId* out);
    // A new buffer over the same samples, stopped at position 0, at full volume, centred,
    // at the format's rate.
    AudioResult Duplicate(AudioBufferId source, AudioBufferId* out);
    // Stops and forgets the buffer; the samples go with the last buffer sharing them.
    void Release(AudioBufferId id);
    // Copies bytes into the buffer at offset (the lock, copy and unlock of one region).
    AudioResult Write(AudioBufferId id, uint32_t offset, std::span<const uint8_t> bytes);
    // Silence over a range.
    AudioResult Clear(AudioBufferId id, uint32_t offset, uint32_t bytes);
    AudioResult Play(AudioBufferId id, bool loop);
    AudioResult Stop(AudioBufferId id);
    // The status bits; 0 for an unknown buffer.
    uint32_t Status(AudioBufferId id) const;
    // A lost buffer is usable again; its samples are silence until written again.
    AudioResult Restore(AudioBufferId id);
    // The play cursor in bytes.
    AudioResult GetPosition(AudioBufferId id, uint32_t* bytes) const;
    AudioResult SetPosition(AudioBufferId id, uint32_t bytes);
    AudioResult SetVolume(AudioBufferId id, int32_t hundredths_db);  // -10000..0
    AudioResult GetVolume(AudioBufferId id, int32_t* hundredths_db) const;
    AudioResult SetPan(AudioBufferId id, int32_t pan);  // -10000 left .. 10000 right
    AudioResult GetPan(AudioBufferId id, int32_t* pan) const;
    AudioResult SetFrequency(AudioBufferId id, int32_t hz);  // 100..100000
    AudioResult GetFrequency(AudioBufferId id, int32_t* hz) const;
    // The buffer's size in bytes; 0 for an unknown buffer.
    uint32_t BufferBytes(AudioBufferId id) const;
    int32_t BufferCount() const;

    // Test hook: the buffer is lost, as DirectSound's were when another program took the
    // device: it neither plays nor duplicates until restored.
    void MarkLost(AudioBufferId id);

    // Mixes the next out.size() / 2 stereo frames, advancing every playing buffer, and
    // hands them to the capture hook.
    void Render(std::span<int16_t> out);
    using CaptureHook = std::function<void(std::span<const int16_t>)>;
    void SetCaptureHook(CaptureHook hook);

    // The SDL output, for OpenSdl.
    struct Output;

private:
    AudioDevice();
    struct Buffer {
        std::shared_ptr<std::vector<uint8_t>> samples;
        WaveFormat format;
        uint64_t position = 0;  // frames, 16.16
        bool playing = false;
        bool looping = false;
        bool lost = false;
        int32_t volume = 0;
        int32_t pan = 0;
        int32_t frequency = 0;
    };
    Buffer* Find(AudioBufferId id);
    const Buffer* Find(AudioBufferId id) const;
    // f(buffer) under the lock; kAudioInvalidParam for an unknown buffer.
    template <class F>
    AudioResult OnBuffer(AudioBufferId id, F f) {
        std::lock_guard lock(mutex_);
        Buffer* b = Find(id);
        return b ? f(*b) : kAudioInvalidParam;
    }
    template <class F>
    AudioResult OnBuffer(AudioBufferId id, F f) const {
        std::lock_guard lock(mutex_);
        const Buffer* b = Find(id);
        return b ? f(*b) : kAudioInvalidParam;
    }
    AudioResult SetField(AudioBufferId id, int32_t Buffer::*field, int32_t v, int32_t low, int32_t high) {
        return OnBuffer(id, [=](Buffer& b) {
            if (v < low || v > high) return kAudioInvalidParam;
            b.*field = v;
            return kAudioOk;
        });
    }
    AudioResult GetField(AudioBufferId id, int32_t Buffer::*field, int32_t* out) const {
        return OnBuffer(id, [=](const Buffer& b) {
            *out = b.*field;
            return kAudioOk;
        });
    }
    AudioBufferId Add(Buffer buffer);

    mutable std::mutex mutex_;
    std::map<AudioBufferId, Buffer> buffers_;
    AudioBufferId next_id_ = 1;
    std::vector<int32_t> mix_;
    CaptureHook capture_;
    std::unique_ptr<Output> output_;
};

}  // namespace qorse::platform
