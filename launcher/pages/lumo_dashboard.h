// The dashboard (view 0) and the settings page (view 1): the profile's section ids laid
// out in columns that depend on the window width.
#pragma once

struct LumoModel;
struct LumoTheme;

// Layout hints the sections read while these pages draw them.
extern bool g_lumo_settings_two_columns;
extern bool g_lumo_dash_game_alone;
extern bool g_lumo_dash_save_compact;

// The audio column is tall when the audio section offers its optional rows; a short one
// gets a fixed height in two columns.
bool lumo_settings_audio_tall(const LumoModel* model);

void lumo_page_dashboard(LumoModel* model, const LumoTheme* theme, float width);
void lumo_page_settings(LumoModel* model, const LumoTheme* theme);
