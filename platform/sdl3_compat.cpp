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

const uint8_t* sdl3_keyboard_state() { return SDL_GetKeyboardState(nullptr); }

void sdl3_facts(SdlFacts* out) {
    SDL_version linked;
    SDL_GetVersion(&linked);
    // SDL3 reports one number, major * 1000000 + minor * 1000 + patch; SDL2 gives the parts.
    *out = SdlFacts{SDL_MAJOR_VERSION,
                    SDL_MINOR_VERSION,
                    SDL_PATCHLEVEL,
                    linked.major,
                    linked.minor,
                    linked.patch,
                    SDL_GetCurrentVideoDriver(),
                    SDL_GetCurrentAudioDriver()};
    if (!out->video_driver) out->video_driver = "(none)";
    if (!out->audio_driver) out->audio_driver = "(none)";
}
