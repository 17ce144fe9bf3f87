/*
 * Starts a separate crash probe program in a fresh folder for each scenario, lets it end or crash
 * in its own way, and checks what it leaves behind. The evidence is the process's wait status, its
 * standard error, last_run_report.json and the crash copies beside it. Each run goes through
 * run_probe, and the small text helpers then pick the report apart. JsonCheck proves the report
 * parses, while the other checks compare exact text, so a change of indentation or member order in
 * the report writer shows up here too.
 */
#include "support/json_check.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The status is the raw word from waitpid, to be read with WIFEXITED, WTERMSIG and the like. When
// finished is false it describes the SIGKILL from run_probe, so tests check finished first.
struct ProbeRun {
    bool finished;
    int status;
    std::string err; // what it printed on standard error
};

// Runs the probe in the folder and waits at most ten seconds for it.
ProbeRun run_probe(const std::string& folder, const char* mode, const char* crash_test = nullptr) {
    // The child opens this path before it changes folder, so it names the same file for the child
    // and the parent.
    const std::string err_path = folder + "/probe.err";
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves by _exit, since exit would run the test program's own exit handlers and
        // flush its copied output buffers a second time. Status 99 means that the set-up failed,
        // and 98 below that the probe could not be started.
        if (err < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) _exit(99);
        // The child inherits the environment of the test run, so a value already set there has to
        // be removed when the test asks for none.
        if (crash_test)
            setenv("KORVATH_CRASH_TEST", crash_test, 1);
        else
            unsetenv("KORVATH_CRASH_TEST");
        execl(ORRIN_CRASH_PROBE, ORRIN_CRASH_PROBE, mode, static_cast<char*>(nullptr));
        _exit(98);
    }
    ProbeRun run{false, 0, {}};
    // A thousand rounds of 10 ms make the ten seconds. With WNOHANG waitpid returns 0 while the
    // probe still runs and its pid once it has ended.
    for (int waited = 0; waited < 1000 && !run.finished; ++waited) {
        run.finished = waitpid(pid, &run.status, WNOHANG) == pid;
        if (!run.finished) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A hung probe is killed and then waited for without WNOHANG, so that no zombie stays behind.
    // The finished flag stays false, which tells the test about the hang.
    if (!run.finished) {
        kill(pid, SIGKILL);
        waitpid(pid, &run.status, 0);
    }
    // Read only after the probe has ended, when everything it wrote is in the file.
    run.err = read_file(err_path);
    return run;
}

// Looks at the folder itself, not below it. The order of a directory listing is unspecified, so
// callers take the first path only after checking that there is just one.
std::vector<fs::path> files_starting(const std::string& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    return found;
}

// The top-level member names in the order they stand.
std::vector<std::string> member_order(const std::string& report) {
    std::vector<std::string> names;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // Relies on the layout: a top-level member stands behind two spaces, while nested ones are
        // indented deeper and fail the prefix test. The line `  "reason": "atexit",` has its
        // closing quote at 9, so the name is the 6 characters from 3. The size test keeps line[3]
        // in range.
        if (line.rfind("  \"", 0) != 0 || line.size() < 4 || line[3] == ' ') continue;
        const size_t end = line.find("\":", 3);
        if (end != std::string::npos) names.push_back(line.substr(3, end - 3));
    }
    return names;
}

// Whether the text after the prefix has the shape of the mask, in which '9' stands for a digit.
bool shaped_after(const std::string& text, const std::string& prefix, const std::string& mask) {
    const size_t at = text.find(prefix);
    // Only the first place of the prefix counts, and text after the mask is ignored. A mask of "9"
    // thus asks just that a digit follows, which tells a bare number from a quoted string.
    if (at == std::string::npos || at + prefix.size() + mask.size() > text.size()) return false;
    for (size_t i = 0; i < mask.size(); ++i) {
        const char c = text[at + prefix.size() + i];
        // The condition is true on a mismatch. The cast matters because isdigit is undefined for
        // negative char values.
        if (mask[i] == '9' ? !std::isdigit(static_cast<unsigned char>(c)) : c != mask[i])
            return false;
    }
    return true;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The thread objects, one a line.
std::vector<std::string> thread_lines(const std::string& report) {
    std::vector<std::string> lines;
    // The report must have the threads member: without it find gives npos and substr throws. An
    // empty array is fine and yields no lines.
    std::istringstream in(report.substr(report.find("\"threads\": [")));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("    {\"tid\":", 0) == 0) lines.push_back(line);
    return lines;
}

