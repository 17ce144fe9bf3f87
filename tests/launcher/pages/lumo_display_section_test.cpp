/*
 * Checks which rows the display section shows for a given host and what pressing them does to the
 * settings. Host flags go into desc before build(), and most tests then edit the model's settings
 * through s(). The section has a full and a short layout; options such as antialiasing, scanlines
 * or FMV skipping select the full one, and a row like VSync or HD textures looks different in
 * each. Labels are searched in the drawn text, while controls are pressed by id or by the value
 * they show.
 */
#include "launcher/pages/lumo_display_section.h"

#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_dashboard.h"
#include "launcher/pages/lumo_sections.h"
#include "tests/launcher/pages/section_page.h"
#include "tests/support/fake_mod_provider.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <initializer_list>
#include <string>

namespace {

struct DisplayPage : SectionPage {
    DisplayPage() : SectionPage(lumo_page_display) {}
    std::string draw_page() { return draw_section(); }
    // The model exists before build(), so this can be called early, but values meant for the drawn
    // page are set after build().
    LumoSettings& s() { return model->settings; }
};

// The order matters: index 0 is the first renderer, and the rows for frame interpolation and the
// render thread need index 1.
const char* const kRenderers[] = {"Software", "OpenGL"};

// An initializer_list merely points at its array. These arrays live as long as kRowCases because
// they are written in its initializer; a RowCase filled by later assignment would be left with
// dangling lists.
struct RowCase {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture; name tables they hand to the
    // description are static because they are read after the call returns.
    void (*shape)(LumoHostDesc& d, LumoSettings& s);
    std::initializer_list<const char*> shown;
    std::initializer_list<const char*> hidden;
};

// Labels are matched as parts of the whole text, so hiding "Rewind" also rules out "Rewind buffer"
// and "Rewind interval". The hidden list is what proves that one row replaces another instead of
// joining it.
const RowCase kRowCases[] = {
    {"short layout", [](LumoHostDesc&, LumoSettings&) {},
     {"Window scale", "Fullscreen", "Linear filtering"},
     {"Renderer", "VSync", "Antialiasing", "Scanlines", "Rewind", "Shader", "Window size"}},
    {"short layout with a VSync checkbox", [](LumoHostDesc& d, LumoSettings&) {
         // In the short layout VSync is a checkbox, so no mode name such as "Adaptive" may appear.
         d.has_vsync_choice = 1;
     },
     {"Window scale", "VSync"}, {"Adaptive"}},
    {"antialiasing selects the full layout",
     [](LumoHostDesc& d, LumoSettings&) { d.has_antialiasing = 1; },
     {"Window scale", "Antialiasing", "Off", "Fullscreen", "Linear filtering"},
     {"Window size"}},
    {"window size instead of scale", [](LumoHostDesc& d, LumoSettings& s) {
         // The width is what the settings store; the height in the label follows at 4:3, 1280 x 3
         // / 4 = 960.
         d.has_window_size = 1;
         s.window_width = 1280;
     },
     {"Window size", "1280 \xC3\x97 960"}, {"Window scale"}},
    {"scaling filter replaces linear filtering", [](LumoHostDesc& d, LumoSettings&) {
         d.has_scaling_filter = 1;
     },
     {"Scaling filter", "Nearest"}, {"Linear filtering"}},
    {"host hides linear filtering", [](LumoHostDesc& d, LumoSettings&) {
         // Go by the effect, not the name: setting this flag hides the row, and leaving it 0 shows
         // it, as in the first case.
         d.has_linear_filter_row = 1;
         d.has_rewind = 1;
     },
     {"Rewind"}, {"Linear filtering"}},
    {"renderer with its rows", [](LumoHostDesc& d, LumoSettings& s) {
         d.has_renderer_choice = 1;
         d.renderer_names = kRenderers;
         d.renderer_count = 2;
         d.has_frame_interpolation = d.has_skip_fmv = d.has_screen_model = 1;
         s.renderer_index = 1;
         s.frame_interpolation = 1;
     },
     {"Renderer", "OpenGL", "Frame interpolation", "Presentation target", "Skip FMVs",
      "Screen model"},
     {"Render thread"}},
    {"frame interpolation hidden with the first renderer", [](LumoHostDesc& d, LumoSettings& s) {
         // The same interpolation setting as in the case before, but on renderer 0: the stored 1
         // alone does not bring the rows up.
         d.has_renderer_choice = 1;
         d.renderer_names = kRenderers;
         d.renderer_count = 2;
         d.has_frame_interpolation = 1;
         s.renderer_index = 0;
         s.frame_interpolation = 1;
     },
     {"Renderer", "Software"}, {"Frame interpolation", "Presentation target"}},
    {"supersampling without resolution choices", [](LumoHostDesc& d, LumoSettings&) {
         d.has_supersampling = 1;
     },
     {"Supersampling"}, {"Internal resolution"}},
    {"internal resolution from the host's list", [](LumoHostDesc& d, LumoSettings& s) {
         // internal_res holds a value from this list, not an index: 1080 is found at position 1
         // and shown as "1080p". With the list present, the plain supersampling row gives way.
         static const char* const names[] = {"Native", "1080p"};
         static const int32_t values[] = {0, 1080};
         d.has_supersampling = 1;
         d.internal_res_names = names;
         d.internal_res_values = values;
         d.internal_res_count = 2;
         s.internal_res = 1080;
     },
     {"Internal resolution", "1080p"}, {"Supersampling"}},
    {"screen layouts, aspect, run-ahead", [](LumoHostDesc& d, LumoSettings&) {
         static const char* const layouts[] = {"Stacked", "Side by side"};
         static const char* const aspects[] = {"4:3", "16:9"};
         d.screen_layout_names = layouts;
         d.screen_layout_count = 2;
         d.aspect_names = aspects;
         d.aspect_count = 2;
         d.aspect_experimental = 1;
         d.has_run_ahead = 1;
     },
     {"Screen layout", "Stacked", "Aspect ratio", "4:3", "EXPERIMENTAL", "Run-ahead"}, {}},
    {"host names the aspect row", [](LumoHostDesc& d, LumoSettings&) {
         d.aspect_mask = 7;
         d.aspect_row_title = "Display aspect";
     },
     {"Display aspect"}, {"Aspect ratio", "EXPERIMENTAL"}},
    {"empty pack path, full layout", [](LumoHostDesc& d, LumoSettings&) {
         // FMV skipping is set here to select the full layout, where an empty path reads
         // differently and there is no Browse button. The next case leaves it out to get the short
         // layout.
         d.has_hd_textures = d.has_skip_fmv = 1;
     },
     {"HD textures", "(none selected)"}, {"(not set)", "HD texture pack", "Browse"}},
    {"empty pack path, short layout", [](LumoHostDesc& d, LumoSettings&) {
         d.has_hd_textures = 1;
     },
     {"HD texture pack", "(not set)", "Browse"}, {"(none selected)"}},
    {"pack folder's own name, full layout", [](LumoHostDesc& d, LumoSettings& s) {
         d.has_hd_textures = d.has_skip_fmv = 1;
         // The backslash counts as a separator too, so "C:\packs\zelda" is shortened to "zelda"
         // and the parent folder is not shown.
         std::snprintf(s.hd_pack_path, sizeof s.hd_pack_path, "C:\\packs\\zelda");
     },
     {"zelda"}, {"packs"}},
    {"whole pack path, short layout", [](LumoHostDesc& d, LumoSettings& s) {
         d.has_hd_textures = 1;
         std::snprintf(s.hd_pack_path, sizeof s.hd_pack_path, "/home/p/packs/zelda");
     },
     {"/home/p/packs/zelda"}, {}},
};

} // namespace

