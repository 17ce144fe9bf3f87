// Launcher page frames timed in the headless ImGui context: one frame to settle, then one
// frame a benchmark iteration with its draw data kept, `between` run before each.
#pragma once

#include "launcher/lumo_theme.h"
#include "support/imgui_frame.h"

#include <benchmark/benchmark.h>

template <typename Draw, typename Between>
void bench_page_frames(benchmark::State& state, ImGuiFrame& ui, Draw&& draw, Between&& between) {
    ui.frame(draw);
    for (auto _ : state) {
        between();
        ui.frame(draw);
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}

template <typename Draw> void bench_page_frames(benchmark::State& state, ImGuiFrame& ui, Draw&& draw) {
    bench_page_frames(state, ui, draw, [] {});
}

// A page that draws into the current window, timed in a window filling a 1100x880 frame, in
// the default theme: `page` is called with the theme.
template <typename Page, typename Between>
void bench_page_window(benchmark::State& state, Page&& page, Between&& between) {
    LumoTheme theme{};
    lumo_theme_default(&theme);
    ImGuiFrame ui(1100, 880);
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1100, 880));
        ImGui::Begin("##host");
        page(&theme);
        ImGui::End();
    };
    bench_page_frames(state, ui, draw, between);
}

template <typename Page> void bench_page_window(benchmark::State& state, Page&& page) {
    bench_page_window(state, page, [] {});
}
