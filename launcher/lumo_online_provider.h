// The boundary to the online provider behind every netplay page: its table of operations
// and the records it fills.  Record sizes and byte positions are part of the interface; a
// caller zeroes each record before the call, and bytes not named here are the provider's.
// No host of this system hands in a provider; the launcher then keeps netplay off.
#pragma once

#include "launcher/lumo_records.h"

struct LumoLobbyEntry {
    char id[40]; // "lan:" begins the id of a LAN lobby
    // Bytes 40 to 199. The two texts end on a multiple of four, so players lands at 200 without
    // padding, as the assertion below demands.
    char name[160];
    int32_t players;
    int32_t max_players;
    int32_t locked;
    int32_t latency_ms; // negative: unknown
    int32_t kind;       // 1 two-console link
    // Bytes 220 to 223: room for three characters and a terminator. A longer text would push the
    // four words after it off their places.
    char country[4];
    int32_t spectators_allowed;
    int32_t spectator_places;
    int32_t spectators;
    int32_t latency_estimated;
};

struct LumoNetplayMember {
    // np_kick_member, np_move_member and np_set_card_offer take a seat, while np_member_get takes
    // a list index; the two numbers must not be mixed. A member with a negative seat has none to
    // pass.
    int32_t seat; // negative: none
    char name[64];
    char account_id[40];
    int32_t ready;
    int32_t host;
    int32_t latency_ms;
    int32_t local;
    // A flag of its own tells "not known" from a known zero in the next two words. In a zeroed
    // record that the provider leaves alone, it reads as not known.
    int32_t bios_known;
    int32_t bios_original;
    int32_t bios_builtin;
    int32_t spectator;
    // Bytes 140 to 151. The launcher has no names for them, but they hold country at 152, so they
    // cannot be dropped or shortened.
    uint8_t provider_bytes[12];
    char country[4];
    int32_t mods_known;
    int32_t mods_missing;
    int32_t files_to_select;
    // Bytes 168 to 423. There is room for one key only, even when files_to_select is above one.
    char first_file_key[256];
};

struct LumoLobbyModEntry {
    char package_id[96];
    char version[32];
    char name[64];
    // The three texts before it take 96 + 32 + 64 = 192 bytes, which puts this word at 192 and
    // status at 196.
    int32_t installed;
    // The wording matters here: a provider that drops the word "image" from this text also drops
    // what it tells the launcher.
    char status[96]; // holding "image": made for another dump of the game
    int32_t built_in;
    uint8_t provider_bytes[4];
    // All lines share these 384 bytes, so how many entries fit depends on their length.
    char host_runs[384]; // one line per entry
};

struct LumoOnlinePlayer {
    char name[64];
    char account_id[40];
    char country[4];
    // Begins at 64 + 40 + 4 = 108. Its 64 bytes end at 172, already aligned for the three words
    // that follow.
    char lobby_name[64];
    int32_t in_lobby;
    int32_t hosting;
    int32_t local;
};

struct LumoQueueEntry {
    // np_join_queue takes a queue by text and not by its place in the list, so a choice kept as
    // this id does not depend on the order of the entries.
    char id[48];
    char label[64];
    char description[128];
    char release[52];
};

struct LumoOpponent {
    char name[64];
    char handle[64];
    char country[4];
    // Begins at 64 + 64 + 4 = 132, directly behind country; the two words after it then sit at 196
    // and 200.
    char queue_name[64];
    int32_t latency_ms;
    int32_t seconds_left;
};

struct LumoLanInterface {
    char address[64];
    char label[64];
};

// Both chats use this record: np_chat_get fills it for one list and np_server_chat_get for the
// other. A change to it touches both.
struct LumoChatEntry {
    char sender[64]; // empty: "?"
    char message_id[40];
    char account_id[40];
    char text[256];
    int32_t local;  // the local player's own line
    int32_t system; // a line of the server, not of a player
    // A float is exact for whole numbers only up to 16,777,216, so it is a poor key for telling
    // two lines apart; message_id is the text meant for that.
    float stamp;
};

