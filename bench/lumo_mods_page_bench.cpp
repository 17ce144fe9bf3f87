// One Features-tab frame over 500 features, the list rebuilt from the provider as every frame
// does, from ImGui's new frame to its draw data.
#include "bench/page_frames.h"
#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_mods_page.h"
#include "support/fake_mod_provider.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

static void BM_FeaturesTabFrame(benchmark::State& state) {
    FakeModProvider fake;
    fake.add_package("pkg", "1.0");
    for (int i = 0; i < 500; ++i) {
        const std::string id = "feature" + std::to_string(i);
        FakeModFeature& f = fake.add_feature("pkg", id.c_str(), id.c_str(), i % 3 == 0);
        std::snprintf(f.info.group, sizeof f.info.group, "Group %d", i % 12);
        std::snprintf(f.info.description, sizeof f.info.description, "What feature %d does.", i);
        f.info.badge = i % 5 == 0 ? 1 : 0;
    }
    LumoHostDesc desc{};
    desc.system_name = "SUPER NINTENDO";
    desc.host_keeps_choices = 1;
    desc.mods = fake.table();
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), nullptr, &desc, nullptr);
    // The fake keeps a record of every call.
    bench_page_window(
        state, [&](const LumoTheme* theme) { lumo_page_mods(model.get(), theme); },
        [&] { fake.calls.clear(); });
}
BENCHMARK(BM_FeaturesTabFrame)->Unit(benchmark::kMicrosecond);
