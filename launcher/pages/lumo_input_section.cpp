/*
 * Draws the controller options, the fast-forward controls and the solar sensor settings, reading
 * the model on each frame and changing it when a control is used. The checkboxes come from a table
 * of functions, so a new option is a new row and not new drawing code. Fast-forward speed is kept
 * as an integer multiple of the host's scale, and the slider and number field both pass through
 * lumo_fast_forward_store. The solar texts are the exception to immediate changes: they are edited
 * in g_lumo_solar_edit and reach the model only on Save or Enter.
 */
#include "launcher/pages/lumo_input_section.h"

#include "launcher/imgui_compat.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_saves.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_sections.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// The drafts and open-editor flags live outside the drawing functions because they must survive
// from frame to frame. Zeroed at the start, so neither editor is open.
LumoSolarEdit g_lumo_solar_edit = {};

namespace {

// After the normal hover delay.
void wrapped_tip(const char* text, float width) {
    if (lumo_imgui_tooltip_hovered()) lumo_ui_wrapped_tooltip(text, width);
}

// The functions carry the whole behaviour of a checkbox: shown decides whether the row appears,
// checked gives its state, and toggle flips that state without being told the wanted value.
struct InputRow {
    const char* label;
    int (*shown)(const LumoModel*);
    int (*checked)(const LumoModel*);
    void (*toggle)(LumoModel*);
    const char* tooltip; // null: none
};

const InputRow kInputRows[] = {
    {"Multitap", lumo_psx_multitap_shown, lumo_psx_multitap_on, lumo_psx_multitap_toggle,
     "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native "
     "controller ports. Netplay lobbies with 3 or more players always use multitap."},
    {"Multitap analog (hack)", lumo_psx_multitap_available, lumo_psx_multitap_analog_on,
     lumo_psx_multitap_analog_toggle,
     "Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect "
     "digital taps). Saved to game.toml / settings. Netplay hosts can enforce this for the "
     "lobby."},
    {"Virtual Stylus", lumo_virtual_stylus_available, lumo_virtual_stylus_enabled,
     lumo_toggle_virtual_stylus, nullptr},
};

// Moves the cursor on the same line so that a control of that width ends at the right edge.
void right_align(float width) {
    ImGui::SameLine();
    const float x = ImGui::GetWindowContentRegionMax().x - width;
    // The larger position wins, so a control never moves back over its label. In a region ending
    // at 400 a 78-wide button starts at 322, but after a label ending at 340 it stays at 340.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), x));
}

// One editable text of the live sensor: the value with an Edit button, or the editor with
// Save and Cancel.
struct SolarText {
    const char* label;
    const char* input_id;
    const char* save;
    const char* cancel;
    const char* edit;
    const char* empty_text; // dim, when nothing is stored
    float min_width;
    // Receives the draft exactly as typed; solar_text itself does no checking of the text.
    void (*set)(LumoModel*, const char*);
};

void solar_text(LumoModel* m, const LumoTheme* theme, const SolarText& row, const char* stored,
                bool& editing, char* edit, size_t edit_size) {
    ImGui::Dummy(ImVec2(0, 4));
    lumo_ui_setting_label(row.label, theme, 0);
    const float gap = lumo_ui_metric(theme, kLumoMetricGapSmall);
    if (editing) {
        // 156 is the two 78-wide buttons, and the two gaps are those around Save. With 400
        // available and a gap of 8 the field gets 228; in a narrow panel min_width takes over.
        ImGui::SetNextItemWidth(
            std::max(row.min_width, ImGui::GetContentRegionAvail().x - 156 - 2 * gap));
        // With this flag InputText returns true on Enter and not on each edit, so typing alone
        // stores nothing.
        const bool enter =
            ImGui::InputText(row.input_id, edit, edit_size, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine(0, gap);
        const bool save = ImGui::Button(row.save, ImVec2(78, 28));
        ImGui::SameLine(0, gap);
        // Saving closes the editor, yet Cancel is still drawn below, so the row keeps its shape
        // until the next frame.
        if (enter || save) {
            row.set(m, edit);
            editing = false;
        }
        // Cancel only closes the editor. The draft stays in its buffer, but the next click on Edit
        // overwrites it.
        if (ImGui::Button(row.cancel, ImVec2(78, 28))) editing = false;
        return;
    }
    ImGui::AlignTextToFramePadding();
    if (stored[0]) {
        ImGui::TextColored(lumo_ui_colour(theme, kLumoColText), "%s", stored);
    } else {
        ImGui::TextColored(lumo_ui_colour(theme, kLumoColDimText), "%s", row.empty_text);
    }
    right_align(78);
    if (ImGui::Button(row.edit, ImVec2(78, 28))) {
        // Each edit starts from the stored text, cut to edit_size - 1 characters if it is longer.
        std::snprintf(edit, edit_size, "%s", stored);
        editing = true;
    }
}

const SolarText kPostalCode = {"Postal code",
                               "##solarzip",
                               "Save",
                               "Cancel",
                               "Edit",
                               "(not set \xE2\x80\x94 sensor stays dark)",
                               80,
                               lumo_solar_set_location};
// Both editors can be open together, so these button labels carry a "##cc" suffix; without it they
// would share ImGui ids with the postal code's buttons.
const SolarText kCountry = {"Country",  "##solarcc", "Save##cc", "Cancel##cc",
                            "Edit##cc", "us",        60,         lumo_solar_set_code};

} // namespace

void lumo_page_input(LumoModel* m, const LumoTheme* theme) {
    bool first = true;
    for (const InputRow& row : kInputRows) {
        if (!row.shown(m)) continue;
        // The gap goes before each shown row except the first, so hidden rows leave no empty
        // space.
        if (!first) ImGui::Dummy(ImVec2(0, lumo_ui_metric(theme, kLumoMetricGapSmall)));
        first = false;
        bool on = row.checked(m) != 0;
        // Since toggle only flips, it is called only when the box now differs from the model; an
        // extra call would switch the option back.
        if (ImGui::Checkbox(row.label, &on) && on != (row.checked(m) != 0)) row.toggle(m);
        if (row.tooltip) wrapped_tip(row.tooltip, 320);
    }
}

int32_t lumo_fast_forward_store(const LumoModel* m, double speed) {
    const int32_t unit = m->host.fast_forward_scale;
    // Keeps the stored speed for NaN, infinity or a scale below 1, which also rules out a division
    // by zero in the limits.
    if (!std::isfinite(speed) || unit < 1) return m->settings.fast_forward;
    const double low = static_cast<double>(m->host.fast_forward_min) / unit;
    const double high = static_cast<double>(m->host.fast_forward_max) / unit;
    // With a scale of 10 and limits of 10 and 50, a speed of 7.2 is held to 5.0 and gives 50,
    // while 2.34 becomes 23.4 and rounds to 23. The result is only returned; the caller stores it.
    speed = std::max(std::min(speed, high), low);
    return static_cast<int32_t>(std::lround(speed * unit));
}

void lumo_page_fast_forward(LumoModel* m) {
    const int32_t unit = m->host.fast_forward_scale;
    // A scale below 2 has no steps between whole speeds, and the whole section is left out.
    if (unit < 2) return;
    lumo_imgui_separator_text("FAST FORWARD");
    const float u = static_cast<float>(unit);
    float speed = static_cast<float>(m->settings.fast_forward) / u;
    const float low = static_cast<float>(m->host.fast_forward_min) / u;
    const float high = static_cast<float>(m->host.fast_forward_max) / u;
    ImGui::SetNextItemWidth(220);
    bool changed = ImGui::SliderFloat("##ff_slider", &speed, low, high, "%.1fx");
    page_disabled_tip(
        "Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play "
        "remains at the original speed.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120);
    // InputFloat has to stand left of the ||: the other way round, a slider change would
    // short-circuit the call and the field would vanish for that frame.
    changed = ImGui::InputFloat("Speed", &speed, 0.1f, 1.0f, "%.1f") || changed;
    page_disabled_tip("Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC.");
    if (changed) m->settings.fast_forward = lumo_fast_forward_store(m, speed);
    for (int preset = 2; preset <= 5; ++preset) {
        if (preset > 2) ImGui::SameLine();
        char label[8];
        std::snprintf(label, sizeof label, "%dx", preset);
        // Stored in the scaled unit: with a scale of 10 the "3x" button writes 30.
        if (ImGui::Button(label)) m->settings.fast_forward = unit * preset;
        page_disabled_tip("Select this fast-forward speed preset.");
    }
    static const char* const kModes[] = {"Hold", "Toggle"};
    int mode = m->settings.fast_forward_hold != 0 ? 1 : 0;
    if (ImGui::Combo("Shortcut mode", &mode, kModes, 2)) m->settings.fast_forward_hold = mode;
    page_disabled_tip(
        "Hold: fast-forward while pressed. Toggle: press once to start and again to stop.");
    ImGui::TextWrapped("Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. "
                       "Fast-forward Toggle always switches on/off independently.");
}

void lumo_page_solar_sensor(LumoModel* m, const LumoTheme* theme) {
    const LumoSettings& s = m->settings;
    const float gap = lumo_ui_metric(theme, kLumoMetricGapSmall);
    // Copied before the buttons are drawn, so a click on Live or Fixed changes the layout from the
    // next frame on, not halfway through this one.
    const bool fixed = s.solar_fixed != 0;
    lumo_ui_setting_label("Light source", theme, 0);
    right_align(96 * 2 + gap);
    if (ImGui::Button(fixed ? "Live" : "Live \xE2\x9C\x93", ImVec2(96, 28)))
        lumo_solar_set_fixed(m, 0);
    page_disabled_tip("Read the current sunlight where you are.");
    ImGui::SameLine(0, gap);
    if (ImGui::Button(fixed ? "Fixed \xE2\x9C\x93" : "Fixed", ImVec2(96, 28)))
        lumo_solar_set_fixed(m, 1);
    page_disabled_tip("Hold a chosen level. Makes no network request.");

    // The level belongs to fixed mode alone; the return keeps the location, country and full-sun
    // controls for live mode.
    if (fixed) {
        ImGui::Dummy(ImVec2(0, 4));
        lumo_ui_setting_label("Level", theme, 0);
        right_align(200);
        // The slider works on a copy, and the model changes only through the setter when the value
        // moves.
        int level = s.solar_level;
        ImGui::SetNextItemWidth(200);
        if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8"))
            lumo_solar_set_level(m, level);
        return;
    }
    LumoSolarEdit& e = g_lumo_solar_edit;
    solar_text(m, theme, kPostalCode, s.solar_location, e.editing_location, e.location_edit,
               sizeof e.location_edit);
    solar_text(m, theme, kCountry, s.solar_code, e.editing_country, e.country_edit,
               sizeof e.country_edit);
    ImGui::Dummy(ImVec2(0, 4));
    lumo_ui_setting_label("Full sun", theme, 0);
    right_align(200);
    // A stored value below 1 counts as not set and is shown as 900. Showing it writes nothing; the
    // setter runs only once the slider is moved.
    int sun = s.solar_irradiance < 1 ? 900 : s.solar_irradiance;
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderInt("##solarfullsun", &sun, 300, 1200, "%d W/m\xC2\xB2"))
        lumo_solar_set_irradiance(m, sun);
    page_disabled_tip(
        "Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
}

void lumo_section_input_draw(LumoModel* m, const LumoTheme* theme) {
    // The result of the begin call has to reach the matching end call, so it is kept across the
    // drawing of the page.
    const bool filled = lumo_section_frame_begin("input", "INPUT", false);
    lumo_page_input(m, theme);
    lumo_section_frame_end(filled);
}

void lumo_section_solar_draw(LumoModel* m, const LumoTheme* theme) {
    const bool filled = lumo_section_frame_begin("solar", "SOLAR SENSOR", false);
    lumo_page_solar_sensor(m, theme);
    lumo_section_frame_end(filled);
}
