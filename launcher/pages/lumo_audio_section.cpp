/*
 * Draws the audio settings section and, within it, the audio buffer control that belongs to a mod
 * feature. Ordinary rows read the model's settings and change them through the shared settings
 * operations. The buffer row instead looks its feature up through the host's mod provider every
 * frame and writes the new value back as text, so the provider holds the value and nothing is
 * cached here. The slider works in step positions, which the position and word helpers relate to
 * milliseconds.
 */
#include "launcher/pages/lumo_audio_section.h"

#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_platform.h"
#include "launcher/lumo_settings_ops.h"
#include "launcher/pages/lumo_dashboard.h"
#include "launcher/pages/lumo_mod_job.h"
#include "launcher/pages/lumo_mod_options.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_picker_front.h"
#include "launcher/pages/lumo_sections.h"
#include "launcher/pages/lumo_widgets.h"
#include "mods/snes_mod_runtime.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The buffer row appears only for this package and feature pair. The range 20 to 180 in steps of 5
// gives 33 slider positions, 0 to 32, with the default of 70 at position 10.
constexpr const char* kBufferPackage = "psx.audio.low-latency";
constexpr const char* kBufferFeature = "low-latency-audio";
constexpr int32_t kBufferMin = 20, kBufferMax = 180, kBufferStep = 5, kBufferDefault = 70;

// A row whose button shows the current value and advances it once per click; it is as wide
// as the widest value.
void cycle_row(LumoModel* m, const LumoTheme* theme, const char* label, const char* id,
               void (*next)(LumoModel*), const char* (*text)(const LumoModel*)) {
    // Measuring every label first keeps the button from changing width as its value advances. The
    // lambda captures nothing and reaches `widest` through its user pointer.
    float widest = 0;
    lumo_option_labels(
        m, next, text,
        [](const char* t, void* user) { lumo_ui_widest_text(t, static_cast<float*>(user)); },
        &widest);
    const float width = lumo_ui_value_width(label, theme, widest, false);
    lumo_ui_setting_help(label, theme, width);
    // The button's label is its current value, so the pushed id keeps two rows that show the same
    // text apart.
    ImGui::PushID(id);
    if (ImGui::Button(lumo_str_or_empty(text(m)), ImVec2(width, 30))) next(m);
    ImGui::PopID();
}

void volume_row(LumoModel* m, const LumoTheme* theme) {
    // 150 is the row's full width: two 32 wide buttons, the 74 wide value and two gaps of 6.
    lumo_ui_setting_help("Volume", theme, 150);
    ImGui::PushID("vol");
    if (ImGui::Button("-", ImVec2(32, 30))) lumo_volume_step(m, -5);
    ImGui::SameLine(0, 6);
    char value[16];
    std::snprintf(value, sizeof value, "%d%s", m->settings.volume, "%");
    // The dummy reserves the space and the text is then centred in its rectangle, so the "+"
    // button stays put whether the value has one digit or three.
    ImGui::Dummy(ImVec2(74, 30));
    ImGui::RenderTextClipped(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), value, nullptr,
                             nullptr, ImVec2(0.5f, 0.5f));
    ImGui::SameLine(0, 6);
    if (ImGui::Button("+", ImVec2(32, 30))) lumo_volume_step(m, 5);
    page_disabled_tip("Adjust the game's output volume.");
    ImGui::PopID();
}

