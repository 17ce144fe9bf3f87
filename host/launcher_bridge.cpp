/*
 * Carries settings between the host's g_config and the launcher's records, and acts on what the
 * player chose. host_prepare_launcher fills a description and a settings record and keeps a copy
 * of the settings in g_filled; after the window closes, host_export_launcher_settings compares
 * against that copy, updates g_config and writes config.ini when needed. The in-game path also
 * snapshots g_config beforehand, so it can either apply the differences to the running game or
 * record a restart in g_restart. That restart is carried out later, when host_launcher_restart is
 * called. The description holds pointers into the global g_store, so one prepared description is
 * valid at a time.
 */
#include "host/launcher_bridge.h"

#include "host/audio_output.h"
#include "host/config_write.h"
#include "host/desktop_main.h"
#include "host/entry.h"
#include "host/frame_loop.h"
#include "host/hd_mode7_feature.h"
#include "host/input.h"
#include "host/modal.h"
#include "host/output_gl.h"
#include "host/present.h"
#include "host/rebuild.h"
#include "host/renderer_choice.h"
#include "host/title_descriptor.h"
#include "host/update_check.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "mods/snes_mod_runtime.h"
#include "platform/atomic_file.h"
#include "platform/private_profile.h"
#include "platform/sdl3_compat.h"
#include "runtime/state_file.h"
#include "services/cmdline.h"
#include "services/crash_report.h"
#include "services/keybinds.h"
#include "services/rewind.h"
#include "services/romid.h"
#include "services/runahead.h"
#include "services/text.h"
#include "services/text_heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The three entries go with the count of 3 set in fill_aspects and with the range 0 to 2 that
// display_aspect is held to in both directions; change them together.
constexpr const char* kBuiltinAspects[] = {"4:3", "8:7", "1:1"};
// Counted in characters without the terminator, so buffers need one more. Filling and exporting
// both cut at this length.
constexpr int kShaderPathLimit = 511;

HostLauncherRunner g_runner = lumo_run_window;
HostRelaunchFn g_relaunch = host_relaunch;

// What the last description points to; it lives until the next one is prepared.
struct DescriptionStore {
    char subtitle[64];
    u8 sha256[32];
    // The description receives this vector's data pointer, so nothing may be added after
    // fill_known_dumps has handed it out.
    std::vector<LumoKnownDump> known_dumps;
    std::vector<const char*> renderer_names;
};
DescriptionStore g_store;

// The settings as they were handed to the launcher: a value that comes back unchanged is
// not converted again, since the conversion would not give the configured value back.
LumoSettings g_filled;

// The restart the in-game launcher asked for, carried out by the desktop main's shut-down.
struct RestartState {
    // Set by request_restart and cleared as soon as host_launcher_restart starts.
    bool requested;
    // resume_path has a meaning for the restart only while this is true.
    bool resume;
    char rom[kHostPathCapacity];
    char resume_path[kHostPathCapacity];
};
RestartState g_restart;

// Treats null and the empty string alike as no text.
bool named(const char* text) { return text && *text; }

// Null becomes the empty string, and text longer than the array is cut but still terminated.
template <size_t N> void copy_cut(char (&out)[N], const char* text) {
    std::snprintf(out, N, "%s", text ? text : "");
}

// Folds any non-zero value to 1, so 2 and -1 both give 1. This keeps equal switches byte-equal
// when same_config compares them.
int truth(int value) { return value != 0; }

// HostConfig holds the shader path by pointer; the copy points at its own text in `shader`,
// so it never dangles after the path is replaced.
void snapshot_config(HostConfig* out, std::string* shader) {
    // A raw byte copy also carries the padding between the members, which same_config's memcmp
    // looks at too.
    std::memcpy(static_cast<void*>(out), &g_config, sizeof *out);
    shader->assign(g_config.Shader ? g_config.Shader : "");
    // A null path becomes an empty one here, which same_config counts as equal. The string must
    // outlive the snapshot and stay unmodified while it is in use.
    out->Shader = shader->data();
}

// Compares the shader by its text and the rest by bytes. The pointers differ even when the paths
// are the same, so they are nulled, in local copies and after strcmp has used them, before memcmp
// runs.
bool same_config(const HostConfig& a, const HostConfig& b) {
    HostConfig x, y;
    std::memcpy(static_cast<void*>(&x), &a, sizeof x);
    std::memcpy(static_cast<void*>(&y), &b, sizeof y);
    const bool same_shader = std::strcmp(x.Shader ? x.Shader : "", y.Shader ? y.Shader : "") == 0;
    x.Shader = y.Shader = nullptr;
    return same_shader && std::memcmp(&x, &y, sizeof x) == 0;
}

