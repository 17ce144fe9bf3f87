/*
 * Checks how a start of the program becomes options, absolute paths, a chosen ROM and a folder for
 * its files. Parsing works on a mutable argument vector and takes out what it understands; the
 * check for unknown options and the ROM choice work on vectors of the same form. For the ROM
 * choice, scripted callbacks stand in for the title check and the file dialog and reach their
 * script through one global pointer. The folder tests start a copied helper program as a child
 * process, since the result depends on where the executable lies and which rights it has. The ROM
 * choice cases share one rom.cfg and build on each other, so their order matters.
 */
#include "services/cmdline.h"

#include "platform/dialogs.h"
#include "support/process_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using Args = std::vector<std::string>;

std::string cwd_path(const std::string& relative) {
    return std::filesystem::current_path().string() + "/" + relative;
}

// Compared byte for byte with the printed text, so a change to an option's help has to be made
// here too. The empty line at the end belongs to it.
const std::string kUsageTable =
    "  <rom>                 ROM to run. Optional: the launcher or a\n"
    "                        cached rom.cfg supplies one otherwise.\n"
    "  --rom <path>          the same thing under a flag, for callers\n"
    "                        that build a command line programmatically.\n"
    "  --no-launcher         boot straight into the game.\n"
    "  --launcher            force the launcher even with a ROM given.\n"
    "  --config <path>       use this config.ini instead of anchoring to\n"
    "                        the executable's directory.\n"
    "  --expose-coverage-mod show the optional Coverage Capture mod.\n"
    "  --coverage-capture=on|off override capture for this run.\n"
    "  --paused              start paused.\n"
    "  --script <path>       run an input script.\n"
    "  --framedump <dir>     write frames to this directory.\n"
    "  --resume-state <path> load this save state before the first frame,\n"
    "                        then delete it (the in-game launcher's restart).\n"
    "  --prepare             setup pack: generate and build the game from\n"
    "                        --rom without a window, printing progress lines.\n"
    "  --help, -h            this message.\n"
    "\n";

std::string usage(const std::string& program) {
    return "usage: " + program + " [options] [<rom>]\n\n" + kUsageTable;
}

// A mutable argument vector, as main() receives one.
struct Argv {
    // The pointers lead into storage, so a copied Argv would still point at the strings of the one
    // it was copied from.
    std::vector<std::string> storage;
    std::vector<char*> pointers;
    int argc;
    explicit Argv(const Args& args) : storage(args) {
        // The pointers are collected once storage is complete; a vector that still grows may move
        // its strings and leave them dangling.
        for (std::string& arg : storage)
            pointers.push_back(arg.data());
        // As in main(), argv[argc] is null. With no arguments at all, this is the only entry and
        // argc is 0.
        pointers.push_back(nullptr);
        argc = static_cast<int>(args.size());
    }
    // What the parser left behind. It lowers argc as it removes arguments, and the null entry has
    // to move down with the rest.
    Args kept() const {
        Args out;
        for (int i = 0; i < argc; ++i)
            out.push_back(pointers[i]);
        EXPECT_EQ(pointers[argc], nullptr);
        return out;
    }
};

// Turns the table's "" into the null that an unset option holds. The result borrows from text,
// which has to outlive it; EXPECT_STREQ takes two nulls as equal.
const char* or_null(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}
} // namespace

