/*
 * Each frame brings the chosen tab into range, draws that player's panel and then, for a port
 * whose pak has a slot_draw, a pak panel beside or below it. The widgets read the model's settings
 * as they draw and report clicks through the lumo_ setters, so the tab index is the only state
 * kept here. The input-source list is rebuilt while its combo is open: pad_entries gathers the
 * pads, holds decides whose pad an entry is, and choose_pad stores the choice before it brings the
 * bindings up to date. Per-player arrays are indexed from 0 to 7, so players must be in range
 * before they reach the inner helpers.
 */
#include "launcher/pages/lumo_controller_section.h"

#include "launcher/lumo_binds.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_saves.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_sections.h"
#include "launcher/pages/lumo_widgets.h"
#include "services/text.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

int g_lumo_player_tab = 0;

namespace {
// Bounds the fixed array in PadList; entries past it are dropped without notice.
constexpr int kMaxEntries = 32;

// At least one panel is shown, and at most the eight players that the other functions here accept.
int players_shown(const LumoModel* m) { return std::clamp(lumo_player_count(m), 1, 8); }

// Ports count from 0 like players: with a port count of 2, players 0 and 1 have one and player 2
// has none.
bool has_port(const LumoModel* m, int player) { return player < lumo_port_count(m); }

// The kind row reads any state but 1 as "None".
int pak_kind(const LumoModel* m, int port) {
    return lumo_pak_kind_row(lumo_pak_state(m, port)).kind;
}

// The input source is 0 for none, 1 for the keyboard and 2 for a gamepad.
bool on_gamepad(const LumoModel* m, int player) { return m->settings.input_source[player] == 2; }

// The first connected pad with that instance id (0 is none) or that GUID ("" is none).
const LumoPadInfo* connected_pad(uint32_t instance, const char* guid) {
    // The guid may be empty but not null. The result points into g_lumo_pads, so it must not be
    // kept across a change of that list.
    for (int k = 0; k < g_lumo_pads.count; ++k) {
        const LumoPadInfo& pad = g_lumo_pads.pads[k];
        if ((instance != 0 && pad.instance_id == instance) ||
            (guid[0] && std::strcmp(pad.guid, guid) == 0))
            return &pad;
    }
    return nullptr;
}

// One choice of the input-source list.
struct PadEntry {
    char guid[40];
    char name[64];
    int32_t id; // the connected pad's instance id; -1 when unplugged
    bool connected;
};

// Only the first count entries hold values; the rest of the array is left uninitialised.
struct PadList {
    PadEntry entries[kMaxEntries];
    int count = 0;

