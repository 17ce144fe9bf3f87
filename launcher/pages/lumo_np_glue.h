// What every netplay page shares over the online provider: connecting and refreshing, the
// texts of the provider's error codes, joining the chosen room, the LAN interface list, the
// blocked-list push, the display name, the country flag and the network settings file
// ("saves/netplay/network settings").  Each call does nothing without a model, without
// netplay, or when the slot it needs is absent.  UI thread only.
#pragma once

#include <cstddef>
#include <string>

struct LumoLobbyEntry;
struct LumoModel;
struct LumoNetplayProvider;
struct LumoTheme;

// The provider while netplay is offered, else null.
const LumoNetplayProvider* lumo_np_ops(const LumoModel* model);
// A text field the provider filled, read up to its size whether or not it ends there.
std::string lumo_np_field(const char* field, size_t size);
template <size_t N> std::string lumo_np_field(const char (&field)[N]) {
    return lumo_np_field(field, N);
}

void lumo_np_connect(LumoModel* model);
void lumo_np_refresh(LumoModel* model);
// Takes the provider's pending error code, if any, into the status or name lines.
void lumo_np_error_text(LumoModel* model, const LumoNetplayProvider* ops);
// The status text of one error code; `automatch_error` serves "cooldown".  Codes that open
// a modal have their own lines and give null here.
const char* lumo_np_error_status(const char* code, bool guest_lacks_connection,
                                 const char* automatch_error, char* scratch, size_t size);
void lumo_np_join_selected(LumoModel* model);
// np_join for a room, from a free local port of 7778 and up: false, with the status line
// set, when none is free or the slot is absent.  The entry itself is the target, its texts
// ended inside their fields.
bool lumo_np_join_entry(LumoModel* model, LumoLobbyEntry* entry, const char* password,
                        int* result);
// A join that went through: the LAN fields and the room's seats.
void lumo_np_take_joined(LumoModel* model, const LumoLobbyEntry& entry);

constexpr const char* kLumoNetworkSettingsPath = "saves/netplay/network settings";
// The lobby browser reads the file once per launcher run; the path is for the tests.
void lumo_np_settings_read(LumoModel* model, const char* path = kLumoNetworkSettingsPath);
bool lumo_np_settings_write(const LumoModel* model, const char* path = kLumoNetworkSettingsPath);

void lumo_np_sync_lan_interfaces(LumoModel* model);
// Each frame of the lobby browser: the blocked ids, once per connection and on change.
void lumo_np_push_blocked(LumoModel* model);

// The account's name while signed in, else the player name.
const char* lumo_np_display_name(const LumoModel* model);
// Opens Player Name with that name in the field.
void lumo_np_adopt_account_name(LumoModel* model);
bool lumo_np_signed_in(const LumoModel* model);

// The flag of a two-letter code (only the first two bytes are read), then a 6-pixel gap.
void lumo_np_country_flag(const LumoTheme* theme, const char* code);
// A read-only line whose text can be selected and copied.
void lumo_np_edit_field(const char* label, char* buffer, size_t size, const LumoTheme* theme);
