// Effects through the capture hook: the requester rules, the channel limit, volumes, loops
// and lost buffers.
#include "audio/sound_fixture.h"
#include "support/log_reader.h"

namespace qorse::testing {
namespace {

class SoundEffects : public SoundFixture {};

TEST_F(SoundEffects, ARequesterSoundsOnceAtATimeButInterfaceSoundsNeverBlock) {
    // The constant tone at the default amplitude of 0.5 gives samples of 16383, the level that the
    // mix is measured against below.
    const int32_t fx = AddEffect("a.wav", 100);
    EXPECT_GE(sound_.PlayFx(fx, 205, 100, 0, false), 1);
    EXPECT_EQ(sound_.PlayFx(fx, 205, 100, 0, false), 0);  // army 205 is still sounding
    EXPECT_EQ(sound_.PlayFx(fx, 206, 100, 0, false), 1);
    EXPECT_EQ(sound_.PlayFx(fx, kInterfaceRequester, 100, 0, false), 1);
    EXPECT_EQ(sound_.PlayFx(fx, kInterfaceRequester, 100, 0, false), 1);
    // Four of the five plays were accepted, so a frame sums to 4 * 16383 = 65532 and the expected
    // sample is the clamped 32767.
    EXPECT_NEAR(Render(1)[0], 4 * 16383 > 32767 ? 32767 : 4 * 16383, 2);
    // One frame is already mixed, so 100 more run past the end of the 100-frame effect and free
    // requester 205.
    Render(100);  // every copy has ended
    EXPECT_EQ(sound_.PlayFx(fx, 205, 100, 0, false), 1);
}

TEST_F(SoundEffects, TheSixthSoundIsRefusedAndNothingIsCutOff) {
    const int32_t fx = AddEffect("a.wav", 100, 0.1);
    for (int i = 0; i < kSoundChannels; ++i) EXPECT_EQ(sound_.PlayFx(fx, -1, 100, 0, false), 1) << i;
    // Requester -1 was accepted repeatedly in the loop, so this 0 comes from the lack of a free
    // channel. Nothing has been rendered, so no copy can have ended by itself.
    EXPECT_EQ(sound_.PlayFx(fx, -1, 100, 0, false), 0);
    for (int c = 0; c < kSoundChannels; ++c) EXPECT_TRUE(sound_.ChannelSounding(c));
}

TEST_F(SoundEffects, SilentVolumesAndUnknownEffectsAreRefused) {
    const int32_t fx = AddEffect("a.wav");
    sound_.request.requester = -1;
    sound_.request.volume = kSilentVolume;
    // The one-argument form takes its settings from `request` and reports a refusal as -1 and
    // success as 0, whereas the five-argument form returns 0 for a refusal.
    EXPECT_EQ(sound_.PlayFx(fx), -1);
    sound_.request.volume = 0;
    EXPECT_EQ(sound_.PlayFx(sound_.sound_list.count()), -1);
    EXPECT_EQ(sound_.PlayFx(-1), -1);
    EXPECT_EQ(sound_.PlayFx(fx), 0);
}

TEST_F(SoundEffects, VolumeAttenuatesTheMixAndALoopKeepsSounding) {
    const int32_t fx = AddEffect("a.wav", 100);
    sound_.request = SoundRequest{kInterfaceRequester, fx, -600, 0, 1};
    ASSERT_EQ(sound_.PlayFx(fx), 0);
    const std::vector<int16_t> out = Render(1000);
    EXPECT_NEAR(out[2 * 999], 8211, 2);  // 16383 at -6 dB, ten times round the loop
    // StopRequesterLoops takes no argument, so the requester whose loops should stop is put in
    // `request` first.
    sound_.request.requester = kInterfaceRequester;
    sound_.StopRequesterLoops();
    EXPECT_FALSE(sound_.ChannelSounding(0));
}

TEST_F(SoundEffects, SmartSoundDucksUnderAnInterfaceSound) {
    const int32_t fx = AddEffect("a.wav", 100);
    sound_.FxAttenuation = -500;
    EXPECT_EQ(sound_.SmartSound(fx), 0);
    EXPECT_EQ(sound_.request.volume, -500);
    sound_.StopAllFx();
    sound_.PlayFx(fx, kInterfaceRequester, 80, 0, false);
    sound_.SmartSound(fx);
    // This comes to -500 - 1500 = -2000, against the plain -500 requested when nothing else was
    // sounding.
    EXPECT_EQ(sound_.request.volume, -500 + (-500 - 2500) / 2);
}

TEST_F(SoundEffects, ALostSourceIsReloadedFromItsFile) {
    const int32_t fx = AddEffect("a.wav", 100);
    ASSERT_EQ(sound_.LoadStatic(fx), 1);
    // The LoadStatic above is needed because only a buffer that exists can be marked lost.
    device_->MarkLost(sound_.StaticBuffer(0));
    EXPECT_EQ(sound_.PlayFx(fx, kInterfaceRequester, 100, 0, false), 1);
    EXPECT_NEAR(Render(1)[0], 16383, 2);  // the reloaded samples, not the silence of a restore
}

TEST_F(SoundEffects, DynamicBuffersAreReusedOnlyWhenIdle) {
    std::vector<int32_t> fx;
    for (int i = 0; i < 7; ++i) fx.push_back(AddEffect("e" + std::to_string(i) + ".wav", 100));
    for (int i = 0; i < kDynamicSoundBuffers; ++i) EXPECT_EQ(sound_.LoadDynamic(fx[static_cast<size_t>(i)]), i);
    EXPECT_EQ(sound_.LoadDynamic(fx[2]), 2);  // already there
    EXPECT_EQ(sound_.LoadDynamic(fx[5]), 0);  // the first that does not sound
    EXPECT_EQ(sound_.DynamicEffect(0), fx[5]);
    // Nothing was played in this test, so every buffer is idle and gives up its effect; -1 marks
    // an empty one.
    sound_.FreeIdleDynamic();
    for (int i = 0; i < kDynamicSoundBuffers; ++i) EXPECT_EQ(sound_.DynamicEffect(i), -1);
}

TEST_F(SoundEffects, DamagedEffectFilesAreRefusedWithADebugLineAndPlayNothing) {
    DebugCapture debug;
    sound_.SetMaxSoundFx(20);
    for (const std::string& kind : wavwrite::DamagedKinds()) {
        const std::string path = dir_.File(kind + ".wav");
        ASSERT_TRUE(wavwrite::WriteFile(path, wavwrite::Damaged(kind)));
        const int32_t fx = sound_.AddSoundFx(path);
        EXPECT_EQ(sound_.PlayFx(fx, kInterfaceRequester, 100, 0, false), 0) << kind;
    }
    EXPECT_NE(debug.Text().find("LoadWave - "), std::string::npos);
    EXPECT_EQ(Render(10)[0], 0);
}

TEST_F(SoundEffects, WithoutADeviceEverythingIsSilent) {
    SoundManager silent;
    silent.SetMaxSoundFx(3);
    const int32_t fx = silent.AddSoundFx(dir_.File("none.wav"));
    EXPECT_EQ(silent.PlayFx(fx, -1, 100, 0, false), 0);
    EXPECT_EQ(silent.LoadStatic(fx), 0);
    // A dynamic load returns a buffer index, for which 0 is valid, so its failure is -1 and not
    // the 0 of LoadStatic.
    EXPECT_EQ(silent.LoadDynamic(fx), -1);
    silent.StopAllFx();
    silent.PlayMoodMusic();
    silent.Shutdown();
}

}  // namespace
}  // namespace qorse::testing
