// The mod runtime's hook lists and the C entry points the machine calls each frame, on
// APU-port writes and on VRAM data writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using ModFrameHook = void (*)();
using ApuWriteFilter = int (*)(uint16_t address, uint8_t value);

// Function-local lists, created on first use, kept in registration order; null entries are
// skipped.  Trusted plugins (and a build's own code) register here.
std::vector<ModFrameHook>& mods_frame_hooks();
std::vector<ApuWriteFilter>& mods_apu_write_filters();

struct VramWatch {
    uint8_t enabled = 0;
    uint8_t dirty = 1;
    std::string language = "en";
    std::string mode = "off";
};
VramWatch& mods_vram_watch();

// "mods: <entry> failed: <text>" on standard error; the last error becomes
// "Mods are unavailable: <text>".
void mods_report_api_failure(const char* entry, const char* text);
const std::string& mods_last_error();

extern "C" {
void snes_mod_runtime_frame_tick_c();
int snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value);
void mods_note_vram_write(uint16_t vram_word_address);
}
