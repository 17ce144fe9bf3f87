// For disc consoles: the checklist of what the disc check found, and the two BIOS modals
// ("Switch BIOS?", "BIOS not ready to Play").  The SNES host never sets their state.
#pragma once

struct LumoModel;
struct LumoTheme;

void lumo_page_disc_verdicts(LumoModel* model, const LumoTheme* theme, float width);
// One row of the checklist table: dim label, value, and a status dot when asked.
void lumo_page_verdict_row(const char* label, const char* value, const LumoTheme* theme,
                           bool show_mark, bool mark_ok);
void lumo_page_bios_switch_modal(LumoModel* model, const LumoTheme* theme);
void lumo_page_bios_not_ready_modal(LumoModel* model, const LumoTheme* theme);
