/*
 * Fills a LumoNetplayProvider table with small lambdas that work on one FakeOnlineProvider, so
 * code that calls the table meets a scripted online service without a network. The table's context
 * carries the object's address, and the constructor has one function per area fill in its slots.
 * Getters answer from fields the test sets, while actions record what they were asked and return a
 * scripted result. A test therefore sets fields, lets the launcher run and reads the records
 * afterwards. Below the slots are builders for the list records and a text buffer that ends
 * against an unreadable page.
 */
#include "launcher/fake_online_provider.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
// Turns the context back into the object and counts the call. Each slot goes through here once per
// call, so a lambda that needs several fields keeps the reference; calling self twice would count
// one slot call as two.
FakeOnlineProvider& self(void* ctx) {
    FakeOnlineProvider& fake = *static_cast<FakeOnlineProvider*>(ctx);
    ++fake.calls;
    return fake;
}

// Takes the size from the array itself, so a char[8] given ten characters keeps seven and a
// terminator. Null becomes an empty text.
template <size_t N> void put(char (&to)[N], const char* from) {
    std::snprintf(to, N, "%s", from ? from : "");
}

// For buffers the caller passes with an int size. The size is tested before the cast because a
// negative int would turn into a huge size_t.
void put(char* to, int size, const std::string& from) {
    if (to && size > 0) std::snprintf(to, static_cast<size_t>(size), "%s", from.c_str());
}

// A std::string must not be built from a null pointer, so null becomes empty; in the records the
// two look the same.
std::string text(const char* from) { return from ? from : ""; }

// A text slot's answer: the field, or the runaway text while one is set.
const char* answer(void* ctx, std::string FakeOnlineProvider::*field) {
    // Only slots that answer through here show the runaway text; np_signed_in_handle and
    // np_sign_in_error return their own fields regardless. The pointer leads into the fake's own
    // string, so it holds only until that field changes.
    const FakeOnlineProvider& fake = self(ctx);
    return fake.runaway ? fake.runaway : (fake.*field).c_str();
}

// Bounds-checked copy behind the list getters. With three records, indices 0 to 2 return 1, while
// -1 and 3 return 0 and leave out as it was.
template <typename Record> int get(const std::vector<Record>& list, int index, Record* out) {
    if (!out || index < 0 || index >= static_cast<int>(list.size())) return 0;
    *out = list[static_cast<size_t>(index)];
    return 1;
}

// Matches the whole name, case included. A null name is compared as an empty one.
bool listed(const std::vector<std::string>& list, const char* name) {
    for (const std::string& entry : list)
        if (entry == text(name)) return true;
    return false;
}

