/*
 * Draws the audio section headlessly, presses its controls and follows each change from the model
 * to the screen and, for several settings, on into config.ini. The host description decides which
 * rows exist, so it is filled in before build(). To check the file, a test copies the settings,
 * makes a change and has the difference written out. The buffer slider takes another route: its
 * value lives in a fake mod provider, so those tests look at the calls that the provider recorded.
 */
#include "launcher/pages/lumo_audio_section.h"

#include "launcher/lumo_host_config.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_settings_ops.h"
#include "support/fake_mod_provider.h"
#include "tests/launcher/pages/section_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened reads as an empty string, so a check for some text in it fails in
// the normal way.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The audio section over a SNES host whose config.ini lives in the test's folder.
struct AudioPage : SectionPage {
    // A member because the description keeps a bare pointer into this string; it must not be
    // changed while the page is in use.
    std::string config = dir.file("config.ini");
    AudioPage() : SectionPage(lumo_page_audio) { desc.config_path = config.c_str(); }
    // What lumo_host_config_write puts into config.ini for the changes since the snapshot.
    std::string written(const LumoSettings& snapshot) {
        // Returns the whole file, not just the keys written by this call.
        lumo_host_config_write(&model->settings, &snapshot, &model->host);
        return read_file(config);
    }
};

TEST(AudioSection, SampleRateCyclesThroughTheFourRatesAndReachesConfigIni) {
    AudioPage p;
    p.build();
    // An unknown rate counts as standing before the first one, so five presses give 32000, 44100,
    // 48000, 32040 and 32000 again, once round the cycle.
    p.model->settings.audio_rate = 22050; // not one of the four
    const LumoSettings before = p.model->settings;
    const char* const expected[] = {"32000 Hz", "44100 Hz", "48000 Hz", "32040 Hz", "32000 Hz"};
    for (const char* label : expected) {
        // The button is labelled with the current rate, so its label has to be looked up again
        // before each press.
        const std::string current = lumo_label_sample_rate(p.model.get());
        p.press_in("sample_rate", current.c_str());
        EXPECT_TRUE(has(p.draw_section(), label)) << label;
    }
    // The cycle ends on a rate other than the 22050 in the snapshot, so there is a change to
    // write.
    EXPECT_EQ(p.model->settings.audio_rate, 32000);
    EXPECT_TRUE(has(p.written(before), "AudioFreq = 32000")) << read_file(p.config);
}

TEST(AudioSection, VolumeMovesByFiveAndStopsAtBothEnds) {
    // The last step is cut short at the limit, not refused: 7 goes to 2, 0 and 0, and 93 goes to
    // 98, 100 and 100.
    const struct {
        int32_t start;
        const char* button;
        int presses;
        int32_t end;
    } cases[] = {{80, "+", 1, 85}, {80, "-", 1, 75}, {7, "-", 3, 0}, {93, "+", 3, 100}};
    for (const auto& c : cases) {
        AudioPage p;
        p.build();
        p.model->settings.volume = c.start;
        const LumoSettings before = p.model->settings;
        for (int i = 0; i < c.presses; ++i)
            p.press_in("vol", c.button);
        EXPECT_EQ(p.model->settings.volume, c.end) << c.start << c.button;
        const std::string shown = std::to_string(c.end) + "%";
        EXPECT_TRUE(has(p.draw_section(), shown.c_str())) << shown;
        // Each case ends on a volume other than its start, so the writer has a difference to
        // store.
        EXPECT_TRUE(has(p.written(before), ("Volume = " + std::to_string(c.end)).c_str()));
    }
}

TEST(AudioSection, OutputDeviceRowListsTheHostsDevicesAndSystemDefaultEmptiesTheName) {
    // A host that names no devices gets no row at all.
    AudioPage none;
    none.build();
    EXPECT_FALSE(has(none.draw_section(), "Output device"));

    AudioPage p;
    const char* const devices[] = {"Speakers", "", "Headphones"};
    p.desc.audio_device_names = devices;
    p.desc.audio_device_count = 3;
    p.build();
    // Starts from a named device, so that the empty name checked below has to come from the choice
    // in the list.
    std::snprintf(p.model->settings.audio_device, sizeof p.model->settings.audio_device, "%s",
                  "Headphones");
    EXPECT_TRUE(has(p.draw_section(), "Output device"));
    p.press_in(nullptr, "##audiodev");
    const std::string listed = p.draw_section();
    EXPECT_TRUE(has(listed, "(system default)"));
    EXPECT_TRUE(has(listed, "Speakers"));
    // ImGui numbers its combo popups, so the window is found by the start of its name and its full
    // name is then used for the press.
    ImGuiWindow* popup = page_window("##Combo_");
    ASSERT_NE(popup, nullptr);
    p.press_in(nullptr, "(system default)", popup->Name);
    EXPECT_STREQ(p.model->settings.audio_device, "");
    EXPECT_TRUE(has(p.draw_section(), "(system default)"));
}

