/*
 * Runs the launcher from setup to its exit request: start creates the ImGui context and loads the
 * assets, frame repeats until it returns false, and finish tears things down and settles the
 * request handed back. A frame checks whether it may end, takes events, brings fonts and pads up
 * to date, draws one screen and swaps. A running mod job or background job holds back the end, so
 * a close is a flag that later frames act on. Loop carries the state of one run, while the
 * textures and the connected pads are globals that finish empties.
 */
#include "launcher/pages/lumo_frame_loop.h"

#include "launcher/imgui_compat.h"
#include "launcher/lumo_binds.h"
#include "launcher/lumo_emoji.h"
#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_fonts.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_pads.h"
#include "launcher/lumo_platform.h"
#include "launcher/lumo_script.h"
#include "launcher/lumo_theme.h"
#include "launcher/pages/lumo_capture_filters.h"
#include "launcher/pages/lumo_card_dialogs.h"
#include "launcher/pages/lumo_card_drafts.h"
#include "launcher/pages/lumo_card_manager.h"
#include "launcher/pages/lumo_cover_gallery.h"
#include "launcher/pages/lumo_footer.h"
#include "launcher/pages/lumo_main_view.h"
#include "launcher/pages/lumo_mod_job.h"
#include "launcher/pages/lumo_setup_wizard.h"
#include "platform/gl_api.h"
#include "platform/sdl3_compat.h"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

LumoLauncherTextures g_lumo_textures{};
LumoConnectedPads g_lumo_pads{};