TEST(DisplaySection, RowsFollowTheHostFlags) {
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.name);
        DisplayPage f;
        // Applied twice: build() needs the host flags from the first call, and the second puts the
        // settings into the model after build() has prepared it.
        c.shape(f.desc, f.s());
        f.build();
        c.shape(f.desc, f.model->settings); // the model's own copy of the settings
        const std::string text = f.draw_page();
        for (const char* label : c.shown)
            EXPECT_TRUE(has(text, label)) << label << " in\n" << text;
        for (const char* label : c.hidden)
            EXPECT_FALSE(has(text, label)) << label << " in\n" << text;
    }
}

TEST(DisplaySection, VrrIsOfferedOnlyByAHostWithIt) {
    for (const bool vrr : {false, true}) {
        SCOPED_TRACE(vrr);
        DisplayPage f;
        // Antialiasing is there to select the full layout, in which VSync is a list of modes and
        // not a checkbox.
        f.desc.has_antialiasing = f.desc.has_vsync_choice = 1;
        f.desc.has_vrr = vrr;
        f.build();
        f.draw_page();
        // The press opens the list; its entries are in the text of the draw that follows.
        f.press_in(nullptr, "##vsync_mode");
        const std::string open = f.draw_page();
        EXPECT_TRUE(has(open, "Adaptive"));
        EXPECT_EQ(has(open, "VRR"), vrr);
    }
}