// The whole file; false when it cannot be opened.
bool read_whole(const char* path, std::string* out) {
    size_t length = 0;
    // The buffer belongs to this function and is freed after the copy. On failure the caller's
    // string is left as it was.
    char* text = text_read_file(path, &length);
    if (!text) return false;
    out->assign(text, length);
    std::free(text);
    return true;
}

// Returns -1 when the seek or ftell fails. The rewind puts the position back at the start for the
// reads that follow.
long file_size(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(f);
    std::rewind(f);
    return size;
}

// Two paths hold the same bytes: sizes first, then both files block by block.  A file
// that cannot be read differs.
bool same_file_bytes(const char* a, const char* b) {
    // The owning pointers close whichever files did open on every return path.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> fa(std::fopen(a, "rb"), std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> fb(std::fopen(b, "rb"), std::fclose);
    if (!fa || !fb) return false;
    const long size = file_size(fa.get());
    if (size < 0 || size != file_size(fb.get())) return false;
    char block_a[65536], block_b[65536];
    for (;;) {
        const size_t got_a = std::fread(block_a, 1, sizeof block_a, fa.get());
        const size_t got_b = std::fread(block_b, 1, sizeof block_b, fb.get());
        if (got_a != got_b || std::memcmp(block_a, block_b, got_a) != 0) return false;
        // A short block means the end or a read error, and ferror tells them apart. A file of
        // exactly 65536 bytes takes two rounds: one full block, then a read of 0 bytes that ends
        // the loop.
        if (got_a < sizeof block_a) return !std::ferror(fa.get()) && !std::ferror(fb.get());
    }
}

void fill_known_dumps(LumoHostDesc* desc) {
    // The previous description's rows go first, since the store survives from one launcher window
    // to the next. The new rows copy the pointers to name and note, not the text, so
    // g_host.known_dumps must stay in place while the description is in use.
    g_store.known_dumps.clear();
    g_store.known_dumps.shrink_to_fit();
    for (const RomKnownDump& row : g_host.known_dumps)
        g_store.known_dumps.push_back(LumoKnownDump{row.name, row.sha256, row.sha1, row.crc32,
                                                    host_identity_is_supported(&row) ? 1 : 0,
                                                    row.note});
    // With no rows the description keeps the null pointer and zero count from its reset.
    if (g_store.known_dumps.empty()) return;
    desc->known_dumps = g_store.known_dumps.data();
    desc->known_dump_count = static_cast<int32_t>(g_store.known_dumps.size());
}

// A title's own list of names wins over the built-in three, even when aspect_choice is set as
// well. With neither, the fields stay zero from the reset.
void fill_aspects(const TitleDescriptor* t, LumoHostDesc* desc) {
    if (t->aspect_names && t->aspect_count > 0) {
        desc->aspect_names = t->aspect_names;
        desc->aspect_count = t->aspect_count;
        desc->aspect_row_title = named(t->aspect_title) ? t->aspect_title : "Aspect ratio";
        desc->aspect_row_help = t->aspect_help;
    } else if (t->aspect_choice) {
        desc->aspect_names = kBuiltinAspects;
        desc->aspect_count = 3;
        desc->aspect_row_title = "Display aspect";
        desc->aspect_row_help =
            "4:3 recreates a traditional TV. 8:7 uses square pixels. 1:1 presents the native "
            "picture in a square. Also controls pixel proportions in adaptive widescreen.";
        desc->has_display_aspect_key = 1;
    }
}

void fill_renderers(LumoHostDesc* desc) {
    // The names are collected on the first call and reused afterwards. They are pointers into the
    // host's renderer list, not copies.
    if (g_store.renderer_names.empty()) {
        const RendererList& list = host_renderer_list();
        for (int i = 0; i < list.count; ++i)
            g_store.renderer_names.push_back(list.entries[i].name);
    }
    desc->renderer_names = g_store.renderer_names.data();
    desc->renderer_count = static_cast<int32_t>(g_store.renderer_names.size());
}

// A factory that is missing or returns null falls back to the shared runtime's provider.
const ModProvider* chosen_provider(const TitleDescriptor* t) {
    if (t->mod_provider_factory)
        if (const ModProvider* own = t->mod_provider_factory()) return own;
    return snes_mod_runtime_launcher_provider_c();
}

