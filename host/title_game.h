// The setup build's game entries: with no recompiled code, every frame runs through the
// interpreter.
#pragma once

void title_game_run_frame();
void title_game_render();
void title_game_restart_point();
