// The records a host and Lumo share: what the host describes, the settings exchanged both
// ways, and the constant console profiles.  Plain records, copied whole; texts are UTF-8
// and NUL-terminated, and an absent text pointer reads as empty.  The host owns everything
// the description points to and keeps it alive while the launcher runs.
#pragma once

#include <cstddef>
#include <cstdint>

struct ModProvider;
struct LumoNetplayProvider;
struct LumoCardService;
struct LumoExtraOption;
struct LumoDiscIdentity;
struct LumoBiosCheck;
struct LumoCardProbe;
struct LumoPakInfo;
struct LumoModel;

struct LumoButtonDef {
    const char* name;
    int32_t index; // binding index
};

struct LumoPadType {
    int32_t id;
    const char* name;
    int32_t button_count; // bindable buttons with this pad type
};

struct LumoConsoleProfile {
    const char* id;
    const char* system_name; // upper case, matched against the host's system name
    const char* alt_id;      // equal to id where present
    const char* media_noun;
    const LumoButtonDef* buttons;
    int32_t button_count;
    const char* pad_picture;
    const char* pad_picture_analog;
    const char* pad_picture_digital;
    int32_t max_players; // caps the host's player count when above 0
    int32_t pad_class;
    const LumoPadType* pad_types;
    int32_t pad_type_count;
    const int32_t* button_grid;
    int32_t button_grid_groups, button_grid_group_size;
    int32_t ports_limit_paks;
    int32_t save_kind; // 2 memory cards, 1 the save-RAM row, 0 nothing
    int32_t save_slot_count;
    int (*card_slot_probe)(LumoModel* model, int slot);
    int32_t disc_media;
    uint32_t settings_row_mask;
    const char* const* dashboard_sections; // each list ends with a null entry
    const char* const* settings_sections;
    const char* const* controller_sections;
    const char* const* screen_models;
    int32_t screen_model_count;
    const char* const* file_patterns;
    int32_t file_pattern_count;
    const char* file_description;
    const char* const* renderer_names; // two names, used when the host gives none
    int32_t fixed_sample_rate;
    const char* brand_picture;
    const char* wordmark_picture;
};

struct LumoKnownDump {
    const char* name;
    const char* sha256; // 64 hexadecimal digits or empty
    const char* sha1;   // 40 digits or empty
    const char* crc32;  // 8 digits or empty
    int32_t preferred;  // the dump the game supports
    const char* note;   // appended when this dump is found instead of the supported one
};

struct LumoDiscEntry {
    int32_t number; // below 1: position + 1
    const char* label;
    const char* default_path;
};

// Settled by the online provider; the launcher copies it whole and never looks past these.
struct LumoNetplaySession {
    int32_t settled;
    int32_t local_seat; // negative when unknown
    uint8_t provider_bytes[132];
    uint32_t session_number; // byte 140
    uint8_t host_bytes[104];
};
static_assert(sizeof(LumoNetplaySession) == 248);
static_assert(offsetof(LumoNetplaySession, session_number) == 140);

constexpr int kLumoPlayers = 8;
constexpr int kLumoInputs = 24;