// Compared as a whole, so a member added, dropped or moved in the report needs the same change
// here. The optional "fatal" and "threads_error" are left out, and the tests that expect those do
// not compare the order.
const std::vector<std::string> kMemberOrder = {"reason",
                                               "timestamp",
                                               "build",
                                               "os",
                                               "sdl",
                                               "modules",
                                               "breadcrumbs",
                                               "seh",
                                               "status",
                                               "cpu",
                                               "wram",
                                               "tessel_stack",
                                               "stack_balance",
                                               "stack_balance_disabled",
                                               "unresolved_abandons",
                                               "dispatch_log",
                                               "ppu_frames",
                                               "wram_probes",
                                               "dma_events",
                                               "execution_share",
                                               "trace_recent",
                                               "dbpb_recent",
                                               "scoped_tripwire",
                                               "px_tripwire",
                                               "threads"};

TEST(RunReport, NormalEndWritesEveryMemberInOrder) {
    TempDir dir;
    const ProbeRun run = run_probe(dir.path(), "normal");
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    const std::string report = read_file(dir.file("last_run_report.json"));
    EXPECT_TRUE(JsonCheck(report).valid()) << report;
    EXPECT_EQ(member_order(report), kMemberOrder);
    EXPECT_TRUE(has(report, "  \"reason\": \"atexit\",\n")) << report;
    EXPECT_TRUE(shaped_after(report, "\"timestamp\": \"", "9999-99-99T99:99:99Z\",\n"));
    EXPECT_TRUE(has(report, "  \"seh\": null,\n"));
    // The game's name contains quotes, which must arrive escaped for the report to stay valid
    // JSON.
    EXPECT_TRUE(has(report, "\"game\": \"Glimmerfen \\\"test\\\"\", \"version\": \"1.0\""));
    EXPECT_TRUE(has(report, "\"msg\": \"probe mode normal\""));
    // The probe set A=0x1234, DB=0x7E, m=1, $7E:0100=0xAB and $7F:8003=0x5A.
    EXPECT_TRUE(has(report, "    \"A\": 4660, \"X\": 0, \"Y\": 0, \"S\": 0, \"D\": 0,\n"
                            "    \"DB\": 126, \"PB\": 0, \"P\": 0,\n"
                            "    \"m_flag\": 1, \"x_flag\": 0, \"emulation\": 0\n"));
    // 171 is 0xAB, the first of the 16 bytes shown from $7E:0100.
    EXPECT_TRUE(
        has(report, "\"GameMode_0100\": [171, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]"));
    // The four bytes start at $7F:8000, so the one the probe set at $7F:8003 comes last, as 90,
    // which is 0x5A.
    EXPECT_TRUE(has(report, "\"init_sig_7F8000\": [0, 0, 0, 90]\n"));
    EXPECT_TRUE(has(report, "  \"tessel_stack\": {\n    \"top\": 0,\n    \"last_func\": "
                            "\"(none)\",\n    \"frames\": []\n  },\n"));
    EXPECT_TRUE(has(report, "  \"status\": {\n    \"frame\": 0,\n    \"main_cycles\": 0,\n"
                            "    \"trace_write_idx\": 0,\n    \"dbpb_write_idx\": 0\n  },\n"));
    EXPECT_TRUE(has(report, "  \"px_tripwire\": {\"disabled\": true},\n  \"threads\": [\n"));
    // The expected ending is 7 characters long. It shows that the report was written to its end.
    EXPECT_EQ(report.substr(report.size() - 7), "\n  ]\n}\n");
    const std::vector<std::string> threads = thread_lines(report);
    ASSERT_EQ(threads.size(), 1u) << report;
    EXPECT_TRUE(shaped_after(threads[0], "\"frames\":[{\"i\":0,\"pc\":", "9")) << threads[0];
    EXPECT_TRUE(has(threads[0], "\",\"file\":\"?\",\"line\":0}")) << threads[0];
    // This prefix covers both the crash_report_ and the crash_backtrace_ files.
    EXPECT_TRUE(files_starting(dir.path(), "crash_").empty()) << "a normal end keeps no crash copy";
}