namespace {

// SDL gamepad buttons of the d-pad: up, down, left, right.
constexpr int kDpadFirstButton = 11;

// What one run keeps between frames.
struct Loop {
    LumoPlatform* platform;
    LumoModel* model;
    const LumoTheme* theme;
    // Points at a local of lumo_backend_run and is also published as g_lumo_mod_job, so neither
    // pointer may be used after the run.
    LumoModJob* job;
    // Frames to run before a close is requested; below 1 there is no limit.
    int smoke_limit;
    int smoke_count;
    bool first_swap_done;
    // Set by the first joystick or gamepad button and not cleared during the run. Until then
    // ImGui's gamepad navigation stays off.
    bool gamepad_used;
    float font_scale; // the scale the fonts were built for; 0 before the first build
    std::string fonts[4]; // UI, Japanese, symbols, emoji
};

bool background_job_busy(const LumoModel* model) { return model->job_busy != 0; }
bool closing(const Loop& loop) {
    return loop.job->close_when_done || loop.platform->quit_requested;
}

// A request or a close ends the run between frames, but never while a job runs.
bool asked_to_leave(const Loop& loop) {
    return loop.model->exit_request != kLumoKeepRunning || loop.platform->quit_requested;
}
bool may_leave(const Loop& loop) {
    return asked_to_leave(loop) && !loop.job->busy && !background_job_busy(loop.model);
}

// A close while the mod job runs waits for it; otherwise it is the quit.
void request_close(Loop& loop) {
    if (loop.job->busy)
        loop.job->close_when_done = 1;
    else
        loop.platform->quit_requested = 1;
}

void pump_events(Loop& loop) {
    SdlEvent event;
    // Waits up to 16 ms for the first event, then drains the queue without waiting. An idle
    // launcher therefore keeps drawing without spinning, and a burst of input is taken in one
    // frame.
    bool have = sdl3_wait_event_timeout(&event, 16);
    for (; have; have = sdl3_poll_event(&event)) {
        // Must come before the capture and ImGui see the event, since the pages are laid out in
        // logical units and not in pixels.
        if (loop.platform->pixels_per_unit != 1)
            sdl3_event_divide_pointer(&event, loop.platform->pixels_per_unit);
        if (event.type == kSdlEventQuit || event.type == kSdlEventWindowClose) request_close(loop);
        // While the mod job runs, input goes to ImGui alone: no binding may change, and a button
        // press does not switch on gamepad navigation.
        if (!loop.job->busy) {
            if (event.type == kSdlEventJoystickButtonDown ||
                event.type == kSdlEventGamepadButtonDown)
                loop.gamepad_used = true;
            // A captured event stops here. Passed on to ImGui, the key being bound would also move
            // the focus or press a widget.
            if (lumo_capture_binding_event(&event) || lumo_capture_pad_binding(loop.model, &event))
                continue;
        }
        lumo_imgui_process_event(&event);
    }
}

// The PlayStation's d-pad is bound from the pad's own buttons: SDL reports no event that
// the capture could take for them on some pads.
void capture_psx_dpad(Loop& loop) {
    LumoModel* m = loop.model;
    // While map-all waits for the pad to be released, nothing is taken, or the button just bound
    // would also fill the next entry.
    if (!m->capture_active || !m->capture_from_pad || m->map_all_wait_idle) return;
    // Capture indexes 0 to 3 are the d-pad directions, in the same order as the SDL buttons from
    // kDpadFirstButton on.
    if (m->capture_index < 0 || m->capture_index > 3) return;
    if (!lumo_profile_is(m, "psx")) return;
    const int32_t pad = m->pad_instance[m->selected_player];
    if (pad == 0) return;
    // For index 2 this gives button 11 + 2 = 13, d-pad left, which is tested as bit 13 of the
    // button mask.
    const int button = kDpadFirstButton + m->capture_index;
    if (!(lumo_pad_buttons(static_cast<uint32_t>(pad)) & (1u << button))) return;
    // selected_player counts from 0 as an array index, while this call is given the number plus
    // one.
    lumo_binds_set_pad_source(m, m->selected_player + 1, m->capture_index, 1, button, 0);
    if (m->map_all_active)
        lumo_capture_map_all_next(m);
    else
        lumo_capture_cancel(m);
}

void poll_pads(Loop& loop) {
    LumoModel* m = loop.model;
    LumoConnectedPads& pads = g_lumo_pads;
    pads.count = lumo_pads_poll(pads.pads, kLumoPadSlotCount, m->host.has_gyro ? 1 : 0);
    lumo_binds_psx_sync_pads(m, pads.pads, pads.count);
    lumo_binds_snes_sync_pads(m, pads.pads, pads.count);
    const int32_t pad = m->pad_instance[m->selected_player];
    // Clears the wait once the pad is at rest. This comes before capture_psx_dpad, which refuses
    // to bind while the wait is set.
    if (m->capture_active && m->capture_from_pad && m->map_all_wait_idle && pad != 0 &&
        lumo_pad_idle(static_cast<uint32_t>(pad)))
        m->map_all_wait_idle = 0;
    capture_psx_dpad(loop);
}

bool capture_in_progress(const LumoModel* m) {
    return m->capture_active || m->keyfile_active || m->hotkey_active;
}

// The preparing screen while the mod job runs, the setup wizard's job screen while a
// background job runs, else the main view.
void draw_screen(Loop& loop) {
    if (loop.job->busy) {
        // A close during a cancellable job cancels it; other jobs are waited for. The flag is set
        // again on each such frame, which does no harm.
        if (closing(loop) && loop.job->progress_operation) loop.job->cancel = 1;
        lumo_page_preparing(loop.theme);
        return;
    }
    if (background_job_busy(loop.model)) {
        lumo_page_setup_wizard(loop.model, loop.theme);
        return;
    }
    lumo_page_main(loop.model, loop.theme, static_cast<float>(loop.platform->logical_width),
                   static_cast<float>(loop.platform->logical_height));
}

// Mods are prepared for the chosen game while nothing else happens.
void idle_mod_preparation(Loop& loop) {
    const LumoModel* m = loop.model;
    // Idle means no job, no pending exit, no widget in use and no open popup, so preparation does
    // not start in the middle of an edit or a question.
    if (loop.job->busy || m->exit_request != kLumoKeepRunning || loop.platform->quit_requested ||
        ImGui::IsAnyItemActive() || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
        return;
    lumo_mod_job_idle_prepare(loop.job, loop.model);
}

LumoTexture load(const std::string& relative) {
    return lumo_texture_load(lumo_asset_path(relative.c_str()).c_str());
}

// A 32-bit TGA carries its own alpha; anything else is keyed on its top-left colour.
LumoTexture load_pad_picture(const std::string& relative) {
    // A TGA header is 18 bytes long and its byte 16 holds the bits per pixel. A file that is
    // missing or too short leaves alpha false and goes to the keyed loader.
    const std::string path = lumo_asset_path(relative.c_str());
    unsigned char header[18] = {};
    bool alpha = false;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        alpha = std::fread(header, 1, sizeof header, file) == sizeof header && header[16] == 32;
        std::fclose(file);
    }
    return alpha ? lumo_texture_load(path.c_str()) : lumo_texture_load_keyed(path.c_str(), 24);
}

void load_textures(const LumoModel* m) {
    LumoLauncherTextures& t = g_lumo_textures;
    // Overwrites the handles without deleting them, so textures from an earlier run must already
    // have gone through delete_textures.
    t = LumoLauncherTextures{};
    const LumoConsoleProfile* p = m->profile;
    const std::string img = "assets/img/";
    const auto named = [](const char* name) { return name && *name; };
    // The host's path is used as it stands, while the built-in picture is looked up through
    // lumo_asset_path.
    t.boxart = named(m->host.boxart_path) ? lumo_texture_load(m->host.boxart_path)
                                          : load(img + "boxart.tga");
    t.pad = load_pad_picture(img + (p && named(p->pad_picture) ? p->pad_picture : "pad.tga"));
    if (p && named(p->pad_picture_analog)) t.pad_analog = load(img + p->pad_picture_analog);
    if (p && named(p->pad_picture_digital)) t.pad_digital = load(img + p->pad_picture_digital);
    t.brand = load(img + "brand_game.tga");
    // An id of 0 means the game's own brand picture did not load. The profile's picture is tried
    // next, or brand_mark.tga if the profile names none.
    if (!t.brand.id)
        t.brand = load(img + (p && named(p->brand_picture) ? p->brand_picture : "brand_mark.tga"));
    if (p && named(p->wordmark_picture)) t.wordmark = load(img + p->wordmark_picture);
    // Without ports the cartridge pictures are not loaded and their slots stay zero.
    if (lumo_port_count(m) >= 1) {
        static const char* const kCarts[] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga",
                                             "cart_yellow.tga", "cart_green.tga"};
        for (int i = 0; i < 5; ++i)
            t.cart[i] = load(img + kCarts[i]);
        t.tpak_empty = load(img + "tpak_empty.tga");
    }
    static const char* const kVerdicts[] = {"verdict_ok.tga", "verdict_warn.tga",
                                            "verdict_bad.tga", "verdict_none.tga"};
    for (int i = 0; i < 4; ++i)
        t.verdict[i] = load(img + kVerdicts[i]);
    t.memcard = load(img + "memcard.tga");
}

