/*
 * Checks which hotkeys and controller shortcuts the launcher lists, how it warns of clashes and
 * how a pressed key becomes a stored binding. A ControllerPage supplies a model for a named
 * system, and the tests change the description, the settings or the hotkey texts before drawing.
 * Captures run in two steps: a press or a begin call puts the model into a waiting state that the
 * page shows, and an SDL event passed to the capture function then ends it. The finished binding
 * is read back from the config file as well as from the page.
 */
#include "launcher/pages/lumo_hotkeys.h"

#include "launcher/lumo_ini.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/pages/lumo_capture_filters.h"
#include "platform/sdl3_compat.h"
#include "tests/launcher/pages/controller_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Modifier bits and scancodes as SDL numbers them. The key code of P is the lower-case character,
// even when Shift is held.
constexpr uint16_t kModLeftShift = 0x0001, kModLeftCtrl = 0x0040;
constexpr uint32_t kKeyP = 'p', kScancodeP = 19, kScancodeLeftCtrl = 224;

// Builds a key press with all other event fields zero. The modifiers travel in the event itself,
// so no real keyboard state is involved.
SdlEvent key_down(uint32_t key, uint32_t scancode, uint16_t mod) {
    SdlEvent e{};
    e.type = kSdlEventKeyDown;
    e.key = key;
    e.scancode = scancode;
    e.mod = mod;
    return e;
}

const char* const kActions[] = {"Turbo", "Rewind"};
// The description receives a pointer to the table, which is why kActions has static storage.
void two_actions(LumoHostDesc& d) {
    d.assist_names = kActions;
    d.assist_count = 2;
}
} // namespace

// Each row names one hotkey that must be drawn and one that must not. The solar row appears only
// with the sensor flag set, and the Nintendo 64 profile lists no hotkeys, so it has only a name to
// be absent.
TEST(LumoHotkeys, ListedHotkeysFollowTheProfileAndTheSolarSensor) {
    struct Case {
        const char* system;
        int solar;
        const char* listed;
        const char* unlisted;
    };
    const Case cases[] = {
        {"SUPER NINTENDO", 0, "Save states menu", "Solar level up"},
        {"SUPER NINTENDO", 0, "Rewind", "Open launcher"},
        {"SUPER NINTENDO", 0, "Toggle renderer", "Quick save"},
        {"SUPER NINTENDO", 1, "Resume live solar", "Fast-forward toggle"},
        {"NINTENDO 64", 0, nullptr, "Fullscreen"}, // a profile that lists none
    };
    for (const Case& c : cases) {
        ControllerPage f(c.system, [&](LumoHostDesc& d) { d.has_solar_sensor = c.solar; });
        const std::string text = f.draw([&] { lumo_page_hotkeys(f.model.get(), &f.theme); });
        if (c.listed) {
            EXPECT_TRUE(has(text, c.listed)) << c.system << " " << c.listed;
        }
        EXPECT_FALSE(has(text, c.unlisted)) << c.system << " " << c.unlisted;
    }
    ControllerPage snes;
    // 0xC7FF has bits 0 to 10, 14 and 15 set and bits 11 to 13 clear. Without a profile only bits
    // 0 to 10 remain, which is 0x7FF.
    EXPECT_EQ(lumo_hotkey_mask(snes.model.get()), 0xC7FFu);
    snes.model->profile = nullptr;
    EXPECT_EQ(lumo_hotkey_mask(snes.model.get()), 0x7FFu);
}

TEST(LumoHotkeys, EqualShortcutsWarnAndNameEachOtherButUnboundNeverCounts) {
    ControllerPage f;
    LumoModel* m = f.model.get();
    const auto grid = [&] { lumo_page_hotkeys(m, &f.theme); };
    // All the rows now hold the same text, yet no warning may appear: unbound rows are not
    // duplicates of each other.
    for (int i = 0; i < 20; ++i)
        std::snprintf(m->hotkey_text[i], sizeof m->hotkey_text[i], "(unbound)");
    f.draw(grid);
    EXPECT_FALSE(drew_colour(f.theme, kLumoColWarning));

    // Row 0 is Fullscreen and row 2 is Pause, so each tip must name the other row's action.
    std::snprintf(m->hotkey_text[0], sizeof m->hotkey_text[0], "F11");
    std::snprintf(m->hotkey_text[2], sizeof m->hotkey_text[2], "F11");
    f.draw(grid);
    EXPECT_TRUE(drew_colour(f.theme, kLumoColWarning));
    struct Hover {
        int index;
        const char* tip;
    };
    for (const Hover h :
         {Hover{0, "Also assigned to Pause"}, Hover{2, "Also assigned to Fullscreen"}}) {
        // Both buttons carry the label F11, so the row index is needed to tell them apart.
        ASSERT_TRUE(focus_in_table("##host", "hk", "F11##hk", h.index));
        // Shown after the hover delay, not at once.
        EXPECT_FALSE(has(f.draw(grid), h.tip)) << h.index;
        // Enough frames for the hover delay to run out before the tip is looked for.
        for (int frame = 0; frame < 30; ++frame)
            f.draw(grid);
        EXPECT_TRUE(has(f.draw(grid), h.tip)) << h.index;
    }
}

