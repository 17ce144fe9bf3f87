/*
 * Runs a recompiled title as a desktop program, from its descriptor and command line to the exit
 * code. korvath_desktop_main records the title, settles the working folder and settings, obtains a
 * ROM through the launcher or the selector, checks it against the title's identity, then starts
 * SDL, the machine, window, audio and saved data before entering the frame loop. The helpers pass
 * results along through g_title, g_host, g_config and g_output, so the order of the start-up calls
 * matters. shut_down writes settings and saves first, then releases audio, renderer and window,
 * and turns the reason for leaving into the process result.
 */
#include "host/desktop_main.h"

#include "coprocessors/firmware.h"
#include "coprocessors/msu1.h"
#include "host/audio_output.h"
#include "host/config.h"
#include "host/config_write.h"
#include "host/entry.h"
#include "host/fatal_error.h"
#include "host/frame_loop.h"
#include "host/input.h"
#include "host/launcher_bridge.h"
#include "host/output_gl.h"
#include "host/output_sdl.h"
#include "host/overlay_selftest.h"
#include "host/picture_geometry.h"
#include "host/post_mortem.h"
#include "host/rebuild.h"
#include "host/present.h"
#include "host/renderer_choice.h"
#include "host/script.h"
#include "launcher/lumo_window.h"
#include "mods/snes_mod_runtime.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/sdl3_compat.h"
#include "runtime/apu_sync.h"
#include "runtime/frame.h"
#include "runtime/host_link.h"
#include "runtime/save_ram.h"
#include "runtime/state_file.h"
#include "services/cmdline.h"
#include "services/coverage.h"
#include "services/crash_report.h"
#include "services/debug_dump.h"
#include "services/keybinds.h"
#include "services/rewind.h"
#include "services/runahead.h"
#include "services/text.h"
#include "services/text_heap.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Null until host_take_title runs; host_env, host_window_unit and the identity helpers test for
// that, so they can be called earlier.
const TitleDescriptor* g_title = nullptr;
// Shared state of the run. Code that fills rom_path uses text_appendf, which adds to what is
// there, so the buffer has to be empty at that point.
HostRun g_host;
// Set by open_window and null again once shut_down has destroyed the window.
SdlWindow* g_window = nullptr;

