/*
 * Connects the runtime's interpreter, renderer and host block to the GameInfo table through which
 * the title is run, saved and restored.
 */
#include "host/title_game.h"

#include "runtime/host_block.h"
#include "runtime/interp_frame.h"

void title_game_run_frame() { rt_interp_run_frame(); }
void title_game_render() { rt_render_frame(); }
void title_game_restart_point() { rt_interp_restart(); }

namespace {
// The block that read_state takes in is applied here, as a separate step after the load; the
// argument is not needed.
void after_load(u32) { rt_apply_pending_host_block(); }
} // namespace

const GameInfo g_title_game_info = {
    .id = "glimmerfen",
    .reserved2 = nullptr,
    .run_frame = title_game_run_frame,
    .render_frame = title_game_render,
    .reserved5 = nullptr,
    .save_prefix = "save",
    .write_state = rt_write_host_block,
    .read_state = rt_read_host_block,
    .after_load = after_load,
    .restart = title_game_restart_point,
    .reset = nullptr,
    .coverage_default = 0,
    .min_state_version = 0,
    .snapshot_extra_size = nullptr,
    .snapshot_extra_write = nullptr,
    .snapshot_extra_read = nullptr,
    .state_identity = nullptr,
    .validate_state = nullptr,
    .can_save_load = nullptr,
    .input_filter = nullptr,
    .end_frame = nullptr,
};