void device_row(LumoModel* m, const LumoTheme* theme) {
    const LumoHostDesc& h = m->host;
    lumo_ui_setting_label("Output device", theme, 0);
    ImGui::SetNextItemWidth(-1);
    // `EndCombo` may only be called when `BeginCombo` answered true, hence the return while the
    // list is closed.
    if (!ImGui::BeginCombo("##audiodev", lumo_label_audio_device(m))) return;
    const char* current = m->settings.audio_device;
    // An empty device name in the settings stands for the system default, which is why empty names
    // in the host's list are skipped below.
    if (ImGui::Selectable("(system default)", current[0] == 0)) lumo_audio_device_set(m, nullptr);
    for (int32_t i = 0; i < h.audio_device_count; ++i) {
        const char* name = h.audio_device_names[i];
        if (!name || !name[0]) continue;
        // The index as id keeps two devices with the same name apart for ImGui. Selection goes by
        // name, so both would show as selected.
        ImGui::PushID(i);
        if (ImGui::Selectable(name, std::strcmp(name, current) == 0))
            lumo_audio_device_set(m, name);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void msu1_row(LumoModel* m, const LumoTheme* theme) {
    bool on = m->settings.msu1_enabled != 0;
    // `on` only feeds the checkbox; the toggle call changes the setting itself.
    if (ImGui::Checkbox("Enable MSU-1 music", &on)) lumo_toggle_msu1(m);
    const char* note = lumo_str_or_empty(m->host.msu1_note);
    if (note[0]) {
        ImGui::SameLine(0, 6);
        ImGui::TextColored(lumo_ui_colour(theme, kLumoColPrimary), "(?)");
        if (ImGui::IsItemHovered()) lumo_ui_wrapped_tooltip(note, 360.0f);
    }
    ImGui::SameLine(0, 14);
    const float gap = lumo_ui_metric(theme, kLumoMetricGapSmall);
    // Leaves room for the 78 wide Browse button and one gap: with 400 available and a gap of 8,
    // the folder gets 314. Below 50 it stops shrinking.
    const float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - gap);
    char shown[192];
    const char* dir = m->settings.msu1_dir[0] ? m->settings.msu1_dir : "(not set)";
    lumo_ui_ellipsize_left(dir, room, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColDimText), "%s", shown);
    ImGui::SameLine();
    // Pushes Browse to the right edge, but never back over the folder text when the window is
    // narrow.
    ImGui::SetCursorPosX(
        std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 78));
    // The callback keeps the model pointer, so the model must be alive when it runs. A null path
    // leaves the folder unchanged.
    if (ImGui::Button("Browse", ImVec2(78, 30)))
        lumo_ui_pick_folder(m, "Select MSU-1 music folder", [m](const char* path) {
            if (path) lumo_set_msu1_dir(m, path);
        });
}

// The audio-buffer feature, when the provider lists one.
bool find_buffer_feature(const ModProvider* p, ModFeatureInfo* out) {
    // The first listed match wins, and `out` is written only then. The caller has already checked
    // that the provider's functions exist.
    const int count = p->provider_feature_count(p->context);
    for (int i = 0; i < count; ++i) {
        ModFeatureInfo info{};
        if (!p->provider_feature_get(p->context, i, &info)) continue;
        if (std::strcmp(info.package_id, kBufferPackage) != 0 ||
            std::strcmp(info.feature_id, kBufferFeature) != 0 ||
            !lumo_mods_feature_listed(p, &info))
            continue;
        *out = info;
        return true;
    }
    return false;
}

void buffer_option(LumoModel* m, const ModProvider* p, const ModFeatureInfo& feature,
                   const ModOptionInfo& option, bool enabled, const LumoTheme* theme) {
    if (std::strcmp(option.id, "diagnostics") == 0) {
        lumo_page_mod_option(m, &feature, &option);
        return;
    }
    // The slider's arithmetic uses the fixed constants, so an option with another range or step is
    // not drawn at all; a minimum of 10, for instance, would map to the wrong positions.
    if (std::strcmp(option.id, "target_ms") != 0 || option.min != kBufferMin ||
        option.max != kBufferMax || option.step != kBufferStep)
        return;
    const bool read_only = option.read_only != 0;
    ImGui::BeginDisabled(read_only);
    // The reset button shares the slider's line, so both end at the right edge.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Reproduces the width of the small button drawn by the slider function, so its label must
    // match the one used there.
    const float reset = ImGui::CalcTextSize("Reset to Defaults").x + 2 * style.FramePadding.x;
    lumo_ui_setting_help("Audio Buffer", theme, 150 + style.ItemSpacing.x + reset);
    // The provider keeps the value as text; text that is not a number reads as 0 and puts the
    // slider at its left end.
    int32_t value = static_cast<int32_t>(std::strtol(option.value, nullptr, 10));
    // A control focused before it was disabled still sees the activate key.
    if (lumo_ui_audio_buffer_slider("##buffer", &value) && enabled && !read_only) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        // `value` is local and read from the provider again next frame, so a refused change does
        // not stick on screen.
        if (!p->provider_feature_set_option(p->context, feature.package_id, feature.feature_id,
                                            option.id, text))
            lumo_mods_error_text(m);
    }
    ImGui::EndDisabled();
}

} // namespace

// Clamps to the end positions and rounds down between steps: 70 gives 10, 73 also gives 10, and
// 200 gives 32.
int lumo_audio_buffer_position(int32_t value) {
    if (value < kBufferMin) return 0;
    if (value > kBufferMax) return (kBufferMax - kBufferMin) / kBufferStep;
    return (value - kBufferMin) / kBufferStep;
}

// Only exactly 20 is called unstable; 25 to 65 are experimental, 70 is recommended and anything
// higher has more reserve.
const char* lumo_audio_buffer_word(int32_t value) {
    if (value == kBufferMin) return "Experimental / Unstable";
    if (value < kBufferDefault) return "Experimental";
    if (value == kBufferDefault) return "Recommended";
    return "More reserve";
}

