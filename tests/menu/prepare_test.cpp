// The game's build through Orrin's prepare mode, with the stand-in playing the setup build:
// its output lines become the progress, its exit code the state and the reason shown.
#include "menu/prepare.h"

#include "menu/dispatch.h"
#include "menu/layout.h"
#include "menu/screen_state.h"
#include "menu/setup_state.h"
#include "menu_screen.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {
using Log = std::array<std::string, 4>;

// An install with the setup pack whose setup build plays the script.
struct PackInstall {
    MenuFolder folder;
    // The ROM path and rom_ok are set directly, so the build can start without a ROM check. The
    // mode and state are reset first, because the previous test's menu state lives on in the same
    // process.
    explicit PackInstall(const std::string& script) {
        menu_mode(false, false);
        menu_reset_state(folder.path());
        std::filesystem::create_directory(folder.file("korvath"));
        standin_install(folder.file("orrin"));
        folder.write("prepare.txt", script);
        setenv("STANDIN_ORRIN_PREPARE", folder.file("prepare.txt").c_str(), 1);
        setenv("STANDIN_ORRIN_RECORD_DIR", folder.dir.path().c_str(), 1);
        folder.write("game.sfc", "rom");
        // Only the build starter is filled in; a test that needs another setup step has to set it
        // here as well.
        MenuSetupOps ops{};
        ops.start_build = menu_start_build;
        menu_set_setup_ops(ops);
        menu_detect_layout();
        MenuSetupState& setup = menu_setup();
        // Bounded by the size of the field and always terminated, so a long temporary path is cut
        // instead of running over.
        std::snprintf(setup.rom_path, sizeof setup.rom_path, "%s", folder.file("game.sfc").c_str());
        setup.rom_ok = true;
    }
    // The body runs before the folder member is destroyed, so the build is stopped while its
    // folder still exists. The variables go last, so the next test does not find this script.
    ~PackInstall() {
        menu_prepare_stop();
        unsetenv("STANDIN_ORRIN_PREPARE");
        unsetenv("STANDIN_ORRIN_RECORD_DIR");
    }
    // BUILD THE GAME on the setup screen, then the wait for its end.
    int build() {
        // Focus 1 is the build entry, and the A press goes through the same dispatch as a
        // player's.
        menu_ui().screen = kMenuScreenSetup;
        menu_ui().setup_focus = 1;
        menu_dispatch_action(kMenuA);
        // The state is polled every 5 ms for at most 2000 rounds, about 10 s of sleep. A build
        // that hangs then returns as kMenuBuildRunning, and the caller's comparison fails instead
        // of the test never ending.
        for (int waited = 0; menu_setup().build_state.load() == kMenuBuildRunning && waited < 10000;
             waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return menu_setup().build_state.load();
    }
};

// Copies the four character rows into strings, so that one comparison checks their text and a
// failure prints it. Row 3 is the newest.
Log log_of(const MenuBuildProgress& progress) {
    return {progress.log[0], progress.log[1], progress.log[2], progress.log[3]};
}

// Everything Orrin's output may hold: CR LF ends, a line split across two writes, empty
// lines, standard error, a line far over the limit, and a last line without an end.
std::string script(bool make_build, int exit_code) {
    std::string s = "out progress 0.00 Checking the setup pack\\r\\n\n"
                    "out first line\\r\\n\\r\\n\n"
                    "out sec\nwait 30\nout ond line\\n\\n\\n\n"
                    "err on standard error\\n\n"
                    "out LONG" + std::string(600, 'x') + "\\n\n"
                    "out progress 0.30 Recompiling the game from your ROM\n";
    // The command that leaves a game behind is optional, because exit code 0 counts as a finished
    // build only when build/orrin is there.
    if (make_build) s += "make build/orrin\n";
    return s + "exit " + std::to_string(exit_code) + "\n";
}
} // namespace

