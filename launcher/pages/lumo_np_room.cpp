/*
 * Draws the lobby room anew each frame from a snapshot of the room, and turns clicks and drags
 * into calls on the netplay provider's optional slots. The page first pumps the provider and
 * reports the local state, then takes the snapshot and hands it to the seat tables, the chat and
 * the dialogs. A dragged row carries its seat number to the row it lands on, where the drop
 * becomes a direct host move, a move of one's own seat or a swap request. Nearly all state lives
 * in the model or the provider; only the swap snooze and the "Later" answer are kept here. A
 * missing slot hides its control, turns it off or falls back to a default, so slots are tested
 * before use.
 */
#include "launcher/pages/lumo_np_room.h"

#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_pickers.h"
#include "launcher/pages/lumo_game_files.h"
#include "launcher/pages/lumo_np_chat.h"
#include "launcher/pages/lumo_np_entry.h"
#include "launcher/pages/lumo_np_glue.h"
#include "launcher/pages/lumo_np_launch.h"
#include "launcher/pages/lumo_np_match_settings.h"
#include "launcher/pages/lumo_np_moderation.h"
#include "launcher/pages/lumo_np_mods.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Drag source and drop target must use the same type string, or ImGui never delivers the seat.
// ImGui accepts at most 32 characters here.
constexpr const char* kPayload = "NETPLAY_MEMBER_SLOT";
// Shared by the table row, the drop area, the drag handle and the vertical centring of the cells,
// so they stay aligned when it changes.
constexpr float kMemberRowHeight = 42.0f;
// Content width from which the chat sits beside the seats instead of below them.
constexpr float kWideRoom = 920.0f;
// How long "Keep my seat" goes on declining further requests.
constexpr double kSnoozeSeconds = 30.0;
constexpr const char* kBootEmoji = "\xF0\x9F\xA5\xBE";
constexpr const char* kDash = "\xE2\x80\x94";
// Starts with a line break because bios_note appends it straight to its own sentence.
constexpr const char* kBiosNote =
    "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
constexpr const char* kForwardingHelp =
    "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, "
    "forward the Port shown above (UDP) from the Public IP Address to this PC's LAN IP "
    "Address.\n2. Remote friends Join Direct with your Public IP and that Port.\n3. Players on "
    "your local network can keep using the LAN IP Address.\n\nRouter menus differ (Port "
    "Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.";

using Clock = std::chrono::steady_clock;
// Swap requests are declined without asking until then.
Clock::time_point g_snooze_until{};
// "Game ROM needed" was put off with "Later".
bool g_game_needed_later = false;

// What the host calls a game file, for use inside sentences and button labels; "ROM" stands in
// when the host gives none or an empty one.
const char* noun(const LumoModel* m) {
    return page_filled(m->host.media_noun) ? m->host.media_noun : "ROM";
}

void warn(const LumoTheme* theme, const char* text) { lumo_np_text(theme, kLumoColWarning, text); }

// Formats into the model's status field, cut to its size; lumo_page_players shows it in the
// warning colour under the heading. The attribute lets the compiler check the arguments against
// the format.
[[gnu::format(printf, 2, 3)]] void status(LumoModel* m, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(m->netplay_status, sizeof m->netplay_status, format, args);
    va_end(args);
}

// A member's name as drawn: cut to its field, emoji in their drawn form.
std::string member_name(const LumoNetplayMember& member) { return lumo_np_field(member.name); }

// A missing profile or a profile without an id counts as not PlayStation, so the memory card and
// BIOS parts stay hidden.
bool is_psx(const LumoModel* m) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
}

// Without the slot, offers count as allowed; only a provider that answers 0 turns them off.
bool card_offers_allowed(const LumoNetplayProvider* np) {
    return !np->np_card_offered || np->np_card_offered(np->context) != 0;
}

// The provider's answer wins when it has the slot; the model's own flag is only the fallback.
bool in_room(const LumoModel* m, const LumoNetplayProvider* np) {
    return np->np_in_lobby ? np->np_in_lobby(np->context) != 0 : m->in_lan_lobby != 0;
}

// The row that holds a taken seat, in any table.
bool find_seat(const LumoSeatContext& c, int seat, int* table, int* row, int row_limit = 8) {
    // Seat numbers run across both tables, so each table subtracts its own first seat. With
    // spectators starting at 8, seat 9 gives row 1 there and is out of range in a two-seat player
    // table.
    for (int t = 0; t < c.table_count; ++t) {
        const LumoSeatTable& st = c.tables[t];
        const int r = seat - st.first_seat;
        const int rows = st.spectators ? kLumoRoomSpectators : kLumoRoomSeats;
        // The range test has to come before the read of taken, since r can be negative or past the
        // end for a seat of the other table. The outputs are written only on a match.
        if (r < 0 || r >= std::min(rows, row_limit) || !st.taken[r]) continue;
        *table = t;
        *row = r;
        return true;
    }
    return false;
}

// Moves the local player: straight onto an empty seat, or by asking the occupant of a taken one.
// Callers must have checked that the dragged row is local, as the provider calls name only the
// target seat. Each provider call returns 0 on success, and a failure ends up in the status line.
void request_move(const LumoSeatContext& c, const LumoSeatTable& to, int to_row,
                  bool involves_spectators, bool from_spectators) {
    LumoModel* m = c.model;
    const LumoNetplayProvider* np = c.provider;
    const int to_seat = to.first_seat + to_row;
    const bool taken = to.taken[to_row] != 0;
    const LumoNetplayMember& occupant = to.members[to_row];
    const bool onto_host = taken && occupant.host;
    // Two drops would leave the host in the spectator table: the host going there itself, and a
    // watching guest swapping with the host. Both are refused unless the provider says the room
    // can run that way, and a provider without the slot counts as a no.
    if (involves_spectators && ((c.local_is_host && to.spectators) ||
                                (!c.local_is_host && from_spectators && onto_host))) {
        if (!np->np_room_can_run ||
            np->np_room_can_run(np->context, to_seat, c.local_is_host) == 0) {
            lumo_np_set(m->netplay_status,
                        "This room cannot run the match with the host in the spectator table.");
            return;
        }
    }
    // Nobody has to agree to an empty seat, so this goes to np_move_self. Row numbers are shown
    // from 1, so a refused move to row 2 of the players reads "P3".
    if (!taken) {
        if (!np->np_move_self || np->np_move_self(np->context, to_seat) != 0)
            status(m, "Could not move to %s%d (seat refused by the host).", to.prefix, to_row + 1);
        return;
    }
    if (!np->np_ask_swap) {
        status(m, "%s%d is taken.", to.prefix, to_row + 1);
        return;
    }
    // Success only means that the question was sent; the answer arrives later through
    // own_swap_state.
    if (np->np_ask_swap(np->context, to_seat) != 0)
        status(m, "Could not ask %s to swap seats.", member_name(occupant).c_str());
}

