// The sound manager's life, its effects and their requesters.

#include "audio/sound_manager.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "graphics/sound_live_bytes.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {
void AddRawBytes(int64_t n) { live_bytes::sound_raw += n; }
// The sizes the original records had, which the statistics report.
constexpr int64_t kTerrainSoundBytes = 208;
constexpr int64_t kSoundListBytes = 12;
constexpr int64_t kManagerBytes = 1500;
}  // namespace

using platform::AudioBufferId;
using platform::AudioResult;
using platform::kAudioLooping;
using platform::kAudioOk;
using platform::kAudioPlaying;

// 100 gives 0, 60 gives -1000 and 0 gives -2500, which is kSilentVolume; 150 counts as 100.
int32_t VolumeToAttenuation(int32_t volume) {
    volume = std::clamp(volume, 0, 100);
    return -(2500 - 25 * volume);
}

// The sign is ignored and the division drops the remainder, so -1000 and -1010 both give 60. The
// result lies in 0..100 only for attenuations down to -2500.
int32_t AttenuationToVolume(int32_t attenuation) {
    const int32_t magnitude = attenuation < 0 ? -attenuation : attenuation;
    return 100 - magnitude / 25;
}

SoundManager::SoundManager() {
    // -1 marks a free slot, since 0 is a valid effect number.
    static_fx_.fill(-1);
    dynamic_fx_.fill(-1);
    live_bytes::terrain_sound += kTerrainSoundBytes * kTerrainSoundSets;
    live_bytes::sound_list += kSoundListBytes;
    AddRawBytes(kManagerBytes);
}

SoundManager::~SoundManager() {
    Shutdown();
    live_bytes::terrain_sound -= kTerrainSoundBytes * kTerrainSoundSets;
    live_bytes::sound_list -= kSoundListBytes;
    // The names are counted at 4 bytes per place of the declared capacity, as SetMaxSoundFx added
    // them, not by their real length.
    live_bytes::sound_fx_names -= 4 * static_cast<int64_t>(sound_list.capacity);
    AddRawBytes(-kManagerBytes);
}

bool SoundManager::Init(platform::WindowHandle) {
    return InitWithDevice(platform::AudioDevice::OpenSdl(), true);
}

bool SoundManager::InitWithDevice(std::unique_ptr<platform::AudioDevice> device, bool start_timer) {
    if (!device) return false;
    device_ = std::move(device);
    // Started here rather than at construction: the App and its manager are built inside
    // main, and no thread may run before the manager it serves.
    if (start_timer) timer_.Start(kStreamTimerDelay, [this] { StreamTimerProc(); });
    return true;
}

void SoundManager::Shutdown() {
    timer_.Stop();
    // A repeated call ends here, so the destructor can follow an explicit Shutdown.
    if (!device_) return;
    StopAllFx();
    for (int i = 0; i < kStaticSoundBuffers; ++i) {
        device_->Release(static_[static_cast<size_t>(i)]);
        static_[static_cast<size_t>(i)] = 0;
        static_fx_[static_cast<size_t>(i)] = -1;
    }
    for (int i = 0; i < kDynamicSoundBuffers; ++i) {
        device_->Release(dynamic_[static_cast<size_t>(i)]);
        dynamic_[static_cast<size_t>(i)] = 0;
        dynamic_fx_[static_cast<size_t>(i)] = -1;
    }
    StopAmbient();
    StopStream(0);
    StopStream(1);
    // Last, because every release above goes through the device.
    device_.reset();
}

void SoundManager::DebugError(AudioResult result, const char* message) {
    // A longer message is cut by snprintf to fit.
    char text[160];
    switch (result) {
        case platform::kAudioOutOfMemory:
        case platform::kAudioInvalidParam:
        case platform::kAudioAllocated:
        case platform::kAudioInvalidCall:
        case platform::kAudioUninitialized:
            std::snprintf(text, sizeof text, " DirectSound error %s %s\r\n", platform::AudioResultName(result), message);
            break;
        default:
            std::snprintf(text, sizeof text, " DirectSound error %d %s\r\n", static_cast<int>(result), message);
            break;
    }
    platform::DebugOutput(text);
}

void SoundManager::DrawDebugText(const std::string& text) {
    if (app_ && app_->services.display) app_->services.display->DrawWindowText(text, 10, 350, 640, 370);
}

// ---- the effect table ----

void SoundManager::SetMaxSoundFx(int32_t n) {
    // A count of 0 or less leaves the table as it is; a positive one empties it, which makes the
    // effect numbers handed out before meaningless.
    if (n <= 0) return;
    sound_list.names.clear();
    sound_list.names.shrink_to_fit();
    // At most 4096 places are reserved ahead, so a huge count from a script does not claim the
    // memory at once; the capacity still takes the full count.
    sound_list.names.reserve(static_cast<size_t>(std::min(n, 4096)));
    // Only the difference is booked: going from 100 places to 300 adds 800 bytes.
    live_bytes::sound_fx_names += 4 * (static_cast<int64_t>(n) - sound_list.capacity);
    sound_list.capacity = n;
}

