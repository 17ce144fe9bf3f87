// Prepare mode as the menu program runs it: `orrin --prepare --rom <path>` on a small setup
// pack, judged by its progress lines, its "prepare: " line and its exit code.
#include "host/rebuild_fixture.h"
#include "support/process_run.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Takes the lines that begin with "progress " at column 0, in output order, so other output on
// stdout never disturbs the comparison. getline strips the line feed, which is why the expected
// strings in the table below carry none.
std::vector<std::string> progress_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("progress ", 0) == 0) lines.push_back(line);
    return lines;
}

// A plain substring search, case-sensitive and blind to position. An empty part is found in any
// text, so an expected message has to be non-empty to check anything.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// `orrin --prepare [--rom rom]` from app over the pack, with no tool of this machine in reach.
ProcessResult run_prepare(const std::string& app, const SetupPackFixture& pack, const char* rom,
                          const std::string& home,
                          const std::vector<std::pair<std::string, std::string>>& env) {
    // The working directory is the app folder itself, the same folder where the tests look for
    // rom.cfg. The pack is reached through KORVATH_PROJECT_ROOT alone, so app and pack can lie
    // apart.
    ProcessRequest r;
    r.program = app + "/orrin";
    r.cwd = app;
    r.args = {"--prepare"};
    // A null rom leaves the option out altogether, which is the exit code 2 case; an empty string
    // would still pass --rom with an empty value.
    if (rom) r.args.insert(r.args.end(), {"--rom", rom});
    r.env = {{"KORVATH_PROJECT_ROOT", pack.root}, {"KORVATH_BUILD_DIR", "\x7f"},
             {"OSTREL_TOOLCHAIN_DIR", "\x7f"},    {"OSTREL_TOOLCHAIN_CACHE", "\x7f"},
             {"OSTREL_DATA_HOME", "\x7f"},        {"XDG_DATA_HOME", "\x7f"},
             {"HOME", home},                      {"CMAKE", "\x7f"},
             {"PYTHON", "\x7f"},                  {"FIXTURE_PROGRAM", ORRIN_STANDIN},
             {"CMAKE_BUILD_PARALLEL_LEVEL", "3"}};
    // The case's pairs go behind the base pairs. A case that sets HOME or OSTREL_TOOLCHAIN_CACHE
    // puts that name in the list twice, its own value last, so this order matters to every row
    // that means to replace a base value.
    r.env.insert(r.env.end(), env.begin(), env.end());
    return run_process(r);
}

// One row of the table, one run of the program. The ROM is a keyword and not a path, because each
// run builds its own pack and the path exists only then.
struct PrepareCase {
    const char* name;
    bool with_cli;
    const char* rom; // "DEMO", "CHANGED" or none
    std::vector<std::pair<std::string, std::string>> env;
    int status;
    // What an empty list asks for depends on status: with 2 the run must print no progress line at
    // all, with another status just the first line is compared.
    std::vector<std::string> progress; // the whole list; empty: checked by first_progress
    // Each part is searched for on its own, so a message with a changing path in the middle can be
    // given as the text before it and the text after it.
    std::vector<std::string> err_has;
};
} // namespace

