// The sound work of a frame. The mixer runs on the device's thread: one pull of 1024 frames
// with the five effect channels, the ambient loop and one-shot and both streams sounding.
// The main thread's part of a game tick with the ambience running (the loop's fade and the
// one-shot's pitch drift and draw), the frame loop's music check, and the requester scan of
// an effect play. The stream refill is the timer thread's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "audio/sound_manager.h"
#include "platform/audio_device.h"
#include "wavwrite.h"

namespace {

struct Sounding {
    qorse::SoundManager sound;
    qorse::platform::AudioDevice* device = nullptr;
    std::filesystem::path dir;

    Sounding() {
        dir = std::filesystem::temp_directory_path() / ("qorse_sound_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        auto d = qorse::platform::AudioDevice::OpenManual();
        device = d.get();
        sound.InitWithDevice(std::move(d), false);
        sound.SetMaxSoundFx(20);
        wavwrite::Tone t;
        t.frames = 22050;
        t.noise = true;
        for (int i = 0; i < 4; ++i) {
            t.rate = 11025 * (1 + i % 2);
            t.channels = 1 + i % 2;
            const std::string path = (dir / ("fx" + std::to_string(i) + ".wav")).string();
            wavwrite::WriteFile(path, wavwrite::File(t));
            sound.AddSoundFx(path);
        }
        for (int c = 0; c < qorse::kSoundChannels; ++c) sound.PlayFx(c % 4, -1, 80, 0, true);
        sound.terrain_sounds[1].loop_effect = 0;
        sound.terrain_sounds[1].one_shots[0] = 1;
        sound.terrain_sounds[1].count = 1;
        sound.SetTerrainClass(1);
        t.frames = 220500;
        t.rate = 22050;
        const std::string music = (dir / "music.wav").string();
        wavwrite::WriteFile(music, wavwrite::File(t));
        sound.PlayStream(music, 0);
        sound.PlayStream(music, 1);
        sound.StreamTimerProc();
    }
    ~Sounding() {
        sound.Shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_MixAllVoices(benchmark::State& state) {
    Sounding s;
    std::vector<int16_t> out(2 * 1024);
    for (auto _ : state) {
        s.device->Render(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("1024 frames (46 ms of sound), 9 voices");
}
BENCHMARK(BM_MixAllVoices);

void BM_FrameWithAmbience(benchmark::State& state) {
    Sounding s;
    bool scrolling = false;
    int n = 0;
    for (auto _ : state) {
        if (++n % 20 == 0) scrolling = !scrolling;
        s.sound.GameTickSounds(2, scrolling);
        benchmark::DoNotOptimize(s.sound.FaithMusicEnded());
        benchmark::DoNotOptimize(s.sound.PlayFx(2, 205, 80, 0, false));
    }
    state.SetLabel("main thread: a tick's ambient steps, the music check, an effect play");
}
BENCHMARK(BM_FrameWithAmbience);

void BM_StreamRefill(benchmark::State& state) {
    Sounding s;
    std::vector<int16_t> out(2 * 4410);
    for (auto _ : state) {
        s.device->Render(out);  // 200 ms of sound between two timer ticks
        s.sound.StreamTimerProc();
    }
    state.SetLabel("timer thread: 200 ms of mixing and one refill of both streams");
}
BENCHMARK(BM_StreamRefill);

}  // namespace

BENCHMARK_MAIN();