int32_t SoundManager::AddSoundFx(std::string name) {
    // The effect number is the position in the list, so names must be added in the order the
    // numbers expect. Before SetMaxSoundFx the capacity is 0 and every name is refused.
    if (sound_list.count() >= sound_list.capacity) return -1;
    sound_list.names.push_back(std::move(name));
    return sound_list.count() - 1;
}

bool SoundManager::EffectFileBytes(int32_t effect, std::vector<uint8_t>* bytes) {
    if (effect < 0 || effect >= sound_list.count()) return false;
    const std::string& name = sound_list.names[static_cast<size_t>(effect)];
    if (name.empty()) return false;
    return ReadDataFile(app_, name.c_str(), kLoadLooseAllowed, kArchiveSounds, bytes);
}

// Needs a device, which LoadWave checks. The new buffer is created and filled before the old one
// is released, so a missing file, a bad wave or a failed creation leaves *slot as it was.
int SoundManager::LoadEffectInto(int32_t effect, AudioBufferId* slot) {
    std::vector<uint8_t> bytes;
    if (!EffectFileBytes(effect, &bytes)) return 0;
    WaveInfo info;
    std::string why;
    if (!ParseWave(bytes, &info, &why)) {
        platform::DebugOutput("LoadWave - " + sound_list.names[static_cast<size_t>(effect)] + ": " + why + "\r\n");
        return 0;
    }
    AudioBufferId id = 0;
    const AudioResult r = device_->CreateBuffer(info.format, static_cast<uint32_t>(info.data_size), &id);
    if (r != kAudioOk) {
        DebugError(r, "CreateSoundBuffer");
        return 0;
    }
    // Relies on ParseWave having accepted only a data range that lies within the bytes read.
    device_->Write(id, 0, std::span<const uint8_t>(bytes).subspan(static_cast<size_t>(info.data_offset),
                                                                  static_cast<size_t>(info.data_size)));
    if (*slot) device_->Release(*slot);
    *slot = id;
    AddRawBytes(static_cast<int64_t>(info.data_size));
    return 1;
}

int SoundManager::LoadWave(int32_t effect, AudioBufferId* slot) {
    if (!device_) return 0;
    return LoadEffectInto(effect, slot);
}

int SoundManager::LoadStatic(int32_t effect) {
    if (!device_) return 0;
    for (int32_t fx : static_fx_)
        if (fx == effect && effect >= 0) return 1;
    for (int i = 0; i < kStaticSoundBuffers; ++i) {
        if (static_fx_[static_cast<size_t>(i)] != -1) continue;
        if (!LoadWave(effect, &static_[static_cast<size_t>(i)])) return 0;
        // Set only after the load succeeds, so a failed effect leaves the slot free for the next
        // one.
        static_fx_[static_cast<size_t>(i)] = effect;
        return 1;
    }
    return 0;
}

// Returns the slot that holds the effect, or -1. A slot already holding it comes first, then a
// free one, then the first whose buffer is not sounding, which is emptied for it.
int SoundManager::LoadDynamic(int32_t effect) {
    if (!device_) return -1;
    for (int i = 0; i < kDynamicSoundBuffers; ++i)
        if (dynamic_fx_[static_cast<size_t>(i)] == effect && effect >= 0) return i;
    int slot = -1;
    for (int i = 0; i < kDynamicSoundBuffers && slot < 0; ++i)
        if (dynamic_fx_[static_cast<size_t>(i)] == -1) slot = i;
    for (int i = 0; i < kDynamicSoundBuffers && slot < 0; ++i) {
        if (device_->Status(dynamic_[static_cast<size_t>(i)]) & (kAudioPlaying | kAudioLooping)) continue;
        // The size has to be asked for before the release, while the handle is still valid.
        AddRawBytes(-static_cast<int64_t>(device_->BufferBytes(dynamic_[static_cast<size_t>(i)])));
        device_->Release(dynamic_[static_cast<size_t>(i)]);
        dynamic_[static_cast<size_t>(i)] = 0;
        // Marked free right away, so that a failed load below does not leave the old effect's
        // number on an empty slot.
        dynamic_fx_[static_cast<size_t>(i)] = -1;
        slot = i;
    }
    if (slot < 0) return -1;
    if (!LoadWave(effect, &dynamic_[static_cast<size_t>(slot)])) return -1;
    dynamic_fx_[static_cast<size_t>(slot)] = effect;
    return slot;
}

