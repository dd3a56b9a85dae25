#include "audio/sound_manager.h"

#include "app/app.h"

namespace qorse {

bool SoundManager::Init(platform::WindowHandle) { return false; }

void MoviePlayer::Close() {
    if (!open) return;
    open = false;
    if (app) app->RunVideoShutdownCallback(end_argument);
}

}  // namespace qorse
