/*
 * Draws the netplay lobby browser anew each frame from a provider struct of optional callbacks, so
 * a feature whose callback is null is left out or falls back to a default. lumo_page_lobby_browser
 * drives the frame: it checks sign-in, does the first-run setup, pumps the provider, starts a
 * pending launch, then lays out rooms, chat and players and ends with the two modals. What must
 * outlast a frame sits in LumoModel: the selected room, the modal flags and netplay_status, the
 * one message line that joins, queueing and connection changes all write to. Rooms, players and
 * queues are fetched by provider index, and that index, not the place on screen, identifies a row.
 */
#include "launcher/pages/lumo_np_browser.h"

#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_np_chat.h"
#include "launcher/pages/lumo_np_entry.h"
#include "launcher/pages/lumo_np_glue.h"
#include "launcher/pages/lumo_np_launch.h"
#include "launcher/pages/lumo_np_moderation.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_widgets.h"
#include "services/text.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Used both for the table row and for the Selectable inside it, so the highlight fills the row and
// the clipper can count on one height.
constexpr float kRowHeight = 32.0f;
constexpr float kPlayersWidth = 300.0f;
constexpr float kPlayersGap = 20.0f;
// At exactly this width the room list still gets 880 - 300 - 20 = 560 pixels beside the players
// panel; any narrower and the panel is dropped.
constexpr float kPlayersMinWidth = 880.0f;
constexpr float kChatHeight = 230.0f;
constexpr float kChatMinHeight = 430.0f;
// Counts bytes without the terminator, so lobby_row's buffer is one byte larger.
constexpr size_t kLobbyLabelBytes = 95;

// The lobby server hands its first-browse notices once per launcher run.
bool g_first_browse_done = false;

const char* kAutomatchText =
    "Pick a queue. The server owns these settings for the whole match -- both players agreed to "
    "them by queueing here, so neither side can change them once a pair is found.";

// Mode 1 is LAN. The other modes are treated as online here, though only mode 2 makes
// lumo_page_lobby_browser insist on a signed-in account.
bool lan_mode(const LumoModel* m) { return m->netplay_mode == 1; }

// A null callback counts as not connected, which also keeps the server chat hidden.
bool connected(const LumoNetplayProvider* np) {
    return np->np_connected && np->np_connected(np->context) != 0;
}

bool connecting(const LumoNetplayProvider* np) {
    return np->np_connecting && np->np_connecting(np->context) != 0;
}

// Runs once per process, not once per visit: the flag is a file-level variable and is set before
// the work, so leaving and reopening the page does not repeat it. The settings are read before the
// provider flags are raised and the LAN interfaces are synced.
void first_browse(LumoModel* m, const LumoNetplayProvider* np) {
    if (g_first_browse_done) return;
    g_first_browse_done = true;
    lumo_np_settings_read(m);
    if (np->np_browser_flag_a) np->np_browser_flag_a(np->context, 1);
    if (np->np_browser_flag_b) np->np_browser_flag_b(np->context, 1);
    lumo_np_sync_lan_interfaces(m);
}

// Acts only for a player who has neither an account name nor a saved player name, and not while
// the name dialog is open. name_prompted is set before the call, so the attempt is made once and
// not again on every frame.
void prompt_name(LumoModel* m) {
    if (!lumo_np_account_name(m).empty()) return;
    if (m->settings.player_name[0] || m->name_modal_open || m->name_prompted) return;
    m->name_prompted = 1;
    lumo_np_adopt_account_name(m);
}

// Touches the status line only while it still starts with "Connecting", so an error written by a
// join or a queue attempt is not wiped. The ten-character comparison also accepts longer forms
// such as "Connecting...". The failure text needs lobby_list_requested, otherwise an idle provider
// would be reported as unreachable before anything was asked of it.
void connection_line(LumoModel* m, const LumoNetplayProvider* np) {
    const bool says_connecting = std::strncmp(m->netplay_status, "Connecting", 10) == 0;
    if (connected(np)) {
        if (says_connecting) m->netplay_status[0] = 0;
    } else if (!connecting(np) && m->lobby_list_requested && says_connecting) {
        lumo_np_set(m->netplay_status, "Could not reach lobby server.");
    }
}

// The row is selected first because the join works on the selection. The old status is cleared
// before the join and not after, so that a message the join leaves there stays visible.
void join_row(LumoModel* m, int row) {
    m->selected_lobby = row;
    m->netplay_status[0] = 0;
    lumo_np_join_selected(m);
}