// The lobby server side.
void server_slots(LumoNetplayProvider& t) {
    // The lambdas capture nothing and reach their state through ctx, so one set of functions
    // serves any number of fakes.
    t.np_server_text = [](void* ctx) { return answer(ctx, &FakeOnlineProvider::server_text); };
    t.np_set_server_text = [](void* ctx, const char* url) { self(ctx).server_text = text(url); };
    t.np_connect = [](void* ctx) {
        FakeOnlineProvider& fake = self(ctx);
        ++fake.connects;
        // Without connect_completes the fake stays at connecting: no slot moves it on to
        // connected, so the test sets that field when the connection should come up.
        if (fake.connect_completes)
            fake.connected = 1;
        else
            fake.connecting = 1;
    };
    t.np_connected = [](void* ctx) { return self(ctx).connected; };
    // Pumping is only counted; it advances no state, so nothing changes between frames unless the
    // test changes it.
    t.np_pump = [](void* ctx) { ++self(ctx).pumps; };
    t.np_set_player_name = [](void* ctx, const char* name) {
        FakeOnlineProvider& fake = self(ctx);
        fake.player_name = text(name);
        // The counter shows a repeated call with the same name, which the stored name alone would
        // hide.
        ++fake.player_names_set;
    };
    t.np_default_player_name = [](void* ctx) { return self(ctx).default_name; };
    // Only the request is counted; the lobby list stays what the test put there.
    t.np_refresh_lobbies = [](void* ctx) { ++self(ctx).lobby_requests; };
    t.np_lobby_count = [](void* ctx) { return static_cast<int>(self(ctx).lobbies.size()); };
    t.np_lobby_get = [](void* ctx, int index, LumoLobbyEntry* out) {
        return get(self(ctx).lobbies, index, out);
    };
    t.np_local_address = [](void* ctx, char* out, int size) {
        FakeOnlineProvider& fake = self(ctx);
        // Written even when the address is empty, so on a return of 0 the caller's buffer holds an
        // empty text and not its old contents.
        put(out, size, fake.local_address);
        return fake.local_address.empty() ? 0 : 1;
    };
    t.np_public_address = [](void* ctx, char* out, int size) {
        FakeOnlineProvider& fake = self(ctx);
        put(out, size, fake.public_address);
        return fake.public_address.empty() ? 0 : 1;
    };
    t.np_lan_interface_get = [](void* ctx, int index, LumoLanInterface* out) {
        return get(self(ctx).lan_interfaces, index, out);
    };
    t.np_last_error = [](void* ctx) {
        FakeOnlineProvider& fake = self(ctx);
        // Two ways of having no error can be scripted: a null pointer through error_null, or an
        // empty code.
        return fake.error_null ? nullptr : fake.error_code.c_str();
    };
    t.np_clear_error = [](void* ctx) {
        FakeOnlineProvider& fake = self(ctx);
        fake.error_code.clear();
        ++fake.errors_cleared;
    };
    t.np_connecting = [](void* ctx) { return self(ctx).connecting; };
    // The mode lands in lobby_source, which is the field a test has to read.
    t.np_set_mode = [](void* ctx, int mode) { self(ctx).lobby_source = mode; };
    t.np_browser_flag_a = [](void* ctx, int on) { self(ctx).browser_flag_a = on; };
    t.np_browser_flag_b = [](void* ctx, int on) { self(ctx).browser_flag_b = on; };
}