// The first matching case wins, so the order ranks the states: the host always reads "Host",
// spectators read "Watching" whatever they lack, and a player with both missing mods and no ready
// flag reads "Needs mods". colour receives a theme colour index. status_cell compares these texts
// to pick its tooltip, so a changed wording must be changed there as well.
const char* status_text(const LumoSeatTable& t, const LumoNetplayMember& member, int* colour) {
    *colour = kLumoColText;
    if (member.host) return "Host";
    if (t.spectators) {
        *colour = kLumoColDimText;
        return "Watching";
    }
    *colour = kLumoColWarning;
    // The mod counts mean something only once mods_known is set; until then the member is judged
    // by the ready flag alone.
    if (member.mods_known && member.mods_missing > 0) return "Needs mods";
    if (member.mods_known && member.files_to_select > 0) return "Needs files";
    if (!member.ready) return "Not ready";
    *colour = kLumoColText;
    return "Connected";
}

// Draws the state and, on hover, explains it. States without a text of their own, such as "Host",
// "Connected" and "Needs mods", show the member's BIOS when it is known and no tooltip otherwise.
void status_cell(const LumoSeatContext& c, const LumoSeatTable& t, int row) {
    if (!t.taken[row]) {
        lumo_np_dim(c.theme, "Waiting");
        return;
    }
    const LumoNetplayMember& member = t.members[row];
    int colour = 0;
    const char* text = status_text(t, member, &colour);
    ImGui::TextColored(lumo_ui_colour(c.theme, colour), "%s", text);
    if (!ImGui::IsItemHovered()) return;
    std::string tip;
    if (std::strcmp(text, "Watching") == 0) {
        tip = "Runs the match in sync. Its controllers do not reach the game.";
    } else if (std::strcmp(text, "Needs files") == 0) {
        // The hint is passed with its field size, because the reader stops at that many bytes and
        // so does not depend on a terminator.
        tip = "Has to select: " +
              lumo_np_member_hint_labels(c.model, member.mod_hint, sizeof member.mod_hint);
    } else if (std::strcmp(text, "Not ready") == 0) {
        tip = "Has not selected their copy of the game yet.";
    } else if (member.bios_known) {
        tip = std::string("BIOS: ") + (member.bios_builtin ? "OpenBIOS" : "SCPH-1001") +
              (member.bios_original ? "" : " (no SCPH dump)");
    }
    if (!tip.empty()) ImGui::SetTooltip("%s", tip.c_str());
}

// A dash stands for an empty seat, for the local player and for a negative latency, which means
// there is no measurement; 0 is a real value and is drawn as "0 ms".
void latency_cell(const LumoSeatContext& c, const LumoSeatTable& t, int row) {
    const LumoNetplayMember& member = t.members[row];
    if (!t.taken[row] || member.local || member.latency_ms < 0) {
        lumo_np_dim(c.theme, kDash);
        return;
    }
    ImGui::Text("%d ms", member.latency_ms);
}

// Draws a live button only when the local player hosts, the seat is taken by somebody other than
// the host and the provider can kick. Otherwise it paints a look-alike of the same size whose
// tooltip gives the reason, so the column keeps its shape.
void kick_cell(const LumoSeatContext& c, const LumoSeatTable& t, int row) {
    const LumoNetplayProvider* np = c.provider;
    const bool taken = t.taken[row] != 0;
    const LumoNetplayMember& member = t.members[row];
    char boot[16];
    lumo_ui_emoji_text(kBootEmoji, boot, sizeof boot);
    const ImVec2 size(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight());
    if (c.local_is_host && taken && !member.host && np->np_kick_member) {
        char label[32];
        std::snprintf(label, sizeof label, "%s##kick", boot);
        if (ImGui::Button(label, size)) np->np_kick_member(np->context, t.first_seat + row);
        page_disabled_tip("Kick player");
        return;
    }
    // Ordered from the broadest reason to the narrowest: a guest is told that only the host can
    // kick even on an empty row, and the open seat texts are reached only when nothing else
    // applies.
    const char* why = !c.local_is_host       ? "Only the host can kick"
                      : taken && member.host ? "Cannot kick the host"
                      : !np->np_kick_member  ? "Kick unavailable"
                      : t.spectators         ? "Open seat"
                                             : "Open slot";
    // Taken before the invisible button, which moves the cursor on; the painted box and the
    // centred emoji are both placed from it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##kick_off", size);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y),
                        ImGui::GetColorU32(ImGuiCol_FrameBg), ImGui::GetStyle().FrameRounding);
    const ImVec2 text_size = ImGui::CalcTextSize(boot);
    list->AddText(
        ImVec2(at.x + (size.x - text_size.x) * 0.5f, at.y + (size.y - text_size.y) * 0.5f),
        ImGui::GetColorU32(ImGuiCol_TextDisabled), boot);
    page_disabled_tip(why);
}

// The host may drag any taken row when np_move_member exists; everybody else may drag only their
// own, and only if there is a way to move or to ask. This decides just whether a drag can start;
// lumo_np_member_drop decides what the drop does.
bool row_draggable(const LumoSeatContext& c, const LumoNetplayMember& member) {
    const LumoNetplayProvider* np = c.provider;
    if (c.local_is_host && np->np_move_member) return true;
    return member.local && (np->np_move_self || np->np_ask_swap);
}