// Here row is the provider's lobby index, not the position in the table. It becomes selected_lobby
// and the ImGui id, so both stay correct when unreadable entries were skipped above this one.
void lobby_row(LumoModel* m, const LumoTheme* theme, int row, const LumoLobbyEntry& e) {
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kRowHeight);
    ImGui::PushID(row);
    ImGui::TableSetColumnIndex(0);
    const ImVec2 top = ImGui::GetCursorPos();
    // The Selectable spans all the columns and is submitted first; the cells are then drawn over
    // it by moving the cursor back. AllowItemOverlap is what lets the Join button in the last
    // column take its own clicks. A single click selects, and a double click also joins.
    if (ImGui::Selectable("##lobby_row", m->selected_lobby == row,
                          ImGuiSelectableFlags_SpanAllColumns |
                              ImGuiSelectableFlags_AllowItemOverlap |
                              ImGuiSelectableFlags_AllowDoubleClick,
                          ImVec2(0, kRowHeight))) {
        m->selected_lobby = row;
        m->netplay_status[0] = 0;
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) lumo_np_join_selected(m);
    }
    // Centres the text in the row: with a 16 pixel line it starts (32 - 16) / 2 = 8 pixels below
    // the top. The later cells reuse this y because each column starts again at the top of the
    // row.
    const float text_y = top.y + (kRowHeight - ImGui::GetTextLineHeight()) * 0.5f;
    ImGui::SetCursorPos(ImVec2(top.x, text_y));
    lumo_np_country_flag(theme, lumo_np_field(e.country).c_str());
    char label[kLobbyLabelBytes + 1];
    lumo_np_lobby_label(e, label, sizeof label);
    lumo_np_player_text(label);

    char text[32];
    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorPosY(text_y);
    std::snprintf(text, sizeof text, "%d/%d", e.players, e.max_players);
    ImGui::TextUnformatted(text);
    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosY(text_y);
    // Both conditions are needed: a room that allows spectators but has zero places shows "No"
    // rather than "0/0".
    if (e.spectators_allowed && e.spectator_places > 0) {
        std::snprintf(text, sizeof text, "%d/%d", e.spectators, e.spectator_places);
        ImGui::TextUnformatted(text);
    } else {
        lumo_np_dim(theme, "No");
    }
    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorPosY(text_y);
    // A negative latency means unknown and shows a dash. An estimate of 45 shows as a dimmed "~45
    // ms", a measured one as a plain "45 ms".
    if (e.latency_ms < 0) {
        lumo_np_dim(theme, "\xE2\x80\x94");
    } else if (e.latency_estimated) {
        std::snprintf(text, sizeof text, "~%d ms", e.latency_ms);
        lumo_np_dim(theme, text);
    } else {
        std::snprintf(text, sizeof text, "%d ms", e.latency_ms);
        ImGui::TextUnformatted(text);
    }
    ImGui::TableSetColumnIndex(4);
    // The button is taller than a line of text, so it is centred by the frame height and not with
    // text_y.
    ImGui::SetCursorPosY(top.y + (kRowHeight - ImGui::GetFrameHeight()) * 0.5f);
    if (page_button("Join", ImVec2(64, 0), lumo_netplay_play_allowed(m))) join_row(m, row);
    ImGui::PopID();
}

// A zero in size lets ImGui take the remaining space on that axis. EndChild is called whatever
// BeginChild returned, as ImGui requires, while EndTable belongs inside the BeginTable branch.
void lobby_list(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np, ImVec2 size) {
    ImGui::BeginChild("netplay_lobbies", size, false);
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColAccent), "LOBBIES");
    if (m->netplay_status[0]) {
        ImGui::SameLine();
        ImGui::TextColored(lumo_ui_colour(theme, kLumoColWarning), "%s", m->netplay_status);
    }
    // The block list and the mode go to the provider before the count is asked for, so a change of
    // either is passed on before this frame's rooms are read.
    lumo_np_push_blocked(m);
    if (np->np_set_mode) np->np_set_mode(np->context, lan_mode(m) ? 1 : 2);
    const int count = np->np_lobby_count ? std::max(0, np->np_lobby_count(np->context)) : 0;
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH |
                                  ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
    if (ImGui::BeginTable("netplay_lobby_table", 5, flags)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82);
        ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80);
        ImGui::TableHeadersRow();
        // Entries are gathered before drawing because the clipper needs the final row count. Each
        // keeps its provider index: if index 1 of 0..2 cannot be read, the table has two rows
        // carrying 0 and 2.
        std::vector<std::pair<int, LumoLobbyEntry>> rows;
        for (int i = 0; i < count && np->np_lobby_get; ++i) {
            LumoLobbyEntry entry{};
            if (np->np_lobby_get(np->context, i, &entry)) rows.emplace_back(i, entry);
        }
        // Rows are all one height: only those in view are drawn.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
        while (clipper.Step())
            for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r)
                lobby_row(m, theme, rows[r].first, rows[r].second);
        if (rows.empty()) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, kRowHeight);
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted("No lobbies yet - host one.");
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
}