    bool has(const char* guid) const {
        for (int i = 0; i < count; ++i)
            if (std::strcmp(entries[i].guid, guid) == 0) return true;
        return false;
    }
    void add(const char* guid, const char* name, const LumoPadInfo* pad) {
        if (count >= kMaxEntries) return;
        PadEntry& e = entries[count++];
        text_copy_utf8(e.guid, sizeof e.guid, guid);
        text_copy_utf8(e.name, sizeof e.name, name);
        // An instance id of 0 is possible in this field only for a connected pad, as a missing one
        // is stored as -1.
        e.id = pad ? static_cast<int32_t>(pad->instance_id) : -1;
        e.connected = pad != nullptr;
    }
};

// The PlayStation list starts with the known pads, plugged in or not, then the player's own pad,
// then connected pads not listed yet. Other profiles list connected pads only.
PadList pad_entries(const LumoModel* m, int player) {
    PadList list;
    const bool psx = lumo_profile_is(m, "psx");
    if (psx) {
        const int known = lumo_binds_psx_known_pad_count();
        for (int i = 0; i < known; ++i) {
            char guid[40], name[64];
            if (!lumo_binds_psx_known_pad(i, guid, sizeof guid, name, sizeof name)) continue;
            const LumoPadInfo* pad = connected_pad(0, guid);
            // The name the pad reports now replaces the stored one, unless the stored name is a
            // custom one or the pad reports no more than "Gamepad".
            if (pad && !lumo_binds_psx_pad_name_custom(guid) && std::strcmp(pad->name, "Gamepad"))
                text_copy_utf8(name, sizeof name, pad->name);
            list.add(guid, name, pad);
        }
        // Keeps the player's current pad in the list when it is neither a known pad nor already
        // added, so the combo still has an entry to mark as selected.
        const char* own = m->settings.pad_guid[player];
        if (on_gamepad(m, player) && own[0] && !list.has(own))
            list.add(own, m->pad_name[player], connected_pad(0, own));
    }
    for (int k = 0; k < g_lumo_pads.count; ++k) {
        const LumoPadInfo& pad = g_lumo_pads.pads[k];
        // A pad without a GUID cannot be listed. On the PlayStation a second pad with the same
        // GUID is skipped as well, because the first one has already been added; elsewhere both
        // stay.
        if (!pad.guid[0] || (psx && list.has(pad.guid))) continue;
        // Counts the earlier pads with the same GUID to number the copies: three alike called
        // "Pad" are listed as "Pad", "Pad (2)" and "Pad (3)".
        int twins = 0;
        for (int j = 0; j < k; ++j)
            twins += std::strcmp(g_lumo_pads.pads[j].guid, pad.guid) == 0 ? 1 : 0;
        char name[64];
        if (twins > 0)
            std::snprintf(name, sizeof name, "%s (%d)", pad.name, twins + 1);
        else
            text_copy_utf8(name, sizeof name, pad.name);
        list.add(pad.guid, name, &pad);
    }
    // Done last so that it covers names from all the sources above; an empty or generic name would
    // tell the user nothing.
    for (int i = 0; i < list.count; ++i) {
        char* name = list.entries[i].name;
        if (!name[0] || std::strcmp(name, "Gamepad") == 0)
            std::snprintf(name, sizeof list.entries[i].name, "Controller");
    }
    return list;
}

// Connected pads are told apart by their slot outside the PlayStation, which keys by GUID.
bool holds(const LumoModel* m, int player, const PadEntry& e) {
    if (!on_gamepad(m, player)) return false;
    // The claim is the instance id plus one, which leaves 0 for no claim: a pad with id 3 is held
    // by the player whose claim is 4.
    if (e.connected && !lumo_profile_is(m, "psx")) return m->settings.pad_claim[player] == e.id + 1;
    // A disconnected entry has no instance id to compare, so it is matched by GUID under every
    // profile.
    return std::strcmp(m->settings.pad_guid[player], e.guid) == 0;
}

// The source is set first because the calls after it are given the model and a player but not the
// pad. A stored pad profile is applied before the refresh, so that the refresh comes after the
// last change. Profiles not named here only get the new source.
void choose_pad(LumoModel* m, int player, const PadEntry& e) {
    lumo_set_input_source(m, player, 2, e.id, e.name, e.guid);
    if (lumo_profile_is(m, "psx")) {
        lumo_binds_psx_apply_pad_profile(m, player);
        lumo_binds_refresh_all(m);
    } else if (lumo_profile_is(m, "n64")) {
        lumo_binds_refresh_all(m);
    } else if (lumo_profile_is(m, "snes")) {
        // This call counts players from 1, unlike the others here.
        lumo_binds_snes_apply_pad_profile(m, player + 1);
        lumo_binds_refresh_all(m);
    }
}

void no_gamepad() {
    ImGui::Selectable("(no gamepad connected)", false, ImGuiSelectableFlags_Disabled);
}

// Lists the connected pads directly, without the numbering of copies, the disconnected entries or
// the check for other players that the general list has.
void nes_entries(LumoModel* m, int player) {
    if (g_lumo_pads.count == 0) {
        no_gamepad();
        return;
    }
    for (int k = 0; k < g_lumo_pads.count; ++k) {
        const LumoPadInfo& pad = g_lumo_pads.pads[k];
        const int32_t slot = m->settings.pad_claim[player];
        // A claim decides when there is one, so a pad with id 2 is selected by claim 3. Without a
        // claim the GUID decides, and then two pads of the same GUID are both marked.
        const bool selected =
            on_gamepad(m, player) &&
            (slot != 0 ? slot == static_cast<int32_t>(pad.instance_id) + 1
                       : std::strcmp(m->settings.pad_guid[player], pad.guid) == 0);
        // Two pads may bear the same name, and the name is also the widget's ID; the index keeps
        // them apart.
        ImGui::PushID(k);
        if (ImGui::Selectable(pad.name, selected))
            lumo_set_input_source(m, player, 2, static_cast<int32_t>(pad.instance_id), pad.name,
                                  pad.guid);
        ImGui::PopID();
    }
}

// Pad picture: the alternate one for a keyboard player without pad types, or for pad type 2.
const LumoTexture& pad_picture(const LumoModel* m, int player) {
    // The result refers to a shared texture and may still have id 0, which draw_pad_picture
    // handles. With neither special picture loaded, the plain one serves for all players.
    const LumoLauncherTextures& t = g_lumo_textures;
    if (!t.pad_analog.id && !t.pad_digital.id) return t.pad;
    const bool types = m->profile && m->profile->pad_types && m->profile->pad_type_count >= 1;
    const bool alternate =
        (m->settings.input_source[player] == 1 && !types) || m->settings.pad_type[player] == 2;
    if (alternate && t.pad_digital.id) return t.pad_digital;
    // Reached also when the alternate picture was wanted but is not loaded.
    return t.pad_analog.id ? t.pad_analog : t.pad;
}

void draw_pad_picture(const LumoModel* m, int player, float width) {
    const LumoTexture& tex = pad_picture(m, player);
    const float box_w = 120.0f, box_h = 78.0f;
    // The empty box takes the full picture height, so the widgets below still have their room
    // without a texture.
    if (!tex.id || tex.width <= 0 || tex.height <= 0) {
        ImGui::Dummy(ImVec2(box_w, box_h));
        return;
    }
    // The smaller ratio keeps the whole picture inside the box: 240 x 100 gives min(0.5, 0.78), so
    // it is drawn at 120 x 50. In a panel 300 wide it is then moved right by 90.
    const float scale =
        std::min(box_w / static_cast<float>(tex.width), box_h / static_cast<float>(tex.height));
    const ImVec2 size(static_cast<float>(tex.width) * scale,
                      static_cast<float>(tex.height) * scale);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - size.x) / 2));
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex.id)), size);
}

