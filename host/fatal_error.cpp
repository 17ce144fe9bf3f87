#include "runtime/host_link.h"

#include <cstdio>
#include <cstdlib>

[[noreturn]] void host_fatal_error(const char* message) {
    std::fprintf(stderr, "Error: %s\n", message ? message : "");
    std::fflush(stderr);
    std::exit(1);
}
