#include "runtime/host_link.h"
#include "services/crash_report.h"

#include <cstdio>
#include <cstdlib>

[[noreturn]] void host_fatal_error(const char* message) {
    breadcrumb_set_fatal(message);
    std::fprintf(stderr, "Error: %s\n", message ? message : "");
    std::fflush(stderr);
    std::exit(1);
}
