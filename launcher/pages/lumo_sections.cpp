/*
 * Maps section ids to draw functions and implements the save, accessory-pak, extras and identity
 * sections. lumo_section_find returns a row only if the page lists its id and its visibility test
 * passes, and the row's draw then builds the panel. The identity, save and extras draws use the
 * model without a null check, and extras also relies on its array being there, so the visibility
 * test belongs before the draw. The save and pak sections divide the available width into columns
 * and wrap them into rows.
 */
#include "launcher/pages/lumo_sections.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_saves.h"
#include "launcher/pages/lumo_card_drafts.h"
#include "launcher/pages/lumo_dashboard.h"
#include "launcher/pages/lumo_game_files.h"
#include "launcher/pages/lumo_mods_page.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_save_row.h"
#include "launcher/pages/lumo_widgets.h"
#include "platform/sdl3_compat.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Treats null and empty alike. The result is one of the two pointers, not a copy, so it lasts only
// as long as the text behind it.
const char* text_or(const char* text, const char* fallback) {
    return text && text[0] ? text : fallback;
}

void link(const char* label, const char* url, const LumoTheme* theme) {
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, 10));
    // Sized to the label because a Selectable would otherwise react across the whole row width.
    if (ImGui::Selectable(label, false, 0, ImGui::CalcTextSize(label))) sdl3_open_url(url);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", url);
}

// Draws one host option from top to bottom: checkbox, value line, status, link, then child
// checkboxes. The hooks are called again on every frame, so the host keeps the state and this
// function stores none.
void extras_option(const LumoExtraOption& o, const LumoTheme* theme) {
    const bool was_checked = o.get && o.get() != 0;
    bool checked = was_checked;
    // set runs only on the frame of a click. was_checked keeps the state from before it, so the
    // children appear or vanish one frame later.
    if (ImGui::Checkbox(text_or(o.label, "Option"), &checked) && o.set) o.set(checked ? 1 : 0);
    if (o.tooltip && o.tooltip[0] && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 380.0f);
        ImGui::TextUnformatted(o.tooltip);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    const char* value = o.value_text ? o.value_text() : nullptr;
    const char* shown = text_or(value, "(not set)");
    // The value is cut to one line of the free width, and the tooltip below carries the full text.
    const std::string cut = lumo_ui_ellipsize(shown, ImGui::GetContentRegionAvail().x);
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, 12));
    ImGui::TextUnformatted(cut.c_str());
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", shown);
    if (o.status) {
        // Starts at 0 so that a hook which leaves the severity alone gets the neutral colour, 12.
        int32_t severity = 0;
        const char* status = o.status(&severity);
        if (status && status[0]) {
            const int colour = severity == 1 ? 13 : severity == 2 ? 14 : 12;
            ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, colour));
            ImGui::TextWrapped("%s", status);
            ImGui::PopStyleColor();
        }
    }
    if (o.link_url && o.link_url[0]) link(text_or(o.link_label, o.link_url), o.link_url, theme);
    // Children are drawn only under an option that is on and has both a count and a label hook.
    // child_get and child_set may be missing: the box then shows unchecked, or a click changes
    // nothing.
    if (!was_checked || !o.child_count || !o.child_label) return;
    const int children = o.child_count();
    ImGui::Indent(22.0f);
    for (int j = 0; j < children; ++j) {
        // Gives children with equal labels separate ids; child 0 pushes 1000.
        ImGui::PushID(j + 1000);
        bool on = o.child_get && o.child_get(j) != 0;
        if (ImGui::Checkbox(text_or(o.child_label(j), ""), &on) && o.child_set)
            o.child_set(j, on ? 1 : 0);
        ImGui::PopID();
    }
    ImGui::Unindent(22.0f);
}

} // namespace