TEST(CommandLine, ParseTable) {
    struct Case {
        Args args;
        bool ok;
        Args kept;
        std::string error;
        std::string rom, config; // expected absolute paths, "" for none
        // The last one has three states: -1 when the option was not given, 0 for off and 1 for on.
        int help, launcher, no_launcher, paused, prepare, expose, capture;
    };
    // Expected only when the flag and the positional name differ; with a.sfc given both ways
    // nothing is printed. The flag wins either way, and the positional argument is removed.
    const std::string note = "note: --rom a.sfc overrides the positional ROM b.sfc\n";
    // The rows fix the less obvious rules. One positional ROM is taken and a second stays for
    // later code; "" and "-" are never taken as a ROM. --rom uses the next argument whatever it
    // looks like, so "--rom --paused" gives a ROM named --paused and leaves paused at 0. The last
    // --config wins. An option that is not known stays in the vector without an error.
    const Case cases[] = {
        {{"orrin"}, true, {"orrin"}, "", "", "", 0, 0, 0, 0, 0, 0, -1},
        {{"orrin", "--rom", "a.sfc", "b.sfc"},
         true,
         {"orrin"},
         note,
         cwd_path("a.sfc"),
         "",
         0,
         0,
         0,
         0,
         0,
         0,
         -1},
        {{"orrin", "--rom", "a.sfc", "a.sfc"},
         true,
         {"orrin"},
         "",
         cwd_path("a.sfc"),
         "",
         0,
         0,
         0,
         0,
         0,
         0,
         -1},
        {{"orrin", "game.sfc", "second.sfc", "--verbose"},
         true,
         {"orrin", "second.sfc", "--verbose"},
         "",
         cwd_path("game.sfc"),
         "",
         0,
         0,
         0,
         0,
         0,
         0,
         -1},
        {{"orrin", "", "-", "x.sfc"},
         true,
         {"orrin", "", "-"},
         "",
         cwd_path("x.sfc"),
         "",
         0,
         0,
         0,
         0,
         0,
         0,
         -1},
        {{"orrin", "--rom", "--paused"},
         true,
         {"orrin"},
         "",
         cwd_path("--paused"),
         "",
         0,
         0,
         0,
         0,
         0,
         0,
         -1},
        {{"orrin", "--rom"},
         false,
         {},
         "--rom requires a path\n\n" + usage("orrin"),
         "",
         "",
         0,
         0,
         0,
         0,
         0,
         0,
         -1},
        {{"orrin", "--config", "a.ini", "--config", "sub/../b.ini", "--paused", "--prepare"},
         true,
         {"orrin"},
         "",
         "",
         cwd_path("b.ini"),
         0,
         0,
         0,
         1,
         1,
         0,
         -1},
        {{"orrin", "--coverage-capture=on", "--expose-coverage-mod"},
         true,
         {"orrin"},
         "",
         "",
         "",
         0,
         0,
         0,
         0,
         0,
         1,
         1},
        {{"orrin", "--coverage-capture=off"}, true, {"orrin"}, "", "", "", 0, 0, 0, 0, 0, 0, 0},
        {{"orrin", "--coverage-capture=maybe"},
         false,
         {},
         "--coverage-capture requires on or off\n",
         "",
         "",
         0,
         0,
         0,
         0,
         0,
         0,
         -1},
        {{"orrin", "--coverage-capture=onx"},
         false,
         {},
         "--coverage-capture requires on or off\n",
         "",
         "",
         0,
         0,
         0,
         0,
         0,
         0,
         -1},
        {{"orrin", "--launcher", "--no-launcher"},
         false,
         {},
         "--launcher and --no-launcher are mutually exclusive\n\n" + usage("orrin"),
         "",
         "",
         0,
         1,
         1,
         0,
         0,
         0,
         -1},
        // Help ends parsing successfully before anything is checked or resolved.
        {{"orrin", "--help", "--launcher", "--no-launcher", "x.sfc"},
         true,
         {"orrin"},
         "",
         "",
         "",
         1,
         1,
         1,
         0,
         0,
         0,
         -1},
        {{"orrin", "-h"}, true, {"orrin"}, "", "", "", 1, 0, 0, 0, 0, 0, -1},
        {{}, true, {}, "", "", "", 0, 0, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& arg : c.args)
            trace += "[" + arg + "]";
        // The brackets keep an empty argument visible in the trace.
        SCOPED_TRACE(trace);
        Argv argv(c.args);
        CommandLineOptions options;
        // Only the parser's own output may fall inside the capture, since it is compared as a
        // whole, including the case where nothing is printed.
        testing::internal::CaptureStderr();
        const bool ok = cmdline_parse(&argv.argc, argv.pointers.data(), &options);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
        EXPECT_EQ(ok, c.ok);
        // A refused command line promises only its message and its return value; the vector and
        // the options are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(argv.kept(), c.kept);
        EXPECT_STREQ(options.rom, or_null(c.rom));
        EXPECT_STREQ(options.config, or_null(c.config));
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.launcher, c.launcher);
        EXPECT_EQ(options.no_launcher, c.no_launcher);
        EXPECT_EQ(options.paused, c.paused);
        EXPECT_EQ(options.prepare, c.prepare);
        EXPECT_EQ(options.expose_coverage_mod, c.expose);
        EXPECT_EQ(options.coverage_capture, c.capture);
    }

    // These path options have no column in the table. Their values become absolute as well,
    // resolved against the working folder.
    Argv all({"orrin", "--script", "in.txt", "--framedump", "frames", "--resume-state", "r.sav"});
    CommandLineOptions options;
    ASSERT_TRUE(cmdline_parse(&all.argc, all.pointers.data(), &options));
    EXPECT_EQ(options.script, options.script_path);
    EXPECT_EQ(options.script_path, cwd_path("in.txt"));
    EXPECT_EQ(options.framedump_path, cwd_path("frames"));
    EXPECT_EQ(options.resume_state_path, cwd_path("r.sav"));
}