// The drill ends through an ordinary exit with status 1, so the reason remains "atexit". What sets
// the report apart is the extra "fatal" member and the copy kept beside it.
TEST(RunReport, CrashDrillEndsWithTheFatalMessageAndACrashCopy) {
    TempDir dir;
    const ProbeRun run = run_probe(dir.path(), "drill", "die");
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1);
    const std::vector<fs::path> copies = files_starting(dir.path(), "crash_report_");
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = read_file(copies[0]);
    std::set<std::string> names;
    EXPECT_TRUE(JsonCheck(copy).valid(&names)) << copy;
    EXPECT_TRUE(names.count("fatal"));
    EXPECT_TRUE(has(copy, "\"reason\": \"atexit\""));
    EXPECT_TRUE(has(copy, "\"fatal\": \"KORVATH_CRASH_TEST=die drill\""));
    EXPECT_TRUE(has(copy, "KORVATH_CRASH_TEST firing (mode=die)"));
    // The copy must be byte for byte the report itself, not a second one written later with
    // another timestamp.
    EXPECT_EQ(copy, read_file(dir.file("last_run_report.json")));
    EXPECT_TRUE(has(run.err, "[post_mortem] crash report preserved: ./crash_report_")) << run.err;
}

// In each row just one of exit_code and end_signal is nonzero. A null seh means that the report
// must hold a plain null for that member.
struct CrashCase {
    const char* mode;
    int exit_code;  // or 0 when the signal ends it
    int end_signal; // or 0 when it exits
    const char* reason;
    const char* seh; // the seh member's inside, after "code" and "address"
    const char* err; // a line of the crash text
};

TEST(RunReport, CrashesLeaveTheirReasonTheFaultAndACopy) {
    // An abort is reported as "signal" and ends by an exit code, while the faults are reported as
    // "seh" and end by their own signal. The report gives numbers in decimal and the crash text in
    // hex, so 4660 and 0x1234 are the same address. In the jump case the fetch itself faults, so
    // the code address equals the fault address. The overflow texts stop before the address, which
    // differs between runs.
    const CrashCase cases[] = {
        {"abort", 150, 0, "signal", nullptr, "\n*** CRASH (signal 6) in tessel func: (none) ***\n"},
        {"write", 0, SIGSEGV, "seh", "\"access\": \"write\",\n    \"fault_addr\": 4660\n",
         "    access violation: write at 0x0000000000001234\n"},
        {"read", 0, SIGSEGV, "seh", "\"access\": \"read\",\n    \"fault_addr\": 4660\n",
         "    access violation: read at 0x0000000000001234\n"},
        // Stack overflow: the handlers run on a stack of their own.
        {"overflow", 0, SIGSEGV, "seh",
         "\"access\": \"write\",\n    \"fault_addr\": ", "    access violation: write at 0x"},
        // Not a page fault: no access and no fault address.
        {"divide", 0, SIGFPE, "seh", "\"last_tessel_func\": \"(none)\"\n  },\n",
         "\n*** SEH CRASH code=0x00000008 at "},
        {"jump", 0, SIGSEGV, "seh",
         "\"address\": 4660,\n    \"last_tessel_func\": \"(none)\",\n    \"access\": "
         "\"execute\",\n    \"fault_addr\": 4660\n",
         "\n*** SEH CRASH code=0x0000000B at 0000000000001234, last tessel func: (none) ***\n"
         "    access violation: execute at 0x0000000000001234\n"},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // A new folder for each case, so that the counts of crash files below cover one run only.
        TempDir dir;
        const ProbeRun run = run_probe(dir.path(), c.mode);
        ASSERT_TRUE(run.finished) << "the crash handler must not hang";
        if (c.end_signal)
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.end_signal);
        else
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == c.exit_code);
        const std::string report = read_file(dir.file("last_run_report.json"));
        EXPECT_TRUE(JsonCheck(report).valid()) << report;
        EXPECT_EQ(member_order(report), kMemberOrder);
        EXPECT_TRUE(has(report, std::string("  \"reason\": \"") + c.reason + "\",\n")) << report;
        if (c.seh) {
            // The code is the signal's number: SIGSEGV gives 11 here and 0x0000000B in the crash
            // text.
            const std::string code = "    \"code\": " + std::to_string(c.end_signal) + ",\n";
            EXPECT_TRUE(shaped_after(report, "  \"seh\": {\n" + code + "    \"address\": ", "9"))
                << report;
            EXPECT_TRUE(has(report, ",\n    \"last_tessel_func\": \"(none)\"")) << report;
            EXPECT_TRUE(has(report, c.seh)) << report;
        } else {
            EXPECT_TRUE(has(report, "  \"seh\": null,\n"));
        }
        EXPECT_TRUE(has(run.err, c.err)) << run.err;
        EXPECT_TRUE(has(run.err, "  CpuState: A=1234 X=0000 Y=0000 S=0000 D=0000 DB=7E PB=00 P=00 "
                                 "m=1 x=0 e=0\nTessel call stack (0 deep):\n"))
            << run.err;
        // The crashed thread is listed, with at least its faulting frame.
        const std::vector<std::string> threads = thread_lines(report);
        ASSERT_EQ(threads.size(), 1u) << report;
        EXPECT_TRUE(has(threads[0], "\"frames\":[{\"i\":0,")) << threads[0];
        // Frames count from 0, so index 24 would be a 25th frame.
        EXPECT_FALSE(has(threads[0], "{\"i\":24,")) << "at most 24 frames: " << threads[0];
        if (std::string(c.mode) == "overflow") {
            EXPECT_TRUE(has(threads[0], "{\"i\":23,")) << "a deep stack fills all 24";
        }
        const std::vector<fs::path> copies = files_starting(dir.path(), "crash_report_");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_file(copies[0]), report);
        EXPECT_EQ(files_starting(dir.path(), "crash_backtrace_").size(), 1u);
    }
}