TEST(AudioSection, OptionalRowsFollowTheHostAndProfile) {
    const char* const languages[] = {"English", "Deutsch"};
    // One host setup with a text that it must show and, where given, one that it must not.
    struct Case {
        const char* name;
        std::function<void(LumoHostDesc&)> adjust;
        const char* shown;
        const char* absent; // null: nothing to miss
    };
    const Case cases[] = {
        {"snes", {}, "Sample rate", "Language"},
        {"languages",
         [&](LumoHostDesc& d) {
             d.language_names = languages;
             d.language_count = 2;
         },
         "Language", nullptr},
        {"psx has a fixed rate", [](LumoHostDesc& d) { d.system_name = "PLAYSTATION"; }, "Volume",
         "Sample rate"},
        {"hq spu", [](LumoHostDesc& d) { d.has_spu_hq = 1; }, "High-quality SPU", nullptr},
        {"msu-1", [](LumoHostDesc& d) { d.msu1_supported = 1; }, "(not set)", "(?)"},
        {"msu-1 note",
         [](LumoHostDesc& d) {
             d.msu1_supported = 1;
             d.msu1_note = "Needs a patched ROM.";
         },
         "(?)", nullptr},
    };
    for (const Case& c : cases) {
        AudioPage p;
        // The first case has no adjustment, and calling an empty std::function throws.
        if (c.adjust) c.adjust(p.desc);
        p.build();
        const std::string text = p.draw_section();
        EXPECT_TRUE(has(text, c.shown)) << c.name;
        if (c.absent) {
            EXPECT_FALSE(has(text, c.absent)) << c.name;
        }
    }

    // The language button bears the current name, so pressing "English" (0) moves on to "Deutsch"
    // (1).
    AudioPage p;
    p.desc.language_names = languages;
    p.desc.language_count = 2;
    p.build();
    p.press_in("language", "English");
    EXPECT_EQ(p.model->settings.language, 1);
    EXPECT_TRUE(has(p.draw_section(), "Deutsch"));
}

TEST(AudioSection, MsuFolderBrowseStoresThePickAndACancelChangesNothing) {
    AudioPage p;
    p.desc.msu1_supported = 1;
    p.build();
    // Copied before the pick, so that the new folder counts as a change when the file is written.
    const LumoSettings before = p.model->settings;
    FakeDialogs::answer = "/music/msu";
    p.press_in(nullptr, "Browse");
    EXPECT_EQ(FakeDialogs::last_title, "Select MSU-1 music folder");
    EXPECT_STREQ(p.model->settings.msu1_dir, "/music/msu");
    EXPECT_TRUE(has(p.draw_section(), "/music/msu"));
    EXPECT_TRUE(has(p.written(before), "Msu1Dir = /music/msu")) << read_file(p.config);

    FakeDialogs::answer.clear(); // a cancel
    p.press_in(nullptr, "Browse");
    // The folder of the first pick has to survive; a cancel must not store its empty answer.
    EXPECT_STREQ(p.model->settings.msu1_dir, "/music/msu");
}

// The low-latency audio feature with its target_ms option at the given value.
struct BufferPage : AudioPage {
    FakeModProvider mods;
    FakeModFeature* feature = nullptr;
    explicit BufferPage(const char* value, bool enabled = true, int64_t max = 180) {
        mods.add_package("psx.audio.low-latency", "1.0");
        mods.add_package("other", "1.0");
        // Has the same feature id in another package, is switched on and comes first, so a search
        // by feature id alone would find the wrong one.
        mods.add_feature("other", "low-latency-audio", "Look-alike", true);
        feature =
            &mods.add_feature("psx.audio.low-latency", "low-latency-audio", "Low latency", enabled);
        ModOptionInfo& o = FakeModProvider::add_option(*feature, "target_ms", 2, value);
        o.min = 20;
        o.max = max;
        o.step = 5;
        // The provider is filled before its table goes into the description, and build() comes
        // last because it works from that description.
        desc.mods = mods.table();
        build();
    }
    // Picks the option writes out of the recorded calls, so reads made while drawing do not count.
    std::vector<std::string> writes() const { return mods.calls_of("provider_feature_set_option"); }
};