// name may point into full_name, so that string has to live until the row is finished. The menu is
// offered for other players only, and gets a null message id because this row does not come from a
// chat message.
void online_row(LumoModel* m, const LumoTheme* theme, int index, const LumoOnlinePlayer& p) {
    const std::string account = lumo_np_field(p.account_id);
    const std::string full_name = lumo_np_field(p.name);
    const char* name = full_name.empty() ? "Player" : full_name.c_str();
    ImGui::TableNextRow();
    ImGui::PushID(index);
    ImGui::TableSetColumnIndex(0);
    lumo_np_country_flag(theme, lumo_np_field(p.country).c_str());
    lumo_np_player_text(name);
    if (p.local) {
        ImGui::SameLine();
        lumo_np_dim(theme, "(you)");
    } else {
        lumo_np_player_menu(m, theme, account.c_str(), name, nullptr);
        if (lumo_moderation_is_muted(account.c_str())) {
            ImGui::SameLine();
            lumo_np_dim(theme, "(ignored)");
        }
    }
    ImGui::TableSetColumnIndex(1);
    if (p.in_lobby) {
        ImGui::TextUnformatted(p.hosting ? "Hosting" : "In lobby");
        const std::string room = lumo_np_field(p.lobby_name);
        // IsItemHovered refers to the last item drawn, so this test has to follow the "Hosting" or
        // "In lobby" text with no other item in between.
        if (!room.empty() && ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            lumo_np_player_text(room.c_str());
            ImGui::EndTooltip();
        }
    } else {
        ImGui::TextUnformatted("Browsing");
    }
    ImGui::PopID();
}

// Prefers the provider's own reason and falls back to a fixed sentence when that text is empty, so
// a refused queue always puts something in the status line.
std::string automatch_error(const LumoModel* m, const LumoNetplayProvider* np) {
    const std::string text =
        lumo_np_slot_text(np->np_matchmaking_error, np, sizeof m->netplay_status);
    return text.empty() ? "Could not join the automatch queue." : text;
}

// Zero from the provider means queued and clears the status line; anything else puts the reason
// there. With a null callback the status is left as it was.
void join_queue(LumoModel* m, const LumoNetplayProvider* np, const char* queue_id) {
    if (!np->np_join_queue) return;
    if (np->np_join_queue(np->context, queue_id) != 0)
        lumo_np_set(m->netplay_status, automatch_error(m, np).c_str());
    else
        m->netplay_status[0] = 0;
}

void automatch_modal(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np) {
    if (!lumo_np_begin_modal("Automatch", m->automatch_modal_open)) return;
    ImGui::PushTextWrapPos(500.0f);
    ImGui::TextUnformatted(kAutomatchText);
    // The count is zero unless both callbacks exist, which is why the loop can call np_queue_get
    // without testing it again.
    const int count =
        np->np_queue_count && np->np_queue_get ? std::max(0, np->np_queue_count(np->context)) : 0;
    // Counts the queues actually read, not those announced, so the "no automatch queues" line also
    // appears when every read fails.
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        LumoQueueEntry q{};
        if (!np->np_queue_get(np->context, i, &q)) continue;
        ++shown;
        const std::string id = lumo_np_field(q.id), label = lumo_np_field(q.label);
        const std::string description = lumo_np_field(q.description);
        const std::string release = lumo_np_field(q.release);
        ImGui::PushID(i);
        // The caption falls back from label to id to "?". PushID(i) keeps the buttons apart when
        // two queues share a caption. The dialog is closed whether or not the join succeeds; a
        // failure is then shown beside the LOBBIES heading.
        if (ImGui::Button(!label.empty() ? label.c_str() : !id.empty() ? id.c_str() : "?")) {
            join_queue(m, np, id.c_str());
            m->automatch_modal_open = 0;
        }
        ImGui::PopID();
        if (!description.empty()) lumo_np_dim(theme, description);
        if (!release.empty()) lumo_np_dim(theme, "Release " + release);
    }
    if (shown == 0) ImGui::TextUnformatted("This server has no automatch queues.");
    ImGui::PopTextWrapPos();
    if (ImGui::Button("Cancel")) m->automatch_modal_open = 0;
    ImGui::EndPopup();
}

