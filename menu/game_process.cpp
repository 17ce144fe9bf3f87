#include "menu/game_process.h"

#include "platform/process.h"
#include "platform/sdl3_compat.h"

#include <vector>

int menu_run_game(const MenuGameLaunch* launch, unsigned long* error) {
    // The game runs its own update check when a newer release is known, so that it offers
    // the update; the hand-off of the setup is over once the menu starts the game.
    ProcessEnv env = process_env_current();
    if (menu_newer_version_known()) process_env_set(&env, "KORVATH_UPDATE_CHECKED", nullptr);
    process_env_set(&env, "KORVATH_SETUP_HANDOFF", nullptr);
    process_env_set(&env, "KORVATH_MENU", "1");
    std::vector<const char*> args = {"--no-launcher"};
    if (*launch->resume_state) args.insert(args.end(), {"--resume-state", launch->resume_state});
    if (*launch->rom) args.insert(args.end(), {"--rom", launch->rom});
    args.push_back(nullptr);
    ProcessSpec spec{};
    spec.program = launch->executable;
    spec.args = args.data();
    spec.cwd = launch->folder;
    spec.env = &env;
    Process process;
    if (const int code = process_start(&spec, &process)) {
        *error = static_cast<unsigned long>(code);
        return -1;
    }
    while (!process_wait(&process, 50))
        sdl3_pump_events();
    return process.exit_code;
}

bool menu_start_classic_setup() {
    const MenuSetupState& setup = menu_setup();
    ProcessEnv env = process_env_current();
    process_env_set(&env, "KORVATH_CLASSIC", "1");
    const char* const args[] = {"--launcher", nullptr};
    ProcessSpec spec{};
    spec.program = setup.setup_exe;
    spec.args = args;
    spec.cwd = setup.install_root;
    spec.env = &env;
    spec.detached = true; // it outlives the menu, which quits now
    Process process;
    if (!*setup.setup_exe || process_start(&spec, &process) != 0) return false;
    process_close(&process);
    return true;
}
