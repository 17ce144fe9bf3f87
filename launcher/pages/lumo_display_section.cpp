/*
 * Builds the display settings as a column of rows, each shown or hidden by what the host
 * description says it supports. The section entry point draws a frame and hands over to the page
 * function, which picks a full or a short layout depending on whether the host has extra features.
 * Rows keep no state of their own: they read the current value from the model each frame and write
 * a change back at once through a setter, a toggle or a cycling function. Because of that, a row
 * drawn after a toggle in the same frame can already react to it. The two size predicates must
 * stay in step with the layouts, as the settings page also uses one of them to size its column.
 */
#include "launcher/pages/lumo_display_section.h"

#include "launcher/imgui_compat.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_settings_ops.h"
#include "launcher/pages/lumo_picker_front.h"
#include "launcher/pages/lumo_sections.h"
#include "launcher/pages/lumo_shader_row.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr float kRowHeight = 30;
constexpr float kHdBrowseWidth = 78;
constexpr float kHdTextGap = 14;
constexpr float kScanlineSliderWidth = 150;
// Size in bytes, including the terminator, of the buffer for a shortened path.
constexpr size_t kFittedPathSize = 192;

using Cycler = void (*)(LumoModel*);
using Labeller = const char* (*)(const LumoModel*);

const char* const kInternalResHelp =
    "Renders the game at this height, not an upscale.\nCost grows with the square of the "
    "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game "
    "starts.\nAuto renders at your monitor's resolution and steps down\nwhen the game would "
    "miss frames, then back up.\nNetplay: your view only; other players are unaffected.";
const char* const kSupersamplingHelp =
    "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): "
    "present quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.";
const char* const kFrameBlendHelp =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n"
    "(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.";
const char* const kScanlinesHelp =
    "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own "
    "scanline pitch; cleanest when the\nwindow is at least twice the console's line count tall.";
const char* const kVsyncHelp =
    "VRR: software-paced presentation for variable-refresh displays.\nOn: the swap waits for "
    "the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
    "latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below "
    "the refresh rate.\n\nThe runtime still paces frames to the console's own rate either way, "
    "so Off does not run the game fast.";
// Separate from the combo's help because a checkbox can express just two of the modes.
const char* const kVsyncCheckboxHelp =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately "
    "\xE2\x80\x94 lowest display latency, may tear.\n\nThe runtime still paces frames to the "
    "console's own rate either way, so Off does not run the game fast.";
const char* const kRewindHelp = "Preview earlier moments and continue from one (F8, or "
                                "Select+R3).\nTurning rewind off clears the stored history.";
const char* const kRewindDepthHelp =
    "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history "
    "uses more memory.\nTakes effect on the next launch.";
const char* const kRewindIntervalHelp =
    "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15 / 30).\nSmaller intervals give finer "
    "control when choosing a moment.\nTakes effect on the next launch.";
const char* const kRunAheadHelp =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. "
    "Each frame of depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the "
    "runtime turns it off during netplay,\nwhere a peer's input cannot be predicted.";
const char* const kRenderThreadHelp =
    "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if "
    "you see stutter or glitches. Applies at next launch.";
const char* const kPresentThreadHelp =
    "Shows finished frames from another thread so waiting for the display never stalls "
    "drawing.\nNeeds Render thread. Applies at next launch.";
const char* const kSmoothMotionHelp =
    "Adds extra in-between frames up to your display's refresh rate, made from the camera.\n"
    "Adds up to one frame of delay. Needs Render thread. Applies at next launch.";
// Explains why the FMV filtering button is disabled, so it is shown on the disabled control.
const char* const kFmvHardPixels = "Antialiasing is off, so video is presented with hard pixels.";

// In these tables the number is the value stored in the setting and the text is what the user
// sees.
constexpr LumoChoiceItem kWindowScales[] = {{1, "1x"}, {2, "2x"}, {3, "3x"},
                                            {4, "4x"}, {5, "5x"}, {6, "6x"}};
