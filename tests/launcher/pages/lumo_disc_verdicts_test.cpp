/*
 * Checks the disc checklist and the two BIOS prompts against a host whose hooks are faked. The
 * fake hooks answer from one shared record: a test fills it in, builds the model, draws to text
 * and presses the modal's buttons. DiscPage resets that record on entry and on exit, so answers do
 * not leak from one test into another.
 */
#include "launcher/pages/lumo_disc_verdicts.h"

#include "launcher/lumo_discs.h"
#include "launcher/pages/lumo_widgets.h"
#include "tests/launcher/fake_host_hooks.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

namespace {
// A PlayStation-like host: discs identified by the fake hooks, a BIOS checked by them.
struct DiscPage : PageFixture {
    // The base class is constructed before this member, so its temporary folder already exists
    // here.
    std::string disc = dir.file("Game (USA).cue");

    DiscPage() {
        fake_hooks_reset();
        write_file(disc, "FILE \"Game (USA).bin\" BINARY\n");
        desc.console_id = "psx";
        desc.system_name = "PLAYSTATION";
        desc.media_noun = "disc";
        desc.needs_bios = 1;
        fake_hooks().bios_answer = 1;
        fake_hooks().bios.usable = 1;
        fake_hooks_install(desc);
        // Set after the hooks are installed, so that it holds whatever the install writes to the
        // description.
        desc.toolchain_offered = 0;
    }
    ~DiscPage() { fake_hooks_reset(); }
    // Draws twice and returns the second text, since a popup or a window sized by its content
    // needs one frame to settle.
    std::string frame(const std::function<void()>& page_draw) {
        draw(page_draw);
        return draw(page_draw);
    }
};

} // namespace

TEST(LumoDiscVerdicts, ChecklistByDiscState) {
    // The headline follows the verdict: 1 verified, 2 with warnings, 3 failed, and 7 falls to "not
    // recognized". The sbi value maps 0 to N/A, 1 to Missing and 2 to OK. Without a disc the rows
    // show a dash, whatever the hook would answer.
    const struct {
        bool chosen;
        int verdict;
        int sbi;
        const char* headline;
        const char* sbi_text;
        bool warning_mark; // some row shows a bad mark
    } cases[] = {
        {false, 0, 0, "No disc selected", "—", false},
        {true, 1, 0, "Disc verified", "N/A", false},
        {true, 1, 1, "Disc verified", "Missing", true},
        {true, 2, 2, "Disc verified (warnings)", "OK", false},
        {true, 3, 0, "Disc verification failed", "N/A", false},
        {true, 7, 0, "Disc not recognized", "N/A", false},
    };
    for (const auto& c : cases) {
        DiscPage f;
        // A reference into the shared record. It is filled after the fixture's constructor, which
        // resets the record, and before build(), which gets the disc path.
        LumoDiscIdentity& id = fake_hooks().disc;
        fake_hooks().disc_answer = 1;
        std::snprintf(id.serial, sizeof id.serial, "SLUS-01234");
        std::snprintf(id.region, sizeof id.region, "NTSC-U");
        id.known = 1;
        id.verdict = c.verdict;
        id.extra = c.sbi;
        f.build(c.chosen ? f.disc.c_str() : nullptr);
        const std::string text =
            f.frame([&] { lumo_page_disc_verdicts(f.model.get(), &f.theme, 400); });
        EXPECT_TRUE(has(text, c.headline)) << text;
        EXPECT_TRUE(has(text, c.chosen ? "Serial | SLUS-01234" : "Serial | —")) << text;
        EXPECT_TRUE(has(text, c.chosen ? "ISO header | OK" : "ISO header | —")) << text;
        EXPECT_TRUE(has(text, (std::string("SBI File | ") + c.sbi_text).c_str())) << text;
        EXPECT_FALSE(has(text, "Tracks")) << text; // no netplay
        EXPECT_FALSE(has(text, "Disc Selection")) << text;
        // Only the headline of a bad state uses the warning colour, the marks aside.
        if (c.verdict == 1 || !c.chosen) {
            // Of the rows that get here, the missing SBI file alone draws the colour. For verdicts
            // 2, 3 and 7 the warning_mark column is not read.
            EXPECT_EQ(drew_colour(f.theme, kLumoColWarning), c.warning_mark) << c.headline << " " << c.sbi;
        }
    }
}

TEST(LumoDiscVerdicts, SwitchBiosModalUseOpenBios) {
    DiscPage f;
    // The BIOS is reported as needing preparation, so selecting one raises the prompt instead of
    // switching at once.
    fake_hooks().bios.usable = 0;
    fake_hooks().bios.needs_prepare = 1;
    f.build(f.disc.c_str());
    const std::string retail = f.dir.file("SCPH1001.BIN");
    write_file(retail, std::string(512 * 1024, 'b'));
    f.model->wizard_open = 0; // asked from the settings, not the wizard
    lumo_bios_select(f.model.get(), retail.c_str());
    ASSERT_TRUE(f.model->bios_switch_prompt);
    auto modal = [&] { lumo_page_bios_switch_modal(f.model.get(), &f.theme); };
    std::string text = f.frame(modal);
    EXPECT_TRUE(has(text, "Switch BIOS?")) << text;
    EXPECT_TRUE(has(text, "Selected:")) << text;
    EXPECT_TRUE(has(text, "SCPH1001.BIN")) << text;
    ASSERT_TRUE(f.press("Switch BIOS?", "Use OpenBIOS", modal));
    EXPECT_FALSE(f.model->bios_switch_prompt);
    // Choosing OpenBIOS has to drop the pending file as well as the stored path; a pending path
    // left behind would outlive the closed prompt.
    EXPECT_EQ(f.model->pending_bios_path[0], '\0');
    EXPECT_EQ(f.model->settings.bios_path[0], '\0'); // the built-in BIOS
    // The button clears the flag, and the popup itself closes during the next draw, so one more
    // frame is needed before the check.
    f.draw(modal);
    // With AnyPopupId ImGui ignores the name and tests for any open popup, so this is stricter
    // than the title suggests.
    EXPECT_FALSE(ImGui::IsPopupOpen("Switch BIOS?", ImGuiPopupFlags_AnyPopupId));
}

TEST(LumoDiscVerdicts, BiosNotReadyModalGeneratesOrCancels) {
    DiscPage f;
    // Removed after the constructor installed it and before build(). In this state the modal is
    // expected to offer "Generate & rebuild…".
    f.desc.bios_prepare_hook = nullptr;
    f.build(f.disc.c_str());
    lumo_bios_prompt_open(f.model.get());
    auto modal = [&] { lumo_page_bios_not_ready_modal(f.model.get(), &f.theme); };
    std::string text = f.frame(modal);
    EXPECT_TRUE(has(text, "The selected retail BIOS is not compiled into this build.")) << text;
    EXPECT_TRUE(has(text, "Current selection: OpenBIOS")) << text;
    EXPECT_TRUE(has(text, "Generate & rebuild…")) << text;
    ASSERT_TRUE(f.press("BIOS not ready to Play", "Cancel", modal));
    EXPECT_FALSE(f.model->bios_prompt);
    // Cancel closed the prompt, so it has to be opened and drawn again before the other button can
    // be pressed.
    lumo_bios_prompt_open(f.model.get());
    f.frame(modal);
    ASSERT_TRUE(f.press("BIOS not ready to Play", "Use OpenBIOS", modal));
    EXPECT_FALSE(f.model->bios_prompt);
}
