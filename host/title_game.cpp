#include "host/title_game.h"

#include "runtime/interp_frame.h"

void title_game_run_frame() { rt_interp_run_frame(); }
void title_game_render() { rt_render_frame(); }
void title_game_restart_point() { rt_interp_restart(); }
