// Linked into the test programs that draw through Mesa's software GL in their own process
// with the leak check on: softpipe, which has no LLVM JIT; its driver kept loaded to the end,
// so the check at exit finds it by name in the suppressions; and whole stacks, because Mesa
// and X are built without frame pointers.  Outside the sanitizers the two hooks are unused.
#include "support/process_run.h"

#include <dlfcn.h>

#include <cstdlib>

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_options() {
    return "suppressions=" ORRIN_TEST_SOURCE_DIR "/support/lsan.supp:print_suppressions=0";
}

namespace {
const bool g_mesa_driver_resident = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "softpipe", 1);
    setenv("DRAW_USE_LLVM", "0", 1);
    return dlopen(kMesaSoftwareDriver, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE) != nullptr;
}();
} // namespace
