/*
 * Checks the operations behind the settings screens: cyclers that move a setting to its next
 * value, setters that clamp or refuse, and functions that turn a setting into its label. The cases
 * start from a zeroed model made by bare(), switch on the host flags and lists they need, call an
 * operation and read model->settings or the label back. Tables drive the large groups, with
 * pointers to members naming the setting or host flag a row is about. Two rules recur: what the
 * host does not offer cannot be changed, and a value outside the known ones is handled as a
 * default or the nearest end of the list.
 */
#include "launcher/lumo_settings_ops.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_profiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// Stands in for the host's aspect, screen layout and language lists alike, as those settings hold
// a plain index.
const char* const kThree[] = {"One", "Two", "Three"};
// The second name is empty, which makes the label fall back to the id at the same index, "gl".
const char* const kRendererNames[] = {"Software", ""};
const char* const kRendererIds[] = {"soft", "gl"};
const char* const kResNames[] = {"Native", "2x"};
// The setting stores the value, not the index: picking entry 1 stores 2.
const int32_t kResValues[] = {1, 2};
const char* const kFilterNames[] = {"Point", "Smooth", "Extra"};
// None of these equals its index, so code that mixes up the two gives a visibly wrong result.
const int32_t kFilterValues[] = {5, 9, 12};

// A bare model on the snes profile: the operations see exactly what a case sets.
std::unique_ptr<LumoModel> bare(void (*host)(LumoHostDesc&) = nullptr) {
    auto model = std::make_unique<LumoModel>();
    // Clears the whole object, padding included, whatever its constructor set. Cases rely on
    // untouched settings being 0 and untouched host flags being off.
    std::memset(model.get(), 0, sizeof *model);
    // Has to follow the memset, which would wipe the pointer.
    model->profile = &g_lumo_profiles[0];
    if (host) host(model->host);
    return model;
}

// The window size cycler also returns the new width. cycle_window drops that result so the
// function fits the void column of the table below.
int cycle_width(LumoModel* m) { return lumo_cycle_window_size(m); }
void cycle_window(LumoModel* m) { cycle_width(m); }
} // namespace

