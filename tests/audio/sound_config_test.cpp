// The configured volumes handed to the sound manager: what it keeps, what the scripts read
// back, and what the music, ambience and effects that sound then take.
#include <climits>

#include "audio/sound_fixture.h"
#include "support/log_reader.h"

namespace qorse::testing {
namespace {

class ConfiguredVolumes : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        wavwrite::Tone tune;
        tune.frames = 80000;  // longer than the stream's buffer, so it is still playing
        music_ = WriteWave("tune.wav", tune);
        sound_.terrain_sounds[1].loop_effect = AddEffect("wind.wav", 2000);
        effect_ = AddEffect("click.wav", 2000);
    }
    // Music and the ambient loop sounding at -100 and no effect, as before a change.
    void StartSounding() {
        sound_.StopAllFx();
        sound_.SetMusicVolume(-100);
        sound_.SetAmbientVolume(-100);
        sound_.AmbientLoopVolume = -100;
        ASSERT_EQ(sound_.PlayStream(music_, 0), 1);
        sound_.StreamTimerProc();
        sound_.SetTerrainClass(1);
        ASSERT_NE(sound_.Stream(0).buffer, 0);
        ASSERT_NE(sound_.AmbientLoopBuffer(), 0);
    }
    // The volume the buffer has, or "none" when there is no buffer.
    std::string VolumeOf(platform::AudioBufferId buffer) const {
        int32_t v = 0;
        if (buffer == 0 || device_->GetVolume(buffer, &v) != platform::kAudioOk) return "none";
        return std::to_string(v);
    }

    std::string music_;
    int32_t effect_ = -1;
};

TEST_F(ConfiguredVolumes, ReachTheManagerAndWhatSoundsClampedToTheGamesRange) {
    struct Case {
        std::array<int32_t, 4> configured;  // music, effects, speech, ambient
        std::array<int32_t, 4> in_force;
        const char* read_back;  // getmusicvolume ... getambientvolume
        const char* music;      // the music buffer's volume
        const char* ambient;    // the ambient loop's volume
        const char* effect;     // the volume of a channel that playsoundfx started
    };
    const Case cases[] = {
        {{-500, -1000, -1500, -200}, {-500, -1000, -1500, -200}, "80 60 40 92", "-500", "-200", "-1000"},
        // The game's start values, read as attenuations, lie above the range: loudest.
        {{55, 90, 90, 55}, {0, 0, 0, 0}, "100 100 100 100", "0", "0", "0"},
        // Silence stops the music and the ambience and refuses effects; -2499 still sounds.
        {{-2500, -2499, -2600, INT32_MIN}, {-2500, -2499, -2500, -2500}, "0 1 0 0", "none", "none", "-2499"},
        {{-2499, -2500, 0, -2499}, {-2499, -2500, 0, -2499}, "1 0 100 1", "-2499", "-2499", "none"},
        {{INT32_MAX, INT32_MIN, 1, 0}, {0, -2500, 0, 0}, "100 0 100 100", "0", "0", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.read_back);
        StartSounding();
        app_.game.LastAudioSettings = c.configured;
        EXPECT_EQ(runner_.RunForIntegers("setlastaudiosettings getmusicvolume getsoundfxvolume getspeechvolume "
                                         "getambientvolume"),
                  c.read_back);
        std::array<int32_t, 4> in_force{};
        ASSERT_TRUE(sound_.VolumesInForce(&in_force));
        EXPECT_EQ(in_force, c.in_force);
        EXPECT_EQ(sound_.Stream(1).start_volume, c.in_force[2]);  // what the next speech starts at
        EXPECT_EQ(sound_.AmbientLoopVolume, c.in_force[3]);     // set at once, not faded to
        EXPECT_EQ(VolumeOf(sound_.Stream(0).buffer), c.music);
        EXPECT_EQ(VolumeOf(sound_.AmbientLoopBuffer()), c.ambient);
        sound_.request = SoundRequest{kInterfaceRequester, effect_, sound_.FxAttenuation};
        const int channel = sound_.PlayFx(effect_);
        EXPECT_EQ(VolumeOf(channel >= 0 ? sound_.ChannelBuffer(channel) : 0), c.effect);
    }
}

TEST_F(ConfiguredVolumes, AValueOutsideTheRangeSaysWhatIsUsed) {
    DebugCapture debug;
    app_.game.LastAudioSettings = {-700, 90, -700, -700};
    runner_.Execute("setlastaudiosettings");
    EXPECT_EQ(JoinLines(debug.NewLines()), "SoundManager - configured effects volume 90 is outside -2500..0; 0 is used");
}

// Without a sound device no volume is in force: the music and the ambience keep their
// attenuations, the two that are only stored take theirs.
TEST(ConfiguredVolumesWithoutADevice, AreNotInForce) {
    SoundManager sound;
    sound.SetLastAudioSettings({-100, -200, -300, -400});
    std::array<int32_t, 4> in_force{};
    EXPECT_FALSE(sound.VolumesInForce(&in_force));
    EXPECT_EQ(sound.MusicAttenuation, 0);
    EXPECT_EQ(sound.FxAttenuation, -200);
    EXPECT_EQ(sound.SpeechAttenuation, -300);
    EXPECT_EQ(sound.AmbientAttenuation, 0);
}

}  // namespace
}  // namespace qorse::testing
