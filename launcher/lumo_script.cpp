/*
 * Runs the commands of VEX_SCRIPT against the launcher, at most one per step. lumo_script_load
 * cuts the text into pieces, and each later step releases the last tapped key, counts down a wait
 * or hands the next piece to run(). Mouse, text and pad commands are queued as SDL events, while
 * others write the model or start a capture or an import directly. All progress sits in g_script,
 * so the steps must come from one thread. The end is reported when a step finds no command left,
 * or at once by "quit".
 */
#include "launcher/lumo_script.h"

#include "launcher/imgui_compat.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_platform.h"
#include "mods/snes_mod_runtime.h"
#include "platform/atomic_file.h"
#include "platform/gl_api.h"
#include "platform/sdl3_compat.h"
#include "services/text.h"

#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The entries of commands point into this object's own text, so text must stay unchanged while the
// script runs, and a copied Script would still point into the first one.
struct Script {
    char text[kLumoScriptTextBytes];
    char* commands[kLumoScriptCommands];
    int count;
    bool active;
    // Index of the next command to run, not of the one running.
    int cursor;
    int wait_frames;
    char text_buffer[256];
};
Script g_script{};

constexpr int kFakePadInstance = 42; // no real pad has it

// On a mismatch rest is left alone, which lets the tests in run() share one pointer.
bool starts(const char* text, const char* prefix, const char** rest) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(text, prefix, n) != 0) return false;
    *rest = text + n;
    return true;
}

// Leading decimal digits (an optional sign first); false when there are none.
bool parse_int(const char* text, int* value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // A long may be wider than an int, so the int range is tested apart from errno. "12abc" gives
    // 12, "abc" gives false.
    if (end == text || errno != 0 || v < -2147483647L - 1 || v > 2147483647L) return false;
    *value = static_cast<int>(v);
    return true;
}

// Commands that may run while there is no model. One that touches the model must stay out of this
// list, because run() would use the null pointer.
bool model_free_command(const char* c) {
    static const char* const kPrefixes[] = {"size:", "click:", "key:", "text:", "wait:", "shot:"};
    for (const char* prefix : kPrefixes)
        if (std::strncmp(c, prefix, std::strlen(prefix)) == 0) return true;
    return std::strcmp(c, "quit") == 0;
}

SdlWindow* window_of(LumoPlatform* platform) { return platform ? platform->window : nullptr; }

// An unknown name changes nothing and prints nothing.
void set_view(LumoModel* model, const char* name) {
    static const struct {
        const char* name;
        int32_t view;
    } kViews[] = {{"dashboard", kLumoViewDashboard}, {"settings", kLumoViewSettings},
                  {"controller", kLumoViewControllers}, {"assist_tools", kLumoViewAssist},
                  {"credits", kLumoViewCredits},     {"mods", kLumoViewMods},
                  {"netplay_mode", kLumoViewNetplayMode}, {"netplay", kLumoViewLobbyBrowser},
                  {"lobby", kLumoViewLobbyRoom},     {"sign_in", kLumoViewSignIn}};
    for (const auto& v : kViews) {
        if (std::strcmp(name, v.name) != 0) continue;
        if (v.view == kLumoViewLobbyBrowser) model->lobby_list_requested = 0;
        lumo_set_view(model, v.view);
        return;
    }
}

void resource_import(LumoModel* model, const char* args) {
    // The first colon ends the name, so the path may hold colons itself: "music:C:/a.zip" gives
    // "music" and "C:/a.zip". Names of 96 bytes or more are refused, as name needs room for its
    // terminator.
    const char* colon = std::strchr(args, ':');
    if (!colon || colon - args >= 96) return;
    const ModProvider* mods = model->host.mods;
    if (!mods || !mods->provider_feature_get) return;
    ModFeatureInfo feature{};
    // The import goes to the feature at mods_selected_feature, so a script sends "mod-select:"
    // first.
    if (!mods->provider_feature_get(mods->context, model->mods_selected_feature, &feature)) return;
    char name[96];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(colon - args), args);
    lumo_job_start_import(model, feature.package_id, feature.feature_id, name, colon + 1);
}

