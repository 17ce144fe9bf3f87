/*
 * Builds the launcher's model from the host's description and settings, and holds the small
 * operations on defaults and prompts. lumo_model_init zeroes the model and then fills it in steps,
 * where later steps read what earlier ones have put in range. The host's fields come before the
 * settings, the profile before the settings that depend on players, and the game and BIOS checks
 * before the decision to open the setup wizard. That decision in turn feeds the toolchain state.
 * The remaining functions copy the settings out, bring back the host's defaults, or raise and
 * lower the flags for two confirmation prompts.
 */
#include "launcher/lumo_model.h"

#include "launcher/lumo_choice_files.h"
#include "launcher/lumo_discs.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_profiles.h"
#include "launcher/lumo_saves.h"
#include "launcher/lumo_settings_ops.h"
#include "services/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {
// Values the matching settings may hold. A number outside its list is replaced by a fixed default,
// not by its nearest neighbour, so a choice added to the pages must be added here too or it is
// lost at the next start.
constexpr int32_t kRewindDepths[] = {50, 100, 150, 200};
constexpr int32_t kRewindIntervals[] = {1, 4, 8, 12, 15, 30};
constexpr int32_t kWindowWidths[] = {960, 1280, 1600, 1920};
constexpr int32_t kPresentTargets[] = {0, 90, 120, 144, 165, 240};
// The first player's keys before the bindings are read.
constexpr const char* kDefaultKeyNames[12] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                              "S",  "A",    "D",    "C",     "Enter", "RShift"};

// The upper bound wins if the bounds cross, so callers that pass count - 1 must first know that
// count is at least 1. A float that is not a number passes through unchanged, because both
// comparisons are false.
template <typename T> T clamp(T value, T low, T high) {
    return std::min(std::max(value, low), high);
}

template <size_t N> bool one_of(int32_t value, const int32_t (&list)[N]) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

int32_t flag(int32_t value) { return value != 0 ? 1 : 0; }

// Depth 120 becomes 50 and interval 10 becomes 15. Restoring the host's defaults runs this again,
// since that replaces the whole settings struct.
void clamp_rewind(LumoSettings& s) {
    if (!one_of(s.rewind_depth, kRewindDepths)) s.rewind_depth = 50;
    if (!one_of(s.rewind_interval, kRewindIntervals)) s.rewind_interval = 15;
}

// A host list counts only when it has both a pointer and at least one entry; callers rely on this
// before they index entry 0 or clamp to count - 1.
bool listed(const void* pointer, int32_t count) { return pointer && count >= 1; }

const char* text_or(const char* text, const char* fallback) { return text ? text : fallback; }

// Without an offered pipeline its hooks, texts and flags are all dropped, so code that tests just
// a hook or just toolchain_offered gets the right answer without asking about the pipeline as
// well.
void clear_pipeline(LumoHostDesc& h) {
    h.prepare_hook = nullptr;
    h.generate_hook = nullptr;
    h.rebuild_hook = nullptr;
    h.bios_prepare_hook = nullptr;
    h.bios_prepare_label = h.bios_prepare_hint = h.bios_button_label = nullptr;
    h.bios_busy_text = h.bios_ready_text = nullptr;
    h.rebuild_label = h.rebuild_help = h.rebuild_title = nullptr;
    h.prepare_busy_text = h.rebuild_chain_text = nullptr;
    h.rebuild_busy_text = h.rebuild_done_text = nullptr;
    h.wizard_generate = h.chain_rebuild = h.restart_after_build = 0;
    h.prepare_required = h.toolchain_offered = 0;
    h.toolchain_ready_hook = nullptr;
    h.toolchain_install_hook = nullptr;
    h.toolchain_update_hook = nullptr;
}

