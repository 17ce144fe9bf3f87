#include "launcher/pages/lumo_frame_loop.h"

#include "launcher/imgui_compat.h"
#include "launcher/lumo_binds.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_pads.h"
#include "launcher/lumo_platform.h"
#include "launcher/lumo_script.h"
#include "launcher/pages/lumo_card_dialogs.h"
#include "launcher/pages/lumo_card_drafts.h"
#include "launcher/pages/lumo_card_manager.h"
#include "launcher/pages/lumo_mod_job.h"
#include "launcher/pages/lumo_picker_front.h"
#include "platform/gl_api.h"
#include "platform/sdl3_compat.h"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// SDL gamepad buttons of the d-pad: up, down, left, right.
constexpr int kDpadFirstButton = 11;

// What one run keeps between frames.
struct Loop {
    LumoPlatform* platform;
    LumoModel* model;
    const LumoTheme* theme;
    LumoModJob* job;
    int smoke_limit;
    int smoke_count;
    bool first_swap_done;
    bool gamepad_used;
    LumoPadInfo pads[kLumoPadSlotCount];
    int pad_count;
};

bool background_job_busy(const LumoModel* model) { return model->job_busy != 0; }
bool closing(const Loop& loop) { return loop.job->close_when_done || loop.platform->quit_requested; }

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
    bool have = sdl3_wait_event_timeout(&event, 16);
    for (; have; have = sdl3_poll_event(&event)) {
        if (loop.platform->pixels_per_unit != 1)
            sdl3_event_divide_pointer(&event, loop.platform->pixels_per_unit);
        if (event.type == kSdlEventQuit || event.type == kSdlEventWindowClose) request_close(loop);
        if (!loop.job->busy) {
            if (event.type == kSdlEventJoystickButtonDown ||
                event.type == kSdlEventGamepadButtonDown)
                loop.gamepad_used = true;
        }
        lumo_imgui_process_event(&event);
    }
}

// The PlayStation's d-pad is bound from the pad's own buttons: SDL reports no event that
// the capture could take for them on some pads.
void capture_psx_dpad(Loop& loop) {
    LumoModel* m = loop.model;
    if (!m->capture_active || !m->capture_from_pad || m->map_all_wait_idle) return;
    if (m->capture_index < 0 || m->capture_index > 3) return;
    if (!m->profile || std::strcmp(m->profile->id, "psx") != 0) return;
    const int32_t pad = m->pad_instance[m->selected_player];
    if (pad == 0) return;
    const int button = kDpadFirstButton + m->capture_index;
    if (!(lumo_pad_buttons(static_cast<uint32_t>(pad)) & (1u << button))) return;
    lumo_binds_set_pad_source(m, m->selected_player + 1, m->capture_index, 1, button, 0);
    if (m->map_all_active)
        lumo_capture_map_all_next(m);
    else
        lumo_capture_cancel(m);
}

void poll_pads(Loop& loop) {
    LumoModel* m = loop.model;
    loop.pad_count = lumo_pads_poll(loop.pads, kLumoPadSlotCount, m->host.has_gyro ? 1 : 0);
    lumo_binds_psx_sync_pads(m, loop.pads, loop.pad_count);
    lumo_binds_snes_sync_pads(m, loop.pads, loop.pad_count);
    const int32_t pad = m->pad_instance[m->selected_player];
    if (m->capture_active && m->capture_from_pad && m->map_all_wait_idle && pad != 0 &&
        lumo_pad_idle(static_cast<uint32_t>(pad)))
        m->map_all_wait_idle = 0;
    capture_psx_dpad(loop);
}

bool capture_in_progress(const LumoModel* m) {
    return m->capture_active || m->keyfile_active || m->hotkey_active;
}

// The screens later pages own: until then one empty window over the whole launcher, which
// also hosts the built-in file browser.
void draw_screen(Loop& loop) {
    if (loop.job->busy) {
        if (closing(loop) && loop.job->progress_operation) loop.job->cancel = 1;
    } else if (background_job_busy(loop.model)) {
        lumo_job_poll(loop.model);
    }
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (!loop.job->busy && !background_job_busy(loop.model))
        lumo_ui_builtin_picker_modal(loop.model, loop.theme);
    ImGui::End();
}

