/*
 * Drives the controller page's model through its C functions and checks the fields they leave
 * behind: which input capture listens, where a captured code is stored, and how sources, players,
 * pad types and light gun options are kept. Models come from binds_model, given a system name,
 * usually a player count and a lambda that switches on host features. A capture is begun, then fed
 * by a store call or advanced by the guided run, then cancelled, and each step depends on the
 * state left by the one before. Out-of-range arguments are tried throughout, and show which calls
 * refuse and which clamp.
 */
#include "launcher/lumo_input_capture.h"

#include "launcher/binds_fixture.h"
#include "launcher/lumo_bind_paths.h"
#include "launcher/lumo_profiles.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Which of the three capture kinds listens: button or assist, keyboard file, hotkey.
std::string listening(const LumoModel& m) {
    // Button and assist captures share capture_active, so both show as C. The result is "---" when
    // nothing listens, and "CK-" when a capture and a keyboard file listen together.
    return std::string(m.capture_active ? "C" : "-") + (m.keyfile_active ? "K" : "-") +
           (m.hotkey_active ? "H" : "-");
}

using Begin = void (*)(LumoModel*);
// These wrappers give four calls with different arguments one signature, so that a table can hold
// them. Their indexes are in range; 11 and 19 are the last that the keyboard file and hotkey
// captures accept.
void button(LumoModel* m) { lumo_capture_begin_button(m, 3); }
void assist(LumoModel* m) { lumo_capture_begin_assist(m, 1, 1); }
void keyfile(LumoModel* m) { lumo_capture_begin_keyfile(m, 11); }
void hotkey(LumoModel* m) { lumo_capture_begin_hotkey(m, 19); }
} // namespace

TEST(InputCapture, TheKindsStopEachOtherInEveryOrder) {
    struct Kind {
        Begin begin;
        const char* alone;
    } kinds[] = {{button, "C--"}, {assist, "C--"}, {keyfile, "-K-"}, {hotkey, "--H"}};
    // Starting the second kind over the first: an assist capture leaves a keyboard-file
    // capture listening, every other start stops the kinds it is not.
    const char* want[4][4] = {{"C--", "C--", "-K-", "--H"},
                              {"C--", "C--", "-K-", "--H"},
                              {"C--", "CK-", "-K-", "--H"},
                              {"C--", "C--", "-K-", "--H"}};
    // Rows of want are the first kind and columns the second, in the order of kinds: want[2][1], a
    // keyboard file and then an assist, is the one pair that leaves two listening.
    for (int first = 0; first < 4; ++first) {
        for (int second = 0; second < 4; ++second) {
            // Each pair needs a fresh model, or a flag left by the previous pair could hide a
            // missing stop. The assist count is needed because begin_assist does nothing on a host
            // without assist actions.
            auto m = binds_model("PLAYSTATION", 2, [](LumoHostDesc& d) { d.assist_count = 4; });
            kinds[first].begin(m.get());
            EXPECT_EQ(listening(*m), kinds[first].alone);
            kinds[second].begin(m.get());
            EXPECT_EQ(listening(*m), want[first][second]) << first << " then " << second;
            // The three cancels run whatever is listening, so cancelling an idle kind must do no
            // harm.
            lumo_capture_cancel(m.get());
            lumo_capture_cancel_keyfile(m.get());
            lumo_capture_cancel_hotkey(m.get());
            EXPECT_EQ(listening(*m), "---");
        }
    }
}

TEST(InputCapture, BeginChecksItsRangeAndAnswersTheCount) {
    auto m = binds_model("PLAYSTATION");
    // Index 24 is one past the last button: the capture is refused, yet the count is still the
    // answer.
    EXPECT_EQ(lumo_capture_begin_button(m.get(), 24), 24);
    EXPECT_EQ(listening(*m), "---");
    EXPECT_EQ(lumo_capture_begin_button_pad(m.get(), 23), 24);
    EXPECT_TRUE(m->capture_from_pad);
    EXPECT_EQ(m->capture_index, 23);
    // Starts over the pad capture of button 23 and has to clear its from-pad flag, or the key slot
    // would wait for the wrong device.
    lumo_capture_begin_button_mode(m.get(), 2, 1);
    EXPECT_EQ(m->capture_key_slot, 1);
    EXPECT_FALSE(m->capture_from_pad);
    lumo_capture_begin_assist(m.get(), 0, 1); // no assist actions: nothing
    EXPECT_FALSE(m->capture_assist);
    // 12 and 20 are one past the end. A valid start would stop the button capture, so the "C--"
    // below shows that the range is checked before other captures are stopped.
    lumo_capture_begin_keyfile(m.get(), 12);
    lumo_capture_begin_hotkey(m.get(), 20);
    EXPECT_EQ(listening(*m), "C--");
    // Without a model the answer is 12, not the 24 of this system.
    EXPECT_EQ(lumo_capture_begin_button(nullptr, 0), 12);
}

