// The host's own cost per frame beside the guest's, and the start-up until the first
// presented frame.
#include "chips/ppu.h"
#include "host/config.h"
#include "host/desktop_main.h"
#include "host/output_sdl.h"
#include "host/picture_geometry.h"
#include "host/present.h"
#include "platform/sdl3_compat.h"
#include "runtime/frame.h"
#include "runtime/interp_frame.h"
#include "runtime/machine.h"
#include "services/keybinds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<u8> demo_rom() {
    std::ifstream in(ORRIN_TEST_ROM_DIR "/demo.sfc", std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), {});
}

// The demo ROM on the machine, as the title runs it.
struct Demo {
    std::vector<u8> rom = demo_rom();
    GameInfo info{};
    Demo() {
        info.id = "bench";
        info.run_frame = rt_interp_run_frame;
        info.render_frame = rt_render_frame;
        info.restart = rt_interp_restart;
        rt_attach_game_info(&info);
        SnesInit(rom.data(), rom.size());
        host_update_geometry();
    }
};

void BM_GuestFrame(benchmark::State& state) {
    Demo demo;
    if (!g_ppu) {
        state.SkipWithError("demo ROM missing");
        return;
    }
    for (auto _ : state) {
        rt_run_frame(0);
        rt_render_frame();
    }
}
BENCHMARK(BM_GuestFrame)->Unit(benchmark::kMicrosecond);

// Presenting 256 x 224 into a 1280 x 720 window through SDL's software renderer, with the
// loop's own steps around it: events, the keyboard word.
void BM_HostFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Demo demo;
    if (!sdl3_init(kSdlInitVideo)) {
        state.SkipWithError(sdl3_error());
        return;
    }
    SdlWindow* window = sdl3_create_window("bench", 1280, 720, 0);
    g_config.OutputMethod = 1;
    g_output = g_output_sdl;
    if (!window || !g_output.init(window)) {
        state.SkipWithError("no software renderer");
        sdl3_quit();
        return;
    }
    rt_run_frame(0);
    rt_render_frame();
    for (auto _ : state) {
        SdlEvent event;
        while (sdl3_poll_event(&event)) {
        }
        benchmark::DoNotOptimize(keybinds_pad_bits(sdl3_keyboard_state(), 1));
        host_present_frame(1.0);
    }
    g_output.destroy();
    g_output = OutputBackend{};
    sdl3_destroy_window(window);
    sdl3_quit();
}
BENCHMARK(BM_HostFrame)->Unit(benchmark::kMicrosecond);

// The program from its start to the end of its first presented frame (and its shut-down).
void BM_StartUpToFirstFrame(benchmark::State& state) {
    const std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const std::string command =
        "cd " + folder +
        " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
        "KORVATH_RUN_FRAMES=1 " ORRIN_PROGRAM " --config " +
        folder + "/orrin_bench_config.ini " ORRIN_TEST_ROM_DIR "/demo.sfc >/dev/null 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("orrin failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_StartUpToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
