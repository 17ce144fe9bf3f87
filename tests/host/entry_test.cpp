// The program entry run as a program: log rotation, the hand-off to the menu and the
// relaunch.
#include "support/process_run.h"
#include "support/standin.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {
// The probe fills in just the version of its title, so the desktop main refuses it with this line.
// Seeing it means the start stayed in the process; a hand-off exits before getting there.
constexpr const char* kStayed = "korvath_desktop_main: descriptor needs display_name and game_info";

// An install: the probe as app/probe, stand-ins recording into records/.
struct Entry {
    // root has to stay the first member: the three paths below are initialised from it, in order
    // of declaration.
    TempDir root;
    std::string app = root.file("app");
    std::string exe = app + "/probe";
    std::string records = root.file("records");

    Entry() {
        fs::create_directories(records);
        program_install(ORRIN_ENTRY_PROBE, exe);
    }
    ProcessResult run(std::vector<std::string> args,
                      std::vector<std::pair<std::string, std::string>> env = {}) const {
        ProcessRequest r;
        r.program = exe;
        r.args = std::move(args);
        r.cwd = root.path();
        // Setting these names here keeps values from the shell that runs the tests out of the
        // result.
        r.env = {{"STANDIN_RECORD_DIR", records}, {"KORVATH_MENU", "\x7f"},
                 {"KORVATH_CLASSIC", "\x7f"},     {"WAYFARER", "\x7f"},
                 {"KORVATH_UPDATE_CHECKED", "\x7f"}, {"PROBE_ENTRY", "\x7f"}};
        // The caller's pairs go last so that they replace the defaults above, as {"KORVATH_MENU",
        // "1"} does in the hand-off cases.
        r.env.insert(r.env.end(), env.begin(), env.end());
        r.timeout_seconds = 30;
        return run_process(r);
    }
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(ProgramEntry, HandOffToTheMenu) {
    Entry e;
    standin_install(e.app + "/pellam/Pellam");
    // Each row gives arguments, environment, whether the menu takes over, and what it is passed. A
    // bare start or --launcher alone hands off. --rom does so just with WAYFARER=1, the last --rom
    // wins, and one without a value stays in the process. KORVATH_MENU suppresses the hand-off
    // when it is exactly 1, so 11 and true do not.
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        bool handed;
        std::vector<std::string> passed;
    } cases[] = {
        {{}, {}, true, {}},
        {{"--launcher", "--launcher"}, {}, true, {}},
        {{"--paused"}, {}, false, {}},
        {{"--rom", "p"}, {}, false, {}},
        {{"--rom", "p"}, {{"WAYFARER", "1"}}, true, {"--rom", "p"}},
        {{"--rom", "a", "--launcher", "--rom", "my rom.sfc"}, {{"WAYFARER", "1"}}, true, {"--rom", "my rom.sfc"}},
        {{"--launcher", "--rom"}, {{"WAYFARER", "1"}}, false, {}},
        {{"game.sfc"}, {}, false, {}},
        {{}, {{"KORVATH_MENU", "11"}}, true, {}},
        {{}, {{"KORVATH_MENU", "true"}}, true, {}},
        {{}, {{"KORVATH_MENU", "1"}}, false, {}},
        {{}, {{"KORVATH_CLASSIC", "1"}}, false, {}},
    };
    for (const auto& c : cases) {
        // A record left by the previous row would make a row that must not hand off look as if it
        // had.
        fs::remove(e.records + "/Pellam.txt");
        const ProcessResult r = e.run(c.args, c.env);
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        // The menu is a process of its own and may still be writing its record when the probe has
        // exited, so an expected record is given time. A row that stays in the process has nothing
        // to wait for.
        const StandinRecord menu = standin_record(e.records, "Pellam", c.handed ? 10000 : 0);
        EXPECT_EQ(menu.found, c.handed) << shown;
        EXPECT_EQ(r.status, c.handed ? 0 : 2) << shown << r.err;
        EXPECT_EQ(has(r.err, kStayed), !c.handed) << shown;
        if (!c.handed) continue;
        EXPECT_EQ(menu.args, c.passed) << shown;
        EXPECT_EQ(menu.cwd, e.app) << "the folder holding the pellam folder";
        // run() starts the probe with a different value for this name, so a 1 here was set on the
        // way to the menu.
        EXPECT_EQ(menu.env_value("KORVATH_UPDATE_CHECKED"), "1");
    }
}

TEST(ProgramEntry, MenuInTheParentFolderOrNone) {
    Entry e;
    ProcessResult r = e.run({});
    EXPECT_EQ(r.status, 2) << "no menu: a silent in-process start";
    // Compared whole rather than searched, so any extra line about the missing menu fails the
    // test.
    EXPECT_EQ(r.err, std::string(kStayed) + "\n");

    // One level above the program's folder this time, which makes the menu's working folder the
    // root instead of app.
    standin_install(e.root.file("pellam/Pellam"));
    r = e.run({});
    EXPECT_EQ(r.status, 0) << r.err;
    const StandinRecord menu = standin_record(e.records, "Pellam", 10000);
    ASSERT_TRUE(menu.found);
    EXPECT_EQ(menu.cwd, e.root.path());
}