TEST(CommandLine, UnknownOptionsAndUsage) {
    Argv argv({"orrin", "second.sfc", "-", "", "--verbose", "--other"});
    testing::internal::CaptureStderr();
    // "second.sfc", "-" and "" are let through. Reporting stops at the first unknown option, so
    // --other is not mentioned, and the caller's extra text follows the usage.
    EXPECT_FALSE(cmdline_reject_unknown(argv.argc, argv.pointers.data(), "orrin", "See README.\n"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unknown option: --verbose\n\n" + usage("orrin") + "See README.\n");

    Argv fine({"orrin", "second.sfc", "-", ""});
    EXPECT_TRUE(cmdline_reject_unknown(fine.argc, fine.pointers.data(), "orrin", nullptr));

    testing::internal::CaptureStderr();
    // With no program name the usage line shows <game> in its place.
    cmdline_print_usage(nullptr, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), usage("<game>"));
}

TEST(CommandLine, AbsolutePaths) {
    char out[1024] = "untouched";
    // The folding of "..", "." and doubled slashes is done on the text: the second path here need
    // not exist on disk.
    EXPECT_TRUE(path_make_absolute("roms/../game.sfc", out, sizeof out));
    EXPECT_EQ(std::string(out), cwd_path("game.sfc"));
    EXPECT_TRUE(path_make_absolute("/a/./b//c.sfc", out, sizeof out));
    EXPECT_STREQ(out, "/a/b/c.sfc");
    char small[8] = "keep";
    // The path has 14 characters and a terminator, too many for 8 bytes. Nothing is cut short: the
    // call fails and the buffer keeps its old content.
    EXPECT_FALSE(path_make_absolute("/long/path.sfc", small, sizeof small));
    EXPECT_STREQ(small, "keep");
    EXPECT_FALSE(path_make_absolute("", out, sizeof out));
    EXPECT_FALSE(path_make_absolute(nullptr, out, sizeof out));
}

namespace {
// One case's script and log. accept lists the paths the title check agrees to and choices the
// dialog's answers in order; the other members record what the code under test asked for.
struct Scripted {
    Args accept;
    std::vector<std::pair<std::string, int>> checks;
    Args choices;
    int dialogs = 0;
    std::string title;
    Args filters;
};
// The dialog callback gets no context argument, hence a global. It points at a local of the
// running case, so the callbacks may be called only while that case lasts.
Scripted* g_script;

// The path is logged before it is judged, so refused candidates show up in checks too, in the
// order they were tried.
int scripted_check(const char* path, int from_command_line, void*) {
    g_script->checks.emplace_back(path, from_command_line);
    for (const std::string& ok : g_script->accept) {
        if (ok == path) return 1;
    }
    return 0;
}

bool scripted_dialog(const OpenFileRequest* request, char* out, size_t capacity) {
    ++g_script->dialogs;
    g_script->title = request->title;
    // Cleared on each request, so that title and filters describe the latest dialog only.
    g_script->filters.clear();
    for (int i = 0; i < request->filter_count; ++i)
        g_script->filters.push_back(std::string(request->filters[i].label) + "|" +
                                    request->filters[i].patterns);
    // With no answers left the dialog counts as cancelled. It has been counted in dialogs by then.
    if (g_script->choices.empty()) return false;
    snprintf(out, capacity, "%s", g_script->choices.front().c_str());
    // The answer is dropped after it has been copied out, so a second dialog gets the next one.
    g_script->choices.erase(g_script->choices.begin());
    return true;
}

void no_box(const char*, const char*) {}
const PlatformDialogs kScriptedDialogs = {scripted_dialog, no_box, nullptr};

struct Selection {
    bool ok;
    std::string rom, out, err;
};

// Runs one ROM choice with the script in place of the real dialogs and collects everything visible
// from outside: the result, the path and both output streams.
Selection select_with(Scripted& script, const Args& args) {
    g_script = &script;
    platform_dialogs_install(&kScriptedDialogs);
    Argv argv(args);
    char rom[1024];
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok =
        rom_select(argv.argc, argv.pointers.data(), rom, sizeof rom, scripted_check, nullptr);
    // The buffer is turned into a string whatever the result, so rom_select has to leave a
    // terminated text in it on failure too. It starts out uninitialised.
    Selection result{ok, rom, "", ""};
    result.err = testing::internal::GetCapturedStderr();
    result.out = testing::internal::GetCapturedStdout();
    // Done before the script goes out of scope, because the callbacks write through g_script.
    platform_dialogs_install(nullptr);
    return result;
}

using Checks = std::vector<std::pair<std::string, int>>;
} // namespace

// rom.cfg lives beside this test program, so every case that touches it is in this one test.
TEST(RomChoice, CommandLineThenCacheThenDialog) {
    char cfg_path[1024];
    ASSERT_TRUE(exe_dir_file("rom.cfg", cfg_path, sizeof cfg_path));
    const std::string cfg = cfg_path;
    // An interrupted earlier run may have left these files, and a leftover cache would change the
    // first cases.
    std::filesystem::remove(cfg);
    std::filesystem::remove(cfg + ".bak");

    { // The first path argument is made absolute, checked as from the command line, cached.
        Scripted script;
        script.accept = {cwd_path("game.sfc")};
        // The choice skips the option and the empty argument itself, takes game.sfc and never
        // looks at b.sfc. The relative name is made absolute before the check sees it.
        const Selection s = select_with(script, {"orrin", "--paused", "", "game.sfc", "b.sfc"});
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.rom, cwd_path("game.sfc"));
        EXPECT_EQ(script.checks, (Checks{{cwd_path("game.sfc"), 1}}));
        EXPECT_EQ(s.out, "[Launcher] ROM: " + cwd_path("game.sfc") + "\n");
        EXPECT_EQ(read_file(cfg), cwd_path("game.sfc") + "\n");
        EXPECT_EQ(script.dialogs, 0);
    }
    { // Refused from the command line: nothing else is tried, the cache stays.
        Scripted script;
        // The script accepts nothing, so the one path given is refused. The cache still names the
        // acceptable game.sfc of the case before, yet it is not consulted.
        const Selection s = select_with(script, {"orrin", "/roms/bad.sfc"});
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(script.checks, (Checks{{"/roms/bad.sfc", 1}}));
        EXPECT_EQ(script.dialogs, 0);
        EXPECT_EQ(read_file(cfg), cwd_path("game.sfc") + "\n");
    }
    { // A cached path written with CR LF.
        write_file(cfg, std::string("/roms/cached.sfc\r\n"));
        Scripted script;
        script.accept = {"/roms/cached.sfc"};
        const Selection s = select_with(script, {"orrin", "--no-launcher"});
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.rom, "/roms/cached.sfc");
        // The 0 tells the check that the path did not come from the command line.
        EXPECT_EQ(script.checks, (Checks{{"/roms/cached.sfc", 0}}));
        // The accepted path is written back with a plain LF, and the bytes that were there before,
        // CR included, go to the .bak file.
        EXPECT_EQ(read_file(cfg), "/roms/cached.sfc\n");
        EXPECT_EQ(read_file(cfg + ".bak"), "/roms/cached.sfc\r\n");
        char line[1024];
        EXPECT_TRUE(rom_cfg_read(line, sizeof line));
        EXPECT_STREQ(line, "/roms/cached.sfc");
    }
    { // A refused cached path leads to the dialog, a refused choice to the dialog again.
        write_file(cfg, std::string("/roms/stale.sfc\n"));
        Scripted script;
        script.accept = {"/roms/right.sfc"};
        // The stale path is checked first, then each dialog answer in turn, all with the flag 0.
        // Only the accepted path reaches the cache.
        script.choices = {"/roms/wrong.sfc", "/roms/right.sfc"};
        const Selection s = select_with(script, {"orrin"});
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.rom, "/roms/right.sfc");
        EXPECT_EQ(script.checks,
                  (Checks{{"/roms/stale.sfc", 0}, {"/roms/wrong.sfc", 0}, {"/roms/right.sfc", 0}}));
        EXPECT_EQ(script.dialogs, 2);
        EXPECT_EQ(script.title, "Select SNES ROM");
        EXPECT_EQ(script.filters,
                  (Args{"SNES ROMs (*.sfc;*.smc)|*.sfc;*.smc", "All Files (*.*)|*.*"}));
        EXPECT_EQ(read_file(cfg), "/roms/right.sfc\n");
    }
    { // An empty cache opens the dialog; cancelling it ends the choice.
        // An empty file counts as no cached path: the check is not called and the dialog opens at
        // once. Cancelling leaves the ROM buffer empty and the file as it was.
        write_file(cfg, std::string());
        Scripted script;
        const Selection s = select_with(script, {"orrin"});
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.rom, "");
        EXPECT_EQ(script.dialogs, 1);
        EXPECT_TRUE(script.checks.empty());
        EXPECT_EQ(s.err, "[Launcher] No ROM selected - exiting.\n");
        EXPECT_EQ(read_file(cfg), "");
    }
    { // Without a title context every candidate is accepted unread.
        Argv argv({"orrin", "/nonexistent/any.sfc"});
        char rom[1024];
        testing::internal::CaptureStdout();
        // The file does not exist, yet the choice succeeds: with a null context no check opens it.
        EXPECT_TRUE(
            rom_select_for_title(argv.argc, argv.pointers.data(), rom, sizeof rom, nullptr));
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(rom, "/nonexistent/any.sfc");
    }
    // An empty or null path is refused, so the cache cannot be overwritten with a blank line.
    EXPECT_FALSE(rom_cfg_write(""));
    EXPECT_FALSE(rom_cfg_write(nullptr));
    std::filesystem::remove(cfg);
    std::filesystem::remove(cfg + ".bak");
    char line[16] = "x";
    // With the file gone the read fails and also empties the buffer, which held "x". This differs
    // from path_make_absolute, which leaves the buffer alone when it fails.
    EXPECT_FALSE(rom_cfg_read(line, sizeof line));
    EXPECT_STREQ(line, "");
}

