/*
 * Builds the launcher's look and hands it to ImGui. A theme starts as the defaults, and a profile
 * id that begins with a known prefix replaces thirteen colours and the scan-line flag. The current
 * theme is a borrowed pointer with a built-in fallback, while lumo_theme_apply_style copies the
 * theme it is given into ImGui's global style; doing one does not do the other. Separately,
 * lumo_ui_sync_display corrects ImGui's display size and mouse position where pixels and logical
 * units differ.
 */
#include "launcher/lumo_theme.h"

#include <imgui.h>

#include <cstring>

#include "launcher/lumo_platform.h"
#include "platform/sdl3_compat.h"
#include "services/text.h"

namespace {

// Indexed by the kLumoMetric constants. The count fixes the array's size, so a value left out
// would silently become a 0 at the end.
constexpr float kMetrics[kLumoThemeMetricCount] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};

// Channels run from 0 to 1, so 0.604 is about 154 of 255. Positions match the kLumoCol constants;
// 13 to 16 are outside a console theme's reach and stay as given here in every profile.
constexpr LumoColour kDefaultColours[kLumoThemeColourCount] = {
    {0.039f, 0.051f, 0.086f, 1.0f}, {0.071f, 0.09f, 0.145f, 1.0f}, {0.078f, 0.102f, 0.157f, 1.0f},
    {0.125f, 0.165f, 0.243f, 1.0f}, {0.106f, 0.137f, 0.208f, 1.0f}, {0.145f, 0.188f, 0.278f, 1.0f},
    {0.169f, 0.208f, 0.314f, 1.0f}, {0.604f, 0.361f, 1.0f, 1.0f},   {0.431f, 0.247f, 0.812f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},       {0.604f, 0.361f, 1.0f, 1.0f},   {0.925f, 0.933f, 0.965f, 1.0f},
    {0.529f, 0.565f, 0.659f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f},  {0.961f, 0.698f, 0.235f, 1.0f},
    {0.22f, 0.882f, 0.902f, 1.0f},  {0.0f, 0.0f, 0.0f, 0.18f},
};

// A console theme replaces colours 0 to 12 of the default (opaque) and the scan-line flag.
struct ConsoleTheme {
    // Same positions as the first thirteen default colours. Alpha is not stored, since
    // lumo_theme_for_profile sets it to 1.
    float rgb[13][3];
    int32_t scanlines;
};

constexpr ConsoleTheme kPs = {{{0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f},
                               {0.11f, 0.153f, 0.251f}, {0.086f, 0.114f, 0.18f}, {0.129f, 0.176f, 0.271f},
                               {0.157f, 0.196f, 0.282f}, {0.18f, 0.49f, 1.0f}, {0.102f, 0.353f, 0.839f},
                               {1.0f, 1.0f, 1.0f}, {0.18f, 0.49f, 1.0f}, {0.91f, 0.925f, 0.961f},
                               {0.494f, 0.541f, 0.639f}},
                              0};
constexpr ConsoleTheme kGba = {{{0.047f, 0.043f, 0.09f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f},
                                {0.145f, 0.133f, 0.247f}, {0.118f, 0.11f, 0.2f}, {0.161f, 0.149f, 0.271f},
                                {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f}, {0.325f, 0.29f, 0.741f},
                                {1.0f, 1.0f, 1.0f}, {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f},
                                {0.525f, 0.51f, 0.647f}},
                               0};