void fill_description(LumoHostDesc* desc, const char* config_path, bool in_game) {
    const TitleDescriptor* t = g_title;
    *desc = LumoHostDesc{};
    // The profile comes right after the reset and before the title's fields, so the title can
    // override what the profile set.
    host_console_profile("snes", desc);
    desc->title = t->display_name;
    // The store still holds the last description's text, and appending to it would repeat the
    // region.
    g_store.subtitle[0] = '\0';
    if (named(t->region)) {
        text_appendf(g_store.subtitle, sizeof g_store.subtitle, "(%s)", t->region);
        desc->subtitle = g_store.subtitle;
    }
    desc->save_path = in_game ? nullptr : t->save_path;
    // A title that gives 0 or a negative count is treated as having one player.
    desc->max_players = t->max_players < 1 ? 1 : t->max_players;
    u32 crc = 0;
    // The parse writes the hash into the store and the checksum into crc. When it fails, the four
    // fields below become zero or null together, so a partly parsed identity is not handed on.
    const bool valid = host_parse_title_identity(g_store.sha256, &crc);
    desc->expected_crc32 = valid ? crc : 0;
    desc->has_expected_crc32 = valid;
    desc->expected_sha256 = valid ? &g_store.sha256 : nullptr;
    desc->expected_sha256_count = valid ? 1 : 0;
    if (t->accepted_sha1 && t->accepted_sha1_count > 0) {
        desc->expected_sha1 = t->accepted_sha1;
        desc->expected_sha1_count = static_cast<uint64_t>(t->accepted_sha1_count);
    }
    desc->msu1_supported = t->msu1_supported;
    fill_known_dumps(desc);
    desc->rom_help = host_rom_help();
    desc->describe_unknown_dump = host_check_rom_callback;
    desc->has_frame_blend = desc->has_run_ahead = 1;
    desc->has_vsync_choice = desc->has_renderer_choice = 1;
    desc->has_rewind = t->rewind_supported;
    fill_aspects(t, desc);
    desc->has_shaders = t->shaders_supported;
    fill_renderers(desc);
    desc->config_path = config_path;
    desc->mods = hdmode7_provider_decorate(chosen_provider(t));
    desc->in_game = in_game;
    // The rebuild hooks are left out over a running game, as is the save path above.
    if (!in_game) rebuild_install_default_hooks(desc, desc->title);
    // Runs last so that the title can replace any field set before it.
    if (t->launcher_texts) t->launcher_texts(desc);
}

// A player's source: the configured one, else the gamepad when its switch is on.
int32_t configured_source(int player) {
    if (config_source_given(player)) return g_config.SourceP[player];
    // Reached only when the configuration gives no source. Without the gamepad switch, player
    // index 0 gets source 1 and the others get 0.
    if (g_config.EnableGamepad[player]) return 2;
    return player == 0 ? 1 : 0;
}

// Some conversions here lose detail or substitute a default, so the export compares such fields
// with g_filled before writing them back.
void fill_settings(LumoSettings* s) {
    const HostConfig& c = g_config;
    *s = LumoSettings{};
    s->output_method = c.OutputMethod;
    // A configured 0 is shown as 2. The export writes the scale only when it differs from what was
    // shown, so an untouched 0 stays 0.
    s->window_scale = c.WindowScale == 0 ? 2 : c.WindowScale;
    s->fullscreen = c.Fullscreen;
    s->ignore_aspect_ratio = c.IgnoreAspectRatio;
    s->linear_filtering = c.LinearFiltering;
    s->display_aspect = c.DisplayAspect <= 2 ? c.DisplayAspect : 0;
    if (c.Shader) std::snprintf(s->shader_path, kShaderPathLimit + 1, "%s", c.Shader);
    s->audio_enabled = c.EnableAudio;
    s->audio_rate = c.AudioFreq;
    s->volume = c.Volume;
    // Turns the raw 0 to 32767 range into a rounded percentage. For example, 8000 gives (800000 +
    // 16383) / 32767 = 24, which would convert back to 7864; this is why an unchanged percentage
    // is not exported.
    const int deadzone = (c.GamepadDeadzone * 100 + 16383) / 32767;
    for (int p = 0; p < kLumoPlayers; ++p) {
        s->input_source[p] = configured_source(p);
        // There is one configured dead zone, shown for every player; the export reads back index
        // 0.
        s->deadzone[p] = deadzone;
    }
    s->skip_launcher = c.SkipLauncher;
    s->frame_blend = truth(c.FrameBlend);
    s->run_ahead = c.RunAhead;
    // Config 1, 0 and anything else become 1, 2 and 3 here. The export reverses this with 2 to 0,
    // 3 to 2 and the rest to 1, so the config values 0, 1 and 2 survive a round trip.
    s->vsync = c.VSync == 1 ? 1 : c.VSync == 0 ? 2 : 3;
    s->renderer_index = host_renderer_index();
    if (g_title->rewind_supported) {
        s->rewind_enabled = truth(c.RewindEnabled);
        s->rewind_depth = c.RewindDepth;
        s->rewind_interval = c.RewindInterval;
    }
}

