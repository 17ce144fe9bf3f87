/*
 * Runs the controller configuration page in a headless interface and checks what it does to the
 * model's settings, to config.ini and to keybinds.ini. Each test wraps the page in a lambda, lets
 * the layout settle, then presses controls by panel and label, or hands SDL events straight to the
 * binding capture. Auto Map ties the two together: drawing the page arms the capture for the next
 * input, the event answers it, and a later draw moves on. Its progress sits in the global
 * g_lumo_auto_map, whose player is -1 when no run is active. Tests that need a real pad create a
 * virtual one and skip when the system offers none.
 */
#include "launcher/pages/lumo_controller_config.h"

#include "launcher/lumo_ini.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_pads.h"
#include "launcher/pages/lumo_capture_filters.h"
#include "launcher/pages/lumo_controller_section.h"
#include "platform/sdl3_compat.h"
#include "tests/launcher/pages/controller_fixture.h"
#include "tests/launcher/pages/virtual_pad.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads the file afresh on each call, so it shows what the page has written and not what the model
// holds. An absent key reads as an empty string, which the tests use to show that nothing was
// saved.
std::string ini_value(const std::string& path, const char* section, const char* key) {
    std::string value;
    lumo_ini_get(path.c_str(), section, key, &value);
    return value;
}

SdlEvent key_down(uint32_t scancode) {
    SdlEvent e{};
    e.type = kSdlEventKeyDown;
    e.scancode = scancode;
    // The key code simply repeats the scancode, which is enough for tests that look at the
    // scancode; one that needs the real code sets it afterwards, as the Escape test does.
    e.key = scancode;
    return e;
}

} // namespace

TEST(LumoControllerConfig, DeadzoneSliderWidensForAStoredValueAboveFifty) {
    struct Case {
        int stored;
        int at_right_end;
    };
    // The slider normally ends at 50, and a stored 80 stretches it to 100 so that the value still
    // fits. The stored 50 checks the boundary: it must not widen the range.
    for (const Case c : {Case{80, 100}, Case{50, 50}, Case{0, 50}}) {
        ControllerPage f;
        LumoModel* m = f.model.get();
        m->settings.deadzone[0] = c.stored;
        const auto page = [&] { lumo_page_controller_config(m, &f.theme); };
        f.settle(page);
        const ImRect slider = control_rect(f, "cfg_src", "##dz", page);
        // Guards the drag below: on a slider that was missing or squeezed, the pointer positions
        // would mean nothing.
        ASSERT_GT(slider.GetWidth(), 100.0f) << c.stored;
        // Pressed inside, dragged past the right end.
        f.ui.io().MousePos = ImVec2(slider.Max.x - 2, slider.GetCenter().y);
        f.draw(page);
        // The press gets a frame of its own inside the slider, so the slider is already held when
        // the pointer leaves it and keeps following the mouse.
        f.ui.io().MouseDown[0] = true;
        f.draw(page);
        f.ui.io().MousePos = ImVec2(slider.Max.x + 40, slider.GetCenter().y);
        f.draw(page);
        f.ui.io().MouseDown[0] = false;
        f.draw(page);
        // The pointer stopped 40 past the end, so the value must be clamped to the top of the
        // range.
        EXPECT_EQ(m->settings.deadzone[0], c.at_right_end) << c.stored;
    }
}