constexpr LumoChoiceItem kFullscreenModes[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
constexpr LumoChoiceItem kRunAheadFrames[] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};

// Takes the array by reference so the compiler deduces its length; a plain pointer would not
// compile here, which rules out a wrong count.
template <size_t N> constexpr int count_of(const LumoChoiceItem (&)[N]) {
    return static_cast<int>(N);
}

void dim_text_wrapped(const char* text, const LumoTheme* theme) {
    // The colour is pushed onto ImGui's style stack because TextWrapped has no colour argument;
    // the pop must follow or later text stays dim.
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, 12));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// A tooltip of several lines, then an optional note in the dim colour.
void tooltip_with_note(const char* text, const char* note, const LumoTheme* theme) {
    if (!lumo_imgui_tooltip_hovered()) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text);
    if (note && note[0]) {
        // The wrap applies to the note alone, since the main text brings its own line breaks.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
        dim_text_wrapped(note, theme);
        ImGui::PopTextWrapPos();
    }
    ImGui::EndTooltip();
}

// Carries the running maximum through the callback's untyped user pointer.
struct Widest {
    float width = 0;
};

// Measures the labels an option can show and returns the largest width: labels of 40, 72 and 55
// give 72. The lambda captures nothing, so it converts to a plain function pointer, and the result
// travels through the last argument.
float widest_option(const LumoModel* m, Cycler next, Labeller label) {
    Widest widest;
    lumo_option_labels(
        m, next, label,
        [](const char* text, void* user) {
            lumo_ui_widest_text(text, &static_cast<Widest*>(user)->width);
        },
        &widest);
    return widest.width;
}

// A button as wide as the option's widest label, showing the current one; a click cycles.
// Returns whether it was pressed.
bool cycle_row(LumoModel* m, const LumoTheme* theme, const char* label, const char* scope,
               Cycler next, Labeller text, const char* tooltip, bool enabled = true) {
    // Sized for the widest label instead of the current one, so the button does not change width
    // as the user cycles.
    const float width = lumo_ui_value_width(label, theme, widest_option(m, next, text), false);
    lumo_ui_setting_help(label, theme, width);
    // ImGui derives a button's ID from its text, and several rows can show the same word, such as
    // "Off". The scope keeps them apart.
    ImGui::PushID(scope);
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(text(m), ImVec2(width, kRowHeight));
    ImGui::EndDisabled();
    // The button was drawn with the old label, so the new value becomes visible on the next frame.
    if (pressed && enabled) next(m);
    if (enabled) lumo_imgui_set_item_tooltip(tooltip);
    ImGui::PopID();
    return pressed && enabled;
}

// A checkbox after the label, checked from the setting; a click calls the toggler.  A
// tooltip marked so shows on the disabled checkbox too.
bool checkbox_row(const LumoTheme* theme, const char* label, const char* id, bool checked,
                  const char* tooltip, bool enabled = true, bool tooltip_disabled = false) {
    lumo_ui_setting_help(label, theme, ImGui::GetFrameHeight());
    ImGui::BeginDisabled(!enabled);
    // Flips the by-value parameter, not the setting. The stored value changes only if the caller
    // acts on the returned result.
    const bool clicked = ImGui::Checkbox(id, &checked);
    ImGui::EndDisabled();
    // ImGui does not report hovering on disabled items by default, so the extra flag is needed to
    // explain why a row is greyed out.
    if (enabled || tooltip_disabled)
        lumo_imgui_set_item_tooltip(tooltip, enabled ? 0 : ImGuiHoveredFlags_AllowWhenDisabled);
    return clicked && enabled;
}

// Treats a non-zero setting as checked and leaves the new value to `toggle`.
void toggle_row(LumoModel* m, const LumoTheme* theme, const char* label, const char* id,
                int32_t value, void (*toggle)(LumoModel*), const char* tooltip = nullptr) {
    if (checkbox_row(theme, label, id, value != 0, tooltip)) toggle(m);
}

