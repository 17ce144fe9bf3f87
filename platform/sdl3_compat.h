// The SDL3 keyboard calls the host is written against, served by SDL2.  Scancode values are
// the same in both (USB usage codes), and so are the names of the keys the files use.
#pragma once

#include <cstdint>

// Number of entries in the keyboard state (SDL_SCANCODE_COUNT).
constexpr uint32_t kSdlScancodeCount = 512;

// SDL_GetScancodeFromName: the scancode whose name matches without regard to case; 0 for
// none or for an empty or null name.
uint32_t sdl3_scancode_from_name(const char* name);

// SDL_GetScancodeName: the key's name, "" when it has none; never null.
const char* sdl3_scancode_name(uint32_t scancode);

// SDL_GetKeyboardState: kSdlScancodeCount key-down flags (nonzero = down), indexed by scancode.
const uint8_t* sdl3_keyboard_state();
