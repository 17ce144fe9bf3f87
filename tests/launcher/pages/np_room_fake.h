// A room of the tests' own behind the online provider table: members, the mod plan with its
// transfer, the launch, and the calls the pages made, each slot removable.
#pragma once

#include "launcher/lumo_online_provider.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Tests set the fields and the pages read them through the table. The slots are plain function
// pointers that capture nothing, so they reach this object through the context pointer.
struct NpRoomFake {
    // Value-initialised, so a slot the constructor does not fill stays null. A test can take a
    // slot away by setting it to null again.
    LumoNetplayProvider table{};
    std::vector<LumoNetplayMember> members;
    std::vector<LumoLobbyModEntry> plan;
    std::vector<int> plan_progress; // per entry; -1 none
    std::vector<std::string> calls; // "slot value"
    int is_host = 1, seat_count = 0, lobby_kind = 0, lobby_kinds = 0;
    int spectators_on = 0, spectator_places = 0, first_spectator = 0;
    int missing = 0, transfer = -1, can_download = 1, download_answer = 0, download_all_answer = 0;
    std::string transfer_error;
    int start_answer = 0, launch_pending = 0, report_answer = 0;
    LumoNetplaySession session{};
    // Returned by np_session_get, which copies the session out even when this is 0.
    int session_answer = 1;
    std::vector<std::string> report_ids;
    std::string report_reason, report_note;

    NpRoomFake() {
        table.context = this;
        table.np_is_host = [](void* c) { return me(c).is_host; };
        table.np_seat_count = [](void* c) { return me(c).seat_count; };
        table.np_lobby_kind = [](void* c) { return me(c).lobby_kind; };
        table.np_lobby_kinds = [](void* c) { return me(c).lobby_kinds; };
        table.np_spectators_on = [](void* c) { return me(c).spectators_on; };
        table.np_spectator_count = [](void* c) { return me(c).spectator_places; };
        table.np_first_spectator_seat = [](void* c, int) { return me(c).first_spectator; };
        table.np_member_count = [](void* c) { return static_cast<int>(me(c).members.size()); };
        // An index outside the list answers 0 and leaves the output untouched.
        table.np_member_get = [](void* c, int i, LumoNetplayMember* out) {
            NpRoomFake& f = me(c);
            if (i < 0 || i >= static_cast<int>(f.members.size())) return 0;
            *out = f.members[static_cast<size_t>(i)];
            return 1;
        };
        // The setters record the call and change no state: a value of 1 is noted as "rollback 1".
        table.np_set_rollback = [](void* c, int v) { me(c).note("rollback", v); };
        table.np_set_input_delay = [](void* c, int v) { me(c).note("delay", v); };
        table.np_set_prediction = [](void* c, int v) { me(c).note("prediction", v); };
        table.np_set_files_ready = [](void* c, int v) { me(c).note("files_ready", v); };
        // The settings are ignored, and the 0 in "start 0" is a filler that keeps the "slot value"
        // form.
        table.np_start_match = [](void* c, LumoSettings*) {
            me(c).note("start", 0);
            return me(c).start_answer;
        };
        table.np_launch_pending = [](void* c) { return me(c).launch_pending; };
        // Taking the launch clears the pending flag, so the next poll reads 0 and the same launch
        // is not seen twice.
        table.np_launch_taken = [](void* c) {
            me(c).note("taken", 0);
            me(c).launch_pending = 0;
        };
        table.np_session_get = [](void* c, LumoNetplaySession* out) {
            *out = me(c).session;
            return me(c).session_answer;
        };
        table.np_lobby_mods_changed = [](void* c) { me(c).note("mods_changed", 0); };
        table.np_lobby_mod_count = [](void* c) { return static_cast<int>(me(c).plan.size()); };
        table.np_lobby_mod_get = [](void* c, int i, LumoLobbyModEntry* out) {
            NpRoomFake& f = me(c);
            if (i < 0 || i >= static_cast<int>(f.plan.size())) return 0;
            *out = f.plan[static_cast<size_t>(i)];
            return 1;
        };
        table.np_lobby_mods_missing = [](void* c) { return me(c).missing; };
        table.np_transfer_progress = [](void* c) { return me(c).transfer; };
        // No error answers 0 without writing. A longer text is cut to the given size, terminator
        // included.
        table.np_transfer_error = [](void* c, char* out, int size) {
            NpRoomFake& f = me(c);
            if (f.transfer_error.empty()) return 0;
            std::snprintf(out, static_cast<size_t>(size), "%s", f.transfer_error.c_str());
            return 1;
        };
        table.np_can_download = [](void* c) { return me(c).can_download; };
        // The answer is whatever the test has set; the plan and its progress do not move by
        // themselves.
        table.np_download_one = [](void* c, int i) {
            me(c).note("download", i);
            return me(c).download_answer;
        };
        table.np_download_all = [](void* c) {
            me(c).note("download_all", 0);
            return me(c).download_all_answer;
        };
        table.np_cancel_transfer = [](void* c) { me(c).note("cancel", 0); };
        // An index past the list gives -1, the same as an entry without progress.
        table.np_lobby_mod_state = [](void* c, int i) {
            NpRoomFake& f = me(c);
            return i >= 0 && i < static_cast<int>(f.plan_progress.size())
                       ? f.plan_progress[static_cast<size_t>(i)]
                       : -1;
        };
        // Ids pile up over several reports, while reason and note keep the last one. Both must be
        // non-null, as they are assigned to strings. The report is not added to the calls.
        table.np_report = [](void* c, const char* const* ids, int count, const char* reason,
                             const char* note) {
            NpRoomFake& f = me(c);
            for (int i = 0; i < count; ++i)
                f.report_ids.push_back(ids[i]);
            f.report_reason = reason;
            f.report_note = note;
            return f.report_answer;
        };
    }
    // A copy's table would still carry the address of the first object as its context, and its
    // slots would act on that one.
    NpRoomFake(const NpRoomFake&) = delete;
    NpRoomFake& operator=(const NpRoomFake&) = delete;

    // Members start out ready. The reference is good until the next add_member, which may move the
    // vector's storage.
    LumoNetplayMember& add_member(int seat, const char* name, int latency = 0) {
        LumoNetplayMember m{};
        m.seat = seat;
        std::snprintf(m.name, sizeof m.name, "%s", name);
        m.latency_ms = latency;
        m.ready = 1;
        members.push_back(m);
        return members.back();
    }
    // Adds to both lists together, so that an entry and its progress share one index. The version
    // is fixed at 1.0, and the reference lasts until the next add.
    LumoLobbyModEntry& add_plan(const char* id, const char* name, int installed) {
        LumoLobbyModEntry e{};
        std::snprintf(e.package_id, sizeof e.package_id, "%s", id);
        std::snprintf(e.name, sizeof e.name, "%s", name);
        std::snprintf(e.version, sizeof e.version, "1.0");
        e.installed = installed;
        plan.push_back(e);
        plan_progress.push_back(-1);
        return plan.back();
    }
    // Matches the whole entry including its value, so "download 2" is found and "download" alone
    // is not.
    bool called(const std::string& call) const {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }

  private:
    // Sound because the constructor stores this very type as the context.
    static NpRoomFake& me(void* c) { return *static_cast<NpRoomFake*>(c); }
    void note(const char* slot, int value) { calls.push_back(std::string(slot) + " " + std::to_string(value)); }
};