TEST(RunReport, AFaultInsideRecompiledCodeNamesItsStackEscaped) {
    TempDir dir;
    const ProbeRun run = run_probe(dir.path(), "stack");
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV);
    const std::string report = read_file(dir.file("last_run_report.json"));
    EXPECT_TRUE(JsonCheck(report).valid()) << report;
    EXPECT_TRUE(has(report, "    \"last_tessel_func\": \"inner \\\"q\\\"\\u0001\",\n")) << report;
    EXPECT_TRUE(has(report, "  \"tessel_stack\": {\n    \"top\": 2,\n    \"last_func\": \"inner "
                            "\\\"q\\\"\\u0001\",\n    \"frames\": [\"inner \\\"q\\\"\\u0001\", "
                            "\"outer_func\"]\n  },\n"))
        << report;
    EXPECT_TRUE(has(run.err, "last tessel func: inner \"q\"\x01 ***\n")) << run.err;
    EXPECT_TRUE(
        has(run.err, "Tessel call stack (2 deep):\n  [0] inner \"q\"\x01\n  [1] outer_func\n"))
        << run.err;
}

TEST(RunReport, EveryAnsweringThreadIsListedWithItsNameEscaped) {
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    const ProbeRun run = run_probe(dir.path(), "workers");
    ASSERT_TRUE(run.finished) << "a thread that does not answer must not hold up the end";
    // Well below run_probe's own limit, so that a long wait for the silent thread fails the test
    // even when the probe does end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    const std::string report = read_file(dir.file("last_run_report.json"));
    EXPECT_TRUE(JsonCheck(report).valid()) << report;
    const std::vector<std::string> threads = thread_lines(report);
    ASSERT_EQ(threads.size(), 2u) << "the deaf worker is skipped\n" << report;
    const std::string& worker = threads[1];
    EXPECT_TRUE(has(worker, "\"name\":\"wk\\\"q\\u0001\",\"rip\":")) << worker;
    EXPECT_TRUE(has(worker, "\"frames\":[{\"i\":0,")) << worker;
    // Its frames reach the worker's own function, named through the exported symbols.
    EXPECT_TRUE(has(worker, "\"name\":\"probe_worker\"")) << worker;
    // One brace opens the thread object and each frame adds another, so 24 frames make 25 braces.
    for (const std::string& t : threads)
        EXPECT_LE(std::count(t.begin(), t.end(), '{') - 1, 24) << "at most 24 frames: " << t;
    EXPECT_FALSE(has(report, "\"name\":\"deaf\""));
}

