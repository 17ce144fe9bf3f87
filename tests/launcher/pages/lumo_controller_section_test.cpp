/*
 * Drives the controller page through the ControllerPage fixture: a test plugs pads, draws part of
 * the page to text, presses widgets by their label, then reads the model's settings or the config
 * file back. Player indices passed to the page functions start at 0, so index 0 is the player
 * labelled PLAYER 1. The connected pads and the open player tab are globals that the page
 * functions work with, which is why the tests that move the tab put it back to 0 when they finish.
 */
#include "launcher/pages/lumo_controller_section.h"

#include "launcher/lumo_ini.h"
#include "launcher/lumo_input_capture.h"
#include "tests/launcher/pages/controller_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const char* part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// getline drops the line ends, and a final newline adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace

TEST(LumoControllerSection, PadEntriesNameTwinsAndRefuseAPadAnotherPlayerHolds) {
    ControllerPage f;
    LumoModel* m = f.model.get();
    const auto entries = [&] { lumo_page_device_kind(m, 0); };
    std::string text = f.draw(entries);
    EXPECT_TRUE(has(text, "(no gamepad connected)"));

    ControllerPage::plug(10, "Pad", "0300aaaa");
    ControllerPage::plug(11, "Pad", "0300aaaa");
    ControllerPage::plug(12, "Gamepad", "0300bbbb");
    lumo_set_input_source(m, 1, 2, 11, "Pad", "0300aaaa"); // player 2 holds the twin
    // Player 1 starts on the keyboard, so a refused press shows as an unchanged 1, distinct from
    // the 0 that None stores and the 2 that a pad stores.
    m->settings.input_source[0] = 1;
    text = f.draw(entries);
    // Twins with equal name and GUID are told apart by a number, and the pad plugged as "Gamepad"
    // is expected to read "Controller".
    EXPECT_TRUE(has(text, "None\nKeyboard\nPad\nPad (2)\nController")) << text;
    EXPECT_FALSE(has(text, "(no gamepad connected)"));

    // The held twin cannot be chosen; the other one can.
    ASSERT_TRUE(f.press("##host", "Pad (2)##pad1", entries));
    EXPECT_EQ(m->settings.input_source[0], 1);
    ASSERT_TRUE(f.press("##host", "Pad##pad0", entries));
    EXPECT_EQ(m->settings.input_source[0], 2);
    // The claim is the pad's instance plus one: pad 0 was plugged as instance 10, so 11 here does
    // not mean the twin, whose instance is 11.
    EXPECT_EQ(m->settings.pad_claim[0], 11);
    EXPECT_STREQ(m->settings.pad_guid[0], "0300aaaa");
    ASSERT_TRUE(f.press("##host", "None", entries));
    EXPECT_EQ(m->settings.input_source[0], 0);
}

TEST(LumoControllerSection, AStoredPlayStationPadThatIsUnpluggedReadsDisconnected) {
    ControllerPage f("PLAYSTATION");
    LumoModel* m = f.model.get();
    ControllerPage::plug(3, "Old Pad", "0300dddd");
    lumo_set_input_source(m, 0, 2, 3, "Old Pad", "0300dddd");
    // The pad is stored while it is still in the connected list. The list is then emptied and the
    // player moved to the keyboard, so the name drawn below cannot come from a connected pad.
    lumo_binds_psx_store_pads(m, g_lumo_pads.pads, g_lumo_pads.count);
    g_lumo_pads = LumoConnectedPads{};
    lumo_set_input_source(m, 0, 1, 0, nullptr, nullptr);
    // Drawn for index 1 although the pad was set for index 0: a stored pad is listed for a player
    // who did not hold it.
    const std::string text = f.draw([&] { lumo_page_device_kind(m, 1); });
    EXPECT_TRUE(has(text, "Old Pad (disconnected)")) << text;
}

TEST(LumoControllerSection, ChoosingAPadCopiesItsSavedControlsIntoTheGamepadMap) {
    ControllerPage f("SUPER NINTENDO", {},
                     "[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, "
                     "Start, B, A, Y, X, Lb, Rb\n\n[Controller.0300aaaa]\n"
                     "Controls = A, B, X, Y, Back, Start, Lb, Rb, L2, R2, L3, R3\n"
                     "Name = Blue Pad\nDeadzone = 25\n");
    LumoModel* m = f.model.get();
    ControllerPage::plug(4, "Pad", "0300aaaa");
    // The snapshot is taken before the first draw, so a line written by merely drawing the page
    // would count as a change as well.
    const std::vector<std::string> before = lines_of(ControllerPage::read(f.config()));
    const auto entries = [&] { lumo_page_device_kind(m, 0); };
    f.settle(entries);
    ASSERT_TRUE(f.press("##host", "Pad##pad0", entries));

    // The one line that changed is player 1's map.
    const std::vector<std::string> after = lines_of(ControllerPage::read(f.config()));
    // The loop below pairs lines by index, so an added or dropped line has to stop the test here;
    // it would shift the pairs or run past the end of the shorter list.
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::string> changed;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) changed.push_back(before[i] + " -> " + after[i]);
    EXPECT_EQ(changed, (std::vector<std::string>{
                           "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, "
                           "Y, X, Lb, Rb -> Controls = A, B, X, Y, Back, Start, Lb, Rb, L2, R2, "
                           "L3, R3"}));
    // Deadzone and name come from the pad's own section, so "Blue Pad" replaces the plugged name
    // "Pad". Both reach the model without changing another line of the file.
    EXPECT_EQ(m->settings.deadzone[0], 25);
    EXPECT_STREQ(m->pad_name[0], "Blue Pad");
}

