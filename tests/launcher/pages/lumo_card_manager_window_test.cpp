// The Memory Card Manager in the launcher's own window and frame loop on a virtual display:
// the close that waits for unsaved cards, and pictures of the window's screens.
#include "launcher/lumo_platform.h"
#include "launcher/lumo_script.h"
#include "launcher/pages/lumo_frame_loop.h"

#include "../launcher_window.h"
#include "tests/launcher/pages/card_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
class CardWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(launcher_display_use()) << "scripts/setup installs Xvfb";
        std::filesystem::create_directories("card_shots");
        // A PlayStation-like host: memory cards as its saves, the fake card service.
        desc_.system_name = "PLAYSTATION";
        desc_.console_id = "psx";
        desc_.media_noun = "Disc";
        desc_.title = "Glimmerfen";
        desc_.cards = f_.service.table();
        std::snprintf(settings_.memcard_path[0], sizeof settings_.memcard_path[0], "/cards/one.mcd");
        std::snprintf(settings_.memcard_path[1], sizeof settings_.memcard_path[1], "/cards/two.mcd");
        lumo_model_init(f_.model.get(), &settings_, &desc_, nullptr);
        f_.service.backup[0] = "/backups/primary";
    }
    void TearDown() override {
        unsetenv("VEX_SCRIPT");
        lumo_script_forget();
    }

    // One launcher run under the script; its result.
    int32_t run(const std::string& script, int width = 960, int height = 680) {
        setenv("VEX_SCRIPT", script.c_str(), 1);
        f_.model->exit_request = kLumoKeepRunning; // the last run's script ended with a quit
        LumoPlatform platform;
        if (!lumo_platform_open(&platform, "cards", width, height)) return -1;
        if (quit_first_) push_quit();
        const int32_t result = lumo_backend_run(&platform, f_.model.get(), nullptr);
        lumo_platform_close(&platform);
        return result;
    }
    // A quit as the system sends it, waiting on the queue when the run begins.
    static void push_quit() {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&quit), 1);
    }
    static bool has_colour(const std::string& path, uint8_t r, uint8_t g, uint8_t b) {
        int w = 0, h = 0;
        uint8_t* pixels = lumo_image_load_rgba(path.c_str(), &w, &h);
        bool found = false;
        for (int i = 0; pixels && i < w * h && !found; ++i)
            found = pixels[i * 4] == r && pixels[i * 4 + 1] == g && pixels[i * 4 + 2] == b;
        lumo_image_free(pixels);
        return found;
    }

    void shoot(const std::string& name, int width, int height, bool modal) {
        const std::string path = "card_shots/" + name + ".png";
        std::filesystem::remove(path);
        EXPECT_EQ(run("wait:2;shot:" + path, width, height), kLumoExitQuit);
        EXPECT_EQ(has_colour(path, 0x3C, 0xA0, 0x82), !modal);
    }

    CardFixture f_;
    LumoHostDesc desc_{};
    LumoSettings settings_{};
    bool quit_first_ = false;
};
} // namespace

TEST_F(CardWindow, AQuitWithAnUnsavedCardAsksFirstThenDiscardLeaves) {
    f_.open();
    f_.slot(0).selected = 0;
    lumo_card_copy_to_other(0);
    ASSERT_TRUE(f_.slot(1).dirty);
    quit_first_ = true;
    // The question takes the keyboard: Right moves from Keep Editing to Discard Changes.
    EXPECT_EQ(run("wait:2;shot:card_shots/unsaved.png;key:Right;key:space;wait:200;"
                  "shot:card_shots/too_late.png"),
              kLumoExitQuit);
    EXPECT_TRUE(std::filesystem::exists("card_shots/unsaved.png"));
    EXPECT_FALSE(std::filesystem::exists("card_shots/too_late.png")); // left before the script ended
    EXPECT_EQ(f_.service.ops().back(), kLumoCardRevert);
    EXPECT_EQ(f_.service.closes, 1); // the run's end resets the manager
    EXPECT_FALSE(lumo_card_manager().open);
}

// Each screen in a run of its own (software GL is slow): the used blocks show in their green,
// dimmed while a modal is over the manager.
TEST_F(CardWindow, ManagerWithTwoCards) {
    f_.open();
    f_.slot(0).selected = 1;
    shoot("manager", 960, 680, false);
}

TEST_F(CardWindow, SaveConfirmation) {
    f_.open();
    f_.slot(0).selected = 0;
    lumo_card_copy_to_other(0);
    lumo_card_ask_save(1);
    shoot("save_confirmation", 960, 680, true);
}

TEST_F(CardWindow, SaveDetails) {
    f_.open();
    f_.slot(0).selected = 1;
    f_.manager().details = true;
    shoot("details", 960, 680, true);
}

TEST_F(CardWindow, NarrowWindowScrollsSideways) {
    f_.open();
    shoot("narrow", 520, 860, false);
}