TEST(LumoControllerConfig, RenameStoresTheNameAsUserSetAndProfileButtonsNeedAPad) {
    ControllerPage f;
    LumoModel* m = f.model.get();
    const auto page = [&] { lumo_page_controller_config(m, &f.theme); };
    // A keyboard player: the profile buttons do nothing.
    m->settings.input_source[0] = 1;
    f.settle(page);
    // The press is expected to succeed even though the button has no effect for a keyboard player;
    // the proof is in the empty key and the missing dialog below.
    ASSERT_TRUE(f.press("cfg_src", "Save Profile", page));
    ASSERT_TRUE(f.press("cfg_src", "Rename", page));
    EXPECT_EQ(ini_value(f.config(), "Controller.0300aaaa", "Controls"), "");
    EXPECT_EQ(page_window("Rename Controller"), nullptr);

    // Player 0 now gets source 2, a pad, with instance 4 and the GUID that names its section in
    // config.ini, the same section found empty above.
    lumo_set_input_source(m, 0, 2, 4, "Pad", "0300aaaa");
    ASSERT_TRUE(f.press("cfg_src", "Rename", page));
    f.draw(page);
    ASSERT_NE(page_window("Rename Controller"), nullptr);
    // The buffer starts from the pad's name, selected, so typing replaces it.
    f.ui.io().AddInputCharactersUTF8("Blue Pad");
    // Queued characters reach the text field when a frame is drawn, so this has to come before
    // Enter commits the name.
    f.draw(page);
    f.page.key(ImGuiKey_Enter, [&] { f.host(page); });
    EXPECT_EQ(ini_value(f.config(), "Controller.0300aaaa", "Name"), "Blue Pad");
    // The mark that the name is the user's is stored beside the name itself, and the model's copy
    // is updated at once.
    EXPECT_EQ(ini_value(f.config(), "Controller.0300aaaa", "NameCustom"), "1");
    EXPECT_STREQ(m->pad_name[0], "Blue Pad");
    f.draw(page);
    EXPECT_EQ(page_window("Rename Controller"), nullptr);

    ASSERT_TRUE(f.press("cfg_src", "Save Profile", page));
    // The twelve controls are stored in the profile's own order, with Back and Start in fifth and
    // sixth place, whereas Auto Map asks for Start and Select last.
    EXPECT_EQ(ini_value(f.config(), "Controller.0300aaaa", "Controls"),
              "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb");
}

TEST(LumoControllerConfig, AutoMapTakesTheTwelveSnesKeysInOrderAndStops) {
    ControllerPage f;
    LumoModel* m = f.model.get();
    m->settings.input_source[0] = 1;
    const auto page = [&] { lumo_page_controller_config(m, &f.theme); };
    f.settle(page);
    ASSERT_TRUE(f.press("cfg_binds", "Auto Map All", page));
    // F1..F12, one per asked input: no default of another row.
    const char* const names[] = {"Up", "Down", "Left", "Right", "A",     "B",
                                 "X",  "Y",    "L",    "R",     "Start", "Select"};
    for (int i = 0; i < 12; ++i) {
        // The draw must come first in each round: it arms the capture for input i, and without it
        // the event below would find nothing waiting.
        const std::string text = f.draw(page);
        ASSERT_TRUE(m->capture_active) << i;
        EXPECT_EQ(m->capture_index, i);
        char line[64];
        std::snprintf(line, sizeof line, "Auto Map %d/12 - press %s", i + 1, names[i]);
        EXPECT_TRUE(has(text, line)) << text;
        // Scancodes 58 to 69 are F1 to F12, so input 0 gets F1 and input 11 gets F12.
        const SdlEvent key = key_down(58 + static_cast<uint32_t>(i));
        EXPECT_TRUE(lumo_capture_pad_binding(m, &key));
    }
    // These frames let the run notice that the last input is answered and finish instead of arming
    // a thirteenth capture.
    f.draw(page);
    f.draw(page);
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(g_lumo_auto_map.player, -1);
    const char* const rows[] = {"up", "down", "left", "right", "a",     "b",
                                "x",  "y",    "l",    "r",     "start", "select"};
    for (int i = 0; i < 12; ++i) {
        const std::string value = ini_value(f.keys(), "player1", rows[i]);
        // A row can list several bindings separated by commas, and the new key must be the first.
        // With no comma the whole value is compared.
        EXPECT_EQ(value.substr(0, value.find(',')), "F" + std::to_string(i + 1))
            << rows[i] << "\n"
            << ControllerPage::read(f.keys());
    }
}

// While Auto Map waits for an input the capture takes every key, Escape included, before the
// interface sees it: the Escape that ends the waiting capture ends the run too, and an Escape
// of an earlier capture does not end the next run.
TEST(LumoControllerConfig, EscapeDuringAutoMapStopsIt) {
    ControllerPage f;
    LumoModel* m = f.model.get();
    m->settings.input_source[0] = 1;
    const auto page = [&] { lumo_page_controller_config(m, &f.theme); };
    f.settle(page);
    // A single capture outside any run, for row 3, consumes the first Escape.
    lumo_capture_begin_button(m, 3);
    SdlEvent escape = key_down(41); // the Escape scancode
    escape.key = 27;                // its key code
    EXPECT_TRUE(lumo_capture_pad_binding(m, &escape));
    ASSERT_TRUE(f.press("cfg_binds", "Auto Map All", page));
    // Two frames give a leftover Escape the chance to end the new run; the capture must still wait
    // for its first input afterwards.
    f.draw(page);
    f.draw(page);
    ASSERT_TRUE(m->capture_active) << "the earlier Escape stopped the run";
    EXPECT_EQ(m->capture_index, 0);
    EXPECT_TRUE(lumo_capture_pad_binding(m, &escape));
    // The capture ends with the event, but the run itself is closed by the page as it is drawn.
    f.draw(page);
    f.draw(page);
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(g_lumo_auto_map.player, -1);
}