TEST(LumoSettingsOps, CyclersFromEveryValueAndAnUnknownOne) {
    struct Case {
        const char* name;
        // A pointer to member, so one loop can write and read a different setting for each row.
        int32_t LumoSettings::*field;
        void (*cycle)(LumoModel*);
        // Switches on what the cycler needs from the host; null where a bare model is enough.
        void (*host)(LumoHostDesc&);
        std::vector<std::pair<int32_t, int32_t>> steps; // from -> to
    };
    // The last pairs of a row mostly start from a value that is not offered. Lists of fixed values
    // treat it as their default and move on from there: a rewind interval of 20 counts as 15 and
    // goes to 30. Index settings are pulled to the nearest end first: screen model -4 counts as 0
    // and goes to 1, while 9 counts as 3 and wraps to 0.
    const Case cases[] = {
        {"antialiasing",
         &LumoSettings::antialiasing,
         lumo_cycle_antialiasing,
         nullptr,
         {{0, 2}, {2, 4}, {4, 8}, {8, 0}, {3, 0}}},
        {"sample rate",
         &LumoSettings::audio_rate,
         lumo_cycle_sample_rate,
         nullptr,
         {{32040, 32000}, {32000, 44100}, {44100, 48000}, {48000, 32040}, {22050, 32000}}},
        {"present target",
         &LumoSettings::present_target,
         lumo_cycle_present_target,
         nullptr,
         {{0, 90}, {90, 120}, {120, 144}, {144, 165}, {165, 240}, {240, 0}, {60, 90}}},
        {"rewind depth",
         &LumoSettings::rewind_depth,
         lumo_cycle_rewind_depth,
         [](LumoHostDesc& h) { h.has_rewind = 1; },
         {{50, 100}, {100, 150}, {150, 200}, {200, 50}, {75, 100}}},
        {"rewind interval",
         &LumoSettings::rewind_interval,
         lumo_cycle_rewind_interval,
         [](LumoHostDesc& h) { h.has_rewind = 1; },
         {{1, 4}, {4, 8}, {8, 12}, {12, 15}, {15, 30}, {30, 1}, {20, 30}}},
        {"FMV filter",
         &LumoSettings::fmv_filter,
         lumo_cycle_fmv_filter,
         [](LumoHostDesc& h) { h.has_fmv_filter = 1; },
         {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {0, 1}, {9, 1}}},
        {"supersampling",
         &LumoSettings::supersampling,
         lumo_cycle_supersampling,
         nullptr,
         {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {0, 2}, {7, 1}}},
        {"window size",
         &LumoSettings::window_width,
         cycle_window,
         nullptr,
         {{960, 1280}, {1280, 1600}, {1600, 1920}, {1920, 960}, {1000, 1280}}},
        {"screen model, four built in",
         &LumoSettings::screen_model,
         lumo_cycle_screen_model,
         nullptr,
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {-4, 1}, {9, 0}}},
        {"aspect over host names",
         &LumoSettings::display_aspect,
         lumo_cycle_aspect,
         [](LumoHostDesc& h) {
             // Host names replace the built-in aspects and need no mask. In the mask rows after
             // this one, bit n offers built-in n, and index 0 is offered even though its bit is
             // clear: mask 4 alternates between 0 and 2. With neither names nor mask the setting
             // stays put.
             h.aspect_names = kThree;
             h.aspect_count = 3;
         },
         {{0, 1}, {1, 2}, {2, 0}, {-1, 1}, {8, 0}}},
        {"aspect over the built-ins of mask bit 2",
         &LumoSettings::display_aspect,
         lumo_cycle_aspect,
         [](LumoHostDesc& h) { h.aspect_mask = 4; },
         {{0, 2}, {2, 0}, {1, 2}, {5, 0}}},
        {"aspect over every built-in",
         &LumoSettings::display_aspect,
         lumo_cycle_aspect,
         [](LumoHostDesc& h) { h.aspect_mask = 6; },
         {{0, 1}, {1, 2}, {2, 0}}},
        {"aspect without names or mask",
         &LumoSettings::display_aspect,
         lumo_cycle_aspect,
         nullptr,
         {{0, 0}, {2, 2}}},
        {"screen layout",
         &LumoSettings::screen_layout,
         lumo_cycle_screen_layout,
         [](LumoHostDesc& h) {
             h.screen_layout_names = kThree;
             h.screen_layout_count = 3;
         },
         {{0, 1}, {1, 2}, {2, 0}, {-3, 1}}},
        {"language",
         &LumoSettings::language,
         lumo_cycle_language,
         [](LumoHostDesc& h) {
             h.language_names = kThree;
             h.language_count = 3;
         },
         {{0, 1}, {1, 2}, {2, 0}, {6, 0}}},
        {"texture filter list",
         &LumoSettings::texture_filter,
         lumo_cycle_texture_filter,
         [](LumoHostDesc& h) {
             // Here the setting holds one of the listed values, so the cycler looks up its
             // position first: 9 is entry 1 and moves to 12. The unlisted 7 goes to the first
             // entry, 5. Without a list the setting flips between 0 and 1.
             h.texture_filter_names = kFilterNames;
             h.texture_filter_values = kFilterValues;
             h.texture_filter_count = 3;
         },
         {{5, 9}, {9, 12}, {12, 5}, {7, 5}}},
        {"texture filter without a list",
         &LumoSettings::texture_filter,
         lumo_cycle_texture_filter,
         nullptr,
         {{0, 1}, {1, 0}, {4, 0}}},
    };
    for (const Case& c : cases) {
        for (const auto& [from, to] : c.steps) {
            // A new model for each pair, so a step depends only on its own starting value and not
            // on the step before.
            auto model = bare(c.host);
            model->settings.*c.field = from;
            c.cycle(model.get());
            EXPECT_EQ(model->settings.*c.field, to) << c.name << " from " << from;
        }
        c.cycle(nullptr); // no model: nothing
    }
    auto model = bare();
    model->settings.window_width = 1600;
    // The table cannot see the returned width, so it is checked here.
    EXPECT_EQ(lumo_cycle_window_size(model.get()), 1920);
}

