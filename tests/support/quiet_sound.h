#pragma once
// A sound device that plays nothing: the tests that record what the game asks of the sound
// override only the calls they follow.

#include "app/services.h"

namespace qorse::testing {

class QuietSound : public SoundService {
public:
    bool Init(platform::WindowHandle) override { return true; }
    void Shutdown() override {}
    bool FaithMusicEnded() override { return false; }
    void PlayFaithMusic(int) override {}
    void RestartLastTune() override {}
};

}  // namespace qorse::testing
