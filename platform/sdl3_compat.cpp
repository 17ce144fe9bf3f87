#include "platform/sdl3_compat.h"

#include <SDL.h>

static_assert(SDL_NUM_SCANCODES == kSdlScancodeCount);

uint32_t sdl3_scancode_from_name(const char* name) {
    if (!name || !*name) return 0;
    return static_cast<uint32_t>(SDL_GetScancodeFromName(name));
}

const char* sdl3_scancode_name(uint32_t scancode) {
    if (scancode >= kSdlScancodeCount) return "";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    return name ? name : "";
}

const uint8_t* sdl3_keyboard_state() {
    return SDL_GetKeyboardState(nullptr);
}