// Rooms: making, joining, members and seats.
void room_slots(LumoNetplayProvider& t) {
    t.np_host_lobby = [](void* ctx, const char* name, const char* address, const char* password,
                         LumoSettings*, int lan, int max_players) {
        FakeOnlineProvider& fake = self(ctx);
        // Recorded before the result is looked at, so refused attempts are in the list too. The
        // settings argument is not recorded.
        fake.hosted.push_back({text(name), text(address), text(password), lan, max_players});
        // A result of 0 is success and puts the player in the room as its host; another value
        // leaves the room state alone.
        if (fake.host_result == 0) fake.in_lobby = fake.is_host = 1;
        return fake.host_result;
    };
    t.np_join = [](void* ctx, const char* target, const char* password, const char* local) {
        FakeOnlineProvider& fake = self(ctx);
        // The target is an entry whose id begins it; the id field ends by 40 bytes.
        fake.joins.push_back({target ? std::string(target, strnlen(target, 40)) : "",
                              text(password), text(local)});
        // Joining sets in_lobby but does not touch is_host, and the member list stays as the test
        // wrote it.
        if (fake.join_result == 0) fake.in_lobby = 1;
        return fake.join_result;
    };
    t.np_leave_lobby = [](void* ctx) {
        FakeOnlineProvider& fake = self(ctx);
        ++fake.leaves;
        // Only the two flags fall back; members and room chat keep their entries after leaving.
        fake.in_lobby = fake.is_host = 0;
    };
    t.np_in_lobby = [](void* ctx) { return self(ctx).in_lobby; };
    t.np_is_host = [](void* ctx) { return self(ctx).is_host; };
    t.np_member_count = [](void* ctx) { return static_cast<int>(self(ctx).members.size()); };
    // The index is a position in the list, not a seat; the seat number travels inside the record.
    t.np_member_get = [](void* ctx, int index, LumoNetplayMember* out) {
        return get(self(ctx).members, index, out);
    };
    // The pair is noted but members keep their seats even when the result is 0, so a test that
    // wants to see the move edits members itself.
    t.np_move_member = [](void* ctx, int from, int to) {
        FakeOnlineProvider& fake = self(ctx);
        fake.moves.emplace_back(from, to);
        return fake.move_result;
    };
    // The kicked seat is noted and its member stays listed.
    t.np_kick_member = [](void* ctx, int seat) { self(ctx).kicked.push_back(seat); };
    t.np_seat_count = [](void* ctx) { return self(ctx).seat_count; };
    t.np_lobby_kinds = [](void* ctx) { return self(ctx).lobby_kinds; };
    t.np_lobby_kind = [](void* ctx) { return self(ctx).lobby_kind; };
    t.np_set_lobby_kind = [](void* ctx, int kind) { self(ctx).lobby_kind = kind; };
    t.np_move_self = [](void* ctx, int seat) {
        FakeOnlineProvider& fake = self(ctx);
        fake.seats_asked.push_back(seat);
        return fake.move_self_result;
    };
    t.np_ask_swap = [](void* ctx, int seat) {
        FakeOnlineProvider& fake = self(ctx);
        fake.swaps_asked.push_back(seat);
        // Only an accepted request, result 0, sets the outcome to 1; a refused one leaves the
        // earlier outcome standing.
        if (fake.ask_swap_result == 0) fake.swap_outcome = 1;
        return fake.ask_swap_result;
    };
    t.np_swap_request = [](void* ctx, char* name, int size, int* seat) {
        FakeOnlineProvider& fake = self(ctx);
        // An empty swap_name means that nobody is asking, and then neither name nor seat is
        // written.
        if (fake.swap_name.empty()) return 0;
        put(name, size, fake.swap_name);
        if (seat) *seat = fake.swap_seat;
        return 1;
    };
    t.np_answer_swap = [](void* ctx, int swap) {
        FakeOnlineProvider& fake = self(ctx);
        fake.swap_answer = swap;
        // Clearing the name ends the request, so the next np_swap_request returns 0. The seat
        // keeps its old value.
        fake.swap_name.clear();
    };
    t.np_swap_outcome = [](void* ctx) { return self(ctx).swap_outcome; };
    t.np_swap_outcome_clear = [](void* ctx) {
        FakeOnlineProvider& fake = self(ctx);
        fake.swap_outcome = 0;
        ++fake.swap_outcomes_cleared;
    };
    t.np_spectators_allowed = [](void* ctx) { return self(ctx).spectators_allowed; };
    t.np_set_spectators_allowed = [](void* ctx, int on) { self(ctx).spectators_allowed = on; };
    t.np_spectators_on = [](void* ctx) { return self(ctx).spectators_on; };
    t.np_spectator_count = [](void* ctx) { return self(ctx).spectator_count; };
    // The int argument is ignored: the scripted seat is returned whatever number is passed.
    t.np_first_spectator_seat = [](void* ctx, int) { return self(ctx).first_spectator_seat; };
    // Keeps the latest offer only. It does not feed np_card_offered, which reads a separate field
    // set by the test.
    t.np_set_card_offer = [](void* ctx, int seat, int offer) {
        FakeOnlineProvider& fake = self(ctx);
        fake.card_offer_seat = seat;
        fake.card_offer = offer;
    };
    t.np_card_offered = [](void* ctx) { return self(ctx).card_offered; };
    t.np_set_card_accepted = [](void* ctx, int on) { self(ctx).card_accepted = on; };
    t.np_room_can_run = [](void* ctx, int, int) { return self(ctx).room_can_run; };
}