// Player 1's seat in a netplay session, else the seat of the member who bears its name.
int netplay_seat(const LumoModel* m) {
    // The seat counts from 0 and the caller adds one for display. Each provider function may be
    // null and is tested before use; whatever cannot be found out ends as seat 0.
    const LumoNetplayProvider* np = m->host.netplay;
    if (!np) return 0;
    LumoNetplaySession session{};
    // A settled session with a valid local seat is taken at once; the search by name below is for
    // the time before that.
    if (np->np_session_get && np->np_session_get(np->context, &session) && session.settled != 0 &&
        session.local_seat >= 0)
        return session.local_seat;
    const char* name = m->settings.player_name;
    if (!name[0] && np->np_default_player_name) name = np->np_default_player_name(np->context);
    if (!name || !name[0] || !np->np_member_count || !np->np_member_get) return 0;
    const int members = np->np_member_count(np->context);
    for (int i = 0; i < members; ++i) {
        LumoNetplayMember member{};
        if (!np->np_member_get(np->context, i, &member)) continue;
        // A member without a seat yet is given its place in the member list instead.
        if (std::strcmp(member.name, name) == 0) return member.seat >= 0 ? member.seat : i;
    }
    return 0;
}

// The mark follows the input source alone, so a keyboard player also reads as connected.
void connection_mark(const LumoModel* m, const LumoTheme* theme, int player, float half) {
    const bool assigned = m->settings.input_source[player] != 0;
    const char* text = assigned ? "connected" : "not assigned";
    const float dot = 5.0f, gap = 6.0f;
    const float text_w = ImGui::CalcTextSize(text).x;
    // Centres dot, gap and text as one group: with half at 150 and a text 64 wide, (150 - 10 - 6 -
    // 64) / 2 leaves 35 on each side. The lower bound keeps a long text from starting left of the
    // cursor.
    const float start =
        ImGui::GetCursorPosX() + std::max(0.0f, (half - 2 * dot - gap - text_w) / 2);
    ImGui::SetCursorPosX(start);
    const ImVec4 colour = lumo_ui_colour(theme, assigned ? kLumoColSuccess : kLumoColDimText);
    // On the line of the Configure button the text sits one frame padding down.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 centre(at.x + dot,
                        at.y + ImGui::GetStyle().FramePadding.y + ImGui::GetTextLineHeight() / 2);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 c = ImGui::ColorConvertFloat4ToU32(colour);
    if (assigned)
        draw->AddCircleFilled(centre, dot, c);
    else
        draw->AddCircle(centre, dot, c, 0, 1.5f);
    // Drawing through the draw list does not move the cursor, so the text has to be placed past
    // the dot by hand.
    ImGui::SetCursorPosX(start + 2 * dot + gap);
    ImGui::TextColored(colour, "%s", text);
}
} // namespace

