#include "host/post_mortem.h"

#include "platform/safe_format.h"
#include "platform/system_facts.h"
#include "platform/thread_capture.h"
#include "runtime/cpu_state.h"
#include "runtime/frame.h"
#include "runtime/func_table.h"
#include "services/coverage.h"
#include "services/crash_report.h"
#include "services/report_writer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kReportPath = "last_run_report.json";
// A crash waits this long for a report that another thread is writing, then writes anyway.
constexpr u64 kCrashLockWaitNs = 2'000'000'000;
// 128 plus the abort signal's number where the host began (22); Pellam and scripts read it.
constexpr int kAbortExitCode = 150;

// The report lock: held by one thread at a time and entered again by its holder, so that a
// fault inside a report still gets one.
std::atomic<long> g_lock_owner{0};
int g_lock_depth = 0;

bool enter_report_lock(bool crash) {
    const long self = long(gettid());
    if (g_lock_owner.load() == self) {
        ++g_lock_depth;
        return true;
    }
    const u64 deadline = platform_monotonic_ns() + kCrashLockWaitNs;
    for (;;) {
        long expected = 0;
        if (g_lock_owner.compare_exchange_weak(expected, self, std::memory_order_acquire)) {
            g_lock_depth = 1;
            return true;
        }
        if (crash && platform_monotonic_ns() > deadline) return false;
        const timespec pause{0, 100'000};
        nanosleep(&pause, nullptr);
    }
}

void leave_report_lock(bool held) {
    if (held && --g_lock_depth == 0) g_lock_owner.store(0, std::memory_order_release);
}

void log_line(const char* format, const char* text) {
    char line[1024];
    const size_t n = safe_format(line, sizeof line, format, text);
    if (write(2, line, n) < 0) return;
}

const char* access_word(int access) {
    return access == 0 ? "read" : access == 1 ? "write" : "execute";
}

// The crash text's closing lines, the same after either crash.
void print_crash_tail() {
    host_print_cpu_state();
    rt_stack_print();
    std::fflush(stderr);
}

const char* crash_func_name() { return g_rt_current_func ? g_rt_current_func : "(unknown)"; }

int stack_depth() {
    const int depth = g_rt_stack_depth;
    return depth < 0 ? 0 : depth > kRtStackCapacity ? kRtStackCapacity : depth;
}

void write_seh(ReportWriter* w, const CrashException* exception) {
    if (!exception) {
        report_puts(w, "  \"seh\": null,\n");
        return;
    }
    FaultDetails fault;
    platform_fault_details(exception->signal, exception->info, exception->context, &fault);
    report_printf(w, "  \"seh\": {\n    \"code\": %d,\n    \"address\": %llu,\n", fault.signal,
                  (unsigned long long)fault.address);
    report_puts(w, "    \"last_tessel_func\": \"");
    report_json_text(w, g_rt_current_func ? g_rt_current_func : "(none)", 256);
    report_puts(w, "\"");
    if (fault.has_access)
        report_printf(w, ",\n    \"access\": \"%s\",\n    \"fault_addr\": %llu",
                      access_word(fault.access), (unsigned long long)fault.fault_addr);
    report_puts(w, "\n  },\n");
}

void write_status(ReportWriter* w) {
    report_printf(w,
                  "  \"status\": {\n    \"frame\": %d,\n    \"main_cycles\": %llu,\n"
                  "    \"trace_write_idx\": 0,\n    \"dbpb_write_idx\": 0\n  },\n",
                  int(g_frame_counter), (unsigned long long)g_cpu.master_cycles);
}

void write_tessel_stack(ReportWriter* w) {
    const int depth = stack_depth();
    const char* innermost = depth ? g_rt_stack_names[depth - 1] : "(none)";
    report_printf(w, "  \"tessel_stack\": {\n    \"top\": %d,\n    \"last_func\": \"", depth);
    report_json_text(w, innermost ? innermost : "?", 256);
    report_puts(w, "\",\n    \"frames\": [");
    for (int i = 0; i < depth; ++i) {
        const char* name = g_rt_stack_names[depth - 1 - i];
        report_puts(w, i ? ", \"" : "\"");
        report_json_text(w, name ? name : "?", 256);
        report_puts(w, "\"");
    }
    report_puts(w, "]\n  },\n");
}

struct ThreadListing {
    ReportWriter* w;
    int count;
};

void write_thread(const CapturedThread* thread, void* context) {
    ThreadListing* listing = static_cast<ThreadListing*>(context);
    ReportWriter* w = listing->w;
    report_puts(w, listing->count++ ? ",\n" : "\n");
    report_printf(w, "    {\"tid\":%lu,\"name\":\"", (unsigned long)thread->tid);
    report_json_text(w, thread->name, 256);
    report_printf(w, "\",\"rip\":%llu,\"rsp\":%llu,\"rbp\":%llu,\"frames\":[",
                  (unsigned long long)thread->regs.pc, (unsigned long long)thread->regs.sp,
                  (unsigned long long)thread->regs.fp);
    postmortem_write_stack(w, thread);
    report_puts(w, "]}");
}

} // namespace

