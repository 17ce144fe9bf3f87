/*
 * Draws the hotkey grid and the table of host actions, and starts captures from their buttons. A
 * click stores no binding itself: it calls one of the lumo_capture_begin functions, and later
 * frames show the waiting text, then the new binding, from the model's fields. The hotkey mask
 * decides both which hotkeys are listed and which are compared for duplicates, so an unlisted one
 * is not reported as a conflict. The controller page and the Assist Tools page share action_table
 * and differ only in the TableStyle they pass.
 */
#include "launcher/pages/lumo_hotkeys.h"

#include "launcher/imgui_compat.h"
#include "launcher/lumo_binds.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_capture_filters.h"
#include "launcher/pages/lumo_controller_section.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "launcher/pages/lumo_input_section.h"
#include "launcher/pages/lumo_sections.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Hotkey indexes are also bit positions in a 32-bit mask, so this count has to stay below 32 for
// the shifts here to remain valid.
constexpr int kHotkeys = 20;
constexpr uint32_t kNoProfileHotkeys = 0x7FF; // 0-10
constexpr uint32_t kSolarHotkeys = 0x3800;    // 11-13

// A missing name array means no actions, which hides both tables. The clamp bounds the indexes
// used on the assist arrays: a host count of 12 yields 8, a negative one 0.
int action_count(const LumoModel* m) {
    return m->host.assist_names ? std::clamp(m->host.assist_count, 0, 8) : 0;
}

// Does no range check of its own; callers keep the action below action_count, which also
// guarantees that the array exists. A null entry becomes an empty label.
const char* action_name(const LumoModel* m, int action) {
    const char* name = m->host.assist_names[action];
    return name ? name : "";
}

// The first other listed hotkey with the same shortcut, or -1; "(unbound)" is never one.
int same_shortcut(const LumoModel* m, uint32_t mask, int index) {
    const char* text = m->hotkey_text[index];
    if (!text[0] || std::strcmp(text, "(unbound)") == 0) return -1;
    // The search compares displayed text and returns the lowest match. If hotkeys 2, 5 and 9 share
    // a shortcut, 2 reports 5, while 5 and 9 report 2, so all three are marked.
    for (int other = 0; other < kHotkeys; ++other)
        if (other != index && (mask & (1u << other)) &&
            std::strcmp(m->hotkey_text[other], text) == 0)
            return other;
    return -1;
}

// Keyboard and controller captures share one action index, so the pad flag decides which of the
// row's two buttons shows the prompt.
bool capture_waits(const LumoModel* m, int action, bool pad) {
    return m->capture_active && m->capture_assist && m->capture_index == action &&
           (m->capture_from_pad != 0) == pad;
}

// Which of the two surfaces draws the table.
struct TableStyle {
    bool assist_page;
    const char* table_id;
    // Must not exceed action_count, as each row indexes the name, key and button arrays.
    int rows;
};