TEST(InputCapture, StoresGoWhereTheCaptureAims) {
    auto m = binds_model("PLAYSTATION", 2, [](LumoHostDesc& d) { d.assist_count = 2; });
    // Picks the row that the button stores go to, hence the [1] in the checks below.
    m->selected_player = 1;
    lumo_capture_begin_button(m.get(), 5);
    lumo_capture_store_pad(m.get(), 7); // a key capture takes no pad input
    EXPECT_EQ(m->settings.pad_binding[1][5], 0);
    lumo_capture_store_key(m.get(), 44);
    EXPECT_EQ(m->settings.key_binding[1][5], 44);
    // Begun while the button capture is still on: the next store must reach assist_button and no
    // longer the button row. The last argument asks for pad input here.
    lumo_capture_begin_assist(m.get(), 1, 1);
    lumo_capture_store_pad(m.get(), 1004);
    EXPECT_EQ(m->settings.assist_button[1], 1004);
    lumo_capture_cancel(m.get());
    // The cancelled capture must swallow this 9, so the 1004 stored before stays.
    lumo_capture_store_pad(m.get(), 9);
    EXPECT_EQ(m->settings.assist_button[1], 1004);
}

TEST(InputCapture, MapAllRunsTheGuidedOrder) {
    for (const bool pad : {false, true}) {
        auto m = binds_model("PLAYSTATION");
        // Source 2 is a gamepad; without this call the run captures keys.
        if (pad) lumo_set_input_source(m.get(), 0, 2, 4, "Pad", "0300abcd");
        lumo_capture_map_all_start(m.get());
        std::vector<int> order;
        while (m->map_all_active) {
            ASSERT_TRUE(m->capture_active);
            EXPECT_EQ(m->capture_from_pad != 0, pad);
            // order is still empty in the first round, so a pad run has the flag off for the first
            // button and on from the second, while a keyboard run has it off throughout. The push
            // has to stay below this check.
            EXPECT_EQ(m->map_all_wait_idle != 0, pad && !order.empty());
            order.push_back(m->capture_index);
            lumo_capture_map_all_next(m.get());
            // Stops a run that never ends: the 25th round fails here instead of looping forever.
            ASSERT_LE(order.size(), 24u);
        }
        EXPECT_EQ(order, std::vector<int>(g_lumo_psx_capture_order, g_lumo_psx_capture_order + 24));
        EXPECT_FALSE(m->capture_active);
        EXPECT_EQ(m->map_all_step, 0);
    }
    // Cancelling after one step must end the guided run as well as the capture, and rewind the
    // step for the next start.
    auto m = binds_model("PLAYSTATION");
    lumo_capture_map_all_start(m.get());
    lumo_capture_map_all_next(m.get());
    lumo_capture_cancel(m.get());
    EXPECT_FALSE(m->map_all_active);
    EXPECT_EQ(m->map_all_step, 0);
    // The guided run does not start on this system.
    auto snes = binds_model("SUPER NINTENDO");
    lumo_capture_map_all_start(snes.get());
    EXPECT_FALSE(snes->map_all_active);
}

TEST(InputCapture, AssistCodes) {
    auto m = binds_model("SUPER NINTENDO", 2, [](LumoHostDesc& d) {
        d.assist_count = 3;
        d.pointer_assist_action = 2; // 1-based: action 1
    });
    // An ordinary action gets button + 1, so button 3 gives 4 and 0 stays free to mean no code.
    // The pointer action gets 1000 plus a bit mask: button 3 gives 1000 + 8 = 1008, button 0 gives
    // 1001. Button 31 is fine for the first form (32) but 0 for the second, since 1 << 31 does not
    // fit an int32_t.
    struct Case {
        int assist, button;
        int32_t want;
    } cases[] = {{0, 3, 4},  {1, 3, 1008}, {0, 32, 0},  {1, 32, 0}, {1, 30, (1 << 30) + 1000},
                 {1, 31, 0}, {0, 31, 32},  {0, -1, 0}, {1, 0, 1001}};
    for (const Case& c : cases)
        EXPECT_EQ(lumo_assist_binding_code(m.get(), c.assist, c.button), c.want)
            << c.assist << " " << c.button;
}

