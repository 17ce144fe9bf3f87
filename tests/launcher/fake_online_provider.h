// An online provider of the tests' own: a scripted lobby held in memory that sends no
// traffic.  Every slot of the table is there and answers from the fields below, which a test
// sets and reads back; records are kept whole, so a test can fill them with any bytes.
// absent_all() takes every slot away, as a provider that offers nothing would.
#pragma once

#include "launcher/lumo_online_provider.h"

#include <string>
#include <vector>

struct FakeOnlineProvider {
    LumoNetplayProvider table{}; // context points back here

    // What the model asks while it builds.
    std::string server_text = "lobby.example:7000";
    const char* default_name = nullptr; // slot 7 answers null when unset
    int in_lobby = 0;
    int input_delay = 4;
    int rollback = 1;
    int player_count = 0;          // slot 116
    int rollback_for_players = -1; // slot 117: negative is no opinion
    int calls = 0;
    int asked_kind = -1;   // the kind slot 116 was asked for
    int asked_players = 0; // the count slot 117 was asked for

    // Lobby server.
    int connected = 0;
    int connecting = 0;
    bool connect_completes = true; // np_connect connects at once
    int connects = 0;
    int pumps = 0;
    std::string player_name; // the last name handed in
    int player_names_set = 0;
    int lobby_requests = 0;
    int lobby_source = 0; // slot 100
    std::vector<LumoLobbyEntry> lobbies;
    std::string local_address; // slot 11: empty answers 0
    std::string public_address;
    std::vector<LumoLanInterface> lan_interfaces;

    // Making and joining rooms.
    struct HostCall {
        std::string name, address, password;
        int lan = 0, max_players = 0;
    };
    std::vector<HostCall> hosted;
    int host_result = 0; // 0 puts the player in the room as its host
    struct JoinCall {
        std::string target, password, local_address;
    };
    std::vector<JoinCall> joins;
    int join_result = 0;
    int leaves = 0;
    int is_host = 0;
    std::vector<LumoNetplayMember> members;
    int move_result = 0;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> kicked;
    int seat_count = 2;

    // Errors: slot 30 answers this until slot 31 clears it.
    std::string error_code;
    int errors_cleared = 0;
    bool error_null = false; // slot 30 answers null

    // Match settings and start.
    int prediction = 8;
    int multitap_analog = 0;
    int match_flag_a = 0, match_flag_b = 0;
    int files_ready = -1; // slot 23, -1 until told
    int start_result = 0;
    int starts = 0;
    int launch_pending = 0;
    int launches_taken = 0;
    LumoNetplaySession session{};
    int session_result = 1;
    std::string launch_refusal; // non-empty: slot 118 refuses with it
    std::string last_launch_record;
    int local_ready = -1; // slot 122
    int guest_lacks_connection = 0;
    std::string relay_text;
    int browser_flag_a = 0, browser_flag_b = 0;

    // Lobby kinds, spectators and cards.
    int lobby_kinds = 0;
    int lobby_kind = 0;
    int spectators_allowed = 0;
    int spectators_on = 0;
    int spectator_count = 0;
    int first_spectator_seat = 0;
    int card_offer_seat = -1, card_offer = -2;
    int card_offered = 0, card_accepted = 0;
    int room_can_run = 1;

    // Seat swaps.
    int move_self_result = 0, ask_swap_result = 0;
    std::vector<int> seats_asked, swaps_asked;
    std::string swap_name; // non-empty: another player's request waits
    int swap_seat = 0;
    int swap_answer = -1;
    int swap_outcome = 0;
    int swap_outcomes_cleared = 0;

    // The lobby's mod plan and transfers.  A plan entry's announced hash must equal the hash
    // of what arrives; a mismatch fails the transfer before anything would be installed.
    std::vector<LumoLobbyModEntry> plan;
    std::vector<std::string> announced_hash, received_hash; // per plan entry
    std::vector<int> plan_state;                            // per entry: 0..99, -2 failed, else none
    int mods_missing = 0;
    int mods_changed = 0;
    int can_download = 1;
    int download_all_result = 0;
    int download_one_result = 0;
    std::vector<int> downloads; // indexes asked for; -1 for all
    int transfer_progress = -1;
    std::string transfer_error;
    int transfers_cancelled = 0;

    // Chat and players online.
    std::vector<LumoChatEntry> room_chat, server_chat;
    std::vector<std::string> room_sent, server_sent;
    int chat_send_result = 0;
    std::vector<LumoOnlinePlayer> online;

    // Names and sign-in.
    std::vector<std::string> refused_lobby_names, refused_player_names;
    std::vector<std::string> account_names_set;
    int sign_in_available = 1;
    int sign_in_state = 0;
    int sign_in_start_result = 0;
    int sign_in_starts = 0;
    bool sign_in_start_waits = true; // a start moves the state to 1
    std::string account_name, account_handle, sign_in_error;
    int sign_outs = 0;

    // Moderation.
    std::vector<std::string> blocked_sent; // every text slot 99 was given
    struct Report {
        std::vector<std::string> targets;
        std::string reason, note;
    };
    std::vector<Report> reports;
    int report_result = 0;

    // Automatch.
    int automatch_available = 1;
    std::vector<LumoQueueEntry> queues;
    std::vector<std::string> queues_joined;
    int join_queue_result = 0;
    int queue_leaves = 0;
    int queue_state = 0;
    int queue_seconds = 0;
    int queue_others = 0;
    LumoOpponent opponent{};
    int opponent_result = 0;
    int match_answer = -1;
    std::string matchmaking_error;

    // Connection types.
    struct ConnectionType {
        std::string name; // empty: the slot answers null
        int value = 0;
    };
    std::vector<ConnectionType> connection_types;
    int connection_type = 0;

    // Set: the account name, server text and automatch error slots answer it instead.
    const char* runaway = nullptr;

    FakeOnlineProvider();
    FakeOnlineProvider(const FakeOnlineProvider&) = delete;
    FakeOnlineProvider& operator=(const FakeOnlineProvider&) = delete;

    // Every slot null; the context stays.
    void absent_all();
    // A lobby server with three rooms (one locked, one two-console link), members, players
    // online and server chat: what the test host shows.
    void script_demo();
};

// A text that never ends: `length` bytes of `fill` whose last one lies against an unreadable
// page, so that a read past it faults.
class FakeRunawayText {
  public:
    FakeRunawayText(size_t length, char fill);
    ~FakeRunawayText();
    FakeRunawayText(const FakeRunawayText&) = delete;
    FakeRunawayText& operator=(const FakeRunawayText&) = delete;
    const char* text() const { return text_; }

  private:
    void* pages_ = nullptr;
    size_t size_ = 0;
    const char* text_ = nullptr;
};

// Record builders for scripts: texts are cut to the field and always terminated.
LumoLobbyEntry fake_lobby(const char* id, const char* name, int players, int seats,
                          const char* country = "", int latency_ms = -1);
LumoNetplayMember fake_member(int seat, const char* name, const char* account_id, int host = 0,
                              int local = 0);
LumoChatEntry fake_chat(const char* sender, const char* text, const char* account_id = "",
                        float stamp = 0.0f, const char* message_id = "");
LumoOnlinePlayer fake_online_player(const char* name, const char* account_id,
                                    const char* country = "", const char* lobby_name = "");
LumoLanInterface fake_interface(const char* address, const char* label);

// The room's mod plan (the lobby mods pages' tests).
LumoLobbyModEntry fake_plan_entry(const char* package_id, const char* name, int installed,
                                  const char* version = "1.0");