void window_scale_row(LumoModel* m, const LumoTheme* theme) {
    // A stored 0 or negative scale is handled as 1x. The setter runs on each draw with whatever
    // the row returns, not just after a click.
    const int32_t current = std::max(m->settings.window_scale, 1);
    lumo_set_window_scale(m, lumo_ui_choice_row("Window scale", theme, "##window_scale",
                                                kWindowScales, count_of(kWindowScales), current));
}

void renderer_row(LumoModel* m, const LumoTheme* theme) {
    // Capped to the size of the local array, so a longer list loses its tail instead of writing
    // past the end. Entries from `count` on stay uninitialised and must not be read.
    const int count = std::min(lumo_renderer_count(m), 64);
    LumoChoiceItem items[64];
    // The item value is the list index, which is also how the setting stores the renderer.
    for (int i = 0; i < count; ++i)
        items[i] = {i, lumo_renderer_label_at(m, i)};
    lumo_set_renderer(m, lumo_ui_choice_row("Renderer", theme, "##renderer", items, count,
                                            m->settings.renderer_index));
    tooltip_with_note(lumo_label_renderer(m), lumo_renderer_note(m), theme);
}

void internal_res_row(LumoModel* m, const LumoTheme* theme) {
    // Same cap and index scheme as renderer_row, except that the current index comes from a helper
    // instead of straight from the settings.
    const int count = std::min(lumo_internal_res_count(m), 64);
    LumoChoiceItem items[64];
    for (int i = 0; i < count; ++i)
        items[i] = {i, lumo_internal_res_label_at(m, i)};
    lumo_set_internal_res(m, lumo_ui_choice_row("Internal resolution", theme,
                                                "##internal_resolution", items, count,
                                                lumo_internal_res_index(m)));
    tooltip_with_note(kInternalResHelp, lumo_internal_res_help(m), theme);
}

// FMV filtering has nothing to filter while antialiasing is offered and off.
void fmv_filter_row(LumoModel* m, const LumoTheme* theme) {
    // Both parts matter: on a host without antialiasing the setting may well be 0, yet the filter
    // row stays usable.
    const bool hard_pixels = m->host.has_antialiasing && m->settings.antialiasing == 0;
    if (!hard_pixels) {
        cycle_row(m, theme, "FMV filtering", "fmv_filter", lumo_cycle_fmv_filter,
                  lumo_label_fmv_filter, nullptr);
        return;
    }
    // Uses the width the active row would have, so switching antialiasing on or off does not make
    // the control jump.
    const float width = lumo_ui_value_width(
        "FMV filtering", theme, widest_option(m, lumo_cycle_fmv_filter, lumo_label_fmv_filter),
        false);
    lumo_ui_setting_help("FMV filtering", theme, width);
    ImGui::PushID("fmv_filter");
    ImGui::BeginDisabled();
    // A fixed label on a disabled button; the stored filter choice is left alone and returns once
    // the row is active again.
    ImGui::Button("Nearest", ImVec2(width, kRowHeight));
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", kFmvHardPixels);
    ImGui::PopID();
}

void scanline_rows(LumoModel* m, const LumoTheme* theme) {
    lumo_ui_setting_label("Scanlines", theme, 0);
    bool on = m->settings.scanlines != 0;
    if (ImGui::Checkbox("##scanlines", &on)) lumo_toggle_scanlines(m);
    lumo_imgui_set_item_tooltip(kScanlinesHelp);
    // Reads the setting again instead of `on`, after the toggle above has run, so the slider
    // follows the stored state.
    if (!m->settings.scanlines) return;
    lumo_ui_setting_help("Scanline strength", theme, kScanlineSliderWidth);
    ImGui::PushID("scanline_strength");
    ImGui::SetNextItemWidth(kScanlineSliderWidth);
    int strength = lumo_scanline_strength(m);
    // Works on a local copy and calls the setter only on a change. The doubled percent sign in the
    // format prints a single one, as in "50%".
    if (ImGui::SliderInt("##scanline_strength", &strength, 1, 100, "%d%%"))
        lumo_set_scanline_strength(m, strength);
    ImGui::PopID();
}