// State 3 means this side has accepted and waits for the other, so the function returns before the
// countdown and the buttons. In state 2 both are drawn. If the opponent's details cannot be read,
// a generic line replaces them and the countdown shows 0.
void match_found_body(const LumoTheme* theme, const LumoNetplayProvider* np, int state) {
    LumoOpponent o{};
    const bool offer = np->np_opponent_get && np->np_opponent_get(np->context, &o);
    const std::string name = offer ? lumo_np_field(o.name) : std::string();
    if (offer) {
        lumo_np_country_flag(theme, lumo_np_field(o.country).c_str());
        lumo_np_player_text(name.empty() ? "Opponent" : name.c_str());
        const std::string handle = lumo_np_field(o.handle), queue = lumo_np_field(o.queue_name);
        if (!handle.empty()) lumo_np_dim(theme, "@" + handle);
        if (!queue.empty()) {
            ImGui::TextUnformatted("Queue: ");
            ImGui::SameLine(0, 0);
            lumo_np_player_text(queue.c_str());
        }
        if (o.latency_ms >= 0)
            ImGui::Text("Estimated latency: ~%d ms", o.latency_ms);
        else
            ImGui::TextUnformatted("Estimated latency: unknown");
    } else {
        ImGui::TextUnformatted("An opponent is ready.");
    }
    if (state == 3) {
        char waiting[128];
        std::snprintf(waiting, sizeof waiting, "Waiting for %s to accept...",
                      name.empty() ? "the other player" : name.c_str());
        ImGui::TextUnformatted(waiting);
        lumo_np_dim(theme, "If they decline you go back to the front of the queue, not the back.");
        return;
    }
    const int left = offer ? o.seconds_left : 0;
    // Turns to the warning colour for the last five seconds: 6 is still plain, 5 is not.
    ImGui::TextColored(lumo_ui_colour(theme, left > 5 ? kLumoColText : kLumoColWarning),
                       "Auto-declines in %ds", left);
    if (ImGui::Button("Accept", ImVec2(140, 34)) && np->np_answer_match)
        np->np_answer_match(np->context, 1);
    ImGui::SameLine();
    if (ImGui::Button("Decline", ImVec2(140, 34)) && np->np_answer_match)
        np->np_answer_match(np->context, 0);
    lumo_np_dim(theme, "Declining or letting this lapse puts you on a short queue cooldown.");
}

// match_found_shown makes OpenPopup run once per offer. Moving from state 2 to 3 keeps the same
// popup open with a new body; leaving both states clears the flag, so the next match opens it
// again.
void match_found(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np) {
    const char* name = "Match found";
    const int state = np->np_queue_state ? np->np_queue_state(np->context) : 0;
    const bool offer = state == 2 || state == 3;
    if (offer && !m->match_found_shown) {
        m->match_found_shown = 1;
        ImGui::OpenPopup(name);
    } else if (!offer) {
        m->match_found_shown = 0;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // A popup can only be closed from between its begin and end calls, so an offer that has ended
    // is dismissed here, on the first frame without it.
    if (offer)
        match_found_body(theme, np, state);
    else
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

} // namespace

// The zero check also keeps capacity - 1 from wrapping round. A locked room of kind 1 gets both
// marks, and the result is cut to the smaller of 95 bytes and capacity - 1: a 20 byte buffer holds
// at most 19 bytes and the terminator.
void lumo_np_lobby_label(const LumoLobbyEntry& e, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    const std::string name = lumo_np_field(e.name);
    const char* suffix = e.kind == 1 && e.locked ? "  [PSX-Link] [locked]"
                         : e.locked              ? "  [locked]"
                         : e.kind == 1           ? "  [PSX-Link]"
                                                 : "";
    const std::string joined = (name.empty() ? "Unnamed lobby" : name) + suffix;
    const size_t keep = text_utf8_fit(joined.c_str(), std::min(kLobbyLabelBytes, capacity - 1));
    std::memcpy(out, joined.data(), keep);
    out[keep] = 0;
}

// The number beside the heading is the provider's count, taken before blocked players are removed,
// so it can be larger than the number of rows.
void lumo_page_players_online(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np) {
    if (!np || !np->np_players_online_count) return;
    const int count = std::max(0, np->np_players_online_count(np->context));
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColAccent), "PLAYERS ONLINE");
    ImGui::SameLine();
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColDimText), "%d", count);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Players on the lobby server for this game.");
    if (count == 0 || !np->np_player_online_get) {
        lumo_np_dim(theme, "Nobody else is online for this game.");
        return;
    }
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
    if (!ImGui::BeginTable("netplay_online_table", 2, flags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72);
    ImGui::TableHeadersRow();
    // Blocked players are left out before the rows are clipped to the view.
    std::vector<std::pair<int, LumoOnlinePlayer>> rows;
    for (int i = 0; i < count; ++i) {
        LumoOnlinePlayer player{};
        if (!np->np_player_online_get(np->context, i, &player)) continue;
        // The local player's own row is kept without consulting the block list.
        if (player.local || !lumo_moderation_is_blocked(lumo_np_field(player.account_id).c_str()))
            rows.emplace_back(i, player);
    }
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    while (clipper.Step())
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r)
            online_row(m, theme, rows[r].first, rows[r].second);
    ImGui::EndTable();
}