TEST(LumoSettingsOps, ScalingFilterCyclesThreeWays) {
    // Both filter flags start at 0, which is the nearest filter, so the first call gives "Linear"
    // and the fourth is back there.
    auto model = bare([](LumoHostDesc& h) { h.has_scaling_filter = 1; });
    LumoSettings& s = model->settings;
    const char* expected[] = {"Linear", "Sharp fractional", "Nearest", "Linear"};
    for (const char* label : expected) {
        lumo_cycle_scaling_filter(model.get());
        EXPECT_STREQ(lumo_label_scaling_filter(model.get()), label);
        // Two flags hold three states; both being on at once is the combination that must not
        // occur.
        EXPECT_FALSE(s.linear_filtering && s.sharp_scaling);
    }
    // Turning linear filtering on ends the sharp filter.
    s.linear_filtering = 0;
    // Set directly, without the cycler, to show that the plain toggle also keeps the two flags
    // apart.
    s.sharp_scaling = 1;
    lumo_toggle_linear_filter(model.get());
    EXPECT_EQ(s.linear_filtering, 1);
    EXPECT_EQ(s.sharp_scaling, 0);
}

TEST(LumoSettingsOps, AspectHeldWhileLockedInFullscreen) {
    auto model = bare([](LumoHostDesc& h) {
        h.has_aspect_lock = 1;
        // Bits 1 and 2 offer both wider aspects, so the cycler has somewhere to go and only the
        // lock can hold it at 0.
        h.aspect_mask = 6;
    });
    model->settings.aspect_lock = 1;
    // The lock holds only together with fullscreen: back at 0 below, the same call moves the
    // aspect to 1 although aspect_lock is still set.
    model->settings.fullscreen = 2;
    lumo_cycle_aspect(model.get());
    EXPECT_EQ(model->settings.display_aspect, 0);
    model->settings.fullscreen = 0;
    lumo_cycle_aspect(model.get());
    EXPECT_EQ(model->settings.display_aspect, 1);
}

