// The in-game launcher over the demo ROM on a virtual display of its own, in wall time: from
// the request to the launcher's window having presented its first frame and closed again,
// and from that close to the next game frame presented, with a frame-blend change applied
// live on the way.
#include "host/config.h"
#include "host/desktop_main.h"
#include "host/frame_loop.h"
#include "host/launcher_bridge.h"
#include "host/output_sdl.h"
#include "host/present.h"
#include "platform/sdl3_compat.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"
#include "title_runner.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_closed;

// The real window, told to close after its first presented frame; every run flips the
// frame blend, which a running game takes at once.
LumoAction one_frame(const char* caption, LumoSettings* settings, const LumoHostDesc* desc,
                     const char* folder, const char* initial, char* out, size_t capacity) {
    const LumoAction action =
        lumo_run_window(caption, settings, desc, folder, initial, out, capacity);
    settings->frame_blend = !settings->frame_blend;
    g_closed = Clock::now();
    return action == kLumoQuit ? kLumoPlay : action;
}

// Which stretch of the round trip the benchmark reports.
enum Stretch { kOpenToFirstFrame, kCloseToGameFrame };

void round_trip(benchmark::State& state, Stretch stretch) {
    static XvfbDisplay display;
    if (display.name().empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("VEX_SMOKE_FRAMES", "1", 1);
    WorkingTempDir dir;
    // Measured, not paced.
    std::ofstream("config.ini") << "[Graphics]\nRenderer = auto\nVSync = 0\n";
    config_load("config.ini");
    TitleDescriptor title;
    title.display_name = "Bench";
    title.ingame_launcher = 1;
    g_title = &title;
    TitleRunner game("demo.sfc");
    if (!sdl3_init(kSdlInitVideo)) {
        state.SkipWithError(sdl3_error());
        return;
    }
    g_window = sdl3_create_window("game", 512, 448, 0);
    g_output = g_output_sdl;
    if (!g_window || !g_output.init(g_window)) {
        state.SkipWithError("the game window did not open");
        return;
    }
    host_launcher_set_runner(one_frame);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        bool running = true;
        const char* reason = nullptr;
        host_ingame_launcher(&running, &reason);
        game.info().run_frame();
        game.render();
        u32* pixels = nullptr;
        int pitch = 0;
        g_output.begin_frame(256, 224, &pixels, &pitch);
        for (int y = 0; pixels && y < 224; ++y)
            std::copy(&game.pixels()[size_t(y) * 256], &game.pixels()[size_t(y) * 256] + 256,
                      reinterpret_cast<u32*>(reinterpret_cast<u8*>(pixels) + size_t(y) * pitch));
        g_output.end_frame();
        const Clock::time_point done = Clock::now();
        const auto seconds = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double>(b - a).count();
        };
        state.SetIterationTime(stretch == kOpenToFirstFrame ? seconds(start, g_closed)
                                                            : seconds(g_closed, done));
        if (!running) {
            state.SkipWithError(reason ? reason : "the game stopped");
            break;
        }
    }
    host_launcher_set_runner(nullptr);
    g_output.destroy();
    sdl3_destroy_window(g_window);
    g_window = nullptr;
    sdl3_quit();
    g_title = nullptr;
    unsetenv("VEX_SMOKE_FRAMES");
}

void BM_InGameLauncherToFirstFrame(benchmark::State& state) {
    round_trip(state, kOpenToFirstFrame);
}
BENCHMARK(BM_InGameLauncherToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_InGameLauncherCloseToGameFrame(benchmark::State& state) {
    round_trip(state, kCloseToGameFrame);
}
BENCHMARK(BM_InGameLauncherCloseToGameFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
