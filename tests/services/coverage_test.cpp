/*
 * Checks the coverage service from its on/off switch to the files it writes. The switch cases run
 * inside the test process and undo their settings with clear_sources. Each file case hands its
 * work to a death-test child, which sets environment variables, applies them with
 * coverage_set_launch_override, notes sites or costs and reads its own output back. The child
 * reports through its exit code, where 0 means that its checks held. The last case formats a
 * single report line for a machine that has run no cycles.
 */
#include "interp_fixture.h"

#include "services/coverage.h"
#include "support/json_check.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The variables go before the final override call, since that call makes the switch take in its
// sources. In its last two arguments -1 stands for no value, whereas 0 would be an explicit off.
void clear_sources() {
    for (const char* v : {"KORVATH_TIER2_CAPTURE", "KORVATH_TIER2", "KORVATH_TIER2_JOURNAL",
                          "KORVATH_TIER2_MANIFEST"})
        unsetenv(v);
    coverage_set_game_default(false);
    coverage_set_mod_enabled(false);
    coverage_set_launch_override(0, -1, -1);
}

// A file that cannot be opened gives an empty string, so a missing journal counts as zero rows
// instead of raising an error. Binary mode keeps the line ends as they were written.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa". The needle used below cannot overlap itself.
int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

TEST(CoverageSwitch, SourcesInOrderOfPrecedence) {
    struct Case {
        const char* tier2; // KORVATH_TIER2, or null
        const char* journal;
        bool game_default;
        // -1 is unset, 0 off and 1 on.
        i32 config, launch;
        i32 expected;
        const char* source;
        const char* stderr_text;
    };
    // Read together, the rows rank the sources: launch beats environment, environment beats
    // config, and config beats the game default. An unusable KORVATH_TIER2 falls through to the
    // next source, so "maybe" with config 1 ends as on from "config". A journal path alone
    // switches capture on, but the journal value "0" does not.
    const Case cases[] = {
        {nullptr, nullptr, false, -1, -1, 0, "default", ""},
        {nullptr, nullptr, true, -1, -1, 1, "default", ""},
        {nullptr, nullptr, true, 0, -1, 0, "config", ""},
        {"Yes", nullptr, false, 0, -1, 1, "environment", ""},
        {"OFF", nullptr, true, 1, -1, 0, "environment", ""},
        {"maybe", nullptr, false, 1, -1, 1, "config",
         "[coverage] invalid boolean 'maybe'; override ignored\n"},
        {"definitely", nullptr, false, -1, -1, 0, "default",
         ""}, // long values are ignored silently
        {nullptr, "/tmp/j.jsonl", false, -1, -1, 1, "journal environment", ""},
        {nullptr, "0", false, -1, -1, 0, "default", ""},
        {"1", nullptr, false, -1, 0, 0, "launch", ""},
        {nullptr, "/tmp/j.jsonl", false, -1, 0, 0, "launch", ""},
    };
    for (const Case& c : cases) {
        // Null entries skip setenv below, so without this a variable from the previous row would
        // still be set and decide the current one.
        clear_sources();
        if (c.tier2) setenv("KORVATH_TIER2", c.tier2, 1);
        if (c.journal) setenv("KORVATH_TIER2_JOURNAL", c.journal, 1);
        coverage_set_game_default(c.game_default);
        // The capture wraps just the override call, because that is where the variable is judged
        // and the complaint about a bad boolean is printed.
        testing::internal::CaptureStderr();
        coverage_set_launch_override(0, c.config, c.launch);
        // The pointer difference is the row's index from zero, so "case 5" is the "maybe" row.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderr_text) << "case " << (&c - cases);
        EXPECT_EQ(coverage_enabled(), c.expected) << "case " << (&c - cases);
        EXPECT_STREQ(coverage_source_name(), c.source) << "case " << (&c - cases);
    }
    // The sources belong to the process, so the last row's journal path would otherwise reach
    // later tests.
    clear_sources();
}

// The capture files are prepared once per process and capture: each case runs in a fresh one.
class CoverageFiles : public ::testing::Test {
  protected:
    // The threadsafe style starts the test binary anew for each death test, so the child has fresh
    // static state instead of a copy of the parent's. It runs the test body again from its top,
    // including the lines above EXPECT_EXIT.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Capture switched on from the environment, its files placed by `variable`.
    static void capture_from_environment(const char* variable, const std::string& value,
                                         const char* tier2 = "1") {
        // Both variables must be in place before the override call that reads them.
        setenv("KORVATH_TIER2", tier2, 1);
        setenv(variable, value.c_str(), 1);
        // Both values stay unset here, because a launch value of 0 would outrank the environment
        // and switch capture off.
        coverage_set_launch_override(0, -1, -1);
    }
};

