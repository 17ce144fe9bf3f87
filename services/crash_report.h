// The host's breadcrumbs, the run-report sections that describe the host, and what is kept
// after a crash: a dated copy of the report and a backtrace of the failing thread.
#pragma once

#include "runtime/types.h"

struct ReportWriter;

struct Breadcrumb {
    u32 t_ms; // since the first breadcrumb of the run
    char message[192];
};

constexpr int kBreadcrumbRing = 160;

void breadcrumb_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void breadcrumb_set_fatal(const char* message);
bool breadcrumb_has_fatal();
void host_report_set_build(const char* game, const char* version);

// Marks a crash in progress: from then on nothing waits for a lock or flushes stdio.
void crash_set_in_progress();
bool crash_in_progress();

void report_write_host_sections(ReportWriter* w);
void report_write_build(ReportWriter* w);
void report_write_os(ReportWriter* w);
void report_write_sdl(ReportWriter* w);
void report_write_modules(ReportWriter* w);
void report_write_breadcrumbs(ReportWriter* w);
void report_write_disabled_probes(ReportWriter* w);

// A dated copy of the report in the crash folder; its path (valid until the next call), or
// null.  A second crash within the same second gets a numbered name of its own.
const char* crash_preserve_report(const char* report_path);
// In place of a minidump: the failing thread's backtrace (and the signal, when given) in a
// dated text file beside the report; its path, or null.
const char* crash_write_minidump(const void* signal_info);
// Once per frame: the KORVATH_CRASH_TEST drill.
void crash_test_tick();
