// The room's mod plan: the host's "Lobby Mods" picker over the installed features, the
// guest's view of the plan with downloads from the host, and "Mod files needed" for files
// the lobby's mods take from the player's own copies of other games.  Both modals need a
// mod provider and are absent without one.  UI thread only.
#pragma once

#include "launcher/pages/lumo_mod_files.h"

#include <string>
#include <vector>

struct LumoModel;
struct LumoTheme;
struct LumoNetplayProvider;

// Open while lobby_mods_open is set.
void lumo_page_lobby_mods(LumoModel* model, const LumoTheme* theme,
                          const LumoNetplayProvider* provider, bool local_is_host);
// Opens by itself when the list of needed files grows; "Later" closes it until then.
void lumo_page_mod_files_needed(LumoModel* model, const LumoTheme* theme,
                                const LumoNetplayProvider* provider, bool local_is_host);

// Required files of the installed plan entries that are not selected yet, in plan order;
// empty unless both providers have the slots.
std::vector<LumoModLobbyEntry> lumo_np_needed_files(const LumoModel* model,
                                                    const LumoNetplayProvider* provider);
// The labels of the resources a member's hint names (keys split at ';'), each once, ", "
// between them.  Reads at most size bytes of the hint.
std::string lumo_np_member_hint_labels(const LumoModel* model, const char* hint, size_t size);
