// A stand-in for the host that ends in the way its argument asks, so the tests can look at
// what the run report and the crash files say afterwards.
#include "host/post_mortem.h"
#include "platform/thread_capture.h"
#include "runtime/cpu_state.h"
#include "runtime/func_table.h"
#include "services/crash_report.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

// Never mapped: the kernel keeps the lowest 64 KiB of the address space free.
constexpr uintptr_t kUnmapped = 0x1234;

std::atomic<int> g_workers_ready{0};

// Exported (the probe is linked with its symbols visible), so the report can name it.
extern "C" [[gnu::noinline]] void* probe_worker(void*) {
    pthread_setname_np(pthread_self(), "wk\"q\x01");
    ++g_workers_ready;
    for (;;)
        pause();
}

// A thread that never answers: every signal is blocked.
extern "C" void* probe_deaf_worker(void*) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    pthread_setname_np(pthread_self(), "deaf");
    ++g_workers_ready;
    for (;;)
        sleep(1);
}

namespace {

// Real faults, not ones the sanitizers would catch first.
[[gnu::noinline]] __attribute__((no_sanitize("address", "undefined"))) void
write_to(uintptr_t address) {
    *reinterpret_cast<volatile int*>(address) = 1;
}
[[gnu::noinline]] __attribute__((no_sanitize("address", "undefined"))) int
read_from(uintptr_t address) {
    return *reinterpret_cast<volatile int*>(address);
}
[[gnu::noinline]] __attribute__((no_sanitize("address", "undefined"))) void
jump_to(uintptr_t address) {
    void (*volatile target)() = reinterpret_cast<void (*)()>(address);
    target();
}
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) int divide(int n, int d) {
    volatile int dividend = n, divisor = d;
    return dividend / divisor;
}

// Each call keeps a frame of its own until the stack runs out.
[[gnu::noinline]] __attribute__((no_sanitize("address", "undefined"))) int recurse(int depth) {
    volatile char frame[512];
    frame[0] = char(depth);
    return depth < 0 ? 0 : recurse(depth + 1) + frame[0];
}

void* fault_on_worker(void*) {
    pthread_setname_np(pthread_self(), "faulter");
    write_to(kUnmapped);
    return nullptr;
}

// Faults as soon as another thread's fault is being reported.
void* fault_during_report(void*) {
    pthread_setname_np(pthread_self(), "second");
    ++g_workers_ready;
    while (!crash_in_progress())
        ;
    write_to(kUnmapped + 0x40);
    return nullptr;
}

void start_worker(void* (*body)(void*)) {
    pthread_t thread;
    pthread_create(&thread, nullptr, body, nullptr);
    pthread_detach(thread);
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "normal";
    postmortem_install();
    host_report_set_build("Glimmerfen \"test\"", "1.0");
    breadcrumb_log("probe mode %s", mode);
    g_cpu.A = 0x1234;
    g_cpu.DB = 0x7E;
    g_cpu.m = 1;
    g_ram[0x0100] = 0xAB;
    g_ram[0x18003] = 0x5A;
    if (std::strcmp(mode, "drill") == 0) {
        for (int frame = 0; frame < 1000; ++frame)
            crash_test_tick();
        return 2; // the drill should have ended the run at frame 120
    }
    if (std::strcmp(mode, "abort") == 0) std::abort();
    if (std::strcmp(mode, "stack") == 0) {
        rt_stack_push("outer_func");
        rt_stack_push("inner \"q\"\x01");
        write_to(kUnmapped);
    }
    if (std::strcmp(mode, "write") == 0) write_to(kUnmapped);
    if (std::strcmp(mode, "read") == 0) return read_from(kUnmapped);
    if (std::strcmp(mode, "jump") == 0) jump_to(kUnmapped);
    if (std::strcmp(mode, "overflow") == 0) return recurse(0);
    if (std::strcmp(mode, "divide") == 0) return divide(100, 0);
    if (std::strcmp(mode, "workers") == 0) {
        start_worker(probe_worker);
        start_worker(probe_deaf_worker);
        while (g_workers_ready.load() < 2)
            usleep(1000);
    }
    if (std::strcmp(mode, "workerfault") == 0) {
        start_worker(fault_on_worker);
        for (;;)
            pause();
    }
    if (std::strcmp(mode, "twofaults") == 0) {
        start_worker(fault_during_report);
        while (g_workers_ready.load() < 1)
            usleep(1000);
        write_to(kUnmapped);
    }
    if (std::strcmp(mode, "nothreads") == 0)
        platform_thread_capture_set_task_folder("/nonexistent/task");
    return 0;
}
