// The DISPLAY section of the settings page: one column of picture settings, a label on the
// left and its control on the right.  Which rows exist is decided every frame from what the
// host offers; values change only through the settings operations, which clamp them.  A
// host with none of the extended picture options gets a short layout.  No state of its own.
#pragma once

struct LumoModel;
struct LumoTheme;

// Any extended picture option: selects the full layout.
bool lumo_ui_display_has_extras(const LumoModel* model);
// The settings page's display column is tall: the extras or any other optional row.
bool lumo_ui_display_column_tall(const LumoModel* model);

void lumo_page_display(LumoModel* model, const LumoTheme* theme);

// Rows both layouts share.
void lumo_page_render_threads(LumoModel* model, const LumoTheme* theme);
void lumo_page_fullscreen(LumoModel* model, const LumoTheme* theme);
void lumo_page_aspect(LumoModel* model, const LumoTheme* theme);
void lumo_page_run_ahead(LumoModel* model, const LumoTheme* theme);
// While an enabled mod feature keeps VSync off: a disabled "Off" and the feature's name in
// place of the VSync row, and true.  Otherwise draws nothing and returns false.
bool lumo_page_vsync_override(LumoModel* model, const LumoTheme* theme);
// The VSync combo's width ("VRR" counts only when the host offers it).
float lumo_vsync_width(const LumoModel* model, const LumoTheme* theme);
