// Music and speech streams: the refill half by half across a file's end, the repeat modes,
// the combat chain, fades, and the timer thread.
#include <atomic>
#include <filesystem>
#include <thread>

#include "audio/sound_fixture.h"
#include "platform/clock.h"

namespace qorse::testing {
namespace {

// Frame i's sample is i mod 20000 plus 1, so that order and gaps show (and none is silence).
std::vector<uint8_t> CountingSamples(int32_t frames) {
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < frames; ++i) {
        const uint16_t v = static_cast<uint16_t>(i % 20000 + 1);
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}

std::vector<uint8_t> LevelSamples(int32_t frames, int16_t level) {
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < frames; ++i) {
        out.push_back(static_cast<uint8_t>(level));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(level) >> 8));
    }
    return out;
}

class SoundStreams : public SoundFixture {
protected:
    std::string WriteSamples(const std::string& name, const std::vector<uint8_t>& samples,
                             const std::vector<std::vector<uint8_t>>& trailing = {}) {
        std::filesystem::create_directories(std::filesystem::path(dir_.File(name)).parent_path());
        const std::string path = dir_.File(name);
        EXPECT_TRUE(wavwrite::WriteFile(path, wavwrite::FileOfSamples(1, platform::AudioDevice::kOutputRate, 16, samples, trailing)));
        return path;
    }
    // Runs the timer `ticks` times, rendering 200 ms before each; the left channel heard.
    std::vector<int16_t> Play(int ticks) {
        std::vector<int16_t> left;
        for (int t = 0; t < ticks; ++t) {
            sound_.StreamTimerProc();
            std::vector<int16_t> out(4410 * 2);
            device_->Render(out);
            for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
        }
        return left;
    }
    static std::vector<int16_t> Runs(const std::vector<int16_t>& left) {
        std::vector<int16_t> runs;
        for (int16_t v : left)
            if (v != 0 && (runs.empty() || runs.back() != v)) runs.push_back(v);
        return runs;
    }
};

