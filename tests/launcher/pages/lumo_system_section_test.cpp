/*
 * Draws the launcher's system section for several consoles and checks its BIOS row, the buttons
 * beside it and the FMV optimisation button. SystemPage describes a host that needs a BIOS; a test
 * completes the description, calls build(), and then writes the model's fields directly to reach
 * the state it wants. The chosen BIOS lives in settings.bios_path, where an empty string means
 * that no file is chosen. Reasons for greyed buttons are read from their hover texts, and picker
 * titles from the fake dialogs.
 */
#include "launcher/pages/lumo_system_section.h"

#include "launcher/lumo_model.h"
#include "tests/launcher/pages/section_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Does nothing and reports success. What matters is that the host has such a hook at all, since
// the optimise button depends on it.
int pgo_hook(const char*, char*, size_t, char*, size_t, LumoProgressFn, void*) { return 1; }

struct SystemPage : SectionPage {
    explicit SystemPage(const char* system) : SectionPage(lumo_page_system) {
        desc.system_name = system;
        desc.needs_bios = 1;
    }
    // Writes the setting without going through the picker, so the paths in these tests need not
    // exist. It needs the model, so it comes after build().
    void choose(const char* path) {
        std::snprintf(model->settings.bios_path, sizeof model->settings.bios_path, "%s", path);
    }
    // The hover text of the control, as its keyboard focus shows it.
    std::string tooltip_of(const char* label) {
        focus_in(nullptr, label);
        return draw_section();
    }
};

// With no file chosen, the DS and PlayStation fall back to OpenBIOS while the Game Boy Advance
// asks for a retail file. Clear appears once a DS or GBA file is chosen; the PlayStation form has
// Use OpenBIOS in both states instead and never Clear.
TEST(SystemSection, ProfileFormTextsPerProfile) {
    struct Case {
        const char* system;
        const char* file; // null: none chosen
        const char* choice;
        bool second_line_clear, open_bios;
    };
    const Case cases[] = {
        {"NINTENDO DS", nullptr, "OpenBIOS", false, false},
        {"NINTENDO DS", "/bios/biosnds7.rom", "/bios/biosnds7.rom", true, false},
        {"GAME BOY ADVANCE", nullptr, "Retail GBA BIOS required", false, false},
        {"GAME BOY ADVANCE", "/bios/gba_bios.bin", "/bios/gba_bios.bin", true, false},
        {"PLAYSTATION", nullptr, "OpenBIOS", false, true},
        {"PLAYSTATION", "/bios/scph1001.bin", "/bios/scph1001.bin", false, true},
    };
    for (const Case& c : cases) {
        SystemPage p(c.system);
        p.build();
        // A null file leaves the path as build() set it, which is the state with nothing chosen.
        if (c.file) p.choose(c.file);
        const std::string text = p.draw_section();
        EXPECT_TRUE(has(text, "BIOS")) << c.system;
        EXPECT_TRUE(has(text, c.choice)) << c.system;
        EXPECT_TRUE(has(text, "Browse")) << c.system;
        EXPECT_EQ(has(text, "Clear"), c.second_line_clear) << c.system << c.choice;
        EXPECT_EQ(has(text, "Use OpenBIOS"), c.open_bios) << c.system << c.choice;
    }
}

TEST(SystemSection, OpenBiosButtonIsGreyedWhileItIsInUse) {
    SystemPage p("PLAYSTATION");
    p.build();
    EXPECT_TRUE(has(p.tooltip_of("Use OpenBIOS"), "OpenBIOS is already selected."));
    p.choose("/bios/scph1001.bin");
    EXPECT_TRUE(has(p.tooltip_of("Use OpenBIOS"), "Switch to bundled OpenBIOS (no rebuild)."));
    p.press_in(nullptr, "Use OpenBIOS");
    // Going back to OpenBIOS means emptying the path; no separate setting is checked.
    EXPECT_STREQ(p.model->settings.bios_path, "");
}

