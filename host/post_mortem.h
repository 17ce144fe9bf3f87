// The run report "last_run_report.json" in the working folder, written when the run ends:
// normally, through the fatal-error exit, or from a crash handler.
#pragma once

// Writes the report for a reason ("exit", "fatal", "signal", ...).  For "signal" (and "seh")
// the failing thread's backtrace is kept first; signal_info may be null.
void postmortem_write_report(const char* reason, const void* signal_info);

// Installs the crash handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, on their own stack)
// and the exit hook that writes the report at a normal end.
void postmortem_install();