// A setter without its host flag leaves every setting as it was; with it, it acts.
TEST(LumoSettingsOps, SettersNeedTheirHostFlag) {
    // flag is the host switch under test, act the call made with and without it, and acted tells
    // from the settings whether the call took effect.
    struct Case {
        const char* name;
        int32_t LumoHostDesc::*flag;
        void (*act)(LumoModel*);
        bool (*acted)(const LumoSettings&);
    };
    // Settings start at 0, which explains the expected numbers. A rewind depth of 0 counts as 50
    // and goes to 100, and switching scanlines on fills in a strength of 50. Arguments out of
    // range are clamped: strength 400 to 100, run-ahead 9 to 4, gyro 0.1 to 0.25, renderer 5 to
    // index 1, the last of two.
    const Case cases[] = {
        {"rewind", &LumoHostDesc::has_rewind, lumo_toggle_rewind,
         [](const LumoSettings& s) { return s.rewind_enabled == 1; }},
        {"rewind depth", &LumoHostDesc::has_rewind, lumo_cycle_rewind_depth,
         [](const LumoSettings& s) { return s.rewind_depth == 100; }},
        {"msu1", &LumoHostDesc::msu1_supported, lumo_toggle_msu1,
         [](const LumoSettings& s) { return s.msu1_enabled == 1; }},
        {"frame blend", &LumoHostDesc::has_frame_blend, lumo_toggle_frame_blend,
         [](const LumoSettings& s) { return s.frame_blend == 1; }},
        {"affine smoothing", &LumoHostDesc::has_affine_smoothing, lumo_toggle_affine_smoothing,
         [](const LumoSettings& s) { return s.affine_smoothing == 1; }},
        {"hd textures", &LumoHostDesc::has_hd_textures, lumo_toggle_hd_textures,
         [](const LumoSettings& s) { return s.hd_textures == 1; }},
        {"integer scaling", &LumoHostDesc::has_integer_scaling, lumo_toggle_integer_scaling,
         [](const LumoSettings& s) { return s.integer_scaling == 1; }},
        {"scanlines", &LumoHostDesc::has_scanlines, lumo_toggle_scanlines,
         [](const LumoSettings& s) { return s.scanlines == 1 && s.scanline_strength == 50; }},
        {"scanline strength", &LumoHostDesc::has_scanlines,
         [](LumoModel* m) { lumo_set_scanline_strength(m, 400); },
         [](const LumoSettings& s) { return s.scanline_strength == 100; }},
        {"fmv filter", &LumoHostDesc::has_fmv_filter, lumo_cycle_fmv_filter,
         [](const LumoSettings& s) { return s.fmv_filter == 1; }},
        {"scaling filter", &LumoHostDesc::has_scaling_filter, lumo_cycle_scaling_filter,
         [](const LumoSettings& s) { return s.linear_filtering == 1; }},
        {"run-ahead", &LumoHostDesc::has_run_ahead, [](LumoModel* m) { lumo_set_run_ahead(m, 9); },
         [](const LumoSettings& s) { return s.run_ahead == 4; }},
        {"gyro", &LumoHostDesc::has_gyro, [](LumoModel* m) { lumo_set_gyro_sensitivity(m, 0.1f); },
         [](const LumoSettings& s) { return s.gyro_sensitivity == 0.25f; }},
        {"vsync mode", &LumoHostDesc::has_vsync_choice,
         [](LumoModel* m) { lumo_set_vsync_mode(m, 3); },
         [](const LumoSettings& s) { return s.vsync == 3; }},
        {"vsync toggle", &LumoHostDesc::has_vsync_choice, lumo_toggle_vsync,
         [](const LumoSettings& s) { return s.vsync == 2; }},
        {"shader", &LumoHostDesc::has_shaders,
         [](LumoModel* m) { lumo_set_shader(m, "crt.glslp"); },
         [](const LumoSettings& s) {
             // A shader brings more than its path: the output method and the renderer change with
             // it, so all three are checked.
             return std::string(s.shader_path) == "crt.glslp" && s.output_method == 2 &&
                    s.renderer_index == 1;
         }},
        {"renderer", &LumoHostDesc::has_renderer_choice,
         [](LumoModel* m) { lumo_set_renderer(m, 5); },
         [](const LumoSettings& s) { return s.renderer_index == 1; }},
        {"internal resolution", &LumoHostDesc::has_supersampling,
         [](LumoModel* m) {
             // The flag alone is not enough here, as the choice also needs the host's list.
             // Filling it inside act does not upset the run without the flag, since only the
             // settings are compared there.
             m->host.internal_res_names = kResNames;
             m->host.internal_res_values = kResValues;
             m->host.internal_res_count = 2;
             lumo_set_internal_res(m, 1);
         },
         [](const LumoSettings& s) { return s.internal_res == 2; }},
    };
    for (const Case& c : cases) {
        auto without = bare();
        // The copy is taken before the call, and comparing all of the settings catches a change to
        // a field the row does not name.
        const LumoSettings before = without->settings;
        c.act(without.get());
        EXPECT_EQ(std::memcmp(&before, &without->settings, sizeof before), 0) << c.name;
        auto with = bare();
        // Only this one flag is set, so a setter that depended on another flag as well would fail
        // its row.
        with->host.*c.flag = 1;
        c.act(with.get());
        EXPECT_TRUE(c.acted(with->settings)) << c.name;
    }
}

