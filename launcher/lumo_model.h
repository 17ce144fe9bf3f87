// Lumo's whole in-memory state for one opening of the launcher window: what the host
// described, the settings being edited, the game, the job, netplay and binding state.  One
// plain record, zeroed whole when built; every pointer in it points into the host's data,
// the constant profile table or static texts.
#pragma once

#include "launcher/lumo_online_provider.h"
#include "launcher/lumo_records.h"

// The model's exit_request: set by the pages, the test script and the job poll.
enum LumoExitRequest : int32_t {
    kLumoKeepRunning = 0,
    kLumoExitPlay = 1,
    kLumoExitQuit = 2,
    kLumoExitRebuild = 3,
};

// What the host's pak_info hook fills for one controller port; 152 bytes.
struct LumoPakInfo {
    int32_t reserved;
    char title[96];
    char save_text[32];
    char id[16];
    int32_t colour; // 1..4 pick a cartridge picture
};
static_assert(sizeof(LumoPakInfo) == 152);

struct LumoModel {
    // Host copy: every field of the description, with the defaults and clamps of the build
    // applied.  Its lists are the option lists the rows offer (audio devices, renderers,
    // internal resolutions, update option, extras, the online and mod providers, netplay
    // view sizes).  host.max_players is the player limit, host.pointer_assist_action a
    // 0-based index or -1, host.netplay_available true only with a provider.
    LumoHostDesc host;

    // ROM patch state.
    char patch_status[256];
    char patched_path[512];
    char patched_sha1[41];

    // Assist defaults: one key and one pad button per assist action.
    int32_t assist_default_key[8];
    int32_t assist_default_button[8];

    const LumoConsoleProfile* profile;

    // Game selection.
    uint8_t game_selected;
    char game_path[512];
    char game_sha1[41];
    char game_file_name[128];
    char game_size_text[48];
    uint8_t crc_matched, sha256_matched, sha1_matched;
    int32_t game_status;
    char game_sha256[65];
    char game_crc32[9];
    char identified_name[128];
    char game_message[1024];
    uint8_t msu1_patch_offered;
    uint8_t msu1_patch_done;

    // Disc set.
    const LumoDiscEntry* discs;
    int32_t disc_count;
    int32_t current_disc; // -1 without a set
    char disc_override[8][512];
    char disc_label_buf[8][32];
    char disc_serial[16];
    char disc_region[8];
    int32_t disc_known;
    int32_t disc_verdict;
    int32_t disc_netplay_ok;
    char disc_title[65];
    char disc_detail[160];
    int32_t disc_extra;
    uint8_t leave_now; // close at once and hand nothing back

    uint8_t game_path_given;
    const char* cover_path;
    // The save row's extra Quick Mods panel, and the Show in Quick Mods box on the Mods page.
    uint8_t quick_mods_shown;

    LumoSettings settings;
    LumoSettings host_defaults;
    uint8_t has_host_defaults;

    // UI state.
    int32_t view;         // LumoView
    int32_t exit_request; // LumoExitRequest
    int32_t selected_player;
    uint8_t wizard_open;
    uint8_t wizard_toolchain_step;
    uint8_t pgo_prompt;
    uint8_t fmv_timing_prompt;
    int32_t mods_selected_feature;
    int32_t mods_selected_package;
    uint8_t mods_tab;
    char mods_search[96];
    char mods_status[256];

    // Toolchain state.
    uint8_t toolchain_auto_download;
    uint8_t toolchain_ready;
    uint8_t toolchain_update_available;
    uint8_t toolchain_keep_current;
    char toolchain_installed_version[64];
    char toolchain_latest_version[64];
    char toolchain_zip[512];

    // BIOS state.
    uint8_t bios_usable;
    uint8_t bios_warning;
    uint8_t bios_needs_prepare;
    char bios_message[256];
    uint8_t bios_builtin;
    uint8_t bios_rejected;
    uint8_t bios_switch_prompt;
    char pending_bios_path[512];
    uint8_t pipeline_requested;
    uint8_t bios_switch_pending;
    char previous_bios_path[512];
    uint8_t bios_prompt;

    // Job state.
    uint8_t job_busy;
    float spinner_phase;
    float job_progress; // -1 unknown
    char job_title[128];
    char job_text[256]; // the busy line
    char job_status[256];
    char relaunch_path[512];
    uint8_t prepared;
    uint64_t job_run; // the run number of the job this model started