// A player out of range gives null here, whereas the drawing functions below clamp the number.
const LumoPadInfo* lumo_player_pad(const LumoModel* m, int player) {
    if (!m || player < 0 || player > 7) return nullptr;
    return connected_pad(static_cast<uint32_t>(m->pad_instance[player]),
                         m->settings.pad_guid[player]);
}

void lumo_page_device_kind(LumoModel* m, int player) {
    if (!m) return;
    const int p = std::clamp(player, 0, 7);
    const LumoSettings& s = m->settings;
    const bool psx = lumo_profile_is(m, "psx");
    if (ImGui::Selectable("None", s.input_source[p] == 0)) {
        lumo_set_input_source(m, p, 0, 0, nullptr, nullptr);
        if (psx) lumo_binds_refresh_all(m);
    }
    // Only the first player can have the mouse, and only on a host that offers it. The two rows
    // then share input source 1 and differ by mouse_mode.
    if (p != 0 || !m->host.has_keyboard_mouse) {
        if (ImGui::Selectable("Keyboard", s.input_source[p] == 1)) {
            lumo_set_input_source(m, p, 1, 0, nullptr, nullptr);
            if (psx) lumo_binds_refresh_all(m);
        }
    } else {
        if (ImGui::Selectable("Keyboard + Mouse", s.input_source[p] == 1 && s.mouse_mode != 0))
            lumo_set_keyboard_mouse(m, 1);
        if (ImGui::Selectable("Keyboard", s.input_source[p] == 1 && s.mouse_mode == 0))
            lumo_set_keyboard_mouse(m, 0);
    }
    if (lumo_profile_is(m, "nes")) {
        nes_entries(m, p);
        return;
    }
    const PadList list = pad_entries(m, p);
    if (list.count == 0) {
        no_gamepad();
        return;
    }
    // Only players on show can block a pad; a pad left in the settings of a hidden player stays
    // available.
    const int shown = players_shown(m);
    for (int i = 0; i < list.count; ++i) {
        const PadEntry& e = list.entries[i];
        bool taken = false;
        for (int other = 0; other < shown && !taken; ++other)
            taken = other != p && holds(m, other, e);
        // The part after ## is not displayed but makes the ID unique for equal names. The longest
        // label is a 63-byte name, a space, the 14-byte note and "##pad31", 85 bytes in all, which
        // fits.
        char label[96];
        if (e.connected)
            std::snprintf(label, sizeof label, "%s##pad%d", e.name, i);
        else
            std::snprintf(label, sizeof label, "%s %s##pad%d", e.name, "(disconnected)", i);
        // A focused entry still sees the activate key while disabled.
        if (ImGui::Selectable(label, holds(m, p, e),
                              taken ? ImGuiSelectableFlags_Disabled : ImGuiSelectableFlags_None) &&
            !taken)
            choose_pad(m, p, e);
    }
}

// The count must not exceed the eight entries of input_source.
void lumo_page_player_tab(LumoModel* m, const LumoTheme* theme, int count) {
    if (!m || count < 1) return;
    const float w = ImGui::GetContentRegionAvail().x;
    // Shares the width after the 4-pixel gaps: 400 pixels for four tabs give (400 - 12) / 4 = 97
    // each. Few tabs on a wide page stop at 120.
    const float tab =
        std::min((w - static_cast<float>(count - 1) * 4.0f) / static_cast<float>(count), 120.0f);
    for (int i = 0; i < count; ++i) {
        if (i > 0) ImGui::SameLine(0, 4.0f);
        const bool selected = g_lumo_player_tab == i;
        int colours = 0;
        if (selected) {
            const ImVec4 accent = lumo_ui_colour(theme, kLumoColAccent);
            // The same faint fill serves the normal, hovered and active states, so the selected
            // tab does not react to the pointer.
            const ImVec4 fill(accent.x, accent.y, accent.z, accent.w * 0.22f);
            ImGui::PushStyleColor(ImGuiCol_Button, fill);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill);
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill);
            ImGui::PushStyleColor(ImGuiCol_Text, accent);
            colours = 4;
        } else {
            const bool assigned = m->settings.input_source[i] != 0;
            ImGui::PushStyleColor(ImGuiCol_Text,
                                  lumo_ui_colour(theme, assigned ? kLumoColText : kLumoColDimText));
            colours = 1;
        }
        char label[48];
        // ImGui takes the ID only from ### onwards, so the visible text can change without making
        // it another button.
        std::snprintf(label, sizeof label, "%s %d###ptab%d", "PLAYER", i + 1, i);
        if (ImGui::Button(label, ImVec2(tab, 30.0f))) g_lumo_player_tab = i;
        // Must remove exactly what this tab pushed, four colours when selected and one otherwise,
        // or the style stack would drift with each tab.
        ImGui::PopStyleColor(colours);
    }
}