// Word 0 is the context, handed back first; then slots 1 to 125 in order.  Any slot may be
// null, and every caller tests it first.
struct LumoNetplayProvider {
    // With 64-bit pointers this word takes bytes 0 to 7 and slot n begins at byte 8n: np_join,
    // slot 14, is at 112. Inserting or deleting a line above others would send each later call to
    // the wrong function.
    void* context;
    // A bare pointer carries neither length nor lifetime. Slots such as np_local_address write
    // into the caller's own buffer instead and are told its size.
    const char* (*np_server_text)(void* ctx);                       // 1
    void (*np_set_server_text)(void* ctx, const char* text);        // 2
    void (*np_connect)(void* ctx);                                  // 3
    int (*np_connected)(void* ctx);                                 // 4
    void (*np_pump)(void* ctx);                                     // 5
    void (*np_set_player_name)(void* ctx, const char* name);        // 6
    const char* (*np_default_player_name)(void* ctx);               // 7
    void (*np_refresh_lobbies)(void* ctx);                          // 8
    // The count and the entries come from separate calls, so an index kept from an older count may
    // lie past the end of the present list.
    int (*np_lobby_count)(void* ctx);                               // 9
    int (*np_lobby_get)(void* ctx, int index, LumoLobbyEntry* out); // 10
    int (*np_local_address)(void* ctx, char* out, int size);        // 11
    int (*np_public_address)(void* ctx, char* out, int size);       // 12
    // settings is not const, so a provider may write through it, here and in np_start_match. A
    // caller that needs its own values unchanged passes a copy.
    int (*np_host_lobby)(void* ctx, const char* name, const char* address, const char* password,
                         LumoSettings* settings, int lan, int max_players); // 13
    int (*np_join)(void* ctx, const char* target, const char* password,
                   const char* local_address);                          // 14
    void (*np_leave_lobby)(void* ctx);                                  // 15
    int (*np_in_lobby)(void* ctx);                                      // 16
    int (*np_is_host)(void* ctx);                                       // 17
    int (*np_member_count)(void* ctx);                                  // 18
    int (*np_member_get)(void* ctx, int index, LumoNetplayMember* out); // 19
    int (*np_move_member)(void* ctx, int from_seat, int to_seat);       // 20
    // Keeps its place so that np_set_files_ready stays slot 23. A pointer of the same width stands
    // in for the function pointer, here and in the other unused slots.
    void* unused_21;
    void* unused_22;
    void (*np_set_files_ready)(void* ctx, int ready);                         // 23
    int (*np_start_match)(void* ctx, LumoSettings* settings);                 // 24
    int (*np_launch_pending)(void* ctx);                                      // 25
    void (*np_launch_taken)(void* ctx);                                       // 26
    // The record type comes from the included header, like LumoSettings; the assertions below do
    // not cover its layout.
    int (*np_session_get)(void* ctx, LumoNetplaySession* out);                // 27
    // No count slot goes with this list, unlike lobbies or members, so the caller has only the
    // result of each call to find its end.
    int (*np_lan_interface_get)(void* ctx, int index, LumoLanInterface* out); // 28
    void (*np_kick_member)(void* ctx, int seat);                              // 29
    const char* (*np_last_error)(void* ctx);                                  // 30
    void (*np_clear_error)(void* ctx);                                        // 31
    int (*np_input_delay)(void* ctx);                                         // 32
    void (*np_set_input_delay)(void* ctx, int frames);                        // 33
    int (*np_match_flag_a)(void* ctx);                                        // 34
    void* unused_35;
    int (*np_seat_count)(void* ctx);   // 36
    int (*np_match_flag_b)(void* ctx); // 37
    void* unused_38;
    int (*np_rollback)(void* ctx);                     // 39
    // Flags cross this table as int, in both directions; no slot uses bool.
    void (*np_set_rollback)(void* ctx, int on);        // 40
    int (*np_prediction)(void* ctx);                   // 41
    void (*np_set_prediction)(void* ctx, int frames);  // 42
    int (*np_multitap_analog)(void* ctx);              // 43
    void (*np_set_multitap_analog)(void* ctx, int on); // 44
    int (*np_connecting)(void* ctx);                   // 45
    void* unused_46;
    void* unused_47;
    void* unused_48;
    void* unused_49;
    // Mod transfers: the launcher installs nothing itself.  A provider checks a received
    // package against the content hash its host announced before it installs any of it, and
    // refuses a mismatch through np_transfer_error.
    void (*np_cancel_transfer)(void* ctx);                                 // 50
    int (*np_transfer_progress)(void* ctx);                                // 51
    int (*np_transfer_error)(void* ctx, char* out, int size);              // 52
    int (*np_lobby_kinds)(void* ctx);                                      // 53
    int (*np_lobby_kind)(void* ctx);                                       // 54
    void (*np_set_lobby_kind)(void* ctx, int kind);                        // 55
    void (*np_lobby_mods_changed)(void* ctx);                              // 56
    int (*np_lobby_mod_count)(void* ctx);                                  // 57
    int (*np_lobby_mod_get)(void* ctx, int index, LumoLobbyModEntry* out); // 58
    int (*np_lobby_mods_missing)(void* ctx);                               // 59
    int (*np_download_all)(void* ctx);                                     // 60
    int (*np_can_download)(void* ctx);                                     // 61
    // Takes the same kind of index as np_lobby_mod_get, as does np_lobby_mod_state, so it too goes
    // stale when the list changes.
    int (*np_download_one)(void* ctx, int index);                          // 62
    int (*np_lobby_mod_state)(void* ctx, int index);                       // 63
    int (*np_move_self)(void* ctx, int seat);                              // 64
    int (*np_ask_swap)(void* ctx, int seat);                               // 65
    // Has two outputs: the text in name, bounded by size, and a number through seat.
    int (*np_swap_request)(void* ctx, char* name, int size, int* seat);    // 66
    void (*np_answer_swap)(void* ctx, int swap);                           // 67
    int (*np_swap_outcome)(void* ctx);                                     // 68
    void (*np_swap_outcome_clear)(void* ctx);                              // 69
    int (*np_spectators_allowed)(void* ctx);                               // 70
    void (*np_set_spectators_allowed)(void* ctx, int on);                  // 71
    int (*np_spectators_on)(void* ctx);                                    // 72
    int (*np_spectator_count)(void* ctx);                                  // 73
    void* unused_74;
    void* unused_75;
    // The second argument is part of the call signature and has to be passed, although its name
    // already gives its value.
    int (*np_first_spectator_seat)(void* ctx, int zero);                      // 76
    void (*np_set_card_offer)(void* ctx, int seat, int offer);                // 77
    int (*np_card_offered)(void* ctx);                                        // 78
    void (*np_set_card_accepted)(void* ctx, int on);                          // 79
    int (*np_chat_send)(void* ctx, const char* text);                         // 80
    int (*np_chat_count)(void* ctx);                                          // 81
    int (*np_chat_get)(void* ctx, int index, LumoChatEntry* out);             // 82
    int (*np_room_can_run)(void* ctx, int seat, int local_is_host);           // 83
    int (*np_players_online_count)(void* ctx);                                // 84
    int (*np_player_online_get)(void* ctx, int index, LumoOnlinePlayer* out); // 85
    int (*np_server_chat_send)(void* ctx, const char* text);                  // 86
    int (*np_server_chat_count)(void* ctx);                                   // 87
    int (*np_server_chat_get)(void* ctx, int index, LumoChatEntry* out);      // 88
    int (*np_lobby_name_refused)(void* ctx, const char* name);                // 89
    int (*np_sign_in_available)(void* ctx);                                   // 90
    int (*np_sign_in_start)(void* ctx);                                       // 91
    int (*np_sign_in_state)(void* ctx);                                       // 92
    const char* (*np_signed_in_name)(void* ctx);                              // 93
    const char* (*np_signed_in_handle)(void* ctx);                            // 94
    const char* (*np_sign_in_error)(void* ctx);                               // 95
    void (*np_sign_out)(void* ctx);                                           // 96
    int (*np_player_name_refused)(void* ctx, const char* name);               // 97
    // targets is an array of count texts; its length comes from count and not from a closing null.
    int (*np_report)(void* ctx, const char* const* targets, int count, const char* reason,
                     const char* note);                                      // 98
    // One single text, unlike the array and count of np_report, so the ids have to be joined
    // before the call.
    void (*np_set_blocked_ids)(void* ctx, const char* ids);                  // 99
    void (*np_set_mode)(void* ctx, int mode);                                // 100
    int (*np_automatch_available)(void* ctx);                                // 101
    int (*np_queue_count)(void* ctx);                                        // 102
    int (*np_queue_get)(void* ctx, int index, LumoQueueEntry* out);          // 103
    int (*np_join_queue)(void* ctx, const char* queue_id);                   // 104
    void (*np_leave_queue)(void* ctx);                                       // 105
    int (*np_queue_state)(void* ctx);                                        // 106
    int (*np_queue_seconds)(void* ctx);                                      // 107
    int (*np_queue_others)(void* ctx);                                       // 108
    int (*np_opponent_get)(void* ctx, LumoOpponent* out);                    // 109
    void (*np_answer_match)(void* ctx, int accept);                          // 110
    const char* (*np_matchmaking_error)(void* ctx);                          // 111
    int (*np_connection_type_count)(void* ctx);                              // 112
    // Returns the text and writes the number through value. np_set_connection_type takes that
    // value and not the index, which is only a place in the list.
    const char* (*np_connection_type_get)(void* ctx, int index, int* value); // 113
    int (*np_connection_type)(void* ctx);                                    // 114
    void (*np_set_connection_type)(void* ctx, int value);                    // 115
    // has_kind says whether kind means anything, so that a kind of zero can be told from no kind
    // at all.
    int (*np_player_count)(void* ctx, int has_kind, int kind);               // 116
    int (*np_rollback_for_players)(void* ctx, int players);                  // 117
    // reason is a buffer of reason_size bytes owned by the caller, while record is only read.
    int (*np_accept_launch_record)(void* ctx, const char* record, char* reason,
                                   int reason_size); // 118
    void* unused_119;
    void (*np_browser_flag_b)(void* ctx, int on);         // 120
    int (*np_relay_text)(void* ctx, char* out, int size); // 121
    void (*np_set_local_ready)(void* ctx, int ready);     // 122
    int (*np_guest_lacks_connection)(void* ctx);          // 123
    void (*np_browser_flag_a)(void* ctx, int on);         // 124
    void* unused_125;
};