// The host's fields with their defaults and clamps.
void copy_host(LumoModel* m, const LumoHostDesc* desc) {
    LumoHostDesc& h = m->host;
    // The model was zeroed before this call, so with no description the fields not set here stay
    // null or 0, and the disc list stays empty.
    if (!desc) {
        h.title = "Unknown Game";
        h.subtitle = "";
        h.media_noun = "ROM";
        h.max_players = 2;
        h.pointer_assist_action = -1;
        return;
    }
    // A shallow copy: the texts, lists, hooks and provider still belong to the host and must stay
    // valid as long as the model uses them.
    h = *desc;
    h.title = text_or(h.title, "Unknown Game");
    h.subtitle = text_or(h.subtitle, "");
    h.media_noun = text_or(h.media_noun, "ROM");
    // 0 means the host left the limit unset and gives 2; other values are held to 1 to 8, so -3
    // gives 1 and 12 gives 8.
    h.max_players = h.max_players == 0 ? 2 : clamp(h.max_players, 1, 8);
    h.default_pad_type = clamp(h.default_pad_type, 0, 2);
    // From here on a nonzero netplay_available guarantees a provider pointer. The view sizes below
    // and the netplay functions depend on that.
    h.netplay_available = h.netplay_available && h.netplay ? 1 : 0;
    if (!listed(h.known_dumps, h.known_dump_count)) h.known_dumps = nullptr, h.known_dump_count = 0;
    if (!listed(h.game_patterns, h.game_pattern_count))
        h.game_patterns = nullptr, h.game_pattern_count = 0;
    if (!listed(h.bios_patterns, h.bios_pattern_count))
        h.bios_patterns = nullptr, h.bios_pattern_count = 0;
    if (!listed(h.netplay_view_sizes, h.netplay_view_size_count) || !h.netplay_available)
        h.netplay_view_sizes = nullptr, h.netplay_view_size_count = 0;
    h.netplay_view_size_count = std::min(h.netplay_view_size_count, 16);
    // Names and values are parallel lists, so lacking either one drops both and leaves a count of
    // 0, which makes the texture filter a plain on/off setting later.
    if (!h.texture_filter_names || !h.texture_filter_values || h.texture_filter_count < 1) {
        h.texture_filter_names = nullptr;
        h.texture_filter_values = nullptr;
        h.texture_filter_count = 0;
    }
    // Counts the leading discs that have a path, up to 8, and stops at the first gap. With
    // disc_count 4 and an empty third path the result is 2, and the fourth disc is ignored.
    int32_t discs = 0;
    if (h.discs) {
        const int32_t limit = std::min(h.disc_count, 8);
        while (discs < limit && h.discs[discs].default_path && h.discs[discs].default_path[0])
            ++discs;
    }
    if (discs == 0) h.discs = nullptr;
    h.disc_count = discs;
    m->discs = h.discs;
    m->disc_count = discs;
    if (!h.pipeline_offered) clear_pipeline(h);
    h.assist_count = clamp(h.assist_count, 0, 8);
    // The host counts assist actions from 1, with 0 for none, while the model keeps an index from
    // 0, with -1 for none. With 4 assists, 3 becomes 2 and 5 becomes -1. assist_count has to be
    // clamped first, as it is the upper limit here.
    h.pointer_assist_action =
        (h.pointer_assist_action >= 1 && h.pointer_assist_action <= h.assist_count)
            ? h.pointer_assist_action - 1
            : -1;
    // The minimum is settled before the maximum, so the range is never empty: a minimum of 0 and a
    // maximum of 1 become 2 and 2.
    if (h.fast_forward_min <= 0) h.fast_forward_min = 2;
    h.fast_forward_max = std::max(h.fast_forward_max, h.fast_forward_min);
    if (h.fast_forward_scale < 1 || h.fast_forward_scale > 1000) h.fast_forward_scale = 1;
    h.port_count = clamp(h.port_count, 0, 4);
    if (!h.extras) h.extras_count = 0;
    // Asked last so that a valid answer replaces the limit worked out above; an answer outside 1
    // to 8 is ignored. The profile can still lower the limit afterwards.
    if (h.player_count_override) {
        const int32_t players = h.player_count_override();
        if (players >= 1 && players <= 8) h.max_players = players;
    }
}