// Empties the loaded slots only; the channels are not stopped, as they hold duplicates under
// handles of their own.
void SoundManager::FreeStatic() {
    if (!device_) return;
    for (int i = 0; i < kStaticSoundBuffers; ++i) {
        if (!static_[static_cast<size_t>(i)]) continue;
        AddRawBytes(-static_cast<int64_t>(device_->BufferBytes(static_[static_cast<size_t>(i)])));
        device_->Release(static_[static_cast<size_t>(i)]);
        static_[static_cast<size_t>(i)] = 0;
        static_fx_[static_cast<size_t>(i)] = -1;
    }
}

void SoundManager::FreeIdleDynamic() {
    if (!device_) return;
    for (int i = 0; i < kDynamicSoundBuffers; ++i) {
        const AudioBufferId b = dynamic_[static_cast<size_t>(i)];
        // A sounding buffer is left loaded and can be freed by a later call.
        if (!b || (device_->Status(b) & (kAudioPlaying | kAudioLooping))) continue;
        AddRawBytes(-static_cast<int64_t>(device_->BufferBytes(b)));
        device_->Release(b);
        dynamic_[static_cast<size_t>(i)] = 0;
        dynamic_fx_[static_cast<size_t>(i)] = -1;
    }
}

// ---- channels ----

void SoundManager::ReleaseChannel(int channel) {
    // A reference, so that the assignment below clears the channel itself. Callers check the
    // device first, because an occupied channel is stopped through it.
    AudioBufferId& b = channels_[static_cast<size_t>(channel)];
    if (b) {
        device_->Stop(b);
        device_->Release(b);
    }
    b = 0;
    // The default requester is -1, the same as kInterfaceRequester, so a free channel looks like
    // an interface one. Code that searches by requester must also test the buffer, as
    // StopRequester and SmartSound do.
    channel_fx_[static_cast<size_t>(channel)] = ChannelFx{};
}

bool SoundManager::ChannelSounding(int channel) const {
    const AudioBufferId b = channels_[static_cast<size_t>(channel)];
    return device_ && b && (device_->Status(b) & (kAudioPlaying | kAudioLooping));
}

// Returns -1 for a silent request, a requester already sounding, no free channel or a sound that
// cannot be loaded. Otherwise it plays a duplicate of the loaded buffer, so one effect can sound
// on several channels at once.
int SoundManager::PlayFx(int32_t effect) {
    if (!device_ || effect < 0 || effect >= sound_list.count() || request.volume <= kSilentVolume) return -1;
    for (int c = 0; c < kSoundChannels; ++c) {
        const AudioBufferId b = channels_[static_cast<size_t>(c)];
        if (!b) continue;
        uint32_t status = device_->Status(b);
        if (status & platform::kAudioBufferLostBit) {
            device_->Restore(b);
            status = device_->Status(b);
        }
        // If requester 7 still sounds on any channel, its new request is dropped and the old sound
        // goes on; the interface's sounds may overlap.
        if (channel_fx_[static_cast<size_t>(c)].requester == request.requester &&
            request.requester != kInterfaceRequester && (status & (kAudioPlaying | kAudioLooping)))
            return -1;
    }
    int channel = -1;
    for (int c = 0; c < kSoundChannels && channel < 0; ++c) {
        const AudioBufferId b = channels_[static_cast<size_t>(c)];
        if (!b) {
            channel = c;
        } else if (!(device_->Status(b) & (kAudioPlaying | kAudioLooping))) {
            // Finished sounds keep their channel until a later request needs it; nothing else here
            // collects them when they end.
            ReleaseChannel(c);
            channel = c;
        }
    }
    if (channel < 0) return -1;

    AudioBufferId* source = nullptr;
    // The number in the message tells where the source came from: 1 a static slot, 2 a dynamic
    // slot, 3 a dynamic slot filled just now.
    const char* message = "DUPLICATE SOUND BUFFER ERROR 1";
    for (int i = 0; i < kStaticSoundBuffers && !source; ++i)
        if (static_fx_[static_cast<size_t>(i)] == effect) source = &static_[static_cast<size_t>(i)];
    if (!source) {
        message = "DUPLICATE SOUND BUFFER ERROR 2";
        for (int i = 0; i < kDynamicSoundBuffers && !source; ++i)
            if (dynamic_fx_[static_cast<size_t>(i)] == effect) source = &dynamic_[static_cast<size_t>(i)];
    }
    if (!source) {
        message = "DUPLICATE SOUND BUFFER ERROR 3";
        const int slot = LoadDynamic(effect);
        if (slot < 0) return -1;
        source = &dynamic_[static_cast<size_t>(slot)];
    }
    AudioBufferId copy = 0;
    AudioResult r = device_->Duplicate(*source, &copy);
    if (r == platform::kAudioBufferLost) {
        device_->Restore(*source);
        // Restoring a lost buffer does not bring back its samples, so the file is loaded again
        // into the same slot before the second attempt.
        if (!LoadWave(effect, source)) return -1;
        r = device_->Duplicate(*source, &copy);
    }
    if (r != kAudioOk) {
        DebugError(r, message);
        return -1;
    }
    channels_[static_cast<size_t>(channel)] = copy;
    channel_fx_[static_cast<size_t>(channel)] = ChannelFx{request.requester, effect};
    device_->SetPan(copy, 0);
    // The request's volume is already an attenuation. It is set before Play, so the sound does not
    // start at another level.
    device_->SetVolume(copy, std::max(request.volume, platform::kMinVolume));
    device_->Play(copy, request.loop == 1);
    return channel;
}