TEST(LumoSettingsOps, PlainSetters) {
    auto model = bare();
    LumoSettings& s = model->settings;
    // Window scale is kept within 1 to 6, so 8 ends at 6 and 0 at 1.
    lumo_set_window_scale(model.get(), 8);
    EXPECT_EQ(s.window_scale, 6);
    lumo_set_window_scale(model.get(), 0);
    EXPECT_EQ(s.window_scale, 1);
    // Fullscreen has the modes 0 to 2; 5 ends at the last.
    lumo_set_fullscreen(model.get(), 5);
    EXPECT_EQ(s.fullscreen, 2);
    s.volume = 95;
    // 95 + 10 stops at 100, and the step of -250 after it stops at 0.
    lumo_volume_step(model.get(), 10);
    EXPECT_EQ(s.volume, 100);
    lumo_volume_step(model.get(), -250);
    EXPECT_EQ(s.volume, 0);
    // Longer than the setting can hold: 127 characters are kept, and below, 511 of the 900 in the
    // MSU-1 directory.
    const std::string long_name(300, 'd');
    lumo_audio_device_set(model.get(), long_name.c_str());
    EXPECT_EQ(std::strlen(s.audio_device), 127u);
    // Null is accepted as a device name and selects the system default.
    lumo_audio_device_set(model.get(), nullptr);
    EXPECT_STREQ(lumo_label_audio_device(model.get()), "(system default)");
    const std::string long_path(900, 'p');
    lumo_set_msu1_dir(model.get(), long_path.c_str());
    EXPECT_EQ(std::strlen(s.msu1_dir), 511u);
    lumo_set_hd_pack_path(model.get(), "pack");
    EXPECT_STREQ(s.hd_pack_path, "pack");
    lumo_toggle_skip_fmv(model.get());
    lumo_toggle_spu_hq(model.get());
    lumo_toggle_frame_interpolation(model.get());
    // Each toggle starts from 0 and gives 1, so the sum is 3 only if all three acted.
    EXPECT_EQ(s.skip_fmv + s.spu_hq + s.frame_interpolation, 3);
    s.skip_fmv = 7; // flipping anything but 0 gives 0
    lumo_toggle_skip_fmv(model.get());
    EXPECT_EQ(s.skip_fmv, 0);
    // Reading differs from setting: a stored strength out of range reads as the default 50,
    // whereas lumo_set_scanline_strength clamps to the nearest limit.
    s.scanline_strength = 300;
    EXPECT_EQ(lumo_scanline_strength(model.get()), 50);

    // VRR only when the host offers it.
    model->host.has_vsync_choice = 1;
    // Refused rather than clamped to a lower mode: vsync keeps its 0 until has_vrr is set.
    lumo_set_vsync_mode(model.get(), 4);
    EXPECT_EQ(s.vsync, 0);
    model->host.has_vrr = 1;
    lumo_set_vsync_mode(model.get(), 4);
    EXPECT_EQ(s.vsync, 4);
    // The toggle knows two results: 4 goes to 2, as 0 does in the table above, and 2 goes to 1.
    // VRR is therefore not restored by toggling twice.
    lumo_toggle_vsync(model.get());
    EXPECT_EQ(s.vsync, 2);
    lumo_toggle_vsync(model.get());
    EXPECT_EQ(s.vsync, 1);

    // A shader picks the second renderer id when there are two.
    model->host.has_shaders = 1;
    model->host.renderer_ids = kRendererIds;
    // With two ids, entry 1 is chosen and its id is stored along with the index.
    model->host.renderer_count = 2;
    lumo_set_shader(model.get(), "a.glslp");
    EXPECT_STREQ(s.renderer_id, "gl");
    // Clearing empties the path only; the renderer that came with the shader stays, as the last
    // check of renderer_id shows.
    lumo_shader_clear(model.get());
    EXPECT_STREQ(s.shader_path, "");
    lumo_set_shader(model.get(), ""); // an empty path only clears
    EXPECT_STREQ(s.renderer_id, "gl");

    // Nothing can be read back without a model; returning at all is what these two calls test.
    lumo_set_fullscreen(nullptr, 1);
    lumo_volume_step(nullptr, 1);
}

