// Pellam's per-frame cost: the background painted on the processor, and one whole OPTIONS
// frame (a few hundred textured quads) on the software renderer.  A 60 Hz menu has 16.7 ms.
#include "menu/app.h"
#include "menu/draw.h"
#include "menu/screen_state.h"
#include "menu/settings.h"
#include "platform/sdl3_compat.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_MenuBackground(benchmark::State& state) {
    std::vector<uint32_t> pixels(kMenuBackgroundWidth * kMenuBackgroundHeight);
    uint64_t frame = 0;
    for (auto _ : state) {
        menu_paint_background(pixels.data(), frame, 0.7f, static_cast<float>(frame) * 0.25f);
        ++frame;
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_MenuBackground);

static void BM_MenuOptionsFrame(benchmark::State& state) {
    static SdlRenderer* renderer = sdl3_create_offscreen_renderer(kMenuWidth, kMenuHeight);
    menu_draw_init(renderer);
    menu_ui_reset();
    menu_build_section_list(false, false);
    menu_ui().screen = kMenuScreenOptions;
    menu_ui().section_index = 1; // VIDEO, the longest list
    menu_ui().page_active = 1;
    for (auto _ : state) {
        menu_draw_frame();
        ++menu_ui().frame;
    }
}
BENCHMARK(BM_MenuOptionsFrame)->Unit(benchmark::kMillisecond);