// Taking the array by reference gives N as the field's real size, and a plain pointer would not
// compile. A text that fills its field loses its last character.
template <size_t N> void terminate(char (&text)[N]) { text[N - 1] = '\0'; }

// The host's texts end within their fields whatever it handed over.
void terminate_texts(LumoSettings& s) {
    terminate(s.msu1_dir);
    terminate(s.bios_path);
    terminate(s.audio_device);
    terminate(s.hd_pack_path);
    terminate(s.player_name);
    terminate(s.solar_location);
    terminate(s.solar_code);
    terminate(s.shader_path);
    terminate(s.patch_path);
    terminate(s.patch_source_path);
    terminate(s.patch_result_sha1);
    terminate(s.patch_result_crc32);
    terminate(s.renderer_id);
    for (auto& text : s.memcard_path)
        terminate(text);
    for (auto& text : s.pak_rom_path)
        terminate(text);
    for (auto& text : s.pak_save_path)
        terminate(text);
    for (auto& text : s.pad_guid)
        terminate(text);
}

// Every setting into its valid values.
void clamp_settings(LumoModel* m) {
    const LumoHostDesc& h = m->host;
    LumoSettings& s = m->settings;
    // Must run before anything reads these fields as strings, as the name and renderer steps later
    // do.
    terminate_texts(s);
    // With no view sizes the count is 0, so every saved choice falls back to 0.
    if (s.netplay_view_size < 0 || s.netplay_view_size >= h.netplay_view_size_count)
        s.netplay_view_size = 0;
    // The saved disc number counts from 1 and current_disc from 0. With 2 discs a saved 5 is held
    // to 2 and gives index 1; -1 means there are no discs.
    m->current_disc = m->disc_count > 0 ? clamp(s.disc_number, 1, m->disc_count) - 1 : -1;
    clamp_rewind(s);
    // A patch can be enabled only if the host supports patches and a path is set. The source path
    // and result checksums are emptied in either case, so they never carry over from the settings
    // passed in.
    if (!h.has_rom_patch) {
        s.patch_enabled = 0;
        s.patch_path[0] = '\0';
    } else if (!s.patch_path[0]) {
        s.patch_enabled = 0;
    }
    s.patch_source_path[0] = '\0';
    s.patch_result_sha1[0] = '\0';
    s.patch_result_crc32[0] = '\0';
    s.fast_forward_hold = flag(s.fast_forward_hold);
    // An unset speed starts at the host's minimum; the clamp after it then brings a value that is
    // too high down to the maximum.
    if (s.fast_forward < 1) s.fast_forward = h.fast_forward_min;
    s.fast_forward = clamp(s.fast_forward, h.fast_forward_min, h.fast_forward_max);
    // The host's arrays must be at least as long as the model's, because the copies use the
    // model's full size whatever assist_count says. A saved binding of 0 counts as unset and takes
    // the default. If either array is absent, the bindings passed in become the defaults.
    if (h.assist_default_keys && h.assist_default_buttons) {
        std::memcpy(m->assist_default_key, h.assist_default_keys, sizeof m->assist_default_key);
        std::memcpy(m->assist_default_button, h.assist_default_buttons,
                    sizeof m->assist_default_button);
        for (int32_t a = 0; a < h.assist_count; ++a) {
            if (s.assist_key[a] == 0) s.assist_key[a] = m->assist_default_key[a];
            if (s.assist_button[a] == 0) s.assist_button[a] = m->assist_default_button[a];
        }
    } else {
        std::memcpy(m->assist_default_key, s.assist_key, sizeof m->assist_default_key);
        std::memcpy(m->assist_default_button, s.assist_button, sizeof m->assist_default_button);
    }
    if (h.has_scaling_filter) {
        s.linear_filtering = flag(s.linear_filtering);
        // Linear filtering and sharp scaling exclude each other, and linear wins when both are
        // set.
        s.sharp_scaling = s.linear_filtering ? 0 : flag(s.sharp_scaling);
    }
    if (h.has_frame_blend) s.frame_blend = flag(s.frame_blend);
    if (h.has_run_ahead) s.run_ahead = clamp(s.run_ahead, 0, 4);
    // A netplay launch left in the settings passed in must not start again in this session.
    std::memset(&s.netplay_launch, 0, sizeof s.netplay_launch);
}