void export_players(const LumoSettings* s) {
    // The title's count is capped at 8 before it limits the loop below.
    const int players = g_title->max_players > 8 ? 8 : g_title->max_players;
    for (int n = 1; n <= kLumoPlayers; ++n) {
        // Players 1 and 2 are exported whatever the title's count is. With a count of 4, players 3
        // and 4 follow and the later ones are skipped.
        if (n > 2 && players < n) continue;
        const int32_t source = s->input_source[n - 1];
        // The source was filled from the switch when config.ini gave none, and the switch
        // stays on beside a keyboard source: only a changed source rewrites the two.
        if (source != g_filled.input_source[n - 1]) {
            // For example, a player with the switch on and no source given was shown as 2. If 2
            // comes back, this is skipped and the source stays ungiven in the configuration.
            g_config.SourceP[n - 1] = source;
            g_config.EnableGamepad[n - 1] = source == 2;
        }
        // The pin is refreshed even when the source is unchanged, and dropped when the player no
        // longer uses a gamepad.
        g_pad_pinned[n - 1] = source == 2 ? s->pad_claim[n - 1] : 0;
    }
}

void show_cursor_for_window() { sdl3_show_cursor(!g_config.Fullscreen); }

void apply_vsync() {
    // The output may provide no such function, in which case there is nothing to do.
    if (g_output.apply_vsync) g_output.apply_vsync();
}

bool player_inputs_changed(const HostConfig& before) {
    for (int p = 0; p < kConfigPlayers; ++p)
        if (before.SourceP[p] != g_config.SourceP[p] ||
            before.EnableGamepad[p] != g_config.EnableGamepad[p])
            return true;
    return false;
}

// The mod state file now against the copy taken when the launcher opened.
bool mods_state_changed(bool had, const std::string& before) {
    if (!g_host.mods_available) return false;
    std::string now;
    const bool has = read_whole(g_host.mods_state_path, &now);
    // A file that appeared or vanished counts as a change too, even if its text is empty.
    return has != had || now != before;
}

// Overwrites both variables under the general prefix and, when the title has a prefix of its own,
// under that one as well. The final argument of 1 makes setenv replace a value that is already
// there.
void clear_selftest_names() {
    const char* const names[] = {"INGAME_LAUNCHER_SELFTEST", "INGAME_LAUNCHER_SELFTEST_RESTART"};
    for (const char* name : names) {
        char key[128];
        std::snprintf(key, sizeof key, "KORVATH_%s", name);
        setenv(key, "", 1);
        if (named(g_title->env_prefix)) {
            std::snprintf(key, sizeof key, "%s_%s", g_title->env_prefix, name);
            setenv(key, "", 1);
        }
    }
}

// The first change a running game cannot take, by its label; null when there is none.
const char* restart_reason(const HostConfig& before, const char* chosen, bool mods_had,
                           const std::string& mods_before, bool* other_rom) {
    *other_rom = chosen[0] && g_host.rom_path[0] && std::strcmp(chosen, g_host.rom_path) != 0 &&
                 !same_file_bytes(chosen, g_host.rom_path);
    // Tested first because this answer also decides whether the moment can be kept: if both the
    // ROM and the audio rate changed, the ROM is reported. A different path to identical bytes is
    // not another ROM, and neither is an empty choice.
    if (*other_rom) return "a different ROM";
    if (before.EnableAudio != g_config.EnableAudio) return "audio output";
    if (before.OutputMethod != g_config.OutputMethod ||
        std::strcmp(before.Renderer, g_config.Renderer) != 0)
        return "the renderer";
    if (before.AudioFreq != g_config.AudioFreq) return "the audio rate";
    if (mods_state_changed(mods_had, mods_before)) return "the mods";
    // Comes after the real changes, so a real one is reported in preference to the self-test.
    if (host_env("INGAME_LAUNCHER_SELFTEST_RESTART")) {
        clear_selftest_names();
        return "the self-test";
    }
    return nullptr;
}

void apply_live(const HostConfig& before) {
    host_apply_launcher_settings(&before);
    breadcrumb_log("in-game launcher CLOSED - settings applied, guest resuming");
}

