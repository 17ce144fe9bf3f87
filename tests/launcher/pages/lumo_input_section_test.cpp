/*
 * Drives the input, fast-forward and solar sensor sections the way a player would and checks what
 * ends up in the settings. A section page draws one section, and the tests press its controls by
 * label, type into the focused field and then read the model or the next drawn text. Values on
 * screen and values stored can differ: speeds are kept as whole numbers in the host's own unit,
 * and a default can be shown without being saved. The solar editors keep their unsaved text in a
 * global, which their fixture clears before and after each test.
 */
#include "launcher/pages/lumo_input_section.h"

#include "launcher/lumo_model.h"
#include "tests/launcher/pages/section_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Types the text into the control that has keyboard focus, after selecting what it holds,
// and ends with Enter.
void type_into(SectionPage& p, const char* text) {
    ImGuiIO& io = p.ui.io();
    // Ctrl is held only for the A that selects the old text. It must be up again before typing,
    // since Dear ImGui ignores typed characters while Ctrl alone is held.
    io.KeyCtrl = true;
    p.page.key(ImGuiKey_A, [&] { p.host(p.body()); });
    io.KeyCtrl = false;
    io.AddInputCharactersUTF8(text);
    // Added characters wait in the input queue until a frame is drawn, so this draw puts them into
    // the field before Enter confirms it.
    p.draw_section();
    p.page.key(ImGuiKey_Enter, [&] { p.host(p.body()); });
}

// A PlayStation host with four players. Unlike the two fixtures further down, it leaves build to
// the test, so that a case can still adjust desc.
struct InputPage : SectionPage {
    InputPage() : SectionPage(lumo_page_input) {
        desc.system_name = "PLAYSTATION";
        desc.max_players = 4;
        desc.pad_types_from_profile = 1;
    }
};

TEST(InputSection, RowsFollowTheProfileAndHost) {
    struct Case {
        const char* name;
        std::function<void(LumoHostDesc&)> adjust;
        bool multitap, analog, stylus;
    };
    const Case cases[] = {
        {"psx with four players", {}, true, true, false},
        {"host pads fixed to analog",
         [](LumoHostDesc& d) {
             // With the pad type fixed by the host, the analog row goes away while the multitap
             // row stays.
             d.pad_types_from_profile = 0;
             d.default_pad_type = 2;
         },
         true, false, false},
        {"two players", [](LumoHostDesc& d) { d.max_players = 2; }, false, false, false},
        {"snes with a stylus",
         [](LumoHostDesc& d) {
             d.system_name = "SUPER NINTENDO";
             d.has_virtual_stylus = 1;
         },
         false, false, true},
    };
    for (const Case& c : cases) {
        InputPage p;
        // The first case has an empty function, and calling an empty std::function throws.
        if (c.adjust) c.adjust(p.desc);
        p.build();
        const std::string text = p.draw_section();
        // The line break in the search keeps the longer label, Multitap analog (hack), from
        // matching as the plain Multitap row.
        EXPECT_EQ(has(text, "Multitap\n"), c.multitap) << c.name;
        EXPECT_EQ(has(text, "Multitap analog (hack)"), c.analog) << c.name;
        EXPECT_EQ(has(text, "Virtual Stylus"), c.stylus) << c.name;
    }
}

TEST(InputSection, ChecksToggleTheirSettings) {
    InputPage p;
    p.desc.has_virtual_stylus = 1;
    p.build();
    // The stylus setting uses -1 for off and 1 for on, so unchecking it must give -1 again. The
    // multitap settings use 0 and 1.
    p.model->settings.virtual_stylus = -1;
    p.press_in(nullptr, "Multitap");
    EXPECT_EQ(p.model->settings.psx_multitap, 1);
    p.press_in(nullptr, "Multitap analog (hack)");
    EXPECT_EQ(p.model->settings.psx_multitap_analog, 1);
    p.press_in(nullptr, "Virtual Stylus");
    EXPECT_EQ(p.model->settings.virtual_stylus, 1);
    p.press_in(nullptr, "Virtual Stylus");
    EXPECT_EQ(p.model->settings.virtual_stylus, -1);
    p.press_in(nullptr, "Multitap");
    EXPECT_EQ(p.model->settings.psx_multitap, 0);
}