TEST(InputCapture, SourcesAndTheirLabels) {
    auto m = binds_model("SUPER NINTENDO", 4);
    const std::string long_name(70, 'n');
    // Player 9 lands in row 7, the last of eight, although this model has four players. The name
    // is cut to 63 characters, and the claim is stored as the pad number plus one, 6 as 7, which
    // leaves 0 for no claim.
    lumo_set_input_source(m.get(), 9, 2, 6, long_name.c_str(), "abcdef");
    EXPECT_EQ(std::string(m->pad_name[7]), long_name.substr(0, 63));
    EXPECT_EQ(m->settings.pad_claim[7], 7);
    lumo_set_input_source(m.get(), 1, 2, 3, nullptr, nullptr);
    EXPECT_STREQ(m->pad_name[1], "Gamepad");
    EXPECT_STREQ(lumo_label_input_source(m.get(), 1), "Gamepad");
    // A pad that really is called "Gamepad" cannot be told from the fallback name, so its label is
    // the GUID if there is one.
    lumo_set_input_source(m.get(), 1, 2, 3, "Gamepad", "0300ff");
    EXPECT_STREQ(lumo_label_input_source(m.get(), 1), "0300ff");
    lumo_set_input_source(m.get(), 1, 7, 3, "x", "y"); // clamped to a gamepad
    EXPECT_STREQ(lumo_label_input_source(m.get(), 1), "x");
    // Switching to the keyboard has to drop the pad's claim and GUID, even though this call passes
    // both.
    lumo_set_input_source(m.get(), 1, 1, 3, "x", "y");
    EXPECT_EQ(m->settings.pad_claim[1], 0);
    EXPECT_STREQ(m->settings.pad_guid[1], "");
    EXPECT_STREQ(lumo_label_input_source(m.get(), 1), "Keyboard");
    m->settings.input_source[2] = -1;
    EXPECT_STREQ(lumo_label_input_source(m.get(), 2), "None");

    auto kbm = binds_model("PLAYSTATION", 2, [](LumoHostDesc& d) { d.has_keyboard_mouse = 1; });
    lumo_set_keyboard_mouse(kbm.get(), 1);
    EXPECT_STREQ(lumo_label_input_source(kbm.get(), 0), "Keyboard + Mouse");
    lumo_set_keyboard_mouse(kbm.get(), 0);
    EXPECT_STREQ(lumo_label_input_source(kbm.get(), 0), "Keyboard");
    EXPECT_STREQ(lumo_hotkey_label(3), "Pause (dimmed)");
    // 20 is one past the last hotkey; out-of-range numbers get a label, not a null pointer.
    EXPECT_STREQ(lumo_hotkey_label(20), "?");
    EXPECT_STREQ(lumo_hotkey_label(-1), "?");
}

TEST(InputCapture, PlayersPortsAndTheMultitap) {
    auto m = binds_model("PLAYSTATION", 8, [](LumoHostDesc& d) {
        d.port_count = 4;
        d.pad_types_from_profile = 1;
    });
    // The host offers eight players and four ports, but with the multitap off both counts are held
    // at two.
    EXPECT_EQ(lumo_player_count(m.get()), 2);
    EXPECT_EQ(lumo_port_count(m.get()), 2);
    EXPECT_TRUE(lumo_psx_multitap_shown(m.get()));
    EXPECT_TRUE(lumo_psx_multitap_available(m.get()));
    lumo_psx_multitap_toggle(m.get());
    EXPECT_EQ(lumo_player_count(m.get()), 8);
    EXPECT_EQ(lumo_port_count(m.get()), 4);
    lumo_psx_multitap_analog_toggle(m.get());
    EXPECT_TRUE(lumo_psx_multitap_analog_on(m.get()));
    // Player 5 exists only while the multitap is on. Switching it off must pull the selection back
    // to 1, the last of the two remaining, or the page would point at a player who is gone.
    m->selected_player = 5;
    lumo_psx_multitap_toggle(m.get());
    EXPECT_EQ(m->selected_player, 1);
    EXPECT_FALSE(lumo_psx_multitap_on(m.get()));

    auto two = binds_model("PLAYSTATION", 2);
    // A two-player host has no use for a multitap, so the toggle must leave the setting alone.
    lumo_psx_multitap_toggle(two.get());
    EXPECT_FALSE(two->settings.psx_multitap);
    EXPECT_FALSE(lumo_psx_multitap_shown(two.get()));
    EXPECT_EQ(lumo_player_count(nullptr), 1);
}

