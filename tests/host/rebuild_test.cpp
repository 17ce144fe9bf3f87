// The recompiler run and its progress lines, the kept error lines and the failure text,
// with the recompiler stand-in steered by its test switches.
#include "host/rebuild.h"
#include "host/rebuild_fixture.h"
#include "support/env_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// One call of the progress callback, kept for comparison with the expected list.
struct Step {
    float fraction;
    std::string text;
    // Exact float comparison is intended: the fractions must arrive as the same float the literals
    // give, such as 0.1f.
    bool operator==(const Step& o) const { return fraction == o.fraction && text == o.text; }
};
// GoogleTest finds this by argument lookup and prints a readable step instead of raw bytes when
// lists differ.
void PrintTo(const Step& s, std::ostream* os) { *os << "(" << s.fraction << ", \"" << s.text << "\")"; }

// user is the vector that generate passes along with this callback. The text is copied into the
// step, so the pointer is not needed after the call.
int record(void* user, float fraction, const char* text) {
    static_cast<std::vector<Step>*>(user)->push_back({fraction, text});
    return 1;
}

// Each test gets a fresh pack and an environment free of toolchain settings. env_ is the first
// member, so it is constructed before SetUp changes a variable and destroyed after the others.
class Generator : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("KORVATH_PROJECT_ROOT", pack_.root.c_str(), 1);
        setenv("KORVATH_NO_HANDOFF", "1", 1);
        // Settings of the machine would redirect the build folder or the tools, and the print and
        // exit switches would steer the recompiler.
        for (const char* name : {"KORVATH_BUILD_DIR", "KORVATH_CLI_PRINT", "KORVATH_CLI_EXIT", "OSTREL_TOOLCHAIN_DIR",
                                 "OSTREL_TOOLCHAIN_CACHE", "OSTREL_DATA_HOME", "XDG_DATA_HOME", "CMAKE", "PYTHON"})
            unsetenv(name);
        setenv("HOME", pack_.dir.file("home").c_str(), 1);
        // Comes last because installing the hooks works out paths such as build_dir from the
        // environment set above.
        install();
    }
    // The state is global and would otherwise carry kept lines, hint and paths into the next test.
    void TearDown() override { g_rebuild = RebuildState{}; }

    // May be called again within a test to change the expected hash; host_ is emptied first so
    // nothing of the earlier install remains. With null the needed dump is the one named in
    // rom_identity.txt.
    void install(const char* expected_sha256 = nullptr) {
        CodegenDesc desc{};
        desc.game_name = "Fixture";
        desc.cmake_target = desc.exe_name = "fixture";
        desc.expected_sha256_text = expected_sha256;
        host_ = LumoHostDesc{};
        rebuild_install_hooks(&host_, &desc);
        ASSERT_TRUE(g_rebuild.hooks_installed);
    }

    // Runs the generate hook with the stand-in printing `print` and ending with `exit_code`.
    int generate(const std::string& print, int exit_code, const char* rom = nullptr) {
        // The switches travel to the recompiler through the inherited environment. Both are set on
        // every call, so a second run in the same test does not repeat the first one's output.
        setenv("KORVATH_CLI_PRINT", print.c_str(), 1);
        setenv("KORVATH_CLI_EXIT", std::to_string(exit_code).c_str(), 1);
        steps_.clear();
        // Steps and error text are emptied first, so what a test reads afterwards belongs to this
        // run.
        error_[0] = '\0';
        char result[1100] = "";
        const int ok = rebuild_generate(rom ? rom : pack_.rom.c_str(), result, sizeof result, error_,
                                        sizeof error_, record, &steps_);
        // On success the result buffer holds the path of the ROM that was used. A failed run says
        // nothing about it, so it is not checked then.
        if (ok) {
            EXPECT_EQ(std::string(result), rom ? rom : pack_.rom);
        }
        return ok;
    }

    EnvSnapshot env_;
    SetupPackFixture pack_;
    LumoHostDesc host_{};
    std::vector<Step> steps_;
    char error_[2048];
};
} // namespace

