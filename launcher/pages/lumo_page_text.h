// What the game, wizard and save pages share: wrapped coloured text, the hover text of a
// disabled control, and the game-file patterns a picker offers.
#pragma once

#include <imgui.h>

struct LumoModel;
struct LumoTheme;

bool page_filled(const char* text);
// The text wrapped at the content edge in theme colour `colour` (LumoThemeColour).
void page_wrapped(const LumoTheme* theme, int colour, const char* text);
// A button that is drawn disabled, and never acts, unless enabled; true when pressed.
bool page_button(const char* label, ImVec2 size, bool enabled);
// The tooltip of the last item while hovered, also when it is disabled.
void page_disabled_tip(const char* text);

// A bordered child window as tall as its content was in the frame before (ImGui 1.86 sizes
// a child only from outside); begin and end always come in pairs.
struct PageFitChild {
    ImGuiStorage* storage;
    ImGuiID key;
};
PageFitChild page_begin_fit_child(const char* id, float width, ImGuiWindowFlags flags);
void page_end_fit_child(const PageFitChild& child);

// The host's patterns when it gives any, else the profile's, else none.
struct PageGamePatterns {
    const char* const* patterns;
    int count;
    const char* description;
};
PageGamePatterns page_game_patterns(const LumoModel* model);