TEST(LumoSettingsOps, Labels) {
    // One row sets one field of a bare model and compares the text, so the built-in names of the
    // first profile apply and no host list is present.
    struct Case {
        const char* (*label)(const LumoModel*);
        int32_t LumoSettings::*field;
        int32_t value;
        const char* text;
    };
    // Values without a name show how each label falls back. Indexes go to the nearest end: aspect
    // 7 reads as 2, screen model 9 as 3, renderer 3 as 1. Value lists show their default: rewind
    // depth 151 reads "50", interval 31 reads "15", supersampling 5 reads "1x". With no host
    // names, the layout reads "Default" and the language is empty.
    const Case cases[] = {
        {lumo_label_antialiasing, &LumoSettings::antialiasing, 0, "Off"},
        {lumo_label_antialiasing, &LumoSettings::antialiasing, 8, "8x"},
        {lumo_label_antialiasing, &LumoSettings::antialiasing, 6, "On"},
        {lumo_label_aspect, &LumoSettings::display_aspect, 1, "16:9 (Widescreen)"},
        {lumo_label_aspect, &LumoSettings::display_aspect, 7, "21:9 (Ultrawide)"},
        {lumo_label_aspect, &LumoSettings::display_aspect, -2, "4:3 (Native)"},
        {lumo_label_screen_layout, &LumoSettings::screen_layout, 2, "Default"},
        {lumo_label_fmv_filter, &LumoSettings::fmv_filter, 3, "Sharp"},
        {lumo_label_fmv_filter, &LumoSettings::fmv_filter, 0, "Bicubic"},
        {lumo_label_sample_rate, &LumoSettings::audio_rate, 32040, "32040 Hz"},
        {lumo_label_present_target, &LumoSettings::present_target, 0, "Display refresh"},
        {lumo_label_present_target, &LumoSettings::present_target, 144, "144 fps"},
        {lumo_label_language, &LumoSettings::language, 1, ""},
        {lumo_label_rewind_depth, &LumoSettings::rewind_depth, 150, "150"},
        {lumo_label_rewind_depth, &LumoSettings::rewind_depth, 151, "50"},
        {lumo_label_rewind_interval, &LumoSettings::rewind_interval, 30, "30"},
        {lumo_label_rewind_interval, &LumoSettings::rewind_interval, 31, "15"},
        {lumo_label_screen_model, &LumoSettings::screen_model, 3, "Trinitron"},
        {lumo_label_screen_model, &LumoSettings::screen_model, 9, "Trinitron"},
        {lumo_label_supersampling, &LumoSettings::supersampling, 3, "3x"},
        {lumo_label_supersampling, &LumoSettings::supersampling, 5, "1x"},
        {lumo_label_fullscreen, &LumoSettings::fullscreen, 1, "Borderless"},
        {lumo_label_fullscreen, &LumoSettings::fullscreen, -1, "Off"},
        {lumo_label_vsync_mode, &LumoSettings::vsync, 3, "Adaptive"},
        {lumo_label_vsync_mode, &LumoSettings::vsync, 4, "VRR"},
        {lumo_label_vsync_mode, &LumoSettings::vsync, 0, "On"},
        {lumo_label_texture_filter, &LumoSettings::texture_filter, 1, "Bilinear"},
        {lumo_label_renderer, &LumoSettings::renderer_index, 0, "Software"},
        {lumo_label_renderer, &LumoSettings::renderer_index, 3, "OpenGL"},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so a field set by an earlier row cannot colour the text.
        auto model = bare();
        model->settings.*c.field = c.value;
        EXPECT_STREQ(c.label(model.get()), c.text) << c.text;
    }
    // No model: the default text.
    EXPECT_STREQ(lumo_label_fullscreen(nullptr), "Off");
    EXPECT_STREQ(lumo_label_audio_device(nullptr), "(system default)");
    EXPECT_STREQ(lumo_label_screen_layout(nullptr), "Default");

    auto model = bare();
    // The height follows from the width and aspect: 1280 * 9 / 16 = 720. The two escaped bytes are
    // the multiplication sign in UTF-8.
    model->settings.window_width = 1280;
    model->settings.display_aspect = 1;
    EXPECT_STREQ(lumo_label_window_size(model.get()), "1280 \xC3\x97 720");
    // A width of 0 counts as 960, and at 21:9 the height is 960 * 9 / 21 = 411.4, cut to 411.
    model->settings.window_width = 0;
    model->settings.display_aspect = 2;
    EXPECT_STREQ(lumo_label_window_size(model.get()), "960 \xC3\x97 411");
    // 2000000000 * 9 is 18000000000, too large for 32 bits, so the product needs a wider type
    // before it is divided by 16.
    model->settings.window_width = 2000000000; // a host's stray width, not wrapped around
    model->settings.display_aspect = 1;
    EXPECT_STREQ(lumo_label_window_size(model.get()), "2000000000 \xC3\x97 1125000000");

    // Host lists name what they hold.
    model->host.texture_filter_names = kFilterNames;
    model->host.texture_filter_values = kFilterValues;
    model->host.texture_filter_count = 3;
    // 9 is a value, found at entry 1, hence "Smooth". The 4 after it is not in the list and shows
    // the first name.
    model->settings.texture_filter = 9;
    EXPECT_STREQ(lumo_label_texture_filter(model.get()), "Smooth");
    model->settings.texture_filter = 4;
    EXPECT_STREQ(lumo_label_texture_filter(model.get()), "Point");
    model->profile = &g_lumo_profiles[6]; // gb: its own screen models
    // Index 4 is past the four models of the first profile but has a name here, so the limit comes
    // from the profile.
    model->settings.screen_model = 4;
    EXPECT_STREQ(lumo_label_screen_model(model.get()), "Amber (Phosphor)");
    model->profile = &g_lumo_profiles[4]; // nes: its own renderer names
    model->settings.renderer_index = 1;
    EXPECT_STREQ(lumo_label_renderer(model.get()), "Software");
    // Looking up a label by index does not clamp: index 2 gives an empty text, whereas
    // lumo_label_renderer shows the last name for an index that is too high.
    EXPECT_STREQ(lumo_renderer_label_at(model.get(), 0), "Accelerated");
    EXPECT_STREQ(lumo_renderer_label_at(model.get(), 2), "");
}