TEST(DisplaySection, FmvFilteringReadsNearestWhileAntialiasingIsOff) {
    DisplayPage f;
    f.desc.has_antialiasing = f.desc.has_fmv_filter = 1;
    f.build();
    f.s().antialiasing = 0;
    f.s().fmv_filter = 3;
    std::string text = f.draw_page();
    EXPECT_TRUE(has(text, "Nearest"));
    EXPECT_FALSE(has(text, "Sharp"));
    f.press_in("fmv_filter", "Nearest");
    // With antialiasing off the row shows "Nearest" and ignores the press, but the stored 3 is
    // kept, so "Sharp" is back once antialiasing is on. A press then steps from 3 to 4.
    EXPECT_EQ(f.s().fmv_filter, 3);
    f.s().antialiasing = 2;
    text = f.draw_page();
    EXPECT_TRUE(has(text, "Sharp"));
    f.press_in("fmv_filter", "Sharp");
    EXPECT_EQ(f.s().fmv_filter, 4);
}

// Walks the mouse down the controls' right edge, two frames of half a second at each
// point: the first shows what appears at once, the second what waits for the hover delay.
struct TooltipWalk {
    bool at_once = false;  // shown in the first frame over its control
    bool delayed = false;  // shown only in the second
};

TooltipWalk walk_for(DisplayPage& f, const char* tooltip) {
    TooltipWalk seen;
    // Half a second per frame is longer than ImGui's default hover delay of 0.4 seconds, so a
    // single further frame is enough for a delayed tooltip.
    f.ui.io().DeltaTime = 0.5f;
    // The window has to be drawn once before it can be found by name and measured.
    f.draw_page();
    ImGuiWindow* w = ImGui::FindWindowByName("##host");
    // Measured in from the right edge: a window at 0, 600 wide with a padding of 8, gives x = 587,
    // just inside the controls.
    const float x = w->Pos.x + w->Size.x - w->WindowPadding.x - 5;
    // Covers 400 pixels from the window's top in steps of 6; a control lower down or thinner than
    // a step could be missed.
    for (float y = w->Pos.y; y < w->Pos.y + 400; y += 6) {
        f.ui.io().MousePos = ImVec2(x, y);
        // Each draw is a statement of its own. Placed inside the || below, a draw would be skipped
        // once its flag is set, and the rhythm of two frames per point would break.
        const bool first = has(f.draw_page(), tooltip);
        const bool second = has(f.draw_page(), tooltip);
        seen.at_once = seen.at_once || first;
        seen.delayed = seen.delayed || (second && !first);
        // Away between points, so each point starts its own wait.
        f.ui.io().MousePos = ImVec2(-100, -100);
        f.draw_page();
    }
    return seen;
}

TEST(DisplaySection, TooltipsWaitForTheHoverDelayButTheHardPixelsNote) {
    DisplayPage f;
    f.desc.has_antialiasing = f.desc.has_fmv_filter = f.desc.has_frame_blend = 1;
    f.build();
    // Relies on antialiasing being off after build(), as this note belongs to that state.
    const TooltipWalk fmv = walk_for(f, "Antialiasing is off, so video is presented");
    EXPECT_TRUE(fmv.at_once);
    const TooltipWalk blend = walk_for(f, "Average each frame with the previous one.");
    EXPECT_TRUE(blend.delayed);
    // The flags add up over the whole walk, so both could be true; this line rules out that the
    // tooltip appeared early at some other point.
    EXPECT_FALSE(blend.at_once);
}

