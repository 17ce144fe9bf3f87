/*
 * Draws netplay buttons into a row or header whose position the caller gives. The footer takes one
 * automatch snapshot from the provider per frame, turns it into a label, and hands both to either
 * the folded menu or the full row, so enabling, label and tip agree within that frame. Nearly
 * every click goes to a shared netplay function; Join Direct just raises a model flag that its
 * modal watches. Nothing is kept here between frames: it all comes from the model and the
 * provider.
 */
#include "launcher/pages/lumo_np_frame.h"

#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_np_browser.h"
#include "launcher/pages/lumo_np_entry.h"
#include "launcher/pages/lumo_np_glue.h"
#include "launcher/pages/lumo_np_room.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

#include <cstdio>

namespace {

constexpr float kRowHeight = 46.0f;
// The full row needs 500 for its three left buttons and 190 for the right one, 690 together. At
// exactly 708 the right button starts at 518, 18 past the end of Refresh; widening a button in
// full_row means raising this too.
constexpr float kFoldWidth = 708.0f; // narrower: the row folds into one Actions menu
constexpr const char* kRefreshTip = "Reload server lobbies and rescan LAN/Direct IP";

bool lan_mode(const LumoModel* m) { return m->netplay_mode == 1; }

// A queued player (state 1) keeps a live button, since the same click leaves the queue. A pending
// match offer, state 2 or 3, blocks it until the offer is answered.
bool automatch_enabled(const LumoNpAutomatchState& s) {
    return s.supported && s.state != 2 && s.state != 3;
}

// Tells the click handler whether we are queued now, so one button both joins and leaves.
void automatch_pressed(LumoModel* m, const LumoNpAutomatchState& s) {
    lumo_np_automatch_click(lumo_np_ops(m), s.state == 1, m);
}

void folded_row(LumoModel* m, const LumoNpAutomatchState& s, const char* label, float left,
                float top) {
    ImGui::SetCursorScreenPos(ImVec2(left, top));
    if (ImGui::Button("Actions##np_footer", ImVec2(160, kRowHeight)))
        ImGui::OpenPopup("##netplay_footer_menu");
    // EndPopup may be called only after BeginPopup returned true, hence the early return. EndChild
    // below is different: ImGui wants it after BeginChild whatever that returned.
    if (!ImGui::BeginPopup("##netplay_footer_menu")) return;
    ImGui::BeginChild("##np_footer_scroll", ImVec2(220, 168), false,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar);
    if (ImGui::Selectable("Host Lobby")) lumo_np_host_lobby_click(m);
    if (ImGui::Selectable("Network Settings")) lumo_np_network_settings_click(m);
    if (ImGui::Selectable("Refresh")) lumo_np_refresh(m);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kRefreshTip);
    if (lan_mode(m)) {
        if (ImGui::Selectable("Join Direct")) m->join_direct_open = 1;
    } else {
        const bool enabled = automatch_enabled(s);
        if (ImGui::Selectable(label, false, enabled ? 0 : ImGuiSelectableFlags_Disabled) && enabled)
            automatch_pressed(m, s);
        page_disabled_tip(lumo_np_automatch_tip(s));
    }
    ImGui::EndChild();
    ImGui::EndPopup();
}

void full_row(LumoModel* m, const LumoTheme* theme, const LumoNpAutomatchState& s,
              const char* label, float left, float top, float width) {
    ImGui::SetCursorScreenPos(ImVec2(left, top));
    if (lumo_ui_card_button("##np_host", "Host Lobby", ImVec2(190, kRowHeight), true, false))
        lumo_np_host_lobby_click(m);
    ImGui::SetCursorScreenPos(ImVec2(left + 200, top));
    if (ImGui::Button("Network Settings", ImVec2(170, kRowHeight))) lumo_np_network_settings_click(m);
    ImGui::SetCursorScreenPos(ImVec2(left + 380, top));
    if (ImGui::Button("Refresh", ImVec2(120, kRowHeight))) lumo_np_refresh(m);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kRefreshTip);
    // The last button hangs from the right edge: with left 0 and width 900 it starts at 710 and
    // ends at 900.
    const float right = left + width - 190;
    ImGui::SetCursorScreenPos(ImVec2(right, top));
    if (lan_mode(m)) {
        if (ImGui::Button("Join Direct", ImVec2(190, kRowHeight))) m->join_direct_open = 1;
        return;
    }
    if (lumo_ui_card_button("##np_automatch", label, ImVec2(190, kRowHeight), automatch_enabled(s),
                            false))
        automatch_pressed(m, s);
    page_disabled_tip(lumo_np_automatch_tip(s));
    // The count of others is drawn just while queued, centred under the button: a text 60 wide
    // starts 65 in from the button's left edge. It lies 2 below the 46-high row, so the caller
    // needs room there.
    if (s.state != 1) return;
    char waiting[32];
    std::snprintf(waiting, sizeof waiting, "%d waiting", s.others);
    const float text = ImGui::CalcTextSize(waiting).x;
    ImGui::SetCursorScreenPos(ImVec2(right + (190 - text) * 0.5f, top + kRowHeight + 2));
    lumo_np_dim(theme, waiting);
}

} // namespace