TEST(LumoHotkeys, ACaptureStoresTheKeyWithItsModifiersInTheKeyMap) {
    ControllerPage f;
    LumoModel* m = f.model.get();
    const auto grid = [&] { lumo_page_hotkeys(m, &f.theme); };
    f.settle(grid);
    // The button is found by its current shortcut text, so the label is built before the press,
    // which replaces that text with the prompt.
    const std::string pause = std::string(m->hotkey_text[2]) + "##hk";
    ASSERT_TRUE(press_in_table(f, "##host", "hk", pause.c_str(), grid, 2));
    ASSERT_TRUE(m->hotkey_active);
    EXPECT_TRUE(has(f.draw(grid), "[ press... ]"));
    // A lone modifier waits; the key with them held binds.
    const SdlEvent ctrl = key_down(0x400000E0, kScancodeLeftCtrl, kModLeftCtrl);
    // True means that the event was taken, not that the capture is over; hotkey_active tells the
    // two apart.
    EXPECT_TRUE(lumo_capture_pad_binding(m, &ctrl));
    EXPECT_TRUE(m->hotkey_active);
    const SdlEvent p = key_down(kKeyP, kScancodeP, kModLeftCtrl | kModLeftShift);
    EXPECT_TRUE(lumo_capture_pad_binding(m, &p));
    EXPECT_FALSE(m->hotkey_active);
    std::string value;
    ASSERT_TRUE(lumo_ini_get(f.config().c_str(), "KeyMap", "Pause", &value));
    // The binding is written with its modifiers spelled out and the letter in upper case, without
    // a left or right side.
    EXPECT_EQ(value, "Ctrl+Shift+P");
    EXPECT_TRUE(has(f.draw(grid), "Ctrl+Shift+P"));
}

// On the Super Nintendo the column is there even with no pad. On the PlayStation it needs both
// input source 2 and a connected pad, and each missing condition has its own note.
TEST(LumoHotkeys, ControllerColumnNeedsPlayerOnesConnectedPadOnPlayStation) {
    struct Case {
        const char* system;
        int source;
        bool plugged;
        bool column;
        const char* note;
    };
    const Case cases[] = {
        {"SUPER NINTENDO", 1, false, true, nullptr},
        {"PLAYSTATION", 1, false, false, "set Player 1's input source to a gamepad."},
        {"PLAYSTATION", 2, false, false, "Player 1's gamepad is not connected."},
        {"PLAYSTATION", 2, true, true, "Single-button shortcuts fire with Select held"},
    };
    for (const Case& c : cases) {
        ControllerPage f(c.system, two_actions);
        LumoModel* m = f.model.get();
        // A gamepad source also needs the identity of its pad, so it goes through the setter. The
        // same id 7 and GUID are plugged in below, which is what makes the pad count as connected.
        if (c.source == 2)
            lumo_set_input_source(m, 0, 2, 7, "Pad", "0300eeee");
        else
            m->settings.input_source[0] = c.source;
        if (c.plugged) ControllerPage::plug(7, "Pad", "0300eeee");
        m->settings.assist_button[0] = 1; // a single button: "a"
        EXPECT_EQ(lumo_controller_shortcuts_available(m), c.column) << c.system << c.source;
        const std::string text = f.draw([&] { lumo_page_host_shortcuts(m, &f.theme); });
        EXPECT_EQ(has(text, "Controller shortcuts hidden"), !c.column) << text;
        if (c.note) {
            EXPECT_TRUE(has(text, c.note)) << text;
        }
        // Only the PlayStation row with a pad gets this far, and there a single button is shown
        // together with Select.
        if (c.column && c.plugged) {
            EXPECT_TRUE(has(text, "select + a")) << text;
        }
    }
}

TEST(LumoHotkeys, TablesTitleTheirModeAndCaptureTheirCells) {
    ControllerPage f("SUPER NINTENDO", two_actions);
    LumoModel* m = f.model.get();
    // The limit of 1 keeps Turbo and drops Rewind, although the host has two actions.
    const auto assist = [&] { lumo_page_assist_binds(m, &f.theme, "assist_binds", 1, true); };
    std::string text = f.draw(assist);
    EXPECT_TRUE(has(text, "Global controls; they only operate while Assist Tools is enabled."))
        << text;
    EXPECT_TRUE(has(text, "Turbo"));
    EXPECT_FALSE(has(text, "Rewind")); // the row limit
    EXPECT_TRUE(has(text, "Reset Assist Controls"));
    lumo_capture_begin_assist(m, 0, 0);
    text = f.draw(assist);
    EXPECT_TRUE(has(text, "[ press a key... ]"));
    EXPECT_TRUE(has(text, "Listening... (Esc cancels, Backspace unbinds)"));

    // The model is already built, so the flag is set on the host data it holds.
    m->host.host_shortcuts = 1;
    // The last argument chooses what is awaited: 0 above prompts for a key, 1 here for a
    // controller button.
    lumo_capture_begin_assist(m, 1, 1);
    text = f.draw([&] { lumo_page_host_shortcuts(m, &f.theme); });
    EXPECT_TRUE(has(text, "(keyboard and controller)"));
    EXPECT_TRUE(has(text, "[ button... ]"));
}
