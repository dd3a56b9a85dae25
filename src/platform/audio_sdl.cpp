// The program's sound output: SDL's audio device pulls the mix from its own thread. Where no
// sound hardware answers, SDL's dummy driver takes its place, so that the play positions still
// move in real time and the game behaves as it does with a device.

#include <SDL.h>

#include "platform/audio_device.h"
#include "platform/debug_output.h"
#include "platform/window.h"

namespace qorse::platform {

struct AudioDevice::Output {
    SDL_AudioDeviceID device = 0;
    ~Output() {
        if (device) SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

namespace {

void SDLCALL PullMix(void* user, Uint8* stream, int len) {
    auto* device = static_cast<AudioDevice*>(user);
    device->Render(std::span<int16_t>(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 2));
}

SDL_AudioDeviceID OpenDevice(AudioDevice* device) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = AudioDevice::kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = PullMix;
    want.userdata = device;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!id) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return id;
}

}  // namespace

AudioDevice::AudioDevice() = default;

std::unique_ptr<AudioDevice> AudioDevice::OpenManual() {
    return std::unique_ptr<AudioDevice>(new AudioDevice());
}

AudioDevice::~AudioDevice() {
    // The output's thread reads the buffers: it stops before they go.
    output_.reset();
}

std::unique_ptr<AudioDevice> AudioDevice::OpenSdl() {
    std::unique_ptr<AudioDevice> device(new AudioDevice());
    // A run without a display has no one to hear it: the dummy driver keeps time alone.
    if (IsHeadless() && !SDL_getenv("SDL_AUDIODRIVER")) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    SDL_AudioDeviceID id = OpenDevice(device.get());
    if (!id) {
        DebugOutput("audio: no sound device, using the dummy driver\r\n");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        id = OpenDevice(device.get());
    }
    if (!id) return nullptr;
    device->output_ = std::make_unique<Output>();
    device->output_->device = id;
    SDL_PauseAudioDevice(id, 0);
    return device;
}

}  // namespace qorse::platform