// The report of a probe run that a fault ended, checked to be JSON.
std::string fault_report(const TempDir& dir, const char* mode) {
    // The ASSERT macros need a function that returns void, so these checks only record a failure
    // and the caller goes on with whatever report there is.
    const ProbeRun run = run_probe(dir.path(), mode);
    EXPECT_TRUE(run.finished) << mode;
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV) << mode;
    const std::string report = read_file(dir.file("last_run_report.json"));
    EXPECT_TRUE(JsonCheck(report).valid()) << report;
    return report;
}

TEST(RunReport, AFaultOnAWorkerListsItFromItsContextAndTheMainThreadByItsAnswer) {
    TempDir dir;
    const std::string report = fault_report(dir, "workerfault");
    const size_t at = report.find("    \"address\": ");
    ASSERT_NE(at, std::string::npos) << report;
    // The searched text is 15 characters long, so the number runs from there up to the next comma.
    const std::string address = report.substr(at + 15, report.find(',', at) - at - 15);
    const std::vector<std::string> threads = thread_lines(report);
    ASSERT_EQ(threads.size(), 2u) << report;
    // The first name is the thread's, the second that of one of its frames. The main thread stands
    // first although the other one faulted.
    EXPECT_TRUE(has(threads[0], "\"name\":\"crash_probe\"")) << threads[0];
    EXPECT_TRUE(has(threads[0], "\"name\":\"main\"")) << "the main thread answered from main";
    // The worker's position must be the address of the fault. A stack taken from inside the signal
    // handler would show the handler instead.
    EXPECT_TRUE(has(threads[1], "\"name\":\"faulter\",\"rip\":" + address + ",")) << threads[1];
    EXPECT_TRUE(has(threads[1], "\"frames\":[{\"i\":0,\"pc\":" + address + ",")) << threads[1];
}

// A second thread that faults while the first fault is being reported waits for that
// report instead of ending the process half-way through it.
TEST(RunReport, ASecondFaultDuringTheReportLeavesItWhole) {
    TempDir dir;
    const std::string report = fault_report(dir, "twofaults");
    // A report cut off by the second fault would lack its last members, and a second report would
    // leave a second copy.
    EXPECT_EQ(member_order(report), kMemberOrder);
    EXPECT_TRUE(has(report, "  \"reason\": \"seh\",\n")) << report;
    const std::vector<fs::path> copies = files_starting(dir.path(), "crash_report_");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_file(copies[0]), report);
}

TEST(RunReport, AnUnreadableThreadListLeavesAnEmptyArrayAndTheError) {
    TempDir dir;
    const ProbeRun run = run_probe(dir.path(), "nothreads");
    ASSERT_TRUE(run.finished);
    const std::string report = read_file(dir.file("last_run_report.json"));
    EXPECT_TRUE(JsonCheck(report).valid()) << report;
    // The error follows the empty array as the last member, and the object is still closed after
    // it.
    EXPECT_TRUE(has(report, "  \"threads\": [],\n  \"threads_error\": \"snapshot_failed\"\n}\n"))
        << report;
}

TEST(RunReport, AReportThatCannotBeWrittenIsSaidSo) {
    TempDir dir;
    // A folder under the report's name makes opening it for writing fail even for root, whom file
    // permissions would not stop.
    fs::create_directory(dir.file("last_run_report.json"));
    const ProbeRun run = run_probe(dir.path(), "normal");
    ASSERT_TRUE(run.finished);
    // The failed write must not change the probe's own exit status.
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    EXPECT_TRUE(has(run.err, "[post_mortem] cannot write last_run_report.json: Is a directory\n"))
        << run.err;
    EXPECT_TRUE(files_starting(dir.path(), "crash_").empty());
}

} // namespace