TEST(DisplaySection, RenderThreadRowsNeedTheSecondRenderer) {
    DisplayPage f;
    f.desc.has_renderer_choice = f.desc.has_render_thread = 1;
    f.desc.renderer_names = kRenderers;
    f.desc.renderer_count = 2;
    f.build();
    f.s().renderer_index = 0;
    EXPECT_FALSE(has(f.draw_page(), "Render thread"));

    f.s().renderer_index = 1;
    const std::string text = f.draw_page();
    for (const char* row : {"Render thread", "Present thread", "Smooth motion"})
        EXPECT_TRUE(has(text, row)) << row;
    // The two that need the render thread stay put, but do nothing while it is off.
    f.press_in(nullptr, "##present_thread");
    // The id differs from the label: this is the control of the "Smooth motion" row. Likewise
    // "##present_thread" writes render_thread_extra.
    f.press_in(nullptr, "##frame_generation");
    EXPECT_EQ(f.s().render_thread_extra, 0);
    EXPECT_EQ(f.s().smooth_motion, 0);
    f.press_in(nullptr, "##render_thread");
    // The presses after this one mean something only if the render thread is now on, so the test
    // stops here otherwise.
    ASSERT_EQ(f.s().render_thread, 1);
    f.press_in(nullptr, "##present_thread");
    f.press_in(nullptr, "##frame_generation");
    EXPECT_EQ(f.s().render_thread_extra, 1);
    EXPECT_EQ(f.s().smooth_motion, 1);
}

TEST(DisplaySection, HostCanHideSmoothMotion) {
    DisplayPage f;
    // Here too the flag works against its name: has_smooth_motion set to 1 removes the row, while
    // the test before leaves it 0 and sees it.
    f.desc.has_renderer_choice = f.desc.has_render_thread = f.desc.has_smooth_motion = 1;
    f.build();
    f.s().renderer_index = 1;
    const std::string text = f.draw_page();
    EXPECT_TRUE(has(text, "Present thread"));
    EXPECT_FALSE(has(text, "Smooth motion"));
}

TEST(DisplaySection, RewindRowsStayButWaitForRewind) {
    DisplayPage f;
    f.desc.has_rewind = 1;
    f.build();
    f.s().rewind_enabled = 0;
    f.s().rewind_depth = 100;
    f.s().rewind_interval = 4;
    const std::string text = f.draw_page();
    EXPECT_TRUE(has(text, "Rewind buffer"));
    EXPECT_TRUE(has(text, "Rewind interval"));
    // These selectors are pressed through the text they show. While rewind is off the presses
    // change nothing, so the same "100" and "4" can be pressed again once it is on.
    f.press_in("rewind_depth", "100");
    f.press_in("rewind_interval", "4");
    EXPECT_EQ(f.s().rewind_depth, 100);
    EXPECT_EQ(f.s().rewind_interval, 4);

    f.press_in(nullptr, "##rewind_enabled");
    ASSERT_EQ(f.s().rewind_enabled, 1);
    f.press_in("rewind_depth", "100");
    f.press_in("rewind_interval", "4");
    // Each press moves to the next choice, from 100 to 150 and from 4 to 8.
    EXPECT_EQ(f.s().rewind_depth, 150);
    EXPECT_EQ(f.s().rewind_interval, 8);
}

TEST(DisplaySection, ScanlinesOnRevealTheStrengthAtFifty) {
    DisplayPage f;
    f.desc.has_scanlines = 1;
    f.build();
    f.s().scanlines = 0;
    // Starting from 0 shows that the switch itself writes the 50; otherwise scanlines would be on
    // with no visible strength.
    f.s().scanline_strength = 0;
    EXPECT_FALSE(has(f.draw_page(), "Scanline strength"));
    f.press_in(nullptr, "##scanlines");
    EXPECT_EQ(f.s().scanlines, 1);
    EXPECT_EQ(f.s().scanline_strength, 50);
    const std::string text = f.draw_page();
    EXPECT_TRUE(has(text, "Scanline strength"));
    EXPECT_TRUE(has(text, "50%"));
}