// With two or more queues this only raises automatch_modal_open, and the choice is drawn later by
// automatch_modal. With one queue, none, or no count callback it tries to join at once without a
// dialog.
void lumo_np_automatch_click(const LumoNetplayProvider* np, bool queued, LumoModel* m) {
    if (!np || !m) return;
    if (queued) {
        if (np->np_leave_queue) np->np_leave_queue(np->context);
        return;
    }
    if (np->np_queue_count && np->np_queue_count(np->context) > 1) {
        m->automatch_modal_open = 1;
        return;
    }
    join_queue(m, np, "");
}

void lumo_page_automatch(LumoModel* m, const LumoTheme* theme) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    automatch_modal(m, theme, np);
    match_found(m, theme, np);
}

// The sign-in check comes first and returns, so the once-only setup and the first refresh wait
// until an online player has an account. LAN mode passes straight through.
void lumo_page_lobby_browser(LumoModel* m, const LumoTheme* theme) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    if (m->netplay_mode == 2 && !lumo_np_signed_in(m)) {
        lumo_set_view(m, kLumoViewSignIn);
        return;
    }
    lumo_page_netplay_view_size(m);
    first_browse(m, np);
    prompt_name(m);
    if (!m->lobby_list_requested) lumo_np_refresh(m);
    // Pumping comes before the error text, the launch check, the connection line and the lists, so
    // whatever it changes is seen in this same frame.
    if (np->np_pump) np->np_pump(np->context);
    lumo_np_error_text(m, np);
    if (np->np_launch_pending && np->np_launch_pending(np->context)) lumo_np_launch(m);
    connection_line(m, np);

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const bool players = !lan_mode(m) && np->np_players_online_count && np->np_player_online_get &&
                         avail.x >= kPlayersMinWidth;
    LumoChatView chat{};
    // chat is filled in only when the view function succeeds, so it is used below only under
    // server_chat.
    const bool server_chat = !lan_mode(m) && lumo_np_server_chat_view(np, &chat) && connected(np);
    // Zero means full width, used when the players panel is absent. On a 1200 pixel page with the
    // panel it is 1200 - 300 - 20 = 880.
    const float left_width = players ? avail.x - kPlayersWidth - kPlayersGap : 0.0f;
    float list_height = 0.0f;
    // The list gives up height only when more than 430 pixels are available: with 600 and a gap of
    // 10 it gets 600 - 230 - 10 - 2 = 358, and the chat takes what is left below.
    if (server_chat && avail.y > kChatMinHeight) {
        const float gap = std::max(10.0f, 2.0f * ImGui::GetStyle().ItemInnerSpacing.x);
        list_height = avail.y - kChatHeight - gap - 2.0f;
    }
    // Grouping the list and the chat makes them one item, so SameLine puts the players panel
    // beside both and not just beside the chat.
    ImGui::BeginGroup();
    lobby_list(m, theme, np, ImVec2(left_width, list_height));
    if (server_chat) {
        ImGui::BeginChild("netplay_server_chat", ImVec2(left_width, 0), false);
        const LumoChatPanel panel{"server_chat",
                                  "SERVER CHAT",
                                  "Everyone online for this game sees this \xE2\x80\x94 no "
                                  "history, only what is said while you are here.",
                                  "Message everyone playing this game\xE2\x80\xA6",
                                  "Server chat is not available right now.",
                                  m->server_chat_edit,
                                  sizeof m->server_chat_edit,
                                  &m->server_chat_scroll_mark,
                                  &m->server_chat_refocus};
        lumo_page_chat(m, theme, chat, panel);
        ImGui::EndChild();
    }
    ImGui::EndGroup();
    if (players) {
        ImGui::SameLine(0, kPlayersGap);
        ImGui::BeginChild("netplay_players_online", ImVec2(kPlayersWidth, 0), true);
        lumo_page_players_online(m, theme, np);
        ImGui::EndChild();
    }
    lumo_page_automatch(m, theme);
}