void action_table(LumoModel* m, const LumoTheme* theme, const TableStyle& style) {
    // Asked once, because the column count, the header and the cells of every row must agree
    // within the frame.
    const bool pad_column = lumo_controller_shortcuts_available(m);
    const int columns = pad_column ? 3 : 2;
    if (!ImGui::BeginTable(style.table_id, columns, ImGuiTableFlags_RowBg)) return;
    const ImGuiTableColumnFlags sizing =
        style.assist_page ? ImGuiTableColumnFlags_WidthFixed : ImGuiTableColumnFlags_WidthStretch;
    // The number's meaning follows the sizing flag: 150 is a width in pixels for a fixed column,
    // 1.1 a share of the free space for a stretched one.
    ImGui::TableSetupColumn("Action", sizing, style.assist_page ? 150.0f : 1.1f);
    ImGui::TableSetupColumn("Keyboard", sizing, style.assist_page ? 180.0f : 1.0f);
    if (pad_column)
        ImGui::TableSetupColumn("Controller", sizing, style.assist_page ? 180.0f : 1.0f);
    ImGui::TableHeadersRow();
    const float button = style.assist_page ? 170.0f : -1.0f;
    for (int a = 0; a < style.rows; ++a) {
        // Rows may show the same text, for instance when several actions are unbound; the pushed
        // index keeps their button ids apart.
        ImGui::PushID(a);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(action_name(m, a));
        ImGui::TableNextColumn();
        char text[96];
        if (capture_waits(m, a, false))
            std::snprintf(text, sizeof text, "%s",
                          style.assist_page ? "[ press a key... ]" : "[ key... ]");
        else
            lumo_binds_key_text(m->settings.assist_key[a], text, sizeof text);
        // ImGui hides what follows "##" but counts it in the id, so the two buttons of a row stay
        // distinct even with equal text. The size argument leaves room for the terminator: after
        // 10 characters at most 85 more are added.
        std::strncat(text, "##key", sizeof text - std::strlen(text) - 1);
        if (ImGui::Button(text, ImVec2(button, 0))) lumo_capture_begin_assist(m, a, 0);
        if (pad_column) {
            ImGui::TableNextColumn();
            const int32_t code = m->settings.assist_button[a];
            if (capture_waits(m, a, true)) {
                std::snprintf(text, sizeof text, "%s",
                              style.assist_page ? "[ press a button... ]" : "[ button... ]");
            } else {
                char bound[96];
                // Codes 1 to 999 are the single buttons. On "psx" code 5 therefore gets the
                // "select + " prefix; the 60-character limit keeps prefix, name and "##pad" at 74
                // characters or fewer, within the buffer.
                lumo_binding_text(code, bound, sizeof bound);
                // Single-button shortcuts fire with Select held there.
                if (lumo_profile_is(m, "psx") && code >= 1 && code <= 999)
                    std::snprintf(text, sizeof text, "select + %.60s", bound);
                else
                    std::snprintf(text, sizeof text, "%s", bound);
            }
            std::strncat(text, "##pad", sizeof text - std::strlen(text) - 1);
            if (ImGui::Button(text, ImVec2(button, 0))) lumo_capture_begin_assist(m, a, 1);
        }
        ImGui::PopID();
    }
    ImGui::EndTable();

    const ImVec4 dim = lumo_ui_colour(theme, kLumoColDimText);
    // The hidden column is explained by its cause: source 2 is a gamepad, so being hidden with
    // that setting means no pad was found for player 1, and any other value means the source
    // itself has to change.
    if (pad_column) {
        bool single = false;
        for (int a = 0; a < action_count(m); ++a)
            single = single ||
                     (m->settings.assist_button[a] >= 1 && m->settings.assist_button[a] <= 999);
        if (lumo_profile_is(m, "psx") && single)
            ImGui::TextColored(dim, "Single-button shortcuts fire with Select held; capture two "
                                    "buttons together for a chord without Select.");
    } else if (m->settings.input_source[0] == 2) {
        ImGui::TextColored(dim,
                           "Controller shortcuts hidden: Player 1's gamepad is not connected.");
    } else {
        ImGui::TextColored(
            dim, "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
    }
}

void listening_line(const LumoModel* m, const LumoTheme* theme) {
    // Tests no pad flag, so the line appears for a capture from either column.
    if (m->capture_active && m->capture_assist)
        ImGui::TextColored(lumo_ui_colour(theme, kLumoColWarning),
                           "Listening... (Esc cancels, Backspace unbinds)");
}

const char* table_title(const LumoModel* m, bool assist_page) {
    if (m->host.host_shortcuts) return "HOST SHORTCUTS";
    return assist_page ? "ASSIST CONTROLS" : "ASSIST SHORTCUTS";
}
} // namespace

uint32_t lumo_hotkey_mask(const LumoModel* m) {
    if (!m) return kNoProfileHotkeys;
    uint32_t mask = m->profile ? m->profile->settings_row_mask : kNoProfileHotkeys;
    if (m->host.has_solar_sensor) mask |= kSolarHotkeys;
    // Drops profile bits beyond the last hotkey. Without a profile but with a solar sensor the
    // result is 0x7FF | 0x3800 = 0x3FFF, hotkeys 0 to 13.
    return mask & ((1u << kHotkeys) - 1);
}