TEST(LumoControllerSection, TabsFollowThePlayersShown) {
    struct Case {
        int players;
        int stored_tab;
        int tab_after;
        int player_one_tabs;
    };
    // Tab 5 does not exist for two players and falls back to 0, while tab 3 is the last one of
    // four and is kept. A single player gets no tab row, hence a count of 0.
    for (const Case c : {Case{1, 0, 0, 0}, Case{2, 5, 0, 1}, Case{4, 3, 3, 1}}) {
        ControllerPage f("SUPER NINTENDO", [&](LumoHostDesc& d) { d.max_players = c.players; });
        g_lumo_player_tab = c.stored_tab;
        const std::string text = f.draw([&] { lumo_page_controller(f.model.get(), &f.theme); });
        EXPECT_EQ(g_lumo_player_tab, c.tab_after) << c.players;
        EXPECT_EQ(count_of(text, "[ PLAYER 1 ]"), c.player_one_tabs) << text;
        char child[16];
        // The child is named after the zero-based tab, so tab 3 draws "player3", which is player
        // 4.
        std::snprintf(child, sizeof child, "player%d", c.tab_after);
        EXPECT_NE(page_child(child), nullptr) << c.players;
    }
    g_lumo_player_tab = 0;
}

TEST(LumoControllerSection, AKeyboardPlayerWithoutPadTypesCannotPickAnalog) {
    ControllerPage f("SUPER NINTENDO",
                     [](LumoHostDesc& d) { d.uses_pad_types = d.pad_types_from_profile = 1; });
    LumoModel* m = f.model.get();
    const auto buttons = [&] { lumo_page_analog_mode(m, &f.theme, 0, 300); };
    lumo_set_input_source(m, 0, 1, 0, nullptr, nullptr);
    // "Analog" stores 1 and "D-Pad" stores 2. Starting from 2 makes a refused Analog press visible
    // as no change.
    m->settings.pad_type[0] = 2;
    f.settle(buttons);
    // The press itself must succeed: the button is there for a keyboard player too, and it is the
    // change of type that is refused.
    ASSERT_TRUE(f.press("##host", "Analog", buttons, 0));
    EXPECT_EQ(m->settings.pad_type[0], 2);
    lumo_set_input_source(m, 0, 2, 1, "Pad", "0300aaaa");
    // Set again after the source changes, so the next press starts from 2 whatever that call did
    // to the type.
    m->settings.pad_type[0] = 2;
    ASSERT_TRUE(f.press("##host", "Analog", buttons, 0));
    EXPECT_EQ(m->settings.pad_type[0], 1);
    ASSERT_TRUE(f.press("##host", "D-Pad", buttons, 1));
    EXPECT_EQ(m->settings.pad_type[0], 2);
}

TEST(LumoControllerSection, ConfigureOpensThePlayersPageAndTheMarkFollowsTheSource) {
    ControllerPage f;
    LumoModel* m = f.model.get();
    g_lumo_player_tab = 1;
    const auto section = [&] { lumo_page_controller(m, &f.theme); };
    f.settle(section);
    m->settings.input_source[1] = 0;
    EXPECT_TRUE(has(f.draw(section), "not assigned"));
    m->settings.input_source[1] = 1;
    EXPECT_TRUE(has(f.draw(section), "connected"));
    ASSERT_TRUE(f.press("player1", "Configure", section));
    // The page navigates by writing to the model: the view to show and the zero-based player whose
    // tab was open.
    EXPECT_EQ(m->view, 2);
    EXPECT_EQ(m->selected_player, 1);
    g_lumo_player_tab = 0;
}

TEST(LumoControllerSection, ThePlayersPadIsTheFirstConnectedWithItsInstanceOrGuid) {
    ControllerPage f;
    LumoModel* m = f.model.get();
    ControllerPage::plug(3, "Left", "0300aaaa");
    ControllerPage::plug(5, "Right", "0300bbbb");
    ControllerPage::plug(6, "Twin", "0300bbbb");
    const struct {
        int32_t instance;
        const char* guid;
        const char* pad; // null: none
    } cases[] = {
        {5, "", "Right"}, {0, "0300bbbb", "Right"}, {6, "0300bbbb", "Right"},
        {6, "", "Twin"},  {9, "0300aaaa", "Left"},  {9, "", nullptr},
        {0, "", nullptr}, {0, "0300cccc", nullptr},
    };
    // The list is searched in plug order and a pad matches by either key. With instance 6 and GUID
    // 0300bbbb, "Right" (instance 5) matches by GUID before "Twin" is reached, although "Twin" has
    // the exact instance. With an empty GUID the instance has to match, so 6 alone finds "Twin"
    // and 9 finds nothing.
    for (const auto& c : cases) {
        m->pad_instance[1] = c.instance;
        std::snprintf(m->settings.pad_guid[1], sizeof m->settings.pad_guid[1], "%s", c.guid);
        const LumoPadInfo* pad = lumo_player_pad(m, 1);
        // EXPECT_STREQ accepts null pointers and treats two of them as equal, which covers the
        // rows that expect no pad.
        EXPECT_STREQ(pad ? pad->name : nullptr, c.pad) << c.instance << " " << c.guid;
    }
    EXPECT_EQ(lumo_player_pad(m, 8), nullptr);
}
