// The netplay modals of the room and the online lists in a real window with the launcher's
// theme and fonts, over the tests' online and mod providers: pictures to look at.
#include "launcher/lumo_fonts.h"
#include "launcher/lumo_window.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_theme.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "launcher/pages/lumo_np_moderation.h"
#include "launcher/pages/lumo_np_mods.h"

#include "../launcher_window.h"
#include "support/fake_mod_provider.h"
#include "support/temp_dir.h"
#include "tests/launcher/fake_online_provider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Returns a temporary string, so a c_str() taken from it lasts only to the end of the calling
// expression, as in the lumo_ui_build_fonts call in SetUp.
std::string font(const char* name) { return std::string(LUMO_ASSET_DIR) + "/fonts/" + name; }

// Theme, host description and both providers are members, so the addresses SetUp hands out stay
// valid for the whole test body.
class NpRoomWindow : public LauncherWindowTest {
  protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function; without this check
        // the lines below would go on without a working window.
        if (HasFatalFailure()) return;
        // Relative to the working directory and not inside dir; shoot builds its file names on the
        // same folder. A folder left from an earlier run is no error.
        std::filesystem::create_directories("np_shots");
        lumo_theme_default(&theme);
        lumo_theme_set_current(&theme);
        lumo_theme_apply_style(theme);
        lumo_ui_build_fonts(theme, 1.0f, font("LatoLatin-Regular.ttf").c_str(), "",
                            font("NotoSansSymbols2-Regular.ttf").c_str(), "");
        mods.offer_resources();
        mods.add_package("demo.pack", "1.2");
        FakeModFeature& music = mods.add_feature("demo.pack", "music", "Orchestral music");
        mods.add_resource(music, "ost", "Soundtrack album", true);
        std::snprintf(music.resources[0].description, sizeof music.resources[0].description,
                      "The FLAC rips of the game's soundtrack CD.");
        desc.netplay = &online.table;
        desc.netplay_available = 1;
        desc.mods = mods.table();
        desc.title = "Glimmerfen";
        desc.system_name = "SUPER NINTENDO";
        desc.media_noun = "ROM";
        desc.host_keeps_choices = 1;
        lumo_model_init(model.get(), nullptr, &desc, nullptr);
        model->netplay_mode = 2;
        lumo_moderation_load(dir.path().c_str());
        // The window takes its size before any modal opens and centres itself on it.
        script("size:900x640;wait:2;quit");
        // Runs until exit_request changes, but for ten frames at most, so a script that never ends
        // cannot hang the test. The request stays set afterwards, which is why shoot resets it.
        for (int i = 0; i < 10 && model->exit_request == kLumoKeepRunning; ++i)
            frame([] {});
    }
    void TearDown() override {
        // The current theme points at a member of this fixture, so it is cleared before the
        // fixture is destroyed.
        lumo_theme_set_current(nullptr);
        LauncherWindowTest::TearDown();
    }
    // Draws until the script has taken the picture; the file's path.
    template <typename Draw> std::string shoot(const char* name, Draw&& draw) {
        const std::string path = std::string("np_shots/") + name + ".png";
        // A picture left from an earlier run would satisfy the existence check at the end even if
        // nothing had been drawn now.
        std::filesystem::remove(path);
        // The previous script ended with quit; without this reset the loop below would stop before
        // its first frame.
        model->exit_request = kLumoKeepRunning;
        script(("wait:4;shot:" + path + ";quit").c_str());
        for (int i = 0; i < 40 && model->exit_request == kLumoKeepRunning; ++i)
            frame(draw);
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        return path;
    }
    // Adds one row to the provider's plan and its transfer state at the same index. The two
    // vectors must grow together, because tests address a row by its place: the second call is
    // plan_state[1].
    void plan(const char* id, const char* name, int installed, const char* status = "",
              const char* runs = "") {
        LumoLobbyModEntry e = fake_plan_entry(id, name, installed, "1.2");
        std::snprintf(e.status, sizeof e.status, "%s", status);
        std::snprintf(e.host_runs, sizeof e.host_runs, "%s", runs);
        std::snprintf(e.resource_keys, sizeof e.resource_keys, "music");
        online.plan.push_back(e);
        online.plan_state.push_back(-1);
    }

    TempDir dir;
    LumoTheme theme{};
    LumoHostDesc desc{};
    FakeOnlineProvider online;
    FakeModProvider mods;
};

TEST_F(NpRoomWindow, LobbyModsAsAGuestWithMissingModsAndATransfer) {
    plan("demo.pack", "Orchestral music", 1, "", "replace music engine\nstream from ost/");
    plan("hd.sprites", "HD sprites", 0);
    plan("widescreen", "Widescreen", 0, "made for the Rev 1 image");
    // Index 1 is hd.sprites, the second mod planned above.
    online.plan_state[1] = 40;
    // Set by hand to agree with the plan: hd.sprites and widescreen are the two rows with
    // installed 0.
    online.mods_missing = 2;
    online.transfer_progress = 40;
    model->lobby_mods_open = 1;
    shoot("lobby_mods_guest", [&] { lumo_page_lobby_mods(model.get(), &theme, &online.table, false); });
    // The same plan once the package that arrived failed the host's announced hash.
    online.plan_state[1] = -2;
    online.transfer_progress = -1;
    online.transfer_error = "the package does not match the hash its host announced";
    shoot("lobby_mods_transfer_failed",
          [&] { lumo_page_lobby_mods(model.get(), &theme, &online.table, false); });
}