// The journal sits beside the manifest: abc.json leads to abc.jsonl, and a name without an
// extension, abc, leads to abc.jsonl as well.
TEST_F(CoverageFiles, JournalPathFollowsTheManifestPath) {
    TempDir dir;
    for (const char* manifest : {"abc.json", "abc"}) {
        const std::string path = dir.file(manifest);
        // Two different sites must give two rows, each valid JSON by itself. Rows are split at
        // newlines, so an unterminated last row would not be counted. The journal is closed first
        // because rows wait in a buffer until then.
        EXPECT_EXIT(
            {
                capture_from_environment("KORVATH_TIER2_MANIFEST", path, "on");
                coverage_note_site(0x808000, 0x809000, 3, 3, -1); // journals a pending row
                coverage_note_site(0x808010, 0x809000, 3, 3, -1);
                coverage_close_journal();
                const std::string rows = slurp(dir.file("abc.jsonl"));
                bool ok = rows.find("\"row\":{\"site_pc24\":\"0x808000\"") != std::string::npos;
                int lines = 0;
                for (size_t start = 0, end; (end = rows.find('\n', start)) != std::string::npos;
                     start = end + 1, ++lines)
                    ok &= JsonCheck(rows.substr(start, end - start)).valid();
                std::exit(ok && lines == 2 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        std::remove(dir.file("abc.jsonl").c_str());
    }
}

// Space, dot and slash each become an underscore while the hyphen stays, so "Glim mer.fen/2-a"
// turns into Glim_mer_fen_2-a. That slug names the folder and also begins the file name.
TEST_F(CoverageFiles, SlugAndCaptureFolder) {
    TempDir dir;
    EXPECT_EXIT(
        {
            capture_from_environment("KORVATH_COVERAGE_DIR", dir.path());
            const std::string path = coverage_manifest_path("Glim mer.fen/2-a");
            const std::string folder = dir.path() + "/Glim_mer_fen_2-a/";
            std::exit(path.rfind(folder + "Glim_mer_fen_2-a_", 0) == 0 && path.ends_with(".json")
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0),
        "^\\[coverage\\] enabled \\(environment\\); export: .*Glim_mer_fen_2-a.*\\.json\n$");
}

// No ROM hash is set here, so the export leaves no manifest, yet the noted site still reaches the
// journal after a flush. The journal name is derived by cutting the five characters of ".json" and
// adding ".jsonl". The state 7 appears in the row as M1X1 with emulation 1; the costs in the
// manifest case pass 3 and get emulation 0.
TEST_F(CoverageFiles, NoIdentityMeansNoManifestButJournalRows) {
    TempDir dir;
    EXPECT_EXIT(
        {
            capture_from_environment("KORVATH_COVERAGE_DIR", dir.path());
            coverage_note_site(0x808000, 0x7E2000, 7, 3, -1);
            coverage_export("glimmerfen");
            coverage_flush_journal();
            const std::string manifest = coverage_manifest_path("glimmerfen");
            std::string journal = manifest.substr(0, manifest.size() - 5) + ".jsonl";
            const bool no_manifest = !std::ifstream(manifest).good();
            const std::string rows = slurp(journal);
            std::exit(
                no_manifest && count_of(rows, "\"row\":") == 1 &&
                        rows.find(
                            "\"entry_mx\":\"M1X1\",\"emulation\":1,\"site_kind\":\"call_gap\"") !=
                            std::string::npos
                    ? 0
                    : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The upkeep flushes the journal when the second changed (always, the first time): once per
// frame, and from the interpreter after every 16384 instructions.
TEST_F(CoverageFiles, TheFrameTickAndTheInterpreterRunTheUpkeep) {
    TempDir dir;
    for (const char* by : {"frame", "interpreter"}) {
        EXPECT_EXIT(
            {
                capture_from_environment("KORVATH_TIER2_MANIFEST", dir.file("c.json"));
                InterpFixture f;
                coverage_note_site(0x808000, 0x809000, 3, 3, -1);
                const auto rows = [&] { return count_of(slurp(dir.file("c.jsonl")), "\"row\":"); };
                bool ok = rows() == 0; // still in the journal's buffer
                if (std::string(by) == "frame") {
                    coverage_tick();
                } else {
                    // NOPs up to an RTS at $BFFF.  From $8001: 16383 instructions, no upkeep;
                    // the count goes on into a second run, whose first NOP is the 16384th.
                    for (u32 a = 0x8000; a < 0xBFFF; ++a)
                        f.code(a, {0xEA});
                    // $8001 to $BFFE holds 16382 NOPs, and this RTS makes 16383, one short of the
                    // upkeep.
                    f.code(0xBFFF, {0x60});
                    f.push_return(0x9000);
                    ok &= f.plain(0x008001) == 1 && rows() == 0;
                    // The RTS of the first run has pulled its return address off the stack, so the
                    // second run needs a new one.
                    f.push_return(0x9000);
                    ok &= f.plain(0x00BFFE) == 1;
                }
                std::exit(ok && rows() == 1 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << by;
        // Both rounds expect zero rows at their start, so the journal must not carry over.
        std::remove(dir.file("c.jsonl").c_str());
    }
}

// The flipped byte at $7E2010 makes the second call see different code, hence two hits and a
// nondeterministic routine. The two main costs share target and state, so they merge into one
// entry of 2 instructions and 4 + 6 = 10 cycles, while the cost for processor 1 gets an entry
// under "sa1".
TEST_F(CoverageFiles, ManifestHoldsSitesCostsAndRamRoutines) {
    TempDir dir;
    // The non-empty directory at the .tmp name blocks the second export. One more site is noted
    // before it, so a manifest that still equals the first text proves that the old file was kept.
    EXPECT_EXIT(
        {
            capture_from_environment("KORVATH_COVERAGE_DIR", dir.path());
            coverage_set_rom_sha256("ab12");
            TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
            for (int i = 0; i < 512; ++i)
                g_ram[0x2000 + i] = u8(i);
            coverage_note_ram_routine(0x7E2000, 0x808123, 3);
            g_ram[0x2010] ^= 0xFF; // the routine changed before its second call
            coverage_note_ram_routine(0x7E2000, 0x808123, 3);
            coverage_note_ram_routine(0x008000, 0x808123, 3); // not in WRAM banks: ignored
            coverage_add_main_cost(0x7E2000, 3, 0, 4);
            coverage_add_main_cost(0x7E2000, 3, 0, 6);
            coverage_add_cost(1, 0x7E2000, 3, 0, 2);
            const i32 site = coverage_note_site(0x808000, 0x7E2000, 3, 3, 1);
            coverage_export("glimmerfen");
            const std::string m = slurp(coverage_manifest_path("glimmerfen"));
            const bool ok =
                site == 0 && m.rfind("{\"schema\":\"korvath tier2 coverage v2\"", 0) == 0 &&
                m.find("\"rom_sha256\":\"ab12\",\"module_id\":\"main\"") != std::string::npos &&
                m.find("\"distinct_sites\":1,") != std::string::npos &&
                m.find("\"entry_pc24\":\"0x7E2000\",\"likely_len\":512,\"terminated\":false") !=
                    std::string::npos &&
                m.find("\"hits\":2,") != std::string::npos &&
                m.find("\"nondeterministic\":true") != std::string::npos &&
                m.find("\"processor\":\"snes_cpu\",\"target_pc24\":\"0x7E2000\",\"entry_mx\":"
                       "\"M1X1\",\"emulation\":0,"
                       "\"interpreted_instructions\":2,\"guest_cycles\":10}") !=
                    std::string::npos &&
                m.find("\"processor\":\"sa1\"") != std::string::npos &&
                m.ends_with("\"checkpoint_complete\":true}\n") && JsonCheck(m).valid();
            // A checkpoint that cannot be written leaves the previous one and says so.
            const std::string path = coverage_manifest_path("glimmerfen");
            std::filesystem::create_directories(path + ".tmp/blocked");
            coverage_note_site(0x808100, 0x7E2000, 3, 3, 1);
            coverage_export("glimmerfen");
            std::exit(ok && slurp(path) == m ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "\\[coverage\\] cannot write checkpoint: .*\\.json\\.tmp\n$");
}

// New sites get consecutive indexes, so 0x800000 to 0x80FFFF fill 0 to 65535. 0xC00000 lies
// outside that range and would need a 65537th entry, hence -1, while looking up 0x800005 still
// returns 5. The manifest folder does not exist, so the table fills without a file behind it.
TEST_F(CoverageFiles, SiteTableRefusesThe65537thSite) {
    EXPECT_EXIT(
        {
            capture_from_environment("KORVATH_TIER2_MANIFEST", "/nonexistent-folder/x.json");
            bool ok = true;
            for (u32 i = 0; i < 65536; ++i)
                ok &= coverage_note_site(0x800000 + i, 0x900000, 0, 3, 1) == i32(i);
            ok &= coverage_note_site(0xC00000, 0x900000, 0, 3, 1) == -1;
            ok &=
                coverage_note_site(0x800005, 0x900000, 0, 3, 1) == 5; // known sites are still found
            ok &= g_coverage_site_count == 65536;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CoverageReport, ExecutionShareLine) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
    // With no cycles counted there is nothing to divide by, and both percentages must still print
    // as 0.0000.
    g_cpu.cycle_count = 0;
    const std::string line =
        capture_report([](ReportWriter* w) { coverage_write_execution_share(w); });
    // The leading spaces and the closing comma and newline make this a member of a larger JSON
    // object. The frame number itself is left open.
    EXPECT_EQ(line.rfind("  \"execution_share\": {\"frame\": ", 0), 0u);
    EXPECT_NE(line.find("\"cpu_cycles\": 0, \"master_cycles\": 0, \"interp_cycle_pct\": 0.0000, "
                        "\"aot_cycle_pct\": "
                        "0.0000},\n"),
              std::string::npos);
}

} // namespace