// Every i32 is signed.  Copied whole between host and launcher; nothing in it is owned.
struct LumoSettings {
    int32_t output_method; // 0 SDL, 1 SDL-Software, 2 OpenGL
    int32_t window_scale;
    int32_t fullscreen; // 0 Off, 1 Borderless, 2 Exclusive
    int32_t ignore_aspect_ratio;
    int32_t linear_filtering;
    int32_t host_word_a, host_word_b; // the host's, never read here
    int32_t audio_enabled;
    int32_t audio_rate;
    int32_t volume;
    int32_t input_source[kLumoPlayers]; // 0 none, 1 keyboard, 2 gamepad
    int32_t deadzone[kLumoPlayers];     // percent
    int32_t skip_launcher;
    int32_t msu1_enabled;
    char msu1_dir[512];
    int32_t pad_type[kLumoPlayers];
    int32_t display_aspect;
    int32_t window_width;
    int32_t renderer_index;
    int32_t supersampling;
    int32_t antialiasing;
    int32_t texture_filter;
    int32_t screen_model;
    int32_t frame_interpolation;
    int32_t present_target;
    int32_t spu_hq;
    int32_t skip_fmv;
    int32_t host_word_c;
    int32_t language;
    char bios_path[512];
    char memcard_path[2][512];
    int32_t memcard_slot_flag[2];
    char audio_device[128];
    char pak_rom_path[4][512];
    char pak_save_path[4][512];
    int32_t pak_state[4]; // 1 on, -1 off, 0 automatic
    int32_t mouse_mode;
    float mouse_sensitivity;
    int32_t mouse_invert_x, mouse_invert_y;
    int32_t mouse_button[3]; // -1 for none
    int32_t integer_scaling;
    int32_t hd_textures;
    char hd_pack_path[512];
    int32_t aspect_lock;
    char player_name[64];
    LumoNetplaySession netplay_launch;
    char pad_guid[kLumoPlayers][40];
    float gyro_sensitivity;
    int32_t sharp_scaling;
    int32_t affine_smoothing;
    char solar_location[16];
    char solar_code[8];
    int32_t solar_fixed;
    int32_t solar_level;
    int32_t solar_irradiance;
    int32_t screen_layout;
    int32_t psx_multitap;
    int32_t psx_multitap_analog;
    int32_t assist_tools_flag;
    int32_t key_binding[kLumoPlayers][kLumoInputs];
    int32_t pad_binding[kLumoPlayers][kLumoInputs];
    int32_t fast_forward; // in units of 1/fast_forward_scale
    int32_t assist_key[8], assist_button[8];
    int32_t rewind_depth;
    int32_t rewind_interval;
    uint8_t identity[64];
    char shader_path[512];
    int32_t fmv_filter;
    int32_t vsync; // 1 On, 2 Off, 3 Adaptive, 4 VRR
    int32_t patch_enabled;
    char patch_path[512];
    char patch_source_path[512];
    char patch_result_sha1[41];
    char patch_result_crc32[9];
    int32_t rewind_enabled;
    int32_t disc_number; // 1-based
    int32_t virtual_stylus;
    int32_t frame_blend;
    int32_t run_ahead;
    char renderer_id[64];
    int32_t pad_claim[kLumoPlayers]; // instance id + 1 of the held pad, 0 for none
    int32_t scanlines;
    int32_t scanline_strength;
    int32_t netplay_view_size;
    int32_t internal_res;
    int32_t zapper_mouse, zapper_crosshair;
    int32_t render_thread, smooth_motion, render_thread_extra;
    int32_t fast_forward_hold;
};

// Progress of a host job: fraction 0..1 or negative when unknown; non-zero to go on.
using LumoProgressFn = int (*)(void* user, float fraction, const char* text);
using LumoPrepareHook = int (*)(const char* input, char* result, size_t result_size, char* error,
                                size_t error_size);
using LumoJobHook = int (*)(const char* input, char* result, size_t result_size, char* error,
                            size_t error_size, LumoProgressFn progress, void* user);