bool lumo_section_frame_begin(const char* child, const char* title, bool short_column) {
    // "disp" and "audio": in the two-column settings page a short one takes the column's height.
    const bool fill = g_lumo_settings_two_columns && short_column;
    // The two branches open different kinds of child window, each with its own closing call. The
    // returned flag records which one was opened, so the end call does not depend on the global
    // still having the same value.
    if (fill) {
        ImGui::BeginChild(child, ImVec2(0, 0), true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    } else {
        lumo_ui_begin_fit_child(child, 0, true);
    }
    lumo_ui_section_header(title);
    return fill;
}

void lumo_section_frame_end(bool filled) {
    if (filled) {
        ImGui::EndChild();
    } else {
        lumo_ui_end_fit_child();
    }
}

// Lookups stop at the row with a null id, so new rows go before it. Ids have to be unique, because
// the first match decides the result even when that row is hidden.
const LumoSection g_lumo_section_table[] = {
    {"game", 0, 0, nullptr, lumo_section_game_draw},
    {"controller", 0, 1, nullptr, lumo_section_controller_draw},
    {"identity", 0, 1, lumo_section_identity_visible, lumo_section_identity_draw},
    {"save", 0, 2, lumo_section_save_visible, lumo_section_save_draw},
    {"tpak", 0, 1, lumo_section_tpak_visible, lumo_section_tpak_draw},
    {"video", 1, 0, nullptr, lumo_section_video_draw},
    {"audio", 1, 1, nullptr, lumo_section_audio_draw},
    {"input", 1, 1, lumo_section_input_visible, lumo_section_input_draw},
    {"system", 1, 1, lumo_section_system_visible, lumo_section_system_draw},
    {"solar", 1, 1, lumo_section_solar_visible, lumo_section_solar_draw},
    {"extras", 1, 1, lumo_section_extras_visible, lumo_section_extras_draw},
    {"hotkeys", 1, 2, nullptr, lumo_section_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, lumo_section_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

// The position in this list is not the setting: entry 0, "Off", stores 2. Convert through value in
// both directions.
const LumoVSyncChoice g_lumo_vsync_choices[4] = {
    {2, "Off"}, {1, "On"}, {3, "Adaptive"}, {4, "VRR"}};

// The kind is compared, not used as an index, so a kind of 7 or -1 cannot read outside the array.
// A new kind needs a test here as well as a row. The reference stays valid for the whole run.
const LumoPakKindRow& lumo_pak_kind_row(int32_t kind) {
    static const LumoPakKindRow rows[] = {{0, "None", nullptr},
                                          {1, "Transfer Pak", lumo_tpak_slot_draw}};
    return kind == 1 ? rows[1] : rows[0];
}

// Null means not listed, not in the table, or hidden at the moment, and the caller cannot tell
// which. "solar" in the list still gives null for a host without the sensor.
const LumoSection* lumo_section_find(const char* const* ids, const char* id,
                                     const LumoModel* model) {
    if (!ids || !id) return nullptr;
    bool listed = false;
    for (const char* const* entry = ids; *entry && !listed; ++entry)
        listed = std::strcmp(*entry, id) == 0;
    if (!listed) return nullptr;
    for (const LumoSection* row = g_lumo_section_table; row->id; ++row) {
        if (std::strcmp(row->id, id) != 0) continue;
        if (row->visible && !row->visible(model)) return nullptr;
        return row;
    }
    return nullptr;
}

int lumo_section_identity_visible(const LumoModel* m) { return m && m->host.has_identity ? 1 : 0; }

// Kind 2 shows with no path needed, while kind 1 needs a save path from the host. Other kinds, or
// no profile, hide the section.
int lumo_section_save_visible(const LumoModel* m) {
    if (!m || !m->profile) return 0;
    if (m->profile->save_kind == 2) return 1;
    return m->profile->save_kind == 1 && m->host.save_path ? 1 : 0;
}

// One port whose pak kind has a slot panel is enough. lumo_section_tpak_draw picks its ports by
// the same test, so the two should change together.
int lumo_section_tpak_visible(const LumoModel* m) {
    if (!m || !m->host.has_port_accessories) return 0;
    for (int port = 0; port < lumo_port_count(m); ++port)
        if (lumo_pak_kind_row(lumo_pak_state(m, port)).slot_draw) return 1;
    return 0;
}

int lumo_section_input_visible(const LumoModel* m) {
    return m && (lumo_psx_multitap_shown(m) || lumo_psx_multitap_available(m) ||
                 lumo_virtual_stylus_available(m))
               ? 1
               : 0;
}

int lumo_section_system_visible(const LumoModel* m) {
    return m && lumo_bios_external_in_use(m) ? 1 : 0;
}

int lumo_section_solar_visible(const LumoModel* m) { return m && m->host.has_solar_sensor ? 1 : 0; }

int lumo_section_extras_visible(const LumoModel* m) {
    return m && m->host.extras && m->host.extras_count > 0 ? 1 : 0;
}

void lumo_section_game_draw(LumoModel* m, const LumoTheme* theme) {
    lumo_page_game_files(m, theme, g_lumo_dash_game_alone);
}

void lumo_section_identity_draw(LumoModel* m, const LumoTheme* theme) {
    lumo_ui_begin_fit_child("identity", 0, true);
    lumo_ui_section_header("ONLINE");
    ImGui::TextUnformatted("Player name");
    ImGui::SetNextItemWidth(-1);
    char* name = reinterpret_cast<char*>(m->settings.identity);
    // ImGui reads the buffer as a C string and edits it in place, so the last byte is forced to
    // zero first. There is no separate apply step: typed text is in the settings at once.
    m->settings.identity[sizeof m->settings.identity - 1] = 0;
    ImGui::InputTextWithHint("##identity_name", "console default", name,
                             sizeof m->settings.identity);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("The name other players see online (the console nickname). Leave "
                          "empty for the default.");
    const char* data = static_cast<const char*>(m->host.identity_data);
    if (data && data[0]) {
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, 12));
        ImGui::TextWrapped("%s", data);
        ImGui::PopStyleColor();
    }
    lumo_ui_end_fit_child();
}

// n columns need only n - 1 gaps, so one gap is added to the width before dividing. With a gap of
// 8 and a width of 620, 628 / 308 gives 2 of 3 columns. The result is at least 1 for a positive
// count, even when a column does not fit.
int lumo_save_columns_per_row(int columns, float width, float gap) {
    const float column = (columns == 1 && width < 300.0f) ? width : 300.0f;
    const int fit = std::max(1, static_cast<int>((width + gap) / (column + gap)));
    return std::min(columns, fit);
}

void lumo_section_save_draw(LumoModel* m, const LumoTheme* theme) {
    // A missing profile also takes this branch, so the code below can read profile freely.
    if (!m->profile || m->profile->save_kind != 2) {
        lumo_ui_begin_fit_child("save", 0, true);
        lumo_ui_section_header("SAVES");
        lumo_page_sram(m, theme);
        lumo_ui_end_fit_child();
        return;
    }
    // A profile count of 1 or 2 is used as given and any other value counts as 2, before
    // lumo_memcard_slot_cap has its say.
    const int slots = lumo_memcard_slot_cap(
        m, (m->profile->save_slot_count == 1 || m->profile->save_slot_count == 2)
               ? m->profile->save_slot_count
               : 2);
    if (lumo_card_service_usable(m->host.cards)) {
        if (page_button("Open Memory Card Manager", ImVec2(0, 0), !m->host.in_game))
            lumo_card_manager_open(m);
        if (m->host.in_game) page_disabled_tip("Close the game before editing memory cards.");
    }
    // The Quick Mods panel, when shown, is one more column after the slots, so i below doubles as
    // the slot number while it is less than slots.
    const int columns = slots + (m->quick_mods_shown ? 1 : 0);
    const float width = ImGui::GetContentRegionAvail().x;
    const float gap = lumo_ui_metric(theme, kLumoMetricGapSmall);
    const int per_row = lumo_save_columns_per_row(columns, width, gap);
    // Tests per_row where lumo_save_columns_per_row tests columns, so stacked columns shrink too:
    // two columns in a width of 250 give one per row, each 250 wide instead of 300.
    const float column = (per_row == 1 && width < 300.0f) ? width : 300.0f;
    for (int i = 0; i < columns; ++i) {
        if (i % per_row != 0) ImGui::SameLine(0, gap);
        char id[16];
        std::snprintf(id, sizeof id, "mcc%d", i);
        // The outer borderless child fixes the column's width. The bordered panel inside passes 0
        // and takes its width from it.
        lumo_ui_begin_fit_child(id, column, false);
        std::snprintf(id, sizeof id, "mcp%d", i);
        if (i < slots) {
            lumo_ui_begin_fit_child(id, 0, true);
            lumo_ui_section_header("MEMORY CARD");
            lumo_page_memcard_slot(m, theme, i);
            lumo_ui_end_fit_child();
        } else {
            // The Quick Mods list scrolls inside a panel of fixed height.
            ImGui::BeginChild(id, ImVec2(0, 250.0f), true);
            lumo_page_quick_mods(m);
            ImGui::EndChild();
        }
        lumo_ui_end_fit_child();
    }
}

void lumo_section_tpak_draw(LumoModel* m, const LumoTheme* theme) {
    int ports[4];
    int count = 0;
    // Ports are gathered first because the column width depends on how many there are. The limit
    // of 4 keeps the writes inside ports.
    for (int port = 0; port < lumo_port_count(m) && count < 4; ++port)
        if (lumo_pak_kind_row(lumo_pak_state(m, port)).slot_draw) ports[count++] = port;
    if (count == 0) return;
    const float width = ImGui::GetContentRegionAvail().x;
    const float gap = lumo_ui_metric(theme, kLumoMetricColumnGap);
    // Each panel gets at least 300 units where the width allows, and a row's panels then share all
    // of it. A width of 1000 and a gap of 20 fit 1020 / 320 = 3 panels: three paks get 320 each,
    // two get 490.
    const int fit = std::max(1, static_cast<int>((width + gap) / (gap + 300.0f)));
    const int per_row = std::min(count, fit);
    const float each =
        (width - static_cast<float>(per_row - 1) * gap) / static_cast<float>(per_row);
    if (each < 1.0f) return;
    for (int i = 0; i < count; ++i) {
        // A panel that does not start a row stays on the current line. The first panel of each
        // later row gets a vertical gap above it.
        if (i % per_row != 0) {
            ImGui::SameLine(0, gap);
        } else if (i > 0) {
            ImGui::Dummy(ImVec2(0, gap));
        }
        char id[16];
        // Named after the port, not the position, so a panel keeps its id when a pak on another
        // port comes or goes.
        std::snprintf(id, sizeof id, "pak%d", ports[i]);
        lumo_ui_begin_fit_child(id, each, true);
        // The pak state is read again here, and slot_draw is called without a null test. This
        // relies on the state not having changed since the ports were gathered.
        lumo_pak_kind_row(lumo_pak_state(m, ports[i])).slot_draw(m, theme, ports[i]);
        lumo_ui_end_fit_child();
    }
}

void lumo_tpak_slot_draw(LumoModel*, const LumoTheme*, int) {
    lumo_ui_section_header("TRANSFER PAK");
}

void lumo_section_extras_draw(LumoModel* m, const LumoTheme* theme) {
    // The host's count is read on every draw of this section and kept only from 1 to 8. A result
    // of 0 or 9 leaves max_players as it was.
    if (m->host.player_count_override) {
        const int32_t players = m->host.player_count_override();
        if (players >= 1 && players <= 8) m->host.max_players = players;
    }
    lumo_ui_begin_fit_child("extras", 0, true);
    lumo_ui_section_header(text_or(m->host.extras_title, "EXTRAS"));
    for (int32_t i = 0; i < m->host.extras_count; ++i) {
        // Options may share a label, so the index keeps their widget ids apart.
        ImGui::PushID(i);
        if (i > 0) ImGui::Dummy(ImVec2(0, 6));
        extras_option(m->host.extras[i], theme);
        ImGui::PopID();
    }
    lumo_ui_end_fit_child();
}