// The match: settings, start and the hand-off of a settled session.
void match_slots(LumoNetplayProvider& t) {
    t.np_set_files_ready = [](void* ctx, int ready) { self(ctx).files_ready = ready; };
    t.np_start_match = [](void* ctx, LumoSettings*) {
        FakeOnlineProvider& fake = self(ctx);
        // Starting is counted but does not raise launch_pending; the test raises it when the
        // launch should follow.
        ++fake.starts;
        return fake.start_result;
    };
    t.np_launch_pending = [](void* ctx) { return self(ctx).launch_pending; };
    t.np_launch_taken = [](void* ctx) {
        FakeOnlineProvider& fake = self(ctx);
        ++fake.launches_taken;
        // Lowering the flag keeps the same launch from being seen as pending again, and the
        // counter shows how often it was taken.
        fake.launch_pending = 0;
    };
    t.np_session_get = [](void* ctx, LumoNetplaySession* out) {
        FakeOnlineProvider& fake = self(ctx);
        // A session_result of 0 means no session and leaves out alone; a nonzero one is returned
        // unchanged, so a test can script values other than 1.
        if (!out || !fake.session_result) return 0;
        *out = fake.session;
        return fake.session_result;
    };
    t.np_input_delay = [](void* ctx) { return self(ctx).input_delay; };
    // Stored without a range check, as are the rollback and prediction settings below, so a getter
    // returns exactly what the launcher set.
    t.np_set_input_delay = [](void* ctx, int frames) { self(ctx).input_delay = frames; };
    t.np_match_flag_a = [](void* ctx) { return self(ctx).match_flag_a; };
    t.np_match_flag_b = [](void* ctx) { return self(ctx).match_flag_b; };
    t.np_rollback = [](void* ctx) { return self(ctx).rollback; };
    t.np_set_rollback = [](void* ctx, int on) { self(ctx).rollback = on; };
    t.np_prediction = [](void* ctx) { return self(ctx).prediction; };
    t.np_set_prediction = [](void* ctx, int frames) { self(ctx).prediction = frames; };
    t.np_multitap_analog = [](void* ctx) { return self(ctx).multitap_analog; };
    t.np_set_multitap_analog = [](void* ctx, int on) { self(ctx).multitap_analog = on; };
    t.np_player_count = [](void* ctx, int, int kind) {
        FakeOnlineProvider& fake = self(ctx);
        // The answer does not depend on the kind; it is kept so that a test can see which kind was
        // asked about.
        fake.asked_kind = kind;
        return fake.player_count;
    };
    t.np_rollback_for_players = [](void* ctx, int players) {
        FakeOnlineProvider& fake = self(ctx);
        fake.asked_players = players;
        return fake.rollback_for_players;
    };
    t.np_accept_launch_record = [](void* ctx, const char* record, char* reason, int size) {
        FakeOnlineProvider& fake = self(ctx);
        fake.last_launch_record = text(record);
        // Here 0 means no objection, and 1 means refused with the reason filled in. The record was
        // stored just before, so a refused one can be inspected as well.
        if (fake.launch_refusal.empty()) return 0;
        put(reason, size, fake.launch_refusal);
        return 1;
    };
    t.np_relay_text = [](void* ctx, char* out, int size) {
        FakeOnlineProvider& fake = self(ctx);
        put(out, size, fake.relay_text);
        return fake.relay_text.empty() ? 0 : 1;
    };
    t.np_set_local_ready = [](void* ctx, int ready) { self(ctx).local_ready = ready; };
    t.np_guest_lacks_connection = [](void* ctx) { return self(ctx).guest_lacks_connection; };
}

// A transfer that arrives whole is checked against the host's announced hash first.
void finish_transfer(FakeOnlineProvider& fake, size_t index) {
    // An index beyond either list reads as an empty hash. With neither hash listed the two are
    // equal and the transfer passes; with only an announced one it fails.
    const std::string announced = index < fake.announced_hash.size() ? fake.announced_hash[index] : "";
    const std::string received = index < fake.received_hash.size() ? fake.received_hash[index] : "";
    // The states grow on demand and gaps get -1, the value np_lobby_mod_state also gives for an
    // unknown index. Finishing index 2 first makes the list -1, -1 and then the new state.
    if (fake.plan_state.size() <= index) fake.plan_state.resize(index + 1, -1);
    if (announced != received) {
        fake.transfer_error = "the package does not match the hash its host announced";
        fake.plan_state[index] = -2;
        fake.transfer_progress = -1;
        return;
    }
    // Success does not clear transfer_error. If the first of two packages fails and the second
    // arrives, progress ends at 50 while the error text still tells of the first.
    fake.plan_state[index] = 50;
    fake.transfer_progress = 50;
}

