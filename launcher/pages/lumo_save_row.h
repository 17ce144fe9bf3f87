// The battery save row (with the game-password row above it) and one memory-card slot
// panel.  Files change only through the launcher core's save operations.
#pragma once

struct LumoModel;
struct LumoTheme;

void lumo_page_sram(LumoModel* model, const LumoTheme* theme);
// Whether the game's save file is there: looked up once a frame, however many rows ask.
bool lumo_page_save_present(const LumoModel* model);
// Slot 0 or 1, shown as 1 or 2.
void lumo_page_memcard_slot(LumoModel* model, const LumoTheme* theme, int slot);
