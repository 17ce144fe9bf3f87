// Until Lumo lands its window never opens, and the host chooses the ROM itself.
#include "launcher/lumo_window.h"

LumoAction lumo_run_window(const char*, LumoSettings*, const LumoHostDesc*, const char*,
                           const char*, char*, size_t) {
    return kLumoWindowFailed;
}

void lumo_set_host_sdl_active(int) {}
