#include "launcher/pages/lumo_frame_loop.h"

#include "launcher/imgui_compat.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_platform.h"
#include "launcher/lumo_script.h"
#include "platform/gl_api.h"
#include "platform/sdl3_compat.h"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What one run keeps between frames.
struct Loop {
    LumoPlatform* platform;
    LumoModel* model;
    const LumoTheme* theme;
    int smoke_limit;
    int smoke_count;
    bool first_swap_done;
};

bool background_job_busy(const LumoModel* model) { return model->job_busy != 0; }

// The leave test between frames: a request or a close, but never while a job runs.
bool may_leave(const Loop& loop) {
    const bool asked = loop.model->exit_request != kLumoKeepRunning || loop.platform->quit_requested;
    return asked && !background_job_busy(loop.model);
}

void pump_events(Loop& loop) {
    SdlEvent event;
    bool have = sdl3_wait_event_timeout(&event, 16);
    while (have) {
        if (loop.platform->pixels_per_unit != 1)
            sdl3_event_divide_pointer(&event, loop.platform->pixels_per_unit);
        if (event.type == kSdlEventQuit || event.type == kSdlEventWindowClose)
            loop.platform->quit_requested = 1;
        lumo_imgui_process_event(&event);
        have = sdl3_poll_event(&event);
    }
}

// The screens later pages own: until then one empty window over the whole launcher.
void draw_screen(Loop& loop) {
    if (background_job_busy(loop.model)) lumo_job_poll(loop.model);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::End();
}

void render(Loop& loop) {
    const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    g_gl.Viewport(0, 0, loop.platform->pixel_width, loop.platform->pixel_height);
    g_gl.ClearColor(clear.x, clear.y, clear.z, clear.w);
    g_gl.Clear(GL_COLOR_BUFFER_BIT);
    lumo_imgui_render_draw_data();
}

void step_script(Loop& loop) {
    if (background_job_busy(loop.model)) {
        if (lumo_script_step_no_model(loop.platform)) loop.platform->quit_requested = 1;
    } else {
        lumo_script_step(loop.platform, loop.model);
    }
}

// One frame; false when the loop is to end before drawing it.
bool frame(Loop& loop) {
    if (may_leave(loop)) return false;
    if (loop.smoke_limit >= 1 && ++loop.smoke_count > loop.smoke_limit) {
        loop.platform->quit_requested = 1;
        if (!background_job_busy(loop.model)) return false;
    }
    pump_events(loop);
    lumo_platform_update_scale(loop.platform);

    lumo_imgui_backends_new_frame(loop.platform->pixels_per_unit);
    ImGui::NewFrame();
    lumo_imgui_keep_nav_visible();
    draw_screen(loop);
    ImGui::Render();
    render(loop);
    step_script(loop);
    lumo_job_import_retry(loop.model);
    lumo_platform_swap(loop.platform);
    if (!loop.first_swap_done) {
        loop.first_swap_done = true;
        lumo_boot_trace("lumo:first_swap");
    }
    return true;
}

bool start(Loop& loop) {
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
    lumo_boot_trace("lumo:input_closed");
    lumo_imgui_backends_shutdown();
    ImGui::DestroyContext();
    lumo_boot_trace("lumo:backend_closed");
    LumoModel* model = loop.model;
    if (loop.platform->quit_requested && !background_job_busy(model) &&
        model->exit_request == kLumoKeepRunning)
        model->exit_request = kLumoExitQuit;
    if (background_job_busy(model)) model->exit_request = kLumoKeepRunning;
}

} // namespace

int32_t lumo_backend_run(LumoPlatform* platform, LumoModel* model, const LumoTheme* theme) {
    if (!platform || !model) return kLumoExitQuit;
    Loop loop{platform, model, theme, 0, 0, false};
    if (!start(loop)) return kLumoExitQuit;
    while (frame(loop)) {
    }
    finish(loop);
    return model->exit_request;
}
