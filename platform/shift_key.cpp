/*
 * Answers whether a Shift key is down by loading Xlib on demand, opening a brief connection to the
 * X server and reading its keymap. A probe, once set, answers instead and X is not touched.
 * Without a display, the library or one of its symbols, the answer is "not held".
 */
#include "platform/shift_key.h"

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace {
bool (*g_probe)() = nullptr;

// Xlib is loaded only when asked, so programs without a display never need it.
bool x_server_shift_held() {
    if (!std::getenv("DISPLAY")) return false;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!x11) return false;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using QueryKeymap = int (*)(void*, char*);
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    auto query = reinterpret_cast<QueryKeymap>(dlsym(x11, "XQueryKeymap"));
    auto to_keycode = reinterpret_cast<KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
    bool held = false;
    // A null name makes Xlib use DISPLAY. Nothing is opened unless all four symbols resolved, as
    // each is called below.
    void* display = open && close && query && to_keycode ? open(nullptr) : nullptr;
    if (display) {
        char keys[32] = {};
        query(display, keys);
        for (unsigned long keysym : {0xFFE1UL, 0xFFE2UL}) { // Shift_L, Shift_R
            const unsigned code = to_keycode(display, keysym);
            // The keymap holds one bit per keycode: 50 is byte 6, bit 2. Keycode 0 means the
            // keysym is on no key.
            held = held || (code && (keys[code / 8] & (1 << (code % 8))));
        }
        close(display);
    }
    dlclose(x11);
    return held;
}
} // namespace

bool platform_shift_held() { return g_probe ? g_probe() : x_server_shift_held(); }

void platform_set_shift_probe(bool (*probe)()) { g_probe = probe; }
