// The drawing and layout pieces every launcher page shares, so that all pages have one look:
// the background band, section headers, glows, card buttons, fitted images, text shortening,
// setting rows with their help tooltips and choice lists.  They draw into the current ImGui
// window with the current theme and keep nothing between calls.
#pragma once

#include "launcher/lumo_theme.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct LumoTexture;

// Theme colour i (0 clear, 1 low background, 6 line, 7 glow, 8 card, 9 card text, 10 accent,
// 11 text, 12 dim text, 13 good, 14 warning, 15 focus ring, 16 scan line) of the given theme,
// or of the current one (lumo_theme_current) when theme is null.
ImVec4 lumo_ui_colour(const LumoTheme* theme, int index);
// Theme metric i (LumoThemeMetric) and the scan-line flag, of the given or the current theme.
float lumo_ui_metric(const LumoTheme* theme, int index);
bool lumo_ui_scanlines(const LumoTheme* theme);

// The window's background: two vertical gradients through colour 1, a glow over the top
// 90 px and, for a scan-line theme, lines over everything.
void lumo_page_gradient_band(ImVec2 pos, ImVec2 size);
void lumo_ui_section_header(const char* title);
void lumo_ui_glow_rect(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, ImVec4 colour,
                       float strength, int layers);
// True only when pressed while enabled; a disabled one keeps its focus ring.
bool lumo_ui_card_button(const char* id, const char* label, ImVec2 size, bool enabled,
                         bool play_icon);

// Images: a texture with id 0 or no size is no image.
void lumo_ui_texture_fit(const LumoTexture& texture, float box_width, float box_height);
bool lumo_ui_fit_image_button(const LumoTexture& texture, float box_width, float box_height,
                              const char* id);
void lumo_ui_cover_image(const LumoTexture& texture, float box_height, float box_width);

// The square export icon; disabled it is never pressed.
bool lumo_ui_icon_button(const char* id, float size, bool enabled, const LumoTheme* theme,
                         const char* tooltip);
// A button that wraps to a new line when it does not fit beside the previous one; clears
// *first_in_row.
bool lumo_ui_wrap_button(const char* label, bool enabled, bool* first_in_row, float max_width);
void lumo_ui_status_mark(bool good, const LumoTheme* theme);
ImU32 lumo_ui_color_alpha(ImVec4 colour, float factor);
void lumo_np_center_cursor(float row_height, float item_height);

// Setting rows: the dim label on the left, the value widget after it.
void lumo_ui_setting_label(const char* label, const LumoTheme* theme, float label_width);
void lumo_ui_setting_help(const char* label, const LumoTheme* theme, float value_width);
// A tooltip of one unformatted text wrapped at wrap_x (a position in the tooltip), shown now:
// the caller decides when it is hovered.
void lumo_ui_wrapped_tooltip(const char* text, float wrap_x);
// The help tooltip of a setting label, or null when it has none (exact match only).
const char* lumo_ui_setting_help_text(const char* label);
float lumo_ui_value_width(const char* label, const LumoTheme* theme, float content_width,
                          bool with_arrow);

struct LumoChoiceItem {
    int32_t value;
    const char* label;
};
// The picked item's value, else current unchanged.
int32_t lumo_ui_choice_row(const char* label, const LumoTheme* theme, const char* combo_id,
                           const LumoChoiceItem* items, int count, int32_t current);
// A child that takes the height its content had in the last frame (ImGui 1.86 children do
// not size themselves); always pair with lumo_ui_end_fit_child.
void lumo_ui_begin_fit_child(const char* id, float width, bool border, ImGuiWindowFlags flags = 0);
void lumo_ui_end_fit_child();

// Items labelled by data, such as a manifest's names: ImGui reads "##" in a label as the start
// of its id and "###" as a new id, so these take their id from the text's bytes (within the
// current id scope) and draw the text whole.
bool lumo_ui_data_selectable(const char* text, bool selected, ImVec2 size = ImVec2(0, 0));
// A check box followed by its text, wrapped at the window's edge; a click on the text switches
// it too.  The last item is the box and the text together.
bool lumo_ui_data_checkbox(const char* text, bool* on);
bool lumo_ui_data_header(const char* text, ImGuiTreeNodeFlags flags = 0);
// The preview of a combo begun with ImGuiComboFlags_CustomPreview and no preview text; call
// right after its BeginCombo/EndCombo block.
void lumo_ui_data_combo_preview(const char* text);

// A bar without text; a negative fraction is an unknown amount of work, drawn as a bar that
// moves with it (pass the negated time).
void lumo_ui_progress_bar(float fraction, ImVec2 size);

// Raises *widest to the text's width.
void lumo_ui_widest_text(const char* text, float* widest);

// Fits a text to a width by cutting its start behind "…"; never splits a character.
void lumo_ui_ellipsize_left(const char* text, float width, char* out, size_t size);
// Fits a text to a width by cutting its end before "..."; never splits a character.
std::string lumo_ui_ellipsize(const char* text, float width);
std::string lumo_str_lower(const char* text);
