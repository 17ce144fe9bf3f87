// The frame loop on the launcher's own window: a close never ends the run while a
// background job runs, and the run then ends as a quit once the job is over.
#include "launcher/lumo_jobs.h"
#include "launcher/pages/lumo_frame_loop.h"

#include "../launcher_window.h"
#include "launcher/fake_host_hooks.h"
#include "support/temp_dir.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// Two ways of ending the run are tried while a job is held: a script that says quit, and a limit
// of one smoke frame. In both, lumo_backend_run must keep going until the job is released and then
// return kLumoExitQuit.
TEST(LumoFrameLoop, ACloseWaitsForTheBackgroundJob) {
    ASSERT_FALSE(launcher_display().name().empty()) << "scripts/setup installs Xvfb";
    struct Case {
        const char* name;
        const char* variable;
        const char* value;
    } cases[] = {
        {"the script ends", "VEX_SCRIPT", "quit"},
        {"the smoke frames are over", "VEX_SMOKE_FRAMES", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvSnapshot env;
        TempDir dir;
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0); // the job writes its choice files here
        // Both variables must be set before lumo_platform_open, so that SDL starts on X11 and on
        // the test's own display.
        setenv("DISPLAY", launcher_display().name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv(c.variable, c.value, 1);
        LumoPlatform platform{};
        ASSERT_TRUE(lumo_platform_open(&platform, "frame loop", 400, 300));

        fake_hooks_reset();
        // The job is made to fail with a known text. The last check finds that text in job_status,
        // which shows that the job reached its own end and was not just dropped.
        fake_hooks().prepare.succeed = 0;
        fake_hooks().prepare.error = "nothing to prepare";
        LumoHostDesc desc{};
        fake_hooks_install(desc);
        auto model = std::make_unique<LumoModel>();
        lumo_model_init(model.get(), nullptr, &desc, nullptr);
        lumo_script_forget();
        // The hold comes before the start, so the job cannot finish before the run begins and
        // job_busy is still true below.
        fake_hooks_hold();
        lumo_job_start_prepare(model.get(), dir.file("game.sfc").c_str());
        ASSERT_TRUE(model->job_busy);

        constexpr auto kHeld = std::chrono::milliseconds(400);
        std::thread release([&] {
            std::this_thread::sleep_for(kHeld);
            fake_hooks_release();
        });
        const auto started = std::chrono::steady_clock::now();
        const int32_t result = lumo_backend_run(&platform, model.get(), nullptr);
        const auto ran = std::chrono::steady_clock::now() - started;
        // Destroying a std::thread that is still joinable calls std::terminate, so the join comes
        // before any check that could leave the test.
        release.join();
        lumo_job_wait();
        lumo_platform_close(&platform);
        lumo_script_forget();
        // The process leaves the temporary directory before dir goes out of scope at the end of
        // this pass.
        ASSERT_EQ(chdir(previous), 0);

        EXPECT_EQ(result, kLumoExitQuit);
        EXPECT_FALSE(model->job_busy);
        EXPECT_GE(ran, kHeld);
        EXPECT_NE(std::string(model->job_status).find("nothing to prepare"), std::string::npos)
            << model->job_status;
    }
}

} // namespace
