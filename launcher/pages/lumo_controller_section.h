// The controller section of the dashboard: the player tabs, the panel of the chosen player
// (pad picture, pad type, input source, Configure, connection mark, pak kind) and its
// accessory pak panel.  It also owns the input-source entries that the controller page
// shares.  UI thread only.
#pragma once

struct LumoModel;
struct LumoPadInfo;
struct LumoTheme;

// The tab the section shows; falls back to 0 when outside the players shown.
extern int g_lumo_player_tab;

// Draws nothing when the host shows the paks in a section of their own.
void lumo_page_controller(LumoModel* model, const LumoTheme* theme);
void lumo_page_player_tab(LumoModel* model, const LumoTheme* theme, int count);
void lumo_page_player_tabs(LumoModel* model, const LumoTheme* theme, int player, float width);
void lumo_page_pak_slot(LumoModel* model, const LumoTheme* theme, int player, float width);
void lumo_page_player_header(int player, const char* label);
void lumo_page_analog_mode(LumoModel* model, const LumoTheme* theme, int player, float width);
void lumo_page_pak_kind(LumoModel* model, int player, float width);
// The connected pad with the player's instance id or GUID (whatever the input source), or
// null.
const LumoPadInfo* lumo_player_pad(const LumoModel* model, int player);
// The entries of an input-source combo; call between the combo's begin and end.
void lumo_page_device_kind(LumoModel* model, int player);
