// Generate and rebuild after the launcher's rebuild action, and the start-up hand-off from
// the setup build to the rebuilt game, with rebuild_probe as the setup build and the
// stand-in program as the game the fixture project builds.
#include "host/rebuild_fixture.h"
#include "support/process_run.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The setup build in a folder of its own, beside a setup pack.
struct SetupInstall {
    // Declared first because the paths below are initialised from pack.dir, in declaration order.
    // It also outlives them, and its temporary folder holds the setup folder and the records.
    SetupPackFixture pack;
    std::string setup = pack.dir.file("setup");
    std::string exe = setup + "/rebuild_probe";
    std::string records = pack.dir.file("records");

    // The probe is copied so that each test can set its file time and find the rom.cfg written
    // beside it without touching the built original.
    SetupInstall() {
        fs::create_directories(setup);
        fs::create_directories(records);
        fs::copy_file(ORRIN_REBUILD_PROBE, exe);
    }

    // Runs the probe in the given mode and returns once it has ended. In relaunch mode the
    // deferred script works on after that, so its results have to be waited for separately. The
    // caller's pairs go last, behind base pairs of the same name.
    ProcessResult run(const char* mode, std::vector<std::pair<std::string, std::string>> env) const {
        ProcessRequest r;
        r.program = exe;
        r.cwd = setup;
        r.env = {{"PROBE_REBUILD", mode},
                 {"KORVATH_PROJECT_ROOT", pack.root},
                 {"KORVATH_BUILD_DIR", "\x7f"},
                 // A relaunch would otherwise hand off to the game an earlier run built.
                 {"KORVATH_NO_HANDOFF", std::string(mode) == "relaunch" ? "1" : "\x7f"},
                 {"KORVATH_SETUP_HANDOFF", "\x7f"},
                 {"WAYFARER", "\x7f"},
                 {"OSTREL_TOOLCHAIN_DIR", "\x7f"},
                 {"OSTREL_TOOLCHAIN_CACHE", "\x7f"},
                 {"HOME", pack.dir.file("home")},
                 {"CMAKE", "\x7f"},
                 {"FIXTURE_TARGET", "rebuild_probe"},
                 {"FIXTURE_PROGRAM", ORRIN_STANDIN},
                 {"STANDIN_RECORD_DIR", records},
                 {"CMAKE_BUILD_PARALLEL_LEVEL", "3"}};
        r.env.insert(r.env.end(), env.begin(), env.end());
        return run_process(r);
    }
};

// Waits until the file holds the text (the detached script runs on after the probe ends).
bool wait_for_text(const std::string& path, const std::string& text, int seconds) {
    // Twenty polls of 50 ms make a second, so 60 allows 1200 polls, plus the time the reads take.
    // With 0 the file is not read at all and the answer is false.
    for (int i = 0; i < seconds * 20; ++i) {
        if (has(read_file(path), text)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A negative offset dates the file in the past. The file clock is used because last_write_time
// takes its time points.
void set_time(const std::string& path, int seconds_from_now) {
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds_from_now));
}
} // namespace