// The 200 and 236 pin both ends of the word fields: ten words from 200 give 240. A field added or
// widened fails here at compile time instead of shifting data at run time.
static_assert(sizeof(LumoLobbyEntry) == 240 && offsetof(LumoLobbyEntry, players) == 200 &&
              offsetof(LumoLobbyEntry, country) == 220 &&
              offsetof(LumoLobbyEntry, latency_estimated) == 236);
// Offset 68 is the seat word plus 64 bytes of name, and 152 is 140 plus the 12 provider bytes.
static_assert(sizeof(LumoNetplayMember) == 424 && offsetof(LumoNetplayMember, account_id) == 68 &&
              offsetof(LumoNetplayMember, spectator) == 136 &&
              offsetof(LumoNetplayMember, country) == 152 &&
              offsetof(LumoNetplayMember, first_file_key) == 168);
static_assert(sizeof(LumoLobbyModEntry) == 684 && offsetof(LumoLobbyModEntry, installed) == 192 &&
              offsetof(LumoLobbyModEntry, built_in) == 292 &&
              offsetof(LumoLobbyModEntry, host_runs) == 300);
static_assert(sizeof(LumoOnlinePlayer) == 184 && offsetof(LumoOnlinePlayer, lobby_name) == 108 &&
              offsetof(LumoOnlinePlayer, local) == 180);
// This record holds nothing but char arrays, so it has no padding: 48 + 64 + 128 + 52 = 292.
static_assert(sizeof(LumoQueueEntry) == 292 && offsetof(LumoQueueEntry, description) == 112 &&
              offsetof(LumoQueueEntry, release) == 240);
static_assert(sizeof(LumoOpponent) == 204 && offsetof(LumoOpponent, queue_name) == 132 &&
              offsetof(LumoOpponent, seconds_left) == 200);
static_assert(sizeof(LumoLanInterface) == 128);
static_assert(sizeof(LumoChatEntry) == 412 && offsetof(LumoChatEntry, text) == 144 &&
              offsetof(LumoChatEntry, local) == 400 && offsetof(LumoChatEntry, stamp) == 408);
// Checks 126 * 8 = 1008 bytes, but only where pointers are eight bytes wide; elsewhere the first
// half is true and the slot count goes unchecked.
static_assert(sizeof(void*) != 8 || sizeof(LumoNetplayProvider) == 126 * 8,
              "one context word and 125 slots");