void mod_slots(LumoNetplayProvider& t) {
    t.np_cancel_transfer = [](void* ctx) {
        FakeOnlineProvider& fake = self(ctx);
        ++fake.transfers_cancelled;
        // Only the overall progress is dropped; the states of the single packages stay.
        fake.transfer_progress = -1;
    };
    t.np_transfer_progress = [](void* ctx) { return self(ctx).transfer_progress; };
    t.np_transfer_error = [](void* ctx, char* out, int size) {
        FakeOnlineProvider& fake = self(ctx);
        put(out, size, fake.transfer_error);
        return fake.transfer_error.empty() ? 0 : 1;
    };
    t.np_lobby_mods_changed = [](void* ctx) { ++self(ctx).mods_changed; };
    t.np_lobby_mod_count = [](void* ctx) { return static_cast<int>(self(ctx).plan.size()); };
    t.np_lobby_mod_get = [](void* ctx, int index, LumoLobbyModEntry* out) {
        return get(self(ctx).plan, index, out);
    };
    // Scripted on its own and not worked out from the plan, so a test keeps the two in agreement.
    t.np_lobby_mods_missing = [](void* ctx) { return self(ctx).mods_missing; };
    t.np_download_all = [](void* ctx) {
        FakeOnlineProvider& fake = self(ctx);
        // Logged as -1, which no valid index can be, so a test can tell this call from
        // np_download_one with an index.
        fake.downloads.push_back(-1);
        // Each entry not yet installed is finished within this call, in plan order. Installed
        // stays 0 afterwards, so asking again goes through the same entries.
        if (fake.download_all_result == 0)
            for (size_t i = 0; i < fake.plan.size(); ++i)
                if (!fake.plan[i].installed) finish_transfer(fake, i);
        return fake.download_all_result;
    };
    t.np_can_download = [](void* ctx) { return self(ctx).can_download; };
    t.np_download_one = [](void* ctx, int index) {
        FakeOnlineProvider& fake = self(ctx);
        fake.downloads.push_back(index);
        // An index outside the plan is still logged and still gets the scripted result, but starts
        // no transfer. Unlike np_download_all, this does not look at installed.
        if (fake.download_one_result == 0 && index >= 0 &&
            index < static_cast<int>(fake.plan.size()))
            finish_transfer(fake, static_cast<size_t>(index));
        return fake.download_one_result;
    };
    t.np_lobby_mod_state = [](void* ctx, int index) {
        FakeOnlineProvider& fake = self(ctx);
        return index >= 0 && index < static_cast<int>(fake.plan_state.size())
                   ? fake.plan_state[static_cast<size_t>(index)]
                   : -1;
    };
}

void chat_slots(LumoNetplayProvider& t) {
    t.np_chat_send = [](void* ctx, const char* message) {
        FakeOnlineProvider& fake = self(ctx);
        // Sent lines go to room_sent and are not echoed into room_chat, so the launcher sees its
        // own line only if the test adds it. A failing send is recorded too.
        fake.room_sent.push_back(text(message));
        return fake.chat_send_result;
    };
    t.np_chat_count = [](void* ctx) { return static_cast<int>(self(ctx).room_chat.size()); };
    t.np_chat_get = [](void* ctx, int index, LumoChatEntry* out) {
        return get(self(ctx).room_chat, index, out);
    };
    t.np_server_chat_send = [](void* ctx, const char* message) {
        FakeOnlineProvider& fake = self(ctx);
        fake.server_sent.push_back(text(message));
        // Shares chat_send_result with the room chat, so both kinds of sending succeed or fail
        // together.
        return fake.chat_send_result;
    };
    t.np_server_chat_count = [](void* ctx) {
        return static_cast<int>(self(ctx).server_chat.size());
    };
    t.np_server_chat_get = [](void* ctx, int index, LumoChatEntry* out) {
        return get(self(ctx).server_chat, index, out);
    };
    t.np_players_online_count = [](void* ctx) { return static_cast<int>(self(ctx).online.size()); };
    t.np_player_online_get = [](void* ctx, int index, LumoOnlinePlayer* out) {
        return get(self(ctx).online, index, out);
    };
}

