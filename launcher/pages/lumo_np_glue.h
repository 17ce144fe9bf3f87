// What every netplay page shares over the online provider: connecting and refreshing, the
// texts of the provider's error codes, joining the chosen room, the LAN interface list, the
// blocked-list push, the display name, the country flag and the network settings file
// ("saves/netplay/network settings").  Each call does nothing without a model, without
// netplay, or when the slot it needs is absent.  UI thread only.
#pragma once

#include "services/text.h"

#include <cstddef>
#include <string>
#include <string_view>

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
// What a text slot answered, read as a field of the given size: the provider's texts are
// meant to end, but a runaway one is not read past the field it stands for.
std::string lumo_np_slot_text(const char* (*slot)(void*), const LumoNetplayProvider* provider,
                              size_t size);
// A text into a field of the model, cut before a UTF-8 sequence that would not fit; null is "".
template <size_t N> void lumo_np_set(char (&to)[N], const char* from) {
    text_copy_utf8(to, N, from ? from : "");
}

// Status lines that more than one page sets.
constexpr const char* kLumoNpConnecting = "Connecting to lobby server\xE2\x80\xA6";
constexpr const char* kLumoNpNameRefused = "That name can't be used. Please pick another one.";
constexpr const char* kLumoNpLobbyNameRefused =
    "That lobby name can't be used. Please rename the lobby.";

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

// The account's name while signed in with one, else empty.
std::string lumo_np_account_name(const LumoModel* model);
// The account's name while signed in, else the player name.
std::string lumo_np_display_name(const LumoModel* model);
// Opens Player Name with that name in the field.
void lumo_np_adopt_account_name(LumoModel* model);
bool lumo_np_signed_in(const LumoModel* model);

// Provider or user text in a theme colour, never formatted.
void lumo_np_text(const LumoTheme* theme, int colour, std::string_view text);
void lumo_np_dim(const LumoTheme* theme, std::string_view text);
// The same, wrapped at `width` from the cursor.
void lumo_np_wrapped(const LumoTheme* theme, int colour, std::string_view text, float width);
// Text other players wrote (names, room names, chat): drawn as it stands, never as a format,
// with emoji in their drawn form; the second in a theme colour.
void lumo_np_player_text(const char* text);
void lumo_np_player_line(const LumoTheme* theme, int colour, const std::string& text);

// The flag of a two-letter code (only the first two bytes are read), then a 6-pixel gap.
void lumo_np_country_flag(const LumoTheme* theme, const char* code);
// A read-only line whose text can be selected and copied.
void lumo_np_edit_field(const char* label, char* buffer, size_t size, const LumoTheme* theme);