LumoNpAutomatchState lumo_np_automatch_state(const LumoModel* m) {
    LumoNpAutomatchState s;
    const LumoNetplayProvider* np = lumo_np_ops(m);
    // Leaves has_query false, which the tip words differently from a server that answered no. The
    // other slots are optional, and a missing one reads as 0: not queued, nobody waiting.
    if (!np || !np->np_automatch_available) return s;
    s.has_query = true;
    s.supported = np->np_automatch_available(np->context) != 0;
    s.state = np->np_queue_state ? np->np_queue_state(np->context) : 0;
    s.others = np->np_queue_others ? np->np_queue_others(np->context) : 0;
    s.seconds = np->np_queue_seconds ? np->np_queue_seconds(np->context) : 0;
    return s;
}

void lumo_np_automatch_label(const LumoNpAutomatchState& s, char* out, int size) {
    char text[80];
    if (s.state == 1) {
        // A negative time counts as 0. 125 seconds give "Queued 2:05"; minutes are not folded into
        // hours, so 3600 gives "60:00".
        const int seconds = s.seconds < 0 ? 0 : s.seconds;
        std::snprintf(text, sizeof text, "\xE2\x9A\xA1 %s %d:%02d", "Queued", seconds / 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "\xE2\x9A\xA1 %s", "Automatch");
    }
    lumo_ui_emoji_text(text, out, static_cast<size_t>(size));
}

// The order of the tests matters: lack of support wins over any state, and a match offer over the
// queue texts. The results are string literals, so the caller may keep the pointer.
const char* lumo_np_automatch_tip(const LumoNpAutomatchState& s) {
    if (!s.supported)
        return s.has_query ? "This lobby server does not offer automatch"
                           : "This build has no automatch support yet";
    if (s.state == 2 || s.state == 3) return "Answer the match offer to continue";
    if (s.state == 1)
        return s.others > 0 ? "Others are waiting in this queue - click to leave"
                            : "Nobody else is waiting yet - click to leave";
    return "Queue for a match against anyone else waiting";
}

void lumo_page_np_name_button(LumoModel* m, float back_left, float top) {
    if (!m || !m->host.netplay_available) return;
    if (m->view != kLumoViewLobbyBrowser && m->view != kLumoViewNetplayMode) return;
    const std::string name = lumo_np_display_name(m);
    char label[96];
    lumo_ui_emoji_text(name.empty() ? "Set player name" : name.c_str(), label, sizeof label);
    ImGui::SetCursorScreenPos(ImVec2(back_left - 6 - 170, top));
    // The button's text is a player's name, and ImGui derives the ID from the text. The pushed
    // scope keeps a name such as "Refresh" from sharing an ID with a real button of that label.
    ImGui::PushID("##np_name");
    if (ImGui::Button(label, ImVec2(170, 34))) lumo_np_adopt_account_name(m);
    ImGui::PopID();
}

// True means the row was drawn here, false that this view has no netplay row. row_height serves
// just the room's action bar; the browser's row uses its own fixed height.
bool lumo_page_np_footer(LumoModel* m, const LumoTheme* theme, float left, float row_top,
                         float row_height, float width) {
    if (!m) return false;
    if (m->view == kLumoViewLobbyRoom) {
        lumo_page_lobby_actions(m, theme, left, row_top, row_height, width);
        return true;
    }
    if (m->view != kLumoViewLobbyBrowser) return false;
    const LumoNpAutomatchState s = lumo_np_automatch_state(m);
    char label[80];
    lumo_np_automatch_label(s, label, sizeof label);
    if (width < kFoldWidth)
        folded_row(m, s, label, left, row_top);
    else
        full_row(m, theme, s, label, left, row_top, width);
    return true;
}
