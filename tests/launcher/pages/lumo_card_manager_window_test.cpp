// The Memory Card Manager in the launcher's own window and frame loop on a virtual display:
// the close that waits for unsaved cards, and pictures of the window's screens.
#include "launcher/lumo_platform.h"
#include "launcher/lumo_script.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "platform/sdl3_compat.h"

#include "tests/launcher/pages/card_fixture.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
class CardWindow : public ::testing::Test {
  protected:
    static XvfbDisplay& display() {
        static XvfbDisplay d;
        return d;
    }
    void SetUp() override {
        ASSERT_FALSE(display().name().empty()) << "scripts/setup installs Xvfb";
        setenv("DISPLAY", display().name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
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
    int32_t run(const std::string& script, int width = 1100, int height = 760) {
        setenv("VEX_SCRIPT", script.c_str(), 1);
        f_.model->exit_request = kLumoKeepRunning; // the last run's script ended with a quit
        LumoPlatform platform;
        if (!lumo_platform_open(&platform, "cards", width, height)) return -1;
        if (quit_first_) sdl3_push_quit();
        const int32_t result = lumo_backend_run(&platform, f_.model.get(), nullptr);
        lumo_platform_close(&platform);
        return result;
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
    EXPECT_EQ(run("wait:3;shot:card_shots/unsaved.png;key:Right;wait:1;key:space;wait:200;"
                  "shot:card_shots/too_late.png"),
              kLumoExitQuit);
    EXPECT_TRUE(std::filesystem::exists("card_shots/unsaved.png"));
    EXPECT_FALSE(std::filesystem::exists("card_shots/too_late.png")); // left before the script ended
    EXPECT_EQ(f_.service.ops().back(), kLumoCardRevert);
    EXPECT_EQ(f_.service.closes, 1); // the run's end resets the manager
    EXPECT_FALSE(lumo_card_manager().open);
}

TEST_F(CardWindow, Screens) {
    struct Shot {
        const char* name;
        void (*prepare)(CardFixture&);
        int width, height;
        bool modal;
    };
    const Shot shots[] = {
        {"manager", [](CardFixture& f) { f.slot(0).selected = 1; }, 1100, 760, false},
        {"save_confirmation",
         [](CardFixture& f) {
             f.slot(0).selected = 0;
             lumo_card_copy_to_other(0);
             lumo_card_ask_save(1);
         },
         1100, 760, true},
        {"details",
         [](CardFixture& f) {
             f.slot(0).selected = 1;
             f.manager().details = true;
         },
         1100, 760, true},
        {"narrow", [](CardFixture&) {}, 520, 860, false},
    };
    for (const Shot& shot : shots) {
        std::filesystem::remove(std::string("card_shots/") + shot.name + ".png");
        f_.open();
        shot.prepare(f_);
        EXPECT_EQ(run(std::string("wait:4;shot:card_shots/") + shot.name + ".png", shot.width, shot.height),
                  kLumoExitQuit);
        // The used blocks show in their green, dimmed while a modal is over the manager.
        EXPECT_EQ(has_colour(std::string("card_shots/") + shot.name + ".png", 0x3C, 0xA0, 0x82), !shot.modal)
            << shot.name;
        lumo_script_forget();
    }
}
