// Orrin as a child process on one of our ROMs with the dummy video and audio drivers, its
// config.ini in a scratch folder (--config) and a frame limit as the watchdog.
#pragma once

#include "support/process_run.h"

#include <string>
#include <utility>
#include <vector>

inline ProcessResult run_orrin_headless(const std::string& folder, std::vector<std::string> args,
                                        std::vector<std::pair<std::string, std::string>> env = {},
                                        const char* frame_limit = "600") {
    ProcessRequest r;
    r.program = ORRIN_PROGRAM;
    r.args = {"--config", folder + "/config.ini"};
    r.args.insert(r.args.end(), args.begin(), args.end());
    r.cwd = folder;
    r.env = library_leak_env(std::string(ORRIN_TEST_SOURCE_DIR) + "/support/lsan.supp");
    r.env.insert(r.env.end(), {{"SDL_VIDEODRIVER", "dummy"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"KORVATH_NO_LAUNCHER", "\x7f"},
                               {"KORVATH_MENU", "\x7f"},
                               {"KORVATH_RUN_FRAMES", frame_limit}});
    r.env.insert(r.env.end(), env.begin(), env.end());
    return run_process(r);
}