TEST_F(SoundStreams, AFileLongerThanTheBufferPlaysWholeAndInOrderThenEnds) {
    // 50000 frames: 100000 bytes, the 64000 of the first fill and two refills of halves.
    // Chunks after the data (tags) are not played.
    const std::string path = WriteSamples("music.wav", CountingSamples(50000), {wavwrite::Chunk("LIST", std::vector<uint8_t>(4000, 0x7F))});
    ASSERT_EQ(sound_.PlayStream(path, 0), 1);
    EXPECT_EQ(Play(0).size(), 0u);
    const std::vector<int16_t> left = Play(20);
    size_t start = 0;
    while (start < left.size() && left[start] == 0) ++start;
    ASSERT_LT(start + 50000, left.size());
    for (int32_t i = 0; i < 50000; ++i) ASSERT_EQ(left[start + static_cast<size_t>(i)], i % 20000 + 1) << i;
    for (size_t i = start + 50000; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << i;
    EXPECT_EQ(sound_.Stream(0).buffer, 0);  // stopped after its last samples
    EXPECT_TRUE(sound_.FaithMusicEnded());
}

TEST_F(SoundStreams, RepeatModesDecideWhatFollowsTheEnd) {
    const std::string path = WriteSamples("short.wav", LevelSamples(10000, 300));
    ASSERT_EQ(sound_.PlayStreamNoRepeat(path), 1);
    // A file shorter than the first fill still plays.
    EXPECT_EQ(Runs(Play(10)), std::vector<int16_t>{300});
    EXPECT_EQ(sound_.Stream(0).finished.load(), 1);
    EXPECT_FALSE(sound_.FaithMusicEnded());  // no repeat: the frame loop leaves it silent

    // The demo loop goes round "wav/music/m_life.wav" until its end-of-loop flag is set.
    TempFolder here("demo", TempFolder::kEnter);
    std::filesystem::create_directories("wav/music");
    ASSERT_TRUE(wavwrite::WriteFile("wav/music/m_life.wav",
                                    wavwrite::FileOfSamples(1, platform::AudioDevice::kOutputRate, 16, LevelSamples(20000, 700))));
    ASSERT_EQ(sound_.PlayDemoMusic(path), 1);
    EXPECT_EQ(Runs(Play(30)), (std::vector<int16_t>{300, 700}));
    EXPECT_NE(sound_.Stream(0).buffer, 0);
    sound_.Stream(0).end_of_loop = 1;
    Play(20);
    EXPECT_EQ(sound_.Stream(0).buffer, 0);
}

TEST_F(SoundStreams, ACombatChainFollowsTheMood) {
    sound_.SetCombatMusicDirectory(dir_.File("combat"), true);
    WriteSamples("combat/neut1a.wav", LevelSamples(12000, 100));
    WriteSamples("combat/neut1b.wav", LevelSamples(12000, 101));
    WriteSamples("combat/win3a.wav", LevelSamples(12000, 300));
    WriteSamples("combat/win3b.wav", LevelSamples(12000, 301));
    sound_.PlayMoodMusic();
    sound_.ModifyMood(3);
    const std::vector<int16_t> runs = Runs(Play(40));
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(std::vector<int16_t>(runs.begin(), runs.begin() + 4), (std::vector<int16_t>{100, 300, 301, 300}));
}

// Each loss leaves its side's strength; the mood is the enemy's level of loss less ours.
TEST_F(SoundStreams, TheCombatMoodFollowsTheSidesLosses) {
    sound_.SetCombatStrengths(100, 200);
    const struct {
        bool local, champion;
        int32_t strength;
        int32_t mood;
    } losses[] = {
        {false, false, 9, 0},     // 191 of 200 left: 95%
        {false, false, 11, 1},    // 180: 90%
        {true, false, 30, -1},    // ours 70: 70%, level 2
        {false, true, 100, 1},    // an enemy champion: 80 of 200, level 3
        {true, true, 0, -4},      // our champion
        {false, false, 0, 1},
        {false, false, 80, 2},    // nothing left to them (4), ours at 70% (2)
    };
    for (const auto& l : losses)
        EXPECT_EQ(sound_.CombatMoodAfterLoss(l.local, l.champion, l.strength), l.mood) << l.strength;
    // Once our champion fell every loss of ours is the worst, until the next combat.
    sound_.ArmyDied(true, true, true, 0);
    EXPECT_EQ(sound_.MoodValue, -4);
    EXPECT_EQ(sound_.CombatMoodAfterLoss(true, false, 0), -4);
    EXPECT_EQ(sound_.CombatMoodAfterLoss(false, false, 0), 2) << "our strength stayed at 70";
    sound_.SetCombatStrengths(0, 10);
    EXPECT_EQ(sound_.CombatMoodAfterLoss(true, false, 5), 0) << "a side of no strength loses nothing";
}

TEST_F(SoundStreams, FaithMusicAlternatesWithinItsPair) {
    TempFolder here("faith", TempFolder::kEnter);
    std::filesystem::create_directories("wav/music");
    for (auto [name, level] : {std::pair{"m_life", 10}, {"m_earth", 20}})
        ASSERT_TRUE(wavwrite::WriteFile(std::string("wav/music/") + name + ".wav",
                                        wavwrite::FileOfSamples(1, platform::AudioDevice::kOutputRate, 16,
                                                                LevelSamples(8000, static_cast<int16_t>(level)))));
    app_.game.GetPlayer(2)->faith = 6;  // EARTH: the life and earth pair
    std::vector<int16_t> heard;
    for (int i = 0; i < 3; ++i) {
        sound_.PlayFaithMusic(2);
        const std::vector<int16_t> runs = Runs(Play(8));
        ASSERT_EQ(runs.size(), 1u);
        heard.push_back(runs[0]);
        EXPECT_TRUE(sound_.FaithMusicEnded());
    }
    // The alternation starts at 1 and flips before each play: the pair's second file first.
    EXPECT_EQ(heard, (std::vector<int16_t>{20, 10, 20}));
}

TEST_F(SoundStreams, SilentMusicVolumePlaysNothingAndReportsSuccess) {
    const std::string path = WriteSamples("m.wav", LevelSamples(1000, 5));
    runner_.Execute("0 presetmusicvolume");
    EXPECT_EQ(sound_.PlayStream(path, 0), 1);
    EXPECT_EQ(sound_.Stream(0).file, nullptr);
}

platform::AudioDevice* g_fade_device = nullptr;
SoundManager* g_fade_sound = nullptr;
std::vector<int32_t> g_fade_volumes;

TEST_F(SoundStreams, AFadeStepsTheVolumeDownThenStops) {
    const std::string path = WriteSamples("m.wav", CountingSamples(40000));
    ASSERT_EQ(sound_.PlayStream(path, 0), 1);
    Play(1);
    g_fade_device = device_;
    g_fade_sound = &sound_;
    g_fade_volumes.clear();
    const platform::Sleeper old = platform::SetSleeper([](int32_t ms) {
        EXPECT_EQ(ms, 25);
        int32_t v = 1;
        g_fade_device->GetVolume(g_fade_sound->Stream(0).buffer, &v);
        g_fade_volumes.push_back(v);
    });
    sound_.FadeOutMusic();
    platform::SetSleeper(old);
    ASSERT_EQ(g_fade_volumes.size(), 100u);  // from 0 down to -1980 in steps of 20
    EXPECT_EQ(g_fade_volumes[0], 0);
    EXPECT_EQ(g_fade_volumes[1], 0);
    EXPECT_EQ(g_fade_volumes[99], -1960);
    EXPECT_EQ(sound_.Stream(0).buffer, 0);
}

TEST_F(SoundStreams, DamagedStreamFilesAreRefused) {
    for (const std::string& kind : wavwrite::DamagedKinds()) {
        if (kind == "data-past-end") continue;  // a stream plays what there is
        const std::string path = dir_.File(kind + ".wav");
        ASSERT_TRUE(wavwrite::WriteFile(path, wavwrite::Damaged(kind)));
        EXPECT_EQ(sound_.PlayStream(path, 1), 0) << kind;
    }
    EXPECT_EQ(sound_.PlayStream(dir_.File("missing.wav"), 1), 0);
}

// The timer thread refills while the main thread plays, stops and changes volumes and a
// device thread mixes; the shutdown comes while a stream plays. Run under the thread
// sanitizer.
TEST(SoundStreamTimer, TheTimerThreadSharesTheStreamsCleanlyAndStopsAtShutdown) {
    TempFolder dir("timer");
    const std::string path = dir.File("m.wav");
    ASSERT_TRUE(wavwrite::WriteFile(path, wavwrite::FileOfSamples(1, platform::AudioDevice::kOutputRate, 16, CountingSamples(30000))));
    auto device = platform::AudioDevice::OpenManual();
    platform::AudioDevice* d = device.get();
    auto sound = std::make_unique<SoundManager>();
    ASSERT_TRUE(sound->InitWithDevice(std::move(device), true));
    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        std::vector<int16_t> out(2 * 2205);
        while (!stop) {
            d->Render(out);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    for (int i = 0; i < 12; ++i) {
        sound->PlayStream(path, i % 2);
        sound->SetMusicVolume(-100 * i);
        sound->ModifyMood(i % 3 - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(90));
        if (i % 4 == 3) sound->StopStream(0);
    }
    sound->PlayStream(path, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    stop = true;
    mixer.join();
    sound->Shutdown();
    EXPECT_FALSE(sound->HasDevice());
}

}  // namespace
}  // namespace qorse::testing
