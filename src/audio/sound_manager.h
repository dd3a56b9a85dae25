#pragma once
// The sound manager: five play channels for effects, made as duplicates of fifty static and
// five dynamic buffers loaded from WAV files, with the requester rules (a requester other
// than the interface's sounds at most once at a time); the four volumes; the terrain ambience
// of the scrolling map; and the music and speech streams, refilled half by half from their
// files on a timer thread. The timer thread and the main thread share the streams only under
// `lock_` with the busy flag; everything else is the main thread's.
//
// Without a sound device every operation does nothing (or refuses) and the game runs silent.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/services.h"
#include "audio/wav_file.h"
#include "platform/audio_device.h"
#include "platform/periodic_timer.h"

namespace qorse {

class App;

inline constexpr int kSoundChannels = 5;
inline constexpr int kStaticSoundBuffers = 50;
inline constexpr int kDynamicSoundBuffers = 5;
inline constexpr int kTerrainSoundSets = 10;
inline constexpr int kAmbientOneShots = 50;
// Attenuations at or below this are silence for the game's purposes.
inline constexpr int32_t kSilentVolume = -2500;

inline constexpr int32_t kInterfaceRequester = -1;
inline constexpr int32_t kSmartSoundRequester = -2;
inline constexpr int32_t kMissileRequester = -1000;

inline constexpr uint32_t kStreamBufferBytes = 64000;
inline constexpr uint32_t kStreamHalfBytes = 32000;
inline constexpr int32_t kStreamTimerDelay = 200;

// Script volume 0..100 (clamped) as an attenuation, and back.
int32_t VolumeToAttenuation(int32_t volume);
int32_t AttenuationToVolume(int32_t attenuation);

struct SoundRequest {
    int32_t requester = kInterfaceRequester;
    int32_t effect = -1;
    int32_t volume = 0;
    int32_t pan = 0;  // never set: effects play centred
    int32_t loop = 0;
};

// The effect file names that the start script fills.
struct SoundList {
    std::vector<std::string> names;
    int32_t capacity = 0;
    int32_t count() const { return static_cast<int32_t>(names.size()); }
};

struct TerrainSound {
    int32_t loop_effect = -1;
    std::array<int32_t, kAmbientOneShots> one_shots{};
    int32_t count = 0;
    TerrainSound() { one_shots.fill(-1); }
};

enum StreamState : int32_t { kStreamNew = 0, kStreamEnding = 1, kStreamFirstHalf = 2, kStreamSecondHalf = 3 };
enum RepeatMode : int32_t { kRepeatCombatChain = 0, kRepeatLoop = 1, kRepeatNone = 2, kRepeatDemo = 3 };

struct AudioStream {
    platform::AudioBufferId buffer = 0;
    std::FILE* file = nullptr;
    int32_t state = kStreamNew;
    uint64_t data_end = 0;
    platform::WaveFormat format;
    int32_t repeat_mode = kRepeatLoop;
    // Read by the frame loop without the lock.
    std::atomic<int32_t> finished{0};
    int32_t end_of_loop = 0;
    std::string last_file;
    int32_t last_half = 0;  // which half received the file's last data
    uint32_t end_offset = 0;     // where in the buffer the last data ends
    int32_t end_half_entered = 0;  // the cursor has reached the half of the last data
    int32_t start_volume = 0;      // what the first fill starts the buffer at
};

class SoundManager : public SoundService {
public:
    SoundManager();
    ~SoundManager() override;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    void AttachApp(App* app) { app_ = app; }
    App* app() const { return app_; }

    // ---- the App's service ----
    // Opens the program's sound device and starts the stream timer; false: silent.
    bool Init(platform::WindowHandle window) override;
    // Tests: a device of their own, with or without the timer thread (without it the test
    // runs StreamTimerProc itself).
    bool InitWithDevice(std::unique_ptr<platform::AudioDevice> device, bool start_timer);
    // Stops and joins the timer first, then releases every buffer and closes the streams.
    void Shutdown() override;
    bool FaithMusicEnded() override;
    void PlayFaithMusic(int player) override;
    void RestartLastTune() override;
    void StopRequester(int32_t requester) override;
    int PlayFx(int32_t effect, int32_t requester, int32_t volume, int32_t pan, bool loop) override;
    int32_t SpeechVolume() override { return AttenuationToVolume(SpeechAttenuation); }
    void StopAllFx() override;
    void GameTickSounds(int32_t view_mode, bool map_scrolling) override;
    void FadeOutMusic() override;
    void StopAmbient() override;
    void FreeStatic() override;
    void FreeIdleDynamic() override;
    void ModifyMood(int32_t value) override;
    void SetCombatStrengths(float local, float enemy) override;
    void ArmyDied(bool on_map, bool local, bool champion, int32_t worth) override;
    int32_t FxVolume() override { return AttenuationToVolume(FxAttenuation); }
    void StopRequesterLoops(int32_t requester) override;