TEST(LumoControllerConfig, AutoMapOnAPadWaitsWhileTheControllerIsHeld) {
    ControllerPage f; // before the pad: it clears the pad list
    VirtualPad pad("auto map pad");
    // The virtual pad depends on the machine, so its absence skips the test rather than failing
    // it.
    if (!pad.ready()) GTEST_SKIP() << "no virtual gamepad";
    LumoModel* m = f.model.get();
    lumo_set_input_source(m, 0, 2, static_cast<int32_t>(pad.info().instance_id), pad.info().name,
                          pad.info().guid);
    const auto page = [&] { lumo_page_controller_config(m, &f.theme); };
    f.settle(page);
    // Held before the run starts: a button that is already down must not be taken as the answer to
    // the first question.
    pad.hold(0, true);
    ASSERT_TRUE(f.press("cfg_binds", "Auto Map All", page));
    std::string text = f.draw(page);
    EXPECT_FALSE(m->capture_active);
    EXPECT_TRUE(has(text, "Auto Map - release the controller to continue")) << text;
    pad.hold(0, false);
    // One frame after the release is enough to arm the capture, this time listening to the pad and
    // not the keyboard.
    text = f.draw(page);
    EXPECT_TRUE(m->capture_active);
    EXPECT_TRUE(m->capture_from_pad);
    EXPECT_TRUE(has(text, "Auto Map 1/12 - press Up on the controller")) << text;
    ASSERT_TRUE(f.press("cfg_binds", "Cancel Auto Map", page));
    EXPECT_FALSE(m->capture_active);
    // Cancelling has to clear both the waiting capture and the run; otherwise the next draw would
    // arm the capture again.
    EXPECT_EQ(g_lumo_auto_map.player, -1);
}

// The page rebuilds the texts of the player it shows before drawing them: keybinds.ini read
// again shows at once for that player, and another player's texts wait until it is shown.
TEST(LumoControllerConfig, BindingTextsFollowKeybindsIniForTheShownPlayer) {
    ControllerPage f;
    LumoModel* m = f.model.get();
    m->settings.input_source[0] = m->settings.input_source[1] = 1;
    m->selected_player = 1;
    const auto page = [&] { lumo_page_controller_config(m, &f.theme); };
    f.settle(page);
    // Index 4 is the A row, after the four directions. Player 0's text is kept to show later that
    // it was left alone.
    const std::string first = m->key_text[0][4];
    // If the binding were F9 already, the comparisons below would hold without any rebuild.
    ASSERT_NE(first, "F9");
    // Both players' sections get the new key, so player 0's old text can only mean that its texts
    // were not rebuilt.
    for (const char* player : {"player1", "player2"})
        lumo_ini_set(f.keys().c_str(), player, "a", "F9");
    // Writing the file does not change the bindings in memory; this reads them in again, and the
    // next draw turns them into texts.
    binds_default_load(f.keys().c_str());
    const std::string shown = f.draw(page);
    EXPECT_TRUE(has(shown, "A [ F9 ]")) << shown;
    EXPECT_STREQ(m->key_text[1][4], "F9");
    EXPECT_EQ(m->key_text[0][4], first) << "player 1 is not shown";
    m->selected_player = 0;
    EXPECT_TRUE(has(f.draw(page), "A [ F9 ]"));
    EXPECT_STREQ(m->key_text[0][4], "F9");
}

