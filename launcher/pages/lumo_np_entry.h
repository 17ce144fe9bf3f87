// The ways into netplay: the mode choice (view 8), sign-in (view 9) and its panel, and the
// Player Name, Network Settings, Host Lobby, Join Direct and Join Lobby modals with the UDP
// port rules of hosting and joining.  Room passwords go only to the provider.
#pragma once

struct LumoModel;
struct LumoTheme;

void lumo_page_netplay_mode(LumoModel* model, const LumoTheme* theme);
void lumo_page_sign_in(LumoModel* model, const LumoTheme* theme);
// True only while signed in.
bool lumo_page_sign_in_panel(LumoModel* model, const LumoTheme* theme);
// The display-size combo at the top of the netplay pages (two or more host sizes).
void lumo_page_netplay_view_size(LumoModel* model);
// One choice card, 150 high; variant 0 LAN, 1 online.  True when clicked.
bool lumo_np_card_row(const LumoTheme* theme, const char* id, const char* title,
                      const char* text, float width, int variant);

// Modals: each opens itself while its model flag is set.
void lumo_page_player_name(LumoModel* model, const LumoTheme* theme);
void lumo_page_network_settings(LumoModel* model, const LumoTheme* theme);
void lumo_page_host_lobby(LumoModel* model, const LumoTheme* theme);
void lumo_page_join_direct(LumoModel* model, const LumoTheme* theme);
void lumo_page_join_lobby(LumoModel* model, const LumoTheme* theme);
// All five, as the main view draws them.
void lumo_page_netplay_entry_modals(LumoModel* model, const LumoTheme* theme);

// The footer's buttons.
void lumo_np_host_lobby_click(LumoModel* model);
void lumo_np_network_settings_click(LumoModel* model);

// A port text is all digits with a value of 1 to 65535 ("0080" is 80).
bool lumo_np_port_valid(const char* text);
// What the modals' buttons do, for the pages and the tests.
bool lumo_np_create_lobby_ready(const LumoModel* model);
void lumo_np_create_lobby(LumoModel* model);
bool lumo_np_join_direct_ready(const LumoModel* model);
void lumo_np_join_direct(LumoModel* model);
void lumo_np_join_with_password(LumoModel* model);
// The Host Lobby modal's own error line.
const char* lumo_np_host_error();
