// One dashboard frame of the launcher's UI build, from ImGui's new frame to its draw data,
// without GL: the part of the frame the pages cost.
#include "bench/page_frames.h"
#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_main_view.h"

#include <benchmark/benchmark.h>

#include <memory>

static void BM_DashboardFrame(benchmark::State& state) {
    LumoHostDesc desc{};
    desc.system_name = "SUPER NINTENDO";
    desc.title = "Glimmerfen";
    desc.save_path = "saves/save.srm";
    desc.host_keeps_choices = 1;
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), nullptr, &desc, nullptr);
    ImGuiFrame ui(1100, 880);
    auto draw = [&] { lumo_page_main(model.get(), nullptr, 1100, 880); };
    bench_page_frames(state, ui, draw);
}
BENCHMARK(BM_DashboardFrame)->Unit(benchmark::kMicrosecond);
