// The ways into netplay in the launcher's own window and frame loop on a virtual display,
// over the tests' scripted lobby: a picture of each modal.
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_platform.h"
#include "launcher/lumo_script.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "launcher/pages/lumo_np_entry.h"
#include "launcher/pages/lumo_np_glue.h"
#include "platform/sdl3_compat.h"

#include "../launcher_window.h"
#include "launcher/fake_online_provider.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {
// Each test sets the model to show one modal and then calls shoot. The checks there cover a normal
// exit and the picture's size, not what it shows, so wording belongs in the page tests.
class NpWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(launcher_display_use()) << "scripts/setup installs Xvfb";
        std::filesystem::create_directories(shots_);
        fake_.script_demo();
        desc_.title = "Glimmerfen";
        desc_.system_name = "SUPER NINTENDO";
        desc_.console_id = "snes";
        desc_.host_keeps_choices = 1;
        desc_.netplay_available = 1;
        desc_.netplay = &fake_.table;
        std::snprintf(settings_.player_name, sizeof settings_.player_name, "Wren");
        // Comes after the provider, description and settings have been filled in, since the model
        // is set up from them. The view is chosen afterwards.
        lumo_model_init(model_.get(), &settings_, &desc_, nullptr);
        model_->view = kLumoViewNetplayMode;
    }
    void TearDown() override {
        // The environment outlives a test within the same process, so the script is removed and
        // the launcher's memory of it dropped; the next test then starts with its own.
        unsetenv("VEX_SCRIPT");
        lumo_script_forget();
    }

    // One launcher run that takes a picture once the modal has settled.
    void shoot(const std::string& name) {
        const std::string path = (shots_ / (name + ".png")).string();
        // A picture left by an earlier run would otherwise satisfy the size check even if this run
        // drew nothing.
        std::filesystem::remove(path);
        setenv("VEX_SCRIPT", ("wait:3;shot:" + path).c_str(), 1);
        LumoPlatform platform;
        ASSERT_TRUE(lumo_platform_open(&platform, "netplay", 1100, 880));
        EXPECT_EQ(lumo_backend_run(&platform, model_.get(), nullptr), kLumoExitQuit);
        lumo_platform_close(&platform);
        // file_size throws if the picture was not written, which also fails the test.
        EXPECT_GT(std::filesystem::file_size(path), 10000u) << path;
    }

    // Pictures beside the test program; the settings file the modals write lands in a
    // folder of the test's own.
    std::filesystem::path shots_ = std::filesystem::current_path() / "np_shots";
    // Members are initialised in the order they are declared. The picture folder must be worked
    // out before this one changes the working directory, so keep it below shots_.
    WorkingTempDir cwd_;
    FakeOnlineProvider fake_;
    LumoHostDesc desc_{};
    LumoSettings settings_{};
    std::unique_ptr<LumoModel> model_ = std::make_unique<LumoModel>();
};
} // namespace

TEST_F(NpWindow, HostLobbyWithTwoInterfacesAndLobbyKinds) {
    fake_.lobby_kinds = 1;
    fake_.spectators_allowed = 1;
    // Online mode, so that the click opens the modal for a room on the lobby server.
    model_->netplay_mode = 2;
    lumo_np_host_lobby_click(model_.get());
    ASSERT_TRUE(model_->host_modal_open);
    shoot("host_lobby");
}

TEST_F(NpWindow, JoinDirectWithItsRefusal) {
    std::snprintf(model_->join_host_ip, sizeof model_->join_host_ip, "192.168.1.4");
    std::snprintf(model_->netplay_status, sizeof model_->netplay_status, "Incorrect password.");
    model_->join_direct_open = 1;
    shoot("join_direct");
}

TEST_F(NpWindow, JoinLobbyAsksForThePassword) {
    model_->selected_lobby = 1;
    model_->join_password_modal_open = 1;
    std::snprintf(model_->join_password, sizeof model_->join_password, "secret");
    shoot("join_lobby");
}

TEST_F(NpWindow, PlayerNameWithTheSignInPanel) {
    fake_.account_handle = "wren";
    lumo_np_adopt_account_name(model_.get());
    shoot("player_name");
}