TEST(InputCapture, PadTypesStylusMouseAndResets) {
    auto m = binds_model("SUPER NINTENDO", 8, [](LumoHostDesc& d) {
        d.uses_pad_types = 1;
        d.pad_types_from_profile = 1;
        d.has_virtual_stylus = 1;
        d.has_assist_actions = 1;
    });
    // Choosing a source also sets the pad type: a gamepad gives 1 here, and the keyboard further
    // down gives 2.
    lumo_set_input_source(m.get(), 1, 2, 0, "p", "g");
    EXPECT_EQ(m->settings.pad_type[1], 1);
    lumo_set_pad_type(m.get(), 4, 2); // players above 2 choose for player 2
    EXPECT_EQ(m->settings.pad_type[1], 2);
    // Type 0 is not stored as such; it falls back to 1, the type the gamepad source gave.
    lumo_set_pad_type(m.get(), 4, 0);
    EXPECT_EQ(m->settings.pad_type[1], 1);
    lumo_set_input_source(m.get(), 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(m->settings.pad_type[1], 2);
    lumo_set_pad_type(m.get(), 1, 1); // a keyboard player keeps type 2
    EXPECT_EQ(m->settings.pad_type[1], 2);

    // 0 stands for no choice made and counts as on, so the first toggle goes to -1 and the second
    // to 1. Toggling does not return to 0.
    m->settings.virtual_stylus = 0;
    EXPECT_TRUE(lumo_virtual_stylus_enabled(m.get()));
    lumo_toggle_virtual_stylus(m.get());
    EXPECT_EQ(m->settings.virtual_stylus, -1);
    lumo_toggle_virtual_stylus(m.get());
    EXPECT_EQ(m->settings.virtual_stylus, 1);

    EXPECT_FLOAT_EQ(lumo_set_mouse_sensitivity(m.get(), 3.0f), 0.5f);
    // 0.0f / 0.0f is NaN, for which ordered comparisons are false; a plain pair of limit checks
    // would let it through, so it has to end at the lower limit.
    EXPECT_FLOAT_EQ(lumo_set_mouse_sensitivity(m.get(), 0.0f / 0.0f), 0.01f);
    lumo_set_mouse_button(m.get(), 2, -7);
    EXPECT_EQ(m->settings.mouse_button[2], -1);
    // Both arguments are clamped: player 12 to row 7, 250 to 100.
    lumo_set_deadzone(m.get(), 12, 250);
    EXPECT_EQ(m->settings.deadzone[7], 100);
    lumo_open_controller_page(m.get(), -3);
    EXPECT_EQ(m->view, 2);
    EXPECT_EQ(m->selected_player, 0);

    LumoSettings defaults{};
    // A non-zero value at player 3, button 23 shows that the reset copies that player's row up to
    // its last button; 5 must go back to 77.
    defaults.key_binding[3][23] = 77;
    m->host_defaults = defaults;
    m->has_host_defaults = 1;
    m->settings.key_binding[3][23] = 5;
    lumo_player_bindings_reset(m.get(), 3);
    EXPECT_EQ(m->settings.key_binding[3][23], 77);
    // Assist keys are reset from the model's own assist_default_key, not from host_defaults.
    m->assist_default_key[2] = 66;
    m->settings.assist_key[2] = 1;
    lumo_assist_reset_defaults(m.get());
    EXPECT_EQ(m->settings.assist_key[2], 66);
}

TEST(InputCapture, LightGunOptionsGoToTheNesFileOrTheSettings) {
    TempDir dir;
    lumo_binds_remember_bindings_path(dir.file("keybinds.ini").c_str());
    auto nes = binds_model("NINTENDO", 2, [](LumoHostDesc& d) { d.has_zapper = 1; });
    // Starts switched on so that the toggle has to write false, which an untouched option could
    // not prove.
    nes->zapper_mouse_on = 1;
    lumo_zapper_toggle_mouse(nes.get());
    EXPECT_FALSE(nes->zapper_mouse_on);
    // The two keys are written together, so toggling the mouse also records the crosshair.
    EXPECT_NE(read_file(dir.file("keybinds.ini")).find("[zapper]\nmouse = false\ncrosshair = false\n"),
              std::string::npos);

    auto kept = binds_model("NINTENDO", 2, [](LumoHostDesc& d) {
        d.has_zapper = 1;
        // With assist actions the option goes to the settings field, which steps from 1 to -1; off
        // is stored as -1, apart from an unset 0.
        d.has_assist_actions = 1;
    });
    lumo_zapper_toggle_crosshair(kept.get());
    EXPECT_EQ(kept->settings.zapper_crosshair, 1);
    lumo_zapper_toggle_crosshair(kept.get());
    EXPECT_EQ(kept->settings.zapper_crosshair, -1);
    // Without a light gun the toggle must change nothing.
    auto none = binds_model("NINTENDO");
    lumo_zapper_toggle_mouse(none.get());
    EXPECT_FALSE(none->zapper_mouse_on);
    lumo_binds_remember_bindings_path(nullptr);
}
