/*
 * Checks the breadcrumb ring, the host sections of a crash report and the preserving of an
 * existing report file. The breadcrumb and build cases run in death-test children, because the
 * ring, its time base and the fatal text last as long as the process; their results come back as
 * an exit code or as stderr text. The remaining cases run in the test process, where the file case
 * changes the working folder for a while.
 */
#include "services/crash_report.h"
#include "support/json_check.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The ring and the time base are the process's own: each case starts a fresh one.
class Breadcrumbs : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The clock starts at the first crumb, not at process start, so that one reads 0.000. After a
// sleep of 1.5 seconds the pattern accepts 1.500 to 1.599.
TEST_F(Breadcrumbs, FirstIsStampedZeroAndLaterOnesByTheirDelay) {
    EXPECT_EXIT(
        {
            breadcrumb_log("first %d", 1);
            usleep(1500 * 1000);
            breadcrumb_log("later");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[host \\+0\\.000s\\] first 1\n\\[host \\+1\\.5[0-9][0-9]s\\] later\n$");
}

// After 200 events in 160 places, 0 to 39 are overwritten and 40 to 199 remain. write_idx goes on
// counting to 200 and does not wrap with the ring. Without a fatal text the "fatal" member is
// absent.
TEST_F(Breadcrumbs, RingKeepsTheLast160InOrder) {
    EXPECT_EXIT(
        {
            for (int i = 0; i < 200; ++i)
                breadcrumb_log("event %d", i);
            const std::string text = capture_report(report_write_breadcrumbs);
            bool ok =
                text.rfind("  \"breadcrumbs\": {\"write_idx\": 200, \"events\": [\n", 0) == 0 &&
                text.find("\"msg\": \"event 39\"") == std::string::npos &&
                text.find("\"msg\": \"event 40\"") < text.find("\"msg\": \"event 199\"") &&
                text.ends_with("\"msg\": \"event 199\"}\n  ]},\n") &&
                text.find("fatal") == std::string::npos;
            int entries = 0;
            for (size_t at = text.find("{\"t_ms\""); at != std::string::npos;
                 at = text.find("{\"t_ms\"", at + 1))
                ++entries;
            std::exit(ok && entries == 160 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A message keeps at most 191 characters, so 300 are cut there and the JSON string still closes.
// Quotes, backslashes and control characters are escaped on output, and the fatal text follows the
// ring as a member of its own.
TEST_F(Breadcrumbs, LongMessagesAreCutAndTextIsEscaped) {
    EXPECT_EXIT(
        {
            breadcrumb_log("%s", std::string(300, 'x').c_str());
            breadcrumb_log("q\"b\\t\tc\x01");
            breadcrumb_set_fatal("line one\nline two");
            const std::string text = capture_report(report_write_breadcrumbs);
            const bool ok =
                text.find("\"msg\": \"" + std::string(191, 'x') + "\"}") != std::string::npos &&
                text.find("\"msg\": \"q\\\"b\\\\t\\tc\\u0001\"}") != std::string::npos &&
                text.ends_with("  ]},\n  \"fatal\": \"line one\\nline two\",\n") &&
                breadcrumb_has_fatal();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A null version leaves the default "dev" in place, both in the report and in the line on stderr.
TEST_F(Breadcrumbs, BuildTextsKeepTheirDefaults) {
    EXPECT_EXIT(
        {
            host_report_set_build("Glimmerfen", nullptr);
            const std::string text = capture_report(report_write_build);
            std::exit(text.rfind("  \"build\": {\"game\": \"Glimmerfen\", \"version\": \"dev\", "
                                 "\"pe_timestamp\": ",
                                 0) == 0
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "host_report: Glimmerfen dev");
}

TEST(CrashFiles, HostSectionsAreCompleteMembers) {
    const std::string text = capture_report([](ReportWriter* w) {
        report_write_host_sections(w);
        report_write_disabled_probes(w);
    });
    // Wrapped in braces the members form one object.
    std::set<std::string> names;
    // Each section ends with a comma and a newline for the next member to follow. The last such
    // pair is cut off, since JSON allows no comma before the closing brace.
    EXPECT_TRUE(JsonCheck("{" + text.substr(0, text.size() - 2) + "}").valid(&names)) << text;
    for (const char* name : {"build", "os", "sdl", "modules", "breadcrumbs", "ppu_frames",
                             "wram_probes", "dma_events"})
        EXPECT_TRUE(names.count(name)) << name;
}

TEST(CrashFiles, TwoCopiesInOneSecondKeepBothReports) {
    TempDir dir;
    const std::string previous = std::filesystem::current_path();
    // The report is named without a folder, so the copies land in the temporary folder.
    std::filesystem::current_path(dir.path());
    std::ofstream("report.json") << "{\"n\": 1}";
    // Kept as a string, so the comparison below does not depend on what the returned pointer holds
    // after the second call.
    const std::string first = crash_preserve_report("report.json");
    std::ofstream("report.json") << "{\"n\": 2}";
    const char* second = crash_preserve_report("report.json");
    ASSERT_NE(second, nullptr);
    const std::string second_path = second;
    EXPECT_EQ(crash_preserve_report("missing.json"), nullptr);
    // Restored before the reads, which reach the copies through the temporary folder's full path.
    std::filesystem::current_path(previous);
    EXPECT_NE(first, second_path);
    std::ifstream a(dir.file(first)), b(dir.file(second_path));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), "{\"n\": 1}");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), "{\"n\": 2}");
}

} // namespace
