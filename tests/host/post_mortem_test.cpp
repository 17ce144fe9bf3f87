#include "support/json_check.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct ProbeRun {
    bool finished;
    int status;
};

// Runs the probe in the folder and waits at most ten seconds for it.
ProbeRun run_probe(const std::string& folder, const char* mode, const char* crash_test) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(99);
        if (crash_test)
            setenv("KORVATH_CRASH_TEST", crash_test, 1);
        else
            unsetenv("KORVATH_CRASH_TEST");
        execl(ORRIN_CRASH_PROBE, ORRIN_CRASH_PROBE, mode, static_cast<char*>(nullptr));
        _exit(98);
    }
    int status = 0;
    for (int waited = 0; waited < 1000; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid) return {true, status};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return {false, status};
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> files_starting(const std::string& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    return found;
}

const std::set<std::string> kEverySection = {"reason",
                                             "timestamp",
                                             "build",
                                             "os",
                                             "sdl",
                                             "modules",
                                             "breadcrumbs",
                                             "unresolved_abandons",
                                             "stack_balance",
                                             "stack_balance_disabled",
                                             "dispatch_log",
                                             "ppu_frames",
                                             "wram_probes",
                                             "dma_events",
                                             "execution_share",
                                             "report_complete"};

TEST(RunReport, NormalEndWritesEverySectionAsJson) {
    TempDir dir;
    const ProbeRun run = run_probe(dir.path(), "normal", nullptr);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    const std::string report = slurp(dir.file("last_run_report.json"));
    std::set<std::string> names;
    EXPECT_TRUE(JsonCheck(report).valid(&names)) << report;
    EXPECT_EQ(names, kEverySection);
    EXPECT_NE(report.find("\"reason\": \"exit\""), std::string::npos);
    EXPECT_NE(report.find("\"game\": \"Glimmerfen \\\"test\\\"\", \"version\": \"1.0\""),
              std::string::npos);
    EXPECT_NE(report.find("\"platform\": \"linux\""), std::string::npos);
    EXPECT_NE(report.find("\"msg\": \"probe mode normal\""), std::string::npos);
    EXPECT_TRUE(files_starting(dir.path(), "crash_").empty()) << "a normal end keeps no crash copy";
}

TEST(RunReport, CrashDrillEndsWithTheFatalMessageAndACrashCopy) {
    TempDir dir;
    const ProbeRun run = run_probe(dir.path(), "drill", "die");
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1);
    const std::vector<fs::path> copies = files_starting(dir.path(), "crash_report_");
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = slurp(copies[0]);
    std::set<std::string> names;
    EXPECT_TRUE(JsonCheck(copy).valid(&names)) << copy;
    EXPECT_TRUE(names.count("fatal"));
    EXPECT_NE(copy.find("\"fatal\": \"KORVATH_CRASH_TEST=die drill\""), std::string::npos);
    EXPECT_NE(copy.find("KORVATH_CRASH_TEST firing (mode=die)"), std::string::npos);
    EXPECT_EQ(copy, slurp(dir.file("last_run_report.json")));
}

TEST(RunReport, ARealFaultLeavesAReportAndABacktraceAndEnds) {
    TempDir dir;
    const ProbeRun run = run_probe(dir.path(), "fault", nullptr);
    ASSERT_TRUE(run.finished) << "the crash handler must not hang";
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV);
    const std::string report = slurp(dir.file("last_run_report.json"));
    EXPECT_TRUE(JsonCheck(report).valid()) << report;
    EXPECT_NE(report.find("\"reason\": \"signal\""), std::string::npos);
    EXPECT_EQ(files_starting(dir.path(), "crash_report_").size(), 1u);
    const std::vector<fs::path> traces = files_starting(dir.path(), "crash_backtrace_");
    ASSERT_EQ(traces.size(), 1u);
    const std::string trace = slurp(traces[0]);
    EXPECT_EQ(trace.rfind("signal 11 ", 0), 0u) << trace;
    EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 2);
}

} // namespace
