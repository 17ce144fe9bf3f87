/*
 * Checks the bridge between the launcher's settings and the host's config.ini in both directions.
 * Reading overwrites a setting only when its line is acceptable and the host description offers
 * the feature; writing compares the settings with a snapshot and touches only the lines of those
 * that differ. Tables cover single lines each way, further tests cover other hosts and damaged
 * files, and the last one takes a full file through the launcher's model and back.
 */
#include "launcher/lumo_host_config.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_settings_ops.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {
// The description keeps a pointer into config_path, so the caller's string must outlive it and
// must not be changed meanwhile.
LumoHostDesc snes_host(const std::string& config_path) {
    LumoHostDesc desc{};
    desc.system_name = "Super Nintendo";
    desc.config_path = config_path.c_str();
    return desc;
}

// Values no config.ini line gives, so an ignored line shows.
LumoSettings sentinel() {
    // Fields not set below stay zero, so a test that wants to see one of them ignored must give it
    // a mark here first.
    LumoSettings s{};
    s.window_scale = 77;
    s.vsync = 77;
    s.audio_rate = 77;
    s.volume = 77;
    s.output_method = 77;
    s.display_aspect = 77;
    s.rewind_depth = 77;
    s.linear_filtering = 77;
    s.msu1_enabled = 77;
    for (int32_t& d : s.deadzone)
        d = 77;
    std::strcpy(s.shader_path, "unchanged");
    std::strcpy(s.pad_guid[0], "unchanged");
    return s;
}

// The two lengths sit on either side of the limit: a GUID of 39 characters is read and one of 40
// is refused whole, not cut.
const std::string kGuid40(40, 'a');
const std::string kGuid39(39, 'b');
} // namespace

