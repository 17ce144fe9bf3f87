// The launcher's side of netplay: view switching with the host's notice, the match checks
// and refusal texts, UDP port texts and the free-port probe, the player's moderation list
// in "moderation.ini", the hand-off of a match negotiated elsewhere (TESSEL_NETPLAY_LAUNCH)
// and the lobby checks over the mod provider.
#pragma once

#include <cstddef>
#include <cstdint>

struct LumoHostDesc;
struct LumoModel;
struct LumoSettings;
struct ModProvider;
struct ModFeatureInfo;

enum LumoView : int32_t {
    kLumoViewDashboard = 0,
    kLumoViewSettings = 1,
    kLumoViewControllers = 2,
    kLumoViewLobbyBrowser = 3,
    kLumoViewMods = 4,
    kLumoViewAssist = 5,
    kLumoViewCredits = 6,
    kLumoViewLobbyRoom = 7,
    kLumoViewNetplayMode = 8,
    kLumoViewSignIn = 9,
};

void lumo_set_view(LumoModel* model, int32_t view);
bool lumo_netplay_play_allowed(const LumoModel* model);
int lumo_netplay_player_limit(const LumoModel* model, int kind);
const char* lumo_netplay_start_error_text(const char* code, bool guest_lacks_connection);

int lumo_net_parse_port(const char* text);
int lumo_net_format_address(char* buffer, size_t capacity, int port);
int lumo_net_find_free_udp_port(int start, int count);
bool lumo_net_udp_port_free(int port);
int lumo_net_free_local_address(char* buffer, size_t capacity);

void lumo_moderation_load(const char* folder);
int lumo_moderation_save();
void lumo_moderation_set(const char* account_id, const char* label, int state);
int lumo_moderation_state(const char* account_id);
bool lumo_moderation_is_muted(const char* account_id);
bool lumo_moderation_is_blocked(const char* account_id);
int lumo_moderation_count();
int lumo_moderation_get(int index, char* id, size_t id_capacity, char* label,
                        size_t label_capacity, int* state);
size_t lumo_moderation_blocked_ids(char* buffer, size_t capacity);

int lumo_netplay_handoff(LumoSettings* settings, const LumoHostDesc* desc,
                         const char* initial_game_path, char* out, size_t capacity, int* failed);
void lumo_netplay_write_status(const char* record_path, bool ok, const char* reason);

bool lumo_mods_feature_locked(const ModProvider* provider, const ModFeatureInfo* feature);
bool lumo_mods_feature_listed(const ModProvider* provider, const ModFeatureInfo* feature);
int lumo_mods_count_listed(const ModProvider* provider);
bool lumo_mods_feature_usable(const ModProvider* provider, const char* package_id);
const char* lumo_mods_first_enabled_name(const LumoModel* model);