// The netplay group's starting texts and the provider's defaults.
void netplay_defaults(LumoModel* m) {
    LumoSettings& s = m->settings;
    // Null when netplay is off, so each provider call below needs just this pointer and its own
    // function to be present.
    const LumoNetplayProvider* np = m->host.netplay_available ? m->host.netplay : nullptr;
    // The provider's name fills in only for an empty saved one. The edit box and the lobby name
    // are made afterwards so that they show the filled-in name.
    if (!s.player_name[0] && np && np->np_default_player_name) {
        if (const char* name = np->np_default_player_name(np->context))
            text_copy_utf8(s.player_name, sizeof s.player_name, name);
    }
    text_copy_utf8(m->player_name_edit, sizeof m->player_name_edit, s.player_name);
    if (np && np->np_server_text) {
        if (const char* server = np->np_server_text(np->context))
            text_copy_utf8(m->lobby_url, sizeof m->lobby_url, server);
    }
    if (s.player_name[0])
        std::snprintf(m->host_lobby_name, sizeof m->host_lobby_name, "%s's Lobby", s.player_name);
    std::snprintf(m->preferred_port, sizeof m->preferred_port, "%s", "7777");
    std::snprintf(m->join_port, sizeof m->join_port, "%s", "7777");
    std::snprintf(m->public_ip, sizeof m->public_ip, "%s", "Detecting...");
    std::snprintf(m->advertised_ip, sizeof m->advertised_ip, "%s", "127.0.0.1");
    m->selected_lobby = -1;
    m->input_delay = 6;
    m->input_prediction = 10;
    // Starting values only: the provider may replace rollback once the player count is known, and
    // joining an existing room may replace both rollback and the input delay.
    m->rollback = 1;
}

void pad_types(LumoModel* m) {
    const LumoHostDesc& h = m->host;
    LumoSettings& s = m->settings;
    const LumoConsoleProfile* p = m->profile;
    for (int player = 0; player < kLumoPlayers; ++player) {
        // A reference into the settings, so each assignment below changes the player's saved pad
        // type directly.
        int32_t& type = s.pad_type[player];
        if (!h.pad_types_from_profile) {
            type = h.default_pad_type;
        } else if (p->pad_types && p->pad_type_count > 0) {
            // A type the profile does not list becomes its first one, so a type saved for another
            // console cannot linger.
            bool known = false;
            for (int32_t t = 0; t < p->pad_type_count; ++t)
                known = known || p->pad_types[t].id == type;
            if (!known) type = p->pad_types[0].id;
        } else {
            // With no list from the profile, an unset type becomes 1, and input source 1 forces
            // type 2 whatever was saved.
            if (type == 0) type = 1;
            if (s.input_source[player] == 1) type = 2;
        }
    }
}

void display_aspect(LumoModel* m) {
    const LumoHostDesc& h = m->host;
    int32_t& aspect = m->settings.display_aspect;
    if (listed(h.aspect_names, h.aspect_count)) {
        aspect = clamp(aspect, 0, h.aspect_count - 1);
    } else if (h.aspect_mask) {
        // Steps down to the nearest lower aspect whose bit is set. With mask 5 (bits 0 and 2),
        // aspect 2 stays and aspect 1 becomes 0. The loop ends at 0 even if bit 0 is clear.
        aspect = clamp(aspect, 0, 2);
        while (aspect > 0 && !(h.aspect_mask & (1u << aspect)))
            --aspect;
    }
}

