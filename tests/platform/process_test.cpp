#include "platform/process.h"

#include "support/standin.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
struct Bin {
    TempDir dir;
    std::string bin = dir.file("bin");
    std::string records = dir.file("records");
    std::string tool = bin + "/tool";
    Bin() {
        fs::create_directories(records);
        standin_install(tool);
    }
    // Works on a copy of our environment, so nothing here changes the test process itself. A null
    // value removes the name from the copy.
    ProcessEnv env(std::initializer_list<std::pair<const char*, const char*>> changes) const {
        ProcessEnv e = process_env_current();
        process_env_set(&e, "STANDIN_RECORD_DIR", records.c_str());
        for (const auto& [name, value] : changes)
            process_env_set(&e, name, value);
        return e;
    }
    // The stand-in under the environment.
    ProcessSpec spec(const ProcessEnv& e) const {
        ProcessSpec s{};
        // The spec borrows both pointers: this Bin and the environment passed in must outlive each
        // use of it.
        s.program = tool.c_str();
        s.env = &e;
        return s;
    }
};
} // namespace

// Every argument arrives as it was given: no shell, no quoting rules in between.
TEST(Process, ArgumentsFolderAndEnvironmentArriveUnchanged) {
    Bin b;
    const std::string marker = b.dir.file("touched");
    // Holds what a shell or a quoting layer would damage: blanks, quotes, a trailing backslash, an
    // empty argument and a command substitution. Had a shell run that last one, the marker file
    // would exist at the end.
    const std::vector<std::string> given = {"plain", "with blank", "quote \"inside\"",
                                            "back\\slash\\", "", "$(touch " + marker + ")", "-o"};
    std::vector<const char*> args;
    for (const std::string& arg : given)
        args.push_back(arg.c_str());
    // The list has no length; the null pointer ends it.
    args.push_back(nullptr);
    // Must come before the environment is copied, so that the copy has something to remove.
    setenv("PROCESS_TEST_KEPT", "mine", 1);
    const ProcessEnv env = b.env({{"PROCESS_TEST_ADDED", "a b=c"}, {"PROCESS_TEST_KEPT", nullptr}});
    ProcessSpec spec = b.spec(env);
    spec.args = args.data();
    spec.cwd = b.dir.path().c_str();
    Process p;
    ASSERT_EQ(process_start(&spec, &p), 0);
    ASSERT_TRUE(process_wait(&p, 10000));
    EXPECT_EQ(p.exit_code, 0);

    const StandinRecord r = standin_record(b.records, "tool");
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.args, given);
    EXPECT_EQ(r.cwd, b.dir.path());
    EXPECT_EQ(r.env_value("PROCESS_TEST_ADDED"), "a b=c");
    // The record gives this value for a variable the child did not have, which keeps it apart from
    // an empty one.
    EXPECT_EQ(r.env_value("PROCESS_TEST_KEPT"), "\x7f") << "removed from the copy";
    EXPECT_STREQ(std::getenv("PROCESS_TEST_KEPT"), "mine") << "ours is untouched";
    EXPECT_FALSE(fs::exists(marker));
    unsetenv("PROCESS_TEST_KEPT");
}

TEST(Process, RunCollectsOutputAndExitCode) {
    Bin b;
    struct Case {
        bool both;
        size_t limit;
        const char* exit;
        std::string out;
        bool truncated;
        int code;
    } cases[] = {
        {false, 1024, "0", "out\n", false, 0},
        {true, 1024, "7", "out\nerr\n", false, 7},
        {false, 2, "3", "ou", true, 3},
    };
    for (const Case& c : cases) {
        // Without the shared pipe, standard error goes nowhere rather than into ours.
        const ProcessEnv env = b.env({{"STANDIN_PRINT", "out\n"},
                                      {"STANDIN_PRINT_ERR", c.both ? "err\n" : nullptr},
                                      {"STANDIN_EXIT", c.exit}});
        ProcessSpec spec = b.spec(env);
        spec.err_to_out = c.both;
        std::string out;
        const ProcessRun run = process_run(spec, &out, c.limit, 10000);
        EXPECT_EQ(run.start_error, 0);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(run.truncated, c.truncated);
        EXPECT_EQ(run.exit_code, c.code);
    }
}

TEST(Process, WaitsWithATimeLimitAndKills) {
    Bin b;
    const ProcessEnv env = b.env({{"STANDIN_SLEEP_MS", "hang"}});
    ProcessSpec spec = b.spec(env);
    Process p;
    ASSERT_EQ(process_start(&spec, &p), 0);
    // Running out of time only returns false; the child lives on until process_kill ends it.
    EXPECT_FALSE(process_wait(&p, 50));
    process_kill(&p);
    // Death by signal 9 is reported as 128 + 9 = 137, the way shells do it.
    EXPECT_EQ(p.exit_code, 128 + 9);

    std::string out;
    const ProcessRun run = process_run(spec, &out, 100, 100);
    EXPECT_TRUE(run.timed_out);
    // When process_run itself ends the child there is no exit code of the child's own, so the
    // result is -1 rather than 137.
    EXPECT_EQ(run.exit_code, -1);

    // A cancel from another thread ends it long before its time limit.
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel.store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    const ProcessRun cancelled = process_run(spec, &out, 100, 60000, &cancel);
    // The thread has to be joined before its object is destroyed, or the program terminates. No
    // ASSERT stands between, as that could return early.
    canceller.join();
    EXPECT_TRUE(cancelled.timed_out);
    EXPECT_EQ(cancelled.exit_code, -1);
    // 30 seconds is half the time limit and far above the 50 ms delay, so a slow machine does not
    // fail the check.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    // A cancel that stands ends even a quick child; cleared, the child is waited for.
    const ProcessEnv quick = b.env({{"STANDIN_EXIT", "3"}});
    const ProcessRun ended = process_run(b.spec(quick), &out, 100, 10000, &cancel);
    EXPECT_TRUE(ended.timed_out) << "the cancel still stands";
    // process_run does not clear the flag; the caller has to before the next run.
    cancel.store(false);
    const ProcessRun normal = process_run(b.spec(quick), &out, 100, 10000, &cancel);
    EXPECT_FALSE(normal.timed_out);
    EXPECT_EQ(normal.exit_code, 3);
}

