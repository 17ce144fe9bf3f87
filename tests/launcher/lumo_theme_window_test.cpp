// The display sync on a real window of a virtual display.
#include "launcher/lumo_theme.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "launcher/lumo_platform.h"
#include "platform/sdl3_compat.h"
#include "support/imgui_frame.h"
#include "support/xvfb_display.h"

TEST(LumoDisplaySync, LogicalSizeOnlyWhereUnitsAndPixelsDiffer) {
    // A static object lives until the process ends, so the display is still there when SDL closes
    // its connection at the end of the test.
    static XvfbDisplay display;
    ASSERT_FALSE(display.name().empty()) << "scripts/setup installs Xvfb";
    // SDL reads both variables while it starts, so they are set before sdl3_init.
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(sdl3_init(kSdlInitVideo)) << sdl3_error();
    SdlWindow* window = sdl3_create_window("sync", 64, 64, kSdlWindowHidden);
    ASSERT_NE(window, nullptr) << sdl3_error();
    ImGuiFrame frame(1, 1);
    ImGuiIO& io = ImGui::GetIO();

    struct Case {
        const char* name;
        bool with_window;
        int32_t logical_w, logical_h;
        float scale, ratio;
        float want_w, want_h, want_scale;
    };
    // Just the first case may write: it has a window, a full logical size and a ratio other than
    // 1. Each of the others breaks one of these conditions and has to leave 7 and 3 standing. A
    // logical width of 0 is enough, even with a height of 300.
    const Case cases[] = {
        {"high density", true, 400, 300, 2.0f, 2.0f, 400, 300, 2.0f},
        {"one pixel per unit", true, 400, 300, 1.0f, 1.0f, 7, 7, 3.0f},
        {"no logical size", true, 0, 300, 2.0f, 2.0f, 7, 7, 3.0f},
        {"no window", false, 400, 300, 2.0f, 2.0f, 7, 7, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in each round to values no case would produce, so that a skipped write can be
        // told from a real one.
        io.DisplaySize = ImVec2(7, 7);
        io.DisplayFramebufferScale = ImVec2(3, 3);
        io.MousePos = ImVec2(-5, -5);
        LumoPlatform platform{c.with_window ? window : nullptr, nullptr, c.logical_w, c.logical_h, 800, 600,
                              c.scale, c.ratio, 0};
        lumo_ui_sync_display(&platform);
        EXPECT_EQ(io.DisplaySize.x, c.want_w);
        EXPECT_EQ(io.DisplaySize.y, c.want_h);
        EXPECT_EQ(io.DisplayFramebufferScale.x, c.want_scale);
        EXPECT_EQ(io.DisplayFramebufferScale.y, c.want_scale);
        // A hidden window has no keyboard focus, so the pointer is the back end's.
        EXPECT_EQ(io.MousePos.x, -5);
    }
    // A null platform must be accepted; returning from the call is the whole check.
    lumo_ui_sync_display(nullptr);
    sdl3_destroy_window(window);
    sdl3_quit();
}