TEST(GenerateAndRebuild, TheDeferredScriptWaitsBuildsAndStartsTheGame) {
    SetupInstall install;
    const std::string log = install.pack.root + "/build/korvath_rebuild.log";
    // The probe relaunches from a child and stays alive for 1.5 seconds itself. That gives a
    // script that does not wait enough time to build the program, which the probe then reports as
    // "built too early".
    const ProcessResult r = install.run("relaunch", {{"PROBE_ROM", install.pack.rom}, {"PROBE_LINGER_MS", "1500"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "script " + install.pack.root + "/build/tessel_deferred_rebuild.sh\n")) << r.out;
    EXPECT_TRUE(has(r.err, "korvath-codegen: starting deferred rebuild helper\n")) << r.err;
    EXPECT_FALSE(has(r.out, "built too early")) << "the script did not wait for the setup build to end";
    // The game starts after the probe has ended, and only once a whole configure and build is
    // done, hence the long limit.
    const StandinRecord game = standin_record(install.records, "rebuild_probe", 60000);
    ASSERT_TRUE(game.found);
    EXPECT_EQ(game.args, std::vector<std::string>{"--launcher"});
    EXPECT_EQ(game.cwd, install.pack.root);
    EXPECT_TRUE(has(read_file(log), "==== korvath generate ===="));
    EXPECT_TRUE(has(read_file(log), "[24/48] a step of the build"));
    // Written beside the setup program, not in the pack, and with the ROM path the probe was
    // given.
    EXPECT_EQ(read_file(install.setup + "/rom.cfg"), install.pack.rom + "\n");

    // The whole pack moved: the old cache names the old folder, so the build is configured again.
    const std::string moved = install.pack.dir.file("moved");
    // The ROM lies in roms/, outside the pack's root, so its path stays valid after the move.
    fs::rename(install.pack.root, moved);
    // Without this the record of the first start would be found at once and the second start would
    // go unchecked.
    fs::remove(install.records + "/rebuild_probe.txt");
    ProcessResult again = install.run("relaunch", {{"PROBE_ROM", install.pack.rom}, {"KORVATH_PROJECT_ROOT", moved}});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    ASSERT_TRUE(standin_record(install.records, "rebuild_probe", 60000).found) << again.out << again.err;
    // CMake refuses a build folder whose cache was made for another path, so the new name here
    // shows a fresh configure. The closing line feed makes the match cover the whole path.
    EXPECT_TRUE(has(read_file(moved + "/build/CMakeCache.txt"), "CMAKE_CACHEFILE_DIR:INTERNAL=" + moved + "/build\n"));
}

TEST(GenerateAndRebuild, AnOddRomPathReachesTheGameUnchanged) {
    SetupInstall install;
    // Quotes, a variable, backticks and a double space: each would be changed or split if the path
    // reached a shell unquoted.
    const std::string rom = install.pack.dir.file("roms/it's $HOME `id` \"a\"  b.sfc");
    // The bytes are the same, so the copy passes the check against rom_identity.txt and only its
    // name is on trial.
    fs::copy_file(install.pack.rom, rom);
    const ProcessResult r = install.run("relaunch", {{"PROBE_ROM", rom}, {"WAYFARER", "1"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const StandinRecord game = standin_record(install.records, "rebuild_probe", 60000);
    ASSERT_TRUE(game.found);
    // Compared as two separate arguments, so a path split at its spaces would show. With WAYFARER
    // set to 1 the game gets --rom and the path, where the test above gets --launcher.
    EXPECT_EQ(game.args, (std::vector<std::string>{"--rom", rom}));
    EXPECT_FALSE(fs::exists(install.pack.root + "/id"));
}

TEST(GenerateAndRebuild, ABuildFailingOnlyByItsExitCodeStartsNothing) {
    SetupInstall install;
    // cmake that configures as usual but fails the build quietly.
    const std::string wrapper = install.pack.dir.file("quiet-cmake");
    // A call with --build prints its mark and ends with 2, with no compiler error to be seen;
    // other calls are passed on to the real cmake, so configuring succeeds.
    write_file(wrapper, "#!/bin/sh\n[ \"$1\" = --build ] && { echo quiet end; exit 2; }\nexec cmake \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    const ProcessResult r = install.run("relaunch", {{"PROBE_ROM", install.pack.rom}, {"CMAKE", wrapper}});
    // Still 0 although the build is going to fail: the probe has ended before the script starts
    // building.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // First the proof that the build step was reached, then a pause in which a wrongly started
    // game could leave its record. Without both, finding no record would prove nothing.
    ASSERT_TRUE(wait_for_text(install.pack.root + "/build/korvath_rebuild.log", "quiet end", 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(standin_record(install.records, "rebuild_probe").found);
}

TEST(StartupHandoff, StartsANewerRebuiltGameOnly) {
    struct Case {
        const char* name;
        int built_age; // seconds the built game is older than the setup build (negative: newer)
        std::vector<std::pair<std::string, std::string>> env;
        bool hands_off;
        // The setup build is the newer one, and stderr has to say so.
        bool names_newer;
        // Has a default, so only the row that clears it needs to name it.
        bool runnable = true;
    } cases[] = {
        {"a newer rebuilt game", -60, {}, true, false},
        {"a newer one, the switches set to 0", -60, {{"KORVATH_NO_HANDOFF", "0"}, {"KORVATH_SETUP_HANDOFF", "0"}}, true, false},
        {"an older rebuilt game", 60, {}, false, true},
        {"after a hand-off", -60, {{"KORVATH_SETUP_HANDOFF", "1"}}, false, false},
        {"no hand-off asked", -60, {{"KORVATH_NO_HANDOFF", "1"}}, false, false},
        {"the setup build is the built one", 0, {{"KORVATH_BUILD_DIR", "SETUP"}}, false, false},
        {"a rebuilt game that cannot start", -60, {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupInstall install;
        const std::string built = install.pack.root + "/build/rebuild_probe";
        fs::create_directories(install.pack.root + "/build");
        fs::copy_file(ORRIN_STANDIN, built);
        // Without the execute bit the start itself fails; the probe must report that and stay in
        // the setup build.
        if (!c.runnable) fs::permissions(built, fs::perms::owner_read | fs::perms::owner_write);
        set_time(install.exe, 0);
        // The sign is turned: an age of 60 dates the game 60 seconds back, -60 dates it 60 seconds
        // ahead. Both times are set by hand because the two copies are made within moments of each
        // other.
        set_time(built, -c.built_age);
        std::vector<std::pair<std::string, std::string>> env = c.env;
        // SETUP becomes the real folder only here, since each row has an install of its own. The
        // row is const, hence the copy.
        for (auto& [name, value] : env)
            if (value == "SETUP") value = install.setup;
        const ProcessResult r = install.run("handoff", env);
        // Where no hand-off is expected there is nothing to wait for, so these rows do not spend
        // the five seconds.
        const StandinRecord game = standin_record(install.records, "rebuild_probe", c.hands_off ? 5000 : 0);
        EXPECT_EQ(game.found, c.hands_off);
        // 7 is what the probe returns when it stays, so 0 can only come from a hand-off.
        EXPECT_EQ(r.status, c.hands_off ? 0 : 7) << r.err;
        EXPECT_EQ(has(r.out, "stayed"), !c.hands_off);
        // A probe that stays returns from main and runs its exit hook as usual; only a hand-off
        // has to skip it.
        EXPECT_FALSE(has(r.out, "exit hook ran") && c.hands_off) << "ended through the exit hooks";
        EXPECT_EQ(has(r.err, "is newer than the rebuilt game in build/"), c.names_newer) << r.err;
        EXPECT_EQ(has(r.err, "korvath-codegen: could not start it ("), !c.runnable) << r.err;
        if (c.hands_off) {
            EXPECT_EQ(game.args, std::vector<std::string>{"--launcher"});
            EXPECT_EQ(game.cwd, install.pack.root);
            // The started game inherits this mark, and the row "after a hand-off" shows that it
            // stops a further one, so two programs cannot keep starting each other.
            EXPECT_EQ(game.env_value("KORVATH_SETUP_HANDOFF"), "1");
            EXPECT_TRUE(has(r.err, "korvath-codegen: this is the setup build; the rebuilt game is " + built));
        }
    }
}
