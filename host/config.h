// The host's settings: config.ini (or the --config file) with config.local.ini over it, read
// into one record and two binding tables, keys to commands and pad chords to commands.
#pragma once

#include "runtime/types.h"

#include <cstddef>

constexpr int kConfigPlayers = 8;
constexpr int kPadButtons = 17; // SDL's gamepad buttons 0..14, then the left and right trigger
constexpr int kMaxKeyBindings = 10240;
constexpr int kMaxPadBindings = 1024;
constexpr int kIncludeDepthLimit = 10;

// One field per key the host reads, named by the key.
struct HostConfig {
    i32 WindowWidth, WindowHeight; // [Graphics] WindowSize; 0 by 0 is Auto
    u8 NewRenderer;
    u8 IgnoreAspectRatio;
    u8 DisplayAspect; // 0 4:3, 1 8:7, 2 1:1
    u8 Fullscreen;
    u8 WindowScale;
    u8 EnableAudio;
    u8 LinearFiltering;
    u8 Mode7Enabled;
    u32 Mode7Scale;
    u32 Mode7Supersample;
    u8 OutputMethod; // 0 SDL renderer, 1 SDL software renderer, 2 OpenGL
    u16 AudioFreq;
    u8 AudioChannels;
    u16 AudioSamples;
    u8 Autosave;
    u8 NoSpriteLimits;
    u8 Widescreen;
    u8 DisplayPerfInTitle;
    u8 DisableFrameDelay;
    u8 SkipLauncher;
    u8 BackgroundInput;
    u8 ExposeCoverageMod;
    i32 CoverageCapture; // -1 unset
    char PlayerName[64];
    char RewindGesture[64];
    char LauncherGesture[64];
    u8 FrameBlend;
    u8 VSync; // 0 off, 1 on, 2 adaptive
    u8 RewindEnabled;
    i32 RewindDepth;
    i32 RewindInterval;
    i32 RunAhead;
    char Renderer[32];
    i32 Volume;
    u8 EnableSnes9xOracle;
    char* Shader; // owned copy; null when none
    u8 EnableGamepad[kConfigPlayers];
    i32 SourceP[kConfigPlayers];
    char GuidP[kConfigPlayers][40];
    i32 GamepadDeadzone;
};

extern HostConfig g_config;
// Set by whoever changes a setting at run time that must outlive the run.
extern u8 g_settings_changed;

enum ConfigSection : int {
    kSectionNone = 0,
    kSectionKeyMap,
    kSectionGraphics,
    kSectionSound,
    kSectionGeneral,
    kSectionFeatures,
    kSectionGamepadMap,
    kSectionNetplay,
    kSectionController,
    kSectionControllerDevice, // [Controller.<anything>]: every key accepted and ignored
    kSectionVideo,            // [Video] and [Emulation]: the older key names
    kSectionRewind,
    kSectionDiagnostics,
    kSectionInvalid, // after an unknown header: keys skipped silently
};

// The text a missing config.ini is written with: the title's own, the key-variant text or
// the standard one.
const char* host_default_config_text();

void config_set_max_players(int players);
void config_use_key_variant();
void config_default_open_launcher_key();
// The writer writes the [Rewind] rows (the title has rewind).
void config_enable_rewind_rows(bool enabled = true);
// What the writer asks: the title's player count and whether it writes the [Rewind] rows.
int config_max_players();
bool config_rewind_rows_enabled();

// Built-in values, then the file (null: "config.ini"), then config.local.ini, then the
// default keys of every row not given and the default pad map.
void config_load(const char* path);
// The built-in values and empty binding tables.
void config_reset();
bool config_read_file(const char* path, int depth);
bool config_handle_key(ConfigSection section, const char* key, const char* value);
bool config_parse_vsync(const char* text, u8* out);
void config_parse_key_list(const char* value, int first_command, int count);
bool config_add_key_binding(u16 packed_key, u16 command);
// The command bound to an SDL key event; 0 when none.
u16 config_key_lookup(u32 keycode, u16 modifiers);
void config_add_joypad_binding(int slot, u32 held_mask, u16 command);
// The command of the most specific chord held; slot = player * 17 + button.
u16 config_joypad_lookup(int slot, u32 held_buttons);
void config_default_pad_bindings();
void config_reload_key_map(const char* path);
void config_reload_gamepad_map(const char* path);
bool config_volume_keys_migrated();
bool config_deadzone_migrated();
bool config_source_given(int player);