TEST(MenuPrepare, ExitCodesEndTheBuildWithTheirReason) {
    // exit_code is what the script ends with, build_exit what the menu keeps of it. A null reason
    // marks the case that has no failure text to compare.
    struct Case {
        const char* name;
        bool make_build;
        int exit_code;
        int state;
        int build_exit;
        const char* reason;
    };
    // Success needs both the exit code and the game: the second row exits with 0 but makes nothing
    // and fails, and the third makes the game but fails because of its exit code 2.
    const Case cases[] = {
        {"built", true, 0, kMenuBuildDone, 0, nullptr},
        {"exit 0 without the game", false, 0, kMenuBuildFailed, 0, "THE SETUP COULD NOT RUN."},
        {"no ROM", true, 2, kMenuBuildFailed, 2, "NO ROM WAS GIVEN."},
        {"wrong ROM", false, 3, kMenuBuildFailed, 3, "THE ROM IS NOT THE ONE THIS PORT NEEDS."},
        {"no tools", false, 4, kMenuBuildFailed, 4, "THE BUILD TOOLS COULD NOT BE SET UP (OFFLINE?)."},
        {"compile", false, 5, kMenuBuildFailed, 5, "COMPILING THE GAME FAILED."},
    };
    // Progress lines and empty lines leave no row, and standard error shares the log with standard
    // output. The long line has 604 characters and is cut to 127: the 4 of LONG and 123 of the 600
    // x.
    const Log log = {"first line", "second line", "on standard error",
                     "LONG" + std::string(123, 'x')};
    for (const Case& c : cases) {
        // A new install for each row, destroyed at the end of the round, so no progress or built
        // game carries over to the next.
        PackInstall install(script(c.make_build, c.exit_code));
        EXPECT_EQ(install.build(), c.state) << c.name;
        const MenuBuildProgress progress = menu_build_progress();
        // The 0.30 line is the last output and has no line end, so this value appears only if the
        // unfinished rest is still parsed when the output closes.
        EXPECT_FLOAT_EQ(progress.fraction, 0.30f) << c.name;
        EXPECT_STREQ(progress.status, "Recompiling the game from your ROM") << c.name;
        EXPECT_EQ(log_of(progress), log) << c.name;
        EXPECT_EQ(menu_setup().build_exit, c.build_exit) << c.name;
        if (c.reason) {
            EXPECT_STREQ(menu_build_failure_text(menu_setup().build_exit), c.reason) << c.name;
        }
        const StandinRecord record = standin_record(install.folder.dir.path(), "orrin");
        EXPECT_EQ(record.args, (std::vector<std::string>{"--prepare", "--rom", install.folder.file("game.sfc")}));
        EXPECT_EQ(record.cwd, install.folder.dir.path()) << "in the install root";
    }
}

TEST(MenuPrepare, ASetupBuildThatCannotStartFailsAsNotRun) {
    PackInstall install("");
    // A file that is no program, in place of the stand-in's link (removed, never written through).
    std::filesystem::remove(install.folder.file("orrin"));
    install.folder.write("orrin", "not a program");
    // The layout is read again because the program it found in the constructor has been replaced.
    menu_detect_layout();
    EXPECT_EQ(install.build(), kMenuBuildFailed);
    // No exit code exists for a program that never ran, so -1 stands in for it. It shares its text
    // with exit code 0 without a game.
    EXPECT_EQ(menu_setup().build_exit, -1);
    const MenuBuildProgress progress = menu_build_progress();
    // With no output at all, the progress keeps the values a build begins with: nothing done,
    // STARTING and four empty rows.
    EXPECT_EQ(progress.fraction, 0.0f);
    EXPECT_STREQ(progress.status, "STARTING");
    EXPECT_EQ(log_of(progress), Log{});
    EXPECT_STREQ(menu_build_failure_text(menu_setup().build_exit), "THE SETUP COULD NOT RUN.");
}