// Takes a script volume of 0..100 and answers 1 or 0 instead of the channel; the pan is ignored.
// Volume 0 becomes -2500 and is refused as silent. The values stay in `request` for later calls
// that read it.
int SoundManager::PlayFx(int32_t effect, int32_t requester, int32_t volume, int32_t, bool loop) {
    request.requester = requester;
    request.effect = effect;
    request.volume = VolumeToAttenuation(volume);
    request.loop = loop ? 1 : 0;
    return PlayFx(effect) >= 0 ? 1 : 0;
}

// Stops the requester named in `request`, that is, the one set by the latest call that filled it
// in.
void SoundManager::StopRequester() {
    if (!device_) return;
    for (int c = 0; c < kSoundChannels; ++c)
        if (channels_[static_cast<size_t>(c)] && channel_fx_[static_cast<size_t>(c)].requester == request.requester)
            ReleaseChannel(c);
}

void SoundManager::StopRequester(int32_t requester) {
    // The change outlasts this call: a following PlayFx(effect) plays for this requester unless it
    // is set again.
    request.requester = requester;
    StopRequester();
}

void SoundManager::StopRequesterLoops() {
    if (!device_) return;
    for (int c = 0; c < kSoundChannels; ++c) {
        const AudioBufferId b = channels_[static_cast<size_t>(c)];
        // One-shots of the same requester are left to finish.
        if (b && channel_fx_[static_cast<size_t>(c)].requester == request.requester &&
            (device_->Status(b) & kAudioLooping))
            ReleaseChannel(c);
    }
}

void SoundManager::StopRequesterLoops(int32_t requester) {
    request.requester = requester;
    StopRequesterLoops();
}

void SoundManager::StopAllFx() {
    if (!device_) return;
    for (int c = 0; c < kSoundChannels; ++c) ReleaseChannel(c);
}

int SoundManager::SmartSound(int32_t effect) {
    request.requester = kSmartSoundRequester;
    // Stopping the previous smart sound first keeps the one-per-requester rule in PlayFx from
    // refusing the new one.
    StopRequester();
    request.loop = 0;
    request.volume = FxAttenuation;
    for (int c = 0; c < kSoundChannels; ++c)
        if (channel_fx_[static_cast<size_t>(c)].requester == kInterfaceRequester && ChannelSounding(c)) {
            // An effects setting of 0 gives -1250, about half the range. A setting of -1000 gives
            // -2750, which PlayFx refuses as silent, so at low settings nothing plays under an
            // interface sound.
            request.volume = FxAttenuation + (FxAttenuation - 2500) / 2;
            break;
        }
    return PlayFx(effect);
}

// ---- the configured volumes ----

void SoundManager::SetLastAudioSettings(const std::array<int32_t, 4>& attenuations) {
    static constexpr const char* kNames[] = {"music", "effects", "speech", "ambient"};
    std::array<int32_t, 4> a = attenuations;
    for (size_t i = 0; i < a.size(); ++i) {
        // For example, -3000 becomes -2500 and 10 becomes 0, and each correction is reported by
        // name.
        const int32_t taken = std::clamp(a[i], kSilentVolume, 0);
        if (taken != a[i])
            platform::DebugOutput("SoundManager - configured " + std::string(kNames[i]) + " volume " +
                                  std::to_string(a[i]) + " is outside -2500..0; " + std::to_string(taken) +
                                  " is used\r\n");
        a[i] = taken;
    }
    SetMusicVolume(a[0]);
    SetFxVolume(a[1]);
    SetSpeechVolume(a[2]);
    SetAmbientVolume(a[3]);
    // SetAmbientVolume leaves this level alone, and GameTickSounds would otherwise raise it by
    // only 200 per call.
    AmbientLoopVolume = a[3];
}

bool SoundManager::VolumesInForce(std::array<int32_t, 4>* attenuations) const {
    // The output array is left untouched in this case.
    if (!device_) return false;
    *attenuations = {MusicAttenuation, FxAttenuation, SpeechAttenuation, AmbientAttenuation};
    return true;
}

}  // namespace qorse
