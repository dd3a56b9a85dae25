#pragma once
// Sound and movies as the frame needs them until the sound subsystem exists: no device is
// opened (the game runs silent, as it does when no sound device is there) and no movie plays.

#include "app/services.h"

namespace qorse {

class SoundManager : public SoundService {
public:
    bool Init(platform::WindowHandle window) override;
    void Shutdown() override {}
    bool FaithMusicEnded() override { return false; }
    void PlayFaithMusic(int) override {}
    void RestartLastTune() override {}
};

class MoviePlayer : public MovieService {
public:
    bool Playing() override { return false; }
    void ShowFrame() override {}
    void WaitForNextFrame() override {}
    bool AtLastFrame() override { return true; }
    void Close() override {}
};

}  // namespace qorse