TEST(MenuPrepare, AfterTheBuildTheGameIsNewerAndSetupIsNoLongerNeeded) {
    PackInstall install("make build/orrin\nexit 0\n");
    // True means that setup is needed; the same call has to turn false once the game is built.
    EXPECT_TRUE(menu_detect_layout());
    ASSERT_EQ(install.build(), kMenuBuildDone);
    struct stat setup_exe, built;
    ASSERT_EQ(stat(install.folder.file("orrin").c_str(), &setup_exe), 0);
    ASSERT_EQ(stat(install.folder.file("build/orrin").c_str(), &built), 0);
    EXPECT_GT(built.st_mtime, setup_exe.st_mtime) << "stamped now, though the build left it in 2000";
    EXPECT_FALSE(menu_detect_layout());
    EXPECT_FALSE(menu_setup().new_version);
    EXPECT_EQ(menu_setup().game_folder, install.folder.path() + "build/");
}

TEST(MenuPrepare, ProgressLines) {
    MenuFolder folder;
    menu_reset_state(folder.path());
    struct Case {
        const char* line;
        float fraction;
        const char* status;
        const char* newest_log;
    };
    // The rows run in order on one shared progress, so each starts from what the one before left.
    // "progress 1.00" without a text empties the status. "progressive line" only begins like a
    // progress line, so it goes to the log and 0.6 stays. In the last row the accented letter is
    // dropped and the long dash becomes "-".
    const Case cases[] = {
        {"progress 0.30 Recompiling the game from your ROM", 0.30f, "Recompiling the game from your ROM", ""},
        {"progress 1.00", 1.0f, "", ""},
        {"progress    0.6    Compiling the game", 0.6f, "Compiling the game", ""},
        {"progressive line", 0.6f, "Compiling the game", "progressive line"},
        {"caf\xc3\xa9 \xe2\x80\x94 done", 0.6f, "Compiling the game", "caf - done"},
    };
    for (const Case& c : cases) {
        // The parser is called directly, so no process and no waiting are involved.
        menu_prepare_parse_line(c.line);
        const MenuBuildProgress progress = menu_build_progress();
        EXPECT_FLOAT_EQ(progress.fraction, c.fraction) << c.line;
        EXPECT_STREQ(progress.status, c.status) << c.line;
        EXPECT_STREQ(progress.log[3], c.newest_log) << c.line;
    }
}

TEST(MenuPrepare, StoppingEndsAHangingBuildAtOnce) {
    PackInstall install("out progress 0.02 Getting the build tools\\n\nwait 60000\n");
    menu_ui().screen = kMenuScreenSetup;
    menu_ui().setup_focus = 1;
    menu_dispatch_action(kMenuA);
    // The fraction leaves 0 only when the 0.02 line has arrived, which proves that the build is
    // running and about to enter its 60 s wait. Stopping earlier could hit a build that had not
    // begun.
    for (int waited = 0; menu_build_progress().fraction == 0.0f && waited < 10000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    menu_prepare_stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Read without polling, so menu_prepare_stop must have settled the final state by the time it
    // returns.
    EXPECT_EQ(menu_setup().build_state.load(), kMenuBuildFailed);
    EXPECT_EQ(menu_setup().build_exit, -1);
}

// Orrin's real setup build in an install whose setup pack holds no recompiler: the first
// progress line arrives and the build ends as one without its tools.
TEST(MenuPrepare, OrrinsSetupBuildWithoutItsPackEndsAsNoTools) {
    PackInstall install("");
    std::filesystem::remove(install.folder.file("orrin"));
    std::filesystem::copy_file(ORRIN_SETUP_PROGRAM, install.folder.file("orrin"));
    menu_detect_layout();
    EXPECT_EQ(install.build(), kMenuBuildFailed);
    EXPECT_EQ(menu_setup().build_exit, 4);
    const MenuBuildProgress progress = menu_build_progress();
    // A fraction of 0 is also the starting value, so it is the status below that proves the first
    // progress line arrived.
    EXPECT_FLOAT_EQ(progress.fraction, 0.0f);
    EXPECT_STREQ(progress.status, "Checking the setup pack");
    EXPECT_STREQ(menu_build_failure_text(menu_setup().build_exit),
                 "THE BUILD TOOLS COULD NOT BE SET UP (OFFLINE?).");
}