namespace {
// The exit status and output of one child run.
struct ProbeRun {
    int status = -1;
    std::string out, err;
};

// Runs a copy of the host stand-in from the given working folder; as root the copy runs as
// "nobody", so that folder permissions mean what they say.
ProbeRun run_probe(const std::string& exe, const std::string& cwd, const char* action,
                   bool unprivileged) {
    ProcessRequest request;
    // The real path starts the program, while argv[0] carries only a bare name. The child
    // therefore has to find its folder in some other way than through argv[0].
    request.program = exe;
    request.argv0 = "orrin"; // a bare name, as a program started from a shortcut may see it
    request.args = {action};
    // A folder other than the executable's, so that a result can be traced to one or the other.
    request.cwd = cwd;
    request.unprivileged = unprivileged;
    const ProcessResult result = run_process(request);
    return {result.status, result.out, result.err};
}

struct ProbeFolders {
    TempDir root;
    // root is declared first because members are initialised in that order and start is built from
    // it.
    std::string start = root.file("start");
    ProbeFolders() {
        std::filesystem::create_directory(start);
        // The child may run as another user, who needs to pass through the root folder. The start
        // folder is open for writing, so a file put there by mistake would appear and be noticed.
        std::filesystem::permissions(root.path(), std::filesystem::perms(0755));
        std::filesystem::permissions(start, std::filesystem::perms(0777));
    }
    // A copy of the stand-in at folder/name; the folder gets the given permissions.
    std::string install(const std::string& folder, const std::string& name,
                        std::filesystem::perms folder_perms) {
        const std::string dir = root.file(folder);
        std::filesystem::create_directories(dir);
        const std::string exe = dir + "/" + name;
        // copy_file throws when the target exists, so each name may be installed once per folder.
        std::filesystem::copy_file(ORRIN_EXE_PROBE, exe);
        std::filesystem::permissions(exe, std::filesystem::perms(0755));
        // Set last: with 0555 already in force, a test run without root rights could not copy the
        // program into the folder.
        std::filesystem::permissions(dir, folder_perms);
        return exe;
    }
};

// Counts direct entries only. The installed program is one of them, so 1 means that nothing else
// is there.
size_t entries(const std::string& dir) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
        ++count;
    return count;
}
} // namespace

