// Lumo's entry: runs the launcher window until the player leaves it.
#pragma once

#include <cstddef>

struct LumoSettings;
struct LumoHostDesc;

// What the launcher hands back.
enum LumoAction : int {
    kLumoPlay = 0,
    kLumoQuit = 1,
    kLumoWindowFailed = 2,
    kLumoRebuild = 3,
    kLumoLeftAtOnce = 4,
};

LumoAction lumo_run_window(const char* caption, LumoSettings* settings, const LumoHostDesc* desc,
                           const char* folder, const char* initial_rom, char* rom_out,
                           size_t rom_capacity);

// The host calls it with 1 before an in-game launcher and 0 after; while 1, closing the
// launcher leaves SDL initialised.
void lumo_set_host_sdl_active(int flag);