    // Memory cards, accessory paks and the password.
    uint16_t card_blocks[2];
    uint8_t card_fresh[2];
    uint8_t card_has_data[2];
    uint8_t card_probed[2];
    LumoPakInfo pak_info_cache[4];
    uint8_t pak_info_valid[4];
    char password_display[128];

    // Netplay state.
    uint8_t netplay_notified;
    uint8_t name_modal_open;
    uint8_t name_prompted;
    char account_error_text[128];
    char lobby_name_error_text[128];
    uint8_t host_modal_open;
    uint8_t network_modal_open;
    uint8_t join_password_modal_open;
    uint8_t moderation_modal_open;
    uint8_t report_modal_open;
    char report_message_id[40];
    char report_player_name[64];
    int32_t report_reason;
    char report_note[512];
    char report_status_text[160];
    uint8_t in_lan_lobby;
    uint32_t netplay_mode; // 0 not chosen, 1 LAN / Direct IP, 2 online
    int32_t selected_lobby;
    char player_name_edit[64];
    char lobby_url[256];
    char host_lobby_name[96];
    char host_password[64];
    char preferred_port[16];
    char advertised_ip[64];
    char preferred_ip[64];
    int32_t lan_interface_count;
    LumoLanInterface lan_interfaces[8];
    char lan_lobby_address[96];
    uint8_t host_lan;
    uint8_t lobby_list_requested;
    uint8_t join_direct_open;
    uint8_t match_found_shown;
    uint8_t automatch_modal_open;
    char join_host_ip[64];
    char join_port[16];
    char join_password[64];
    char netplay_status[160];
    uint8_t lobby_settings_open;
    uint8_t lobby_mods_open;
    int32_t input_delay;
    uint8_t manual_input_delay;
    int32_t input_prediction;
    uint8_t manual_input_prediction;
    char public_ip[64];
    uint8_t public_ip_asked;
    char match_relay_text[200];
    uint8_t rollback;
    int32_t host_max_players;
    int32_t room_max_players;
    char chat_edit[256];
    float chat_scroll_mark;
    uint8_t chat_refocus;
    char server_chat_edit[256];
    float server_chat_scroll_mark;
    uint8_t server_chat_refocus;
    int32_t netplay_player_count;
    char netplay_room_text[96];

    // Input assignment and capture.
    int32_t pad_instance[kLumoPlayers]; // 0 = none
    char pad_name[kLumoPlayers][64];
    uint8_t zapper_available;
    uint8_t zapper_mouse_on;
    uint8_t zapper_crosshair_on;
    int32_t accessory_ports; // ports whose accessory is examined
    uint8_t capture_active;
    int32_t capture_index;
    int32_t capture_key_slot;
    uint8_t capture_from_pad;
    uint8_t map_all_active;
    uint8_t map_all_wait_idle;
    int32_t map_all_step;
    uint8_t capture_button;
    uint8_t keyfile_active;
    int32_t keyfile_row;
    uint8_t capture_assist;
    uint8_t hotkey_active;
    int32_t hotkey_index;

    // Binding texts, each cut to 31 characters.
    char key_text[kLumoPlayers][kLumoInputs][32];
    char alt_key_text[kLumoPlayers][kLumoInputs][32];
    char pad_source_text[kLumoPlayers][kLumoInputs][32];
    char camera_key_text[12][32];
    char hotkey_text[20][32];

    uint8_t restore_prompt;
    uint8_t skip_launcher_prompt;
};

// Builds the model; the settings, the description and the path may each be absent.
// Nothing here fails: absent or out-of-range inputs take their defaults.
void lumo_model_init(LumoModel* model, const LumoSettings* settings, const LumoHostDesc* desc,
                     const char* initial_game_path);
// Copies the current settings whole into out (when given), then remembers a verified game
// in rom.cfg.
void lumo_model_export_settings(const LumoModel* model, LumoSettings* out);

// Whether the console profile is the one of this id ("psx", "snes"...); false without one.
bool lumo_profile_is(const LumoModel* model, const char* id);

bool lumo_has_host_defaults(const LumoModel* model);
void lumo_restore_prompt_open(LumoModel* model);
void lumo_restore_prompt_close(LumoModel* model);
// The host's defaults over the current settings, with the rewind and run-ahead clamps.
void lumo_restore_defaults(LumoModel* model);

// On: off at once.  Off: asks first ("Skip the launcher on boot?").
void lumo_skip_launcher_toggle(LumoModel* model);
void lumo_skip_launcher_confirm(LumoModel* model);
void lumo_skip_launcher_prompt_close(LumoModel* model);