// The grip is drawn on empty and fixed rows too, so the column looks even, but only a taken,
// draggable row gets the hand cursor and can start a drag.
void drag_handle(const LumoSeatContext& c, const LumoSeatTable& t, int row) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, kMemberRowHeight));
    // A two-line grip.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 grip = lumo_ui_color_alpha(lumo_ui_colour(c.theme, kLumoColDimText), 0.8f);
    // The lines sit 3 pixels above and below the middle: in a row of 42 they land at 18 and 24.
    for (int line = 0; line < 2; ++line) {
        const float y = at.y + kMemberRowHeight * 0.5f - 3.0f + 6.0f * line;
        list->AddLine(ImVec2(at.x + 8, y), ImVec2(at.x + 20, y), grip, 2.0f);
    }
    if (!t.taken[row] || !row_draggable(c, t.members[row])) return;
    const LumoNetplayMember& member = t.members[row];
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) return;
    // The payload is the seat number in the room, not the row, so the target can find it in either
    // table. A fixed-width type keeps the size check at the drop exact.
    const int32_t seat = t.first_seat + row;
    ImGui::SetDragDropPayload(kPayload, &seat, sizeof seat);
    ImGui::Text("%s%d", t.prefix, row + 1);
    ImGui::SameLine();
    lumo_np_player_text(member_name(member).c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(member.host ? "Host" : t.spectators ? "Watching" : "Connected");
    ImGui::EndDragDropSource();
}

// Flag, name and, for other members, the player menu. The memory card goes beside the name on seat
// 1 (P2) only, since that is the one guest whose card can become slot 2.
void player_cell(const LumoSeatContext& c, const LumoSeatTable& t, int row) {
    if (!t.taken[row]) {
        lumo_np_dim(c.theme, t.spectators ? "Open seat" : "Open slot");
        return;
    }
    const LumoNetplayMember& member = t.members[row];
    lumo_np_country_flag(c.theme, lumo_np_field(member.country).c_str());
    const std::string name = member_name(member);
    lumo_np_player_text(name.c_str());
    if (!member.local) {
        lumo_np_player_menu(c.model, c.theme, lumo_np_field(member.account_id).c_str(),
                            name.c_str(), nullptr);
    }
    const LumoNetplayProvider* np = c.provider;
    // The spectator test is needed along with the seat number, so that the card never shows on a
    // spectator row whatever the spectators' first seat is.
    if (!t.spectators && t.first_seat + row == 1 && np->np_set_card_offer && is_psx(c.model)) {
        ImGui::SameLine(0, 10);
        lumo_page_p2_memcard(c.model, c.theme, np, member, c.local_is_host);
    }
}

// The PlayStation link's card words of a member, at 140, 144 and 148 of the record: its
// launcher can bring a card, it has a slot-1 card, it offers that card.
bool card_word(const LumoNetplayMember& member, int index) {
    // Copied out with memcpy because the provider bytes are raw storage with no promise of int32_t
    // alignment.
    int32_t word = 0;
    std::memcpy(&word, member.provider_bytes + 4 * index, sizeof word);
    return word != 0;
}
bool card_capable(const LumoNetplayMember& m) { return card_word(m, 0); }
bool card_present(const LumoNetplayMember& m) { return card_word(m, 1); }
bool card_offered(const LumoNetplayMember& m) { return card_word(m, 2); }

// Who brings the P2 card, and whether a click on it does anything.
struct CardState {
    bool allowed, can_bring, has_card, in, clickable;
};

// Each flag builds on the one before: a card counts as present only if the launcher can bring one,
// and as in only if it is present, allowed and offered. A stale offer bit of a member without a
// card therefore has no effect.
CardState card_state(const LumoNetplayProvider* np, const LumoNetplayMember& member,
                     bool local_is_host) {
    CardState s{};
    s.allowed = card_offers_allowed(np);
    s.can_bring = card_capable(member);
    s.has_card = s.can_bring && card_present(member);
    s.in = s.has_card && s.allowed && card_offered(member);
    // The owner can toggle their own card even while the host has offers turned off. The host can
    // act on a card that is in, or turn offers back on, but cannot offer a card for somebody else.
    s.clickable = (member.local && s.has_card) || (local_is_host && (s.in || !s.allowed));
    return s;
}

// Follows the flags of card_state from the best case down, so each branch may rely on the earlier
// ones having failed. The last two are reached only when a card is there and allowed but not
// offered.
std::string card_tooltip(const CardState& s, const LumoNetplayMember& member, bool local_is_host) {
    const std::string name = member_name(member);
    char text[512];
    if (s.in) {
        std::snprintf(text, sizeof text,
                      "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 "
                      "for everyone this match. The host's slot-2 card is not used.%s",
                      name.c_str(), s.clickable ? "\nClick to turn it off." : "");
    } else if (!s.allowed || !s.can_bring) {
        // Tested ahead of the host's setting: a launcher that cannot bring a card gains nothing
        // from the host allowing it.
        if (!s.can_bring)
            std::snprintf(text, sizeof text,
                          "%s's launcher cannot bring a memory card (older build).", name.c_str());
        else
            std::snprintf(text, sizeof text,
                          "Guest memory cards are turned off by the host \xE2\x80\x94 the match "
                          "uses the\nhost's slot choices only.%s",
                          local_is_host ? "\nClick to allow P2's card." : "");
    } else if (!s.has_card) {
        if (member.local)
            std::snprintf(text, sizeof text,
                          "No memory card enabled in your slot 1. Enable one on the\ndashboard to "
                          "bring it to the match.");
        else
            std::snprintf(text, sizeof text, "%s has no slot-1 memory card to bring.",
                          name.c_str());
    } else if (member.local) {
        std::snprintf(text, sizeof text,
                      "Your slot-1 memory card can become slot 2 for everyone this match.\nClick "
                      "to bring it.");
    } else {
        std::snprintf(text, sizeof text,
                      "%s has a memory card but has not offered it. Only %s can turn\nthat on.",
                      name.c_str(), name.c_str());
    }
    return text;
}

