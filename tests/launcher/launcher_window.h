// The launcher's window tests share one virtual X display per test program: lumo-run as a
// child on it, or the platform window with ImGui's back ends in the test's own process.
#pragma once

#include "launcher/imgui_compat.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_platform.h"
#include "launcher/lumo_script.h"
#include "platform/gl_api.h"
#include "platform/sdl3_compat.h"
#include "support/env_snapshot.h"
#include "support/process_run.h"
#include "support/xvfb_display.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// lumo-run's environment for Mesa's software GL with the leak check (support/process_run.h).
inline std::vector<std::pair<std::string, std::string>> mesa_window_env() {
    return mesa_window_env(std::string(ORRIN_TEST_SOURCE_DIR) + "/support/lsan.supp");
}

// The display; the program's own GL is set up by support/mesa_gl_leaks.cpp.
inline const XvfbDisplay& launcher_display() {
    static XvfbDisplay display;
    return display;
}

// SDL pointed at the test display, its sound at the dummy driver; false without a display.
inline bool launcher_display_use() {
    if (launcher_display().name().empty()) return false;
    setenv("DISPLAY", launcher_display().name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}

// The platform window and ImGui as the frame loop sets them up, with a test's own widgets
// in one full-window ImGui window and the test script stepped after each frame.
class LauncherWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(launcher_display_use()) << "scripts/setup installs Xvfb";
        ASSERT_TRUE(lumo_platform_open(&platform, "launcher test", 640, 480));
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        ASSERT_TRUE(lumo_imgui_backends_init(platform.window, platform.gl_context));
        lumo_model_init(model.get(), nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        lumo_script_forget();
        if (ImGui::GetCurrentContext()) {
            lumo_imgui_backends_shutdown();
            ImGui::DestroyContext();
        }
        lumo_platform_close(&platform);
    }
    void script(const char* text) {
        lumo_script_forget();
        setenv("VEX_SCRIPT", text, 1);
        lumo_script_load();
    }
    template <typename Draw> void frame(Draw&& draw) {
        SdlEvent event;
        while (sdl3_poll_event(&event))
            lumo_imgui_process_event(&event);
        lumo_imgui_backends_new_frame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration);
        draw();
        ImGui::End();
        ImGui::Render();
        g_gl.Viewport(0, 0, platform.pixel_width, platform.pixel_height);
        g_gl.Clear(GL_COLOR_BUFFER_BIT);
        lumo_imgui_render_draw_data();
        lumo_script_step(&platform, model.get());
        lumo_platform_swap(&platform);
    }

    EnvSnapshot env;
    LumoPlatform platform{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
};