TEST(ExecutableFolder, NamesAndTheAnchor) {
    ProbeFolders folders;
    const std::string app = folders.root.file("app");
    const std::string exe = folders.install("app", "orrin", std::filesystem::perms(0777));
    const ProbeRun run = run_probe(exe, folders.start, "anchor", true);
    // Status 77 says that the child could not give up root. The permission checks would mean
    // nothing then, so the test is skipped.
    if (run.status == 77) GTEST_SKIP() << "cannot drop root privileges here";
    ASSERT_EQ(run.status, 0) << run.err;
    // The working folder was start when the child began; anchoring moved it to app. dir ends in a
    // slash, while cwd does not.
    EXPECT_EQ(run.out, "module=" + exe + "\ndir=" + app + "/\nbase=orrin\nfile=" + app +
                           "/rom.cfg\nanchor=1\ncwd=" + app + "\n");
    EXPECT_EQ(run.err, "[Launcher] Config/saves anchored to '" + app + "/'.\n");
    EXPECT_EQ(entries(app), 1u) << "the write probe is removed";

    struct Case {
        const char* name;
        const char* base;
    };
    // The .exe ending is dropped in any mix of cases, unless nothing would be left of the name:
    // ".exe" stays as it is.
    const Case names[] = {{"GAME.EXE", "GAME"}, {"Orrin.Exe", "Orrin"}, {".exe", ".exe"}};
    for (const Case& c : names) {
        const std::string copy = folders.install("names", c.name, std::filesystem::perms(0755));
        const ProbeRun named = run_probe(copy, folders.start, "", false);
        // The line ends on both sides make the match exact. Without the last one, "base=GAME"
        // would also be found in "base=GAME.EXE".
        EXPECT_NE(named.out.find(std::string("\nbase=") + c.base + "\n"), std::string::npos)
            << named.out;
    }
}

