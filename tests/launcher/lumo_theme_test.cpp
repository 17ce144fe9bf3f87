/*
 * Checks which colours and metrics the launcher's themes hold, how a theme is chosen from an id,
 * and how it reaches ImGui. The first tests build themes by id and compare them with literal
 * values and with the default theme. Another follows the process-wide current theme, which is kept
 * as a pointer. The last applies a theme to a live ImGui style and compares the outcome both with
 * the theme and with ImGui's own dark style.
 */
#include "launcher/lumo_theme.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/imgui_frame.h"

namespace {

LumoTheme theme_for(const char* id) {
    LumoTheme theme;
    // Filled with a pattern first, so that a field the theme code leaves unset shows up as garbage
    // and not as a harmless zero.
    std::memset(&theme, 0xCD, sizeof theme);
    lumo_theme_for_profile(&theme, id);
    return theme;
}

// Exact equality with no tolerance: a theme value has to be the same float as the literal in the
// test.
bool same_colour(const LumoColour& a, float r, float g, float b, float alpha = 1.0f) {
    return a.r == r && a.g == g && a.b == b && a.a == alpha;
}

} // namespace

TEST(LumoTheme, ChoosesByThePrefixOfTheThemeId) {
    struct Case {
        const char* id;
        float background[3]; // colour 0
        float primary[3];    // colour 7
        int32_t scanlines;
    };
    // Case is ignored and a prefix is enough, so "gbx" gets the gb theme. The longer "gba" and
    // "GBC" have to win over "gb", though they begin with it as well. "g", the empty id and null
    // match no console and get the same values as "snes".
    const Case cases[] = {
        {"PSX", {0.039f, 0.047f, 0.078f}, {0.18f, 0.49f, 1.0f}, 0},
        {"gba", {0.047f, 0.043f, 0.09f}, {0.463f, 0.427f, 0.945f}, 0},
        {"GBC", {0.055f, 0.039f, 0.063f}, {0.859f, 0.239f, 0.616f}, 0},
        {"gb", {0.043f, 0.055f, 0.031f}, {0.545f, 0.675f, 0.059f}, 0},
        {"gbx", {0.043f, 0.055f, 0.031f}, {0.545f, 0.675f, 0.059f}, 0},
        {"genesis", {0.035f, 0.047f, 0.075f}, {0.09f, 0.635f, 0.902f}, 1},
        {"n64", {0.075f, 0.078f, 0.086f}, {0.878f, 0.227f, 0.184f}, 0},
        {"NDS", {0.035f, 0.043f, 0.055f}, {0.078f, 0.788f, 0.886f}, 0},
        {"nes", {0.051f, 0.055f, 0.063f}, {0.898f, 0.196f, 0.153f}, 1},
        {"snes", {0.039f, 0.051f, 0.086f}, {0.604f, 0.361f, 1.0f}, 1},
        {"g", {0.039f, 0.051f, 0.086f}, {0.604f, 0.361f, 1.0f}, 1},
        {"", {0.039f, 0.051f, 0.086f}, {0.604f, 0.361f, 1.0f}, 1},
        {nullptr, {0.039f, 0.051f, 0.086f}, {0.604f, 0.361f, 1.0f}, 1},
    };
    LumoTheme defaults;
    lumo_theme_default(&defaults);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id ? c.id : "(no id)");
        const LumoTheme theme = theme_for(c.id);
        EXPECT_TRUE(same_colour(theme.colours[0], c.background[0], c.background[1], c.background[2]));
        EXPECT_TRUE(same_colour(theme.colours[7], c.primary[0], c.primary[1], c.primary[2]));
        EXPECT_EQ(theme.scanlines, c.scanlines);
        // Colours 13 to 16 and the metrics are the default theme's everywhere.
        EXPECT_EQ(std::memcmp(&theme.colours[13], &defaults.colours[13], 4 * sizeof(LumoColour)), 0);
        EXPECT_EQ(std::memcmp(theme.metrics, defaults.metrics, sizeof defaults.metrics), 0);
    }
}