// The PlayStation BIOS note over the seated players, when the host sits among them.
void bios_note(const LumoModel* m, const LumoTheme* theme, const LumoLobbyRoomView& room) {
    // Stays null when the host is watching or absent, and then no note is drawn.
    const LumoNetplayMember* host = nullptr;
    bool all_original = true;
    for (int s = 0; s < room.seat_count; ++s) {
        if (!room.seat_taken[s]) continue;
        if (room.seats[s].host) host = &room.seats[s];
        // An unknown BIOS counts as not original, so one seated player who has not reported yet is
        // enough for the OpenBIOS wording. Empty seats are skipped and do not count against the
        // room.
        if (!room.seats[s].bios_known || !room.seats[s].bios_original) all_original = false;
    }
    if (!host || !is_psx(m)) return;
    // A host whose BIOS is unknown is treated as using OpenBIOS. That case comes first: with such
    // a host the note names the host's choice even if all the other players have the original.
    // Only a host with the original and a player without it gives the warning colour.
    const bool builtin = !host->bios_known || host->bios_builtin;
    const char* line = builtin ? "Host has selected OpenBIOS for this session."
                       : all_original
                           ? "All users agree on proprietary BIOS SCPH1001.bin for this session."
                           : "1 or more users lacks proprietary BIOS, using OpenBIOS for this "
                             "session instead.";
    const int colour = builtin || all_original ? kLumoColDimText : kLumoColWarning;
    page_wrapped(theme, colour, (std::string(line) + kBiosNote).c_str());
}

// Shows how the local player's own request went. Outcome 1 is still pending, 2 is cleared at once
// without a message because the new seats speak for themselves, and -1 stays until "OK" clears it;
// other values draw nothing.
void own_swap_state(const LumoTheme* theme, const LumoNetplayProvider* np) {
    if (!np->np_swap_outcome) return;
    const int state = np->np_swap_outcome(np->context);
    if (state == 1) {
        lumo_np_dim(theme, "Waiting for the other player to accept the seat swap\xE2\x80\xA6");
    } else if (state == 2) {
        if (np->np_swap_outcome_clear) np->np_swap_outcome_clear(np->context);
    } else if (state == -1) {
        warn(theme, "That player kept their seat.");
        ImGui::SameLine();
        if (ImGui::SmallButton("OK##swapres") && np->np_swap_outcome_clear)
            np->np_swap_outcome_clear(np->context);
    }
}

// Asks the local player about an incoming request. It must run each frame, because during the
// snooze it is also what sends the refusals.
void swap_request(const LumoLobbyRoomView& room, const LumoNetplayProvider* np) {
    const char* popup = "Swap seats?";
    char name[65] = {};
    int seat = -1;
    // The provider gets one byte less than the buffer, and the last byte is set to 0 afterwards,
    // so the name is terminated even if it fills its space.
    const bool waiting =
        np->np_swap_request && np->np_swap_request(np->context, name, sizeof name - 1, &seat) != 0;
    name[sizeof name - 1] = 0;
    // Answered with a no before the dialog is reached, so the asking player gets a reply rather
    // than waiting out the snooze.
    if (waiting && lumo_np_swap_snooze_left() > 0) {
        if (np->np_answer_swap) np->np_answer_swap(np->context, 0);
        return;
    }
    if (!lumo_np_begin_modal(popup, waiting)) return;
    lumo_np_player_text(
        (std::string(name[0] ? name : "Another player") + " wants to swap seats with you.")
            .c_str());
    // The seat stays -1 if the provider does not fill it in, and then no position is named.
    if (seat >= 0) {
        // Seats from spectator_base on belong to watchers. With a base of 8, seat 9 reads "S2",
        // while seat 2 reads "P3". The count is tested first because the base means nothing in a
        // room without spectators.
        const bool watching = room.spectator_count > 0 && seat >= room.spectator_base;
        if (watching)
            ImGui::Text("They are watching from S%d; you would move there and they would take "
                        "your seat.",
                        seat - room.spectator_base + 1);
        else
            ImGui::Text("They are in P%d; you would move there.", seat + 1);
    }
    const auto answer = [&](int swap) {
        if (np->np_answer_swap) np->np_answer_swap(np->context, swap);
        ImGui::CloseCurrentPopup();
    };
    if (ImGui::Button("Swap", ImVec2(120, 0))) answer(1);
    ImGui::SameLine();
    if (ImGui::Button("Keep my seat", ImVec2(140, 0))) {
        // Set only by the button; the refusals sent during the snooze do not extend it.
        g_snooze_until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(kSnoozeSeconds));
        answer(0);
    }
    ImGui::EndPopup();
}