// The player is used as an index without a check, so the caller must pass 0 to 7. The buttons come
// from the profile's list if it has one, else from the two default types.
void lumo_page_analog_mode(LumoModel* m, const LumoTheme*, int player, float width) {
    if (!m) return;
    static constexpr LumoPadType kDefaultTypes[] = {{1, "Analog", 0}, {2, "D-Pad", 0}};
    const LumoPadType* types = kDefaultTypes;
    int n = 2;
    const bool listed = m->profile && m->profile->pad_types && m->profile->pad_type_count >= 1;
    if (listed) {
        types = m->profile->pad_types;
        // At most eight types of the profile are drawn; later ones get no button.
        n = std::min(m->profile->pad_type_count, 8);
    }
    const float each = (width - static_cast<float>(n - 1) * 4.0f) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        if (i > 0) ImGui::SameLine(0, 4.0f);
        const bool current = m->settings.pad_type[player] == types[i].id;
        // A keyboard player cannot pick the default analog type. A list from the profile is never
        // restricted in this way.
        const bool disabled = !listed && m->settings.input_source[player] == 1 && types[i].id == 1;
        ImGui::PushID(i);
        if (current)
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        if (page_button(types[i].name ? types[i].name : "", ImVec2(each, 28.0f), !disabled))
            lumo_set_pad_type(m, player, types[i].id);
        // The flag was fixed before the button, so push and pop stay paired even when the click
        // changes the pad type.
        if (current) ImGui::PopStyleColor();
        ImGui::PopID();
    }
}

void lumo_page_pak_kind(LumoModel* m, int player, float width) {
    if (!m) return;
    const int kind = pak_kind(m, player);
    ImGui::PushID("pak");
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", lumo_pak_kind_row(kind).label)) {
        // The toggle is not told which kind is wanted, so each row calls it only when the other
        // state is current; a click on the current row does nothing.
        if (ImGui::Selectable("None", kind == 0) && kind != 0) lumo_pak_toggle(m, player);
        if (ImGui::Selectable("Transfer Pak", kind == 1) && kind == 0) lumo_pak_toggle(m, player);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void lumo_page_player_header(int player, const char* label) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %d - %s", "PLAYER", player + 1, label ? label : "");
    for (char* c = text; *c; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    // The accent bar is painted without using layout space, so the text start is set from this
    // saved position: 13 pixels in, which is 10 past the 3-pixel bar.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    ImGui::GetWindowDrawList()->AddRectFilled(
        ImVec2(at.x, at.y + line * 0.12f), ImVec2(at.x + 3.0f, at.y + line * 0.90f),
        ImGui::ColorConvertFloat4ToU32(lumo_ui_colour(nullptr, kLumoColAccent)), 1.5f);
    // Letter-spaced: one character at a time with 2.2 extra pixels after each.
    ImGui::SetCursorScreenPos(ImVec2(at.x + 13.0f, at.y));
    for (const char* c = text; *c; ++c) {
        if (c != text) ImGui::SameLine(0, 2.2f);
        ImGui::TextUnformatted(c, c + 1);
    }
}