TEST(LumoTheme, ConsoleColoursTheDefaultKeeps) {
    // gbc and gb keep the default accent; gb's contrast colour is its background.
    const LumoTheme gbc = theme_for("gbc"), gb = theme_for("gb"), ps = theme_for("ps");
    EXPECT_TRUE(same_colour(gbc.colours[kLumoColAccent], 0.604f, 0.361f, 1.0f));
    EXPECT_TRUE(same_colour(gb.colours[kLumoColAccent], 0.604f, 0.361f, 1.0f));
    // Compared with the theme's own background and not with a literal, so the two must stay equal
    // if that colour is changed.
    EXPECT_EQ(std::memcmp(&gb.colours[kLumoColContrast], &gb.colours[kLumoColBackground], sizeof(LumoColour)), 0);
    EXPECT_TRUE(same_colour(ps.colours[kLumoColAccent], 0.18f, 0.49f, 1.0f));
    // Black at 0.18 opacity; this is the one check here where alpha is not 1.
    EXPECT_TRUE(same_colour(ps.colours[kLumoColShade], 0.0f, 0.0f, 0.0f, 0.18f));
    // Order matters, as the metrics are read by position. The comparison covers these eleven
    // floats byte for byte.
    const float metrics[] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
    EXPECT_EQ(std::memcmp(ps.metrics, metrics, sizeof metrics), 0);
}

TEST(LumoTheme, CurrentThemeFallsBackToTheDefault) {
    LumoTheme defaults;
    lumo_theme_default(&defaults);
    lumo_theme_set_current(nullptr);
    EXPECT_EQ(std::memcmp(&lumo_theme_current(), &defaults, sizeof defaults), 0);
    const LumoTheme nes = theme_for("nes");
    lumo_theme_set_current(&nes);
    // The address is compared, not the content: the theme is not copied, so it has to live for as
    // long as it is current.
    EXPECT_EQ(&lumo_theme_current(), &nes);
    // Taken back before the local theme goes out of scope, or the current theme would point at a
    // dead object.
    lumo_theme_set_current(nullptr);
}

TEST(LumoTheme, StyleTakesTheMetricsAndColoursOverTheDarkDefault) {
    // ImGui keeps its style in the current context, so the frame has to exist before GetStyle is
    // called.
    ImGuiFrame frame;
    ImGui::GetStyle().Alpha = 0.5f; // replaced, not merged
    const LumoTheme theme = theme_for("n64");
    lumo_theme_apply_style(theme);
    const ImGuiStyle& style = ImGui::GetStyle();
    // A fresh style with the dark colours serves as the reference for what the theme does not set.
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    EXPECT_EQ(style.Alpha, 1.0f);
    // The paddings, spacings and roundings below are the values 24, 16, 8, 14 and 6 from the
    // metrics list, which the n64 theme shares with the default.
    EXPECT_EQ(style.WindowPadding.x, 24);
    EXPECT_EQ(style.WindowPadding.y, 24);
    EXPECT_EQ(style.FramePadding.x, 16);
    EXPECT_EQ(style.FramePadding.y, 8);
    EXPECT_EQ(style.ItemSpacing.x, 16);
    EXPECT_EQ(style.ItemSpacing.y, 8);
    EXPECT_EQ(style.WindowRounding, 14);
    EXPECT_EQ(style.ChildRounding, 14);
    EXPECT_EQ(style.FrameRounding, 6);
    EXPECT_EQ(style.GrabRounding, 6);
    EXPECT_EQ(style.FrameBorderSize, 1);
    EXPECT_EQ(style.ChildBorderSize, 1);
    EXPECT_EQ(style.ScrollbarSize, dark.ScrollbarSize);

    struct Slot {
        ImGuiCol_ col;
        int colour;
    };
    // Each ImGui colour is paired with the index of the theme colour it must take over, alpha
    // included.
    const Slot slots[] = {{ImGuiCol_WindowBg, 0},      {ImGuiCol_PopupBg, 2},        {ImGuiCol_Button, 4},
                          {ImGuiCol_HeaderHovered, 5}, {ImGuiCol_Separator, 6},      {ImGuiCol_CheckMark, 7},
                          {ImGuiCol_Text, 11},         {ImGuiCol_TextDisabled, 12}, {ImGuiCol_NavHighlight, 15}};
    for (const Slot& s : slots) {
        const LumoColour& want = theme.colours[s.colour];
        const ImVec4& got = style.Colors[s.col];
        EXPECT_TRUE(got.x == want.r && got.y == want.g && got.z == want.b && got.w == want.a) << ImGui::GetStyleColorName(s.col);
    }
    // These slots have no theme colour and must come out as in the dark style.
    for (ImGuiCol_ untouched : {ImGuiCol_TitleBg, ImGuiCol_Tab, ImGuiCol_SliderGrab}) {
        const ImVec4& got = style.Colors[untouched];
        const ImVec4& want = dark.Colors[untouched];
        EXPECT_TRUE(got.x == want.x && got.y == want.y && got.z == want.z && got.w == want.w);
    }
}
