// The launcher bridge in whole programs: a restart from the current moment through a real
// relaunch, and the launcher window at start and in game under a virtual X display, driven
// by the launcher's test script.
#include "support/process_run.h"
#include "support/standin.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kDemo = std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc";
const std::string kSuppressions = std::string(ORRIN_TEST_SOURCE_DIR) + "/support/lsan.supp";

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A file that does not exist reads as an empty string, not as an error. wait_for relies on this,
// because it starts polling before the relaunched program has created its log.
std::string read_text(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// The file holds the text within the time; its contents at the end.
std::string wait_for(const std::string& path, const std::string& text, int seconds) {
    // The steady clock keeps the deadline right even if the system time is set while the test
    // waits.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string now = read_text(path);
    // The text is looked for before the time, so a file that already holds it returns without a
    // sleep. On a timeout the contents so far come back, and the caller has to check them again
    // and can print them.
    while (!has(now, text) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = read_text(path);
    }
    return now;
}

TEST(LauncherBridgeRun, RestartsFromThisMomentThroughARealRelaunch) {
    TempDir root;
    const std::string app = root.file("app"), exe = app + "/probe";
    // The saves folder must exist before the program starts. Without it the game cannot be saved
    // for the restart, and it would resume instead of relaunching.
    fs::create_directories(app + "/saves");
    fs::copy_file(ORRIN_TITLE_PROBE, exe);
    fs::copy_file(kDemo, root.file("demo.sfc"));
    const std::string relaunched = root.file("relaunched.log");
    ProcessRequest r;
    r.program = exe;
    r.args = {root.file("demo.sfc")};
    r.cwd = app;
    r.env = library_leak_env(kSuppressions);
    // The self-test opens the launcher at frame 5 and asks for a restart, so the first run ends
    // with 4 frames done, well short of the limit of 20. The relaunched process gets the same
    // frame limit and reaches it by its own count, which gives the test a definite last line to
    // wait for.
    r.env.insert(r.env.end(), {{"SDL_VIDEODRIVER", "dummy"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"KORVATH_NO_LAUNCHER", "\x7f"},
                               {"KORVATH_MENU", "\x7f"},
                               {"PROBE_TITLE", "ingame"},
                               {"PROBE_RELAUNCH_LOG", relaunched},
                               {"KORVATH_INGAME_LAUNCHER_SELFTEST", "5"},
                               {"KORVATH_INGAME_LAUNCHER_SELFTEST_RESTART", "1"},
                               {"KORVATH_RUN_FRAMES", "20"}});
    const ProcessResult first = run_process(r);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(has(first.err, "[ingame_launcher_selftest] opening the launcher at frame 5"));
    EXPECT_TRUE(has(first.err, "in-game launcher: the self-test changed, which a running game "
                               "cannot take; restarting from this moment"))
        << first.err;
    EXPECT_TRUE(has(first.err, "exit: in-game launcher: restarting to apply a setting after 4 "
                               "frames"))
        << first.err;
    EXPECT_TRUE(has(first.err, "in-game launcher: restarted")) << first.err;

    // The new run restores the moment, deletes the file and does not open the launcher again.
    const std::string resume = fs::canonical(app).string() + "/saves/resume.sav";
    // The second run is followed only through its log. Waiting for its exit line means the earlier
    // lines are there too, so the check below that the self-test is absent does not pass merely
    // because the log is still empty.
    const std::string log = wait_for(relaunched, "exit: RUN_FRAMES reached after 20 frames", 60);
    EXPECT_TRUE(has(log, "resume state loaded: " + resume)) << log;
    EXPECT_TRUE(has(log, "exit: RUN_FRAMES reached after 20 frames")) << log;
    EXPECT_FALSE(has(log, "ingame_launcher_selftest")) << log;
    EXPECT_FALSE(fs::exists(resume));
    // Its last lines reach the file after the exit line.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The update option of the launcher's footer reads and writes update.ini beside the program.
TEST(LauncherBridgeRun, TheUpdateOptionKeepsTheRestOfUpdateIni) {
    TempDir dir;
    const std::string exe = dir.file("probe"), ini = dir.file("update.ini");
    program_install(ORRIN_ENTRY_PROBE, exe);
    // Every call starts a new process, so a value read back has come from update.ini and not from
    // memory. With a null argument the probe prints its get line alone.
    const auto run = [&](const char* set) {
        ProcessRequest r;
        r.program = exe;
        r.cwd = dir.path();
        r.env = {{"PROBE_ENTRY", "update-option"}, {"PROBE_SET", set ? set : "\x7f"}};
        return run_process(r).out;
    };
    EXPECT_EQ(run(nullptr), "get=1\n") << "on without an update.ini";
    // Carriage returns, a comment and a second key stand around CheckOnStart so that the
    // comparison below notices any of them being lost. The temporary stream closes at the end of
    // the statement, before the probe reads the file.
    std::ofstream(ini, std::ios::binary)
        << "; Pellam keeps this\r\n[Update]\r\nSkipVersion=v0.3.0\r\nCheckOnStart=0\r\n";
    EXPECT_EQ(run(nullptr), "get=0\n");
    // The probe reads, writes and reads again, so the first line is the old value and the last the
    // new one. The middle line is the result of the write, not the value: it is also set=1 further
    // down, where 0 is written.
    EXPECT_EQ(run("1"), "get=0\nset=1\nget=1\n");
    EXPECT_EQ(read_text(ini),
              "; Pellam keeps this\r\n[Update]\r\nSkipVersion=v0.3.0\r\nCheckOnStart=1\r\n");
    // This file has no [Update] section, so the write has to add what is missing and still leave
    // the foreign section whole.
    std::ofstream(ini, std::ios::binary) << "[Other]\nkey=1\n";
    EXPECT_EQ(run(nullptr), "get=1\n") << "the key's default";
    EXPECT_EQ(run("0"), "get=1\nset=1\nget=0\n");
    EXPECT_TRUE(has(read_text(ini), "[Other]\nkey=1\n")) << read_text(ini);
}

// Orrin under xvfb-run in the scratch folder, its config.ini there.
ProcessRequest under_xvfb(const TempDir& dir, std::vector<std::string> args) {
    // Call this once for each folder: copy_file throws when the program is already there.
    const std::string exe = dir.file("orrin");
    fs::copy_file(ORRIN_PROGRAM, exe);
    std::ofstream(dir.file("config.ini")) << "[Graphics]\nRenderer = auto\n";
    fs::create_directory(dir.file("saves"));
    ProcessRequest r = xvfb_run_request(300, "1280x1024x24", exe, args, dir.path());
    // Tests append their own variables after these, and the later entry for a name wins. A test
    // that adds KORVATH_RUN_FRAMES=2 ends after 2 frames, not 30.
    r.env.insert(r.env.end(), {{"SDL_VIDEODRIVER", "x11"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"KORVATH_NO_LAUNCHER", "\x7f"},
                               {"KORVATH_MENU", "\x7f"},
                               {"WAYFARER", "\x7f"},
                               {"VEX_TEST_HIDDEN", "\x7f"},
                               {"KORVATH_RUN_FRAMES", "30"}});
    return r;
}

TEST(LauncherBridgeRun, TheInGameLauncherOpensOverTheGameAndQuits) {
    ASSERT_TRUE(xvfb_run_found()) << "scripts/setup installs xvfb";
    TempDir dir;
    const std::string shot = dir.file("ingame.png");
    ProcessRequest r = under_xvfb(dir, {kDemo});
    // The launcher opens at frame 10, when 9 frames are done. The limit of 200 is far off, so the
    // exit has to come from the scripted quit.
    r.env.insert(r.env.end(), {{"KORVATH_INGAME_LAUNCHER_SELFTEST", "10"},
                               {"VEX_SCRIPT", "wait:3;shot:" + shot + ";quit"},
                               {"KORVATH_RUN_FRAMES", "200"}});
    const ProcessResult run = run_process(r);
    EXPECT_EQ(run.status, 0) << run.err;
    size_t at = 0;
    // The messages must appear in this order, as each search starts where the last one matched.
    // The space after "simulations=9" keeps a count such as 90 from matching.
    for (const char* crumb :
         {"in-game launcher OPEN - guest frozen until RESUME", "in-game launcher: action=1",
          "exit: player quit from the in-game launcher after 9 frames",
          // The launcher drew its frames with the guest frozen.
          "video totals: simulations=9 ",
          "shutdown: window closed"}) {
        at = run.err.find(crumb, at);
        EXPECT_NE(at, std::string::npos) << crumb << "\n" << run.err;
        // One missing message ends the loop, since a search from npos would report every later one
        // as missing too.
        if (at == std::string::npos) break;
    }
    EXPECT_TRUE(fs::exists(shot)) << run.err;
}

TEST(LauncherBridgeRun, TheLauncherAtStart) {
    ASSERT_TRUE(xvfb_run_found());
    {
        SCOPED_TRACE("QUIT ends the program with 0 before the game");
        TempDir dir;
        ProcessRequest r = under_xvfb(dir, {"--launcher", kDemo});
        r.env.push_back({"VEX_SCRIPT", "wait:2;quit"});
        const ProcessResult run = run_process(r);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run.err, "launcher: opening GUI")) << run.err;
        EXPECT_TRUE(has(run.err, "launcher: action=1")) << run.err;
        EXPECT_TRUE(has(run.err, "exit: player quit from the launcher")) << run.err;
        // SnesInit in the log would mean that the game had been set up despite the quit.
        EXPECT_FALSE(has(run.err, "SnesInit")) << run.err;
    }
    {
        SCOPED_TRACE("a launcher window that cannot open leaves the ROM to the start-up");
        TempDir dir;
        ProcessRequest r = under_xvfb(dir, {"--launcher", kDemo});
        // Mesa reports OpenGL 3.2 with this variable, and the launcher window then fails to open.
        // The action logged is 2 instead of the 1 of a quit, and the game runs on to its usual 30
        // frames.
        r.env.push_back({"MESA_GL_VERSION_OVERRIDE", "3.2"});
        const ProcessResult run = run_process(r);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run.err, "launcher: action=2")) << run.err;
        EXPECT_TRUE(has(run.err, "rom resolved: " + kDemo)) << run.err;
        EXPECT_TRUE(has(run.err, "exit: RUN_FRAMES reached after 30 frames")) << run.err;
    }
    // Either option wins over an explicit --launcher. Both use relative names, which are created
    // below in the scratch folder.
    const std::vector<std::vector<std::string>> skipping = {
        {"--script", "empty.script"}, {"--framedump", "frames"}};
    for (const std::vector<std::string>& args : skipping) {
        SCOPED_TRACE(args[0] + " skips the launcher");
        TempDir dir;
        std::ofstream(dir.file("empty.script")) << "";
        fs::create_directory(dir.file("frames"));
        // The ROM goes last, after the options: for example --launcher --script empty.script and
        // then the path of demo.sfc.
        std::vector<std::string> all = {"--launcher"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(kDemo);
        ProcessRequest r = under_xvfb(dir, all);
        r.env.push_back({"KORVATH_RUN_FRAMES", "2"});
        const ProcessResult run = run_process(r);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(has(run.err, "launcher: opening GUI")) << run.err;
        EXPECT_TRUE(has(run.err, "exit: RUN_FRAMES reached after 2 frames")) << run.err;
    }
}

} // namespace
