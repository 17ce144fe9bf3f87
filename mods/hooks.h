// The mod runtime's hook lists and the C entry points the machine calls each frame, on
// APU-port writes and on VRAM data writes.
#pragma once

#include "mods/snes_mod_runtime.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

using ModFrameHook = void (*)();
using ApuWriteFilter = int (*)(uint16_t address, uint8_t value);

// Function-local lists, created on first use, kept in registration order; null entries are
// skipped.  Trusted plugins (and a build's own code) register here.
std::vector<ModFrameHook>& mods_frame_hooks();
std::vector<ApuWriteFilter>& mods_apu_write_filters();
// Run first when plugins are activated.
std::vector<ModFrameHook>& mods_activation_callbacks();

struct VramWatch {
    uint8_t enabled = 0;
    uint8_t dirty = 1;
    std::string language = "en";
    std::string mode = "off";
};
VramWatch& mods_vram_watch();

// "mods: <entry> failed: <text>" on standard error; the runtime's last error becomes
// "Mods are unavailable: <text>".
void mods_report_api_failure(const char* entry, const char* text);
const std::string& mods_last_error();

// Runs a C entry's body; an exception is reported under the entry's name and gives the
// failure value instead of crossing the C boundary.
template <typename R, typename Fn> R mods_guard(const char* entry, R failure, Fn&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        mods_report_api_failure(entry, e.what());
    } catch (...) {
        mods_report_api_failure(entry, "unknown exception");
    }
    return failure;
}
