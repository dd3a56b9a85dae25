#include "audio/sound_manager.h"

namespace qorse {

bool SoundManager::Init(platform::WindowHandle) { return false; }

}  // namespace qorse
