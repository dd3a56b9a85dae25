/*
 * Finds the virtual key for an SDL key by trying, in order, the keypad without Num Lock, the key's
 * position, its layout symbol, and last its scancode alone.
 */
#include "platform/window_keys.h"

namespace qorse::platform {

namespace {
// Positional entries are those with no key symbol; the flag selects them or the others. Zero means
// no match.
uint16_t ByScancode(std::span<const KeyMapEntry> table, SDL_Scancode scancode, bool positional) {
    for (const KeyMapEntry& e : table) {
        if (e.scancode == scancode && (e.key == SDLK_UNKNOWN) == positional) return e.vk;
    }
    return 0;
}
}  // namespace

uint16_t VirtualKeyFor(SDL_Keycode key, SDL_Scancode scancode, uint16_t sdl_modifiers) {
    if (!(sdl_modifiers & KMOD_NUM)) {
        if (uint16_t vk = ByScancode(kKeypadWithoutNumLock, scancode, true)) return vk;
    }
    if (uint16_t vk = ByScancode(kKeyMap, scancode, true)) return vk;
    if (key != SDLK_UNKNOWN) {
        for (const KeyMapEntry& e : kKeyMap) {
            if (e.key == key) return e.vk;
        }
    }
    return ByScancode(kKeyMap, scancode, false);
}

}  // namespace qorse::platform