void frame_interpolation_rows(LumoModel* m, const LumoTheme* theme) {
    // Also hidden for the first renderer in the list, index 0, even when the host offers the
    // feature.
    if (!m->host.has_frame_interpolation || m->settings.renderer_index == 0) return;
    toggle_row(m, theme, "Frame interpolation", "##fi", m->settings.frame_interpolation,
               lumo_toggle_frame_interpolation);
    // The target matters only while interpolation is on, so its row is left out otherwise.
    if (m->settings.frame_interpolation)
        cycle_row(m, theme, "Presentation target", "present_target", lumo_cycle_present_target,
                  lumo_label_present_target, nullptr);
}

void vsync_combo_row(LumoModel* m, const LumoTheme* theme) {
    // The order matters: lumo_page_vsync_override draws a replacement row when it returns true, so
    // it must not run for a host that has no VSync choice.
    if (!m->host.has_vsync_choice || lumo_page_vsync_override(m, theme)) return;
    LumoChoiceItem items[4];
    for (int i = 0; i < 4; ++i)
        items[i] = {g_lumo_vsync_choices[i].value, g_lumo_vsync_choices[i].label};
    // All four entries are filled in, but the last is offered only with VRR support. The shared
    // table must therefore keep the VRR-dependent entry at the end.
    const int count = m->host.has_vrr ? 4 : 3;
    lumo_set_vsync_mode(m, lumo_ui_choice_row("VSync", theme, "##vsync_mode", items, count,
                                              m->settings.vsync));
    lumo_imgui_set_item_tooltip(kVsyncHelp);
}

void vsync_checkbox_row(LumoModel* m, const LumoTheme* theme) {
    if (!m->host.has_vsync_choice || lumo_page_vsync_override(m, theme)) return;
    // Only the value 2 shows as unchecked; the other modes count as on. The same guard order as in
    // vsync_combo_row applies above.
    if (checkbox_row(theme, "VSync", "##vsync", m->settings.vsync != 2, kVsyncCheckboxHelp))
        lumo_toggle_vsync(m);
}

void rewind_rows(LumoModel* m, const LumoTheme* theme) {
    toggle_row(m, theme, "Rewind", "##rewind_enabled", m->settings.rewind_enabled,
               lumo_toggle_rewind, kRewindHelp);
    // Taken after the toggle row. While rewind is off the two rows below stay visible but
    // disabled, so the page keeps its height and the stored values can still be read.
    const bool on = m->settings.rewind_enabled != 0;
    cycle_row(m, theme, "Rewind buffer", "rewind_depth", lumo_cycle_rewind_depth,
              lumo_label_rewind_depth, kRewindDepthHelp, on);
    cycle_row(m, theme, "Rewind interval", "rewind_interval", lumo_cycle_rewind_interval,
              lumo_label_rewind_interval, kRewindIntervalHelp, on);
}

void dim_fitted(const char* text, float width, const LumoTheme* theme) {
    // The shortened copy lives on the stack, which is enough because ImGui turns the text into
    // draw data during the call.
    char fitted[kFittedPathSize];
    lumo_ui_ellipsize_left(text, width, fitted, sizeof fitted);
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, 12));
    ImGui::TextUnformatted(fitted);
    ImGui::PopStyleColor();
}

// The pack folder's own name: what follows the last separator that has text after it.
const char* pack_folder_name(const char* path) {
    // Returns a pointer into `path`, so it lives only as long as that string. For "packs/forest/"
    // the first slash moves the name to "forest/", and the last one is ignored because nothing
    // follows it. A path without separators comes back whole.
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if ((*c == '/' || *c == '\\') && c[1]) name = c + 1;
    return name;
}

