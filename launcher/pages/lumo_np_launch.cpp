/*
 * Gathers the provider's answers into the room view, and carries a match from the host's start to
 * the exit request that runs it. The snapshot works in a fixed order: seat count and spectator
 * range first, then the members placed by them, then the guests judged from the filled seats. The
 * start sends rollback, delay and prediction before it asks for the match, and a launch already
 * pending is taken in the same call. The model holds the shared state: delay, prediction, the
 * status line and the settled session.
 */
#include "launcher/pages/lumo_np_launch.h"

#include "launcher/lumo_game.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_mod_job.h"
#include "launcher/pages/lumo_np_glue.h"
#include "launcher/pages/lumo_np_mods.h"
#include "mods/snes_mod_runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Appends one entry to a ", "-joined list; once an entry does not fit the list stops.
template <size_t N> void join(char (&list)[N], bool* full, std::string_view entry) {
    // Staying full after the first refusal keeps the list an unbroken prefix; a shorter later
    // entry would otherwise slip in behind a skipped one.
    if (*full) return;
    const size_t used = std::strlen(list);
    const size_t gap = used ? 2 : 0;
    // Reaching N is refused because the terminator needs a byte: in a 160-byte list holding 150,
    // an entry of 7 ends at 159 and fits, one of 8 does not.
    if (used + gap + entry.size() >= N) {
        *full = true;
        return;
    }
    if (gap) std::memcpy(list + used, ", ", 2);
    std::memcpy(list + used + gap, entry.data(), entry.size());
    list[used + gap + entry.size()] = '\0';
}

bool fetch_member(const LumoNetplayProvider* np, int index, LumoNetplayMember* out) {
    *out = LumoNetplayMember{};
    return np->np_member_get(np->context, index, out) != 0;
}

// Zero unless both slots exist, so loops over this count can call fetch_member without checking
// the slot again.
int member_count(const LumoNetplayProvider* np) {
    return np->np_member_count && np->np_member_get ? np->np_member_count(np->context) : 0;
}

int seat_count(LumoModel* m, const LumoNetplayProvider* np) {
    const int answer = np && np->np_seat_count ? np->np_seat_count(np->context) : 0;
    // An answer of 0 or 1 counts as none. The stored value is unclamped, the returned one is not:
    // 12 is remembered as 12 but drawn as 8 seats.
    if (answer > 1) {
        m->room_max_players = answer;
        return std::clamp(answer, 2, kLumoRoomSeats);
    }
    // Without an answer the last remembered count is used, and below 1 the limit for the lobby
    // kind.
    int seats = m->room_max_players;
    if (seats < 1) {
        const int kind = np && np->np_lobby_kind ? np->np_lobby_kind(np->context) : 0;
        seats = lumo_netplay_player_limit(m, kind);
    }
    return std::clamp(seats, 2, kLumoRoomSeats);
}

// Needs spectator_base and spectator_count set beforehand. When two members claim one seat, the
// later one stays.
void place_members(const LumoNetplayProvider* np, LumoLobbyRoomView* v) {
    const int count = member_count(np);
    for (int i = 0; i < count; ++i) {
        LumoNetplayMember member;
        if (!fetch_member(np, i, &member)) continue;
        // A member without a name is stored, but its seat does not count as taken.
        const bool named = !lumo_np_field(member.name).empty();
        if (member.spectator) {
            // With base 8, seat 9 lands in place 1; anything outside the offered places is
            // dropped.
            const int place = member.seat - v->spectator_base;
            if (place < 0 || place >= v->spectator_count) continue;
            v->spectators[place] = member;
            v->spectator_taken[place] = named;
        } else if (member.seat >= 0 && member.seat < kLumoRoomSeats) {
            v->seats[member.seat] = member;
            v->seat_taken[member.seat] = named;
        }
    }
}