// Names the single textures one by one, so a texture added to the struct has to be added here too
// or it leaks. Slots that were not loaded are passed as well.
void delete_textures() {
    LumoLauncherTextures& t = g_lumo_textures;
    for (LumoTexture* texture : {&t.boxart, &t.pad, &t.pad_analog, &t.pad_digital, &t.brand,
                                 &t.wordmark, &t.tpak_empty, &t.memcard})
        lumo_texture_delete(texture);
    for (LumoTexture& texture : t.cart)
        lumo_texture_delete(&texture);
    for (LumoTexture& texture : t.verdict)
        lumo_texture_delete(&texture);
}

// Fonts follow the display's scale and the emoji the pages have drawn.
void sync_fonts(Loop& loop) {
    // font_scale starts at 0, so the first frame builds the fonts. The exact comparison is sound
    // because the stored value is a plain copy of content_scale. This has to run before
    // ImGui::NewFrame, as the font atlas may not change within a frame.
    const float scale = loop.platform->content_scale;
    if (scale == loop.font_scale && !lumo_ui_emoji_rebuild_requested()) return;
    lumo_ui_build_fonts(*loop.theme, scale, loop.fonts[0].c_str(), loop.fonts[1].c_str(),
                        loop.fonts[2].c_str(), loop.fonts[3].c_str());
    loop.font_scale = scale;
    if (!loop.first_swap_done) lumo_boot_trace("lumo:fonts_built");
}

