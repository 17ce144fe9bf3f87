/*
 * Draws one mod option as the widget its type calls for and hands a finished change to the
 * provider. lumo_page_mod_option copies the option's value into a local buffer, the widget edits
 * that buffer and returns true once a change is complete, and the new text then goes to the
 * provider, followed by a BIOS check where the host needs one. Unfinished edits outlive a frame in
 * two maps keyed by ImGui id, and a binding being captured lives in g_lumo_option_capture. The
 * widgets use fixed ids such as "##integer", so the caller must push a distinct id around each
 * option.
 */
#include "launcher/pages/lumo_mod_options.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_audio_section.h"
#include "launcher/pages/lumo_capture_filters.h"
#include "launcher/pages/lumo_mod_job.h"
#include "launcher/pages/lumo_widgets.h"
#include "platform/sdl3_compat.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// A number being edited, together with the value text it was loaded from. Comparing that text with
// the current value shows whether the value was changed elsewhere.
struct IntegerEdit {
    int64_t edit = 0;
    std::string seen;
    // False in a fresh entry, so the first use loads the value even when its text is empty and
    // equals seen.
    bool known = false;
};

// Keyed by the "##integer" id of each widget; lives for the process.
std::unordered_map<ImGuiID, IntegerEdit>& integer_edits() {
    static auto* edits = new std::unordered_map<ImGuiID, IntegerEdit>();
    return *edits;
}

// The text of each field while it is being edited, keyed by its "##text" id: a Tab makes the
// next field active before the one it left has seen its edit end, so each keeps its own.
std::unordered_map<ImGuiID, std::string>& text_edits() {
    static auto* edits = new std::unordered_map<ImGuiID, std::string>();
    return *edits;
}

void put(char* out, size_t size, const char* text) {
    // Longer text is cut to size - 1 bytes and terminated, null becomes empty, and a size of 0
    // writes nothing.
    if (size) std::snprintf(out, size, "%s", text ? text : "");
}

// The label beside the widget when both fit, else above it; sets the widget's width.
void label_layout(const char* label) {
    const float start = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    // With 600 available and a label 180 wide, the label stays at the start, the widget begins 260
    // further on and is 230 wide. With 400 available the label takes its own line and the widget
    // is still 230 wide.
    if (avail >= 490.0f && ImGui::CalcTextSize(label).x <= 240.0f) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + 240.0f);
        ImGui::TextUnformatted(label);
        ImGui::PopTextWrapPos();
        ImGui::SameLine(start + 260.0f);
    } else {
        ImGui::TextUnformatted(label);
    }
    // The lower bound matters because ImGui reads a negative width as a distance from the right
    // edge.
    ImGui::SetNextItemWidth(std::max(1.0f, std::min(ImGui::GetContentRegionAvail().x, 230.0f)));
}