void lobby_settings(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np,
                    bool host) {
    const char* popup = "Lobby Settings";
    // The model flag is the master and the popup follows it: other code opens the dialog just by
    // setting the flag. The IsPopupOpen test keeps it from being opened again each frame.
    if (m->lobby_settings_open && !ImGui::IsPopupOpen(popup)) ImGui::OpenPopup(popup);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(520, 0));
    bool open = true;
    if (!ImGui::BeginPopupModal(popup, &open, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The title bar's close button makes BeginPopupModal return false with open cleared. The
        // flag has to follow, or the next frame would open the dialog again.
        if (!open) m->lobby_settings_open = 0;
        return;
    }
    lumo_page_room_info(m, theme, np);
    ImGui::Dummy(ImVec2(0, 14));
    lumo_page_match_settings(m, theme, np, host);
    if (ImGui::Button("Close", ImVec2(120, 0))) m->lobby_settings_open = 0;
    if (!open) m->lobby_settings_open = 0;
    // Covers every way the flag can have been cleared by now, including by the content drawn
    // above, so the popup does not outlive it.
    if (!m->lobby_settings_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void room_chat(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np) {
    LumoChatView view{};
    if (!lumo_np_room_chat_view(np, &view)) {
        ImGui::TextColored(lumo_ui_colour(theme, kLumoColAccent), "CHAT");
        lumo_np_dim(theme, "This build does not have lobby chat.");
        return;
    }
    // Rebuilt each frame, but it points at the model's edit buffer, scroll mark and focus flag, so
    // a half-typed message survives between frames.
    const LumoChatPanel panel{"lobby_chat",
                              "CHAT",
                              "Say hello \xE2\x80\x94 everyone in the room sees this.",
                              "Message the lobby\xE2\x80\xA6",
                              "Chat is not available in this room.",
                              m->chat_edit,
                              sizeof m->chat_edit,
                              &m->chat_scroll_mark,
                              &m->chat_refocus};
    lumo_page_chat(m, theme, view, panel);
}

// The field needs a writable buffer, so it works on a local copy that is dropped on return;
// nothing typed there can reach the source text. Longer text is cut to the buffer.
void read_only_field(const LumoTheme* theme, const char* label, const char* id, const char* text) {
    ImGui::TextUnformatted(label);
    char shown[256];
    lumo_np_set(shown, text);
    lumo_np_edit_field(id, shown, sizeof shown, theme);
}

// Clears the room's state and returns to the lobby browser. The two dialog flags must go too, or
// the dialogs would open by themselves in the next room, and the "Later" answer is dropped so that
// the next room asks again. The provider is told only if it has the slot.
void leave_lobby(LumoModel* m, const LumoNetplayProvider* np) {
    m->in_lan_lobby = 0;
    m->lobby_settings_open = 0;
    m->lobby_mods_open = 0;
    m->room_max_players = 0;
    g_game_needed_later = false;
    if (np && np->np_leave_lobby) np->np_leave_lobby(np->context);
    lumo_set_view(m, kLumoViewLobbyBrowser);
    m->lobby_list_requested = 0;
}

} // namespace

// The first reason the match cannot start, or null when it can; the PLAY button uses it both as
// its enabled state and as its tooltip. What the local player can fix is named before what others
// still have to do, so somebody without a game is not told to wait for the rest.
const char* lumo_np_play_blocked(const LumoLobbyRoomView& room) {
    if (room.seated < 2) return "Waiting for another player to join";
    if (room.no_game) return "Select your copy of the game first";
    if (room.local_needed_count > 0) return "Select the files this lobby's mods need first";
    if (room.not_ready_count > 0)
        return "Waiting for every player to be ready (their copy of the game, or this lobby's "
               "mods)";
    if (room.needs_files_count > 0)
        return "Waiting for every player to select the files this lobby's mods need";
    return nullptr;
}

namespace {

// Pushes four colours and leaves them on ImGui's stack; the caller must pop exactly four after its
// button.
void red_button_colours() {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
}

} // namespace

// Seconds left, never negative. The steady clock keeps a change of the system time from stretching
// or cutting the snooze.
double lumo_np_swap_snooze_left() {
    const double left = std::chrono::duration<double>(g_snooze_until - Clock::now()).count();
    return left > 0 ? left : 0;
}

// The clock's zero point serves as "no snooze", the same value the variable starts with.
void lumo_np_swap_snooze_clear() { g_snooze_until = Clock::time_point{}; }

// Carries out a drop. The source seat is looked up again in the current tables because the room
// may have changed during the drag; a drop on the same seat or from a seat that is now empty does
// nothing.
void lumo_np_member_drop(const LumoSeatContext& c, int from_seat, int to_table, int to_row) {
    const LumoSeatTable& to = c.tables[to_table];
    int from_table = -1, from_row = -1;
    if (to.first_seat + to_row == from_seat || !find_seat(c, from_seat, &from_table, &from_row))
        return;
    const LumoSeatTable& from = c.tables[from_table];
    const LumoNetplayMember& dragged = from.members[from_row];
    const LumoNetplayProvider* np = c.provider;
    const bool spectators = from.spectators || to.spectators;
    // The host moves others directly, without asking. The host's own row goes this way only when
    // the spectator table is involved and the provider accepts that; otherwise it falls through to
    // request_move like a guest's. Seat 1 dropped on row 2 of the players becomes np_move_member
    // with 1 and 2.
    const bool host_move = c.local_is_host && np->np_move_member &&
                           (!dragged.local || (spectators && np->np_room_can_run &&
                                               np->np_room_can_run(np->context, -1, 1) != 0));
    // A refused host move ends here with a message; it does not turn into a swap request.
    if (host_move) {
        if (np->np_move_member(np->context, from_seat, to.first_seat + to_row) != 0) {
            const std::string name = member_name(dragged);
            status(c.model, "Could not move %s to %s%d.", name.c_str(), to.prefix, to_row + 1);
        }
        return;
    }
    // A guest, or a host without np_move_member, can only act for themselves.
    if (!dragged.local) return;
    request_move(c, to, to_row, spectators, from.spectators);
}

// Draws one row of six cells. It must be called between BeginTable and EndTable of a table with
// the columns set up by lumo_page_seat_table.
void lumo_page_member_row(const LumoSeatContext& c, int table, int row) {
    const LumoSeatTable& t = c.tables[table];
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kMemberRowHeight);
    ImGui::PushID(row);
    ImGui::TableSetColumnIndex(0);
    const ImVec2 top = ImGui::GetCursorPos();
    // An invisible item across the whole row makes every cell a drop target. It allows overlap, so
    // the handle, the card and the kick button drawn on top of it still get the mouse.
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                      ImVec2(0, kMemberRowHeight));
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kPayload)) {
            int32_t seat = -1;
            // The size is checked before the bytes are copied, so a payload of another shape is
            // ignored.
            if (payload->DataSize == sizeof seat) {
                std::memcpy(&seat, payload->Data, sizeof seat);
                lumo_np_member_drop(c, seat, table, row);
            }
        }
        ImGui::EndDragDropTarget();
    }
    // Back to the top of the row, since the drop area moved the cursor down by a full row height.
    ImGui::SetCursorPos(top);
    drag_handle(c, t, row);
    const float text_y = top.y + (kMemberRowHeight - ImGui::GetTextLineHeight()) * 0.5f;
    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorPosY(text_y);
    ImGui::Text("%s%d", t.prefix, row + 1);
    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosY(text_y);
    player_cell(c, t, row);
    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorPosY(text_y);
    status_cell(c, t, row);
    ImGui::TableSetColumnIndex(4);
    ImGui::SetCursorPosY(text_y);
    latency_cell(c, t, row);
    ImGui::TableSetColumnIndex(5);
    ImGui::SetCursorPosY(top.y + (kMemberRowHeight - ImGui::GetFrameHeight()) * 0.5f);
    kick_cell(c, t, row);
    ImGui::PopID();
}

