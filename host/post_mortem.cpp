#include "host/post_mortem.h"

#include "platform/safe_format.h"
#include "platform/system_facts.h"
#include "runtime/func_table.h"
#include "services/coverage.h"
#include "services/crash_report.h"
#include "services/report_writer.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kReportPath = "last_run_report.json";
std::atomic_flag g_report_lock = ATOMIC_FLAG_INIT;

void log_line(const char* format, const char* a, const char* b) {
    char line[1024];
    const size_t n = safe_format(line, sizeof line, format, a, b);
    if (write(2, line, n) < 0) return;
}

void write_report_body(ReportWriter* w, const char* reason) {
    const UtcTime t = utc_from_seconds(platform_wall_seconds());
    report_printf(
        w, "{\n  \"reason\": \"%s\",\n  \"timestamp\": \"%04d-%02d-%02dT%02d:%02d:%02dZ\",\n",
        reason, t.year, t.month, t.day, t.hour, t.minute, t.second);
    report_write_host_sections(w);
    rt_report_unresolved_abandons(w);
    rt_report_stack_balance(w);
    rt_report_dispatch_log(w);
    report_write_disabled_probes(w);
    coverage_write_execution_share(w);
    report_printf(w, "  \"report_complete\": true\n}\n");
}

void crash_handler(int signal, siginfo_t* info, void*) {
    crash_set_in_progress();
    postmortem_write_report("signal", info);
    // The handler was installed to run once: the signal now takes its default course.
    raise(signal);
}

void exit_hook() {
    if (!crash_in_progress()) postmortem_write_report("exit", nullptr);
}

} // namespace

void postmortem_write_report(const char* reason, const void* signal_info) {
    const bool crash = std::strcmp(reason, "signal") == 0 || std::strcmp(reason, "seh") == 0;
    // A second report from another thread while one is being written would interleave; a
    // crash waits a while and then writes anyway.
    for (long spins = 0; g_report_lock.test_and_set(std::memory_order_acquire); ++spins)
        if (crash && spins > 1000000) break;
    if (crash) crash_write_minidump(signal_info);
    const int fd = open(kReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        char error[32];
        safe_format(error, sizeof error, "error %d", errno);
        log_line("[post_mortem] cannot write %s: %s\n", kReportPath,
                 crash ? error : std::strerror(errno));
    } else {
        ReportWriter w;
        report_writer_open(&w, fd);
        write_report_body(&w, reason);
        report_flush(&w);
        close(fd);
        if (crash || breadcrumb_has_fatal()) {
            if (const char* copy = crash_preserve_report(kReportPath))
                log_line("[post_mortem] crash report preserved: %s\n%s", copy, "");
        }
    }
    g_report_lock.clear(std::memory_order_release);
}

void postmortem_install() {
    platform_backtrace_prepare();
    static char alternate_stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = alternate_stack;
    ss.ss_size = sizeof alternate_stack;
    sigaltstack(&ss, nullptr);
    struct sigaction action {};
    action.sa_sigaction = crash_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(s, &action, nullptr);
    std::atexit(exit_hook);
}