// Position 9 is near black here and in kGb, where the other console themes have white.
constexpr ConsoleTheme kNds = {{{0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f},
                                {0.114f, 0.133f, 0.157f}, {0.094f, 0.11f, 0.129f}, {0.133f, 0.165f, 0.192f},
                                {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f}, {0.047f, 0.553f, 0.667f},
                                {0.02f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
                                {0.557f, 0.596f, 0.639f}},
                               0};
constexpr ConsoleTheme kN64 = {{{0.075f, 0.078f, 0.086f}, {0.106f, 0.11f, 0.122f}, {0.098f, 0.102f, 0.114f},
                                {0.145f, 0.153f, 0.169f}, {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f},
                                {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f}, {0.686f, 0.145f, 0.114f},
                                {1.0f, 1.0f, 1.0f}, {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f},
                                {0.541f, 0.557f, 0.596f}},
                               0};
// Keeps the scan-line flag on, as kGenesis does; the remaining console themes turn the default's 1
// off.
constexpr ConsoleTheme kNes = {{{0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f},
                                {0.149f, 0.161f, 0.18f}, {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f},
                                {0.2f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f}, {0.659f, 0.118f, 0.09f},
                                {1.0f, 1.0f, 1.0f}, {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f},
                                {0.541f, 0.557f, 0.588f}},
                               1};
constexpr ConsoleTheme kGbc = {{{0.055f, 0.039f, 0.063f}, {0.09f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f},
                                {0.157f, 0.106f, 0.176f}, {0.129f, 0.09f, 0.145f}, {0.18f, 0.125f, 0.204f},
                                {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f}, {0.643f, 0.157f, 0.451f},
                                {1.0f, 1.0f, 1.0f}, {0.604f, 0.361f, 1.0f}, {0.937f, 0.918f, 0.945f},
                                {0.596f, 0.541f, 0.62f}},
                               0};
constexpr ConsoleTheme kGb = {{{0.043f, 0.055f, 0.031f}, {0.071f, 0.09f, 0.051f}, {0.082f, 0.102f, 0.059f},
                               {0.122f, 0.153f, 0.086f}, {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f},
                               {0.18f, 0.22f, 0.125f}, {0.545f, 0.675f, 0.059f}, {0.376f, 0.51f, 0.098f},
                               {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1.0f}, {0.914f, 0.929f, 0.878f},
                               {0.545f, 0.573f, 0.475f}},
                              0};
constexpr ConsoleTheme kGenesis = {{{0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f},
                                    {0.106f, 0.153f, 0.235f}, {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f},
                                    {0.149f, 0.204f, 0.298f}, {0.09f, 0.635f, 0.902f}, {0.055f, 0.451f, 0.702f},
                                    {1.0f, 1.0f, 1.0f}, {0.09f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f},
                                    {0.498f, 0.545f, 0.643f}},
                                   1};

// Checked in this order: "gbc" before the other "gb" ids.
struct ThemePrefix {
    const char* prefix;
    const ConsoleTheme* theme;
};
// The first match wins, so an id that extends a shorter prefix has to stand before it: with "gb"
// first, "gba" would take kGb. Matching starts at the id's first letter, so "snes" does not match
// "nes".
constexpr ThemePrefix kPrefixes[] = {{"ps", &kPs},   {"gba", &kGba}, {"nds", &kNds}, {"n64", &kN64},
                                     {"nes", &kNes}, {"gbc", &kGbc}, {"gb", &kGb},   {"ge", &kGenesis}};

// Borrowed, not copied: the theme passed to lumo_theme_set_current must live as long as it is
// current. Null selects the fallback.
const LumoTheme* g_current = nullptr;

// Drivers whose pointer position the back end reports in pixels, not logical units.
constexpr const char* kGlobalMouseDrivers[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};

ImVec4 vec(const LumoColour& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The video driver cannot change under an open window: asked once for each window.
bool global_mouse_driver(SdlWindow* window) {
    static SdlWindow* asked = nullptr;
    static bool global = false;
    if (window == asked) return global;
    SdlFacts facts;
    sdl3_facts(&facts);
    // A missing name becomes empty text, which matches none of the prefixes.
    const char* driver = facts.video_driver ? facts.video_driver : "";
    global = false;
    for (const char* prefix : kGlobalMouseDrivers)
        global |= std::strncmp(driver, prefix, std::strlen(prefix)) == 0;
    asked = window;
    return global;
}

} // namespace

void lumo_theme_default(LumoTheme* out) {
    std::memcpy(out->colours, kDefaultColours, sizeof kDefaultColours);
    std::memcpy(out->metrics, kMetrics, sizeof kMetrics);
    out->scanlines = 1;
}

void lumo_theme_for_profile(LumoTheme* out, const char* theme_id) {
    // Filling in the defaults first supplies the metrics and colours 13 to 16, and makes a null or
    // unknown id give the plain default theme.
    lumo_theme_default(out);
    if (!theme_id) return;
    for (const ThemePrefix& entry : kPrefixes) {
        if (!text_skip_prefix_nocase(theme_id, entry.prefix)) continue;
        for (int i = 0; i < 13; ++i)
            out->colours[i] = {entry.theme->rgb[i][0], entry.theme->rgb[i][1], entry.theme->rgb[i][2], 1.0f};
        out->scanlines = entry.theme->scanlines;
        return;
    }
}

void lumo_theme_set_current(const LumoTheme* theme) { g_current = theme; }

const LumoTheme& lumo_theme_current() {
    // Built once, on the first call, so callers get a usable reference even when no theme is set.
    static const LumoTheme fallback = [] {
        LumoTheme theme;
        lumo_theme_default(&theme);
        return theme;
    }();
    return g_current ? *g_current : fallback;
}

void lumo_theme_apply_style(const LumoTheme& theme) {
    // Starts from a fresh style, not the live one, so applying a theme twice gives the same
    // result; sizes or scaling put into the live style earlier are lost.
    ImGuiStyle style;
    // Covers the colour slots that kSlots does not name.
    ImGui::StyleColorsDark(&style);
    const float* m = theme.metrics;
    style.WindowPadding = ImVec2(m[kLumoMetricGapLarge], m[kLumoMetricGapLarge]);
    style.WindowRounding = m[kLumoMetricWindowRounding];
    style.ChildRounding = m[kLumoMetricWindowRounding];
    style.ChildBorderSize = 1.0f;
    style.FramePadding = ImVec2(m[kLumoMetricColumnGap], m[kLumoMetricGapSmall]);
    style.FrameRounding = m[kLumoMetricCardRounding];
    style.FrameBorderSize = 1.0f;
    style.ItemSpacing = ImVec2(m[kLumoMetricColumnGap], m[kLumoMetricGapSmall]);
    style.GrabRounding = m[kLumoMetricCardRounding];

    // Pairs an ImGui slot with a theme colour. Several slots can share one, as PopupBg and
    // ScrollbarBg both take kLumoColPanel.
    struct Slot {
        ImGuiCol_ col;
        int colour;
    };
    // ImGui 1.86 has no text-link colour (links are accent-coloured selectables), and its
    // navigation cursor is NavHighlight.
    static constexpr Slot kSlots[] = {
        {ImGuiCol_WindowBg, kLumoColBackground},
        {ImGuiCol_ChildBg, kLumoColPanel},
        {ImGuiCol_PopupBg, kLumoColPanel},
        {ImGuiCol_ScrollbarBg, kLumoColPanel},
        {ImGuiCol_FrameBg, kLumoColControl},
        {ImGuiCol_Button, kLumoColControl},
        {ImGuiCol_FrameBgHovered, kLumoColControlHover},
        {ImGuiCol_FrameBgActive, kLumoColControlHover},
        {ImGuiCol_ButtonHovered, kLumoColControlHover},
        {ImGuiCol_Header, kLumoColControlHover},
        {ImGuiCol_HeaderHovered, kLumoColControlHover},
        {ImGuiCol_ScrollbarGrabHovered, kLumoColControlHover},
        {ImGuiCol_Border, kLumoColBorder},
        {ImGuiCol_ScrollbarGrab, kLumoColBorder},
        {ImGuiCol_Separator, kLumoColBorder},
        {ImGuiCol_CheckMark, kLumoColPrimary},
        {ImGuiCol_ButtonActive, kLumoColPrimary},
        {ImGuiCol_HeaderActive, kLumoColPrimary},
        {ImGuiCol_Text, kLumoColText},
        {ImGuiCol_TextDisabled, kLumoColDimText},
        {ImGuiCol_NavHighlight, kLumoColFocus},
    };
    for (const Slot& slot : kSlots)
        style.Colors[slot.col] = vec(theme.colours[slot.colour]);
    // Replaces the whole global style at once, so an ImGui context must exist.
    ImGui::GetStyle() = style;
}

// Overrides values that the back end writes to ImGuiIO, so it belongs after the back end's
// new-frame call and before ImGui::NewFrame, which reads them. Without a window, or with a ratio
// of exactly 1, they stay as they are.
void lumo_ui_sync_display(LumoPlatform* platform) {
    if (!platform || !platform->window) return;
    const float ratio = platform->pixels_per_unit;
    if (ratio == 1.0f || platform->logical_width < 1 || platform->logical_height < 1) return;
    ImGuiIO& io = ImGui::GetIO();
    if (sdl3_window_flags(platform->window) & kSdlWindowMinimized) {
        // A zero display area leaves ImGui nothing to draw while the window is minimized.
        io.DisplaySize = ImVec2(0, 0);
    } else {
        // ImGui lays out in logical units and the scale carries the result to framebuffer pixels:
        // 1280 by 720 at 1.5 fills 1920 by 1080.
        io.DisplaySize = ImVec2(static_cast<float>(platform->logical_width), static_cast<float>(platform->logical_height));
        io.DisplayFramebufferScale = ImVec2(platform->content_scale, platform->content_scale);
    }
    // The global position replaces the back end's only for the listed drivers and only while the
    // window has keyboard focus. The ratio test keeps zero out of the division below; it comes
    // this late because the display size does not depend on it.
    if (!global_mouse_driver(platform->window) || !sdl3_window_has_keyboard_focus(platform->window) || ratio <= 0) return;
    int mx, my, wx, wy;
    sdl3_global_mouse(&mx, &my);
    sdl3_window_position(platform->window, &wx, &wy);
    // From screen pixels to window units: a pointer at x 500 over a window at x 200, with ratio
    // 1.5, gives 200.
    io.MousePos = ImVec2(static_cast<float>(mx - wx) / ratio, static_cast<float>(my - wy) / ratio);
}
