/*
 * Keeps the lists of registered callbacks and runs them when the machine calls the C entry points.
 * Each callback runs inside mods_guard, so an exception becomes a message and the runtime's last
 * error.
 */
#include "mods/hooks.h"

#include "mods/runtime.h"

#include <cstdio>

namespace {
// One hook inside the guard every C entry wears; false when it threw.
template <typename Fn> bool guarded(const char* entry, Fn&& fn) {
    return mods_guard(entry, false, [&] {
        fn();
        return true;
    });
}
} // namespace

std::vector<ModFrameHook>& mods_frame_hooks() {
    // Built on the first call, so a static initialiser in another source file can already
    // register.
    static std::vector<ModFrameHook> hooks;
    return hooks;
}

std::vector<ApuWriteFilter>& mods_apu_write_filters() {
    static std::vector<ApuWriteFilter> filters;
    return filters;
}

std::vector<ModFrameHook>& mods_activation_callbacks() {
    static std::vector<ModFrameHook> callbacks;
    return callbacks;
}

VramWatch& mods_vram_watch() {
    static VramWatch watch;
    return watch;
}

void mods_report_api_failure(const char* entry, const char* text) {
    std::fprintf(stderr, "mods: %s failed: %s\n", entry, text);
    mods_runtime().last_error = std::string("Mods are unavailable: ") + text;
}

const std::string& mods_last_error() { return mods_runtime().last_error; }

extern "C" void snes_mod_runtime_frame_tick_c() {
    // A hook that throws ends this frame's pass but stays listed and runs again next frame. Hooks
    // must not change the list while it is being walked.
    for (ModFrameHook hook : mods_frame_hooks()) {
        if (hook && !guarded("snes_mod_runtime_frame_tick_c", hook)) return;
    }
}

extern "C" int snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value) {
    for (ApuWriteFilter filter : mods_apu_write_filters()) {
        if (!filter) continue;
        int consumed = 0;
        if (!guarded("snes_mod_runtime_filter_apu_write_c",
                     [&] { consumed = filter(address, value); }))
            return 0;
        // The first filter to consume the write hides it from those registered later.
        if (consumed) return 1;
    }
    return 0;
}

extern "C" void mods_note_vram_write(uint16_t) {
    VramWatch& watch = mods_vram_watch();
    if (watch.enabled) watch.dirty = 1;
}