void renderer_choice(LumoModel* m) {
    const LumoHostDesc& h = m->host;
    LumoSettings& s = m->settings;
    if (listed(h.renderer_ids, h.renderer_count)) {
        // When the host gives ids, the saved id decides and the saved index is ignored, so
        // reordering the host's list keeps the user's choice. An empty or unknown id selects the
        // first entry.
        s.renderer_index = 0;
        for (int32_t i = 0; s.renderer_id[0] && i < h.renderer_count; ++i) {
            if (h.renderer_ids[i] && std::strcmp(h.renderer_ids[i], s.renderer_id) == 0) {
                s.renderer_index = i;
                break;
            }
        }
        lumo_renderer_sync_id(m);
    } else if (listed(h.renderer_names, h.renderer_count)) {
        // With names alone, an index in range is kept. Otherwise the first name containing
        // "OpenGL" is taken, or entry 0 if there is none.
        if (s.renderer_index < 0 || s.renderer_index >= h.renderer_count) {
            s.renderer_index = 0;
            for (int32_t i = 0; i < h.renderer_count; ++i) {
                if (h.renderer_names[i] && std::strstr(h.renderer_names[i], "OpenGL")) {
                    s.renderer_index = i;
                    break;
                }
            }
        }
    } else {
        s.renderer_index = clamp(s.renderer_index, 0, 1);
    }
}