bool choice_combo(const LumoModel* model, const ModOptionInfo* option, const char* package_id,
                  const char* feature_id, LumoModChoiceFetch fetch, char* value, size_t size) {
    label_layout(option->label);
    // One pass both finds the preview and lists the choices.
    std::string preview = value;
    std::vector<ModChoiceInfo> choices;
    // A null fetch leaves the list empty, and the preview then shows the raw value.
    for (int i = 0; fetch && i < option->choice_count; ++i) {
        ModChoiceInfo choice{};
        // An index the provider cannot supply is skipped, so positions in choices may differ from
        // the provider's indexes; the pick below therefore stores the value text and not a number.
        if (!fetch(model, package_id, feature_id, option->id, i, &choice)) continue;
        if (std::strcmp(choice.value, value) == 0)
            preview = choice.label[0] ? choice.label : choice.value;
        choices.push_back(choice);
    }
    bool changed = false;
    // With the custom preview flag BeginCombo draws no text of its own; the preview is added after
    // EndCombo, whether or not the list is open.
    if (ImGui::BeginCombo("##choice", nullptr, ImGuiComboFlags_CustomPreview)) {
        for (size_t i = 0; i < choices.size(); ++i) {
            // The index keeps choices with equal labels apart, since ImGui derives an item's id
            // from its label.
            ImGui::PushID(static_cast<int>(i));
            const bool current = std::strcmp(choices[i].value, value) == 0;
            if (lumo_ui_data_selectable(choices[i].label, current)) {
                put(value, size, choices[i].value);
                changed = true;
            }
            if (current && ImGui::IsWindowAppearing()) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // The preview was worked out before the list was drawn, so in the frame of a pick it still
    // shows the former choice.
    lumo_ui_data_combo_preview(preview.c_str());
    return changed;
}

bool feature_choice(const LumoModel* model, const char* package_id, const char* feature_id,
                    const char* option_id, int index, ModChoiceInfo* out) {
    // A missing model, provider or callback reads as "no such choice", which choice_combo skips.
    const ModProvider* p = model ? model->host.mods : nullptr;
    return p && p->provider_feature_choice_get &&
           p->provider_feature_choice_get(p->context, package_id, feature_id, option_id, index,
                                          out) != 0;
}

constexpr const char* kMouseNames[5] = {"Left mouse", "Middle mouse", "Right mouse", "Mouse X1",
                                        "Mouse X2"};

// The number after a prefix, within 1..limit; 0 otherwise.
int token_number(const char* token, const char* prefix, int limit) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(token, prefix, n) != 0) return 0;
    const char* digits = token + n;
    // The digit test rejects signs and spaces that atoi would accept, and the length limit keeps
    // atoi within range. With a limit of 5, "mouse:2" gives 2, while "mouse:6" and "mouse:" give
    // 0.
    if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits) ||
        std::strlen(digits) > 4)
        return 0;
    const int number = std::atoi(digits);
    return number >= 1 && number <= limit ? number : 0;
}

} // namespace

// Turns stored text into a number inside the option's range. With min 10 and max 100, an empty
// text starts as 0 and becomes 10, "250" becomes 100, and "12a" falls back to 10.
int64_t lumo_mods_integer_value(const ModOptionInfo* option, const char* text) {
    int64_t value = 0;
    if (text && *text) {
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(text, &end, 10);
        // A set *end means characters were left after the number; such text is rejected whole
        // instead of using its leading digits.
        value = (errno == ERANGE || end == text || *end) ? option->min : parsed;
    }
    // std::clamp is undefined when the lower bound exceeds the upper, so a max below min is
    // treated as equal to min.
    return std::clamp(value, option->min, std::max(option->min, option->max));
}

// Clamps and then rounds down to a step counted from min, not from zero. With min 20, step 5 and
// an edit of 33, the offset is 13, the remainder 3 and the result 30.
int64_t lumo_mods_integer_snap(const ModOptionInfo* option, int64_t edit) {
    // A step of 0 or less would divide by zero or turn into a huge unsigned number, so it counts
    // as 1.
    const int64_t step = option->step < 1 ? 1 : option->step;
    const int64_t value = std::clamp(edit, option->min, std::max(option->min, option->max));
    // Unsigned: the distance from min can exceed the signed range.
    const uint64_t offset = static_cast<uint64_t>(value) - static_cast<uint64_t>(option->min);
    return static_cast<int64_t>(static_cast<uint64_t>(value) - offset % static_cast<uint64_t>(step));
}

int lumo_mods_scale_decimals(int64_t scale) {
    int places = 0;
    // Counts the divisions by ten until 1 or less is left: 100 goes to 10 and then 1, giving 2
    // places. The body runs before the test, so the result is at least 1.
    do {
        scale /= 10;
        ++places;
    } while (scale > 1);
    return places;
}

// The text for a binding button. A token that matches no known form, or a key whose scancode has
// no name, is shown as it is stored.
std::string lumo_mods_binding_label(const char* token) {
    if (!token || !*token || std::strcmp(token, "none") == 0) return "Add...";
    if (std::strcmp(token, "wheel:up") == 0) return "Wheel up";
    if (std::strcmp(token, "wheel:down") == 0) return "Wheel down";
    if (const int button = token_number(token, "mouse:", 5)) return kMouseNames[button - 1];
    if (const int key = token_number(token, "key:", 511)) {
        const char* name = sdl3_scancode_name(static_cast<uint32_t>(key));
        if (*name) return name;
    }
    return token;
}