// A fast-forward host whose speeds are kept in tenths, 1.0x to 5.0x.
struct FastForwardPage : SectionPage {
    // The stored speed is the multiple times unit: with a unit of 10, the starting value 20 is
    // shown as 2.0x. The range is given in the same unit.
    explicit FastForwardPage(int32_t unit = 10, int32_t min = 10, int32_t max = 50)
        : SectionPage([](LumoModel* m, const LumoTheme*) { lumo_page_fast_forward(m); }) {
        desc.fast_forward_scale = unit;
        desc.fast_forward_min = min;
        desc.fast_forward_max = max;
        build();
        model->settings.fast_forward = 2 * unit;
    }
};

// A unit of 0 or 1 hides the whole block; the default page then shows that a unit of 10 brings it
// back.
TEST(FastForward, NoBlockForAUnitBelowTwo) {
    for (int32_t unit : {0, 1}) {
        FastForwardPage p(unit, 1, 5);
        EXPECT_FALSE(has(p.draw_section(), "FAST FORWARD")) << unit;
    }
    FastForwardPage p;
    const std::string text = p.draw_section();
    EXPECT_TRUE(has(text, "FAST FORWARD"));
    EXPECT_TRUE(has(text, "2.0x"));
}

TEST(FastForward, TypedSpeedsAreClampedAndRounded) {
    const struct {
        int32_t unit, min, max;
        const char* typed;
        int32_t stored;
    } cases[] = {
        {10, 10, 50, "9.9", 50}, {10, 10, 50, "0.2", 10},
        {10, 10, 50, "3.7", 37}, {3, 3, 15, "1.5", 5}, // 4.5 rounds away from zero
        {10, 40, 20, "3.0", 40},                       // an upside-down range: the minimum wins
    };
    for (const auto& c : cases) {
        FastForwardPage p(c.unit, c.min, c.max);
        p.press_in(nullptr, "Speed");
        type_into(p, c.typed);
        EXPECT_EQ(p.model->settings.fast_forward, c.stored) << c.typed;
    }
    FastForwardPage p;
    // Neither NaN nor infinity can be turned into a whole speed, so the stored 20, which is 2.0x,
    // stays.
    EXPECT_EQ(lumo_fast_forward_store(p.model.get(), std::nan("")), 20);
    EXPECT_EQ(lumo_fast_forward_store(p.model.get(), INFINITY), 20);
}

TEST(FastForward, PresetsStoreTheirMultipleAndTheModeComboItsIndex) {
    FastForwardPage p(10, 10, 30);
    // Presets skip the clamp that typed speeds get: 5 times 10 is stored as 50 although the
    // maximum here is 30.
    p.press_in(nullptr, "5x");
    EXPECT_EQ(p.model->settings.fast_forward, 50); // above the host's range, kept as it is
    p.press_in(nullptr, "3x");
    EXPECT_EQ(p.model->settings.fast_forward, 30);

    // 7 is not the index of an entry; the combo must still show a name for it, and that name is
    // Toggle.
    p.model->settings.fast_forward_hold = 7;
    EXPECT_TRUE(has(p.draw_section(), "Toggle"));
    p.press_in(nullptr, "Shortcut mode");
    // Dear ImGui opens the list of a combo as a window of its own, so the entry has to be pressed
    // there and not in the section's window.
    ImGuiWindow* popup = page_window("##Combo_");
    ASSERT_NE(popup, nullptr);
    p.press(popup->Name, "Hold", p.body(), 0); // the combo scopes each item by its index
    EXPECT_EQ(p.model->settings.fast_forward_hold, 0);
}

