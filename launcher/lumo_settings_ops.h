// The settings rows' operations: each sets, toggles or cycles one field of the model's
// settings within its valid values, or gives the row's label.  An absent model makes a
// setter do nothing, a check answer false and a label answer its default text; a row that
// needs a host capability does nothing without it.  A cycler takes the next valid value and
// wraps.  Labels that format a number share one static buffer per label, valid until that
// label is asked again: UI thread only.
#pragma once

struct LumoModel;

void lumo_cycle_antialiasing(LumoModel* model);
const char* lumo_label_antialiasing(const LumoModel* model);
void lumo_cycle_aspect(LumoModel* model);
const char* lumo_label_aspect(const LumoModel* model);
void lumo_cycle_screen_layout(LumoModel* model);
const char* lumo_label_screen_layout(const LumoModel* model);
void lumo_cycle_fmv_filter(LumoModel* model);
const char* lumo_label_fmv_filter(const LumoModel* model);
void lumo_cycle_sample_rate(LumoModel* model);
const char* lumo_label_sample_rate(const LumoModel* model);
void lumo_cycle_present_target(LumoModel* model);
const char* lumo_label_present_target(const LumoModel* model);
void lumo_cycle_language(LumoModel* model);
const char* lumo_label_language(const LumoModel* model);
void lumo_cycle_rewind_depth(LumoModel* model);
const char* lumo_label_rewind_depth(const LumoModel* model);
void lumo_cycle_rewind_interval(LumoModel* model);
const char* lumo_label_rewind_interval(const LumoModel* model);
void lumo_cycle_scaling_filter(LumoModel* model);
const char* lumo_label_scaling_filter(const LumoModel* model);
void lumo_toggle_linear_filter(LumoModel* model);
void lumo_cycle_screen_model(LumoModel* model);
const char* lumo_label_screen_model(const LumoModel* model);
void lumo_cycle_supersampling(LumoModel* model);
const char* lumo_label_supersampling(const LumoModel* model);
// Returns the new width (0 without a model).
int lumo_cycle_window_size(LumoModel* model);
const char* lumo_label_window_size(const LumoModel* model);
const char* lumo_label_fullscreen(const LumoModel* model);
void lumo_set_fullscreen(LumoModel* model, int mode);
void lumo_set_window_scale(LumoModel* model, int scale);
const char* lumo_label_audio_device(const LumoModel* model);
void lumo_audio_device_set(LumoModel* model, const char* name);
void lumo_volume_step(LumoModel* model, int step);
void lumo_shader_clear(LumoModel* model);
// A preset needs the OpenGL output, so a non-empty path also selects it.
void lumo_set_shader(LumoModel* model, const char* path);

bool lumo_internal_res_available(const LumoModel* model);
int lumo_internal_res_count(const LumoModel* model);
int lumo_internal_res_index(const LumoModel* model);
const char* lumo_label_internal_res(const LumoModel* model);
const char* lumo_internal_res_label_at(const LumoModel* model, int index);
const char* lumo_internal_res_help(const LumoModel* model);
void lumo_set_internal_res(LumoModel* model, int index);

bool lumo_render_thread_shown(const LumoModel* model);
bool lumo_render_thread_on(const LumoModel* model);
int lumo_renderer_count(const LumoModel* model);
const char* lumo_label_renderer(const LumoModel* model);
const char* lumo_renderer_label_at(const LumoModel* model, int index);
const char* lumo_renderer_note(const LumoModel* model);
bool lumo_renderer_choice_shown(const LumoModel* model);
void lumo_set_renderer(LumoModel* model, int index);
// renderer_id from renderer_index: empty without ids or outside the list.
void lumo_renderer_sync_id(LumoModel* model);

void lumo_set_run_ahead(LumoModel* model, int frames);
void lumo_set_scanline_strength(LumoModel* model, int percent);
int lumo_scanline_strength(const LumoModel* model);
void lumo_toggle_scanlines(LumoModel* model);
void lumo_set_hd_pack_path(LumoModel* model, const char* path);
void lumo_set_msu1_dir(LumoModel* model, const char* path);
void lumo_set_gyro_sensitivity(LumoModel* model, float value);
void lumo_set_vsync_mode(LumoModel* model, int mode);
void lumo_toggle_vsync(LumoModel* model);
const char* lumo_label_vsync_mode(const LumoModel* model);
void lumo_cycle_texture_filter(LumoModel* model);
const char* lumo_label_texture_filter(const LumoModel* model);

void lumo_toggle_affine_smoothing(LumoModel* model);
void lumo_toggle_frame_blend(LumoModel* model);
void lumo_toggle_frame_interpolation(LumoModel* model);
void lumo_toggle_hd_textures(LumoModel* model);
void lumo_toggle_integer_scaling(LumoModel* model);
void lumo_toggle_msu1(LumoModel* model);
void lumo_toggle_rewind(LumoModel* model);
void lumo_toggle_skip_fmv(LumoModel* model);
void lumo_toggle_spu_hq(LumoModel* model);

// Every label of a cycling option, for a combo box: cycles a scratch copy of the model
// until a label repeats (at most 64) and hands each to emit.  The model is untouched; the
// scratch copy is shared, so calls must not overlap.  Returns the number emitted.
int lumo_option_labels(const LumoModel* model, void (*next)(LumoModel*),
                       const char* (*label)(const LumoModel*),
                       void (*emit)(const char* text, void* user), void* user);