TEST(LumoSettingsOps, RendererAndInternalResolutionLists) {
    auto model = bare([](LumoHostDesc& h) {
        // The flag and the lists go together: renderer_count says how many entries of
        // renderer_names and renderer_ids may be read.
        h.has_renderer_choice = 1;
        h.renderer_names = kRendererNames;
        h.renderer_ids = kRendererIds;
        h.renderer_count = 2;
        h.has_render_thread = 1;
    });
    EXPECT_EQ(lumo_renderer_count(model.get()), 2);
    EXPECT_TRUE(lumo_renderer_choice_shown(model.get()));
    lumo_set_renderer(model.get(), 1);
    // Choosing by index stores the matching id too, so the two stay in step.
    EXPECT_STREQ(model->settings.renderer_id, "gl");
    EXPECT_STREQ(lumo_label_renderer(model.get()), "gl"); // an empty name shows the id
    EXPECT_STREQ(lumo_renderer_label_at(model.get(), 0), "Software");
    EXPECT_STREQ(lumo_renderer_label_at(model.get(), 2), "");
    EXPECT_TRUE(lumo_render_thread_shown(model.get()));
    // Shown and on are separate answers: the host flag decides whether the option appears, the
    // setting whether it is active.
    EXPECT_FALSE(lumo_render_thread_on(model.get()));
    model->settings.render_thread = 1;
    EXPECT_TRUE(lumo_render_thread_on(model.get()));
    // Written past the setter, which would have clamped it. Syncing finds no id at 5 and empties
    // renderer_id instead of leaving the old "gl" behind.
    model->settings.renderer_index = 5;
    lumo_renderer_sync_id(model.get());
    EXPECT_STREQ(model->settings.renderer_id, "");
    model->host.renderer_count = 0; // ids with no count: no choice
    EXPECT_FALSE(lumo_renderer_choice_shown(model.get()));
    EXPECT_EQ(lumo_renderer_count(model.get()), 0);
    // The ids decide whose list counts. While they are set, the host's count of 0 stands; once
    // they are null, the two renderers of the profile apply.
    model->host.renderer_ids = nullptr;
    EXPECT_EQ(lumo_renderer_count(model.get()), 2);

    model->host.has_supersampling = 1;
    // The flag is set but there is no list yet, so the option is unavailable and has no help text.
    EXPECT_FALSE(lumo_internal_res_available(model.get()));
    EXPECT_EQ(lumo_internal_res_help(model.get()), nullptr);
    model->host.internal_res_names = kResNames;
    model->host.internal_res_values = kResValues;
    model->host.internal_res_count = 2;
    model->host.internal_res_help = "Sharper 3D";
    // A value again, found at entry 1; the index, not the value, is what lumo_set_internal_res
    // takes.
    model->settings.internal_res = 2;
    EXPECT_EQ(lumo_internal_res_count(model.get()), 2);
    EXPECT_EQ(lumo_internal_res_index(model.get()), 1);
    EXPECT_STREQ(lumo_label_internal_res(model.get()), "2x");
    EXPECT_STREQ(lumo_internal_res_label_at(model.get(), 3), "");
    EXPECT_STREQ(lumo_internal_res_help(model.get()), "Sharper 3D");
    lumo_set_internal_res(model.get(), 4); // outside: nothing
    EXPECT_EQ(model->settings.internal_res, 2);
    // An unlisted value has no index and no label. Unlike the cyclers, nothing falls back to a
    // default here.
    model->settings.internal_res = 7;
    EXPECT_EQ(lumo_internal_res_index(model.get()), -1);
    EXPECT_STREQ(lumo_label_internal_res(model.get()), "");
}

