// The launcher's look: a palette and layout metrics per console, the Dear ImGui style made
// of them, the theme the pages draw with, and the display size of high-density windows.
#pragma once

#include <cstdint>

struct LumoPlatform;

// The palette, by index.  The pages read the roles marked "pages" for their own drawing.
enum LumoThemeColour : int {
    kLumoColBackground = 0,  // window background and the frame's clear colour
    kLumoColBackground2 = 1, // second background colour (pages: header gradient)
    kLumoColPanel = 2,
    kLumoColSurface = 3,     // pages
    kLumoColControl = 4,
    kLumoColControlHover = 5,
    kLumoColBorder = 6,
    kLumoColPrimary = 7,
    kLumoColPrimaryDark = 8, // pages
    kLumoColContrast = 9,    // pages: text on primary cards
    kLumoColAccent = 10,     // links and section headers
    kLumoColText = 11,
    kLumoColDimText = 12,
    kLumoColSuccess = 13,    // pages
    kLumoColWarning = 14,    // pages
    kLumoColFocus = 15,      // the navigation cursor
    kLumoColShade = 16,      // pages: scan lines over the header band
    kLumoThemeColourCount = 17,
};

// Layout metrics, by index; the same in every theme.  Those the style does not use are
// carried for the pages.
enum LumoThemeMetric : int {
    kLumoMetricGapTiny = 0,         // 4
    kLumoMetricGapSmall = 1,        // 8: vertical frame padding and item spacing
    kLumoMetricColumnGap = 2,       // 16: horizontal frame padding and item spacing
    kLumoMetricGapLarge = 3,        // 24: window padding
    kLumoMetricCardRounding = 4,    // 6: frame and grab rounding, cards
    kLumoMetricWindowRounding = 5,  // 14: window and child rounding
    kLumoMetricTall = 6,            // 44
    kLumoMetricFontSize = 7,        // 18: UI font size in logical pixels
    kLumoMetricRow = 8,             // 34
    kLumoMetricSmall = 9,           // 13
    kLumoMetricFocusRing = 10,      // 2.5: focus ring thickness
    kLumoThemeMetricCount = 11,
};

struct LumoColour {
    float r, g, b, a; // 0..1
};

struct LumoTheme {
    LumoColour colours[kLumoThemeColourCount];
    float metrics[kLumoThemeMetricCount];
    int32_t scanlines; // nonzero: the pages draw shade lines across their header band
};

void lumo_theme_default(LumoTheme* out);
// The theme for a console's theme id, by its first letters without regard to ASCII case;
// null or an unknown id gives the default theme.
void lumo_theme_for_profile(LumoTheme* out, const char* theme_id);

// The theme the widgets draw with, published by the frame loop for its run.  Null clears
// it; lumo_theme_current then answers the default theme.
void lumo_theme_set_current(const LumoTheme* theme);
const LumoTheme& lumo_theme_current();

// Replaces Dear ImGui's style with the dark default shaped by the theme's metrics and
// colours.  Needs a current ImGui context.
void lumo_theme_apply_style(const LumoTheme& theme);

// Once per frame, after the SDL back end's new frame and before ImGui's: on a window whose
// pixels differ from its logical units, sets the display size in logical units and the
// framebuffer scale, and reports the mouse in logical units where the driver needs it.
void lumo_ui_sync_display(LumoPlatform* platform);
