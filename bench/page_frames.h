// Launcher page frames timed in the headless ImGui context: one frame to settle, then one
// frame a benchmark iteration with its draw data kept, `between` run before each.
#pragma once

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
