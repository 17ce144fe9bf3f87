// Orrin's desktop main: the start-up, the frame loop and the shut-down of one run, and the
// small host utilities every host unit uses.
#pragma once

#include "host/title_descriptor.h"
#include "runtime/types.h"

#include <cstdio>
#include <vector>

struct SdlWindow;
struct SdlAudioStream;

constexpr int kHostPathCapacity = 1024;

// What the start-up establishes for the rest of the run.
struct HostRun {
    char window_caption[128];
    char launcher_caption[160];
    double guest_hz;
    u64 window_flags; // SDL3 window flags
    int window_scale;
    int window_width, window_height;
    const char* config_path; // the --config path, or null
    char rom_path[kHostPathCapacity];
    std::vector<RomKnownDump> known_dumps;
    u8 identity_sha256[32];
    u32 identity_crc32;
    bool identity_valid;
    bool mods_available;
    char mods_state_path[1100];
    bool unattended; // --script, --framedump, --paused or the dummy video driver
    SdlAudioStream* audio_stream;
    u32 audio_device;
    int frames_per_block;
};

extern HostRun g_host;
extern SdlWindow* g_window;

// Returns the process exit code: 0 normal end, 1 start-up failure or refused ROM, 2 bad
// descriptor or arguments, 3 the automation script failed, 42 back to the menu; in prepare
// mode that mode's result.
int korvath_desktop_main(const TitleDescriptor* title, int argc, char** argv);

// Makes the descriptor g_title and derives the captions and the guest rate from it.
void host_take_title(const TitleDescriptor* title);
// A host debug switch: KORVATH_<name>, else <env_prefix>_<name>; null when unset or empty.
const char* host_env(const char* name);
// The title's rom_sha256 (64 hex digits) and rom_crc32 (8) as numbers; false when either
// is not exactly that.
bool host_parse_title_identity(u8 sha256[32], u32* crc32);
// The row is the supported dump: by SHA-256 when the title names one, else by one of the
// accepted SHA-1 texts.
bool host_identity_is_supported(const RomKnownDump* row);
// The title's rom_help, else the standard text on headered and headerless copies.
const char* host_rom_help();
bool host_mkdir(const char* path);
int host_read_int_file(std::FILE* file, const char* format, int* value);
// A host switch as a number in any base; the fallback when unset or not a number.
long host_env_long(const char* name, long fallback);
// KORVATH_MENU is exactly "1": a menu program waits for this run to hand back.
bool host_started_by_menu();
// Nothing in this run may wait for a person.
bool host_unattended_run();
// The window's size unit: the window is a whole multiple of it.
void host_window_unit(int* width, int* height);
// Frames of one audio block at an output rate: the guest frame's share of 32040 Hz.
int host_audio_frames_per_block(int rate);