// The button opens its prompt only with a disc selected, a size other than "--" and no job
// running. An unreadable disc gives the same hint as none at all, while a running job has a hint
// of its own.
TEST(SystemSection, OptimizeFmvNeedsAReadableDiscAndNoJob) {
    struct Case {
        const char* name;
        bool selected;
        const char* size;
        bool busy;
        const char* tip;
        bool opens;
    };
    const Case cases[] = {
        {"ready", true, "650 MB", false, "Instrument \xE2\x86\x92 play intro", true},
        {"no disc", false, "650 MB", false, "Select a disc image first.", false},
        {"unreadable", true, "--", false, "Select a disc image first.", false},
        {"job running", true, "650 MB", true, "A build job is already running.", false},
    };
    for (const Case& c : cases) {
        SystemPage p("PLAYSTATION");
        p.desc.pgo_hook = pgo_hook;
        p.build();
        p.model->game_selected = c.selected ? 1 : 0;
        std::snprintf(p.model->game_path, sizeof p.model->game_path, "%s", "/games/disc.cue");
        std::snprintf(p.model->game_size_text, sizeof p.model->game_size_text, "%s", c.size);
        p.model->job_busy = c.busy ? 1 : 0;
        EXPECT_TRUE(has(p.draw_section(), "profile-guided optimization")) << c.name;
        EXPECT_TRUE(has(p.tooltip_of("Optimize FMV Playback"), c.tip)) << c.name;
        // Pressed in the greyed cases too, to prove that the press then leaves pgo_prompt at zero.
        p.press_in(nullptr, "Optimize FMV Playback");
        EXPECT_EQ(p.model->pgo_prompt != 0, c.opens) << c.name;
    }
    // A host without the hook does not get a greyed button but none at all.
    SystemPage without("PLAYSTATION");
    without.build();
    EXPECT_FALSE(has(without.draw_section(), "Optimize FMV Playback"));
}

// A BIOS name from the host replaces the OpenBIOS form with a row that reports on that file. The
// refused case is also marked usable: the refusal must win, showing its message in the warning
// colour rather than the OK line.
TEST(SystemSection, HostNamedBiosRowAndItsStatusColours) {
    struct Case {
        const char* name;
        const char* path;
        bool usable, refused;
        const char* message;
        const char* choice;
        const char* status;
        int colour;
    };
    const Case cases[] = {
        {"found", "", true, false, "", "Found automatically", "SCPH1001.BIN OK", kLumoColSuccess},
        {"missing", "", false, false, "", "Not selected", "SCPH1001.BIN required", kLumoColWarning},
        {"refused", "/bios/bad.bin", true, true, "That file is not a usable BIOS.", "/bios/bad.bin",
         "That file is not a usable BIOS.", kLumoColWarning},
    };
    for (const Case& c : cases) {
        SystemPage p("PLAYSTATION");
        p.desc.bios_name = "SCPH1001.BIN";
        p.build();
        p.choose(c.path);
        // Set by hand after build(), so the row is drawn from these flags without any BIOS file
        // being examined.
        p.model->bios_usable = c.usable ? 1 : 0;
        p.model->bios_rejected = c.refused ? 1 : 0;
        std::snprintf(p.model->bios_message, sizeof p.model->bios_message, "%s", c.message);
        const std::string text = p.draw_section();
        EXPECT_TRUE(has(text, c.choice)) << c.name;
        EXPECT_TRUE(has(text, c.status)) << c.name;
        EXPECT_TRUE(drew_colour(p.theme, c.colour)) << c.name;
        EXPECT_FALSE(has(text, "OpenBIOS")) << c.name;
        // Clear depends on the path alone: a BIOS found automatically leaves it empty, so there is
        // nothing to clear.
        EXPECT_EQ(has(text, "Clear"), c.path[0] != 0) << c.name;
    }
}

// The picker's title follows the form in use: the GBA title names its usual file, the DS has a
// general one, and a host-named BIOS puts its own name there. The hint on Clear says what applies
// once the choice is gone.
TEST(SystemSection, PickerTitlesAndClear) {
    const struct {
        const char* system;
        const char* bios_name; // null: the profile's form
        const char* pick;
        const char* title;
        const char* clear_tip;
    } cases[] = {
        {"GAME BOY ADVANCE", nullptr, "Browse", "Select Game Boy Advance BIOS (gba_bios.bin)",
         "A retail GBA BIOS is required"},
        {"NINTENDO DS", nullptr, "Browse", "Select BIOS file", "go back to the one included"},
        {"PLAYSTATION", "SCPH1001.BIN", "Select BIOS...", "Select SCPH1001.BIN",
         "look for SCPH1001.BIN automatically"},
    };
    for (const auto& c : cases) {
        SystemPage p(c.system);
        p.desc.bios_name = c.bios_name;
        p.build();
        p.press_in(nullptr, c.pick);
        EXPECT_EQ(FakeDialogs::last_title, c.title);
        // Sets a path whatever the picker returned, because Clear is offered only when a file is
        // chosen.
        p.choose("/bios/chosen.bin");
        EXPECT_TRUE(has(p.tooltip_of("Clear"), c.clear_tip)) << c.system;
        p.press_in(nullptr, "Clear");
        EXPECT_STREQ(p.model->settings.bios_path, "") << c.system;
    }
}

} // namespace