// Records the wish and stops the loop; the new process is started later by host_launcher_restart.
// The reason is a string literal, so the caller may keep the pointer after this returns.
void request_restart(bool* running, const char** reason, const char* label, const char* suffix) {
    g_restart.requested = true;
    *running = false;
    *reason = "in-game launcher: restarting to apply a setting";
    breadcrumb_log("in-game launcher: %s changed, which a running game cannot take; restarting%s",
                   label, suffix);
}

// Restart with the moment kept, or without it for another ROM.
void restart_or_apply(const HostConfig& before, const char* label, bool other_rom,
                      const char* chosen, bool* running, const char** reason) {
    // An empty choice means the launcher kept the current ROM, so the running one is started
    // again.
    copy_cut(g_restart.rom, chosen[0] ? chosen : g_host.rom_path);
    g_restart.resume = false;
    // A snapshot of this machine does not belong to another ROM, so none is written.
    if (other_rom) {
        request_restart(running, reason, label, "");
        return;
    }
    char path[kHostPathCapacity];
    // The path is made absolute because it is passed on the command line of the restarted program
    // and must not depend on a working directory.
    if (path_make_absolute("saves/resume.sav", path, sizeof path)) {
        copy_cut(g_restart.resume_path, path);
        g_restart.resume = host_write_resume_state(path) != 0;
    }
    if (g_restart.resume) {
        request_restart(running, reason, label, " from this moment");
        return;
    }
    // Reached when the path could not be built or the snapshot could not be written. The game
    // keeps running instead of losing its progress, and the changes it can take are still applied.
    breadcrumb_log("in-game launcher: %s changed but the game could not be saved to restart; it "
                   "applies next time the game starts",
                   label);
    apply_live(before);
}

} // namespace

// Looks the id up without regard to case and lays the matching row over the description. It does
// not reset the record first, so fields the row does not mention keep their values.
int host_console_profile(const char* id, LumoHostDesc* d) {
    // Both Game Boys: one player, and a choice of screen model.
    constexpr auto game_boy = [](LumoHostDesc* d) {
        d->has_screen_model = 1;
        d->max_players = 1;
    };
    struct Row {
        // Unused slots are null, and the search skips them.
        const char* aliases[5];
        const char* system_name;
        const char* console_id;
        const char* media_noun;
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer.
        void (*fill)(LumoHostDesc* d);
    };
    static const Row kRows[] = {
        {{"psx", "ps1", "playstation"},
         "PLAYSTATION",
         "psx",
         "Disc",
         [](LumoHostDesc* d) {
             // The zeros are written out because the caller's record may already have these flags
             // set.
             d->aspect_mask = 0;
             d->has_supersampling = d->has_antialiasing = d->has_texture_filter = 0;
             d->has_screen_model = d->has_frame_interpolation = d->has_spu_hq = 0;
             d->has_skip_fmv = d->has_fmv_filter = d->has_scanlines = d->has_rewind = 0;
             d->has_key_bindings = 0;
             d->uses_pad_types = d->pad_types_from_profile = d->has_window_size = 1;
             d->has_renderer_choice = d->needs_bios = d->deadzone_steps = 1;
             d->has_linear_filter_row = d->has_smooth_motion = d->has_vsync_choice = 1;
         }},
        {{"snes", "sfc", "supernintendo"},
         "SUPER NINTENDO",
         nullptr,
         "ROM",
         [](LumoHostDesc* d) { d->has_key_bindings = 1; }},
        {{"gba", "gameboyadvance"},
         "GAME BOY ADVANCE",
         "gba",
         "ROM",
         [](LumoHostDesc* d) {
             d->max_players = 1;
             d->has_screen_model = d->needs_bios = 1;
         }},
        {{"n64", "nintendo64"},
         "NINTENDO 64",
         "n64",
         "ROM",
         [](LumoHostDesc* d) {
             d->has_renderer_choice = d->has_supersampling = d->has_antialiasing = 1;
         }},
        {{"nes", "famicom", "nintendoentertainmentsystem"},
         "NINTENDO ENTERTAINMENT SYSTEM",
         "nes",
         "ROM",
         [](LumoHostDesc* d) {
             d->has_integer_scaling = d->has_hd_textures = d->has_renderer_choice = 1;
         }},
        {{"genesis", "md", "megadrive", "segagenesis"},
         "SEGA GENESIS",
         "genesis",
         "ROM",
         [](LumoHostDesc* d) {
             d->uses_pad_types = d->pad_types_from_profile = d->has_key_bindings = 1;
         }},
        {{"gbc", "cgb", "gameboycolor"}, "GAME BOY COLOR", "gbc", "ROM", game_boy},
        {{"gb", "dmg", "gameboy"}, "GAME BOY", "gb", "ROM", game_boy},
        {{"nds", "ds", "nintendods"},
         "NINTENDO DS",
         "nds",
         "ROM",
         [](LumoHostDesc* d) {
             // These arrays are static because the description stores their addresses and is used
             // after this function has returned.
             static const char* const kAssists[] = {"Virtual Stylus", "Virtual Stylus Tap"};
             static const int32_t kKeys[8] = {43, 0};
             static const int32_t kButtons[8] = {109, 1};
             d->has_supersampling = d->has_antialiasing = d->needs_bios = 1;
             d->has_virtual_stylus = d->has_assist_actions = 1;
             d->assist_names = kAssists;
             d->assist_count = 2;
             d->assist_default_keys = kKeys;
             d->assist_default_buttons = kButtons;
             d->max_players = 1;
         }},
        {{"smsgg", "sms", "gg"}, "MASTER SYSTEM", nullptr, "ROM", [](LumoHostDesc*) {}},
        {{"vb", "virtualboy"}, "VIRTUAL BOY", nullptr, "ROM", [](LumoHostDesc*) {}},
    };
    if (id) {
        for (const Row& row : kRows) {
            for (const char* alias : row.aliases) {
                if (!alias || !text_equal_nocase(alias, id)) continue;
                d->system_name = row.system_name;
                d->console_id = row.console_id;
                d->media_noun = row.media_noun;
                row.fill(d);
                return 1;
            }
        }
    }
    // An unknown or null id leaves system_name and the feature flags as the caller had them.
    d->console_id = nullptr;
    d->media_noun = "ROM";
    return 0;
}

