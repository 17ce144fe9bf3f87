// The main view's bottom bar (launcher-wide options, PLAY or RESUME with its gating,
// QUIT GAME, NETPLAY, the netplay action row) and the screen shown while the mod job
// prepares a launch.
#pragma once

#include <cstddef>

struct LumoModel;
struct LumoTheme;

void lumo_page_footer(LumoModel* model, const LumoTheme* theme, float height);
// Its own window over the main viewport, reading the published mod job.
void lumo_page_preparing(const LumoTheme* theme);
// Why a disabled PLAY cannot start: the first rule that applies.
void lumo_play_blocked_text(const LumoModel* model, char* out, size_t size);