TEST(ProgramEntry, AMenuThatCannotStartOpensTheLauncher) {
    Entry e;
    fs::create_directories(e.app + "/pellam");
    write_file(e.app + "/pellam/Pellam", std::string("not a program"));
    // Without an execute bit the file exists but cannot be started. On Linux that is error 13,
    // permission denied, the number expected in the message.
    fs::permissions(e.app + "/pellam/Pellam", fs::perms(0644));
    const ProcessResult r = e.run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has(r.err, "[menu] could not start the menu (error 13); opening the launcher\n")) << r.err;
    EXPECT_TRUE(has(r.err, kStayed));
}

TEST(ProgramEntry, LogsRotateOnlyWithoutStandardError) {
    Entry e;
    const std::string base = e.app + "/probe";
    // Each file's content names the place it started from, so the checks below can follow it
    // through the rotation.
    write_file(base + ".log", std::string("base"));
    write_file(base + ".1.log", std::string("one"));
    write_file(base + ".2.log", std::string("two"));

    ProcessResult r = e.run({"--paused"});
    EXPECT_TRUE(has(r.err, kStayed));
    EXPECT_EQ(read_file(base + ".log"), "base") << "with standard error nothing is touched";
    EXPECT_FALSE(fs::exists(base + ".3.log"));

    // Without standard error: the logs move up one and the new base log gets what it says.
    const auto closed_run = [&](bool close_out) {
        ProcessRequest req;
        req.program = e.exe;
        req.args = {"--paused"};
        // The probe prints PROBE_SAY after host_program_main returns, so the text shows where
        // standard output points once the logs are set up.
        req.env = {{"PROBE_ENTRY", "\x7f"}, {"PROBE_SAY", "said\n"}};
        req.close_err = true;
        req.close_out = close_out;
        return run_process(req);
    };
    r = closed_run(false);
    EXPECT_EQ(r.status, 2);
    // Every file moved up by one: .2 to .3, .1 to .2 and the plain log to .1, leaving the plain
    // name free for this run.
    EXPECT_EQ(read_file(base + ".3.log"), "two");
    EXPECT_EQ(read_file(base + ".2.log"), "one");
    EXPECT_EQ(read_file(base + ".1.log"), "base");
    EXPECT_EQ(read_file(base + ".log"), std::string(kStayed) + "\n");
    EXPECT_EQ(r.out, "said\n") << "standard output stays where it was";

    // Second rotation: "two" falls off the end, "one" moves from .2 to .3, and the previous run's
    // log becomes .1.
    r = closed_run(true);
    EXPECT_EQ(read_file(base + ".3.log"), "one") << "the oldest is dropped";
    EXPECT_EQ(read_file(base + ".1.log"), std::string(kStayed) + "\n");
    EXPECT_EQ(read_file(base + ".log"), std::string(kStayed) + "\nsaid\n")
        << "standard output joins standard error";
    EXPECT_EQ(r.out, "");
}

TEST(ProgramEntry, RelaunchPassesArgumentsUnchanged) {
    Entry e;
    // These are the arguments that naive quoting breaks: blanks, inner quotes, backslashes before
    // a closing quote, and an empty string that must still arrive as an argument.
    const std::vector<std::string> given = {"with blank", "quote \"in\" it", "back\\slash",
                                            "trailing\\", "\\\"", "", "--rom"};
    std::vector<std::string> args = {"--drive"};
    args.insert(args.end(), given.begin(), given.end());
    ProcessResult r = e.run(args, {{"PROBE_ENTRY", "relaunch"}});
    EXPECT_EQ(r.out, "relaunch=1\n") << r.err;
    const StandinRecord again = standin_record(e.records, "probe", 10000);
    ASSERT_TRUE(again.found);
    EXPECT_EQ(again.args, given);
    EXPECT_EQ(again.cwd, e.root.path()) << "the same working folder";
    EXPECT_EQ(again.env_value("PROBE_ENTRY"), "relaunch") << "the same environment";

    fs::remove(e.records + "/probe.txt");
    // The limit is 8191 characters. A path of n and an argument of x characters make n + x + 5:
    // two pairs of quotes and a blank. So x = 8191 - n - 5 just fits and one more is refused.
    // Backslashes before the closing quote count double: with n = 40, 8144 of them give 40 + 5 +
    // 16288 = 16333, far too long. A null argument is refused whatever the length.
    const struct {
        std::vector<std::string> args;
        int started;
    } cases[] = {
        {{"--drive", "a", "(null)"}, 0},
        {{"--drive", std::string(8191, 'x')}, 0},
        // The line counts as Windows would quote it: the path and the argument in quotes.
        {{"--drive", std::string(8191 - e.exe.size() - 5, 'x')}, 1},
        {{"--drive", std::string(8191 - e.exe.size() - 4, 'x')}, 0},
        {{"--drive", std::string(8191 - e.exe.size() - 7, '\\')}, 0},
    };
    for (const auto& c : cases) {
        r = e.run(c.args, {{"PROBE_ENTRY", "relaunch"}});
        EXPECT_EQ(r.out, "relaunch=" + std::to_string(c.started) + "\n") << c.args[1].size();
        // A refused relaunch still gets a short wait, so that a process started despite the 0
        // result has a chance to show itself.
        EXPECT_EQ(standin_record(e.records, "probe", c.started ? 10000 : 200).found, c.started == 1);
        fs::remove(e.records + "/probe.txt");
    }
}