// Filled by the host before the launcher opens; read once, when the model is built.  A flag
// is an i32 read as true when non-zero; a list is a pointer with an i32 count, ignored when
// the pointer is absent or the count below 1; every hook answers non-zero on success.
struct LumoHostDesc {
    const char* title;
    const char* subtitle;
    uint32_t expected_crc32;
    int32_t has_expected_crc32;
    const uint8_t (*expected_sha256)[32];
    uint64_t expected_sha256_count;
    const char* const* expected_sha1;
    uint64_t expected_sha1_count;
    int32_t max_players;
    int32_t msu1_supported;
    const char* msu1_note;
    const char* msu1_patch_path;
    const char* save_path;
    const char* system_name;
    const char* console_id;
    const char* config_path;
    const char* keybinds_path;
    int32_t uses_pad_types;
    int32_t pad_types_from_profile;
    int32_t default_pad_type;
    int32_t has_port_accessories;
    uint32_t aspect_mask;
    int32_t has_window_size;
    int32_t has_renderer_choice;
    int32_t has_supersampling;
    int32_t has_antialiasing;
    int32_t has_texture_filter;
    int32_t has_screen_model;
    int32_t has_frame_interpolation;
    int32_t has_spu_hq;
    int32_t has_skip_fmv;
    int32_t needs_bios;
    int32_t deadzone_steps;
    const char* media_noun;
    const char* const* language_names;
    int32_t language_count;
    int (*disc_identify)(const char* disc_path, LumoDiscIdentity* out);
    int (*card_probe)(const char* card_path, LumoCardProbe* out);
    const char* boxart_path;
    const char* const* aspect_names;
    int32_t aspect_count;
    int32_t aspect_experimental;
    const char* const* audio_device_names;
    int32_t audio_device_count;
    const char* const* renderer_names;
    int32_t renderer_count;
    const char* const* renderer_ids;
    const char* renderer_note;
    int32_t port_count;
    int (*pak_info)(const char* rom_path, const char* save_path, LumoPakInfo* out);
    int32_t has_key_bindings;
    int32_t has_keyboard_mouse;
    int32_t has_integer_scaling;
    int32_t has_hd_textures;
    const char* password_text_path;
    const char* password_save_path;
    int32_t password_min_size;
    int32_t password_offset;
    int32_t has_zapper;
    int32_t has_solar_sensor;
    int32_t has_aspect_lock;
    int32_t netplay_available;
    LumoNetplayProvider* netplay;
    int32_t netplay_autostart;
    const char* netplay_autostart_text;
    int32_t setup_mode;
    int (*bios_check)(const char* bios_path, LumoBiosCheck* out);
    LumoPrepareHook prepare_hook;
    const char* rebuild_label;
    const char* rebuild_help;
    const char* choice_file_name;
    void (*selection_changed)(void* user, const char* game_path, const char* bios_path);
    void* selection_changed_user;
    const ModProvider* mods;
    int32_t has_gyro;
    int32_t has_scaling_filter;
    int32_t has_affine_smoothing;
    const char* const* screen_layout_names;
    int32_t screen_layout_count;
    int32_t wizard_generate;
    const char* rebuild_title;
    const char* prepare_busy_text;
    const char* rebuild_chain_text;
    LumoJobHook generate_hook;
    LumoJobHook rebuild_hook;
    int32_t chain_rebuild;
    int32_t restart_after_build;
    const char* rebuild_busy_text;
    const char* rebuild_done_text;
    LumoJobHook pgo_hook;
    const char* pgo_busy_text;
    const char* pgo_done_text;
    LumoJobHook fmv_timing_hook;
    const char* fmv_timing_busy_text;
    const char* fmv_timing_done_text;
    int32_t prepare_required;
    int32_t toolchain_offered;
    int (*toolchain_ready_hook)();
    int (*toolchain_install_hook)(int mode, const char* zip_path, char* error, size_t error_size,
                                  LumoProgressFn progress, void* user);
    int32_t has_rewind;
    int32_t has_vsync_choice;
    int32_t pipeline_offered;
    int (*toolchain_update_hook)(char* installed, size_t installed_size, char* latest,
                                 size_t latest_size);
    const char* (*toolchain_status_text)();
    const char* aspect_row_title;
    const char* aspect_row_help;
    const LumoSettings* host_defaults;
    int32_t host_shortcuts;
    const char* assist_mode_text;
    void* main_page_data;
    int32_t has_assist_actions;
    const char* const* assist_names;
    int32_t assist_count;
    int32_t has_identity;
    void* identity_data;
    int32_t has_shaders;
    int32_t has_fmv_filter;
    const int32_t* assist_default_keys;    // 8 entries
    const int32_t* assist_default_buttons; // 8 entries
    int32_t fast_forward_min, fast_forward_max;
    int32_t has_rom_patch;
    const char* patch_help;
    const char* patch_cache_dir;
    const char* patch_expected_sha1;
    const LumoDiscEntry* discs;
    int32_t disc_count;
    const char* window_icon;
    void (*disc_selection_changed)(void* user, const char* const* disc_paths, int count,
                                   const char* bios_path);
    int32_t has_virtual_stylus;
    int (*sbi_attach)(const char* disc_path, const char* sbi_path, char* result, size_t result_size,
                      char* error, size_t error_size);
    int32_t has_frame_blend;
    int32_t has_run_ahead;
    int32_t has_display_aspect_key;
    int32_t in_game;
    int32_t has_scanlines;
    const char* const* netplay_view_sizes;
    int32_t netplay_view_size_count;
    const char* const* game_patterns;
    int32_t game_pattern_count;
    const char* game_description;
    const char* bios_name;
    const char* const* bios_patterns;
    int32_t bios_pattern_count;
    const char* bios_description;
    int (*bios_check_for_game)(void* user, const char* bios_path, const char* game_path,
                               LumoBiosCheck* out);
    void* bios_check_user;
    int32_t host_keeps_choices;
    const char* const* internal_res_names;
    const int32_t* internal_res_values;
    int32_t internal_res_count;
    const char* internal_res_help;
    int32_t has_render_thread;
    void (*netplay_active_notify)(int32_t active);
    int (*bios_prepare_hook)(const char* bios_path, char* error, size_t error_size,
                             LumoProgressFn progress, void* user);
    const char* bios_prepare_label;
    const char* bios_prepare_hint;
    const char* bios_button_label;
    const char* bios_busy_text;
    const char* bios_ready_text;
    int32_t pointer_assist_action; // 1-based
    const char* const* texture_filter_names;
    const int32_t* texture_filter_values;
    int32_t texture_filter_count;
    const LumoKnownDump* known_dumps;
    int32_t known_dump_count;
    const char* rom_help;
    int (*describe_unknown_dump)(void* user, const uint8_t* data, size_t length, char* text,
                                 size_t text_size);
    void* describe_unknown_dump_user;
    int32_t fast_forward_scale;
    int32_t game_path_given;
    const char* cover_path;
    int32_t save_extra_column;
    int32_t has_linear_filter_row;
    LumoCardService* cards;
    int32_t has_vrr;
    int32_t has_smooth_motion;
    int32_t card_slot_cap;
    const char* update_option_text;
    const char* update_option_help;
    int (*update_option_get)();
    int (*update_option_set)(int on);
    const char* extras_title;
    const LumoExtraOption* extras;
    int32_t extras_count;
    int32_t (*player_count_override)();
};