// The edit state outlives the page. It is cleared at the start so that no editor is open, and
// again at the end so that a half-finished edit does not reach the next test.
struct SolarPage : SectionPage {
    SolarPage() : SectionPage(lumo_page_solar_sensor) {
        g_lumo_solar_edit = {};
        desc.has_solar_sensor = 1;
        build();
    }
    ~SolarPage() { g_lumo_solar_edit = {}; }
};

TEST(SolarSensor, LiveAndFixedShowTheirRows) {
    SolarPage p;
    std::string text = p.draw_section();
    EXPECT_TRUE(has(text, "Live \xE2\x9C\x93"));
    EXPECT_TRUE(has(text, "(not set \xE2\x80\x94 sensor stays dark)"));
    EXPECT_TRUE(has(text, "us"));
    EXPECT_TRUE(has(text, "900 W/m\xC2\xB2"));
    // Drawing must not write the default back: 0 stays in the settings for as long as the player
    // has chosen nothing.
    EXPECT_EQ(p.model->settings.solar_irradiance, 0); // shown as 900, not stored

    p.press_in(nullptr, "Fixed");
    EXPECT_EQ(p.model->settings.solar_fixed, 1);
    text = p.draw_section();
    EXPECT_TRUE(has(text, "Fixed \xE2\x9C\x93"));
    EXPECT_TRUE(has(text, "0 / 8"));
    // The postal code and full sun rows belong to live mode and disappear once a fixed level is
    // used.
    EXPECT_FALSE(has(text, "Postal code"));
    EXPECT_FALSE(has(text, "Full sun"));
    p.press_in(nullptr, "Live");
    EXPECT_EQ(p.model->settings.solar_fixed, 0);
}

TEST(SolarSensor, EditSaveAndCancel) {
    SolarPage p;
    LumoSolarEdit& edit = g_lumo_solar_edit;

    // Save trims the text; the country editor stays closed.
    p.press_in(nullptr, "Edit");
    EXPECT_TRUE(edit.editing_location);
    EXPECT_FALSE(edit.editing_country);
    // The text goes straight into the edit buffer, so this step tests only what Save does with it:
    // the spaces and the tab are trimmed off.
    std::strcpy(edit.location_edit, "  90210\t");
    p.press_in(nullptr, "Save");
    EXPECT_FALSE(edit.editing_location);
    EXPECT_STREQ(p.model->settings.solar_location, "90210");
    EXPECT_TRUE(has(p.draw_section(), "90210"));

    // Cancel keeps what was stored.
    p.press_in(nullptr, "Edit");
    // Opening the editor again loads the stored code, so the text left by Cancel cannot come back
    // later.
    EXPECT_STREQ(edit.location_edit, "90210");
    std::strcpy(edit.location_edit, "10001");
    p.press_in(nullptr, "Cancel");
    EXPECT_FALSE(edit.editing_location);
    EXPECT_STREQ(p.model->settings.solar_location, "90210");

    // Enter in the field saves; spaces only store an empty code.
    p.press_in(nullptr, "Edit");
    // The field needs keyboard focus first, because type_into writes to whichever control has it.
    p.press_in(nullptr, "##solarzip");
    type_into(p, "   ");
    EXPECT_FALSE(edit.editing_location);
    EXPECT_STREQ(p.model->settings.solar_location, "");
    EXPECT_TRUE(has(p.draw_section(), "(not set \xE2\x80\x94 sensor stays dark)"));

    // The country editor, with its own ids.
    p.press_in(nullptr, "Edit##cc");
    EXPECT_TRUE(edit.editing_country);
    std::strcpy(edit.country_edit, " de ");
    p.press_in(nullptr, "Save##cc");
    EXPECT_STREQ(p.model->settings.solar_code, "de");
    EXPECT_FALSE(edit.editing_country);
}

} // namespace