namespace {

// Used by host_take_title when the descriptor's guest_hz is zero or negative.
constexpr double kDefaultGuestHz = 60.098811862;
constexpr const char* kDefaultRomHelp =
    "Headered (.smc) and headerless (.sfc) copies of the right dump both work; renaming a file "
    "does not change which dump it is.";

// Treats a null pointer and an empty string alike, so an optional descriptor field may be left out
// either way.
bool named(const char* text) { return text && *text; }

// Exact, case-sensitive comparison; an unset variable never matches.
bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

// Tests by really opening the file, so one that exists but may not be read counts as absent.
bool can_open(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// Returns 0 to 15, or -1 for a character that is no hexadecimal digit, which parse_hex turns into
// a failure.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly `digits` hexadecimal digits into bytes (big-endian order).
bool parse_hex(const char* text, size_t digits, u8* out) {
    // The exact length test comes first because the loop reads characters in pairs; with an even
    // digit count, text[i + 1] then stays inside the string.
    if (!text || std::strlen(text) != digits) return false;
    for (size_t i = 0; i < digits; i += 2) {
        const int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // Two digits make one byte: "a7" gives 10 * 16 + 7 = 167. On a bad digit further on, the
        // bytes stored so far remain in out, so callers must not use it after false.
        out[i / 2] = static_cast<u8>(hi * 16 + lo);
    }
    return true;
}

// Automation runs have no one to answer a dialog: every open-file dialog is cancelled and
// every warning only logged.
bool no_open_dialog(const OpenFileRequest*, char*, size_t) { return false; }
void logged_warning(const char* caption, const char* message) {
    std::fprintf(stderr, "[Launcher] %s: %s\n", caption, message);
}
const PlatformDialogs kUnattendedDialogs = {no_open_dialog, logged_warning, nullptr};

bool write_default_config(const char* path) {
    const char* text = host_default_config_text();
    return atomic_file_write(path, text, std::strlen(text));
}

// Without --config: the executable's folder, else a config.ini in the working folder or up
// to two folders above it; a missing config.ini is written with the default text.
void anchor_config_folder(const char* program) {
    // Later code opens config.ini, saves and other files by relative path, so the working folder
    // settled here decides where they are found. This has to happen before load_settings.
    const bool anchored = exe_dir_anchor_cwd();
    if (!anchored) {
        char folder[kHostPathCapacity];
        if (getcwd(folder, sizeof folder)) {
            // Tries the working folder, its parent and its grandparent. From /a/b/c/d it looks in
            // d, c and b, then gives up. The working folder changes only when the file was found
            // above the starting point.
            for (int up = 0; up <= 2; ++up) {
                const std::string candidate = std::string(folder) + "/config.ini";
                if (can_open(candidate.c_str())) {
                    if (up > 0) {
                        std::printf("Found config.ini in %s\n", folder);
                        if (chdir(folder) != 0)
                            std::fprintf(stderr, "Warning: could not chdir to %s\n", folder);
                    }
                    break;
                }
                char* cut = std::strrchr(folder, '/');
                // Both slash kinds may occur in the path, so the cut is made at whichever comes
                // last.
                if (char* back = std::strrchr(folder, '\\'); back && (!cut || back > cut))
                    cut = back;
                // Stops when no separator is left or the only one is the leading slash, because
                // cutting there would leave an empty folder name.
                if (!cut || cut == folder) break;
                *cut = '\0';
            }
        }
    }
    if (!can_open("config.ini")) {
        if (write_default_config("config.ini")) {
            std::printf("[config.ini] Generated config.ini in the anchored directory\n");
        } else {
            // The working folder could not be written, so the folder part of the program path is
            // tried. A program name without a slash gives length 0 and goes straight to the
            // warning.
            const char* slash = std::strrchr(program, '/');
            const size_t folder_length = slash ? static_cast<size_t>(slash - program) : 0;
            // The 12 covers the 11 characters of "/config.ini" and the terminator.
            if (folder_length > 0 && folder_length + 12 < kHostPathCapacity) {
                const std::string folder(program, folder_length);
                const std::string path = folder + "/config.ini";
                if (write_default_config(path.c_str())) {
                    std::printf("[config.ini] Generated %s\n", path.c_str());
                    // Moving to that folder lets the later relative opening of "config.ini" find
                    // the file just written. If the move fails, the run goes on with a warning.
                    if (chdir(folder.c_str()) != 0)
                        std::fprintf(stderr, "Warning: could not chdir to %s\n", folder.c_str());
                } else {
                    std::fprintf(stderr, "Warning: could not write default config.ini to %s\n",
                                 path.c_str());
                }
            } else {
                std::fprintf(stderr, "Warning: could not write default config.ini to %s\n",
                             "config.ini");
            }
        }
    }
    char cwd[kHostPathCapacity];
    breadcrumb_log("config dir anchored: %s (exe-dir anchor: %s)",
                   getcwd(cwd, sizeof cwd) ? cwd : "(unknown)", anchored ? "ok" : "declined");
}

// Applies the title's key variant, launcher key and player limit before the file is read, and the
// rewind rows and after_config hook once it has been. A null options.config is handed on as it is,
// and stands for config.ini in the working folder when a path is needed here.
void load_settings(const TitleDescriptor* t, const CommandLineOptions& options) {
    if (t->key_variant) config_use_key_variant();
    if (t->ingame_launcher) config_default_open_launcher_key();
    config_set_max_players(t->max_players);
    g_host.config_path = options.config;
    config_load(options.config);
    if (t->rewind_supported) config_enable_rewind_rows();
    if (t->after_config) t->after_config();
    host_update_volume_scale();
    const char* config_file = options.config ? options.config : "config.ini";
    // When a setting was moved to a new default during loading, the file is written back at once,
    // so the new value is on disk even if the run ends without reaching shut_down.
    if (config_volume_keys_migrated()) {
        breadcrumb_log("config: VolumeUp/VolumeDown moved from Shift+= / Shift+- to Keypad + / "
                       "Keypad - (rewriting config.ini)");
        WriteConfigFile(config_file);
    }
    if (config_deadzone_migrated()) {
        breadcrumb_log("config: GamepadDeadzone moved from the former default 10000 (30%%) to %d "
                       "(10%%) (rewriting config.ini)",
                       3277);
        WriteConfigFile(config_file);
    }
    // Changes g_config in memory after the two possible rewrites above, so neither of them stores
    // this full-screen choice. A full-screen mode already chosen by the player is kept.
    if (env_is("WAYFARER_MODE", "bigpicture") && g_config.Fullscreen == 0) {
        g_config.Fullscreen = 1;
        breadcrumb_log("Wayfarer Big Picture: full screen for this run");
    }
    breadcrumb_log("config parsed: output=%d new_renderer=%d scale=%d fullscreen=%d audio=%d "
                   "freq=%d samples=%d",
                   g_config.OutputMethod, g_config.NewRenderer, g_config.WindowScale,
                   g_config.Fullscreen, g_config.EnableAudio, g_config.AudioFreq,
                   g_config.AudioSamples);
    host_gesture_parse(&g_rewind_gesture, g_config.RewindGesture, "Select+R3", "rewind",
                       "RewindGesture");
    // The gesture is parsed just for titles that offer the launcher during play, matching the key
    // default set at the top of this method.
    if (t->ingame_launcher)
        host_gesture_parse(&g_launcher_gesture, g_config.LauncherGesture, "Select+L3", "launcher",
                           "LauncherGesture");
    coverage_set_launch_override(options.expose_coverage_mod || g_config.ExposeCoverageMod,
                                 g_config.CoverageCapture, options.coverage_capture);
}

// The title's known dumps, with its own supported dump appended when no row names it.
void build_known_dumps(const TitleDescriptor* t) {
    // Static because the row added below is built from this buffer and stays in g_host.known_dumps
    // after the method returns.
    static char own_name[160];
    // A title without a table may leave known_dumps null; the count is then taken as 0 and the
    // list starts empty.
    g_host.known_dumps.assign(t->known_dumps,
                              t->known_dumps + (t->known_dumps ? t->known_dump_count : 0));
    // The title's own dump is added only if its hash has the full 64 characters and the lookup
    // finds no row for it, which avoids a duplicate entry.
    if (t->rom_sha256 && std::strlen(t->rom_sha256) == 64 &&
        romid_find_dump_by_sha256(g_host.known_dumps.data(),
                                  static_cast<int>(g_host.known_dumps.size()), t->rom_sha256) < 0) {
        // text_appendf adds to existing text, so the buffer is emptied first. A display name "Foo"
        // with region "USA" becomes "Foo (USA)"; without a region it stays "Foo".
        own_name[0] = '\0';
        if (named(t->region))
            text_appendf(own_name, sizeof own_name, "%s (%s)", t->display_name, t->region);
        else
            text_appendf(own_name, sizeof own_name, "%s", t->display_name);
        g_host.known_dumps.push_back(
            RomKnownDump{own_name, t->rom_sha256, nullptr, t->rom_crc32, nullptr});
    }
    // Handed over after the last push_back, since growing the vector can move its rows and leave
    // an earlier data() pointer dangling.
    snes_mod_runtime_set_rom_catalog_c(g_host.known_dumps.data(),
                                       static_cast<int>(g_host.known_dumps.size()));
}

// Mods are optional: without a game id, a folder path or a successful start, mods_available is not
// set, and the main routine then skips both the commit and the plugin activation.
void init_mods(const TitleDescriptor* t, const CommandLineOptions& options) {
    if (!named(t->game_id)) return;
    char root[kHostPathCapacity];
    // With --config the working folder was not anchored to the executable, so the mods folder is
    // taken relative to the working folder instead of beside the executable.
    if (options.config) {
        std::snprintf(root, sizeof root, "mods/preloaded");
    } else if (!exe_dir_file("mods/preloaded", root, sizeof root)) {
        return;
    }
    if (snes_mod_runtime_initialize_c(root, t->game_id, t->rom_sha256 ? t->rom_sha256 : "")) {
        g_host.mods_available = true;
        std::snprintf(g_host.mods_state_path, sizeof g_host.mods_state_path, "%s/state.toml", root);
    } else {
        std::fprintf(stderr, "mods: unavailable: %s\n", snes_mod_runtime_last_error_c());
    }
}

// The ROM named by rom_file_name beside the executable, else in the working folder.
bool default_rom(const TitleDescriptor* t, char* out, size_t capacity) {
    if (!named(t->rom_file_name)) return false;
    if (exe_dir_file(t->rom_file_name, out, capacity) && can_open(out)) return true;
    if (can_open(t->rom_file_name)) {
        // The failed attempt beside the executable may have left a path in out, and text_appendf
        // would add to it.
        out[0] = '\0';
        text_appendf(out, capacity, "%s", t->rom_file_name);
        return true;
    }
    return false;
}

// What the main routine does next: ChooseRom sends it through rom_select_for_title, RomChosen
// means g_host.rom_path is already filled, and Return ends the program with the exit code that was
// set.
enum class LauncherStep { ChooseRom, RomChosen, Return };

// Runs the launcher unless the run skips it; says whether the host still chooses the ROM.
LauncherStep run_launcher(const CommandLineOptions& options, const char* default_path,
                          int* exit_code) {
    // Any non-empty value skips the launcher, even "0". This test, the unattended one and the
    // no-launcher option come before options.launcher, so they win when both are given.
    const char* no_launcher = std::getenv("KORVATH_NO_LAUNCHER");
    if (g_host.unattended || options.no_launcher || (no_launcher && *no_launcher))
        return LauncherStep::ChooseRom;
    char cached[kHostPathCapacity] = "";
    const bool have_cached = rom_cfg_read(cached, sizeof cached);
    const char* initial = nullptr;
    // An explicit request for the launcher opens it even when a ROM was named; that ROM is merely
    // the first choice offered, ahead of the default file and the remembered one.
    if (options.launcher) {
        initial = options.rom    ? options.rom
                  : default_path ? default_path
                  : have_cached  ? cached
                                 : nullptr;
    } else {
        // Without that request, a ROM on the command line goes to the selector directly and the
        // window is not shown.
        if (options.rom) return LauncherStep::ChooseRom;
        // The remembered path must still open. If the file was moved or deleted, the launcher
        // appears despite SkipLauncher, so the player can pick another.
        if (g_config.SkipLauncher && have_cached && can_open(cached)) {
            text_appendf(g_host.rom_path, sizeof g_host.rom_path, "%s", cached);
            breadcrumb_log("launcher skipped (SkipLauncher=1, cached rom)");
            return LauncherStep::RomChosen;
        }
        initial = default_path ? default_path : have_cached ? cached : nullptr;
    }
    breadcrumb_log("launcher: opening GUI");
    char chosen[kHostPathCapacity] = "";
    const LumoAction action = host_launcher_at_start(initial, chosen, sizeof chosen);
    breadcrumb_log("launcher: action=%d rom=%s", action, chosen[0] ? chosen : "(none)");
    switch (action) {
    case kLumoQuit:
        breadcrumb_log("exit: player quit from the launcher");
        *exit_code = 0;
        return LauncherStep::Return;
    case kLumoRebuild: {
        char relaunch[kHostPathCapacity];
        // Never returns: the rebuild step replaces this process.
        rebuild_relaunch(chosen, lumo_take_relaunch_path(relaunch, sizeof relaunch) ? relaunch
                                                                                  : nullptr);
    }
    case kLumoPlay:
        if (chosen[0]) {
            // Remembers the choice, so that rom_cfg_read can offer it, or SkipLauncher use it, on
            // a later start.
            rom_cfg_write(chosen);
            text_appendf(g_host.rom_path, sizeof g_host.rom_path, "%s", chosen);
            return LauncherStep::RomChosen;
        }
        // Play without a path ends the run with code 1. Returning ChooseRom here would bring up a
        // second chooser after the player had already left the launcher.
        std::fprintf(stderr,
                     "launcher: LAUNCH returned without a ROM path%s; refusing to fall "
                     "back to a file picker\n",
                     "");
        *exit_code = 1;
        return LauncherStep::Return;
    default: return LauncherStep::ChooseRom;
    }
}

// Gives the short reason for the title bar of the error box; the long explanation is put together
// in verify_rom. Verdicts without a case of their own share the general wording.
const char* refusal_caption(int verdict) {
    switch (verdict) {
    case ROM_VERDICT_WRONG_DUMP: return "Wrong ROM";
    case ROM_VERDICT_ARCHIVE: return "Archive, not a ROM";
    case ROM_VERDICT_UNREADABLE: return "ROM unreadable";
    default: return "ROM not recognized";
    }
}

// The ROM check against the title's identity; false after the refusal was reported.
bool verify_rom(const TitleDescriptor* t, const char* rom_help) {
    RomIdentity identity{};
    char message[1536] = "";
    // Needs a title with a valid identity: t->rom_sha256 is searched for in the message below and
    // must not be null. The main routine calls this only when identity_valid is set, which
    // guarantees it.
    const RomVerdict verdict = romid_classify_file(
        g_host.rom_path, g_host.known_dumps.data(), static_cast<int>(g_host.known_dumps.size()),
        t->rom_sha256, t->display_name, rom_help, &identity, message, sizeof message);
    if (verdict == ROM_VERDICT_ACCEPTED || env_is("KORVATH_ALLOW_UNVERIFIED_ROM", "1")) return true;
    char text[3072] = "";
    text_appendf(text, sizeof text, "%s\n\nYour file: %s", message, g_host.rom_path);
    // Each hash is added only if the classifier's message does not already contain it, so the
    // player sees it once. An empty computed hash is left out.
    if (identity.sha256_hex[0] && !std::strstr(message, identity.sha256_hex))
        text_appendf(text, sizeof text, "\nIts SHA-256: %s", identity.sha256_hex);
    if (!std::strstr(message, t->rom_sha256))
        text_appendf(text, sizeof text, "\nNeeded SHA-256: %s", t->rom_sha256);
    text_appendf(text, sizeof text, "%s",
                 "\n\nThe ROM is checked by its SHA-256 hash, computed over the game data (a "
                 "512-byte copier header is ignored), so only that exact dump works and renaming "
                 "a file does not change it.\n\nSelect the correct ROM in Wayfarer (or in this "
                 "game's launcher) and press Play again.");
    std::fprintf(stderr, "[Launcher] ROM refused: '%s'\n%s\n", g_host.rom_path, text);
    breadcrumb_log("exit: ROM refused (not the dump this build needs): %s", g_host.rom_path);
    // An unattended run has nobody to close the box, which would hold it up; there the text on
    // stderr and the breadcrumb have to do.
    if (!g_host.unattended) {
        char caption[256];
        std::snprintf(caption, sizeof caption, "%s - %s",
                      named(t->display_name) ? t->display_name : "Game", refusal_caption(verdict));
        sdl3_show_error_box(caption, text, nullptr);
    }
    return false;
}

void check_debug_port() {
    const char* port = std::getenv("KORVATH_DEBUG_PORT");
    if (!port || !*port) return;
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts decimal, hexadecimal and octal text, so 0x1F90 reads as 8080. The test below
    // also refuses trailing characters, as in "8080x", and values outside 1 to 65535.
    const long value = std::strtol(port, &end, 0);
    if (errno != 0 || end == port || *end != '\0' || value < 1 || value > 65535)
        std::fprintf(stderr, "[main] Ignoring invalid KORVATH_DEBUG_PORT='%s'\n", port);
}

// A power of two has a single bit set, and subtracting 1 clears it while setting those below: 2048
// & 2047 is 0, but 1536 & 1535 leaves 1024. Zero is excluded by hand because it would pass the bit
// test.
bool power_of_two(unsigned n) { return n != 0 && (n & (n - 1)) == 0; }

// Replaces unusable settings and derives the geometry and window flags that choose_window_size,
// create_window and open_audio read later, so it must run before them.
void normalise_settings(const TitleDescriptor* t) {
    host_pad_slots_reset();
    const int picture_width = t->picture_width >= 1 ? t->picture_width : 256;
    // The extra width is split evenly over both sides of the 256-pixel picture: a width of 352
    // gives a margin of 48. A widescreen title whose width is 256 gets margin 0 and counts as not
    // widescreen.
    g_geometry.margin = t->widescreen ? (picture_width - 256) / 2 : 0;
    g_geometry.widescreen = g_geometry.margin != 0;
    // Packs two settings into one number: with both at 1 the result is 8 + 1 = 9.
    g_geometry.render_flags = g_config.NoSpriteLimits * 8u + g_config.NewRenderer;
    g_host.window_flags = kSdlWindowResizable;
    if (g_config.Fullscreen == 1 || g_config.Fullscreen == 2)
        g_host.window_flags |= kSdlWindowFullscreen;
    // Zero means not set and becomes 2; large values are capped, so 25 becomes 10.
    g_host.window_scale = g_config.WindowScale == 0   ? 2
                          : g_config.WindowScale > 10 ? 10
                                                      : g_config.WindowScale;
    // Values out of range are replaced by the default, not moved to the nearest limit: 96000
    // becomes 44100, not 48000.
    if (g_config.AudioFreq < 11025 || g_config.AudioFreq > 48000) g_config.AudioFreq = 44100;
    if (g_config.AudioChannels < 1 || g_config.AudioChannels > 2) g_config.AudioChannels = 2;
    if (!power_of_two(g_config.AudioSamples)) g_config.AudioSamples = 2048;
}

bool init_sdl() {
    // The hint and the main-ready call come before sdl3_init because SDL takes them into account
    // while it starts.
    sdl3_set_hint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", g_config.BackgroundInput ? "1" : "0");
    sdl3_set_main_ready();
    if (!sdl3_init(kSdlInitAudio | kSdlInitVideo | kSdlInitGamepad)) {
        breadcrumb_log("SDL_Init FAILED: %s", sdl3_error());
        std::printf("Failed to init SDL: %s\n", sdl3_error());
        return false;
    }
    SdlFacts facts;
    sdl3_facts(&facts);
    breadcrumb_log("SDL init ok: video=%s audio=%s", facts.video_driver, facts.audio_driver);
    return true;
}

void choose_window_size() {
    // A configured size counts only if both sides are given; with one of them 0, the size comes
    // from the scale. For a 256-pixel picture without title hooks, scale 2 gives 2 * 320 by 2 *
    // 240, or 640 by 480.
    if (g_config.WindowWidth != 0 && g_config.WindowHeight != 0) {
        g_host.window_width = g_config.WindowWidth;
        g_host.window_height = g_config.WindowHeight;
        return;
    }
    int unit_w = 0, unit_h = 0;
    host_window_unit(&unit_w, &unit_h);
    g_host.window_width = g_host.window_scale * unit_w;
    g_host.window_height = g_host.window_scale * unit_h;
}

// Must run before open_window: SDL needs the OpenGL flag when the window is created, and g_output
// must be filled before its init is called.
void install_backend() {
    if (g_config.OutputMethod == 2) {
        g_host.window_flags |= kSdlWindowOpenGl;
        output_gl_set_vsync_mode(host_vsync_mode());
        output_gl_install(&g_output);
    } else {
        g_output = g_output_sdl;
    }
}

// Setting, window flag and output table change together. If one stayed behind, open_window could
// create an OpenGL window for the SDL renderer or try the fallback again.
void use_sdl_renderer() {
    g_config.OutputMethod = 0;
    g_host.window_flags &= ~kSdlWindowOpenGl;
    g_output = g_output_sdl;
}

SdlWindow* create_window() {
    SdlWindow* window = sdl3_create_window(g_host.window_caption, g_host.window_width,
                                           g_host.window_height, g_host.window_flags);
    if (window) sdl3_set_window_hit_test(window, host_window_hit_test);
    return window;
}

// The window and the back end, falling back from OpenGL to the SDL renderer.
bool open_window() {
    g_window = create_window();
    // First fallback: the window itself could not be created with the OpenGL flag, so it is tried
    // once more without it. A failure with another output method is final.
    if (!g_window && g_config.OutputMethod == 2) {
        use_sdl_renderer();
        g_window = create_window();
    }
    if (!g_window) {
        breadcrumb_log("SDL_CreateWindow FAILED: %s", sdl3_error());
        std::printf("Failed to create window: %s\n", sdl3_error());
        return false;
    }
    breadcrumb_log("window created: %dx%d flags=0x%x", g_host.window_width, g_host.window_height,
                   static_cast<unsigned>(g_host.window_flags));
    // Second fallback: the window exists but OpenGL did not start in it. The window is destroyed
    // and created anew, since the OpenGL flag belongs to its creation. If the first fallback was
    // already used, OutputMethod is 0 and this failure ends the attempt.
    if (!g_output.init(g_window)) {
        if (g_config.OutputMethod != 2) {
            breadcrumb_log("renderer init FAILED (output_method=%d)", g_config.OutputMethod);
            return false;
        }
        breadcrumb_log("desktop GL unavailable; native SDL presentation");
        sdl3_destroy_window(g_window);
        use_sdl_renderer();
        g_window = create_window();
        if (!g_window || !g_output.init(g_window)) return false;
    }
    breadcrumb_log("renderer initialized: %s", g_config.OutputMethod == 2   ? "opengl"
                                               : g_config.OutputMethod == 1 ? "sdl-software"
                                                                            : "sdl");
    return true;
}

bool open_audio() {
    // Sound switched off counts as success, so the run goes on without a stream. False is kept for
    // a device that was wanted but could not be opened.
    if (!g_config.EnableAudio) {
        breadcrumb_log("audio disabled in config");
        return true;
    }
    const int devices = sdl3_audio_playback_device_count();
    breadcrumb_log("audio outputs: %d device(s)", devices);
    for (int i = 0; i < devices && i < 8; ++i) {
        const char* name = sdl3_audio_playback_device_name(i);
        breadcrumb_log("audio output[%d]: %s", i, name ? name : "(unnamed)");
    }
    g_host.audio_stream =
        sdl3_open_audio_device_stream(g_config.AudioFreq, 2, host_audio_callback, nullptr);
    g_host.audio_device = sdl3_audio_stream_device(g_host.audio_stream);
    if (g_host.audio_device == 0) {
        breadcrumb_log("audio device open FAILED: %s", sdl3_error());
        std::printf("Failed to open audio device: %s\n", sdl3_error());
        return false;
    }
    rt_set_unlock_callback(host_audio_backpressure);
    // The rate is read back from the stream, and both the runtime's output rate and the block size
    // follow from it, so the two agree with each other even if it differs from the configured one.
    const int rate = sdl3_audio_stream_frequency(g_host.audio_stream);
    rt_set_output_rate(static_cast<u32>(rate));
    g_host.frames_per_block = host_audio_frames_per_block(rate);
    host_audio_configure(g_host.audio_stream, g_host.frames_per_block);
    breadcrumb_log("audio device opened: freq=%d (want %d) ch=%d samples=%d frames_per_block=%d",
                   rate, g_config.AudioFreq, 2, g_config.AudioSamples, g_host.frames_per_block);
    return true;
}

// Needs a running machine, because rt_snapshot_size supplies the limit and the restore writes into
// it. A missing file, a folder, an oversized file and a rejected snapshot all end in the same
// logged failure, and the run continues.
void restore_resume_state(const char* path) {
    // A snapshot is never larger than the running machine's bound; a bigger file is not read.
    struct stat st;
    const bool fits = stat(path, &st) == 0 && S_ISREG(st.st_mode) &&
                      static_cast<u64>(st.st_size) <= rt_snapshot_size();
    size_t size = 0;
    char* data = fits ? text_read_file(path, &size) : nullptr;
    const bool restored =
        data && size > 0 && rt_snapshot_restore(reinterpret_cast<const u8*>(data), size);
    std::free(data);
    if (restored) {
        host_after_state_load();
        breadcrumb_log("resume state %s: %s", "loaded", path);
        // A resume state is used once: it is deleted after a successful restore, while one that
        // failed to load stays on disk.
        std::remove(path);
    } else {
        breadcrumb_log("resume state %s: %s", "FAILED to load (kept)", path);
    }
}

int shut_down(const TitleDescriptor* t, const CommandLineOptions& options, HostLoopExit reason) {
    // Saving comes first, while the machine and its subsystems are still up. The start-up
    // counterpart passes 2 instead of 1 and then calls host_after_state_load.
    if (g_config.Autosave) rt_slot_save_load(1, 0);
    if (g_settings_changed) WriteConfigFile(g_host.config_path ? g_host.config_path : "config.ini");
    rt_save_sram();
    breadcrumb_log("shutdown: settings and saves written");
    runahead_free();
    rewind_shutdown();
    host_frame_blend_destroy();
    if (t->shutdown) t->shutdown();
    // The device is paused before its stream is destroyed, and the handles are then cleared so
    // that later code does not find a stale stream.
    sdl3_pause_audio_device(g_host.audio_device);
    sdl3_destroy_audio_stream(g_host.audio_stream);
    g_host.audio_stream = nullptr;
    g_host.audio_device = 0;
    host_audio_configure(nullptr, 0);
    breadcrumb_log("shutdown: audio closed");
    // The renderer is released before its window, since it was initialised on that window;
    // sdl3_quit comes after both.
    if (g_output.destroy) g_output.destroy();
    host_geometry_shutdown();
    sdl3_destroy_window(g_window);
    g_window = nullptr;
    sdl3_quit();
    breadcrumb_log("shutdown: window closed");
    // The restart waits until settings and saves are written and SDL is closed, so the new process
    // finds finished files. Exit codes in order of precedence: 1 for a failed restart, 3 for a
    // failed script, 42 for going back to the menu, otherwise 0.
    if (host_relaunch_requested() && !host_launcher_restart(options.config)) return 1;
    if (host_script_failed()) return 3;
    return reason == kLoopBackToMenu ? 42 : 0;
}

} // namespace

// Looks for KORVATH_NAME first and then for the title's own prefix, so the shared variable wins
// when both are set. An empty value counts as unset. The result points into the environment and
// must not be freed.
const char* host_env(const char* name) {
    char key[96];
    std::snprintf(key, sizeof key, "KORVATH_%s", name);
    const char* value = std::getenv(key);
    if (named(value)) return value;
    if (!g_title || !named(g_title->env_prefix)) return nullptr;
    std::snprintf(key, sizeof key, "%s_%s", g_title->env_prefix, name);
    value = std::getenv(key);
    return named(value) ? value : nullptr;
}

// True only if both the 64-digit SHA-256 and the 8-digit CRC parse. When the CRC is the one that
// fails, sha256 has already been filled, so go by the return value. CRC text "1234abcd" becomes
// 0x1234abcd.
bool host_parse_title_identity(u8 sha256[32], u32* crc32) {
    u8 crc[4];
    if (!g_title || !parse_hex(g_title->rom_sha256, 64, sha256) ||
        !parse_hex(g_title->rom_crc32, 8, crc))
        return false;
    *crc32 = static_cast<u32>(crc[0]) << 24 | static_cast<u32>(crc[1]) << 16 |
             static_cast<u32>(crc[2]) << 8 | crc[3];
    return true;
}

bool host_identity_is_supported(const RomKnownDump* row) {
    if (!g_title || !row) return false;
    // A full-length SHA-256 in the descriptor decides alone: a row that does not match is refused
    // without a look at the SHA-1 list. That list serves titles without such a hash.
    if (g_title->rom_sha256 && std::strlen(g_title->rom_sha256) == 64)
        return named(row->sha256) && text_equal_nocase(row->sha256, g_title->rom_sha256);
    for (int i = 0; g_title->accepted_sha1 && i < g_title->accepted_sha1_count; ++i)
        if (named(row->sha1) && text_equal_nocase(row->sha1, g_title->accepted_sha1[i]))
            return true;
    return false;
}

const char* host_rom_help() {
    return g_title && named(g_title->rom_help) ? g_title->rom_help : kDefaultRomHelp;
}

// A name that already exists counts as success, so this can be called on each start. Parent
// folders are not created.
bool host_mkdir(const char* path) { return mkdir(path, 0777) == 0 || errno == EEXIST; }

// The format must hold exactly one conversion that stores an int. As with fscanf, 1 means a value
// was stored; 0 or EOF leaves the target as it was.
int host_read_int_file(std::FILE* file, const char* format, int* value) {
    return std::fscanf(file, format, value);
}

// Base 0 accepts 0x and octal forms. The fallback is returned when the variable is unset or does
// not begin with a number; trailing text is ignored, so "12abc" gives 12.
long host_env_long(const char* name, long fallback) {
    const char* v = host_env(name);
    if (!v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 0);
    return end != v ? n : fallback;
}

bool host_started_by_menu() { return env_is("KORVATH_MENU", "1"); }

bool host_unattended_run() { return g_host.unattended; }

// Size of the window at scale 1, with title hooks taking precedence. The default width is 5/4 of
// the picture width, and the added 2 rounds to the nearest pixel: 256 gives 1282 / 4 = 320.
void host_window_unit(int* width, int* height) {
    const TitleDescriptor* t = g_title;
    const int picture_width = t && t->picture_width >= 1 ? t->picture_width : 256;
    *width = t && t->window_unit_width ? t->window_unit_width(picture_width)
                                       : (5 * picture_width + 2) / 4;
    *height = t && t->window_unit_height ? t->window_unit_height() : 240;
}

// Scales 534 frames at a rate of 32040 to the given rate; adding 16020, half the divisor, rounds
// to nearest. A rate of 44100 gives 735 and 48000 gives 800.
int host_audio_frames_per_block(int rate) { return (rate * 534 + 16020) / 32040; }

// Keeps the pointer, not a copy, so the descriptor must stay valid for the whole run. It is called
// before other title-dependent code because g_title, the captions and the guest rate are set here.
void host_take_title(const TitleDescriptor* t) {
    g_title = t;
    if (named(t->window_title))
        std::snprintf(g_host.window_caption, sizeof g_host.window_caption, "%s", t->window_title);
    else
        std::snprintf(g_host.window_caption, sizeof g_host.window_caption, "%s (Recompiled)",
                      t->display_name);
    if (named(t->launcher_title))
        std::snprintf(g_host.launcher_caption, sizeof g_host.launcher_caption, "%s",
                      t->launcher_title);
    else
        std::snprintf(g_host.launcher_caption, sizeof g_host.launcher_caption, "%s — Launcher",
                      t->display_name);
    g_host.guest_hz = t->guest_hz > 0 ? t->guest_hz : kDefaultGuestHz;
    output_gl_set_viewport_hook(t->viewport);
}

int korvath_desktop_main(const TitleDescriptor* title, int argc, char** argv) {
    // Checked before anything else because the captions print display_name and the runtime is
    // later given game_info. Code 2 stands for a bad descriptor or command line, 1 for most later
    // start-up failures.
    if (!title || !title->game_info || !title->display_name) {
        std::fprintf(stderr, "korvath_desktop_main: descriptor needs display_name and game_info\n");
        return 2;
    }
    host_take_title(title);
    const TitleDescriptor* t = title;
    postmortem_install();
    // Static because the streams go on using these buffers after this function returns, up to the
    // flush at exit. With full buffering, text may appear late, on stderr as well.
    static char out_buffer[4096], err_buffer[4096];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
    host_report_set_build(t->display_name, t->version ? t->version : "dev");

    const char* program = argc > 0 && argv[0] ? argv[0] : "korvath";
    static CommandLineOptions options;
    if (!cmdline_parse(&argc, argv, &options)) return 2;
    if (options.help) {
        cmdline_print_usage(program, nullptr);
        return 0;
    }
    // cmdline_parse gets argc by address and can change it, so the leftover arguments are judged
    // with the updated count.
    if (!cmdline_reject_unknown(argc, argv, program, nullptr)) return 2;

    // Scripts, frame dumps, paused starts and the dummy video driver count as automation. This
    // must be known before the dialogs are installed and before run_launcher and verify_rom, which
    // read it.
    g_host.unattended =
        options.script || options.framedump || options.paused || env_is("SDL_VIDEODRIVER", "dummy");
    if (g_host.unattended)
        platform_dialogs_install(&kUnattendedDialogs);
    else
        host_fatal_error_show_box(g_host.window_caption);

    if (!options.config) anchor_config_folder(program);
    // The prepare run ends here, after the folder is anchored but before settings, mods or the
    // launcher are touched.
    if (options.prepare) return rebuild_prepare(t->display_name, options.rom);
    load_settings(t, options);
    build_known_dumps(t);
    init_mods(t, options);
    // A title whose hashes are absent or malformed leaves this false; the selector then gets no
    // required hash and verify_rom is skipped.
    g_host.identity_valid =
        host_parse_title_identity(g_host.identity_sha256, &g_host.identity_crc32);

    char default_path[kHostPathCapacity];
    const bool have_default = !options.rom && default_rom(t, default_path, sizeof default_path);
    int launcher_exit = 0;
    const LauncherStep step =
        run_launcher(options, have_default ? default_path : nullptr, &launcher_exit);
    if (step == LauncherStep::Return) return launcher_exit;
    const char* rom_help = host_rom_help();
    if (step == LauncherStep::ChooseRom) {
        const RomCheckContext check = {
            g_host.identity_valid ? t->rom_sha256 : nullptr, g_host.known_dumps.data(),
            static_cast<int>(g_host.known_dumps.size()), t->display_name, rom_help};
        const char* candidate = options.rom ? options.rom : have_default ? default_path : nullptr;
        // Imitates a command line for the selector: program name, then the candidate if there is
        // one, with the count set to 2 or 1 to match.
        char* select_argv[3] = {const_cast<char*>(program), const_cast<char*>(candidate), nullptr};
        if (!rom_select_for_title(candidate ? 2 : 1, select_argv, g_host.rom_path,
                                  sizeof g_host.rom_path, &check)) {
            cmdline_print_usage(program, nullptr);
            std::fprintf(stderr, "\nYou must legally own a copy of %s.\n", t->display_name);
            return 1;
        }
    }
    // Stands after the paths have joined, so a ROM from the launcher, the remembered path or the
    // command line passes the same check.
    if (g_host.identity_valid && !verify_rom(t, rom_help)) return 1;

    breadcrumb_log("rom resolved: %s", g_host.rom_path);
    // The mod plan needs the final ROM path, so it is committed here and not in init_mods. A
    // rejected plan stops the start; the plugins are activated later, once the machine exists.
    if (g_host.mods_available && !snes_mod_runtime_commit_c(g_host.rom_path)) {
        std::fprintf(stderr, "mods: plan rejected: %s\n", snes_mod_runtime_last_error_c());
        return 1;
    }
    check_debug_port();
    normalise_settings(t);
    if (!init_sdl()) return 1;
    keybinds_init();
    choose_window_size();
    host_renderer_apply(host_renderer_index());
    install_backend();

    size_t rom_size = 0;
    // Not freed in this function: the title hook and SnesInit receive pointers into this image, so
    // it is kept until the process ends.
    static char* rom_image = nullptr;
    rom_image = text_read_file(g_host.rom_path, &rom_size);
    if (!rom_image) host_fatal_error("unable to load rom");
    breadcrumb_log("rom loaded: %u bytes", static_cast<unsigned>(rom_size));
    const u8* rom = reinterpret_cast<const u8*>(rom_image);
    if (t->rom_loaded) t->rom_loaded(rom, static_cast<u32>(rom_size));
    rt_attach_game_info(t->game_info);
    // Packs and chip firmware are looked for beside the ROM being played.
    msu1_set_rom_path(g_host.rom_path);
    firmware_set_rom_path(g_host.rom_path);
    Machine* machine = SnesInit(rom, rom_size);
    breadcrumb_log("SnesInit: %s", machine ? "ok" : "FAILED");
    if (!machine) host_fatal_error("unable to load rom");
    if (g_host.mods_available) snes_mod_runtime_activate_plugins_c();
    host_frame_blend_update();
    runahead_set_frames(g_config.RunAhead);
    runahead_init_from_env();

    if (!open_window()) return 1;
    // The machine lock lives from process start; there is nothing to create here.
    if (t->spc_player_factory) {
        if (void* player = t->spc_player_factory()) {
            // The player's record begins with its function pointers; the third starts it.
            reinterpret_cast<void (**)(void*)>(player)[2](player);
            breadcrumb_log("SPC player initialized");
        }
    }
    if (!open_audio()) return 1;
    host_update_geometry();
    // The folder is made before the save RAM is loaded, so the path is there from the first start
    // on.
    host_mkdir("saves");
    rt_load_sram();
    if (host_env("KEYMAP_DUMP")) host_keymap_dump();
    host_selftest_pad_attach();
    host_gamepads_init();
    // The autosave is loaded after the save RAM, and a resume state after both, so an explicitly
    // requested state replaces what the autosave brought in.
    if (g_config.Autosave && rt_slot_save_load(2, 0)) host_after_state_load();
    if (options.resume_state) restore_resume_state(options.resume_state);
    if (options.script) host_script_load(options.script);
    if (options.framedump) framedump_begin(options.framedump);
    if (t->rewind_supported)
        rewind_configure(g_config.RewindEnabled, g_config.RewindDepth, g_config.RewindInterval);
    rt_enable_frame_mode();

    const HostLoopExit reason = host_frame_loop();
    return shut_down(t, options, reason);
}