void render(Loop& loop) {
    // The viewport is in real pixels, unlike the logical size given to the pages.
    const LumoColour clear = loop.theme->colours[kLumoColBackground];
    g_gl.Viewport(0, 0, loop.platform->pixel_width, loop.platform->pixel_height);
    g_gl.ClearColor(clear.r, clear.g, clear.b, clear.a);
    g_gl.Clear(GL_COLOR_BUFFER_BIT);
    lumo_imgui_render_draw_data();
}

// While either job runs the script is stepped without the model. A true result then asks to close,
// by way of the mod job's flag or as a plain quit.
void step_script(Loop& loop) {
    if (loop.job->busy) {
        if (lumo_script_step_no_model(loop.platform)) loop.job->close_when_done = 1;
    } else if (background_job_busy(loop.model)) {
        if (lumo_script_step_no_model(loop.platform)) loop.platform->quit_requested = 1;
    } else {
        lumo_script_step(loop.platform, loop.model);
    }
}

// One frame; false when the loop is to end before drawing it.
bool frame(Loop& loop) {
    // An exit request made during the last frame is acted on here, before any new input is read.
    if (may_leave(loop)) return false;
    // Completing the job is given the model and the quit flag, either of which can end the run, so
    // the question is asked again before another frame is drawn.
    if (lumo_mod_job_complete(loop.job, loop.model, &loop.platform->quit_requested) &&
        may_leave(loop))
        return false;
    // With a limit of 3, three frames pass and the fourth asks to close. If a job holds the run
    // open, the request is repeated on each later frame.
    if (loop.smoke_limit >= 1 && ++loop.smoke_count > loop.smoke_limit) {
        request_close(loop);
        if (may_leave(loop)) return false;
    }
    pump_events(loop);
    // A quit with unsaved memory cards waits for the manager's question.
    if (!loop.job->busy && loop.platform->quit_requested && lumo_cards_dirty()) {
        // The flag is taken back so that the run goes on and the question can be drawn. The
        // manager's leave flag raises it again at the end of a frame.
        loop.platform->quit_requested = 0;
        lumo_card_close_request(kLumoCardActionLeave);
    }
    lumo_platform_update_scale(loop.platform);
    sync_fonts(loop);
    if (!loop.job->busy) poll_pads(loop);

    const LumoModel* m = loop.model;
    // Navigation is off during a capture, so that the pad button being bound does not also move
    // the focus.
    lumo_imgui_set_gamepad_nav(!loop.job->busy && !capture_in_progress(m) && !m->map_all_active &&
                               loop.gamepad_used);
    // ImGui::NewFrame reads display size and input from the io structure, so the backends and the
    // display sync have to go first.
    lumo_imgui_backends_new_frame();
    lumo_ui_sync_display(loop.platform);
    ImGui::NewFrame();
    lumo_imgui_keep_nav_visible();
    draw_screen(loop);
    if (!loop.job->busy) lumo_page_card_manager(loop.model);
    // This only builds the draw lists; the OpenGL drawing happens in render below.
    ImGui::Render();
    idle_mod_preparation(loop);
    // The thread starts only after the pages have been drawn for this frame. A quit already
    // pending is carried over to the job's flag, so that the preparing screen announces the close.
    if (loop.job->start_requested) {
        if (loop.platform->quit_requested) loop.job->close_when_done = 1;
        lumo_mod_job_start_thread(loop.job);
    }
    render(loop);
    // Runs between drawing and swap, while the finished picture is still in the back buffer.
    step_script(loop);
    lumo_job_import_retry(loop.model);
    lumo_platform_swap(loop.platform);
    if (!loop.job->busy) lumo_native_dialog_poll();
    // With no job running, the next frame leaves at its first check, before the unsaved cards
    // could raise the question again.
    if (lumo_card_manager().leave) loop.platform->quit_requested = 1;
    if (!loop.first_swap_done) {
        loop.first_swap_done = true;
        lumo_boot_trace("lumo:first_swap");
    }
    return true;
}