void hd_textures_full_row(LumoModel* m, const LumoTheme* theme) {
    bool on = m->settings.hd_textures != 0;
    if (ImGui::Checkbox("HD textures", &on)) lumo_toggle_hd_textures(m);
    ImGui::SameLine(0, kHdTextGap);
    const char* path = m->settings.hd_pack_path;
    // Shows just the folder name to save room; the tooltip below carries the complete path.
    dim_fitted(path[0] ? pack_folder_name(path) : "(none selected)",
               ImGui::GetContentRegionAvail().x, theme);
    if (path[0]) lumo_imgui_set_item_tooltip(path);
}

void hd_texture_pack_row(LumoModel* m, const LumoTheme* theme) {
    bool on = m->settings.hd_textures != 0;
    if (ImGui::Checkbox("HD texture pack", &on)) lumo_toggle_hd_textures(m);
    ImGui::SameLine(0, kHdTextGap);
    const char* path = m->settings.hd_pack_path;
    // The right edge is noted before the path is drawn, because the path's length varies and the
    // button should sit at the same place regardless.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    // The path gets what the button leaves: with 300 available that is 222, and the button starts
    // 222 from where the path began.
    dim_fitted(path[0] ? path : "(not set)",
               std::max(50.0f, ImGui::GetContentRegionAvail().x - kHdBrowseWidth), theme);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(right - kHdBrowseWidth, ImGui::GetCursorScreenPos().y));
    ImGui::PushID("hd_pack");
    if (ImGui::Button("Browse", ImVec2(kHdBrowseWidth, kRowHeight))) {
        // The lambda holds the bare model pointer, so the model must still exist when the picker
        // reports back. A null result means nothing was chosen and keeps the stored path.
        lumo_ui_pick_folder(m, "Select HD pack folder (contains hires.txt)",
                            [m](const char* chosen) {
                                if (chosen) lumo_set_hd_pack_path(m, chosen);
                            });
    }
    ImGui::PopID();
}

// Layout for hosts with at least one extra feature. The order of the calls is the order on screen,
// and some helpers decide for themselves whether to draw anything.
void full_layout(LumoModel* m, const LumoTheme* theme) {
    const LumoHostDesc& h = m->host;
    // One size control, not both: a selectable window size replaces the scale factor.
    if (h.has_window_size) {
        cycle_row(m, theme, "Window size", "window_size",
                  [](LumoModel* model) { lumo_cycle_window_size(model); },
                  lumo_label_window_size, nullptr);
    } else {
        window_scale_row(m, theme);
    }
    if (h.has_integer_scaling)
        toggle_row(m, theme, "Integer scaling", "##intscale", m->settings.integer_scaling,
                   lumo_toggle_integer_scaling);
    if (lumo_renderer_choice_shown(m)) renderer_row(m, theme);
    lumo_page_render_threads(m, theme);
    // Internal resolution takes precedence, so supersampling appears only where the former is not
    // available.
    if (lumo_internal_res_available(m)) {
        internal_res_row(m, theme);
    } else if (h.has_supersampling) {
        cycle_row(m, theme, "Supersampling", "supersampling", lumo_cycle_supersampling,
                  lumo_label_supersampling, kSupersamplingHelp);
    }
    lumo_page_fullscreen(m, theme);
    if (h.screen_layout_count > 0)
        cycle_row(m, theme, "Screen layout", "screen_layout", lumo_cycle_screen_layout,
                  lumo_label_screen_layout, nullptr);
    lumo_page_aspect(m, theme);
    // The chain draws at most one filter row; a scaling filter wins over a texture filter when the
    // host declares both.
    if (h.has_scaling_filter) {
        cycle_row(m, theme, "Scaling filter", "scaling_filter", lumo_cycle_scaling_filter,
                  lumo_label_scaling_filter, nullptr);
    } else if (h.has_texture_filter) {
        cycle_row(m, theme, "Texture filtering", "texture_filter", lumo_cycle_texture_filter,
                  lumo_label_texture_filter, nullptr);
    } else if (!h.has_linear_filter_row) {
        toggle_row(m, theme, "Linear filtering", "##filter", m->settings.linear_filtering,
                   lumo_toggle_linear_filter);
    }
    if (h.has_frame_blend)
        toggle_row(m, theme, "Frame blending", "##frame_blend", m->settings.frame_blend,
                   lumo_toggle_frame_blend, kFrameBlendHelp);
    if (h.has_antialiasing)
        cycle_row(m, theme, "Antialiasing", "antialiasing", lumo_cycle_antialiasing,
                  lumo_label_antialiasing, nullptr);
    if (h.has_fmv_filter) fmv_filter_row(m, theme);
    if (h.has_affine_smoothing)
        toggle_row(m, theme, "Affine background smoothing", "##affine_filter",
                   m->settings.affine_smoothing, lumo_toggle_affine_smoothing);
    // The shader row is called without a feature test here, unlike its neighbours.
    lumo_page_shader(m, theme, 0);
    if (h.has_screen_model)
        cycle_row(m, theme, "Screen model", "screen_model", lumo_cycle_screen_model,
                  lumo_label_screen_model, nullptr);
    if (h.has_scanlines) scanline_rows(m, theme);
    frame_interpolation_rows(m, theme);
    vsync_combo_row(m, theme);
    if (h.has_skip_fmv)
        toggle_row(m, theme, "Skip FMVs", "##skipfmv", m->settings.skip_fmv,
                   lumo_toggle_skip_fmv);
    if (h.has_rewind) rewind_rows(m, theme);
    if (h.has_run_ahead) lumo_page_run_ahead(m, theme);
    if (h.has_hd_textures) hd_textures_full_row(m, theme);
}

