// A settings-page frame of the launcher's UI build with 200 shader presets under
// "assets/shaders" beside this program: the Shader row walks the folder on every frame.
#include "bench/page_frames.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_main_view.h"
#include "launcher/pages/lumo_shader_row.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const kRenderers[] = {"SDL", "SDL-Software", "OpenGL"};
const char* const kAspects[] = {"4:3", "8:7", "1:1"};

// Twenty folders of ten presets, as a collection copied in would be.
void lay_out_presets(const fs::path& root) {
    for (int folder = 0; folder < 20; ++folder) {
        const fs::path dir = root / ("pack-" + std::to_string(folder));
        fs::create_directories(dir);
        for (int i = 0; i < 10; ++i)
            std::ofstream(dir / ("preset_" + std::to_string(i) + ".glslp")) << "shaders = 1\n";
    }
}

} // namespace

static void BM_SettingsFrameWith200Presets(benchmark::State& state) {
    const bool stored = state.range(0) != 0; // else no shader chosen
    const fs::path root = lumo_shader_root();
    std::error_code ec;
    fs::remove_all(root, ec);
    lay_out_presets(root);

    LumoHostDesc desc{};
    desc.system_name = "SUPER NINTENDO";
    desc.title = "Glimmerfen";
    desc.host_keeps_choices = 1;
    desc.has_frame_blend = desc.has_run_ahead = desc.has_vsync_choice = 1;
    desc.has_renderer_choice = desc.has_rewind = desc.has_shaders = 1;
    desc.renderer_names = kRenderers;
    desc.renderer_count = 3;
    desc.aspect_names = kAspects;
    desc.aspect_count = 3;
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), nullptr, &desc, nullptr);
    model->view = kLumoViewSettings;
    // A file that is there but not listed (its folder is hidden): every preset is compared
    // with it, every frame.
    fs::create_directories(root / "_drafts");
    std::ofstream(root / "_drafts" / "mine.glslp") << "shaders = 1\n";
    if (stored)
        std::snprintf(model->settings.shader_path, sizeof model->settings.shader_path,
                      "assets/shaders/_drafts/mine.glslp");
    ImGuiFrame ui(1100, 880);
    auto draw = [&] { lumo_page_main(model.get(), nullptr, 1100, 880); };
    bench_page_frames(state, ui, draw);
    state.counters["presets"] = static_cast<double>(g_lumo_shader_presets.size());
    fs::remove_all(root, ec);
}
BENCHMARK(BM_SettingsFrameWith200Presets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