// Draws row_count rows from first_row on, so one table of seats can be split under two headings,
// each with its own id. A null or empty heading is left out, and a count of 0 gives just the
// header row.
void lumo_page_seat_table(const LumoSeatContext& c, int table, const char* id, const char* heading,
                          int first_row, int row_count) {
    const LumoSeatTable& t = c.tables[table];
    if (page_filled(heading)) lumo_np_dim(c.theme, heading);
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingFixedFit;
    if (!ImGui::BeginTable(id, 6, flags)) return;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
    ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40);
    ImGui::TableSetupColumn(t.spectators ? "Spectator" : "Player",
                            ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72);
    ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56);
    ImGui::TableHeadersRow();
    for (int row = first_row; row < first_row + row_count; ++row)
        lumo_page_member_row(c, table, row);
    ImGui::EndTable();
}

// Draws the status line, the seat tables and the notes below them. The tables only point into the
// room snapshot, so nothing built here may be kept past the call.
void lumo_page_players(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np,
                       const LumoLobbyRoomView& room) {
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColAccent), "PLAYERS");
    ImGui::SameLine(0, 0);
    char seated[48];
    std::snprintf(seated, sizeof seated, "  %d / %d seated", room.seated, room.seat_count);
    lumo_np_dim(theme, seated);
    if (m->netplay_status[0]) warn(theme, m->netplay_status);

    const LumoSeatTable tables[2] = {
        {room.seats, room.seat_taken, 0, false, "P"},
        {room.spectators, room.spectator_taken, room.spectator_base, true, "S"},
    };
    // Without spectators only the first table is announced, so find_seat never looks at the
    // second.
    const LumoSeatContext c{
        m, theme, np, tables, room.spectator_count > 0 ? 2 : 1, room.is_host != 0};
    if (room.link_layout) {
        ImGui::TextUnformatted("PSX-Link lobby");
        ImGui::SameLine(0, 0);
        lumo_np_dim(theme, " \xE2\x80\x94 two linked consoles, 2 players each");
        lumo_page_seat_table(c, 0, "lobby_players_a", "Console A \xE2\x80\x94 Players 1 & 2", 0, 2);
        // Console B shows rows 2 and 3 of the same player table. With four seats that is 4 - 2 = 2
        // rows, and with three it is one; more than four are capped.
        lumo_page_seat_table(c, 0, "lobby_players_b", "Console B \xE2\x80\x94 Players 3 & 4", 2,
                             std::min(room.seat_count, 4) - 2);
        if (!room.seat_taken[2] && !room.seat_taken[3])
            lumo_np_dim(theme, "Console B is empty \xE2\x80\x94 the match will start as a standard "
                               "2-player race.");
    } else {
        lumo_page_seat_table(c, 0, "lobby_players", room.spectator_count > 0 ? "Players" : nullptr,
                             0, room.seat_count);
    }
    // Repeats in plain text what the card beside P2's name shows, for spectators and players
    // alike. The seat count is tested first because seat 1 exists only in rooms of two or more.
    if (is_psx(m) && room.seat_count >= 2 && room.seat_taken[1] && card_offered(room.seats[1]) &&
        card_present(room.seats[1]) && card_offers_allowed(np)) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone "
                      "this match.",
                      member_name(room.seats[1]).c_str());
        page_wrapped(theme, kLumoColText, line);
    }
    if (room.spectator_count > 0) {
        lumo_page_seat_table(c, 1, "lobby_spectators", "Spectators", 0, room.spectator_count);
        bool host_watching = false;
        for (int s = 0; s < room.spectator_count; ++s)
            if (room.spectator_taken[s] && room.spectators[s].host) host_watching = true;
        if (host_watching)
            page_wrapped(theme, kLumoColDimText,
                         room.is_host ? "You are hosting from the spectator table: you keep "
                                        "save states and the host controls; your controller is "
                                        "not in the game."
                                      : "The host is spectating and still runs the match.");
    }
    bios_note(m, theme, room);
    own_swap_state(theme, np);
    const double snooze = lumo_np_swap_snooze_left();
    if (snooze > 0) {
        char line[80];
        // The fraction is dropped and 1 added, so 29.4 seconds left reads 30 and the last moment
        // reads 1, never 0.
        std::snprintf(line, sizeof line, "Declining seat requests for another %d s.",
                      static_cast<int>(snooze) + 1);
        lumo_np_dim(theme, line);
    }
    // The dragging hint goes only to a host whose provider can act on members.
    if (room.is_host && (np->np_move_member || np->np_kick_member))
        lumo_np_dim(theme,
                    room.spectator_count > 0
                        ? "Drag a row to move a player; drag between the tables to move somebody "
                          "in or out of play."
                        : "Drag a row to move a player to another seat.");
}