void account_slots(LumoNetplayProvider& t) {
    t.np_lobby_name_refused = [](void* ctx, const char* name) {
        // A pure question: nothing is recorded or changed, unlike np_player_name_refused below.
        return listed(self(ctx).refused_lobby_names, name) ? 1 : 0;
    };
    t.np_sign_in_available = [](void* ctx) { return self(ctx).sign_in_available; };
    t.np_sign_in_start = [](void* ctx) {
        FakeOnlineProvider& fake = self(ctx);
        ++fake.sign_in_starts;
        // The state moves to 1 only if the start succeeded and the script asks for waiting; later
        // steps are for the test to set.
        if (fake.sign_in_start_result == 0 && fake.sign_in_start_waits) fake.sign_in_state = 1;
        return fake.sign_in_start_result;
    };
    t.np_sign_in_state = [](void* ctx) { return self(ctx).sign_in_state; };
    t.np_signed_in_name = [](void* ctx) { return answer(ctx, &FakeOnlineProvider::account_name); };
    t.np_signed_in_handle = [](void* ctx) { return self(ctx).account_handle.c_str(); };
    t.np_sign_in_error = [](void* ctx) { return self(ctx).sign_in_error.c_str(); };
    t.np_sign_out = [](void* ctx) {
        FakeOnlineProvider& fake = self(ctx);
        ++fake.sign_outs;
        // The account name and handle keep their texts, so their slots still answer with them
        // after signing out.
        fake.sign_in_state = 0;
    };
    // This slot also sets the name: one that is not refused becomes account_name, and the slot
    // returns 0. Refused names return 1 and leave account_name alone, but account_names_set lists
    // both.
    t.np_player_name_refused = [](void* ctx, const char* name) {
        FakeOnlineProvider& fake = self(ctx);
        fake.account_names_set.push_back(text(name));
        if (listed(fake.refused_player_names, name)) return 1;
        fake.account_name = text(name);
        return 0;
    };
    t.np_report = [](void* ctx, const char* const* targets, int count, const char* reason,
                     const char* note) {
        FakeOnlineProvider& fake = self(ctx);
        FakeOnlineProvider::Report report{{}, text(reason), text(note)};
        // A null target list gives a report without targets, whatever the count says.
        for (int i = 0; targets && i < count; ++i)
            report.targets.push_back(text(targets[i]));
        fake.reports.push_back(report);
        return fake.report_result;
    };
    t.np_set_blocked_ids = [](void* ctx, const char* ids) {
        // Appended and not replaced, so a test can check how often the list was sent as well as
        // what was in it.
        self(ctx).blocked_sent.push_back(text(ids));
    };
}

