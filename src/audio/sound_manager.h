#pragma once
// Sound and movies as the frame needs them until the sound subsystem exists: no device is
// opened (the game runs silent, as it does when no sound device is there) and no movie plays.

#include "app/services.h"

namespace qorse {

class App;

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
    bool Playing() override { return open; }
    void ShowFrame() override {}
    void WaitForNextFrame() override {}
    bool AtLastFrame() override { return true; }
    // Nothing when no movie is open; otherwise the movie ends and, with an end argument of
    // 0 or more, the App's movie end procedure (`video_shutdown_callback`) runs with it.
    void Close() override;

    bool open = false;
    int32_t end_argument = -1;  // given when the movie was started; -1: no end procedure
    App* app = nullptr;         // whose end procedure runs (null: none)
};

}  // namespace qorse