TEST_F(Generator, InstallsTheHooksAndTexts) {
    EXPECT_EQ(host_.generate_hook, rebuild_generate);
    EXPECT_EQ(host_.rebuild_hook, rebuild_schedule);
    EXPECT_EQ(host_.toolchain_install_hook, rebuild_toolchain_install);
    // Adding the flags checks a group at once: as 0 or 1 each, three reach 3 only when all are
    // set.
    EXPECT_EQ(host_.pipeline_offered + host_.toolchain_offered + host_.wizard_generate, 3);
    EXPECT_EQ(host_.setup_mode + host_.prepare_required + host_.chain_rebuild + host_.restart_after_build, 4);
    EXPECT_STREQ(host_.rebuild_label, "Generate & rebuild…");
    EXPECT_EQ(std::string(g_rebuild.build_dir), pack_.root + "/build");
    EXPECT_EQ(std::string(g_rebuild.built_exe), pack_.root + "/build/fixture");

    // Without the recompiler's script no pipeline is offered.
    fs::remove(pack_.root + "/korvath/korvath_cli.py");
    host_ = LumoHostDesc{};
    CodegenDesc desc{};
    desc.cmake_target = desc.exe_name = "fixture";
    rebuild_install_hooks(&host_, &desc);
    EXPECT_FALSE(g_rebuild.hooks_installed);
    EXPECT_EQ(host_.generate_hook, nullptr);
    // The hook can be called even though it was not offered, and then gives the reason. Null with
    // size 0 for the result and a null callback are accepted.
    EXPECT_EQ(rebuild_generate(pack_.rom.c_str(), nullptr, 0, error_, sizeof error_, nullptr, nullptr), 0);
    EXPECT_STREQ(error_, "Local codegen tools are not available.");
}

TEST_F(Generator, ReportsPhasesLogsAndItsOwnSteps) {
    ASSERT_EQ(generate("", 0), 1) << error_;
    // A fraction of -1 marks a step that carries text but no position, here the log line.
    const std::vector<Step> wanted = {{0.02f, "Starting korvath generate…"}, {0.1f, "Checking the ROM"},
                                      {0.5f, "translate"}, // a phase without a message: its name
                                      {-1.0f, "0 routines recompiled"}, {1.0f, "Sources written"},
                                      {1.0f, "Generate complete"}};
    EXPECT_EQ(steps_, wanted);
    EXPECT_NE(read_file(pack_.root + "/src/gen/game_module.cpp").find("#include \"tessel/funcs.h\""),
              std::string::npos);
    EXPECT_NE(read_file(pack_.root + "/build/korvath_rebuild.log").find("==== korvath generate ===="),
              std::string::npos);
    EXPECT_EQ(rebuild_generate("", nullptr, 0, error_, sizeof error_, nullptr, nullptr), 0);
    EXPECT_STREQ(error_, "No ROM selected.");
}