TEST(LumoControllerConfig, PanelsFollowThePlayerAndTheHost) {
    // Static storage lets the lambda below use the array without a capture and keeps the pointer
    // it stores in the description valid while the page is drawn.
    static const char* const kActions[] = {"Turbo", "Rewind"};
    struct Case {
        const char* what;
        int player;
        int source;
        // Changes the host description for the case, and may be empty: the last case passes
        // nullptr to test the plain host.
        std::function<void(LumoHostDesc&)> adjust;
        const char* shown;
        const char* hidden;
    };
    // Every case names a panel that must appear or one that must not, with nullptr for the check
    // it leaves out. The gyro and mouse rows come in pairs that share a host and differ only in
    // player or source.
    const Case cases[] = {
        {"gyro, player 1", 0, 1, [](LumoHostDesc& d) { d.has_gyro = 1; }, "cfg_motion", nullptr},
        {"gyro, player 2", 1, 1, [](LumoHostDesc& d) { d.has_gyro = 1; }, nullptr, "cfg_motion"},
        {"mouse on keyboard", 0, 1, [](LumoHostDesc& d) { d.has_keyboard_mouse = 1; }, "cfg_mouse",
         nullptr},
        {"mouse on none", 0, 0, [](LumoHostDesc& d) { d.has_keyboard_mouse = 1; }, nullptr,
         "cfg_mouse"},
        {"zapper", 0, 1, [](LumoHostDesc& d) { d.has_zapper = 1; }, "cfg_zapper", nullptr},
        {"no bindings", 0, 1, [](LumoHostDesc& d) { d.has_key_bindings = 0; }, nullptr,
         "cfg_binds"},
        {"host actions", 0, 1,
         [](LumoHostDesc& d) {
             d.assist_names = kActions;
             d.assist_count = 2;
             d.host_shortcuts = 1;
         },
         "cfg_assist_binds", nullptr},
        {"no actions", 0, 1, nullptr, nullptr, "cfg_assist_binds"},
    };
    for (const Case& c : cases) {
        // A new page for each case, so a panel drawn by an earlier one cannot be mistaken for this
        // one's.
        ControllerPage f("SUPER NINTENDO", c.adjust);
        LumoModel* m = f.model.get();
        m->selected_player = c.player;
        m->settings.input_source[c.player] = c.source;
        const auto page = [&] { lumo_page_controller_config(m, &f.theme); };
        f.draw(page);
        f.draw(page);
        EXPECT_NE(page_child("cfg_src"), nullptr) << c.what;
        if (c.shown) {
            EXPECT_NE(page_child(c.shown), nullptr) << c.what;
        }
        if (c.hidden) {
            EXPECT_EQ(page_child(c.hidden), nullptr) << c.what;
        }
    }
}

TEST(LumoControllerConfig, ALongMultiLinePadNameKeepsConfigIniWellFormed) {
    std::string name;
    for (int i = 0; i < 20; ++i)
        name += "Pad line\r\n"; // 200 characters
    ControllerPage f;
    VirtualPad pad(name.c_str());
    if (!pad.ready()) GTEST_SKIP() << "no virtual gamepad";
    LumoModel* m = f.model.get();
    m->settings.input_source[0] = 1;
    const auto page = [&] { lumo_page_controller_config(m, &f.theme); };
    f.settle(page);
    // Chosen from the source combo's entries, then saved, renamed and synced.
    const auto entries = [&] { lumo_page_device_kind(m, 0); };
    f.settle(entries);
    // The label uses the name the pad reports, which may differ from the one it was created with,
    // and the "##pad0" suffix, which is part of the ID but is not displayed.
    ASSERT_TRUE(f.press("##host", (std::string(pad.info().name) + "##pad0").c_str(), entries))
        << pad.info().name;
    ASSERT_EQ(m->settings.input_source[0], 2);
    f.settle(page);
    ASSERT_TRUE(f.press("cfg_src", "Save Profile", page));
    // The name goes in with its line breaks intact. The player is counted from 1 here, while the
    // settings above index the same player as 0.
    lumo_binds_snes_rename_pad(m, 1, name.c_str());
    lumo_binds_snes_sync_pads(m, g_lumo_pads.pads, g_lumo_pads.count);
    f.draw(page);
    const std::string text = ControllerPage::read(f.config());
    EXPECT_TRUE(ini_well_formed(text)) << text;
    const std::string section = std::string("Controller.") + pad.info().guid;
    EXPECT_EQ(ini_value(f.config(), section.c_str(), "NameCustom"), "1") << text;
    // A line break inside the value would end the entry and leave the rest of the name as a stray
    // line in the file.
    EXPECT_EQ(ini_value(f.config(), section.c_str(), "Name").find('\n'), std::string::npos);
}