void guest_states(const LumoModel* m, LumoLobbyRoomView* v) {
    bool names_full = false, files_full = false;
    for (int s = 0; s < v->seat_count; ++s) {
        const LumoNetplayMember& member = v->seats[s];
        if (!v->seat_taken[s] || member.host) continue;
        const std::string name = lumo_np_field(member.name);
        // Missing mods count only once the guest's mod state is known; until then the ready flag
        // alone decides.
        const bool lacks_mods = member.mods_known && member.mods_missing > 0;
        // The local player is left out here because the snapshot lists their own files in
        // local_needed_names. A guest still lacking mods is reported below instead.
        if (!member.local && member.mods_known && !lacks_mods && member.files_to_select > 0) {
            ++v->needs_files_count;
            const std::string entry =
                name + " (" +
                lumo_np_member_hint_labels(m, member.mod_hint, sizeof member.mod_hint) + ")";
            join(v->needs_files_text, &files_full, entry);
        }
        // A guest lacking mods counts as not ready even with the ready flag set. The counter rises
        // even when the name no longer fits, so it can exceed the names shown.
        if (!member.ready || lacks_mods) {
            ++v->not_ready_count;
            join(v->not_ready_names, &names_full, name);
        }
    }
}

// The highest latency among the other members, 0 without any.
int highest_latency(const LumoNetplayProvider* np) {
    int highest = 0;
    const int count = member_count(np);
    for (int i = 0; i < count; ++i) {
        LumoNetplayMember member;
        if (fetch_member(np, i, &member) && !member.local)
            highest = std::max(highest, member.latency_ms);
    }
    return highest;
}

} // namespace

// The view is zeroed before the model is checked, so a null model gives an empty room. With
// netplay off the provider is treated as missing, and only no_game and seat_count are filled.
void lumo_np_room_snapshot(LumoModel* m, const LumoNetplayProvider* np, LumoLobbyRoomView* out) {
    if (!out) return;
    *out = LumoLobbyRoomView{};
    if (!m) return;
    if (!m->host.netplay_available) np = nullptr;
    out->no_game = !lumo_can_play(m);
    out->seat_count = seat_count(m, np);
    if (!np) return;
    out->is_host = np->np_is_host && np->np_is_host(np->context);
    if (np->np_spectators_on && np->np_spectators_on(np->context)) {
        const int places = np->np_spectator_count ? np->np_spectator_count(np->context) : 0;
        out->spectator_count = std::clamp(places, 0, kLumoRoomSpectators);
        out->spectator_base = np->np_first_spectator_seat ? np->np_first_spectator_seat(np->context, 0) : 0;
        // Seat 0 belongs to a player, so a base below 1 gives no usable range; a count of 0 makes
        // place_members drop the spectators.
        if (out->spectator_base < 1) out->spectator_count = 0;
    }
    place_members(np, out);
    for (int s = 0; s < out->seat_count; ++s)
        out->seated += out->seat_taken[s];
    guest_states(m, out);

    const std::vector<LumoModLobbyEntry> needed = lumo_np_needed_files(m, np);
    out->local_needed_count = static_cast<int32_t>(needed.size());
    bool full = false;
    for (const LumoModLobbyEntry& e : needed)
        join(out->local_needed_names, &full, lumo_np_field(e.resource.label));

    if (out->seat_count >= 4) {
        if (np->np_lobby_kind && np->np_lobby_kind(np->context) == 1)
            out->link_layout = 1;
        else
            out->link_layout = np->np_lobby_kinds && np->np_lobby_kinds(np->context);
    }
}

// Rollback bands exclude their upper edge: 49 ms gives 4, 50 ms gives 5.
int lumo_np_auto_input_delay(int highest_latency_ms, bool rollback) {
    const int r = std::max(highest_latency_ms, 0);
    if (rollback) {
        if (r < 50) return 4;
        if (r < 80) return 5;
        if (r < 120) return 7;
        if (r < 160) return 8;
        if (r < 200) return 9;
        return 10;
    }
    // One frame per started 33 ms, at least one, plus three spare: 0 ms gives 4, 100 ms gives 4 +
    // 3 = 7, and from 529 ms the cap of 20 holds.
    const int frames = std::max((r + 32) / 33, 1);
    return std::min(frames + 3, 20);
}

