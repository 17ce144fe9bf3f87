// The program under a virtual X display: a real window opens and closes again.
#include "support/process_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool xvfb_run_found() { return fs::exists("/usr/bin/xvfb-run") || fs::exists("/bin/xvfb-run"); }

TEST(DesktopWindow, OpensUnderXvfbAndShutsDownInOrder) {
    ASSERT_TRUE(xvfb_run_found()) << "scripts/setup installs xvfb";
    TempDir dir;
    const std::string exe = dir.file("orrin");
    fs::copy_file(ORRIN_PROGRAM, exe);
    fs::create_directory(dir.file("saves"));
    ProcessRequest r;
    r.program = fs::exists("/usr/bin/xvfb-run") ? "/usr/bin/xvfb-run" : "/bin/xvfb-run";
    r.args = {"-a", "-s", "-screen 0 1280x1024x24", exe,
              std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc"};
    r.cwd = dir.path();
    r.env = library_leak_env(ORRIN_TEST_SOURCE_DIR "/support/lsan.supp");
    r.env.insert(r.env.end(), {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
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

} // namespace
