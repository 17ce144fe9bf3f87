// Pellam with the game's start and the Shift key answered by the test.  PROBE_RECORD names a
// file that gets one line per event: "run <command line> window=<shown|hidden>" when the game
// would start, "menu window=<...>" when the menu runs its loop (PROBE_SHIFT set: Shift is
// held, and the menu is closed again a moment later; PROBE_PAD set: one pad is connected, so
// START GAME asks who plays, and the menu is closed the same way).
#include "menu/app.h"
#include "menu/setup_state.h"
#include "platform/shift_key.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {
void record(const char* what, const char* detail) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    const bool shown = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    if (FILE* f = std::fopen(std::getenv("PROBE_RECORD"), "a")) {
        std::fprintf(f, "%s%s window=%s\n", what, detail, shown ? "shown" : "hidden");
        std::fclose(f);
    }
}

int run_game(const MenuGameLaunch* launch, unsigned long*) {
    record("run ", launch->command_line);
    return 0;
}

// Once the menu shows (or after ten seconds) it is recorded and closed.
Uint32 close_menu(Uint32, void*) {
    static int waited;
    SDL_Window* window = SDL_GetWindowFromID(1);
    const bool shown = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    if (!shown && ++waited < 100) return 100;
    record("menu", "");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return 0;
}

bool shift_held() {
    const bool held = std::getenv("PROBE_SHIFT") != nullptr;
    if (held) SDL_AddTimer(100, close_menu, nullptr);
    return held;
}
} // namespace

int main(int argc, char** argv) {
    if (std::getenv("PROBE_PAD")) {
        SDL_Init(SDL_INIT_GAMECONTROLLER);
        SDL_VirtualJoystickDesc pad{};
        pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        pad.naxes = 6;
        pad.nbuttons = 15;
        pad.name = "probe pad";
        SDL_JoystickAttachVirtualEx(&pad);
        SDL_AddTimer(100, close_menu, nullptr);
    }
    MenuSetupOps ops{};
    ops.run_game = run_game;
    menu_set_setup_ops(ops);
    platform_set_shift_probe(shift_held);
    return menu_main(argc, argv);
}
