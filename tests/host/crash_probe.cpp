// A stand-in for the host that ends in the way its argument asks, so the tests can look at
// what the run report and the crash files say afterwards.
#include "host/post_mortem.h"
#include "services/crash_report.h"

#include <cstring>

namespace {
// A real fault, not one the undefined-behaviour checks would catch first.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void
write_through_null(volatile int* p) {
    *p = 1;
}
} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "normal";
    postmortem_install();
    host_report_set_build("Glimmerfen \"test\"", "1.0");
    breadcrumb_log("probe mode %s", mode);
    if (std::strcmp(mode, "drill") == 0) {
        for (int frame = 0; frame < 1000; ++frame)
            crash_test_tick();
        return 2; // the drill should have ended the run at frame 120
    }
    if (std::strcmp(mode, "fault") == 0) {
        write_through_null(nullptr);
    }
    return 0;
}
