// The program under a virtual X display: a real window opens and closes again.
#include "support/process_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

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
    r.env = display_run_env();
    r.env.insert(
        r.env.end(),
        {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}, {"KORVATH_RUN_FRAMES", "1"}});
    return r;
}

TEST(DesktopWindow, OpensUnderXvfbAndShutsDownInOrder) {
    ASSERT_TRUE(xvfb_run_found()) << "scripts/setup installs xvfb";
    TempDir dir;
    fs::create_directory(dir.file("saves"));
    const ProcessRequest r = under_xvfb(dir, {std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc"});
    const ProcessResult run = run_process(r);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        first_out_of_order(run.err, {"SDL init ok: video=x11", "rom loaded: 65536 bytes",
                                     "SnesInit: ok", "window created: 960x720 flags=0x",
                                     "desktop GL unavailable; native SDL presentation",
                                     "renderer initialized: sdl", "audio device opened: freq=32000",
                                     "exit: RUN_FRAMES reached after 1 frames",
                                     "shutdown: settings and saves written",
                                     "shutdown: audio closed", "shutdown: window closed"}),
        nullptr)
        << run.err;
    EXPECT_TRUE(fs::exists(dir.file("config.ini")));
    EXPECT_TRUE(fs::exists(dir.file("last_run_report.json")));
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

int count_lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Three seconds of play in a real window through the SDL renderer: the screenshot of frame
// 120 is the picture the headless runner draws for that frame.
TEST(DesktopWindow, PlaysTheDemoThroughTheSdlRenderer) {
    ASSERT_TRUE(xvfb_run_found());
    TempDir dir;
    fs::create_directory(dir.file("saves"));
    ProcessRequest r = under_xvfb(dir, {std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc"});
    r.env.insert(r.env.end(), {{"KORVATH_RUN_FRAMES", "180"},
                               {"KORVATH_SCREENSHOT", dir.file("shot.ppm")},
                               {"KORVATH_SCREENSHOT_FRAME", "120"},
                               {"KORVATH_PRESENT_LOG", dir.file("presents.csv")},
                               {"KORVATH_STATE_TRACE", dir.file("trace.txt")}});
    const ProcessResult run = run_process(r);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 180 frames"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("first audio callback (len="), std::string::npos);
    EXPECT_NE(run.err.find("screenshot: wrote " + dir.file("shot.ppm") + " (256x224) at frame 120"),
              std::string::npos);

    const std::string presents = read_all(dir.file("presents.csv"));
    EXPECT_EQ(presents.rfind("present,frame,alpha,crc32,luma\n", 0), 0u);
    EXPECT_EQ(count_lines(presents), 1 + 180) << "one row per presented frame";
    const std::string trace = read_all(dir.file("trace.txt"));
    EXPECT_EQ(count_lines(trace), 180);
    std::istringstream first(trace);
    std::string line;
    std::getline(first, line);
    unsigned frame = 0, crc = 0, a, x, y, s, d, db, pb, p;
    EXPECT_EQ(std::sscanf(line.c_str(), "%u,%8x,%4x,%4x,%4x,%4x,%4x,%2x,%2x,%2x", &frame, &crc, &a,
                          &x, &y, &s, &d, &db, &pb, &p),
              10)
        << line;
    EXPECT_EQ(frame, 1u);

    ProcessRequest headless;
    headless.program = ORRIN_SNES_RUN;
    headless.args = {std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc",
                     "--frames",
                     "120",
                     "--png-at",
                     "120",
                     "--out",
                     dir.file("headless")};
    ASSERT_EQ(run_process(headless).status, 0);
    int w = 0, h = 0, n = 0;
    unsigned char* png = stbi_load(dir.file("headless/frame_000120.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(png, nullptr);
    const std::string expected(reinterpret_cast<const char*>(png), size_t(w) * h * 3);
    stbi_image_free(png);
    const std::string ppm = read_all(dir.file("shot.ppm"));
    const std::string header = "P6\n256 224\n255\n";
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    EXPECT_TRUE(ppm.substr(header.size()) == expected) << "the same pixels as snes-run's frame";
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