void host_prepare_launcher(LumoSettings* settings, LumoHostDesc* desc, const char* config_path,
                           bool in_game) {
    lumo_set_frame_loop(lumo_backend_run);
    fill_description(desc, config_path, in_game);
    fill_settings(settings);
    // The copy is taken once the record is complete and before the launcher can edit it. The
    // export relies on it, so every export needs a matching prepare beforehand.
    g_filled = *settings;
}

void host_export_launcher_settings(const LumoSettings* s, const char* config_path) {
    HostConfig before;
    std::string shader_before;
    // Must precede the first write to g_config, since the comparison that decides about config.ini
    // uses it. The shader text is kept separately because the configured path may be replaced
    // below.
    snapshot_config(&before, &shader_before);
    const TitleDescriptor* t = g_title;
    HostConfig& c = g_config;
    c.OutputMethod = static_cast<u8>(s->output_method);
    if (s->window_scale != g_filled.window_scale) c.WindowScale = static_cast<u8>(s->window_scale);
    c.Fullscreen = static_cast<u8>(s->fullscreen);
    c.IgnoreAspectRatio = truth(s->ignore_aspect_ratio);
    c.LinearFiltering = truth(s->linear_filtering);
    // Titles without this choice keep their configured value, whatever the record holds. A value
    // outside 0 to 2 becomes 0.
    if (t->aspect_choice)
        c.DisplayAspect = static_cast<u8>(s->display_aspect >= 0 && s->display_aspect <= 2
                                              ? s->display_aspect
                                              : 0);
    if (t->shaders_supported) {
        char shader[kShaderPathLimit + 1];
        std::snprintf(shader, sizeof shader, "%s", s->shader_path);
        // An empty path is stored as null, meaning no shader.
        text_set_owned(&c.Shader, shader[0] ? shader : nullptr);
    }
    c.EnableAudio = truth(s->audio_enabled);
    c.AudioFreq = static_cast<u16>(s->audio_rate);
    c.Volume = s->volume < 0 ? 0 : s->volume > 100 ? 100 : s->volume;
    // Follows the volume assignment so the scale is worked out from the new, clamped value.
    host_update_volume_scale();
    export_players(s);
    // A changed percentage is turned back with rounding: 25 gives (819175 + 50) / 100 = 8192.
    if (s->deadzone[0] != g_filled.deadzone[0])
        c.GamepadDeadzone = (s->deadzone[0] * 32767 + 50) / 100;
    c.SkipLauncher = truth(s->skip_launcher);
    c.FrameBlend = truth(s->frame_blend);
    c.RunAhead = s->run_ahead;
    if (t->rewind_supported) {
        c.RewindEnabled = truth(s->rewind_enabled);
        // A depth of zero or less leaves the configured depth alone; the interval is treated the
        // same way.
        if (s->rewind_depth > 0) c.RewindDepth = s->rewind_depth;
        if (s->rewind_interval > 0) c.RewindInterval = s->rewind_interval;
    }
    c.VSync = s->vsync == 2 ? 0 : s->vsync == 3 ? 2 : 1;
    if (s->renderer_index != g_filled.renderer_index) host_renderer_apply(s->renderer_index);
    // An unchanged round trip leaves config.ini byte for byte as it was.
    if (g_settings_changed || !same_config(before, c)) WriteConfigFile(config_path);
    // Bindings edited by the launcher, or by hand while the game ran, take effect now.
    config_reload_key_map(config_path);
    config_reload_gamepad_map(config_path);
}