// The one planned mod is installed, and the resource key that plan() gives it, music, names the
// feature to which SetUp added the ost resource.
TEST_F(NpRoomWindow, ModFilesNeeded) {
    plan("demo.pack", "Orchestral music", 1);
    shoot("mod_files_needed",
          [&] { lumo_page_mod_files_needed(model.get(), &theme, &online.table, false); });
}

TEST_F(NpRoomWindow, PlayerMenuOnAChatLine) {
    lumo_moderation_set("acc-ann", "Ann", 1);
    auto line = [&] {
        ImGui::TextUnformatted("Ann: anyone up for a race?");
        lumo_np_player_menu(model.get(), &theme, "acc-ann", "Ann", "msg-42");
    };
    // The line has to be laid out for some frames before the pointer can be over it. The point 60,
    // 33 used below must fall on that text.
    for (int i = 0; i < 3; ++i)
        frame(line);
    sdl3_warp_mouse(platform.window, 60, 33);
    sdl3_push_mouse_motion(platform.window, 60, 33);
    frame(line);
    // Button 3 is the right button in SDL. Press and release are pushed before separate frames, so
    // the drawing code sees the button down in one and up in a later one.
    sdl3_push_mouse_button(platform.window, 60, 33, 3, true, 1);
    frame(line);
    sdl3_push_mouse_button(platform.window, 60, 33, 3, false, 1);
    frame(line);
    frame(line);
    // The same callback goes on being drawn, so the menu opened by the click is carried into the
    // picture.
    shoot("player_menu", line);
}

TEST_F(NpRoomWindow, IgnoredAndBlockedAndReport) {
    lumo_moderation_set("acc-ann", "Ann", 1);
    // The name ends in a four-byte UTF-8 character, and the next entry has an empty name, so the
    // list is drawn with both kinds of awkward label.
    lumo_moderation_set("acc-bo", "Bo \xF0\x9F\x8E\xAE", 2);
    lumo_moderation_set("acc-x", "", 2);
    model->moderation_modal_open = 1;
    shoot("ignored_and_blocked", [&] { lumo_page_moderation(model.get(), &theme); });
    model->moderation_modal_open = 0;
    // One frame with the flag cleared lets the first modal close before the report modal is
    // opened.
    frame([&] { lumo_page_moderation(model.get(), &theme); });

    model->report_modal_open = 1;
    std::snprintf(model->report_message_id, sizeof model->report_message_id, "msg-42");
    std::snprintf(model->report_player_name, sizeof model->report_player_name, "Bo");
    model->report_reason = 4;
    std::snprintf(model->report_note, sizeof model->report_note, "Posted the same link 40 times.");
    shoot("report_message", [&] { lumo_page_report(model.get(), &theme); });
}

} // namespace

// One whole launcher run in the lobby room with a match the provider has already launched:
// the room takes it, the launcher ends to play, and the session reaches the settings whole.
TEST(NpLaunchWindow, ATakenMatchEndsTheLauncherToPlayWithTheSessionInTheSettings) {
    ASSERT_FALSE(launcher_display().name().empty()) << "scripts/setup installs Xvfb";
    EnvSnapshot env;
    launcher_display_use();
    setenv("VEX_SMOKE_FRAMES", "120", 1); // a launch never taken ends the run as a quit
    // A script inherited from the environment would otherwise drive this run.
    unsetenv("VEX_SCRIPT");
    TempDir dir;
    const std::string rom = dir.path() + "/game.sfc";
    {
        std::FILE* f = std::fopen(rom.c_str(), "wb");
        ASSERT_TRUE(f);
        const std::string bytes(64 * 1024, '\x5a');
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing flushes the 65536 bytes to disk before the launcher is given the path.
        std::fclose(f);
    }
    FakeOnlineProvider online;
    online.in_lobby = 1;
    online.is_host = 0;
    online.members.push_back(fake_member(0, "Host", "acc-h", 1));
    online.members.push_back(fake_member(1, "Me", "acc-me", 0, 1));
    online.launch_pending = 1;
    auto* bytes = reinterpret_cast<uint8_t*>(&online.session);
    // Gives each byte a value that differs from its neighbours': 7, 20, 33 and so on, wrapping at
    // index 20 to 11. A dropped or shifted part of the session then shows in the memcmp below,
    // which also covers padding.
    for (size_t i = 0; i < sizeof online.session; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 7);
    // Must follow the fill, which would overwrite it.
    online.session.settled = 1;
    LumoHostDesc desc{};
    desc.title = "Glimmerfen";
    desc.system_name = "SUPER NINTENDO";
    desc.media_noun = "ROM";
    desc.host_keeps_choices = 1;
    desc.netplay = &online.table;
    desc.netplay_available = 1;
    const std::string config = dir.path() + "/config.ini"; // its binding files go beside it
    desc.config_path = config.c_str();
    LumoSettings settings{};
    char chosen[1024] = "";
    // The frame loop is installed before lumo_run_window is called.
    lumo_set_frame_loop(lumo_backend_run);
    const LumoAction action = lumo_run_window("netplay launch", &settings, &desc, dir.path().c_str(),
                                              rom.c_str(), chosen, sizeof chosen);
    EXPECT_EQ(action, kLumoPlay);
    // Pins the numeric value too, so reordering the enum would fail here.
    EXPECT_EQ(static_cast<int>(action), 0);
    EXPECT_EQ(online.launches_taken, 1);
    EXPECT_EQ(std::memcmp(&settings.netplay_launch, &online.session, sizeof online.session), 0);
    // The path passed in as the ROM must come back unchanged in the output buffer.
    EXPECT_EQ(std::string(chosen), rom);
}