TEST(ExecutableFolder, ReadOnlyFolderKeepsTheWorkingFolder) {
    ProbeFolders folders;
    const std::string locked = folders.root.file("locked");
    const std::string exe = folders.install("locked", "orrin", std::filesystem::perms(0555));
    // Run without root rights, because root may write into a 0555 folder and the refusal would
    // never occur.
    const ProbeRun run = run_probe(exe, folders.start, "anchor", true);
    if (run.status == 77) GTEST_SKIP() << "cannot drop root privileges here";
    ASSERT_EQ(run.status, 0) << run.err;
    // Being unable to anchor is no error: the status is 0 and the working folder remains the one
    // the child was started in.
    EXPECT_NE(run.out.find("\nanchor=0\ncwd=" + folders.start + "\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "[Launcher] Executable directory '" + locked +
                           "/' is not writable; config and saves stay in the current directory.\n");
    EXPECT_EQ(entries(locked), 1u) << "nothing is created in a read-only folder";
}

// keybinds.ini belongs beside the executable even when the working folder is elsewhere and
// argv[0] says nothing about where the program lives.
TEST(ExecutableFolder, KeybindsLiveBesideTheExecutable) {
    ProbeFolders folders;
    const std::string app = folders.root.file("app");
    const std::string exe = folders.install("app", "orrin", std::filesystem::perms(0777));
    const ProbeRun run = run_probe(exe, folders.start, "keybinds", true);
    if (run.status == 77) GTEST_SKIP() << "cannot drop root privileges here";
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("[Keybinds] Wrote " + app + "/keybinds.ini\n"), std::string::npos)
        << run.out;
    EXPECT_TRUE(std::filesystem::exists(app + "/keybinds.ini"));
    // The start folder was writable, so its being empty shows that nothing was written relative to
    // the working folder.
    EXPECT_EQ(entries(folders.start), 0u);
    // The second start reads the file it wrote.
    const ProbeRun again = run_probe(exe, folders.start, "keybinds", true);
    // Started from the same foreign working folder, the second run has to find the file beside the
    // executable again and read it instead of writing a new one.
    EXPECT_NE(again.out.find("[Keybinds] Loaded " + app + "/keybinds.ini\n"), std::string::npos)
        << again.out;
}