// Mods are prepared for the chosen game while nothing else happens.
void idle_mod_preparation(Loop& loop) {
    const LumoModel* m = loop.model;
    if (loop.job->busy || m->exit_request != kLumoKeepRunning || loop.platform->quit_requested ||
        ImGui::IsAnyItemActive() || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
        return;
    lumo_mod_job_idle_prepare(loop.job, loop.model);
}

void render(Loop& loop) {
    const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    g_gl.Viewport(0, 0, loop.platform->pixel_width, loop.platform->pixel_height);
    g_gl.ClearColor(clear.x, clear.y, clear.z, clear.w);
    g_gl.Clear(GL_COLOR_BUFFER_BIT);
    lumo_imgui_render_draw_data();
}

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
    if (may_leave(loop)) return false;
    if (lumo_mod_job_complete(loop.job, loop.model, &loop.platform->quit_requested) &&
        may_leave(loop))
        return false;
    if (loop.smoke_limit >= 1 && ++loop.smoke_count > loop.smoke_limit) {
        request_close(loop);
        if (may_leave(loop)) return false;
    }
    pump_events(loop);
    // A quit with unsaved memory cards waits for the manager's question.
    if (!loop.job->busy && loop.platform->quit_requested && lumo_cards_dirty()) {
        loop.platform->quit_requested = 0;
        lumo_card_close_request(kLumoCardActionLeave);
    }
    lumo_platform_update_scale(loop.platform);
    if (!loop.job->busy) poll_pads(loop);

    const LumoModel* m = loop.model;
    lumo_imgui_set_gamepad_nav(!loop.job->busy && !capture_in_progress(m) && !m->map_all_active &&
                               loop.gamepad_used);
    lumo_imgui_backends_new_frame(loop.platform->pixels_per_unit);
    ImGui::NewFrame();
    lumo_imgui_keep_nav_visible();
    draw_screen(loop);
    if (!loop.job->busy) lumo_page_card_manager(loop.model);
    ImGui::Render();
    idle_mod_preparation(loop);
    if (loop.job->start_requested) {
        if (loop.platform->quit_requested) loop.job->close_when_done = 1;
        lumo_mod_job_start_thread(loop.job);
    }
    render(loop);
    step_script(loop);
    lumo_job_import_retry(loop.model);
    lumo_platform_swap(loop.platform);
    if (!loop.job->busy) lumo_native_dialog_poll();
    if (lumo_card_manager().leave) loop.platform->quit_requested = 1;
    if (!loop.first_swap_done) {
        loop.first_swap_done = true;
        lumo_boot_trace("lumo:first_swap");
    }
    return true;
}

bool start(Loop& loop) {
    g_lumo_mod_job = loop.job;
    lumo_boot_trace("lumo:backend_run:begin");
    if (!lumo_imgui_check_version()) return false;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;
    const char* nav = std::getenv("VEX_NAV_ALWAYS");
    lumo_imgui_set_nav_always(nav && nav[0] == '1');
    if (!lumo_imgui_backends_init(loop.platform->window, loop.platform->gl_context)) {
        ImGui::DestroyContext();
        return false;
    }
    lumo_boot_trace("lumo:imgui_gl_ready");
    lumo_boot_trace("lumo:textures_loaded");
    lumo_script_load();
    char folder[1024];
    std::snprintf(folder, sizeof folder, "%s", sdl3_base_path());
    const size_t n = std::strlen(folder);
    if (n > 1 && folder[n - 1] == '/') folder[n - 1] = 0;
    lumo_moderation_load(folder);
    const char* smoke = std::getenv("VEX_SMOKE_FRAMES");
    loop.smoke_limit = smoke ? std::atoi(smoke) : 0;
    return true;
}

void finish(Loop& loop) {
    lumo_boot_trace("lumo:action_requested");
    lumo_card_ui_reset();
    lumo_pads_close_all();
    lumo_boot_trace("lumo:input_closed");
    lumo_imgui_backends_shutdown();
    ImGui::DestroyContext();
    lumo_boot_trace("lumo:backend_closed");

    LumoModel* m = loop.model;
    const bool quit = loop.platform->quit_requested;
    // Closing the in-game launcher goes back to the game with the mods committed.
    if (quit && m->exit_request == kLumoKeepRunning && m->host.in_game) {
        lumo_mods_apply(m);
        m->exit_request = kLumoExitPlay;
    }
    if (quit && !background_job_busy(m) && m->exit_request == kLumoKeepRunning)
        m->exit_request = kLumoExitQuit;
    if (background_job_busy(m)) m->exit_request = kLumoKeepRunning;
    if (m->exit_request == kLumoExitPlay || m->exit_request == kLumoExitRebuild)
        lumo_binds_psx_store_pads(m, loop.pads, loop.pad_count);
}

} // namespace

int32_t lumo_backend_run(LumoPlatform* platform, LumoModel* model, const LumoTheme* theme) {
    if (!platform || !model) return kLumoExitQuit;
    LumoModJob job;
    Loop loop{platform, model, theme, &job, 0, 0, false, false, {}, 0};
    if (start(loop)) {
        while (frame(loop)) {
        }
        finish(loop);
    }
    g_lumo_mod_job = nullptr;
    lumo_mod_job_destroy(&job);
    return model->exit_request;
}
