#pragma once
// A sound manager on a manual device: time moves only when a test renders, and every mixed
// sample lands in `captured`.

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/app.h"
#include "audio/sound_manager.h"
#include "platform/audio_device.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "wavwrite.h"

namespace qorse::testing {

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto device = platform::AudioDevice::OpenManual();
        device_ = device.get();
        device_->SetCaptureHook([this](std::span<const int16_t> s) { captured.insert(captured.end(), s.begin(), s.end()); });
        sound_.AttachApp(&app_);
        app_.services.sound = &sound_;
        ASSERT_TRUE(sound_.InitWithDevice(std::move(device), false));
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
    }

    // Writes the tone as a file of the folder and returns its path.
    std::string WriteWave(const std::string& name, const wavwrite::Tone& tone) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(wavwrite::WriteFile(path, wavwrite::File(tone)));
        return path;
    }
    // A constant-level effect of `frames` frames, entered in the effect table.
    int32_t AddEffect(const std::string& name, int32_t frames = 1000, double amplitude = 0.5) {
        wavwrite::Tone t;
        t.frames = frames;
        t.period = 0;
        t.amplitude = t.right_amplitude = amplitude;
        if (sound_.sound_list.capacity == 0) sound_.SetMaxSoundFx(100);
        return sound_.AddSoundFx(WriteWave(name, t));
    }
    // Mixes `frames` stereo frames; what they were.
    std::vector<int16_t> Render(size_t frames) {
        captured.clear();
        std::vector<int16_t> out(frames * 2);
        device_->Render(out);
        return out;
    }

    TempFolder dir_{"audio"};
    SoundManager sound_;
    App app_;
    ScriptRunner runner_{dir_.File("log.txt")};
    platform::AudioDevice* device_ = nullptr;
    std::vector<int16_t> captured;
};

}  // namespace qorse::testing