// The settings that depend on the player limit and the profile.
void player_settings(LumoModel* m) {
    const LumoHostDesc& h = m->host;
    LumoSettings& s = m->settings;
    const LumoConsoleProfile* p = m->profile;
    const LumoNetplayProvider* np = h.netplay_available ? h.netplay : nullptr;

    // The provider's answer replaces the host's limit only when it is above 1, since a netplay
    // session needs at least two players; the result is held to 2 to 8.
    int32_t players = h.max_players < 1 ? 2 : h.max_players;
    if (np && np->np_player_count) {
        const int32_t answer = np->np_player_count(np->context, 0, 0);
        if (answer > 1) players = answer;
    }
    m->netplay_player_count = clamp(players, 2, 8);
    // Asked after the player count is final, because the answer depends on it. A negative answer
    // leaves the earlier rollback choice alone.
    if (np && np->np_rollback_for_players) {
        const int32_t answer = np->np_rollback_for_players(np->context, m->netplay_player_count);
        if (answer >= 0) m->rollback = answer != 0;
    }

    if (h.uses_pad_types) pad_types(m);
    m->zapper_available = h.has_zapper ? 1 : 0;

    // Ports start from the player limit, shrink to 2 on "psx" without the multitap, and may shrink
    // again to the host's port_count. A limit of 8 without the multitap gives 2, and a port_count
    // of 1 then gives 1. The model keeps at most 4.
    int32_t ports = clamp(h.max_players, 1, 8);
    if (h.max_players > 2 && std::strcmp(p->id, "psx") == 0 && !s.psx_multitap) ports = 2;
    if (p->ports_limit_paks == 0) ports = std::min(ports, h.port_count);
    m->accessory_ports = std::min(ports, 4);

    display_aspect(m);
    s.screen_layout = listed(h.screen_layout_names, h.screen_layout_count)
                          ? clamp(s.screen_layout, 0, h.screen_layout_count - 1)
                          : 0;
    if (h.has_window_size && !one_of(s.window_width, kWindowWidths)) s.window_width = 960;
    if (h.has_supersampling) {
        s.supersampling = clamp(s.supersampling, 1, 4);
        // Entry 0 is read directly, so lumo_internal_res_available may answer true only when the
        // host's value list has an entry.
        if (lumo_internal_res_available(m) && lumo_internal_res_index(m) < 0)
            s.internal_res = h.internal_res_values[0];
    }
    if (h.has_screen_model) {
        const int32_t count = p->screen_models ? p->screen_model_count : 4;
        s.screen_model = clamp(s.screen_model, 0, count - 1);
    }
    if (h.has_texture_filter) {
        // With a host list the setting holds one of the listed values, not an index into them;
        // without one it is just 0 or 1.
        if (h.texture_filter_count > 0) {
            bool known = false;
            for (int32_t i = 0; i < h.texture_filter_count; ++i)
                known = known || h.texture_filter_values[i] == s.texture_filter;
            if (!known) s.texture_filter = h.texture_filter_values[0];
        } else {
            s.texture_filter = flag(s.texture_filter);
        }
    }
    if (h.has_fmv_filter && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
    if (h.has_renderer_choice) renderer_choice(m);
    if (h.has_frame_interpolation && !one_of(s.present_target, kPresentTargets))
        s.present_target = 0;
    // Mode 4 exists only with VRR. Without it a saved 4 goes back to 1, not down to 3.
    if (h.has_vsync_choice && (s.vsync < 1 || s.vsync > (h.has_vrr ? 4 : 3))) s.vsync = 1;
    if (listed(h.language_names, h.language_count))
        s.language = clamp(s.language, 0, h.language_count - 1);
    if (h.deadzone_steps) {
        // Integer division rounds down to a step of 5 before the clamp: 23 becomes 20, and 58
        // becomes 55 and then 50. The second stick follows the first.
        s.deadzone[0] = clamp(5 * (s.deadzone[0] / 5), 0, 50);
        s.deadzone[1] = s.deadzone[0];
    }
    if (h.has_keyboard_mouse) {
        // A sensitivity that is not above 0 marks the whole mouse group as never set, so all of it
        // gets defaults together. Testing it first also matters because clamp would let a value
        // that is not a number through.
        if (!(s.mouse_sensitivity > 0.0f)) { // not a number counts as unset too
            s.input_source[0] = 1;
            s.mouse_mode = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_x = 0;
            s.mouse_invert_y = 1;
            s.mouse_button[0] = 0;
            s.mouse_button[1] = 2;
            s.mouse_button[2] = -1;
        } else {
            s.mouse_sensitivity = clamp(s.mouse_sensitivity, 0.01f, 0.5f);
        }
    }
    if (h.has_gyro)
        s.gyro_sensitivity =
            s.gyro_sensitivity > 0.0f ? clamp(s.gyro_sensitivity, 0.25f, 4.0f) : 1.0f;
}

// Straight into the lobby browser when the host asks for it.
void netplay_autostart(LumoModel* m) {
    const LumoHostDesc& h = m->host;
    if (!h.netplay_autostart || !h.netplay_available) return;
    const LumoNetplayProvider* np = h.netplay;
    // The provider pointer needs no check of its own: copy_host leaves netplay_available set only
    // when there is one.
    const bool in_room = np->np_in_lobby && np->np_in_lobby(np->context);
    if (h.netplay_active_notify) h.netplay_active_notify(1);
    m->netplay_notified = 1;
    m->view = 3;
    m->lobby_list_requested = 1;
    // The lobby browser opens either way; the room's text, rollback and delay are taken over only
    // when the provider is already in a lobby.
    if (!in_room) return;
    if (h.netplay_autostart_text && h.netplay_autostart_text[0])
        text_copy_utf8(m->netplay_room_text, sizeof m->netplay_room_text, h.netplay_autostart_text);
    if (np->np_rollback) m->rollback = np->np_rollback(np->context) != 0;
    if (np->np_input_delay) {
        const int32_t delay = np->np_input_delay(np->context);
        // A delay below 2 counts as not chosen and becomes 6, the same value the model starts
        // with.
        m->input_delay = delay < 2 ? 6 : delay;
    }
}

void toolchain_state(LumoModel* m) {
    const LumoHostDesc& h = m->host;
    // With nothing to install, the toolchain counts as ready, so checks on it do not hold up the
    // other jobs.
    if (!h.toolchain_offered) {
        m->wizard_toolchain_step = 1;
        m->toolchain_ready = 1;
        return;
    }
    m->toolchain_ready = h.toolchain_ready_hook && h.toolchain_ready_hook() ? 1 : 0;
    if (!m->toolchain_ready && h.toolchain_status_text) {
        if (const char* why = h.toolchain_status_text())
            text_copy_utf8(m->job_text, sizeof m->job_text, why);
    }
    // Updates are looked up only for a toolchain that is ready. The buffers start zeroed, so a
    // hook that writes nothing gives empty version texts.
    if (m->toolchain_ready && h.toolchain_update_hook) {
        char installed[64] = {};
        char latest[64] = {};
        m->toolchain_update_available =
            h.toolchain_update_hook(installed, sizeof installed, latest, sizeof latest) ? 1 : 0;
        text_copy_utf8(m->toolchain_installed_version, sizeof m->toolchain_installed_version,
                       installed);
        text_copy_utf8(m->toolchain_latest_version, sizeof m->toolchain_latest_version, latest);
    }
    // Reads wizard_open, so the caller must decide that first. With the wizard open, the flag is 0
    // while the toolchain is not ready, or while an update waits and the user has not chosen to
    // keep the current one.
    m->wizard_toolchain_step =
        !m->wizard_open ||
        (m->toolchain_ready && (!m->toolchain_update_available || m->toolchain_keep_current));
}

// Placeholder texts until the bindings are read.
void binding_texts(LumoModel* m) {
    const LumoConsoleProfile* p = m->profile;
    std::memset(m->hotkey_text, 0, sizeof m->hotkey_text);
    if (p->button_count < 1) return;
    // A profile may have more buttons than the model has room for; the extra ones get no text.
    // Inputs past the 12 default keys show "(unbound)".
    const int inputs = std::min(p->button_count, kLumoInputs);
    for (int i = 0; i < inputs; ++i) {
        std::snprintf(m->key_text[0][i], sizeof m->key_text[0][i], "%s",
                      i < 12 ? kDefaultKeyNames[i] : "(unbound)");
        std::snprintf(m->key_text[1][i], sizeof m->key_text[1][i], "%s", "(unbound)");
        std::snprintf(m->pad_source_text[0][i], sizeof m->pad_source_text[0][i], "%s", "(unbound)");
        std::snprintf(m->pad_source_text[1][i], sizeof m->pad_source_text[1][i], "%s", "(unbound)");
    }
}

} // namespace