// The outer child takes the width and the inner one fills it. A pak without a slot_draw would get
// the header alone.
void lumo_page_pak_slot(LumoModel* m, const LumoTheme* theme, int player, float width) {
    if (!m) return;
    const LumoPakKindRow& row = lumo_pak_kind_row(pak_kind(m, player));
    char id[16];
    std::snprintf(id, sizeof id, "pk%d", player);
    lumo_ui_begin_fit_child(id, width, false);
    std::snprintf(id, sizeof id, "pak%d", player);
    lumo_ui_begin_fit_child(id, 0, true);
    lumo_page_player_header(player, row.label);
    if (row.slot_draw) row.slot_draw(m, theme, player);
    lumo_ui_end_fit_child();
    lumo_ui_end_fit_child();
}

// Draws the panel of a single player; the row of tabs is lumo_page_player_tab.
void lumo_page_player_tabs(LumoModel* m, const LumoTheme* theme, int player, float width) {
    if (!m) return;
    const int p = std::clamp(player, 0, 7);
    char id[16];
    std::snprintf(id, sizeof id, "player%d", p);
    lumo_ui_begin_fit_child(id, width, true);
    char header[48];
    // Only the first player's panel carries the netplay seat: seat 2 reads "PLAYER 3 / NETPLAY".
    if (p == 0 && m->host.netplay_available)
        std::snprintf(header, sizeof header, "%s %d / %s", "PLAYER", netplay_seat(m) + 1,
                      "NETPLAY");
    else
        std::snprintf(header, sizeof header, "%s %d", "PLAYER", p + 1);
    lumo_ui_section_header(header);
    const float w = ImGui::GetContentRegionAvail().x;
    draw_pad_picture(m, p, w);
    ImGui::Dummy(ImVec2(0, 6.0f));
    if (m->host.uses_pad_types && m->host.pad_types_from_profile) {
        lumo_page_analog_mode(m, theme, p, w);
        ImGui::Dummy(ImVec2(0, 6.0f));
    }
    ImGui::SetNextItemWidth(w);
    // The entries are built, and EndCombo is called, only while the combo is open.
    if (ImGui::BeginCombo("##src", lumo_label_input_source(m, p))) {
        lumo_page_device_kind(m, p);
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, 4.0f));
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The button and the mark share the row: a width of 308 with a spacing of 8 gives 150 each.
    const float half = (w - spacing) / 2;
    if (ImGui::Button("Configure", ImVec2(half, 32.0f))) lumo_open_controller_page(m, p);
    ImGui::SameLine(0, spacing);
    connection_mark(m, theme, p, half);
    if (has_port(m, p)) {
        ImGui::Dummy(ImVec2(0, 6.0f));
        lumo_page_pak_kind(m, p, w);
    }
    lumo_ui_end_fit_child();
}

void lumo_page_controller(LumoModel* m, const LumoTheme* theme) {
    if (!m) return;
    const int count = players_shown(m);
    // Must come before the index is used: a tab of 3 left from four players falls back to 0 when
    // only two are shown.
    if (g_lumo_player_tab < 0 || g_lumo_player_tab >= count) g_lumo_player_tab = 0;
    if (count > 1) {
        lumo_page_player_tab(m, theme, count);
        ImGui::Dummy(ImVec2(0, lumo_ui_metric(theme, kLumoMetricGapSmall)));
    }
    const int player = g_lumo_player_tab;
    const float w = ImGui::GetContentRegionAvail().x;
    const float s = ImGui::GetStyle().ItemSpacing.x;
    const bool port = has_port(m, player);
    // Side by side needs 300 pixels for each panel plus the spacing, so with a spacing of 8 the
    // page splits from 608 pixels on. Without a port the player panel takes the whole width.
    const bool halved = port && w >= s + 600.0f;
    const float panel = halved ? (w - s) / 2 : w;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    lumo_ui_begin_fit_child("pc", panel, false);
    lumo_page_player_tabs(m, theme, player, ImGui::GetContentRegionAvail().x);
    lumo_ui_end_fit_child();
    ImGui::PopStyleColor();
    // The pak is looked up after the player panel is drawn, since the combo in that panel may just
    // have changed it.
    if (!port || !lumo_pak_kind_row(pak_kind(m, player)).slot_draw) return;
    if (halved)
        ImGui::SameLine(0, s);
    else
        ImGui::Dummy(ImVec2(0, s));
    lumo_page_pak_slot(m, theme, player, panel);
}

void lumo_section_controller_draw(LumoModel* m, const LumoTheme* theme) {
    lumo_ui_begin_fit_child("controller", 0, false);
    lumo_page_controller(m, theme);
    lumo_ui_end_fit_child();
}
