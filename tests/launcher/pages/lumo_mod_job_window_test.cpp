// The mod job inside a real launcher run: a window on a virtual display of the test's own,
// the frame loop, and a slow commit of the fake provider that the run must wait for.
#include "launcher/pages/lumo_frame_loop.h"
#include "launcher/pages/lumo_mod_job.h"

#include "../launcher_window.h"
#include "support/fake_mod_provider.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {
// The smoke-frame limit closes the window at the fourth frame, while the commit that the idle
// preparation started in the first frame still waits at the fake's gate.
TEST(LumoModJobWindow, ClosingDuringAJobEndsWithQuitAfterTheJob) {
    ASSERT_FALSE(launcher_display().name().empty()) << "scripts/setup installs Xvfb";
    EnvSnapshot env;
    setenv("DISPLAY", launcher_display().name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("VEX_SMOKE_FRAMES", "3", 1);
    unsetenv("VEX_SCRIPT");
    for (const bool cancellable : {false, true}) {
        SCOPED_TRACE(cancellable ? "cancellable" : "plain");
        FakeModProvider fake;
        fake.slow_commit(cancellable);
        fake.ask_preparation(0);
        LumoHostDesc desc{};
        desc.system_name = "SUPER NINTENDO";
        desc.host_keeps_choices = 1;
        desc.mods = fake.table();
        auto model = std::make_unique<LumoModel>();
        lumo_model_init(model.get(), nullptr, &desc, nullptr);
        model->game_selected = 1;
        std::snprintf(model->game_path, sizeof model->game_path, "%s", "/games/game.sfc");

        LumoPlatform platform{};
        ASSERT_TRUE(lumo_platform_open(&platform, "mod job", 640, 480)) << sdl3_error();
        // A plain commit cannot be stopped: the run ends only once the gate opens.
        std::atomic<bool> opened{false};
        std::thread opener([&] {
            fake.wait_until_committing();
            if (cancellable) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            opened = true;
            fake.open_gate();
        });
        const int32_t result = lumo_backend_run(&platform, model.get(), nullptr);
        opener.join();
        lumo_platform_close(&platform);

        EXPECT_EQ(result, kLumoExitQuit);
        EXPECT_EQ(g_lumo_mod_job, nullptr);
        EXPECT_EQ(fake.calls_of(cancellable ? "provider_commit_progress" : "provider_commit").size(),
                  1u);
        if (cancellable) {
            EXPECT_EQ(fake.error, "Stopped."); // the close asked the job to stop
        } else {
            EXPECT_TRUE(opened);
        }
        EXPECT_STREQ(model->mods_status, "");
    }
}
} // namespace