// A position is the number of 5 ms steps above 20: 70 gives (70 - 20) / 5 = 10. Values outside
// 20..180 stop at the ends, so 10 gives 0, and 200 gives 32 instead of 36. The text still names
// the stored value, and "Unstable" appears at exactly 20, not at 10.
TEST(AudioBuffer, SliderTextAndPositionFollowTheStoredValue) {
    const struct {
        const char* value;
        const char* text;
        int position;
    } cases[] = {
        {"20", "20 ms - Experimental / Unstable", 0},
        {"70", "70 ms - Recommended", 10},
        {"75", "75 ms - More reserve", 11},
        {"200", "200 ms - More reserve", 32},
        {"45", "45 ms - Experimental", 5},
        {"10", "10 ms - Experimental", 0},
    };
    for (const auto& c : cases) {
        BufferPage p(c.value);
        const std::string text = p.draw_section();
        EXPECT_TRUE(has(text, "Audio Buffer")) << c.value;
        EXPECT_TRUE(has(text, c.text)) << c.value;
        EXPECT_TRUE(has(text, "Applies at next game start.")) << c.value;
        EXPECT_EQ(lumo_audio_buffer_position(std::atoi(c.value)), c.position) << c.value;
        // The slider and its reset button end inside the line.
        const ImGuiWindow* host = ImGui::FindWindowByName("##host");
        ASSERT_NE(host, nullptr);
        // ImGui keeps the window's layout figures after the frame, so the furthest point drawn can
        // be compared with the right edge of the work area.
        EXPECT_LE(host->DC.CursorMaxPos.x, host->WorkRect.Max.x) << c.value;
    }
}

TEST(AudioBuffer, ResetWritesSeventyThroughTheProvider) {
    BufferPage p("200");
    p.press_in("audio_buffer_settings", "Reset to Defaults");
    // Compares the whole list, so a second write, or one to the look-alike package, fails the
    // test.
    EXPECT_EQ(p.writes(), std::vector<std::string>({"provider_feature_set_option "
                                                    "psx.audio.low-latency low-latency-audio "
                                                    "target_ms 70"}));
    EXPECT_TRUE(has(p.draw_section(), "70 ms - Recommended"));

    // A refused value names the provider's reason in the mods status line.
    BufferPage refused("40");
    refused.mods.fail("provider_feature_set_option", "Value locked by the lobby.");
    // The refused write leaves 40 in place, and the slider goes on showing the provider's value,
    // not the one asked for.
    refused.press_in("audio_buffer_settings", "Reset to Defaults");
    EXPECT_STREQ(refused.model->mods_status, "Value locked by the lobby.");
    EXPECT_TRUE(has(refused.draw_section(), "40 ms - Experimental"));
}

TEST(AudioBuffer, DrawnOnlyForTheFeatureAndGreyedWhileItIsOff) {
    // Switched off, the feature still shows its value, but a press on the reset button must not
    // reach the provider.
    BufferPage off("70", false);
    EXPECT_TRUE(has(off.draw_section(), "70 ms - Recommended"));
    off.press_in("audio_buffer_settings", "Reset to Defaults");
    EXPECT_TRUE(off.writes().empty());

    // With a maximum of 200 instead of 180 the option is not the one the slider is made for: the
    // slider goes, while the line about the next game start stays.
    BufferPage other_range("70", true, 200);
    const std::string text = other_range.draw_section();
    EXPECT_FALSE(has(text, "Audio Buffer"));
    EXPECT_TRUE(has(text, "Applies at next game start."));

    BufferPage absent("70");
    // Removed after the build, so the section has to look for the feature again when it draws.
    absent.mods.features.clear();
    EXPECT_FALSE(has(absent.draw_section(), "Applies at next game start."));

    // Without a function to store the value the slider could change nothing, so it is left out.
    BufferPage no_setter("70");
    no_setter.mods.leave_null("provider_feature_set_option");
    EXPECT_FALSE(has(no_setter.draw_section(), "Audio Buffer"));
}

} // namespace