TEST_F(Generator, OddLinesAreOutputAndNeverEndTheRun) {
    // 6 + 1500 characters, far beyond the 199 that are kept of a line.
    const std::string overlong = "error " + std::string(1500, 'y');
    struct Case {
        const char* name;
        std::string print;
        std::vector<Step> extra; // what the odd lines add before the stand-in's own steps
        // The lines expected in g_rebuild.kept_lines. Plain text that mentions an error is kept;
        // an event of an unknown kind is not, even with "error here" as its message.
        std::vector<std::string> kept;
    } cases[] = {
        {"not JSON", "plain error text\n", {}, {"plain error text"}},
        {"broken JSON", "{\"event\":\"error\",\"mess\n{oops error\n", {}, {"{oops error"}},
        {"an event of another kind", "{\"event\":\"metric\",\"message\":\"error here\"}\n", {}, {}},
        {"an empty log message", "{\"event\":\"log\",\"message\":\"\"}\n", {}, {}},
        {"a phase without text or fraction", "{\"event\":\"phase\"}\n", {}, {}},
        {"a phase with a spaced fraction", "{\"event\":\"phase\",\"pct\" :  0.25}\n", {{0.25f, ""}}, {}},
        {"fractions that are no JSON numbers",
         "{\"event\":\"phase\",\"message\":\"m\",\"pct\":nan}\n{\"event\":\"phase\",\"message\":\"n\",\"pct\":-inf}\n"
         "{\"event\":\"phase\",\"message\":\"h\",\"pct\":0x1p-1}\n",
         {{-1.0f, "m"}, {-1.0f, "n"}, {-1.0f, "h"}},
         {}},
        {"an overlong line", overlong + "\n", {}, {overlong.substr(0, 199)}},
        {"carriage returns", "error with crlf\r\n", {}, {"error with crlf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exit code 0 with odd output: none of these lines may turn a good run into a failure.
        ASSERT_EQ(generate(c.print, 0), 1) << error_;
        std::vector<Step> wanted = {{0.02f, "Starting korvath generate…"}};
        wanted.insert(wanted.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(std::vector<Step>(steps_.begin(), steps_.begin() + static_cast<long>(wanted.size())), wanted);
        // After the odd lines come five steps of every good run: the ROM check, translate, the
        // routine count, "Sources written" and "Generate complete".
        EXPECT_EQ(steps_.size(), wanted.size() + 5);
        std::vector<std::string> kept(g_rebuild.kept_lines, g_rebuild.kept_lines + g_rebuild.kept_count);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(Generator, FailureTextKeepsTheNewestErrorLines) {
    std::string print;
    // Seven errors and the closing log line make eight candidates for six places, so errors 1 and
    // 2 drop out and "error 3" is the oldest left.
    for (int i = 1; i <= 7; ++i)
        print += "{\"event\":\"error\",\"message\":\"error " + std::to_string(i) + " " + std::string(130, 'z') + "\"}\n";
    // Recognised as a sign of files dated in the future. It takes none of the six places but
    // becomes the hint that leads the failure text.
    print += "warning: Files still dirty after 100 tries\n";
    // The reader must also deliver what is left in its buffer when the output ends.
    print += "{\"event\":\"log\",\"message\":\"last line fatal\"}"; // no line feed at the end
    ASSERT_EQ(generate(print, 1), 0);
    ASSERT_EQ(g_rebuild.kept_count, 6);
    EXPECT_EQ(std::string(g_rebuild.kept_lines[0]).substr(0, 7), "error 3");
    EXPECT_EQ(std::string(g_rebuild.kept_lines[5]), "last line fatal");
    // The order is exit code, hint, the two newest kept lines with the newest first, then the
    // log's path. Each quoted line is cut at 120 characters: "error 7 " is 8, so 112 z remain of
    // 130.
    const std::string wanted = "korvath generate failed (exit 1).\n"
                               "Files in this folder are dated in the future (zip from another time zone). "
                               "In this folder run: find . -exec touch {} +\n"
                               "last line fatal\n"
                               "error 7 " + std::string(112, 'z') + "\n"
                               "Log: " + pack_.root + "/build/korvath_rebuild.log";
    EXPECT_EQ(std::string(error_), wanted);
    // A new generation starts with nothing kept.
    ASSERT_EQ(generate("", 0), 1);
    EXPECT_EQ(g_rebuild.kept_count, 0);
    EXPECT_STREQ(g_rebuild.hint, "");
}

TEST_F(Generator, ARefusedRomNamesTheNeededDump) {
    // The changed ROM differs from the demo in a single bit, enough to give another SHA-256.
    ASSERT_EQ(generate("", 0, pack_.changed_rom.c_str()), 0);
    EXPECT_NE(std::string(error_).find("The needed dump's SHA-256 is in rom_identity.txt."), std::string::npos) << error_;
    // rfind with position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(std::string(error_).rfind("ROM verification failed: this file is not the dump Fixture needs.", 0), 0u);
    const std::string sha = SetupPackFixture::sha256_hex(read_file(pack_.changed_rom));
    // With a hash in the description that hash counts and rom_identity.txt does not. The refusal
    // then quotes the hash itself instead of pointing to the file.
    install(sha.c_str()); // the changed ROM is the expected one now; the demo is refused
    ASSERT_EQ(generate("", 0, pack_.changed_rom.c_str()), 1) << error_;
    ASSERT_EQ(generate("", 0), 0);
    EXPECT_NE(std::string(error_).find("The needed dump's SHA-256 is " + sha + "."), std::string::npos) << error_;
}

TEST_F(Generator, PathsThatDoNotFitFailTheirStep) {
    // Fills the buffer to its last usable character, so no file name can be appended. Each step
    // must then fail with its own message and not go on with a shortened path.
    std::memset(g_rebuild.build_dir, 'b', sizeof g_rebuild.build_dir - 1);
    g_rebuild.build_dir[sizeof g_rebuild.build_dir - 1] = '\0';
    EXPECT_EQ(rebuild_write_deferred_script(error_, sizeof error_), 0);
    EXPECT_STREQ(error_, "Failed to form helper path.");
    EXPECT_EQ(rebuild_build_now(error_, sizeof error_), 0);
    EXPECT_STREQ(error_, "Failed to form the build script path.");
    std::memset(g_rebuild.out_dir, 'o', sizeof g_rebuild.out_dir - 1);
    g_rebuild.out_dir[sizeof g_rebuild.out_dir - 1] = '\0';
    // The generator forms its paths from other fields than the two steps above, so these are made
    // too long as well. TearDown resets them all.
    std::memset(g_rebuild.project_root, 'r', 1000);
    g_rebuild.project_root[1000] = '\0';
    EXPECT_EQ(rebuild_run_generator(pack_.rom.c_str(), nullptr, nullptr, error_, sizeof error_), 0);
    EXPECT_STREQ(error_, "Failed to form the korvath generate paths.");
}