int lumo_np_auto_prediction(int input_delay) {
    // Delay 0 counts as 2 and gives 6, delay 7 gives 11, and 12 or more stops at 16.
    return std::clamp(std::max(input_delay, 2) + 4, 6, 16);
}

void lumo_np_start_match(LumoModel* m, const LumoNetplayProvider* np) {
    if (!m || !m->host.netplay_available || !np) return;
    if (np->np_set_rollback) np->np_set_rollback(np->context, m->rollback ? 1 : 0);
    const int highest = highest_latency(np);
    // A manual delay is left as the settings field sent it. The automatic one is stored in the
    // model first, because the prediction below is computed from it.
    if (!m->manual_input_delay && np->np_set_input_delay) {
        m->input_delay = lumo_np_auto_input_delay(highest, m->rollback != 0);
        np->np_set_input_delay(np->context, m->input_delay);
    }
    if (m->rollback && !m->manual_input_prediction && np->np_set_prediction) {
        m->input_prediction = lumo_np_auto_prediction(m->input_delay);
        np->np_set_prediction(np->context, m->input_prediction);
    }
    if (np->np_set_files_ready) {
        // A provider that cannot count missing mods is taken to have none missing.
        const bool ready = !np->np_lobby_mods_missing || np->np_lobby_mods_missing(np->context) == 0;
        np->np_set_files_ready(np->context, ready ? 1 : 0);
    }
    if (!np->np_start_match || np->np_start_match(np->context, &m->settings) != 0) {
        lumo_np_set(m->netplay_status,
                    "Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    // Cleared before the launch, since lumo_np_launch may write its own refusal into the same
    // line.
    m->netplay_status[0] = '\0';
    if (np->np_launch_pending && np->np_launch_pending(np->context))
        lumo_np_launch(m);
    else
        lumo_np_set(m->netplay_status, "Starting match\xE2\x80\xA6");
}

void lumo_np_launch(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    if (!np || !np->np_session_get) return;
    LumoNetplaySession session{};
    // An unsettled session is left untouched, so a later call can still take it.
    if (!np->np_session_get(np->context, &session) || session.settled == 0) return;
    const char* noun = m->host.media_noun && m->host.media_noun[0] ? m->host.media_noun : "ROM";
    if (!lumo_can_play(m)) {
        std::fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun);
        std::snprintf(m->netplay_status, sizeof m->netplay_status,
                      "Cannot start: select your %s first.", noun);
        if (np->np_launch_taken) np->np_launch_taken(np->context);
        return;
    }
    const ModProvider* mods = m->host.mods;
    // A provider without this slot has nothing to apply and the launch goes on.
    if (mods && mods->provider_apply_lobby_mods &&
        !mods->provider_apply_lobby_mods(mods->context, lumo_effective_game_path(m))) {
        // Left pending: the next frame offers the same launch again.
        const char* why = mods->provider_error ? mods->provider_error(mods->context) : nullptr;
        lumo_mods_error_text(m);
        lumo_np_set(m->netplay_status,
                    (std::string("Cannot start: ") +
                     (why && why[0] ? m->mods_status
                                    : "this lobby's mods could not be applied on this machine."))
                        .c_str());
        return;
    }
    // The session is in the settings before the provider hears it was taken and before the exit is
    // requested.
    m->settings.netplay_launch = session;
    if (np->np_launch_taken) np->np_launch_taken(np->context);
    m->exit_request = kLumoExitPlay;
}

int32_t lumo_np_psx_link_seat(const LumoModel* m) {
    if (!m || !m->profile || !m->profile->id || std::strcmp(m->profile->id, "psx") != 0)
        return -1;
    // Without a card in the first slot the console is 0; with a card holding data, or one not
    // probed yet, it is 0 as well.
    if (!m->settings.memcard_slot_flag[0]) return 0;
    // A card not written yet, or one probed empty, leaves the card to the other console.
    if (!m->settings.memcard_path[0][0] || m->card_fresh[0] ||
        (m->card_probed[0] && !m->card_has_data[0]))
        return 1;
    return 0;
}