TEST(LumoSettingsOps, OptionLabelsListEachValueOnce) {
    // The flag is needed because the labels are found by running the cycler, which would not move
    // without it.
    auto model = bare([](LumoHostDesc& h) { h.has_fmv_filter = 1; });
    model->settings.fmv_filter = 1;
    std::vector<std::string> seen;
    // Captures nothing, so it converts to a plain function pointer; the vector travels through the
    // user argument.
    auto collect = [](const char* text, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(text);
    };
    EXPECT_EQ(lumo_option_labels(model.get(), lumo_cycle_fmv_filter, lumo_label_fmv_filter, collect,
                                 &seen),
              4);
    // The list starts at the current value, 1, and follows the cycler until it comes round again.
    EXPECT_EQ(seen, (std::vector<std::string>{"Nearest", "Bilinear", "Sharp", "Bicubic"}));
    EXPECT_EQ(model->settings.fmv_filter, 1); // the real model is untouched

    seen.clear();
    // Starting in the middle changes the order but not the number: 44100 comes first, then 48000,
    // 32040 and 32000.
    model->settings.audio_rate = 44100;
    EXPECT_EQ(lumo_option_labels(model.get(), lumo_cycle_sample_rate, lumo_label_sample_rate,
                                 collect, &seen),
              4);
    EXPECT_EQ(seen.front(), "44100 Hz");
    // Without a model there is nothing to cycle, and the count is 0.
    EXPECT_EQ(
        lumo_option_labels(nullptr, lumo_cycle_fmv_filter, lumo_label_fmv_filter, collect, &seen),
        0);
}