// Expects g_config to hold the new values already and works from the differences to the snapshot.
// Most steps are skipped when their settings did not change, while vsync and the key bindings are
// refreshed on each call.
void host_apply_launcher_settings(const HostConfig* before) {
    const HostConfig& c = g_config;
    const bool fullscreen_changed = before->Fullscreen != c.Fullscreen;
    // The stored window flags are kept in step with the real window, not just the window itself.
    if (fullscreen_changed) {
        if (c.Fullscreen)
            g_host.window_flags |= kSdlWindowFullscreen;
        else
            g_host.window_flags &= ~kSdlWindowFullscreen;
        sdl3_set_window_fullscreen(g_window, c.Fullscreen != 0);
        show_cursor_for_window();
    }
    // A size counts as fixed when both width and height are given, and it then takes precedence
    // over the scale.
    const bool fixed_size = c.WindowWidth != 0 && c.WindowHeight != 0;
    if (!c.Fullscreen && !fixed_size &&
        (before->WindowScale != c.WindowScale || before->DisplayAspect != c.DisplayAspect ||
         fullscreen_changed)) {
        // The scale is capped at 10, and a configured 0 keeps the current one. The step of 0 below
        // asks for a resize without moving the scale; it is also needed on leaving fullscreen.
        if (c.WindowScale != 0) g_host.window_scale = c.WindowScale > 10 ? 10 : c.WindowScale;
        host_window_step_scale(0);
    }
    // The mode has to be set before the output is told to apply it.
    output_gl_set_vsync_mode(host_vsync_mode());
    apply_vsync();
    if (before->FrameBlend != c.FrameBlend) host_frame_blend_update();
    if (before->RunAhead != c.RunAhead) runahead_set_frames(c.RunAhead);
    if (g_title->rewind_supported &&
        (before->RewindEnabled != c.RewindEnabled || before->RewindDepth != c.RewindDepth ||
         before->RewindInterval != c.RewindInterval)) {
        // The new values are set first, then the service is shut down and started again so that it
        // comes up with them.
        rewind_configure(c.RewindEnabled, c.RewindDepth, c.RewindInterval);
        rewind_shutdown();
        rewind_init();
    }
    keybinds_init();
    if (player_inputs_changed(*before)) host_gamepads_rescan();
}

LumoAction host_launcher_at_start(const char* initial_rom, char* rom_out, size_t rom_capacity) {
    LumoSettings settings;
    LumoHostDesc desc;
    host_prepare_launcher(&settings, &desc, g_host.config_path, false);
    const LumoAction action = g_runner(g_host.launcher_caption, &settings, &desc, ".",
                                       initial_rom, rom_out, rom_capacity);
    // Settings are kept after any action except a failed window, so edits made before quitting are
    // saved too.
    if (action != kLumoWindowFailed) host_export_launcher_settings(&settings, g_host.config_path);
    return action;
}