// Draws the P2 card and handles its click: the owner toggles the offer, the host toggles whether
// it is accepted. The state is read before the click, so the picture changes once the provider
// reports the new state.
void lumo_page_p2_memcard(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np,
                          const LumoNetplayMember& member, bool local_is_host) {
    const CardState s = card_state(np, member, local_is_host);
    const float height = ImGui::GetTextLineHeight() + 4.0f;
    const float width = 26.0f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("##p2_memcard", ImVec2(width, height)) && s.clickable) {
        // The owner's branch comes first, so a host sitting on seat 1 changes their own offer, not
        // the room's setting.
        if (member.local) {
            if (np->np_set_card_offer)
                np->np_set_card_offer(np->context, lumo_np_psx_link_seat(m) > 0,
                                      card_offered(member) ? 0 : 1);
        } else if (local_is_host && np->np_set_card_accepted) {
            // A card that is in gets turned off. The host's only other clickable case is offers
            // being off, and then the same click allows them.
            np->np_set_card_accepted(np->context, s.in ? 0 : 1);
        }
    }
    if (s.clickable && ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // A small card: a rounded outline with a notch, filled while it is in.
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The card is centred in the 26 wide hit area: at a height of 20 it is 14 wide, with 6 free on
    // either side.
    const float card_w = height * 0.7f;
    const ImVec2 min(at.x + (width - card_w) * 0.5f, at.y);
    const ImVec2 max(min.x + card_w, at.y + height);
    const float rounding = height * 0.18f;
    const ImU32 accent = ImGui::ColorConvertFloat4ToU32(lumo_ui_colour(theme, kLumoColAccent));
    const ImU32 line = ImGui::ColorConvertFloat4ToU32(
        lumo_ui_colour(theme, s.in ? kLumoColAccent : kLumoColDimText));
    if (s.in) list->AddRectFilled(min, max, accent, rounding);
    list->AddRect(min, max, line, rounding, 0, 1.5f);
    const float notch = card_w * 0.3f;
    list->AddRectFilled(ImVec2(max.x - notch, min.y), ImVec2(max.x, min.y + notch),
                        ImGui::GetColorU32(ImGuiCol_WindowBg));
    // Still refers to the invisible button, because the draw list calls above add no item. A new
    // widget placed between them would take the tooltip over.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", card_tooltip(s, member, local_is_host).c_str());
}

// Opens the file picker with the patterns for this game; both the "Game ROM needed" dialog and the
// room's select button come through here.
void lumo_np_game_pick_request(LumoModel* m) {
    char title[96];
    std::snprintf(title, sizeof title, "Select %s", noun(m));
    const PageGamePatterns p = page_game_patterns(m);
    lumo_pick_game_file(m, title, p.patterns, p.count, p.description, false);
}

void lumo_page_game_needed(LumoModel* m, const LumoTheme* theme, const LumoLobbyRoomView& room) {
    const char* popup = "Game ROM needed";
    // Having a game forgets the "Later" answer, so the dialog returns if the game becomes unusable
    // again in the same room.
    if (!room.no_game) g_game_needed_later = false;
    // Held back while the built-in picker is open, so the dialog does not come up over the file
    // list the player is choosing from.
    const bool wanted = room.no_game && !g_game_needed_later && !lumo_picker_builtin().open;
    if (!lumo_np_begin_modal(popup, wanted)) return;
    const char* title = page_filled(m->host.title) ? m->host.title : "this game";
    char text[512];
    std::snprintf(text, sizeof text,
                  "Every player runs the match from their own copy of %s. Select your %s so the "
                  "match can start.",
                  title, noun(m));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f);
    ImGui::TextUnformatted(text);
    // A file was chosen but the room still counts the player as having no game, so the dialog
    // names the file it did not accept.
    if (m->game_selected && m->game_file_name[0]) {
        std::snprintf(text, sizeof text, "%s is not a recognized copy of %s.", m->game_file_name,
                      title);
        warn(theme, text);
    }
    ImGui::PopTextWrapPos();
    char select[64];
    std::snprintf(select, sizeof select, "Select %s\xE2\x80\xA6", noun(m));
    if (ImGui::Button(select, ImVec2(180, 0))) {
        // The dialog closes before the picker is requested, so the two are not stacked.
        ImGui::CloseCurrentPopup();
        lumo_np_game_pick_request(m);
    }
    ImGui::SameLine();
    if (ImGui::Button("Later", ImVec2(120, 0))) {
        g_game_needed_later = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Outside a LAN lobby it shows the lobby server and, when known, the match relay; inside one it
// shows what friends need to join directly. Without a provider only the heading appears.
void lumo_page_room_info(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np) {
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColAccent), "ROOM");
    if (!np) return;
    void* ctx = np->context;
    if (!m->in_lan_lobby) {
        // The provider's text comes first, then the model's address, then a plain placeholder, so
        // the field is never blank.
        std::string url = lumo_np_slot_text(np->np_server_text, np, sizeof m->lobby_url);
        if (url.empty()) url = m->lobby_url[0] ? m->lobby_url : "lobby server";
        read_only_field(theme, "Lobby Server", "##lobby_server", url.c_str());
        char relay[200] = {};
        if (np->np_relay_text && np->np_relay_text(ctx, relay, sizeof relay - 1) && relay[0]) {
            relay[sizeof relay - 1] = 0;
            lumo_np_set(m->match_relay_text, relay);
            ImGui::TextUnformatted("Match Relay");
            ImGui::SameLine();
            ImGui::TextUnformatted(m->match_relay_text);
        }
        return;
    }
    char ip[96];
    lumo_np_set(ip, m->lan_lobby_address);
    // Splits at the last colon: "host:7001" gives "host" and "7001". Without a colon, or with
    // nothing after it, the port shown stays 7777.
    char* colon = std::strrchr(ip, ':');
    const char* port = "7777";
    if (colon) {
        *colon = 0;
        if (colon[1]) port = colon + 1;
    }
    // The flag is set before asking, so the provider is asked once and not on each frame. A failed
    // answer is stored as "Unavailable" and stays until the flag is cleared.
    if (!m->public_ip_asked) {
        m->public_ip_asked = 1;
        char answer[64] = {};
        if (np->np_public_address && np->np_public_address(ctx, answer, sizeof answer - 1) &&
            answer[0]) {
            answer[sizeof answer - 1] = 0;
            lumo_np_set(m->public_ip, answer);
        } else {
            lumo_np_set(m->public_ip, "Unavailable");
        }
    }
    read_only_field(theme, "LAN IP Address", "##lobby_ip", ip);
    read_only_field(theme, "Port", "##lobby_port", port);
    read_only_field(theme, "Public IP Address", "##lobby_public_ip", m->public_ip);
    ImGui::SameLine();
    ImGui::SmallButton("?");
    if (ImGui::IsItemHovered()) lumo_ui_wrapped_tooltip(kForwardingHelp, 420.0f);
}