void lumo_model_init(LumoModel* model, const LumoSettings* settings, const LumoHostDesc* desc,
                     const char* initial_game_path) {
    if (!model) return;
    // Clears the whole struct byte by byte, so LumoModel must stay plain data. None of the
    // arguments may point into the model itself, or they would be wiped before they are read.
    std::memset(model, 0, sizeof *model);
    copy_host(model, desc);
    if (settings) model->settings = *settings;
    clamp_settings(model);
    netplay_defaults(model);
    if (model->host.host_defaults) {
        // Copied by value before the user changes anything, so a later restore does not depend on
        // the host's struct.
        model->host_defaults = *model->host.host_defaults;
        model->has_host_defaults = 1;
    }
    LumoSettings& s = model->settings;
    if (!model->host.has_aspect_lock) s.aspect_lock = 0;
    // Only a negative flag turns a slot off: -1 gives 0, while 0 gives 1, so zeroed settings start
    // with the slots on.
    for (int32_t& slot : s.memcard_slot_flag)
        slot = slot < 0 ? 0 : 1;

    // The result is used at once without a check, so lumo_profile_for_host must return a profile
    // even for a null description.
    model->profile = lumo_profile_for_host(desc);
    // The profile can only lower the limit: a host limit of 4 with a profile limit of 2 gives 2.
    // It comes before player_settings, which derives ports and netplay players from it.
    if (model->profile->max_players > 0)
        model->host.max_players = clamp(model->host.max_players, 1, model->profile->max_players);
    player_settings(model);

    // accessory_ports is set by player_settings, so the paks can be queried only after it.
    for (int port = 0; port < model->accessory_ports; ++port)
        lumo_pak_query(model, port);

    // A path the host gave is selected as it stands; otherwise the choice files come first.
    model->game_path_given = model->host.game_path_given ? 1 : 0;
    if (model->game_path_given) {
        text_copy_utf8(model->game_path, sizeof model->game_path,
                       initial_game_path ? initial_game_path : "");
        lumo_game_select(model, initial_game_path ? initial_game_path : "");
    } else {
        // The buffer lives only in this block, so lumo_game_select has to copy the path it keeps.
        // With no cached path the initial one is passed on as it is, null included.
        char cached[1024];
        lumo_game_select(model, lumo_cached_game_path(desc, initial_game_path, cached, sizeof cached)
                                    ? cached
                                    : initial_game_path);
    }
    model->cover_path = model->host.cover_path;
    model->quick_mods_shown = model->host.save_extra_column ? 1 : 0;
    lumo_password_load(model);
    lumo_memcard_probe(model, 0);
    lumo_memcard_probe(model, 1);

    model->wizard_toolchain_step = 1;
    model->toolchain_auto_download = 1;
    model->job_progress = -1.0f;
    if (!model->host.toolchain_offered) {
        model->host.toolchain_ready_hook = nullptr;
        model->host.toolchain_install_hook = nullptr;
        model->host.toolchain_update_hook = nullptr;
        model->host.toolchain_status_text = nullptr;
    }
    // Comes before the wizard decision, which reads the BIOS flags.
    lumo_bios_check(model);
    netplay_autostart(model);
    if (model->host.pipeline_offered) {
        // A BIOS that just needs preparing is not missing, because a job can deal with it, so it
        // does not open the wizard by itself.
        const bool bios_missing =
            model->host.needs_bios && !model->bios_usable && !model->bios_needs_prepare;
        model->wizard_open = model->host.setup_mode || !model->game_selected ||
                             std::strcmp(model->game_size_text, "--") == 0 || bios_missing;
    }
    toolchain_state(model);
    binding_texts(model);
}