// SDL2's text event holds 31 bytes: longer text goes as several, cut between characters.
void push_text(LumoPlatform* platform, const char* text) {
    text_copy_utf8(g_script.text_buffer, sizeof g_script.text_buffer, text);
    const char* at = g_script.text_buffer;
    // With 31 bytes to an event, 40 plain letters go out as one piece of 31 and one of 9, in
    // order.
    while (*at) {
        const size_t n = text_utf8_fit(at, kSdlTextEventBytes);
        char piece[kSdlTextEventBytes + 1];
        std::memcpy(piece, at, n);
        piece[n] = 0;
        sdl3_push_text(window_of(platform), piece);
        at += n;
    }
}

// SDL's button numbers: 1 left, 3 right.
void click(LumoPlatform* platform, const char* args, int button) {
    float x = 0, y = 0;
    if (std::sscanf(args, "%f,%f", &x, &y) != 2) return;
    SdlWindow* window = window_of(platform);
    // The pointer is moved before the press so that the press falls on what lies at x, y. Press
    // and release are queued in the same step.
    sdl3_warp_mouse(window, x, y);
    sdl3_push_mouse_motion(window, x, y);
    sdl3_push_mouse_button(window, x, y, button, true, 1);
    sdl3_push_mouse_button(window, x, y, button, false, 1);
}

void press_key(LumoPlatform* platform, const char* name) {
    // 27 is SDL's key code for Escape. Other names go through the lookup, where 0 means unknown.
    const uint32_t key = std::strcmp(name, "escape") == 0 ? 27u : sdl3_key_from_name(name);
    if (!key) {
        std::fprintf(stderr, "[dbg] unknown key: %s\n", name);
        return;
    }
    lumo_inject_key(platform, key);
}

// One command, the cursor already past it; true for "quit".
bool run(LumoPlatform* platform, LumoModel* model, const char* c) {
    const char* a = nullptr;
    int n = 0, m = 0;
    // Prefixes are matched from the first character and include their colon, so "rclick:" is not
    // taken for "click:" and the order of these tests does not matter.
    if (starts(c, "view:", &a)) {
        set_view(model, a);
    } else if (starts(c, "mod-select:", &a)) {
        if (parse_int(a, &n)) model->mods_selected_feature = n;
    } else if (starts(c, "resource-import:", &a)) {
        resource_import(model, a);
    } else if (std::strcmp(c, "wait-ready") == 0) {
        // The cursor is already past this command, so stepping it back makes the next step ask
        // again until the job is done.
        if (model->job_busy) --g_script.cursor;
    } else if (starts(c, "player:", &a)) {
        // Limited to 0..7: "player:9" selects 7.
        if (parse_int(a, &n)) model->selected_player = n < 0 ? 0 : n > 7 ? 7 : n;
    } else if (starts(c, "capbtn:", &a)) {
        if (parse_int(a, &n)) lumo_capture_begin_button(model, n);
    } else if (starts(c, "cappad:", &a)) {
        if (parse_int(a, &n)) lumo_capture_begin_button_pad(model, n);
    } else if (starts(c, "padbutton:", &a)) {
        if (parse_int(a, &n) && n >= 0 && n <= 31) {
            sdl3_push_gamepad_button(kFakePadInstance, n, true);
            sdl3_push_gamepad_button(kFakePadInstance, n, false);
        }
    } else if (starts(c, "padaxis:", &a)) {
        // Unlike a button, an axis gets no return to rest; "padaxis:0,0" has to follow for that.
        if (std::sscanf(a, "%d,%d", &n, &m) == 2 && n >= 0 && n <= 5 && m >= -32768 && m <= 32767)
            sdl3_push_gamepad_axis(kFakePadInstance, n, m);
    } else if (starts(c, "caphk:", &a)) {
        if (parse_int(a, &n)) lumo_capture_begin_hotkey(model, n);
    } else if (starts(c, "capassist:", &a)) {
        if (std::sscanf(a, "%d,%d", &n, &m) == 2) lumo_capture_begin_assist(model, n, m != 0);
    } else if (starts(c, "size:", &a)) {
        // The window test comes last and also covers a null platform, which the next lines would
        // dereference.
        if (std::sscanf(a, "%dx%d", &n, &m) == 2 && n > 0 && m > 0 && window_of(platform)) {
            sdl3_set_window_size(platform->window, n, m);
            lumo_platform_update_scale(platform);
        }
    } else if (starts(c, "click:", &a)) {
        click(platform, a, 1);
    } else if (starts(c, "rclick:", &a)) {
        click(platform, a, 3);
    } else if (starts(c, "key:", &a)) {
        press_key(platform, a);
    } else if (starts(c, "text:", &a)) {
        push_text(platform, a);
    } else if (starts(c, "wait:", &a)) {
        // After "wait:3" three steps pass idle and the fourth runs the next command. Zero or a
        // negative number does not wait.
        if (parse_int(a, &n)) g_script.wait_frames = n;
    } else if (starts(c, "shot:", &a)) {
        // Without a platform the size is 0, which the screenshot refuses with its failure line.
        // The script goes on either way.
        lumo_script_screenshot(a, platform ? platform->pixel_width : 0,
                               platform ? platform->pixel_height : 0);
    } else if (std::strcmp(c, "quit") == 0) {
        return true;
    } else {
        // An unknown command is reported and passed over; it does not end the script.
        std::fprintf(stderr, "[dbg] unknown command: %s\n", c);
    }
    return false;
}