    bool HasDevice() const { return device_ != nullptr; }
    platform::AudioDevice* device() const { return device_.get(); }

    // ---- effects ----
    // Plays with the request's requester, volume and loop: the channel 0..4, or -1 refused.
    int PlayFx(int32_t effect);
    void StopRequester();
    void StopRequesterLoops();
    int LoadStatic(int32_t effect) override;
    int LoadDynamic(int32_t effect);
    // Loads the effect's file into a new buffer in *slot (an old one there is released).
    int LoadWave(int32_t effect, platform::AudioBufferId* slot);
    // The effect a channel plays, -1 free; the channel's buffer.
    int32_t ChannelEffect(int channel) const { return channel_fx_[static_cast<size_t>(channel)].effect; }
    int32_t ChannelRequester(int channel) const { return channel_fx_[static_cast<size_t>(channel)].requester; }
    platform::AudioBufferId ChannelBuffer(int channel) const { return channels_[static_cast<size_t>(channel)]; }
    bool ChannelSounding(int channel) const;
    int32_t StaticEffect(int slot) const { return static_fx_[static_cast<size_t>(slot)]; }
    int32_t DynamicEffect(int slot) const { return dynamic_fx_[static_cast<size_t>(slot)]; }
    platform::AudioBufferId DynamicBuffer(int slot) const { return dynamic_[static_cast<size_t>(slot)]; }
    platform::AudioBufferId StaticBuffer(int slot) const { return static_[static_cast<size_t>(slot)]; }
    void SetMaxSoundFx(int32_t n);
    int32_t AddSoundFx(std::string name);
    // `smartsound`: ducks under a sounding interface sound.
    int SmartSound(int32_t effect);

    // ---- volumes and ambience ----
    void SetMusicVolume(int32_t a);
    // The music attenuation alone: what plays keeps its volume.
    void PresetMusicVolume(int32_t a);
    void SetFxVolume(int32_t a) { FxAttenuation = a; }
    void SetSpeechVolume(int32_t a);
    // The stream settings that the timer thread reads, set under the lock.
    void SetCombatMusicDirectory(std::string directory, bool set);
    void SetDemoFlag();
    void SetDebugDisplay(int32_t on);
    void SetAmbientVolume(int32_t a);
    // `setlastaudiosettings`: the configuration's attenuations (music, effects, speech,
    // ambient) through the four setters in that order, and the ambient loop's level set to
    // the new ambient setting at once rather than faded there. The file is outside input:
    // a value beyond the game's range -2500..0 is taken as the nearer end, so every
    // attenuation in force reads back as a volume 0..100.
    void SetLastAudioSettings(const std::array<int32_t, 4>& attenuations);
    // The four attenuations in the same order; false without a sound device, where none is
    // in force (setting the music or ambient volume does nothing there).
    bool VolumesInForce(std::array<int32_t, 4>* attenuations) const;
    // Values outside 0..1 store 1.
    void SetBuildingSpeechFlag(int32_t flag) { BuildingSpeechFlag = flag == 0 || flag == 1 ? flag : 1; }
    void PlayAmbientLoop(int32_t terrain_class);
    void PlayAmbientOneShot(int32_t terrain_class, int32_t effect);
    void TickAmbient(int32_t terrain_class);
    void SetTerrainClass(int32_t terrain_class);
    // `Map::PlayTerrainAmbiance`: the class that dominates the view, played when it changed.
    void PlayTerrainAmbiance() override;
    // The winner among counts of classes 0..8 (the tie-break priorities decide equals).
    static int32_t DominantTerrainClass(const std::array<int32_t, 9>& counts);
    platform::AudioBufferId AmbientLoopBuffer() const { return ambient_loop_; }
    platform::AudioBufferId AmbientOneShotBuffer() const { return ambient_one_shot_; }