void lumo_model_export_settings(const LumoModel* model, LumoSettings* out) {
    // A null out still saves the game's configuration; only a null model makes the call do
    // nothing.
    if (!model) return;
    if (out) *out = model->settings;
    lumo_rom_cfg_save(model);
}

bool lumo_profile_is(const LumoModel* model, const char* id) {
    return model && model->profile && model->profile->id && id &&
           std::strcmp(model->profile->id, id) == 0;
}

bool lumo_has_host_defaults(const LumoModel* model) { return model && model->has_host_defaults; }

void lumo_restore_prompt_open(LumoModel* model) {
    // Without host defaults the prompt stays closed, so it never offers a restore that would do
    // nothing.
    if (lumo_has_host_defaults(model)) model->restore_prompt = 1;
}

void lumo_restore_prompt_close(LumoModel* model) {
    if (model) model->restore_prompt = 0;
}

void lumo_restore_defaults(LumoModel* model) {
    if (!lumo_has_host_defaults(model)) return;
    // Replaces every setting at once, bindings and paths included. The stored copy is as the host
    // gave it, so rewind and run-ahead are put in range again afterwards.
    model->settings = model->host_defaults;
    clamp_rewind(model->settings);
    model->settings.run_ahead = clamp(model->settings.run_ahead, 0, 4);
    model->restore_prompt = 0;
}

void lumo_skip_launcher_toggle(LumoModel* model) {
    if (!model) return;
    // Turning the option off takes effect at once. Turning it on only raises the prompt, and the
    // setting changes when lumo_skip_launcher_confirm runs, since from then on the user would no
    // longer see the launcher.
    if (model->settings.skip_launcher)
        model->settings.skip_launcher = 0;
    else
        model->skip_launcher_prompt = 1;
}

void lumo_skip_launcher_confirm(LumoModel* model) {
    if (!model) return;
    model->settings.skip_launcher = 1;
    model->skip_launcher_prompt = 0;
}

void lumo_skip_launcher_prompt_close(LumoModel* model) {
    if (model) model->skip_launcher_prompt = 0;
}
