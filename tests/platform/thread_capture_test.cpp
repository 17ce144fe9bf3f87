#include "platform/thread_capture.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace {

#if defined(__x86_64__)
TEST(FaultDetails, TheAccessComesFromThePageFaultBits) {
    const struct {
        int signal;
        int si_code;
        long trap, error_bits;
        bool has_access;
        int access;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 14, 0x4, true, 0},  // user read of an unmapped page
        {SIGSEGV, SEGV_ACCERR, 14, 0x7, true, 1},  // user write to a read-only page
        {SIGSEGV, SEGV_MAPERR, 14, 0x14, true, 8}, // instruction fetch
        {SIGBUS, BUS_ADRERR, 14, 0x6, true, 1},    // write past the end of a mapped file
        {SIGSEGV, SI_KERNEL, 13, 0x0, false, 0},   // general protection: no page fault
        {SIGSEGV, SI_USER, 14, 0x6, false, 0},     // sent by kill, nothing faulted
        {SIGFPE, FPE_INTDIV, 0, 0x0, false, 0},    {SIGILL, ILL_ILLOPN, 6, 0x0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error_bits);
        siginfo_t info{};
        info.si_signo = c.signal;
        info.si_code = c.si_code;
        info.si_addr = reinterpret_cast<void*>(uintptr_t(0xdead0));
        ucontext_t context{};
        context.uc_mcontext.gregs[REG_RIP] = 0x401000;
        context.uc_mcontext.gregs[REG_TRAPNO] = c.trap;
        context.uc_mcontext.gregs[REG_ERR] = c.error_bits;
        FaultDetails f;
        platform_fault_details(c.signal, &info, &context, &f);
        EXPECT_EQ(f.signal, c.signal);
        EXPECT_EQ(f.address, 0x401000u);
        EXPECT_EQ(f.has_access, c.has_access);
        if (c.has_access) {
            EXPECT_EQ(f.access, c.access);
            EXPECT_EQ(f.fault_addr, 0xdead0u);
        }
    }
}
#endif

struct Seen {
    long tid;
    std::string name;
    int frames;
    uint64_t pc, frame0;
};

void collect(const CapturedThread* t, void* context) {
    static_cast<std::vector<Seen>*>(context)->push_back(
        {t->tid, t->name, t->frame_count, t->regs.pc, t->frames[0]});
}

// A thread that idles until it is stopped.  A deaf one blocks every signal, until it is
// told to unblock them, which it then does after the delay.
struct Worker {
    std::atomic<bool> unblock{false}, stop{false};
    std::atomic<long> tid{0};
    std::thread thread;

    Worker(const char* name, bool deaf, useconds_t delay_us = 0) {
        thread = std::thread([this, name, deaf, delay_us] {
            sigset_t all;
            sigfillset(&all);
            if (deaf) pthread_sigmask(SIG_BLOCK, &all, nullptr);
            pthread_setname_np(pthread_self(), name);
            tid = long(gettid());
            for (bool blocked = deaf; !stop; usleep(100)) {
                if (!blocked || !unblock) continue;
                usleep(delay_us);
                pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
                blocked = false;
            }
        });
        while (!tid)
            usleep(1000);
    }
    ~Worker() {
        stop = true;
        thread.join();
    }
};

const Seen* find(const std::vector<Seen>& seen, long tid) {
    for (const Seen& s : seen)
        if (s.tid == tid) return &s;
    return nullptr;
}

TEST(ThreadCapture, AnsweringThreadsAreListedAndDeafOnesSkipped) {
    Worker talker("talker \"1\"", false);
    std::vector<Seen> seen;
    long deaf_tid;
    {
        Worker deaf("deaf", true);
        deaf_tid = deaf.tid;
        ASSERT_TRUE(platform_capture_threads(nullptr, collect, &seen));
    }
    const Seen* self = find(seen, long(gettid()));
    ASSERT_NE(self, nullptr);
    EXPECT_GT(self->frames, 1);
    const Seen* t = find(seen, talker.tid);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "talker \"1\"");
    EXPECT_GE(t->frames, 2) << "the interrupted frame and its callers";
    EXPECT_EQ(t->frame0, t->pc);
    EXPECT_LE(t->frames, kCapturedFrames);
    EXPECT_EQ(find(seen, deaf_tid), nullptr);
    // After a thread that never answered, the next round is answered as before.
    std::vector<Seen> again;
    ASSERT_TRUE(platform_capture_threads(nullptr, collect, &again));
    EXPECT_NE(find(again, talker.tid), nullptr);
}

// Threads block every signal for a moment (while they start a thread or a process, say): a
// thread caught in that moment is waited for and asked, not skipped as deaf.
TEST(ThreadCapture, AThreadThatBlocksSignalsForAMomentIsStillListed) {
    Worker briefly("briefly", true, 10000);
    briefly.unblock = true;
    std::vector<Seen> seen;
    EXPECT_TRUE(platform_capture_threads(nullptr, collect, &seen));
    const Seen* t = find(seen, briefly.tid);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "briefly");
    EXPECT_GE(t->frames, 2);
}

// A thread that blocks every signal but whose status (in a folder of our own) does not say
// so is asked, waited for a bounded time and skipped; the answer it gives once it unblocks
// comes too late to be taken, and the next round is answered as before.
TEST(ThreadCapture, AThreadThatAnswersTooLateIsSkippedAndSpoilsNothing) {
    Worker late("x", true);
    const long tid = late.tid;
    TempDir tasks;
    for (const long t : {long(gettid()), tid}) {
        const std::string folder = tasks.file(std::to_string(t));
        std::filesystem::create_directory(folder);
        write_file(folder + "/comm", t == tid ? "late\n" : "self\n");
        write_file(folder + "/status", "Name:\tx\nSigBlk:\t0000000000000000\n");
    }
    platform_thread_capture_set_task_folder(tasks.path().c_str());
    std::vector<Seen> seen;
    EXPECT_TRUE(platform_capture_threads(nullptr, collect, &seen));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "self");
    late.unblock = true;
    usleep(20000);
    std::vector<Seen> again;
    EXPECT_TRUE(platform_capture_threads(nullptr, collect, &again));
    platform_thread_capture_set_task_folder(nullptr);
    ASSERT_EQ(again.size(), 2u);
    const Seen* answered = find(again, tid);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->name, "late");
    EXPECT_GE(answered->frames, 2);
}

TEST(ThreadCapture, AnUnreadableListVisitsNothing) {
    platform_thread_capture_set_task_folder("/nonexistent/task");
    std::vector<Seen> seen;
    EXPECT_FALSE(platform_capture_threads(nullptr, collect, &seen));
    EXPECT_TRUE(seen.empty());
    platform_thread_capture_set_task_folder(nullptr);
    EXPECT_TRUE(platform_capture_threads(nullptr, collect, &seen));
}

TEST(ThreadCapture, SymbolsAreNamedWhereKnown) {
    char name[256];
    ASSERT_TRUE(
        platform_symbol_name(uint64_t(reinterpret_cast<uintptr_t>(&getpid)), name, sizeof name));
    EXPECT_NE(std::string(name).find("getpid"), std::string::npos) << name;
    EXPECT_FALSE(platform_symbol_name(0x1234, name, sizeof name));
}

} // namespace
