// The setup build's game entries: with no recompiled code, every frame runs through the
// interpreter, and the runtime's own host block is the title's part of a save state.
#pragma once

#include "runtime/frame.h"

void title_game_run_frame();
void title_game_render();
void title_game_restart_point();

extern const GameInfo g_title_game_info;