void automatch_slots(LumoNetplayProvider& t) {
    t.np_automatch_available = [](void* ctx) { return self(ctx).automatch_available; };
    t.np_queue_count = [](void* ctx) { return static_cast<int>(self(ctx).queues.size()); };
    t.np_queue_get = [](void* ctx, int index, LumoQueueEntry* out) {
        return get(self(ctx).queues, index, out);
    };
    t.np_join_queue = [](void* ctx, const char* queue) {
        FakeOnlineProvider& fake = self(ctx);
        // Reads at most 48 bytes and stops earlier at a terminator, so a field that is full to its
        // end can be passed without running past it.
        fake.queues_joined.push_back(queue ? std::string(queue, strnlen(queue, 48)) : "");
        if (fake.join_queue_result == 0) fake.queue_state = 1;
        return fake.join_queue_result;
    };
    t.np_leave_queue = [](void* ctx) {
        FakeOnlineProvider& fake = self(ctx);
        ++fake.queue_leaves;
        // Falls back to 0 from whichever state it was in, and so do sign-outs with theirs; the
        // counter tells whether the call came.
        fake.queue_state = 0;
    };
    t.np_queue_state = [](void* ctx) { return self(ctx).queue_state; };
    t.np_queue_seconds = [](void* ctx) { return self(ctx).queue_seconds; };
    t.np_queue_others = [](void* ctx) { return self(ctx).queue_others; };
    t.np_opponent_get = [](void* ctx, LumoOpponent* out) {
        FakeOnlineProvider& fake = self(ctx);
        if (!out || !fake.opponent_result) return 0;
        *out = fake.opponent;
        return fake.opponent_result;
    };
    t.np_answer_match = [](void* ctx, int accept) {
        FakeOnlineProvider& fake = self(ctx);
        fake.match_answer = accept;
        // Accepting moves the state to 3 and declining to 0. The state before is not checked, so
        // an answer without a found match has the same effect.
        fake.queue_state = accept ? 3 : 0;
    };
    t.np_matchmaking_error = [](void* ctx) {
        return answer(ctx, &FakeOnlineProvider::matchmaking_error);
    };
    t.np_connection_type_count = [](void* ctx) {
        return static_cast<int>(self(ctx).connection_types.size());
    };
    // The return type is spelled out because some returns give nullptr and others a const char*,
    // which a lambda cannot deduce to one type.
    t.np_connection_type_get = [](void* ctx, int index, int* value) -> const char* {
        FakeOnlineProvider& fake = self(ctx);
        if (index < 0 || index >= static_cast<int>(fake.connection_types.size())) return nullptr;
        const FakeOnlineProvider::ConnectionType& type = fake.connection_types[static_cast<size_t>(index)];
        // Written before the name is tested, so an entry with an empty name still delivers its
        // value while the slot returns null.
        if (value) *value = type.value;
        return type.name.empty() ? nullptr : type.name.c_str();
    };
    t.np_connection_type = [](void* ctx) { return self(ctx).connection_type; };
    t.np_set_connection_type = [](void* ctx, int value) { self(ctx).connection_type = value; };
}
} // namespace

FakeOnlineProvider::FakeOnlineProvider() {
    // The table points back at this very object, so it may be used only while the object is alive
    // and at the same address.
    table.context = this;
    server_slots(table);
    room_slots(table);
    match_slots(table);
    mod_slots(table);
    chat_slots(table);
    account_slots(table);
    automatch_slots(table);
}

void FakeOnlineProvider::absent_all() {
    // A fresh table drops the slots together with the context, so the context is set again; a test
    // can then add back single slots that work. The scripted fields are not touched.
    table = LumoNetplayProvider{};
    table.context = this;
}

// Replaces the lists it sets, so calling it twice does not double them. Fields it does not name
// keep their values; in_lobby, for one, is not set although members are.
void FakeOnlineProvider::script_demo() {
    connected = 1;
    sign_in_state = 2;
    account_name = "Wren";
    account_handle = "wren";
    local_address = "192.168.1.20";
    lan_interfaces = {fake_interface("192.168.1.20", "Ethernet"),
                      fake_interface("10.0.0.5", "Wi-Fi")};
    lobbies.clear();
    LumoLobbyEntry open = fake_lobby("room-1", "Marsh Runners", 1, 2, "SE", 38);
    LumoLobbyEntry locked = fake_lobby("room-2", "Friends only", 1, 2, "JP", 120);
    locked.locked = 1;
    locked.latency_estimated = 1;
    locked.spectators_allowed = 1;
    locked.spectator_places = 4;
    locked.spectators = 1;
    // The only one of the three built without a latency, so it takes the default of the builder's
    // declaration.
    LumoLobbyEntry link = fake_lobby("room-3", "Four at the fen", 2, 4, "BR");
    link.kind = 1;
    lobbies = {open, locked, link};
    online = {fake_online_player("Wren", "acct-wren", "SE"),
              fake_online_player("Moss", "acct-moss", "JP", "Friends only"),
              fake_online_player("Tallow", "acct-tallow", "BR", "Four at the fen"),
              fake_online_player("Pike", "acct-pike", "US")};
    // These indices rely on the order of the list above: 0 is Wren, the local player, while 1 and
    // 2 are Moss and Tallow, whose lobby names match room-2 and room-3. Reordering the list means
    // changing them too.
    online[0].local = 1;
    online[1].in_lobby = online[1].hosting = 1;
    online[2].in_lobby = online[2].hosting = 1;
    server_chat = {fake_chat("Moss", "anyone up for a race?", "acct-moss", 1.0f, "msg-1"),
                   fake_chat("Pike", "after this one", "acct-pike", 2.0f, "msg-2")};
    members = {fake_member(0, "Wren", "acct-wren", 1, 1), fake_member(1, "Moss", "acct-moss")};
    room_chat = {fake_chat("Moss", "ready when you are", "acct-moss", 1.0f, "msg-3")};
}

