// The program under a virtual X display: a real window opens and closes again.
#include "support/process_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool xvfb_run_found() { return fs::exists("/usr/bin/xvfb-run") || fs::exists("/bin/xvfb-run"); }

ProcessRequest under_xvfb(const TempDir& dir, std::vector<std::string> args) {
    const std::string exe = dir.file("orrin");
    fs::copy_file(ORRIN_PROGRAM, exe);
    ProcessRequest r;
    r.program = fs::exists("/usr/bin/xvfb-run") ? "/usr/bin/xvfb-run" : "/bin/xvfb-run";
    // Parallel runs start their search for a free display number at different places.
    static int runs = 0;
    const int first_display = 100 + (getpid() % 200) * 4 + runs++;
    r.args = {"-a", "-n", std::to_string(first_display), "-s", "-screen 0 1280x1024x24", exe};
    r.args.insert(r.args.end(), args.begin(), args.end());
    r.cwd = dir.path();
    r.env = library_leak_env(ORRIN_TEST_SOURCE_DIR "/support/lsan.supp");
    r.env.insert(r.env.end(), {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
    return r;
}

TEST(DesktopWindow, OpensUnderXvfbAndShutsDownInOrder) {
    ASSERT_TRUE(xvfb_run_found()) << "scripts/setup installs xvfb";
    TempDir dir;
    fs::create_directory(dir.file("saves"));
    const ProcessRequest r = under_xvfb(dir, {std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc"});
    const ProcessResult run = run_process(r);
    ASSERT_EQ(run.status, 0) << run.err;
    const char* const order[] = {"SDL init ok: video=x11",
                                 "rom loaded: 65536 bytes",
                                 "SnesInit: ok",
                                 "window created: 960x720 flags=0x",
                                 "desktop GL unavailable; native SDL presentation",
                                 "renderer initialized: sdl",
                                 "audio device opened: freq=32000",
                                 "loop ended",
                                 "shutdown: settings and saves written",
                                 "shutdown: audio closed",
                                 "shutdown: window closed"};
    size_t at = 0;
    for (const char* crumb : order) {
        const size_t found = run.err.find(crumb, at);
        ASSERT_NE(found, std::string::npos) << crumb << " after offset " << at << "\n" << run.err;
        at = found;
    }
    EXPECT_TRUE(fs::exists(dir.file("config.ini")));
    EXPECT_TRUE(fs::exists(dir.file("last_run_report.json")));
}

// An automation run must never wait on a box, even with a display to show one on.  The
// fatal error here: more pad bindings than the table holds.
TEST(DesktopWindow, AFatalErrorOfAnAutomationRunShowsNoBox) {
    ASSERT_TRUE(xvfb_run_found());
    TempDir dir;
    std::string chords = "[GamepadMap]\nNull = A";
    for (int i = 0; i < 1100; ++i)
        chords += ",A";
    write_file(dir.file("config.ini"), chords + "\n");
    ProcessRequest r = under_xvfb(dir, {"--paused", std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc"});
    r.timeout_seconds = 30;
    const ProcessResult run = run_process(r);
    EXPECT_EQ(run.status, 1) << "a box would have held the run until the time-out\n" << run.err;
    EXPECT_NE(run.err.find("Error: Too many joypad keys\n"), std::string::npos) << run.err;
}

} // namespace