void host_print_cpu_state() {
    const CpuState& c = g_cpu;
    std::fprintf(stderr,
                 "  CpuState: A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X PB=%02X P=%02X m=%u x=%u "
                 "e=%u\n",
                 c.A, c.X, c.Y, c.S, c.D, c.DB, c.PB, c.P, c.m, c.x, c.e);
}

void host_crash_signal_handler(int signal) {
    crash_set_in_progress();
    std::fprintf(stderr, "\n*** CRASH (signal %d) in tessel func: %s ***\n", signal,
                 crash_func_name());
    print_crash_tail();
    postmortem_write_report("signal", nullptr);
    _exit(kAbortExitCode);
}

int host_seh_filter(const CrashException* exception) {
    crash_set_in_progress();
    FaultDetails fault;
    platform_fault_details(exception->signal, exception->info, exception->context, &fault);
    // The addresses are printed as 16 upper-case hex digits, the way the crash text has
    // always shown them.
    std::fprintf(stderr, "\n*** SEH CRASH code=0x%08lX at %016llX, last tessel func: %s ***\n",
                 (unsigned long)fault.signal, (unsigned long long)fault.address, crash_func_name());
    if (fault.has_access)
        std::fprintf(stderr, "    access violation: %s at 0x%016llX\n", access_word(fault.access),
                     (unsigned long long)fault.fault_addr);
    print_crash_tail();
    postmortem_write_report("seh", exception);
    return kCrashExecuteHandler;
}

void host_atexit_report() {
    // A crash on another thread keeps its own report.
    if (!crash_in_progress()) postmortem_write_report("atexit", nullptr);
}

void postmortem_write_wram_bytes(ReportWriter* w, u32 offset, u32 count) {
    report_puts(w, "[");
    for (u32 i = 0; i < count && offset + i < kWramSize; ++i)
        report_printf(w, i ? ", %u" : "%u", unsigned(g_ram[offset + i]));
    report_puts(w, "]");
}

void postmortem_write_cpu(ReportWriter* w) {
    const CpuState& c = g_cpu;
    report_printf(w,
                  "  \"cpu\": {\n    \"A\": %u, \"X\": %u, \"Y\": %u, \"S\": %u, \"D\": %u,\n"
                  "    \"DB\": %u, \"PB\": %u, \"P\": %u,\n"
                  "    \"m_flag\": %u, \"x_flag\": %u, \"emulation\": %u\n  },\n",
                  c.A, c.X, c.Y, c.S, c.D, c.DB, c.PB, c.P, c.m, c.x, c.e);
    static const struct {
        const char* key;
        u32 offset, count;
    } kWindows[] = {
        {"GameMode_0100", 0x0100, 16},      {"DP_0080", 0x0080, 32},
        {"DP_low_0000", 0x0000, 32},        {"sprite_type_009E", 0x009E, 12},
        {"sprite_status_14C8", 0x14C8, 12}, {"player_state_1925", 0x1925, 32},
        {"init_sig_7F8000", 0x18000, 4},
    };
    report_puts(w, "  \"wram\": {\n");
    for (size_t i = 0; i < sizeof kWindows / sizeof kWindows[0]; ++i) {
        report_printf(w, "%s    \"%s\": ", i ? ",\n" : "", kWindows[i].key);
        postmortem_write_wram_bytes(w, kWindows[i].offset, kWindows[i].count);
    }
    report_puts(w, "\n  },\n");
}

