// The controller configuration page: one player's input source with the pad-profile
// buttons, deadzone, mouse, motion, 3D camera keys, bindings with Auto Map, light gun and
// the host's shortcut table.  Panels appear by console profile and host capability.
// UI thread only.
#pragma once

struct LumoModel;
struct LumoTheme;

void lumo_page_controller_config(LumoModel* model, const LumoTheme* theme);

// Auto Map: the player it runs for and the next step, both -1 when idle.
struct LumoAutoMap {
    int player;
    int step;
};
extern LumoAutoMap g_lumo_auto_map;
