// The program under a virtual X display: a real window opens and closes again.
#include "support/picture_files.h"
#include "support/process_run.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Copies the program into the test's own folder and starts it there, so what it writes to its
// working folder stays inside dir. copy_file throws when the target exists, so call this once per
// TempDir. An input file such as config.ini can be written before or after this call, as long as
// it is there before run_process.
ProcessRequest under_xvfb(const TempDir& dir, std::vector<std::string> args) {
    const std::string exe = dir.file("orrin");
    fs::copy_file(ORRIN_PROGRAM, exe);
    ProcessRequest r = xvfb_run_request(100, "1280x1024x24", exe, args, dir.path());
    // Tests append more pairs to the returned request, and where a name comes twice the later pair
    // has to win: KORVATH_RUN_FRAMES is 1 here, and a test that appends 180 expects 180 frames.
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
    // An assertion, since the order of the log lines means little once the program has failed; the
    // captured standard error goes into the message.
    ASSERT_EQ(run.status, 0) << run.err;
    // A nullptr result means every line was found in the order listed. Some entries are prefixes
    // on purpose: "flags=0x" leaves the flag value open. The last three entries pin the shutdown
    // order, with settings and saves written while audio and window still exist. llvmpipe is
    // Mesa's software rasterizer, so the OpenGL path needs no graphics card.
    EXPECT_EQ(
        first_out_of_order(run.err, {"SDL init ok: video=x11", "rom loaded: 65536 bytes",
                                     "SnesInit: ok", "window created: 960x720 flags=0x",
                                     "graphics: llvmpipe", "renderer initialized: opengl",
                                     "audio device opened: freq=32000",
                                     "exit: RUN_FRAMES reached after 1 frames",
                                     "shutdown: settings and saves written",
                                     "shutdown: audio closed", "shutdown: window closed"}),
        nullptr)
        << run.err;
    // Before the run the folder held just the program copy and the empty saves folder, so both
    // files must come from the run itself.
    EXPECT_TRUE(fs::exists(dir.file("config.ini")));
    EXPECT_TRUE(fs::exists(dir.file("last_run_report.json")));
}