void host_ingame_launcher(bool* running, const char** reason) {
    breadcrumb_log(
        "in-game launcher OPEN - guest frozen until RESUME (or closing the launcher window)");
    HostConfig before;
    std::string shader_before;
    // The export below overwrites g_config, so the old values needed for the restart decision and
    // the live apply must be saved now.
    snapshot_config(&before, &shader_before);
    g_loop.turbo = false;
    std::string mods_before;
    // Read before the window opens, because the launcher may change this file while it runs.
    const bool mods_had = g_host.mods_available && read_whole(g_host.mods_state_path, &mods_before);
    g_loop.browser_open = true;
    if (g_host.audio_stream) sdl3_pause_audio_device(g_host.audio_device);
    sdl3_hide_window(g_window);
    // Brackets the launcher's run together with the matching call that passes 0 once the window
    // has closed.
    lumo_set_host_sdl_active(1);

    LumoSettings settings;
    LumoHostDesc desc;
    host_prepare_launcher(&settings, &desc, g_host.config_path, true);
    // Stays empty unless the launcher writes a path, and empty is read below as an unchanged ROM.
    char chosen[kHostPathCapacity] = "";
    const LumoAction action =
        g_runner(g_host.launcher_caption, &settings, &desc, ".",
                 g_host.rom_path[0] ? g_host.rom_path : nullptr, chosen, sizeof chosen);
    lumo_set_host_sdl_active(0);
    breadcrumb_log("in-game launcher: action=%d rom=%s", action, chosen[0] ? chosen : "(unchanged)");
    if (action != kLumoWindowFailed) host_export_launcher_settings(&settings, g_host.config_path);

    sdl3_show_window(g_window);
    sdl3_raise_window(g_window);
    // Quit events still queued from the launcher's window would otherwise reach the game loop.
    sdl3_flush_quit_events();
    show_cursor_for_window();
    apply_vsync();

    // Quitting ends the run after the export, so the settings are saved but not applied live. Play
    // is the action that checks for a restart; other actions leave *running as it was.
    if (action == kLumoQuit) {
        *running = false;
        *reason = "player quit from the in-game launcher";
    } else if (action == kLumoPlay) {
        bool other_rom = false;
        const char* label = restart_reason(before, chosen, mods_had, mods_before, &other_rom);
        if (!label) {
            apply_live(before);
        } else {
            restart_or_apply(before, label, other_rom, chosen, running, reason);
        }
    }

    g_loop.browser_open = false;
    host_audio_reset();
    // A game that was paused before the launcher opened stays silent.
    if (!g_loop.paused) sdl3_resume_audio_device(g_host.audio_device);
    // Buttons still held from operating the launcher are added to the bits already suppressed, so
    // they do not act in the game.
    g_loop.suppress |= host_modal_held_bits();
    g_loop.reanchor = true;
}

int host_write_resume_state(const char* path) {
    const u64 bound = rt_snapshot_size();
    // Both 0 and the all-ones value are rejected as sizes before anything is allocated.
    if (!path || bound == 0 || bound == ~0ull) return 0;
    // The nothrow form gives null when memory runs out, so the caller gets 0 instead of an
    // exception.
    std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[bound]);
    if (!buffer) return 0;
    // The first size is the buffer's capacity; the save returns the bytes it used, and just those
    // are written. A result of 0 counts as failure.
    const u64 size = rt_snapshot_save(buffer.get(), bound);
    return size > 0 && atomic_file_write(path, buffer.get(), static_cast<size_t>(size));
}

int host_check_rom_callback(void*, const uint8_t* data, size_t length, char* text,
                            size_t capacity) {
    return romid_describe_header(data, length, text, capacity);
}

int update_option_get_check_on_start() {
    char ini[kHostPathCapacity];
    if (!update_ini_path(ini, sizeof ini)) return 1;
    return private_profile_int(ini, "Update", "CheckOnStart", 1);
}

int update_option_set_check_on_start(int on) {
    char ini[kHostPathCapacity];
    // Without a path nothing is stored and 0 is returned. Otherwise any non-zero argument is
    // written as 1.
    if (!update_ini_path(ini, sizeof ini)) return 0;
    return private_profile_write(ini, "Update", "CheckOnStart", on ? "1" : "0");
}

bool host_relaunch_requested() { return g_restart.requested; }

bool host_launcher_restart(const char* config_path) {
    // Cleared before the attempt, so a failed relaunch is not tried again.
    g_restart.requested = false;
    // Holds pointers, not copies, so config_path and g_restart must stay unchanged until the
    // relaunch call returns. With a config path and a kept moment the list has seven entries.
    std::vector<const char*> args = {"--no-launcher"};
    if (config_path) args.insert(args.end(), {"--config", config_path});
    if (g_restart.resume) args.insert(args.end(), {"--resume-state", g_restart.resume_path});
    args.insert(args.end(), {"--rom", g_restart.rom});
    if (!g_relaunch(args.data(), static_cast<int>(args.size()))) {
        breadcrumb_log("in-game launcher: restart FAILED; start the game again");
        return false;
    }
    breadcrumb_log("in-game launcher: restarted");
    return true;
}

void host_launcher_set_runner(HostLauncherRunner runner) {
    g_runner = runner ? runner : lumo_run_window;
}

void host_launcher_set_relauncher(HostRelaunchFn relaunch) {
    g_relaunch = relaunch ? relaunch : host_relaunch;
}
