// The mixer under the sound manager, on known samples.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio_device.h"
#include "wavwrite.h"

namespace qorse::platform {
namespace {

// Checks the output of an AudioDevice that OpenManual creates, which these tests advance by
// calling Render, so the expectations can name exact frames. Constant fills a new buffer with one
// steady level, and Mix renders the next frames as interleaved stereo: frame n has its left sample
// at 2 * n and its right one after it. Each Mix call goes on from where the last one stopped.
AudioBufferId Constant(AudioDevice& d, int32_t frames, int32_t rate = AudioDevice::kOutputRate, int32_t bits = 16) {
    wavwrite::Tone t;
    t.frames = frames;
    t.period = 0;
    t.rate = rate;
    t.bits = bits;
    const std::vector<uint8_t> samples = wavwrite::Samples(t);
    AudioBufferId id = 0;
    EXPECT_EQ(d.CreateBuffer(WaveFormat{1, rate, bits}, static_cast<uint32_t>(samples.size()), &id), kAudioOk);
    EXPECT_EQ(d.Write(id, 0, samples), kAudioOk);
    return id;
}

std::vector<int16_t> Mix(AudioDevice& d, size_t frames) {
    std::vector<int16_t> out(frames * 2);
    d.Render(out);
    return out;
}

TEST(Mixer, VolumeAndPanScaleKnownSamples) {
    struct Case {
        int32_t volume, pan;
        int left, right;
    };
    const int full = 16383;  // the tone's level: half of full scale
    // Volume and pan count hundredths of a decibel: -600 is a factor of 10^(-600 / 2000), about
    // 0.501, so 8210. Pan only attenuates the far side: 2000 leaves the right at full and takes
    // the left down 20 dB, to 1638.
    const Case cases[] = {
        {0, 0, full, full},
        {-600, 0, static_cast<int>(full * std::pow(10.0, -0.3)), static_cast<int>(full * std::pow(10.0, -0.3))},
        {0, 2000, static_cast<int>(full * 0.1), full},
        {0, -2000, full, static_cast<int>(full * 0.1)},
        {-10000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto d = AudioDevice::OpenManual();
        const AudioBufferId id = Constant(*d, 100);
        d->SetVolume(id, c.volume);
        d->SetPan(id, c.pan);
        d->Play(id, false);
        const std::vector<int16_t> out = Mix(*d, 10);
        EXPECT_NEAR(out[0], c.left, 2) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[1], c.right, 2) << c.volume << " " << c.pan;
    }
}

TEST(Mixer, AOnceBufferStopsAtItsEndAndALoopingOneGoesRound) {
    auto d = AudioDevice::OpenManual();
    const AudioBufferId once = Constant(*d, 100);
    const AudioBufferId loop = Constant(*d, 100);
    d->Play(once, false);
    d->Play(loop, true);
    EXPECT_EQ(d->Status(loop), kAudioPlaying | kAudioLooping);
    const std::vector<int16_t> out = Mix(*d, 150);
    // Frame 99 is the last one of the once buffer. The two levels add up to 32766, which still
    // fits in 16 bits.
    EXPECT_NEAR(out[2 * 99], 2 * 16383, 2);   // both
    EXPECT_NEAR(out[2 * 120], 16383, 2);      // the loop alone
    EXPECT_EQ(d->Status(once), 0u);
    uint32_t at = 0;
    d->GetPosition(loop, &at);
    // The position is in bytes: frame 50 at two bytes a frame.
    EXPECT_EQ(at, 50u * 2);  // 150 frames into a loop of 100
}

TEST(Mixer, FrequencyResamplesAndDuplicatesShareSamples) {
    auto d = AudioDevice::OpenManual();
    const AudioBufferId half_rate = Constant(*d, 100, AudioDevice::kOutputRate / 2, 8);
    AudioBufferId copy = 0;
    ASSERT_EQ(d->Duplicate(half_rate, &copy), kAudioOk);
    d->Play(copy, false);
    // 100 frames at half the rate cover 200 output frames, so the copy still sounds after 199 and
    // has ended after 201.
    Mix(*d, 199);
    EXPECT_NE(d->Status(copy), 0u);  // a buffer at half the rate lasts twice as long
    Mix(*d, 2);
    EXPECT_EQ(d->Status(copy), 0u);
    d->Release(half_rate);
    d->SetPosition(copy, 0);
    d->Play(copy, false);
    // One 8-bit step is 256 wide in the 16-bit output, hence a tolerance of 300 around 16256
    // instead of 2.
    EXPECT_NEAR(Mix(*d, 1)[0], 127 * 256 / 2, 300);  // its samples outlive the source
}

TEST(Mixer, ALostBufferNeitherPlaysNorDuplicatesUntilRestored) {
    auto d = AudioDevice::OpenManual();
    const AudioBufferId id = Constant(*d, 100);
    d->MarkLost(id);
    AudioBufferId copy = 0;
    EXPECT_EQ(d->Duplicate(id, &copy), kAudioBufferLost);
    EXPECT_EQ(d->Play(id, false), kAudioBufferLost);
    EXPECT_EQ(d->Restore(id), kAudioOk);
    EXPECT_EQ(d->Play(id, false), kAudioOk);
    EXPECT_EQ(Mix(*d, 1)[0], 0);  // restored memory is silence until written again
    // Volume is an attenuation with 0 as the loudest, so even 1 is refused.
    EXPECT_EQ(d->SetFrequency(id, 99), kAudioInvalidParam);
    EXPECT_EQ(d->SetVolume(id, 1), kAudioInvalidParam);
}

}  // namespace
}  // namespace qorse::platform