// Drops empty slots at the end but keeps those in between, because a token's position is its slot.
// "key:4", "none", "mouse:1" gives "key:4,none,mouse:1"; "key:4" with two empty slots gives
// "key:4"; three empty slots give "none".
std::string lumo_mods_binding_join(const std::string slots[3]) {
    int last = 0;
    for (int i = 1; i < 3; ++i)
        if (slots[i] != "none") last = i;
    std::string joined = slots[0];
    for (int i = 1; i <= last; ++i)
        joined += "," + slots[i];
    return joined;
}

// Draws a number as a slider or a stepped field and writes value only when an edit is finished.
// Moves in between stay in the IntegerEdit entry, so the provider is not called for each step of a
// drag.
bool lumo_page_mod_number(const ModOptionInfo* option, char* value, size_t size,
                          bool audio_buffer) {
    label_layout(option->label);
    const int64_t current = lumo_mods_integer_value(option, value);
    // The low-latency audio option is the settings page's own buffer slider.
    if (audio_buffer && option->min == 20 && option->max == 180 && option->step == 5) {
        int32_t ms = static_cast<int32_t>(current);
        if (!lumo_ui_audio_buffer_slider("##audio_buffer", &ms)) return false;
        std::snprintf(value, size, "%d", static_cast<int>(ms));
        return true;
    }
    const ImGuiID id = ImGui::GetID("##integer");
    IntegerEdit& state = integer_edits()[id];
    // Reloads when the value text is not the one last seen, for example after a reset or when the
    // provider kept its old value. While the text is unchanged, a half-finished edit survives from
    // frame to frame.
    if (!state.known || state.seen != value) {
        state.edit = current;
        state.seen = value;
        state.known = true;
    }
    const int64_t step = option->step < 1 ? 1 : option->step;
    const int64_t scale = option->display_scale;
    // A slider's change is taken once the drag ends (or at once for a keyboard step).
    const auto slider_done = [](bool changed) {
        return ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive());
    };
    bool commit = false;
    // ImGui's 64-bit sliders accept bounds up to half the type's range; a wider option falls
    // through to the stepped field.
    if (option->slider && scale < 2 && option->min >= -4611686018427387904LL &&
        option->max <= 4611686018427387903LL) {
        int64_t lo = option->min, hi = option->max;
        commit = slider_done(
            ImGui::SliderScalar("##integer", ImGuiDataType_S64, &state.edit, &lo, &hi, "%lld"));
    } else if (option->slider && scale >= 2 && option->min >= -9007199254740991LL &&
               option->max <= 9007199254740991LL) {
        char format[16];
        // A scale of 100 gives the format "%.2f", so a stored 150 is drawn as 1.50. The bounds
        // tested above are those within which a double holds whole numbers exactly.
        std::snprintf(format, sizeof format, "%%.%df", lumo_mods_scale_decimals(scale));
        const double s = static_cast<double>(scale);
        double shown = static_cast<double>(state.edit) / s;
        const double lo = static_cast<double>(option->min) / s;
        const double hi = static_cast<double>(option->max) / s;
        const bool changed = ImGui::SliderScalar("##integer", ImGuiDataType_Double, &shown, &lo,
                                                 &hi, format, ImGuiSliderFlags_AlwaysClamp);
        // Rounds instead of truncating, because a product such as 1.15 * 100 can land just below
        // the whole number.
        if (changed) state.edit = static_cast<int64_t>(std::llround(shown * s));
        commit = slider_done(changed);
    } else {
        // The step buttons are our own: ImGui's stepped input marks its group as edited
        // while the text field inside is active, which aborts on a typed digit.
        const float button = ImGui::GetFrameHeight();
        const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
        ImGui::BeginGroup();
        // Takes the two buttons and their gaps out of the width chosen by label_layout, so the
        // whole group fits into it.
        ImGui::SetNextItemWidth(std::max(1.0f, ImGui::CalcItemWidth() - (button + spacing) * 2));
        ImGui::InputScalar("##integer", ImGuiDataType_S64, &state.edit, nullptr, nullptr, "%lld");
        // Has to be read before the buttons are drawn, since ImGui's item queries refer to the
        // last item.
        const bool typed = ImGui::IsItemDeactivatedAfterEdit();
        ImGui::SameLine(0, spacing);
        const bool down = ImGui::Button("-", ImVec2(button, button));
        ImGui::SameLine(0, spacing);
        const bool up = ImGui::Button("+", ImVec2(button, button));
        // The group becomes the last item, so the hover test in lumo_page_mod_option covers the
        // field and both buttons.
        ImGui::EndGroup();
        // Stops at the ends of the 64-bit range instead of overflowing; the snap below then brings
        // the result into the option's own range.
        if (down) state.edit = state.edit < INT64_MIN + step ? INT64_MIN : state.edit - step;
        if (up) state.edit = state.edit > INT64_MAX - step ? INT64_MAX : state.edit + step;
        commit = typed || down || up;
    }
    if (!commit) return false;
    // Typed numbers can lie outside the range or between steps, so the snap is applied to every
    // commit before the value is written.
    state.edit = lumo_mods_integer_snap(option, state.edit);
    std::snprintf(value, size, "%lld", static_cast<long long>(state.edit));
    // Remembers the new text, so the next frame does not reload the edit if the provider took the
    // value.
    state.seen = value;
    return true;
}

