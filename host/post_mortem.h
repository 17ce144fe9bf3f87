// The post-mortem report "last_run_report.json" in the working folder, written at every end
// of the run: by the exit hook, by the abort-signal handler and by the fault filter.
#pragma once

#include "runtime/types.h"

#include <csignal>

struct CapturedThread;
struct ReportWriter;

// A fault as the filter receives it: the signal and what the system said about it.
struct CrashException {
    int signal;
    const siginfo_t* info;
    const void* context; // the ucontext_t of the faulting thread
};

// What the fault filter answers: the process is to end the way the fault ends it.
constexpr int kCrashExecuteHandler = 1;

// The abort signal: crash text, report "signal", then the end with 128 plus the signal
// number, past the exit hooks.
[[noreturn]] void host_crash_signal_handler(int signal);
// A fault signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE): crash text and report "seh".
int host_seh_filter(const CrashException* exception);
// The exit hook: the report "atexit".
void host_atexit_report();

// Writes the whole report; exception is null except for the fault filter.
void postmortem_write_report(const char* reason, const CrashException* exception);
// The "cpu" and "wram" members.
void postmortem_write_cpu(ReportWriter* w);
// One work-RAM window as a JSON array.
void postmortem_write_wram_bytes(ReportWriter* w, u32 offset, u32 count);
// The "threads" member, last of the document.
void postmortem_write_threads(ReportWriter* w, const CrashException* exception);
// One thread's frame objects.
void postmortem_write_stack(ReportWriter* w, const CapturedThread* thread);
// "  CpuState: ..." on standard error.
void host_print_cpu_state();

// Installs the abort-signal handler, the fault filter (both on their own stack) and the
// exit hook.
void postmortem_install();