void lumo_page_hotkeys(LumoModel* m, const LumoTheme* theme) {
    if (!m) return;
    lumo_ui_section_header("HOTKEYS");
    const uint32_t mask = lumo_hotkey_mask(m);
    // Measured over the listed labels only, so the label columns share one width and the buttons
    // line up.
    float widest = 0;
    for (int i = 0; i < kHotkeys; ++i)
        if (mask & (1u << i)) lumo_ui_widest_text(lumo_hotkey_label(i), &widest);
    // Each column is a label and button pair. A width of 600 gives 2 pairs, 900 gives 3, and
    // anything under 280 still gives 1.
    const int columns =
        std::clamp(static_cast<int>(ImGui::GetContentRegionAvail().x / 280.0f), 1, 3);
    if (!ImGui::BeginTable("hk", columns * 2, ImGuiTableFlags_SizingFixedFit)) return;
    for (int c = 0; c < columns; ++c) {
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, widest + 16.0f);
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, 130.0f);
    }
    const ImVec4 dim = lumo_ui_colour(theme, kLumoColDimText);
    for (int i = 0; i < kHotkeys; ++i) {
        // Skipped before a cell is taken, so unlisted hotkeys leave no holes in the grid.
        if (!(mask & (1u << i))) continue;
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(dim, "%s", lumo_hotkey_label(i));
        ImGui::TableNextColumn();
        ImGui::PushID(i);
        const bool waiting = m->hotkey_active && m->hotkey_index == i;
        // A hotkey being captured is not checked for a twin, since its old shortcut is no longer
        // what the button shows.
        const int twin = waiting ? -1 : same_shortcut(m, mask, i);
        const char* text = waiting                ? "[ press... ]"
                           : m->hotkey_text[i][0] ? m->hotkey_text[i]
                                                  : "(unbound)";
        // Counts the pushed colours, so the pop below is right whether one was pushed or none.
        int colours = 0;
        if (waiting || twin >= 0) {
            ImGui::PushStyleColor(
                ImGuiCol_Text, lumo_ui_colour(theme, waiting ? kLumoColAccent : kLumoColWarning));
            colours = 1;
        }
        char label[64];
        std::snprintf(label, sizeof label, "%s##hk", text);
        if (ImGui::Button(label, ImVec2(130.0f, 0))) lumo_capture_begin_hotkey(m, i);
        // Popped before the tooltip, which would otherwise inherit the warning colour.
        ImGui::PopStyleColor(colours);
        if (twin >= 0 && lumo_imgui_tooltip_hovered())
            ImGui::SetTooltip("Also assigned to %s", lumo_hotkey_label(twin));
        ImGui::PopID();
    }
    ImGui::EndTable();
}

bool lumo_controller_shortcuts_available(const LumoModel* m) {
    if (!lumo_profile_is(m, "psx")) return true;
    return m->settings.input_source[0] == 2 && lumo_player_pad(m, 0) != nullptr;
}

void lumo_page_host_shortcuts(LumoModel* m, const LumoTheme* theme) {
    if (!m || action_count(m) == 0) return;
    lumo_ui_section_header(table_title(m, false));
    ImGui::SameLine();
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColDimText), "%s",
                       m->host.host_shortcuts ? "(keyboard and controller)"
                                              : "(global; requires Assist Tools)");
    lumo_page_fast_forward(m);
    action_table(m, theme, {false, "controller_assist_binds", action_count(m)});
    listening_line(m, theme);
}

void lumo_page_assist_binds(LumoModel* m, const LumoTheme* theme, const char* table_id,
                            int row_limit, bool with_reset) {
    if (!m || action_count(m) == 0) return;
    const int count = action_count(m);
    // A limit of 5 with 8 actions shows 5 rows; a limit of 0, or one of 8 or more, shows all 8.
    const int rows = row_limit > 0 && row_limit < count ? row_limit : count;
    lumo_ui_section_header(table_title(m, true));
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColDimText), "%s",
                       m->host.host_shortcuts
                           ? "Press a controller button or chord."
                           : "Global controls; they only operate while Assist Tools is enabled.");
    action_table(m, theme, {true, table_id ? table_id : "assist_binds", rows});
    if (with_reset &&
        ImGui::Button(m->host.host_shortcuts ? "Reset Host Shortcuts" : "Reset Assist Controls")) {
        // The defaults have to be in the settings first, because the loop passes on the keys it
        // reads there. It runs over all actions, including those that row_limit hides.
        lumo_assist_reset_defaults(m);
        for (int a = 0; a < count; ++a)
            lumo_binds_psx_set_assist_key(m, a, m->settings.assist_key[a]);
    }
    listening_line(m, theme);
}

void lumo_section_hotkeys_draw(LumoModel* m, const LumoTheme* theme) {
    lumo_ui_begin_fit_child("hotkeys", 0, true);
    lumo_page_hotkeys(m, theme);
    lumo_ui_end_fit_child();
}
