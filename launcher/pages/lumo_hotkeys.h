// The two binding surfaces that are not console buttons: the HOTKEYS section of the
// settings page and the table of host actions (shortcuts or assist controls) with a
// keyboard and a controller column.  Captures go through the model capture.  UI thread only.
#pragma once

#include <cstdint>

struct LumoModel;
struct LumoTheme;

// Bit n lists hotkey n: the profile's mask (hotkeys 0-10 without a profile), plus 11-13
// with a solar sensor and 16 with the launcher hotkey.
uint32_t lumo_hotkey_mask(const LumoModel* model);

void lumo_page_hotkeys(LumoModel* model, const LumoTheme* theme);
// The controller page's table.
void lumo_page_host_shortcuts(LumoModel* model, const LumoTheme* theme);
// The Assist Tools page's table: row_limit rows when positive and below the action count.
void lumo_page_assist_binds(LumoModel* model, const LumoTheme* theme, const char* table_id,
                            int row_limit, bool with_reset);
// False only on "psx" while player 1 is not on a connected gamepad.
bool lumo_controller_shortcuts_available(const LumoModel* model);