// Layout for hosts without extra features. It differs from the full one in more than length: VSync
// is a checkbox instead of a combo, and the HD pack row shows the path with a Browse button.
void short_layout(LumoModel* m, const LumoTheme* theme) {
    const LumoHostDesc& h = m->host;
    window_scale_row(m, theme);
    lumo_page_render_threads(m, theme);
    lumo_page_fullscreen(m, theme);
    if (h.screen_layout_count > 0)
        cycle_row(m, theme, "Screen layout", "screen_layout", lumo_cycle_screen_layout,
                  lumo_label_screen_layout, nullptr);
    lumo_page_aspect(m, theme);
    if (h.has_integer_scaling)
        toggle_row(m, theme, "Integer scaling", "##intscale", m->settings.integer_scaling,
                   lumo_toggle_integer_scaling);
    if (h.has_scaling_filter) {
        cycle_row(m, theme, "Scaling filter", "scaling_filter", lumo_cycle_scaling_filter,
                  lumo_label_scaling_filter, nullptr);
    } else if (!h.has_linear_filter_row) {
        toggle_row(m, theme, "Linear filtering", "##filter", m->settings.linear_filtering,
                   lumo_toggle_linear_filter);
    }
    if (h.has_affine_smoothing)
        toggle_row(m, theme, "Affine background smoothing", "##affine_filter",
                   m->settings.affine_smoothing, lumo_toggle_affine_smoothing);
    if (h.has_frame_blend)
        toggle_row(m, theme, "Frame blending", "##frame_blend", m->settings.frame_blend,
                   lumo_toggle_frame_blend, kFrameBlendHelp);
    if (h.has_run_ahead) lumo_page_run_ahead(m, theme);
    vsync_checkbox_row(m, theme);
    lumo_page_shader(m, theme, 0);
    if (h.has_hd_textures) hd_texture_pack_row(m, theme);
}

} // namespace

// Each condition stands for a row that full_layout can draw and short_layout cannot. One of them
// being true moves the whole page to the full layout, which also changes the order of the common
// rows.
bool lumo_ui_display_has_extras(const LumoModel* m) {
    if (!m) return false;
    const LumoHostDesc& h = m->host;
    return h.has_window_size || lumo_renderer_choice_shown(m) || h.has_supersampling ||
           h.has_antialiasing || h.has_texture_filter || h.has_screen_model || h.has_scanlines ||
           h.has_fmv_filter || h.has_frame_interpolation || h.has_skip_fmv || h.has_rewind;
}