// Returns the bytes unchanged, which the binary PPM comparison needs. A file that cannot be opened
// gives an empty string, so a missing output shows up as a failed comparison or a line count of 0.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Counts line ends, so a last line without a newline is not included: "a\nb" gives 1.
int count_lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Three seconds of play in a real window through the SDL renderer: the screenshot of frame
// 120 is the picture the headless runner draws for that frame.
TEST(DesktopWindow, PlaysTheDemoThroughTheSdlRenderer) {
    ASSERT_TRUE(xvfb_run_found());
    TempDir dir;
    fs::create_directory(dir.file("saves"));
    // With this setting the test expects the sdl renderer, while the first test, which writes no
    // config file, expects opengl.
    write_file(dir.file("config.ini"), "[Graphics]\nRenderer = auto\nMode7Enabled = false\n");
    ProcessRequest r = under_xvfb(dir, {std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc"});
    // The screenshot frame has to stay below the frame limit: frame 120 of 180 is reached well
    // before the program exits.
    r.env.insert(r.env.end(), {{"KORVATH_RUN_FRAMES", "180"},
                               {"KORVATH_SCREENSHOT", dir.file("shot.ppm")},
                               {"KORVATH_SCREENSHOT_FRAME", "120"},
                               {"KORVATH_PRESENT_LOG", dir.file("presents.csv")},
                               {"KORVATH_STATE_TRACE", dir.file("trace.txt")}});
    const ProcessResult run = run_process(r);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 180 frames"), std::string::npos)
        << run.err;
    // The newline in the pattern makes the renderer's name match to its end, so a longer name
    // beginning with sdl would not pass.
    EXPECT_NE(run.err.find("renderer initialized: sdl\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("first audio callback (len="), std::string::npos);
    EXPECT_NE(run.err.find("screenshot: wrote " + dir.file("shot.ppm") + " (256x224) at frame 120"),
              std::string::npos);

    const std::string presents = read_all(dir.file("presents.csv"));
    // rfind with position 0 can match at the very start and nowhere else, which makes this a
    // starts-with test.
    EXPECT_EQ(presents.rfind("present,frame,alpha,crc32,luma\n", 0), 0u);
    EXPECT_EQ(count_lines(presents), 1 + 180) << "one row per presented frame";
    const std::string trace = read_all(dir.file("trace.txt"));
    // Unlike the present log, the trace has no header line, so 180 frames give exactly 180 lines
    // and the first of them can be parsed as data.
    EXPECT_EQ(count_lines(trace), 180);
    std::istringstream first(trace);
    std::string line;
    std::getline(first, line);
    // Only the frame number is compared with a value. The other variables are there so that sscanf
    // can convert all ten fields; a result of 10 proves the line has the full layout.
    unsigned frame = 0, crc = 0, a, x, y, s, d, db, pb, p;
    EXPECT_EQ(std::sscanf(line.c_str(), "%u,%8x,%4x,%4x,%4x,%4x,%4x,%2x,%2x,%2x", &frame, &crc, &a,
                          &x, &y, &s, &d, &db, &pb, &p),
              10)
        << line;
    EXPECT_EQ(frame, 1u);

    const Picture headless = headless_demo_frame(dir, 120);
    std::string expected;
    // A pixel holds red, green and blue from bit 16 downwards, and PPM wants them as three bytes
    // in that order. The casts keep the low byte of each shift: 0x00123456 becomes 12 34 56, and
    // the top byte is dropped.
    for (uint32_t p : headless.pixels)
        expected += {char(p >> 16), char(p >> 8), char(p)};
    const std::string ppm = read_all(dir.file("shot.ppm"));
    const std::string header = "P6\n256 224\n255\n";
    // This must be fatal: a file shorter than the header would make the substr in the next check
    // throw.
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    // The pixel data is 256 x 224 x 3 = 172032 bytes. Comparing inside EXPECT_TRUE keeps a
    // mismatch from printing all of it.
    EXPECT_TRUE(ppm.substr(header.size()) == expected) << "the same pixels as snes-run's frame";
}

// The default OpenGL output with the Screenshot hotkey typed twice at once: one
// BMP, the picture the headless runner draws scaled 3x into the 768 x 672 drawable.
TEST(DesktopWindow, PlaysTheDemoThroughOpenGlAndTakesAScreenshotOnTheHotkey) {
    // The test itself has to reach the display to type keys, so it holds one here instead of going
    // through under_xvfb. Being declared first, it is destroyed last, after the keyboard
    // connection that uses it.
    const XvfbDisplay display;
    ASSERT_FALSE(display.name().empty()) << "scripts/setup installs Xvfb";
    TempDir dir;
    fs::create_directory(dir.file("saves"));
    // 768x672 is exactly three times 256x224, and 8:7 is the same ratio as 256:224, so the picture
    // fills the window at a whole factor. The Insert binding has to match the key tapped below.
    write_file(dir.file("config.ini"), "[Graphics]\nWindowSize = 768x672\nDisplayAspect = 8:7\n"
                                       "Mode7Enabled = false\n[KeyMap]\nScreenshot = Insert\n");
    const std::string exe = dir.file("orrin");
    fs::copy_file(ORRIN_PROGRAM, exe);
    ProcessRequest r;
    r.program = exe;
    r.args = {std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc"};
    r.cwd = dir.path();
    r.env = display_run_env();
    // 300 frames at about 60 per second last roughly five seconds, which leaves room for the
    // two-second wait and the key presses before the program exits.
    r.env.insert(r.env.end(), {{"DISPLAY", display.name()},
                               {"SDL_VIDEODRIVER", "x11"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"KORVATH_RUN_FRAMES", "300"}});
    ProcessResult run;
    // run_process blocks until the program ends, so it runs on a second thread while this one
    // types. The thread writes run by reference: run must outlive it and must not be read before
    // the join.
    std::thread game([&] { run = run_process(r); });
    XKeyboard keys(display.name());
    ASSERT_TRUE(keys.ready());
    const bool window = keys.wait_for_window(30);
    if (window) {
        // Gives the demo time to get going after its window appears, so the picture taken is the
        // one compared at the end.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        // Back to back, so one pump of the loop sees both however slow its frames are.
        keys.tap("Insert");
        keys.tap("Insert");
    }
    // From here on run is complete and may be read. The outcome of the window wait is asserted
    // after this point as well.
    game.join();
    ASSERT_TRUE(window);
    ASSERT_EQ(run.status, 0) << run.err;
    // The renderer line is searched from this position onwards, so it counts only if it follows
    // the llvmpipe line.
    const size_t gl = run.err.find("graphics: llvmpipe");
    ASSERT_NE(gl, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("renderer initialized: opengl", gl), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("exit: RUN_FRAMES reached after 300 frames"), std::string::npos);

    std::vector<std::string> shots;
    // directory_iterator throws on a missing folder. With this test a run that saved nothing
    // leaves shots empty and fails at the size check, with the program's output shown.
    if (fs::exists(dir.file("screenshots")))
        for (const auto& e : fs::directory_iterator(dir.file("screenshots")))
            shots.push_back(e.path().filename().string());
    ASSERT_EQ(shots.size(), 1u) << "two requests within 0.5 s are one screenshot\n" << run.out;
    const std::string saved = "Screenshot saved: screenshots/" + shots[0] + "\n";
    EXPECT_NE(run.out.find(saved), std::string::npos) << run.out;
    // The first and last occurrence being the same means the message was printed once. The check
    // before it rules out the case where both searches find nothing.
    EXPECT_EQ(run.out.find("Screenshot saved:"), run.out.rfind("Screenshot saved:"));
    const Picture shown = read_screenshot_bmp(dir.file("screenshots/" + shots[0]));
    EXPECT_EQ(shown.width, 768);
    EXPECT_EQ(shown.height, 672);
    // The hotkey lands on no fixed frame, so comparing with frame 120 needs a demo whose picture
    // is the same at both moments. The 3 is the window's scale, 768 / 256.
    EXPECT_EQ(scaled_mismatches(shown, headless_demo_frame(dir, 120), 3), 0);
}

// Where OpenGL cannot serve, the game runs on the SDL renderer: a context below 3.3 (Mesa
// then refuses the core context asked for) and a blit program that does not build.
TEST(DesktopWindow, FallsBackToTheSdlRendererWithoutAUsableOpenGl) {
    ASSERT_TRUE(xvfb_run_found());
    const std::pair<std::string, std::string> causes[] = {{"MESA_GL_VERSION_OVERRIDE", "3.2"},
                                                          {"KORVATH_GL_BROKEN_BLIT", "1"}};
    for (const auto& cause : causes) {
        // Each cause gets a new folder: copy_file would throw on the program copy of the previous
        // round, and settings written by that run would carry over.
        TempDir dir;
        fs::create_directory(dir.file("saves"));
        ProcessRequest r = under_xvfb(dir, {std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc"});
        r.env.insert(r.env.end(), {cause, {"KORVATH_RUN_FRAMES", "30"}});
        const ProcessResult run = run_process(r);
        // Not fatal, so a failure under the first cause still lets the second one run.
        EXPECT_EQ(run.status, 0) << cause.first << "\n" << run.err;
        // Each search starts where the previous line was found, which checks order as well as
        // presence. After a miss the loop stops, because a search from npos would report every
        // later line too.
        size_t at = 0;
        for (const char* crumb :
             {"desktop GL unavailable; native SDL presentation", "renderer initialized: sdl\n",
              "exit: RUN_FRAMES reached after 30 frames"}) {
            at = run.err.find(crumb, at);
            EXPECT_NE(at, std::string::npos) << cause.first << ": " << crumb << "\n" << run.err;
            if (at == std::string::npos) break;
        }
    }
}

// An automation run must never wait on a box, even with a display to show one on.  The
// fatal error here: more pad bindings than the table holds.
TEST(DesktopWindow, AFatalErrorOfAnAutomationRunShowsNoBox) {
    ASSERT_TRUE(xvfb_run_found());
    TempDir dir;
    std::string chords = "[GamepadMap]\nNull = A";
    // With the first A this makes 1101 bindings for a single command.
    for (int i = 0; i < 1100; ++i)
        chords += ",A";
    write_file(dir.file("config.ini"), chords + "\n");
    ProcessRequest r = under_xvfb(dir, {"--paused", std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc"});
    // Bounds the test if the program does wait for somebody to close a box.
    r.timeout_seconds = 30;
    const ProcessResult run = run_process(r);
    EXPECT_EQ(run.status, 1) << "a box would have held the run until the time-out\n" << run.err;
    EXPECT_NE(run.err.find("Error: Too many joypad keys\n"), std::string::npos) << run.err;
}

} // namespace
