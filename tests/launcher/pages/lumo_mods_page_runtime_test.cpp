// The Mods page over the mod runtime's own table, as Orrin hands it in, instead of the fake
// provider: what the runtime has installed is what the page lists.
#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_mods_page.h"
#include "mods/snes_mod_runtime.h"
#include "tests/launcher/pages/page_fixture.h"
#include "tests/mods/mods_root.h"

#include <gtest/gtest.h>

#include <string>

TEST(ModsPageOverTheRuntime, BothTabsListWhatTheRuntimeHasInstalled) {
    ModsRoot root;
    root.install("pack.a", "1.0.0",
                 manifest_text("pack.a", "1.0.0", "Brass Band",
                               "[[feature]]\nid = \"horns\"\nname = \"Louder horns\"\n"));
    ASSERT_EQ(snes_mod_runtime_initialize_c(root.path().c_str(), "glimmerfen",
                                            std::string(64, 'a').c_str()),
              1)
        << snes_mod_runtime_last_error_c();
    PageFixture f;
    f.desc.mods = snes_mod_runtime_launcher_provider_c();
    f.build("/games/game.sfc");
    f.model->game_selected = 1;
    const auto page = [&] { lumo_page_mods(f.model.get(), &f.theme); };

    f.model->mods_tab = 0;
    f.draw(page);
    const std::string features = f.draw(page);
    EXPECT_NE(features.find("Louder horns"), std::string::npos) << features;

    f.model->mods_tab = 1;
    f.draw(page);
    const std::string packages = f.draw(page);
    EXPECT_NE(packages.find("Brass Band"), std::string::npos) << packages;
    EXPECT_EQ(packages.find("Louder horns"), std::string::npos) << "features stay on their tab";
}