bool lumo_page_mod_text(const ModOptionInfo* option, char* value, size_t size) {
    label_layout(option->label);
    const ImGuiID id = ImGui::GetID("##text");
    std::unordered_map<ImGuiID, std::string>& edits = text_edits();
    const auto editing = edits.find(id);
    char text[sizeof ModOptionInfo::value];
    // Text kept from an unfinished edit goes before the stored value, which would otherwise
    // overwrite what was typed.
    put(text, sizeof text, editing != edits.end() ? editing->second.c_str() : value);
    ImGui::InputText("##text", text, sizeof text);
    bool changed = false;
    // The value is written when the field is left after a change, not on each keystroke.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        put(value, size, text);
        changed = true;
    }
    // The entry exists while the field is active and is removed afterwards, so the next frame
    // shows the stored value again.
    if (ImGui::IsItemActive())
        edits[id] = text;
    else if (editing != edits.end())
        edits.erase(editing);
    return changed;
}

bool lumo_page_mod_binding(const ModOptionInfo* option, char* value, size_t size) {
    const int32_t frame = ImGui::GetFrameCount();
    lumo_option_capture_expire(frame, ImGui::IsWindowFocused(ImGuiFocusedFlags_AnyWindow));

    std::string slots[3] = {"none", "none", "none"};
    {
        // Splits up to three tokens at the commas: "key:4,mouse:1" fills two slots and leaves the
        // third at "none". Anything after a third comma is ignored.
        const char* at = value;
        for (int i = 0; i < 3 && at; ++i) {
            const char* comma = std::strchr(at, ',');
            slots[i] = comma ? std::string(at, comma) : std::string(at);
            at = comma ? comma + 1 : nullptr;
        }
    }
    const ImGuiID row = ImGui::GetID("##binding");
    LumoOptionCapture& capture = g_lumo_option_capture;
    bool noted = false;
    if (capture.owner == row) {
        // Renewed on each frame this row is drawn, so the stamp tells when the capture's owner was
        // last on screen.
        capture.stamp = frame;
        // A non-empty result is a captured token. The slot is checked before it is used as an
        // index, and the token is copied before the capture is reset.
        if (capture.result[0] && capture.slot < 3) {
            slots[capture.slot] = capture.result;
            lumo_option_capture_reset();
            noted = true;
        }
    }

    const float start = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(option->label);
    ImGui::SameLine(start + 260.0f);
    for (int i = 0; i < 3; ++i) {
        // Two empty slots both read "Add...", so the index is needed to give their buttons
        // different ids.
        ImGui::PushID(i);
        const bool waiting = capture.owner == row && capture.slot == static_cast<uint32_t>(i);
        const std::string text = waiting ? "Press..." : lumo_mods_binding_label(slots[i].c_str());
        if (ImGui::Button(text.c_str(), ImVec2(120.0f, 0.0f)))
            lumo_option_capture_arm(row, static_cast<uint32_t>(i), option->wheel_allowed != 0,
                                    frame);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s\nClick to rebind; right-click to clear. Escape cancels.%s",
                              text.c_str(), option->wheel_allowed ? " Wheel input is allowed." : "");
        // The slot that is waiting for input is left out, so a right click there does not clear
        // it.
        if (!waiting && ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
            slots[i] = "none";
            noted = true;
        }
        ImGui::PopID();
        ImGui::SameLine();
    }
    if (ImGui::SmallButton("Reset")) {
        // Ends a capture under way, so that it cannot fill a slot after the default is restored.
        // Slot changes noted earlier in this frame are dropped.
        lumo_option_capture_reset();
        put(value, size, option->default_value);
        return true;
    }
    if (!noted) return false;
    put(value, size, lumo_mods_binding_join(slots).c_str());
    return true;
}