// Decides whether the column fits its content or takes a fixed height in lumo_page_settings. It
// covers more than the extras: a host with nothing but integer scaling uses the short layout yet
// counts as tall. When a new optional row is added, extend this test too, or the row may be cut
// off or need scrolling in the fixed-height column.
bool lumo_ui_display_column_tall(const LumoModel* m) {
    if (!m) return false;
    const LumoHostDesc& h = m->host;
    return lumo_ui_display_has_extras(m) || (h.aspect_names && h.aspect_count > 0) ||
           h.aspect_mask || h.has_shaders || h.has_scaling_filter || h.has_affine_smoothing ||
           h.has_frame_blend || h.has_vsync_choice || h.has_run_ahead ||
           h.screen_layout_count > 0 || h.has_integer_scaling || h.has_hd_textures;
}

void lumo_page_display(LumoModel* m, const LumoTheme* theme) {
    if (!m) return;
    if (lumo_ui_display_has_extras(m)) {
        full_layout(m, theme);
    } else {
        short_layout(m, theme);
    }
}

void lumo_section_video_draw(LumoModel* m, const LumoTheme* theme) {
    if (!m) return;
    // The frame receives the opposite of "tall", the same test the settings page applies to the
    // surrounding column. The result has to be handed to lumo_section_frame_end so that both calls
    // agree.
    const bool filled =
        lumo_section_frame_begin("disp", "DISPLAY", !lumo_ui_display_column_tall(m));
    lumo_page_display(m, theme);
    lumo_section_frame_end(filled);
}

void lumo_page_render_threads(LumoModel* m, const LumoTheme* theme) {
    if (!lumo_render_thread_shown(m)) return;
    // A reference, so the assignments below change the model directly; these rows have no setter
    // in between.
    LumoSettings& s = m->settings;
    if (checkbox_row(theme, "Render thread", "##render_thread", s.render_thread != 0,
                     kRenderThreadHelp))
        s.render_thread = s.render_thread ? 0 : 1;
    // Evaluated after the checkbox above may have changed the setting, so the dependent row is
    // enabled or disabled in the same frame.
    const bool on = lumo_render_thread_on(m);
    // Needs the render thread. While that is off the box is disabled but keeps its stored value,
    // and its tooltip stays available because it states the dependency.
    if (checkbox_row(theme, "Present thread", "##present_thread", s.render_thread_extra != 0,
                     kPresentThreadHelp, on, true))
        s.render_thread_extra = s.render_thread_extra ? 0 : 1;
    if (m->host.has_smooth_motion) return;
    if (checkbox_row(theme, "Smooth motion", "##frame_generation", s.smooth_motion != 0,
                     kSmoothMotionHelp, on, true))
        s.smooth_motion = s.smooth_motion ? 0 : 1;
}

void lumo_page_fullscreen(LumoModel* m, const LumoTheme* theme) {
    if (!m) return;
    const int32_t current = m->settings.fullscreen;
    const int32_t chosen = lumo_ui_choice_row("Fullscreen", theme, "##fullscreen",
                                              kFullscreenModes, count_of(kFullscreenModes),
                                              current);
    // Called only on a real change, unlike the window scale and run-ahead rows, whose setters run
    // on each draw.
    if (chosen != current) lumo_set_fullscreen(m, chosen);
}