// The slider moves over positions, yet its format is a finished text such as "75 ms - More
// reserve" with no number to fill in. Typed input is off because a typed number would be taken as
// a position, not milliseconds. A value between steps stays as it is until the slider moves.
bool lumo_ui_audio_buffer_slider(const char* id, int32_t* value) {
    char format[48];
    std::snprintf(format, sizeof format, "%d ms - %s", *value, lumo_audio_buffer_word(*value));
    int position = lumo_audio_buffer_position(*value);
    bool changed = false;
    ImGui::SetNextItemWidth(150);
    if (ImGui::SliderInt(id, &position, 0, (kBufferMax - kBufferMin) / kBufferStep, format,
                         ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput)) {
        *value = position * kBufferStep + kBufferMin;
        changed = true;
    }
    page_disabled_tip(
        "20-180 ms target in 5 ms steps. Next game start only. 70 ms: Recommended/default. "
        "Below 70 ms: Experimental; 20 ms: unstable. Above 70 ms: more buffer reserve. "
        "This is not measured speaker latency.");
    ImGui::SameLine();
    // Reports a change even when the value is already 70, so the caller writes it again.
    if (ImGui::SmallButton("Reset to Defaults")) {
        *value = kBufferDefault;
        changed = true;
    }
    page_disabled_tip(
        "Reset Audio Buffer to 70 ms. Applies at the next game start; other settings are "
        "unchanged.");
    return changed;
}

void lumo_page_audio_buffer(LumoModel* m, const LumoTheme* theme) {
    const ModProvider* p = m->host.mods;
    // The one check of the provider's functions; the helpers below call them without testing.
    if (!p || !p->provider_feature_count || !p->provider_feature_get ||
        !p->provider_feature_option_get || !p->provider_feature_set_option)
        return;
    ModFeatureInfo feature{};
    if (!find_buffer_feature(p, &feature)) return;
    ImGui::PushID("audio_buffer_settings");
    // With no game ready or the feature off, the rows still show but are greyed out. The flag is
    // also passed down, since `buffer_option` tests it again before writing.
    const bool enabled = lumo_disc_ready_or_rom(m) && feature.enabled;
    ImGui::BeginDisabled(!enabled);
    for (int32_t i = 0; i < feature.option_count; ++i) {
        ModOptionInfo option{};
        if (!p->provider_feature_option_get(p->context, feature.package_id, feature.feature_id, i,
                                            &option))
            continue;
        buffer_option(m, p, feature, option, enabled, theme);
    }
    ImGui::EndDisabled();
    ImGui::TextDisabled("Applies at next game start.");
    ImGui::PopID();
}

void lumo_page_audio(LumoModel* m, const LumoTheme* theme) {
    const LumoHostDesc& h = m->host;
    // The row is hidden only when a profile says the rate is fixed; with no profile it is shown.
    if (!(m->profile && m->profile->fixed_sample_rate)) {
        cycle_row(m, theme, "Sample rate", "sample_rate", lumo_cycle_sample_rate,
                  lumo_label_sample_rate);
        page_disabled_tip(
            "Choose the host audio output sample rate. Game and music speed stay unchanged.");
    }
    volume_row(m, theme);
    if (h.audio_device_names && h.audio_device_count > 0) device_row(m, theme);
    if (h.has_spu_hq) {
        lumo_ui_setting_help("High-quality SPU", theme, ImGui::GetFrameHeight());
        bool on = m->settings.spu_hq != 0;
        if (ImGui::Checkbox("##spuhq", &on)) lumo_toggle_spu_hq(m);
        page_disabled_tip(
            "Enhance supported SPU voices after verification. CD/XA movie audio immediately "
            "uses the full original mix; other unsupported mixes fall back after "
            "verification. No extra delay is added.");
    }
    if (h.msu1_supported) msu1_row(m, theme);
    if (h.language_names && h.language_count > 0) {
        ImGui::Dummy(ImVec2(0, 6));
        lumo_ui_section_header("LOCALIZATION");
        cycle_row(m, theme, "Language", "language", lumo_cycle_language, lumo_label_language);
    }
    lumo_page_audio_buffer(m, theme);
}

// The end call needs the begin call's answer, so the two must stay paired around the page.
void lumo_section_audio_draw(LumoModel* m, const LumoTheme* theme) {
    const bool filled = lumo_section_frame_begin("audio", "AUDIO", !lumo_settings_audio_tall(m));
    lumo_page_audio(m, theme);
    lumo_section_frame_end(filled);
}