// Picks the widget by option type; types other than 0, 1, 3 and 4 are drawn as a number. The
// return value tells the caller that value holds a finished change.
bool lumo_page_mod_option_widget(const LumoModel* model, const ModOptionInfo* option,
                                 const char* package_id, const char* feature_id,
                                 LumoModChoiceFetch choices, char* value, size_t size) {
    switch (option->type) {
    case 0: {
        // Only the exact text "true" counts as on; an empty or unknown value shows an unchecked
        // box.
        bool on = std::strcmp(value, "true") == 0;
        if (!lumo_ui_data_checkbox(option->label, &on)) return false;
        put(value, size, on ? "true" : "false");
        return true;
    }
    case 1: return choice_combo(model, option, package_id, feature_id, choices, value, size);
    case 3: return lumo_page_mod_text(option, value, size);
    case 4: return lumo_page_mod_binding(option, value, size);
    default: {
        // feature_id may be null here and is tested before strcmp, which needs a real string. Even
        // when all three names match, lumo_page_mod_number still checks the range and step.
        const bool audio = feature_id && std::strcmp(package_id, "psx.audio.low-latency") == 0 &&
                           std::strcmp(feature_id, "low-latency-audio") == 0 &&
                           std::strcmp(option->id, "target_ms") == 0;
        return lumo_page_mod_number(option, value, size, audio);
    }
    }
}

void lumo_mods_tooltip(const char* text) { lumo_ui_wrapped_tooltip(text, 420.0f); }

void lumo_mods_recheck_bios(LumoModel* model) {
    if (model && model->host.needs_bios && (model->host.bios_check || model->host.bios_check_for_game))
        lumo_bios_check(model);
}

void lumo_mods_feature_option_set(LumoModel* model, const ModFeatureInfo* feature,
                                  const char* option_id, const char* value) {
    if (!model || !feature) return;
    const ModProvider* p = model->host.mods;
    // A provider without the callback is reported like one that refuses the value.
    if (!p || !p->provider_feature_set_option ||
        !p->provider_feature_set_option(p->context, feature->package_id, feature->feature_id,
                                        option_id, value))
        lumo_mods_error_text(model);
    // Runs after a refusal as well, and refreshes the BIOS state without acting on it.
    lumo_mods_recheck_bios(model);
}

void lumo_page_mod_option(LumoModel* model, const ModFeatureInfo* feature,
                          const ModOptionInfo* option) {
    if (!model || !feature || !option) return;
    // This id becomes part of the "##integer", "##text" and "##binding" ids, which keeps the
    // stored edits of different options apart.
    ImGui::PushID(option->id);
    char value[128];
    put(value, sizeof value, option->value);
    const bool read_only = option->read_only != 0;
    if (read_only) ImGui::BeginDisabled();
    const bool changed = lumo_page_mod_option_widget(model, option, feature->package_id,
                                                     feature->feature_id, feature_choice, value,
                                                     sizeof value);
    if (read_only) ImGui::EndDisabled();
    // Disabled items do not count as hovered by default; the flag lets a read-only option show its
    // description too.
    if (option->description[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        lumo_mods_tooltip(option->description);
    if (changed && !read_only) lumo_mods_feature_option_set(model, feature, option->id, value);
    ImGui::PopID();
}
