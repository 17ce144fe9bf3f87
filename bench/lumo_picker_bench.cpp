// The built-in browser's frame over a folder of a few hundred entries, which it keeps listed
// between frames and reads again when the folder changes or half a second has passed: it
// should stay well inside the launcher's 2 ms idle frame.
#include "launcher/pages/lumo_picker_front.h"

#include "support/imgui_frame.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

static void BM_BuiltinBrowserFrame(benchmark::State& state) {
    TempDir dir;
    for (int i = 0; i < state.range(0); ++i) {
        const std::string name = dir.file("game " + std::to_string(i));
        if (i % 10 == 0)
            std::filesystem::create_directory(name);
        else
            write_file(name + (i % 3 ? ".sfc" : ".txt"), "x");
    }
    ImGuiFrame ui;
    LumoPickRequest request;
    request.patterns = {"*.sfc", "*.smc"};
    request.description = "SNES games";
    request.start_path = dir.path();
    lumo_picker_builtin_open(nullptr, std::move(request));
    for (auto _ : state) {
        ui.frame([] {
            ImGui::Begin("##launcher");
            lumo_ui_builtin_picker_modal(nullptr, nullptr);
            ImGui::End();
        });
    }
    lumo_picker_builtin_close(nullptr);
}
BENCHMARK(BM_BuiltinBrowserFrame)->Arg(50)->Arg(300)->Unit(benchmark::kMicrosecond);
