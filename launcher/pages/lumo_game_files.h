// The "game" section: box art, the identification status with "Copy details", the facts
// table, Browse (with the built-in browser as fallback), the BIOS notice, the job error, the
// MSU-1 offer and the saves row.  Also the game-file pick request the wizard reuses.
#pragma once

#include "launcher/pages/lumo_picker_front.h"

struct LumoModel;
struct LumoTheme;

// With fill the child takes the area it is given; without it sizes itself to its content.
void lumo_page_game_files(LumoModel* model, const LumoTheme* theme, bool fill);
// Title ("Select game file" when empty), the non-null patterns among the first count, the
// description, and as start the chosen game when it is a file, else TESSEL_DISC_HINT when
// that names a file.  No completion.
LumoPickRequest lumo_game_file_pick_request(const LumoModel* model, const char* title,
                                            const char* const* patterns, int pattern_count,
                                            const char* description, bool embedded);
// Asks for a game file; the chosen path goes to lumo_game_select.
void lumo_pick_game_file(LumoModel* model, const char* title, const char* const* patterns,
                         int pattern_count, const char* description, bool embedded);
