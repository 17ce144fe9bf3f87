// The SNES pad synchronisation the launcher runs every frame: with every player on a
// gamepad it reads each player's pad profile from config.ini.  Eight players and a config.ini
// of 500 lines.
#include "launcher/lumo_bind_paths.h"
#include "launcher/lumo_binds.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_pad_info.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
std::string write_config() {
    char dir[] = "/tmp/orrin-pad-sync-bench-XXXXXX";
    // mkdtemp fills in the X's of dir in place; if it fails, the file goes straight into /tmp.
    const std::string path = std::string(mkdtemp(dir) ? dir : "/tmp") + "/config.ini";
    std::string text = "[Graphics]\n";
    // One header line, 451 settings and eight pad sections of six lines, counting the blank one,
    // make 500.
    for (int line = 0; line < 451; ++line)
        text += "Setting" + std::to_string(line) + " = value number " + std::to_string(line) + "\n";
    for (int pad = 0; pad < 8; ++pad)
        text += "[Controller.0300" + std::to_string(1000 + pad) +
                "]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, "
                "Lb, Rb\nDeadzone = 12\nName = Pad " +
                std::to_string(pad) + "\nNameCustom = 1\n\n";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    return path;
}

void BM_SnesPadSync(benchmark::State& state) {
    const std::string config = write_config();
    // Set before the timed loop, so the sync reads the generated file.
    lumo_binds_remember_config_path(config.c_str());
    LumoHostDesc desc{};
    desc.system_name = "SUPER NINTENDO";
    desc.max_players = 8;
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), nullptr, &desc, nullptr);
    LumoPadInfo pads[8] = {};
    for (int i = 0; i < 8; ++i) {
        pads[i].instance_id = static_cast<uint32_t>(i);
        std::snprintf(pads[i].name, sizeof pads[i].name, "Pad %d", i);
        std::snprintf(pads[i].guid, sizeof pads[i].guid, "0300%d", 1000 + i);
        // Player i gets pad i, with the same index, name and GUID as the pads entry later passed
        // to the sync.
        lumo_set_input_source(model.get(), i, 2, i, pads[i].name, pads[i].guid);
    }
    for (auto _ : state) {
        lumo_binds_snes_sync_pads(model.get(), pads, 8);
        // Reads the last player's name, so the loop's result counts as used.
        benchmark::DoNotOptimize(model->pad_name[7][0]);
    }
    state.SetLabel("8 gamepad players, 500-line config.ini");
    std::remove(config.c_str());
    // Cutting the path at its last slash gives the scratch directory. rmdir takes only an empty
    // directory, so the file has to be removed first.
    rmdir(config.substr(0, config.rfind('/')).c_str());
}
BENCHMARK(BM_SnesPadSync)->Unit(benchmark::kMicrosecond);
} // namespace