// Gathers the encoder's output in memory, so the file is written in one go once encoding has
// succeeded.
void append_png(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

void lumo_script_load() {
    const char* value = std::getenv("VEX_SCRIPT");
    if (!value || !*value) return;
    std::snprintf(g_script.text, sizeof g_script.text, "%s", value);
    // cursor and wait_frames are not reset, so a second load keeps the place reached;
    // lumo_script_forget starts over.
    g_script.count = 0;
    char* save = nullptr;
    // strtok_r writes terminators into text and skips empty pieces, so ";;" adds no command.
    // Commands past the limit are dropped.
    for (char* piece = strtok_r(g_script.text, ";", &save);
         piece && g_script.count < kLumoScriptCommands; piece = strtok_r(nullptr, ";", &save)) {
        // Leading spaces go, but trailing ones stay because they may belong to a "text:" argument.
        while (*piece == ' ')
            ++piece;
        if (*piece) g_script.commands[g_script.count++] = piece;
    }
    g_script.active = g_script.count > 0;
    if (g_script.active) std::fprintf(stderr, "[dbg] script: %d commands\n", g_script.count);
}

void lumo_script_forget() { g_script = Script{}; }

bool lumo_script_run_command(LumoPlatform* platform, LumoModel* model) {
    // A key tapped on the last step has now been seen down for a frame.
    lumo_imgui_release_tapped_key();
    // While an exit is pending nothing is consumed, so the remaining commands are still there for
    // the next launcher run.
    if (!g_script.active || (model && model->exit_request != 0)) return false;
    if (g_script.wait_frames >= 1) {
        --g_script.wait_frames;
        return false;
    }
    // Reached one step after the last command, which gives that command a frame to take effect.
    // Further steps answer true again.
    if (g_script.cursor >= g_script.count) return true;
    const char* command = g_script.commands[g_script.cursor];
    // The cursor stays put, so the command is held back until a step brings a model.
    if (!model && !model_free_command(command)) return false;
    // Moved before run(), because "wait-ready" steps it back.
    ++g_script.cursor;
    return run(platform, model, command);
}

bool lumo_script_step(LumoPlatform* platform, LumoModel* model) {
    const bool ended = lumo_script_run_command(platform, model);
    if (ended && model) model->exit_request = kLumoExitQuit;
    return ended;
}

bool lumo_script_step_no_model(LumoPlatform* platform) {
    return lumo_script_run_command(platform, nullptr);
}

bool lumo_script_screenshot(const char* path, int width, int height) {
    if (width <= 0 || height <= 0 || !path || !g_gl.ReadPixels) {
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path ? path : "");
        return false;
    }
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> rgba(row * static_cast<size_t>(height));
    // Rows then follow each other without padding, as the row arithmetic below expects.
    g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g_gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // RGB, top row first (GL reads bottom up).
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3 * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // With a height of 3, output row 0 comes from GL row 2. The fourth byte of a pixel, alpha,
        // is dropped.
        const uint8_t* from = rgba.data() + row * static_cast<size_t>(height - 1 - y);
        uint8_t* to = rgb.data() + static_cast<size_t>(width) * 3 * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            to[x * 3] = from[x * 4];
            to[x * 3 + 1] = from[x * 4 + 1];
            to[x * 3 + 2] = from[x * 4 + 2];
        }
    }
    std::vector<uint8_t> png;
    const bool ok = stbi_write_png_to_func(append_png, &png, width, height, 3, rgb.data(),
                                           width * 3) != 0 &&
                    atomic_file_write(path, png.data(), png.size());
    if (ok)
        std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    else
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
    return ok;
}

void lumo_inject_key(LumoPlatform* platform, uint32_t key) {
    lumo_imgui_tap_key(window_of(platform), key);
}