TEST(DisplaySection, ShortLayoutVsyncIsACheckbox) {
    DisplayPage f;
    f.desc.has_vsync_choice = 1;
    f.build();
    // 3 counts as ticked, so the first press gives 2, the unticked value. Ticking again gives 1:
    // the earlier 3 is not remembered.
    f.s().vsync = 3;
    f.draw_page();
    f.press_in(nullptr, "##vsync");
    EXPECT_EQ(f.s().vsync, 2);
    f.press_in(nullptr, "##vsync");
    EXPECT_EQ(f.s().vsync, 1);
}

TEST(DisplaySection, ShortLayoutBrowsesForThePackFolder) {
    DisplayPage f;
    f.desc.has_hd_textures = 1;
    f.build();
    FakeDialogs::answer = "/home/p/packs/zelda";
    f.press_in("hd_pack", "Browse");
    EXPECT_STREQ(f.s().hd_pack_path, "/home/p/packs/zelda");
    EXPECT_EQ(FakeDialogs::last_title, "Select HD pack folder (contains hires.txt)");
    // An empty answer acts as a cancelled dialog, and the path chosen before must survive it.
    FakeDialogs::answer.clear();
    f.press_in("hd_pack", "Browse");
    EXPECT_STREQ(f.s().hd_pack_path, "/home/p/packs/zelda");
}

TEST(DisplaySection, ModThatKeepsVsyncOffReplacesTheRow) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full layout" : "short layout");
        // Declared before the page, so it is destroyed after it; the description holds the table
        // that this object provides.
        FakeModProvider mods;
        mods.add_package("hd", "1.0");
        // The three features differ in one condition each: enabled without the flag, flagged but
        // disabled, and flagged and enabled. The last one alone may be named in the row.
        mods.add_feature("hd", "other", "Widescreen", true);
        mods.add_feature("hd", "off", "Disabled Turbo", false).info.keeps_vsync_off = 1;
        mods.add_feature("hd", "turbo", "Turbo Scroll", true).info.keeps_vsync_off = 1;
        DisplayPage f;
        f.desc.has_vsync_choice = 1;
        f.desc.has_antialiasing = full;
        f.desc.mods = mods.table();
        f.build();
        f.s().vsync = 1;
        const std::string text = f.draw_page();
        EXPECT_TRUE(has(text, "Off while this mod is on: Turbo Scroll")) << text;
        EXPECT_FALSE(has(text, "Disabled Turbo"));
        // The row's own control is gone: a press reaches nothing.
        f.press_in(nullptr, full ? "##vsync_mode" : "##vsync");
        EXPECT_EQ(f.s().vsync, 1);
    }
}

TEST(DisplaySection, WithoutSuchAModTheVsyncRowIsThere) {
    FakeModProvider mods;
    mods.add_package("hd", "1.0");
    // The feature carries the flag but is disabled, so the ordinary checkbox has to stay.
    mods.add_feature("hd", "turbo", "Turbo Scroll", false).info.keeps_vsync_off = 1;
    DisplayPage f;
    f.desc.has_vsync_choice = 1;
    f.desc.mods = mods.table();
    f.build();
    EXPECT_FALSE(has(f.draw_page(), "Off while this mod is on:"));
    f.press_in(nullptr, "##vsync");
    // Relies on VSync being on after build(): a press on a ticked box stores 2.
    EXPECT_EQ(f.s().vsync, 2);
}

TEST(DisplaySection, SectionFrameAndColumnHeight) {
    DisplayPage f;
    f.build();
    EXPECT_FALSE(lumo_ui_display_column_tall(f.model.get()));
    // Drawn through the section's own entry point instead of draw_page(), because that is what
    // wraps the rows in the "disp" child.
    const std::string text = f.draw([&] { lumo_section_video_draw(f.model.get(), &f.theme); });
    EXPECT_TRUE(has(text, "Window scale"));
    EXPECT_NE(page_child("disp"), nullptr);

    // Rows outside the extras still make the column tall; the extras alone pick the layout.
    DisplayPage g;
    g.desc.has_scanlines = 1;
    g.build();
    EXPECT_TRUE(lumo_ui_display_has_extras(g.model.get()));
    DisplayPage h;
    h.desc.has_shaders = 1;
    h.build();
    EXPECT_FALSE(lumo_ui_display_has_extras(h.model.get()));
    EXPECT_TRUE(lumo_ui_display_column_tall(h.model.get()));
}