TEST(Process, ProgramsAreFoundOnlyInAbsolutePathFolders) {
    Bin b;
    const char* saved = std::getenv("PATH");
    const std::string old_path = saved ? saved : "";
    const std::string cwd = fs::current_path().string();
    ASSERT_EQ(chdir(b.bin.c_str()), 0);

    const struct {
        std::string path;
        bool found;
    } cases[] = {{"/nonexistent:" + b.bin, true}, {":.:bin", false}, {"", false}};
    for (const auto& c : cases) {
        setenv("PATH", c.path.c_str(), 1);
        std::string found;
        EXPECT_EQ(process_find_program("tool", &found), c.found) << c.path;
        if (c.found) {
            EXPECT_EQ(found, b.bin + "/tool");
        }
        ProcessSpec spec{};
        spec.program = "tool";
        spec.out = kProcessNull;
        Process p;
        // A bare name goes through the same search, and a miss comes back from the start call
        // itself as ENOENT.
        const int error = process_start(&spec, &p);
        EXPECT_EQ(error, c.found ? 0 : ENOENT) << c.path;
        process_wait(&p, 10000);
    }
    // PATH and the current folder belong to the whole process, so later tests would inherit them.
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_EQ(chdir(cwd.c_str()), 0);

    const std::string absent = b.bin + "/missing";
    ProcessSpec missing{};
    missing.program = absent.c_str();
    Process p;
    EXPECT_EQ(process_start(&missing, &p), ENOENT);
    // After a failed start the pid is -1, not a number that could belong to another process.
    EXPECT_EQ(p.pid, -1);
}

TEST(Process, DetachedStartHasItsOwnSession) {
    Bin b;
    const ProcessEnv env = b.env({{"STANDIN_SLEEP_MS", "hang"}});
    ProcessSpec spec = b.spec(env);
    spec.detached = true;
    Process p;
    ASSERT_EQ(process_start(&spec, &p), 0);
    // Waits for the child's record, which proves that the program itself is running and its
    // session is already set up.
    ASSERT_TRUE(standin_record(b.records, "tool", 10000).found);
    // The leader of a session has a session id equal to its own pid.
    EXPECT_EQ(getsid(p.pid), p.pid);
    EXPECT_NE(getsid(p.pid), getsid(0));
    // The child would hang on in its own session, so it is ended here.
    process_kill(&p);
}

// The child gets standard input, output and error and nothing else of ours: a descriptor
// we left open without close-on-exec (a library's, a log's) does not reach it, whether it
// runs beside us or detached.
TEST(Process, OnlyTheStandardDescriptorsAreInherited) {
    const int leaked = 200;
    const int null_fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(null_fd, 0);
    // dup2 leaves close-on-exec off on the copy, so 200 is a descriptor that would pass through an
    // exec.
    ASSERT_EQ(dup2(null_fd, leaked), leaked);
    close(null_fd);
    const char* args[] = {"-1", "/proc/self/fd", nullptr};
    for (bool detached : {false, true}) {
        ProcessSpec spec{};
        spec.program = "/bin/ls";
        spec.args = args;
        spec.detached = detached;
        std::string listed;
        const ProcessRun run = process_run(spec, &listed, 4096, 10000);
        ASSERT_EQ(run.exit_code, 0) << detached;
        // ls opens the folder it lists, so one more number may follow these three. The check
        // therefore looks for 0, 1, 2 in a row and for the absence of 200 instead of an exact
        // list.
        EXPECT_NE(listed.find("0\n1\n2\n"), std::string::npos) << listed;
        EXPECT_EQ(listed.find("200\n"), std::string::npos) << "detached " << detached << ":\n" << listed;
    }
    close(leaked);
}

TEST(Process, PipesBothWays) {
    ProcessSpec spec{};
    spec.program = "/bin/cat";
    spec.in = kProcessPipe;
    spec.out = kProcessPipe;
    Process p;
    ASSERT_EQ(process_start(&spec, &p), 0);
    ASSERT_GE(p.in_fd, 0);
    ASSERT_GE(p.out_fd, 0);
    // Without the flag another child could inherit our write end, and cat would then not see the
    // end of its input after we close ours.
    EXPECT_EQ(fcntl(p.in_fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(fcntl(p.out_fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ASSERT_EQ(write(p.in_fd, "echo\n", 5), 5);
    // Closing the write end is what lets cat finish; the wait below would otherwise run out of
    // time.
    close(p.in_fd);
    // Marks the end as closed, so that process_close does not close the same number again.
    p.in_fd = -1;
    char buffer[16] = {};
    EXPECT_EQ(read(p.out_fd, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "echo\n");
    process_close(&p);
    ASSERT_TRUE(process_wait(&p, 10000));
    EXPECT_EQ(p.exit_code, 0);
}
