// View 3: the list of rooms, PLAYERS ONLINE and SERVER CHAT, and the Automatch and
// "Match found" modals that belong to it.
#pragma once

#include <cstddef>

struct LumoModel;
struct LumoTheme;
struct LumoNetplayProvider;
struct LumoLobbyEntry;

void lumo_page_lobby_browser(LumoModel* model, const LumoTheme* theme);
void lumo_page_players_online(LumoModel* model, const LumoTheme* theme,
                              const LumoNetplayProvider* provider);
// Both modals; every frame while the browser is shown.
void lumo_page_automatch(LumoModel* model, const LumoTheme* theme);
// The footer's Automatch button: leaves the queue when queued, else joins or offers the
// queues to choose from.
void lumo_np_automatch_click(const LumoNetplayProvider* provider, bool queued, LumoModel* model);

// A room's list name: the name (or "Unnamed lobby") and its kind and lock marks, cut to 95
// bytes.
void lumo_np_lobby_label(const LumoLobbyEntry& entry, char* out, size_t capacity);