TEST(LumoHostConfig, ReadsEachRowInItsAcceptedFormsOnly) {
    struct Case {
        std::string text;
        // The capability the host must announce for the line to count, or null when the row sets
        // none. Several rows give the same line with and without it.
        int32_t LumoHostDesc::*flag;
        std::function<void(const LumoSettings&)> expect;
    };
    // The file's words are not the launcher's numbers: VSync = false becomes 2 and adaptive
    // becomes 3, while a literal 2 is refused. A comment mark ends a number, so "4;x" is 4 but
    // "4x" is invalid; a shader path keeps both marks. Section and key names match in any letter
    // case. Values out of range, such as 9 for the scale or 7999 for the audio rate, leave the
    // setting alone instead of being clamped.
    const Case cases[] = {
        {"[graphics]\nWindowScale = 4\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.window_scale, 4); }},
        // Saved by an editor that marks its UTF-8: the first header is still a header.
        {"\xEF\xBB\xBF[Graphics]\nWindowScale = 4\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.window_scale, 4); }},
        {"[Graphics]\nWindowScale = 9\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.window_scale, 77); }},
        {"[Graphics]\n  windowscale\t=  4 # comment\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.window_scale, 4); }},
        {"[Graphics]\nWindowScale = 4;x\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.window_scale, 4); }},
        {"[Graphics]\nWindowScale = 4x\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.window_scale, 77); }},
        {"[Sound]\nWindowScale = 4\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.window_scale, 77); }},
        {"[Graphics]\nShader = a#b.glslp ; kept\n", &LumoHostDesc::has_shaders,
         [](const LumoSettings& s) { EXPECT_STREQ(s.shader_path, "a#b.glslp ; kept"); }},
        {"[Graphics]\nShader = a.glslp\n", nullptr,
         [](const LumoSettings& s) { EXPECT_STREQ(s.shader_path, "unchanged"); }},
        {"[Graphics]\nVSync = Adaptive\n", &LumoHostDesc::has_vsync_choice,
         [](const LumoSettings& s) { EXPECT_EQ(s.vsync, 3); }},
        {"[Graphics]\nVSync = false\n", &LumoHostDesc::has_vsync_choice,
         [](const LumoSettings& s) { EXPECT_EQ(s.vsync, 2); }},
        {"[Graphics]\nVSync = 2\n", &LumoHostDesc::has_vsync_choice,
         [](const LumoSettings& s) { EXPECT_EQ(s.vsync, 77); }},
        {"[Graphics]\nOutputMethod = opengl\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.output_method, 2); }},
        {"[Graphics]\nOutputMethod = SDL-Software\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.output_method, 1); }},
        {"[Graphics]\nOutputMethod = 2\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.output_method, 77); }},
        {"[Graphics]\nDisplayAspect = SquarePixels\n", &LumoHostDesc::has_display_aspect_key,
         [](const LumoSettings& s) { EXPECT_EQ(s.display_aspect, 1); }},
        {"[Graphics]\nDisplayAspect = crt\n", &LumoHostDesc::has_display_aspect_key,
         [](const LumoSettings& s) { EXPECT_EQ(s.display_aspect, 0); }},
        {"[Graphics]\nDisplayAspect = 3\n", &LumoHostDesc::has_display_aspect_key,
         [](const LumoSettings& s) { EXPECT_EQ(s.display_aspect, 77); }},
        {"[Graphics]\nLinearFiltering = TRUE\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.linear_filtering, 1); }},
        {"[Graphics]\nLinearFiltering = 0\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.linear_filtering, 0); }},
        {"[Graphics]\nLinearFiltering = yes\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.linear_filtering, 77); }},
        {"[Sound]\nAudioFreq = 48000\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.audio_rate, 48000); }},
        {"[Sound]\nAudioFreq = 7999\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.audio_rate, 77); }},
        {"[Sound]\nAudioFreq = 99999999999999999999\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.audio_rate, 77); }},
        {"[Sound]\nVolume = -5\n", nullptr, [](const LumoSettings& s) { EXPECT_EQ(s.volume, 77); }},
        {"[Sound]\nMsu1Enabled = 1\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.msu1_enabled, 77); }},
        {"[Sound]\nMsu1Enabled = 1\n", &LumoHostDesc::msu1_supported,
         [](const LumoSettings& s) { EXPECT_EQ(s.msu1_enabled, 1); }},
        {"[Rewind]\nDepth = 300\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.rewind_depth, 77); }},
        {"[Rewind]\nDepth = 300\n", &LumoHostDesc::has_rewind,
         [](const LumoSettings& s) { EXPECT_EQ(s.rewind_depth, 300); }},
        {"[GamepadMap]\nGamepadDeadzone = 3277\n", nullptr,
         [](const LumoSettings& s) {
             // The file has a single deadzone on the stick's scale, and it goes to every pad as a
             // percentage: 3277 of 32767 is 10. The next row's 40000 lies beyond that scale and is
             // ignored.
             for (int32_t d : s.deadzone)
                 EXPECT_EQ(d, 10);
         }},
        {"[GamepadMap]\nGamepadDeadzone = 40000\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.deadzone[0], 77); }},
        {"[GamepadMap]\nDeadzone = 20\n", nullptr, // not a key of the host's
         [](const LumoSettings& s) { EXPECT_EQ(s.deadzone[0], 77); }},
        {"[Controller]\nGuidP1 = " + kGuid40 + "\n", nullptr,
         [](const LumoSettings& s) { EXPECT_STREQ(s.pad_guid[0], "unchanged"); }},
        {"[Controller]\nGuidP1 = " + kGuid39 + "\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.pad_guid[0], kGuid39); }},
        {"[Controller]\nSourceP2 = 2\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.input_source[1], 2); }},
        {"[Graphics\nWindowScale = 4\n", nullptr, // no ']': no section
         [](const LumoSettings& s) { EXPECT_EQ(s.window_scale, 77); }},
        {"[Graphics]\n; WindowScale = 4\n# WindowScale = 5\n", nullptr,
         [](const LumoSettings& s) { EXPECT_EQ(s.window_scale, 77); }},
        {"[Graphics]\nWindowScale = " + std::string(2100, '4') + "\nFullscreen = 2\n", nullptr,
         [](const LumoSettings& s) {
             // The overlong line is dropped as a whole, and its remainder is not taken for a new
             // line: the Fullscreen line after it still counts.
             EXPECT_EQ(s.window_scale, 77);
             EXPECT_EQ(s.fullscreen, 2);
         }},
    };
    for (const Case& c : cases) {
        // Only the start of the text labels a failure, since one row is more than 2100 characters
        // long.
        SCOPED_TRACE(c.text.substr(0, 60));
        TempDir dir;
        const std::string path = dir.file("config.ini");
        write_file(path, c.text);
        LumoHostDesc desc = snes_host(path);
        // Sets the one capability named by the row through its member pointer; the others remain
        // 0.
        if (c.flag) desc.*c.flag = 1;
        LumoSettings settings = sentinel();
        lumo_host_config_read(&settings, &desc);
        c.expect(settings);
    }
}

TEST(LumoHostConfig, OnlyTheSnesHostIsBridged) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    write_file(path, "[Graphics]\nWindowScale = 4\n");
    LumoHostDesc desc = snes_host(path);
    EXPECT_TRUE(lumo_host_config_applies(&desc));
    // The trailing space alone makes the name a different system.
    desc.system_name = "SUPER NINTENDO ";
    EXPECT_FALSE(lumo_host_config_applies(&desc));
    LumoSettings settings = sentinel();
    LumoSettings snapshot = sentinel();
    // The volume now differs from the snapshot, so the write would have something to save if this
    // host were bridged.
    settings.volume = 5;
    lumo_host_config_read(&settings, &desc);
    lumo_host_config_write(&settings, &snapshot, &desc);
    EXPECT_EQ(settings.window_scale, 77);
    EXPECT_EQ(read_file(path), "[Graphics]\nWindowScale = 4\n");
    // A missing name and a missing description both count as not bridged instead of being
    // dereferenced.
    desc.system_name = nullptr;
    EXPECT_FALSE(lumo_host_config_applies(&desc));
    EXPECT_FALSE(lumo_host_config_applies(nullptr));
}

TEST(LumoHostConfig, BadFilesKeepTheHostsValues) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    std::string binary = "[Graphics]\n";
    // 131 is odd, so each run of 256 bytes takes on every byte value, including zero and line
    // breaks in the middle of the text.
    for (int i = 0; i < 3000; ++i)
        binary += static_cast<char>((i * 131) & 0xFF);
    const std::string files[] = {"", binary, "[Graphics]\n" + std::string(5000, 'W') + "\n",
                                 std::string(5000, '[')};
    for (const std::string& text : files) {
        write_file(path, text);
        LumoHostDesc desc = snes_host(path);
        LumoSettings settings = sentinel();
        lumo_host_config_read(&settings, &desc);
        const LumoSettings expected = sentinel();
        // Comparing the whole structure catches a change to any field, also those no other test
        // looks at.
        EXPECT_EQ(std::memcmp(&settings, &expected, sizeof settings), 0);
    }
    const std::string missing = dir.file("none.ini");
    LumoHostDesc desc = snes_host(missing);
    LumoSettings settings = sentinel();
    lumo_host_config_read(&settings, &desc);
    EXPECT_EQ(settings.window_scale, 77);
    // Null settings or a null snapshot make the calls do nothing, and the write creates no file.
    lumo_host_config_read(nullptr, &desc);
    lumo_host_config_write(&settings, nullptr, &desc);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(LumoHostConfig, WritesOnlyWhatChangedInTheValueWords) {
    struct Case {
        // Makes one change to a copy of the snapshot, so the row's text is the result of that
        // change alone.
        void (*change)(LumoSettings&);
        int32_t LumoHostDesc::*flag;
        // The complete file afterwards. The empty text stands for no file at all, because nothing
        // was worth writing.
        const char* after;
    };
    // Values are turned back into the host's words and scale: vsync 2 is written as 0, and a
    // deadzone of 10 percent is 3276.7, rounded to 3277. Only the first pad's deadzone is saved,
    // as the file has one value. A GUID with a line break would start a section of its own and one
    // without a terminator has no end, so neither is written. An input source also sets the pad's
    // enable line: 2 gives true and 0 gives false.
    const Case cases[] = {
        {[](LumoSettings& s) { s.vsync = 3; }, &LumoHostDesc::has_vsync_choice,
         "[Graphics]\nVSync = adaptive\n"},
        {[](LumoSettings& s) { s.vsync = 2; }, &LumoHostDesc::has_vsync_choice,
         "[Graphics]\nVSync = 0\n"},
        {[](LumoSettings& s) { s.vsync = 4; }, &LumoHostDesc::has_vsync_choice, ""}, // outside 1..3
        {[](LumoSettings& s) { s.output_method = 1; }, nullptr,
         "[Graphics]\nOutputMethod = SDL-Software\n"},
        {[](LumoSettings& s) { s.display_aspect = 2; }, &LumoHostDesc::has_display_aspect_key,
         "[Graphics]\nDisplayAspect = 1:1\n"},
        {[](LumoSettings& s) { s.display_aspect = 2; }, nullptr, ""},
        {[](LumoSettings& s) { s.rewind_interval = 30; }, nullptr, ""},
        {[](LumoSettings& s) { s.rewind_interval = 30; }, &LumoHostDesc::has_rewind,
         "[Rewind]\nInterval = 30\n"},
        {[](LumoSettings& s) { s.deadzone[0] = 10; }, nullptr,
         "[GamepadMap]\nGamepadDeadzone = 3277\n"},
        {[](LumoSettings& s) { s.deadzone[1] = 40; }, nullptr, ""},
        {[](LumoSettings& s) { std::strcpy(s.pad_guid[1], "abc\n[KeyMap]"); }, nullptr, ""},
        {[](LumoSettings& s) { std::memset(s.pad_guid[1], 'x', sizeof s.pad_guid[1]); }, nullptr,
         ""},
        {[](LumoSettings& s) { std::strcpy(s.pad_guid[1], "03ff"); }, nullptr,
         "[Controller]\nGuidP2 = 03ff\n"},
        // The host reads a '#' as the start of a comment: written, the path would come back cut.
        {[](LumoSettings& s) { std::strcpy(s.shader_path, "shaders/#1/crt.glslp"); },
         &LumoHostDesc::has_shaders, ""},
        {[](LumoSettings& s) { std::strcpy(s.shader_path, "shaders/crt.glslp"); },
         &LumoHostDesc::has_shaders, "[Graphics]\nShader = shaders/crt.glslp\n"},
        {[](LumoSettings& s) { s.input_source[1] = 2; }, nullptr,
         "[Controller]\nSourceP2 = 2\n\n[GamepadMap]\nEnableGamepad2 = true\n"},
        {[](LumoSettings& s) { s.input_source[0] = 0; }, nullptr,
         "[Controller]\nSourceP1 = 0\n\n[GamepadMap]\nEnableGamepad1 = false\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        TempDir dir;
        const std::string path = dir.file("config.ini");
        LumoHostDesc desc = snes_host(path);
        if (c.flag) desc.*c.flag = 1;
        LumoSettings snapshot{};
        // With sources left at zero, the last row's change to 0 would not differ from the snapshot
        // and nothing would be written.
        snapshot.input_source[0] = snapshot.input_source[1] = 1;
        snapshot.vsync = 1;
        LumoSettings settings = snapshot;
        c.change(settings);
        lumo_host_config_write(&settings, &snapshot, &desc);
        // A file that was never created compares as empty text.
        EXPECT_EQ(std::filesystem::exists(path) ? read_file(path) : std::string(), c.after);
    }
}

// config.ini as the user keeps it: the launcher changes three settings and only their lines
// change; a second run without changes writes nothing.
TEST(LumoHostConfig, SettingsRoundTrip) {
    // Holds much that has to survive untouched: an include line, notes, an unknown key and a
    // section named after a single controller. Fullscreen occurs under both [graphics] and
    // [KeyMap], so a key must be looked up within its section.
    const std::string fixture = "# Glimmerfen settings\n"
                                "!include extra.ini\n"
                                "[General]\n"
                                "SkipLauncher = 0\n"
                                "; an old note\n"
                                "UnknownKey = keep me\n"
                                "\n"
                                "[graphics]\n"
                                "WindowScale = 3\n"
                                "Fullscreen = 0\n"
                                "Shader = shaders/crt.glslp ; not a comment\n"
                                "VSync = 1\n"
                                "Mode7Scale = 2\n"
                                "\n"
                                "[Features]\n"
                                "hd_mode7 = on\n"
                                "\n"
                                "[SOUND]\n"
                                "Volume = 80\n"
                                "AudioFreq = 44100\n"
                                "\n"
                                "[Controller]\n"
                                "SourceP1 = 1\n"
                                "SourceP2 = 1\n"
                                "GuidP1 = 030000005e0400008e02000014010000\n"
                                "\n"
                                "[Controller.030000005e0400008e02000014010000]\n"
                                "Controls = A, B\n"
                                "Name = Pad\n"
                                "\n"
                                "[GamepadMap]\n"
                                "GamepadDeadzone = 3277\n"
                                "EnableGamepad2 = false\n"
                                "\n"
                                "[KeyMap]\n"
                                "Fullscreen = Alt+Return\n";
    TempDir dir;
    const std::string path = dir.file("config.ini");
    write_file(path, fixture);
    LumoHostDesc desc = snes_host(path);
    desc.has_shaders = 1;
    desc.has_vsync_choice = 1;

    LumoSettings host{};
    lumo_host_config_read(&host, &desc);
    EXPECT_EQ(host.window_scale, 3);
    EXPECT_STREQ(host.shader_path, "shaders/crt.glslp ; not a comment");
    EXPECT_EQ(host.volume, 80);
    EXPECT_EQ(host.audio_rate, 44100);
    // The single GamepadDeadzone line reaches the second pad too.
    EXPECT_EQ(host.deadzone[1], 10);
    EXPECT_STREQ(host.pad_guid[0], "030000005e0400008e02000014010000");

    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), &host, &desc, nullptr);
    // Taken from the model after its initialisation, not from the values read, so any adjustment
    // made by the initialisation does not count as a change by the user.
    const LumoSettings snapshot = model->settings;
    // Four settings change but five lines do, because the second player's source also decides
    // EnableGamepad2. The volume goes from 80 to 50.
    lumo_set_window_scale(model.get(), 5);
    lumo_volume_step(model.get(), -30);
    lumo_toggle_vsync(model.get());
    model->settings.input_source[1] = 2; // the input page's choice of a pad
    LumoSettings out{};
    lumo_model_export_settings(model.get(), &out);
    lumo_host_config_write(&out, &snapshot, &desc);

    std::string expected = fixture;
    // Replaces the first occurrence only, and the newline in the pattern keeps 3 from matching the
    // start of 30. A failed assertion leaves just the lambda, so the comparison that follows still
    // runs.
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("WindowScale = 3\n", "WindowScale = 5\n");
    replace("VSync = 1\n", "VSync = 0\n");
    replace("Volume = 80\n", "Volume = 50\n");
    replace("SourceP2 = 1\n", "SourceP2 = 2\n");
    replace("EnableGamepad2 = false\n", "EnableGamepad2 = true\n");
    EXPECT_EQ(read_file(path), expected);

    // A backup left by the first write would hide the answer. With it gone, a new one could only
    // come from the second write.
    std::filesystem::remove(path + ".bak");
    // The settings serve as their own snapshot, so no value differs and the file must not be
    // rewritten.
    lumo_host_config_write(&out, &out, &desc);
    EXPECT_EQ(read_file(path), expected);
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}
