// The static description of the one title a build hosts, which every host unit reads
// through g_title.  Texts are UTF-8; null or empty means not given, and every hook is
// optional.
#pragma once

#include "runtime/types.h"
#include "services/romid.h"

struct GameInfo;
struct LumoHostDesc;
struct ModProvider;

// Handed to the title's frame_stats hook after every guest frame.
struct FrameStats {
    u32 frame; // 1 for the first
    double seconds_since_start;
    double frame_seconds;
    i32 audio_rate; // 0 without audio
};

// Where the picture goes in the output, in pixels; the viewport hook may change it.
struct ViewportRect {
    i32 x, y, w, h;
};

// Every field starts empty, so a title names only what it has.
struct TitleDescriptor {
    const char* display_name{}; // required
    const char* window_title{};
    const char* launcher_title{};
    const char* region{};
    const char* rom_file_name{};
    const char* rom_sha256{};
    const char* rom_crc32{};
    const char* game_id{};
    const char* version{};
    const char* env_prefix{};
    const char* save_path{};
    const char* default_config_text{};
    const GameInfo* game_info{}; // required
    i32 max_players{};
    i32 reserved{};
    i32 msu1_supported{};
    double guest_hz{};
    i32 picture_width{};
    i32 picture_height{};
    i32 widescreen{};
    i32 key_variant{};
    i32 aspect_choice{};
    i32 shaders_supported{};
    void* (*spc_player_factory)(){};
    const ModProvider* (*mod_provider_factory)(){};
    void* (*hd_plane_source)(){};
    void (*after_config)(){};
    void (*rom_loaded)(const u8* rom, u32 size){};
    void (*reset)(){};
    void (*pre_frame)(){};
    void (*frame_stats)(const FrameStats* stats){};
    int (*keep_schedule)(){};
    void (*picture_size)(int output_width, int output_height, int* width, int* height){};
    void (*before_render)(u32 frame){};
    void (*after_render)(u32* frame_buffer, u32 frame){};
    int (*compose)(u32* target, int target_pitch, const u32* source, int width, int height,
                   double alpha){};
    double (*present_rate)(double display_hz){};
    int (*window_unit_width)(int picture_width){};
    int (*window_unit_height)(){};
    void (*viewport)(int width, int height, int output_width, int output_height,
                     ViewportRect* rect){};
    const char* const* aspect_names{};
    i32 aspect_count{};
    const char* aspect_title{};
    const char* aspect_help{};
    const char* const* accepted_sha1{};
    i32 accepted_sha1_count{};
    i32 rewind_supported{};
    i32 ingame_launcher{};
    void (*launcher_texts)(LumoHostDesc* desc){};
    void (*shutdown)(){};
    const RomKnownDump* known_dumps{};
    i32 known_dump_count{};
    const char* rom_help{};
    int (*render_observer)(u32* frame_buffer, u32 frame){};
};

// Set by the desktop main before anything reads it; never changes afterwards.
extern const TitleDescriptor* g_title;