TEST(PrepareMode, ExitCodesProgressAndMessages) {
    TempDir scratch;
    const std::string app = scratch.file("app"), empty_bin = scratch.file("empty-bin"),
                      curl_bin = scratch.file("curl-bin");
    fs::create_directories(app);
    fs::create_directories(empty_bin);
    // Copied once, ahead of the loop: copy_file without options throws when the target already
    // exists.
    fs::copy_file(ORRIN_PROGRAM, app + "/orrin");
    standin_install(curl_bin + "/curl");
    // Both download rows expect this same text, so the number in it is 1 even in the row that sets
    // STANDIN_CURL_EXIT to 6.
    const std::string download_failed =
        "prepare: Toolchain download failed (curl exit 1). Check your network, or pick a "
        "cmake-clang-v1 zip you downloaded.\n";
    // Used as a whole list, so the run has to stop at the failed download: a further progress line
    // would break the comparison.
    const std::vector<std::string> fetching = {"progress 0.00 Checking the setup pack",
                                               "progress 0.02 Getting the build tools (one time per PC)",
                                               "progress 0.03 Downloading portable cmake/clang (this is "
                                               "large; one time per machine)…"};
    // Longer than the failure text quotes. "error two " has 10 characters and 110 of the 150 x
    // follow, so the quoted line ends at 120.
    const std::string long_line(150, 'x');
    // The exit codes group by stage: 2 no ROM given, 3 ROM refused, 4 pack or build tools, 5
    // generate or build. In the success row the generator's own fractions are squeezed into 0.30
    // to 0.58: its 0.02 shows as 0.31 (0.30 + 0.02 * 0.28, rounded), 0.1 as 0.33, 0.5 as 0.44 and
    // 1.0 as 0.58.
    const PrepareCase cases[] = {
        {"no --rom", true, nullptr, {}, 2, {}, {"prepare: no ROM (pass --rom <path>)\n"}},
        {"no CLI script", false, "DEMO", {}, 4, {"progress 0.00 Checking the setup pack"},
         {"prepare: this folder is not a setup pack\n"}},
        {"no tools and no curl", true, "DEMO",
         {{"PATH", empty_bin}, {"OSTREL_TOOLCHAIN_CACHE", scratch.file("cache")}}, 4, fetching,
         {download_failed}},
        {"no tools and curl without a network", true, "DEMO",
         {{"PATH", curl_bin}, {"STANDIN_CURL_EXIT", "6"}, {"OSTREL_TOOLCHAIN_CACHE", scratch.file("cache")}},
         4, fetching, {download_failed}},
        {"no writable cache", true, "DEMO", {{"PATH", empty_bin}, {"HOME", "\x7f"}}, 4,
         {"progress 0.00 Checking the setup pack", "progress 0.02 Getting the build tools (one time per PC)"},
         {"prepare: No writable toolchain cache (set OSTREL_TOOLCHAIN_CACHE).\n"}},
        {"the recompiler refuses the ROM", true, "CHANGED", {}, 3, {},
         {"prepare: ROM verification failed: this file is not the dump Glimmerfen needs.",
          "The needed dump's SHA-256 is in rom_identity.txt. Select the correct ROM and try again.\n"}},
        {"the recompiler fails after error lines", true, "DEMO",
         {{"KORVATH_CLI_EXIT", "1"},
          {"KORVATH_CLI_PRINT", std::string("{\"event\":\"error\",\"message\":\"error one\"}\n"
                                "{\"event\":\"error\",\"message\":\"error two ") + long_line + "\"}\n"
                                "error three\n"}},
         5,
         {},
         {"prepare: korvath generate failed (exit 1).\nerror three\nerror two " + long_line.substr(0, 110) + "\nLog: ",
          "/pack/build/korvath_rebuild.log\n"}},
        {"the build fails", true, "DEMO", {{"FIXTURE_BUILD", "fail"}}, 5, {},
         {"prepare: The build failed (exit 1); see build/korvath_rebuild.log\n"}},
        {"the build leaves no program", true, "DEMO", {{"FIXTURE_BUILD", "nothing"}}, 5, {},
         {"prepare: the build did not produce ", "/pack/build/orrin\n"}},
        {"success", true, "DEMO", {}, 0,
         {"progress 0.00 Checking the setup pack", "progress 0.30 Recompiling the game from your ROM",
          "progress 0.31 Starting korvath generate…", "progress 0.33 Checking the ROM",
          "progress 0.44 translate", "progress 0.58 Sources written", "progress 0.58 Generate complete",
          // Ninja's own line for the fixture's one step, "[1/1]", comes before what it printed.
          "progress 0.60 Compiling the game", "progress 0.98 Compiling the game", "progress 0.79 Compiling the game",
          "progress 1.00 Ready to play"},
         {}},
    };
    for (const PrepareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pack for each row, so sources, log or program made by one run cannot satisfy the
        // checks of the next.
        SetupPackFixture pack(c.with_cli);
        // The app folder is shared by all rows, and a rom.cfg from an earlier success would upset
        // the exists check below. Removing a file that is not there is no error.
        fs::remove(app + "/rom.cfg");
        const std::string rom = c.rom ? (std::string(c.rom) == "DEMO" ? pack.rom : pack.changed_rom) : "";
        const ProcessResult result =
            run_prepare(app, pack, c.rom ? rom.c_str() : nullptr, scratch.file("home"), c.env);
        EXPECT_EQ(result.status, c.status) << result.err;
        const std::vector<std::string> lines = progress_lines(result.out);
        if (c.status == 2) {
            EXPECT_TRUE(lines.empty()) << result.out;
        } else if (!c.progress.empty()) {
            // Order and repeats count too. The build's share runs from 0.60 to 0.98, so step [1/1]
            // gives 0.98 and the later [24/48] gives 0.60 + 0.5 * 0.38 = 0.79; the fraction may
            // therefore go back.
            EXPECT_EQ(lines, c.progress) << result.out;
        } else {
            // Guards lines[0] below. ASSERT leaves the whole test, so the rows after this one are
            // not run when it fails.
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], "progress 0.00 Checking the setup pack");
        }
        for (const std::string& part : c.err_has) EXPECT_TRUE(has(result.err, part)) << part << "\n---\n" << result.err;
        // Checked both ways: a failing run must explain itself, and a successful one must not
        // print this prefix.
        EXPECT_EQ(has(result.err, "prepare: "), c.status != 0) << result.err;
        EXPECT_EQ(fs::exists(app + "/rom.cfg"), c.status == 0);
        if (c.status == 0) {
            // The path is stored just as it was given on the command line, ended by one line feed.
            EXPECT_EQ(read_file(app + "/rom.cfg"), rom + "\n");
            EXPECT_TRUE(fs::is_regular_file(pack.root + "/src/gen/game_module.cpp"));
            EXPECT_TRUE(fs::is_regular_file(pack.root + "/tessel/funcs.h"));
            EXPECT_TRUE(has(read_file(pack.root + "/build/korvath_rebuild.log"), "[24/48] a step of the build"));
        }
    }
}

// The game is built, so the run still succeeds; but a rom.cfg that could not be written is
// said, not passed over: the built game will ask for the ROM again.
TEST(PrepareMode, AnUnwritableRomCfgIsSaid) {
    TempDir scratch;
    const std::string app = scratch.file("app");
    // A folder takes the name rom.cfg, and the folder inside it keeps a plain remove or rename
    // from clearing the way. Unlike removed permissions, this also stops a test run as root. The
    // call creates app as well.
    fs::create_directories(app + "/rom.cfg/in the way");
    fs::copy_file(ORRIN_PROGRAM, app + "/orrin");
    SetupPackFixture pack(true);
    const ProcessResult result = run_prepare(app, pack, pack.rom.c_str(), scratch.file("home"), {});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(has(result.out, "progress 1.00 Ready to play\n")) << result.out;
    EXPECT_TRUE(has(result.err, "prepare: could not write rom.cfg; the game will ask for the ROM "
                                "when it starts\n"))
        << result.err;
}