LumoLobbyEntry fake_lobby(const char* id, const char* name, int players, int seats,
                          const char* country, int latency_ms) {
    // Value-initialised, so fields without a parameter, such as locked, kind and the spectator
    // counts, start at zero and callers set only what differs.
    LumoLobbyEntry entry{};
    put(entry.id, id);
    put(entry.name, name);
    entry.players = players;
    entry.max_players = seats;
    put(entry.country, country);
    entry.latency_ms = latency_ms;
    return entry;
}

LumoNetplayMember fake_member(int seat, const char* name, const char* account_id, int host,
                              int local) {
    LumoNetplayMember member{};
    member.seat = seat;
    put(member.name, name);
    put(member.account_id, account_id);
    member.host = host;
    member.local = local;
    // Set explicitly because value-initialisation would leave 0, which would look like a measured
    // latency of 0 ms.
    member.latency_ms = -1;
    return member;
}

LumoChatEntry fake_chat(const char* sender, const char* message, const char* account_id,
                        float stamp, const char* message_id) {
    LumoChatEntry entry{};
    put(entry.sender, sender);
    put(entry.account_id, account_id);
    put(entry.message_id, message_id);
    put(entry.text, message);
    entry.stamp = stamp;
    return entry;
}

LumoOnlinePlayer fake_online_player(const char* name, const char* account_id, const char* country,
                                    const char* lobby_name) {
    LumoOnlinePlayer player{};
    put(player.name, name);
    put(player.account_id, account_id);
    put(player.country, country);
    // Naming a lobby does not set in_lobby or hosting; script_demo sets those flags by hand.
    put(player.lobby_name, lobby_name);
    return player;
}

LumoLanInterface fake_interface(const char* address, const char* label) {
    LumoLanInterface entry{};
    put(entry.address, address);
    put(entry.label, label);
    return entry;
}

// Builds a text without a terminator whose last byte lies directly before an unreadable page. Code
// that reads even one byte beyond length is stopped there instead of passing by luck.
FakeRunawayText::FakeRunawayText(size_t length, char fill) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds the length up to whole pages. With 4096-byte pages a length of 5000 gives 8192
    // readable bytes and a mapping of 12288, and the text starts at offset 3192.
    const size_t readable = (length + page - 1) / page * page;
    size_ = readable + page;
    pages_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null. Storing null instead lets the destructor's
    // simple test skip the unmapping.
    if (pages_ == MAP_FAILED) {
        pages_ = nullptr;
        return;
    }
    char* end = static_cast<char*>(pages_) + readable;
    // Protection works on whole pages, which is why the text is pushed to the end of the readable
    // part and does not start at its beginning.
    mprotect(end, page, PROT_NONE);
    // Fills exactly length bytes and ends at the guard page, so strlen or an unbounded %s on this
    // text runs into it.
    std::memset(end - length, fill, length);
    text_ = end - length;
}

FakeRunawayText::~FakeRunawayText() {
    // Unmaps the guard page too, as size_ includes it. The text goes with it, so a fake whose
    // runaway still points here must not be asked afterwards.
    if (pages_) munmap(pages_, size_);
}

// The room's mod plan (the lobby mods pages' tests).
LumoLobbyModEntry fake_plan_entry(const char* package_id, const char* name, int installed,
                                  const char* version) {
    LumoLobbyModEntry entry{};
    put(entry.package_id, package_id);
    put(entry.name, name);
    put(entry.version, version);
    // Decides whether np_download_all skips the entry: nonzero is passed over, 0 is fetched.
    entry.installed = installed;
    return entry;
}