    // ---- streams ----
    // 0 music, 1 speech.
    int PlayStream(const std::string& name, int stream);
    int PlayStreamNoRepeat(const std::string& name);
    int PlayDemoMusic(const std::string& name);
    void StopStream(int stream);
    void PlayMoodMusic();
    // The mood (-4..4) after a loss: the army's strength (its barter value) leaves the local
    // side's or the enemy's current strength, and the mood is the enemy's level of loss less
    // ours; once the local side lost a champion its every loss gives the worst mood, as the
    // loss of a champion of its own does.
    int32_t CombatMoodAfterLoss(bool local, bool champion, int32_t strength);
    // The timer's refill of both streams (public for tests that drive it).
    void StreamTimerProc();
    AudioStream& Stream(int n) { return streams_[static_cast<size_t>(n)]; }
    const std::string& NextCombatFile() const { return next_combat_file_; }

    // ---- the manager's values, as the operators read and set them ----
    int32_t MusicAttenuation = 0;
    int32_t FxAttenuation = 0;
    int32_t SpeechAttenuation = 0;
    int32_t AmbientAttenuation = 0;
    int32_t AmbientLoopVolume = 0;
    int32_t AmbientPitchStep = 0;
    int32_t AmbientClassPlaying = -1;
    int32_t AmbientClassChosen = -1;
    int32_t DefaultButtonSound = -1;
    int32_t BuildingSpeechFlag = 1;
    int32_t DebugDisplay = 0;
    int32_t MoodValue = -1;
    int32_t MoodKind = 2;  // 0 lose, 1 win, 2 neutral
    int32_t MoodLevel = 1;
    int32_t NeutralTrack = 1;
    int32_t PartToggle = 0;  // 0 part a, 1 part b
    // The combat music's measure of the battle: each side's strength at the start and now,
    // the local side first.
    float LocalStartStrength = 0.0f, EnemyStartStrength = 0.0f;
    float LocalStrength = 0.0f, EnemyStrength = 0.0f;
    bool LocalChampionLost = false;
    std::string CombatMusicDirectory;
    bool CombatMusicDirectorySet = false;
    int32_t DemoFlag = 0;
    int32_t FaithAlternation = 1;
    SoundRequest request;
    SoundList sound_list;
    std::array<TerrainSound, kTerrainSoundSets> terrain_sounds;

private:
    struct ChannelFx {
        int32_t requester = -1;
        int32_t effect = -1;
    };
    void ReleaseChannel(int channel);
    bool EffectFileBytes(int32_t effect, std::vector<uint8_t>* bytes);
    int LoadEffectInto(int32_t effect, platform::AudioBufferId* slot);
    void DebugError(platform::AudioResult result, const char* message);
    void DrawDebugText(const std::string& text);
    // Streams; the callers hold lock_.
    int OpenStream(AudioStream& s, const std::string& name);
    void StopStreamLocked(AudioStream& s);
    bool FillRange(AudioStream& s, int index, uint32_t offset);
    bool PositionAtData(std::FILE* file, uint64_t* data_end);
    void BuildCombatFileName(bool on_timer);
    bool OpenNextCombatTrack(AudioStream& s);
    int PlayStreamKind(const std::string& name, int kind);

    App* app_ = nullptr;
    std::unique_ptr<platform::AudioDevice> device_;
    std::array<platform::AudioBufferId, kSoundChannels> channels_{};
    std::array<ChannelFx, kSoundChannels> channel_fx_{};
    std::array<platform::AudioBufferId, kStaticSoundBuffers> static_{};
    std::array<int32_t, kStaticSoundBuffers> static_fx_{};
    std::array<platform::AudioBufferId, kDynamicSoundBuffers> dynamic_{};
    std::array<int32_t, kDynamicSoundBuffers> dynamic_fx_{};
    platform::AudioBufferId ambient_loop_ = 0;
    platform::AudioBufferId ambient_one_shot_ = 0;
    std::array<AudioStream, 2> streams_;
    std::string next_combat_file_;
    // Recursive: the refill stops a stream that ends while it holds the lock.
    std::recursive_mutex lock_;
    std::atomic<int32_t> busy_{0};
    platform::PeriodicTimer timer_;
};

}  // namespace qorse