void lumo_page_aspect(LumoModel* m, const LumoTheme* theme) {
    if (!m) return;
    const LumoHostDesc& h = m->host;
    // The host can describe its aspect ratios through a list of names or through a mask; with
    // neither there is no row.
    if (!((h.aspect_names && h.aspect_count > 0) || h.aspect_mask)) return;
    // The host may rename the row; a null or empty title falls back to the default.
    const char* label =
        h.aspect_row_title && h.aspect_row_title[0] ? h.aspect_row_title : "Aspect ratio";
    const float gap = lumo_ui_metric(theme, kLumoMetricGapSmall);
    // Width of the tag including the gap before it, or 0 when there is no tag, which also switches
    // off the shrinking below.
    const float mark = h.aspect_experimental ? ImGui::CalcTextSize("EXPERIMENTAL").x + gap : 0;
    float width =
        lumo_ui_value_width(label, theme, widest_option(m, lumo_cycle_aspect, lumo_label_aspect),
                            false);
    // Space left for the button once label, column gap and tag are taken off. With 500 available,
    // a label of 90, a gap of 20 and a tag of 110 this is 280, so a button of 320 shrinks to 280.
    // With 320 available it would be 100, and the floor of 150 applies.
    const float room = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(label).x -
                       lumo_ui_metric(theme, kLumoMetricColumnGap) - mark;
    if (mark > 0 && width > room) width = std::max(150.0f, room);
    // Button and tag are reserved together, so the tag still fits to the right of the button.
    lumo_ui_setting_help(label, theme, width + mark);
    ImGui::PushID("aspect_ratio");
    if (ImGui::Button(lumo_label_aspect(m), ImVec2(width, kRowHeight))) lumo_cycle_aspect(m);
    if (h.aspect_row_help && h.aspect_row_help[0])
        lumo_imgui_set_item_tooltip(h.aspect_row_help);
    ImGui::PopID();
    if (!h.aspect_experimental) return;
    ImGui::SameLine(0, gap);
    // Lowers the text by the frame padding so that it lines up with the button's label.
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, 14));
    ImGui::TextUnformatted("EXPERIMENTAL");
    ImGui::PopStyleColor();
}

void lumo_page_run_ahead(LumoModel* m, const LumoTheme* theme) {
    if (!m) return;
    // The table's values equal the number of frames, so the setting needs no conversion; 0 is off.
    lumo_set_run_ahead(m, lumo_ui_choice_row("Run-ahead", theme, "##run_ahead", kRunAheadFrames,
                                             count_of(kRunAheadFrames), m->settings.run_ahead));
    lumo_imgui_set_item_tooltip(kRunAheadHelp);
}

// Stands in for the VSync row while a mod is enabled. True means the row has been drawn and the
// caller must not add its own; false, also for a null model, means nothing was drawn. The stored
// VSync setting is not changed, so the user's choice is back once no mod is enabled.
bool lumo_page_vsync_override(LumoModel* m, const LumoTheme* theme) {
    const char* feature = m ? lumo_mods_first_enabled_name(m) : nullptr;
    if (!feature) return false;
    // Same width helper as for the regular choices, measured over the full labels and not just
    // "Off".
    const float width = lumo_vsync_width(m, theme);
    lumo_ui_setting_help("VSync", theme, width);
    ImGui::SetNextItemWidth(width);
    ImGui::BeginDisabled();
    // Disabled, so a click cannot open it, but ImGui still requires EndCombo in the case where
    // BeginCombo returns true.
    if (ImGui::BeginCombo("##vsync_overridden", "Off")) ImGui::EndCombo();
    ImGui::EndDisabled();
    // Kept in a named string because the pointer from c_str must stay valid during the call below.
    const std::string note = std::string("Off while this mod is on:") + " " + feature;
    dim_text_wrapped(note.c_str(), theme);
    return true;
}

float lumo_vsync_width(const LumoModel* m, const LumoTheme* theme) {
    float widest = 0;
    // Counts the same entries as vsync_combo_row, so a label that is not offered does not widen
    // the control. A null model is treated as having no VRR.
    const int count = m && m->host.has_vrr ? 4 : 3;
    for (int i = 0; i < count; ++i)
        lumo_ui_widest_text(g_lumo_vsync_choices[i].label, &widest);
    return lumo_ui_value_width("VSync", theme, widest, true);
}
