/*
 * Ends the process on an unrecoverable error: the message goes to the breadcrumbs first, then to a
 * message box when a caption is set, then to standard error, before exit code 1.
 */
#include "host/fatal_error.h"

#include "platform/sdl3_compat.h"
#include "runtime/host_link.h"
#include "services/crash_report.h"

#include <cstdio>
#include <cstdlib>

namespace {
const char* g_box_caption = nullptr; // null: no box
} // namespace

void host_fatal_error_show_box(const char* caption) { g_box_caption = caption; }

[[noreturn]] void host_fatal_error(const char* message) {
    breadcrumb_set_fatal(message);
    if (g_box_caption) sdl3_show_error_box(g_box_caption, message ? message : "", nullptr);
    std::fprintf(stderr, "Error: %s\n", message ? message : "");
    std::fflush(stderr);
    std::exit(1);
}