// Draws the bar of room buttons at a given screen position. It takes its own snapshot, as it is
// drawn apart from the room page.
void lumo_page_lobby_actions(LumoModel* m, const LumoTheme* theme, float x, float y, float height,
                             float width) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    LumoLobbyRoomView room{};
    lumo_np_room_snapshot(m, np, &room);
    const bool host = room.is_host != 0;
    const float button_y = y + (height - ImGui::GetFrameHeight()) * 0.5f;
    ImGui::SetCursorScreenPos(ImVec2(x, button_y));
    red_button_colours();
    const bool leave = ImGui::Button("Leave Lobby", ImVec2(150, 0));
    ImGui::PopStyleColor(4);
    // Returns at once, because the snapshot taken above describes a room that has just been left.
    if (leave) {
        leave_lobby(m, np);
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(x + 160, button_y));
    if (ImGui::Button(host ? "Settings" : "Room Info", ImVec2(130, 0))) {
        // The match settings are read again on opening, so the dialog does not start from values
        // of an earlier visit.
        m->lobby_settings_open = 1;
        lumo_np_match_settings_reread();
    }
    page_disabled_tip(host ? "Room address, match settings, and the mod plan"
                           : "Room address and the settings the host chose");
    if (m->host.mods) {
        ImGui::SetCursorScreenPos(ImVec2(x + 300, button_y));
        if (ImGui::Button(host ? "Mods" : "View Mods", ImVec2(130, 0))) m->lobby_mods_open = 1;
        page_disabled_tip(host ? "Pick the mods everyone in this lobby will run"
                               : "See the mods the host has enabled for this lobby");
    }
    // The card is 200 wide and ends 10 short of the right edge: 210 in all. The buttons on the
    // left start at 0, 160 and 300, each 10 after the one before.
    const float right = x + width - 210.0f;
    const ImVec2 card(200.0f, height);
    ImGui::SetCursorScreenPos(ImVec2(right, y));
    // One of three: the host gets PLAY, a guest without a game gets the file picker, and a guest
    // who has one just waits.
    if (host) {
        const char* blocked = lumo_np_play_blocked(room);
        if (lumo_ui_card_button("##lobby_play", "PLAY", card, blocked == nullptr, true))
            lumo_np_start_match(m, np);
        if (blocked) page_disabled_tip(blocked);
    } else if (room.no_game) {
        char label[64];
        std::snprintf(label, sizeof label, "Select %s\xE2\x80\xA6", noun(m));
        if (lumo_ui_card_button("##lobby_select_rom", label, card, true, false))
            lumo_np_game_pick_request(m);
        page_disabled_tip("The match cannot start until you select your copy of the game.");
    } else {
        const char* text = "Waiting for the host to start\xE2\x80\xA6";
        ImGui::SetCursorScreenPos(ImVec2(right, y + (height - ImGui::GetTextLineHeight()) * 0.5f));
        lumo_np_dim(theme, text);
    }
}

// The page's frame. The order counts: the provider is pumped first, local state is reported next,
// and the room is read only after that, so the page draws the newest state.
void lumo_page_lobby_room(LumoModel* m, const LumoTheme* theme) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np) return;
    void* ctx = np->context;
    lumo_page_netplay_view_size(m);
    if (np->np_pump) np->np_pump(ctx);
    lumo_np_error_text(m, np);
    const int link_seat = lumo_np_psx_link_seat(m);
    // Passes -1 where a click on the card passes 0 or 1, so this regular call carries no new
    // choice by the player. A negative link seat skips it.
    if (np->np_set_card_offer && link_seat >= 0) np->np_set_card_offer(ctx, link_seat, -1);
    // Reported on each frame, so choosing or losing the game reaches the room without a separate
    // event.
    if (np->np_set_local_ready) np->np_set_local_ready(ctx, lumo_can_play(m) ? 1 : 0);
    // Comes before the room check, so a pending launch is acted on even if the lobby is already
    // closing.
    if (np->np_launch_pending && np->np_launch_pending(ctx)) lumo_np_launch(m);
    // The room can end from the provider's side; no snapshot is taken then, and a short note fills
    // the page.
    if (!in_room(m, np)) {
        lumo_np_dim(theme, "Leaving lobby\xE2\x80\xA6");
        return;
    }
    LumoLobbyRoomView room{};
    lumo_np_room_snapshot(m, np, &room);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const bool wide = avail.x >= kWideRoom;
    // Side by side, the 400 kept back is the 380 of the chat and the 20 between them, so at 920
    // the seats get 520. Stacked, 332 is kept back for the chat's 320 and a gap of 12, and the
    // seats never get less than 120.
    ImGui::BeginChild("lobby_seats", ImVec2(wide ? avail.x - 400.0f : 0.0f,
                                            wide ? 0.0f : std::max(120.0f, avail.y - 332.0f)));
    lumo_page_players(m, theme, np, room);
    ImGui::EndChild();
    if (wide)
        ImGui::SameLine(0, 20);
    else
        ImGui::Dummy(ImVec2(0, 12 - ImGui::GetStyle().ItemSpacing.y));
    ImGui::BeginChild("lobby_side", ImVec2(wide ? 380.0f : 0.0f, wide ? 0.0f : 320.0f));
    room_chat(m, theme, np);
    ImGui::EndChild();

    // The dialogs come after both child areas, at the level of the page itself, so their popup ids
    // do not depend on a child window.
    lobby_settings(m, theme, np, room.is_host != 0);
    swap_request(room, np);
    lumo_page_game_needed(m, theme, room);
    lumo_page_lobby_mods(m, theme, np, room.is_host != 0);
    // Waits for the mod picker to close and for the game to be chosen, so the player meets one
    // demand at a time.
    if (!m->lobby_mods_open && !room.no_game)
        lumo_page_mod_files_needed(m, theme, np, room.is_host != 0);
}
