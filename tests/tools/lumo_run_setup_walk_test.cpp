// The first-run setup of a setup build walked with the keyboard alone in lumo-run's window:
// build tools, the ROM typed into the built-in browser, generate and rebuild through the
// tests' host hooks, and the launcher's rebuild action with the ROM and the relaunch path.
#include "support/process_run.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"

#include <gtest/gtest.h>

#include <string>

namespace {
XvfbDisplay& display() {
    static XvfbDisplay d;
    return d;
}

ProcessResult walk(const TempDir& dir, const std::string& script) {
    ProcessRequest request;
    request.program = ORRIN_LUMO_RUN;
    request.args = {"--config", dir.file("config.ini"), "--setup-build"};
    request.cwd = dir.path();
    request.env = {{"DISPLAY", display().name()},
                   {"SDL_VIDEODRIVER", "x11"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"HOME", dir.path()},
                   {"PATH", "/nonexistent"}, // no desktop file picker: the built-in browser
                   {"VEX_SCRIPT", script}};
    // The window draws through the display's GL driver: memory errors count, its leaks not.
    const auto checks = display_run_env();
    request.env.insert(request.env.end(), checks.begin(), checks.end());
    return run_process(request);
}

// Next on the toolchain page; Browse ROM; the path typed, Return, Down to the confirm button
// and Space; Down to "Generate & rebuild…" and Space.  wait-ready holds the script while the
// toolchain job runs; the closing quit waits for the generate and rebuild jobs by itself.
std::string walk_script(const std::string& rom) {
    return "wait:20;key:Down;key:space;wait:2;wait-ready;wait:2;key:space;wait:10;text:" + rom +
           ";wait:3;key:Return;wait:2;key:Down;wait:2;key:space;wait:10;key:Down;wait:1;"
           "key:space;wait:5;quit";
}
} // namespace

TEST(LumoRunSetupWalk, KeyboardAloneReachesTheRebuild) {
    ASSERT_FALSE(display().name().empty()) << "scripts/setup installs Xvfb";
    TempDir dir;
    const std::string rom = dir.file("Glimmerfen.sfc");
    write_file(rom, std::string(4096, 'g'));
    const ProcessResult result = walk(dir, walk_script(rom));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("action=3 path=" + rom + " relaunch=build/rebuild-and-relaunch.sh"),
              std::string::npos)
        << result.out << result.err;
}