void postmortem_write_stack(ReportWriter* w, const CapturedThread* thread) {
    for (int i = 0; i < thread->frame_count && i < kCapturedFrames; ++i) {
        const u64 pc = thread->frames[i];
        // A return address points past its call, possibly into the next function.
        char name[256];
        if (!platform_symbol_name(i ? pc - 1 : pc, name, sizeof name)) std::strcpy(name, "?");
        report_printf(w, "%s{\"i\":%d,\"pc\":%llu,\"name\":\"", i ? "," : "", i,
                      (unsigned long long)pc);
        report_json_text(w, name, 256);
        // No line information is read here: the file is "?" and the line 0.
        report_puts(w, "\",\"file\":\"?\",\"line\":0}");
    }
}

void postmortem_write_threads(ReportWriter* w, const CrashException* exception) {
    report_puts(w, "  \"threads\": [");
    ThreadListing listing{w, 0};
    if (!platform_capture_threads(exception ? exception->context : nullptr, write_thread,
                                  &listing)) {
        report_puts(w, "],\n  \"threads_error\": \"snapshot_failed\"");
        return;
    }
    report_puts(w, "\n  ]");
}

void postmortem_write_report(const char* reason, const CrashException* exception) {
    if (!reason) reason = "unknown";
    const bool crash = std::strcmp(reason, "seh") == 0 || std::strcmp(reason, "signal") == 0;
    const bool held = enter_report_lock(crash);
    if (crash) crash_write_minidump(exception ? exception->info : nullptr);
    const int fd = open(kReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        log_line("[post_mortem] cannot write %s: %m\n", kReportPath);
        leave_report_lock(held);
        return;
    }
    ReportWriter w;
    report_writer_open(&w, fd);
    const UtcTime t = utc_from_seconds(platform_wall_seconds());
    report_puts(&w, "{\n  \"reason\": \"");
    report_json_text(&w, reason, 128);
    report_printf(&w, "\",\n  \"timestamp\": \"%04d-%02d-%02dT%02d:%02d:%02dZ\",\n", t.year,
                  t.month, t.day, t.hour, t.minute, t.second);
    report_write_host_sections(&w);
    write_seh(&w, exception);
    write_status(&w);
    postmortem_write_cpu(&w);
    write_tessel_stack(&w);
    rt_report_stack_balance(&w);
    rt_report_unresolved_abandons(&w);
    rt_report_dispatch_log(&w);
    report_write_disabled_probes(&w);
    coverage_write_execution_share(&w);
    report_puts(&w, "  \"trace_recent\": {\"disabled\": true},\n"
                    "  \"dbpb_recent\": {\"disabled\": true},\n"
                    "  \"scoped_tripwire\": {\"disabled\": true},\n"
                    "  \"px_tripwire\": {\"disabled\": true},\n");
    postmortem_write_threads(&w, exception);
    report_puts(&w, "\n}\n");
    report_flush(&w);
    close(fd);
    if (crash || breadcrumb_has_fatal()) {
        if (const char* copy = crash_preserve_report(kReportPath))
            log_line("[post_mortem] crash report preserved: %s\n", copy);
    }
    // A crash keeps the lock: the process ends right after, and a fault on another thread
    // that waits for it must not begin its own report over this one in between.
    if (!crash) leave_report_lock(held);
}

namespace {

void fault_signal(int signal, siginfo_t* info, void* context) {
    const CrashException exception{signal, info, context};
    // The handler stays in place while the report is written, so that a fault on another
    // thread meanwhile waits for the report lock instead of ending the process half-way.
    // Afterwards the default comes back, and raising the signal again (it is delivered once
    // this returns) ends the process the way the fault would have, also for one sent by kill.
    if (host_seh_filter(&exception) == kCrashExecuteHandler) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
    }
}

} // namespace

void postmortem_install() {
    static bool installed = false;
    if (installed) return; // one exit hook, however many callers
    installed = true;
    platform_backtrace_prepare();
    // The report is written on this stack; the stack walk and the symbol lookup need room.
    static char alternate_stack[256 * 1024];
    stack_t ss{};
    ss.ss_sp = alternate_stack;
    ss.ss_size = sizeof alternate_stack;
    sigaltstack(&ss, nullptr);

    struct sigaction abort_action {};
    abort_action.sa_handler = host_crash_signal_handler;
    abort_action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&abort_action.sa_mask);
    sigaction(SIGABRT, &abort_action, nullptr);

    struct sigaction fault_action {};
    fault_action.sa_sigaction = fault_signal;
    fault_action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fault_action.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        sigaction(s, &fault_action, nullptr);
    std::atexit(host_atexit_report);
}