// Returns false only with no ImGui context left behind, so finish must run after a true result and
// not after a false one.
bool start(Loop& loop) {
    g_lumo_mod_job = loop.job;
    lumo_theme_set_current(loop.theme);
    lumo_boot_trace("lumo:backend_run:begin");
    if (!lumo_imgui_check_version()) return false;
    ImGui::CreateContext();
    lumo_option_capture_reset();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // A null name keeps ImGui from reading or writing its window layout file.
    io.IniFilename = nullptr;
    const char* nav = std::getenv("VEX_NAV_ALWAYS");
    lumo_imgui_set_nav_always(nav && nav[0] == '1');
    if (!lumo_imgui_backends_init(loop.platform->window, loop.platform->gl_context)) {
        ImGui::DestroyContext();
        return false;
    }
    lumo_boot_trace("lumo:imgui_gl_ready");
    // Needs the OpenGL backend set up above, because the pictures become textures at once.
    load_textures(loop.model);
    if (!lumo_flags_sheet_load(lumo_asset_path("assets/img/flags.png").c_str()))
        std::fprintf(stderr, "[lumo] no flag sheet at assets/img/flags.png; flags fall back to "
                             "the emoji provider\n");
    lumo_boot_trace("lumo:textures_loaded");
    const char* const fonts[] = {kLumoFontUi, kLumoFontJapanese, kLumoFontSymbols, kLumoFontEmoji};
    for (int i = 0; i < 4; ++i)
        loop.fonts[i] = lumo_asset_path(fonts[i]);
    lumo_script_load();
    lumo_moderation_load(lumo_asset_path("").c_str());
    const char* smoke = std::getenv("VEX_SMOKE_FRAMES");
    // An unset variable or text that is not a number gives 0, which means no limit.
    loop.smoke_limit = smoke ? std::atoi(smoke) : 0;
    return true;
}

// Textures are deleted before the ImGui backends and context go down. Only after that is the exit
// request settled, from the quit flag and from whether a game is running.
void finish(Loop& loop) {
    lumo_boot_trace("lumo:action_requested");
    lumo_card_ui_reset();
    lumo_pads_close_all();
    lumo_boot_trace("lumo:input_closed");
    lumo_cover_release();
    delete_textures();
    lumo_imgui_backends_shutdown();
    ImGui::DestroyContext();
    lumo_boot_trace("lumo:backend_closed");

    LumoModel* m = loop.model;
    const bool quit = loop.platform->quit_requested;
    // Closing the in-game launcher goes back to the game with the mods committed.
    if (quit && m->exit_request == kLumoKeepRunning && m->host.in_game) {
        // Applies only if nothing else was requested: an explicit QUIT GAME keeps its own request
        // and is not turned into a return to the game.
        lumo_mods_apply(m);
        m->exit_request = kLumoExitPlay;
    }
    // Outside a game, a window close without any other request becomes a quit.
    if (quit && !background_job_busy(m) && m->exit_request == kLumoKeepRunning)
        m->exit_request = kLumoExitQuit;
    if (background_job_busy(m)) m->exit_request = kLumoKeepRunning;
    // The pads are stored only when play or a rebuild follows, and before the list is emptied
    // below.
    if (m->exit_request == kLumoExitPlay || m->exit_request == kLumoExitRebuild)
        lumo_binds_psx_store_pads(m, g_lumo_pads.pads, g_lumo_pads.count);
    g_lumo_pads = LumoConnectedPads{}; // closed with the run
}

} // namespace

int32_t lumo_backend_run(LumoPlatform* platform, LumoModel* model, const LumoTheme* theme) {
    if (!platform || !model) return kLumoExitQuit;
    // Lives in this function so that the theme pointer stays valid for the whole run.
    LumoTheme fallback;
    if (!theme) {
        lumo_theme_default(&fallback);
        theme = &fallback;
    }
    LumoModJob job;
    // The values follow the order of Loop's fields, so a field inserted in the middle shifts those
    // after it.
    Loop loop{platform, model, theme, &job, 0, 0, false, false, 0, {}};
    if (start(loop)) {
        while (frame(loop)) {
        }
        finish(loop);
    }
    // Runs after a failed start too. The globals are cleared while the job and the fallback theme
    // still exist, so they do not point at dead locals.
    g_lumo_mod_job = nullptr;
    lumo_theme_set_current(nullptr);
    lumo_mod_job_destroy(&job);
    // After a failed start this is whatever the model held on entry.
    return model->exit_request;
}
