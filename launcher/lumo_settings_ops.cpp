/*
 * Steps, sets and names the values in model->settings within what model->host and model->profile
 * offer. A cycle function moves a value to its next choice and wraps, a set function limits or
 * refuses its argument, and a label function turns the stored value into display text, often with
 * a built-in fallback. Changes are plain writes to the model; nothing is saved or applied here.
 * Labels with numbers are formatted in static buffers, so they last until the same function is
 * called again and belong to one thread. lumo_option_labels joins a cycle and a label function to
 * list a row's choices.
 */
#include "launcher/lumo_settings_ops.h"

#include "launcher/lumo_model.h"
#include "services/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// When low is above high the answer is high, so an index limited to an empty list would come out
// as -1. The two index helpers below therefore need a count of at least 1.
template <typename T> T clamp(T value, T low, T high) {
    return std::min(std::max(value, low), high);
}

// The entry after value in the cycle; a value not in it counts as `missing`.
template <size_t N> int32_t next_of(const int32_t (&cycle)[N], int32_t value, int32_t missing) {
    // The last entry wraps to the first: in kWindowWidths 1920 is followed by 960. `missing` need
    // not be the first entry.
    for (size_t i = 0; i < N; ++i) {
        if (cycle[i] == value) return cycle[(i + 1) % N];
    }
    return missing;
}

template <size_t N> bool one_of(const int32_t (&list)[N], int32_t value) {
    return std::find(list, list + N, value) != list + N;
}

// Any non-zero value counts as on, so the result is 0 or 1 whatever was stored.
void flip(int32_t& value) { value = value == 0 ? 1 : 0; }

// Index limited to the list; a negative index is the first entry.
int32_t clamped(int32_t index, int32_t count) { return clamp(index, 0, count - 1); }

// The next index of a list, wrapping.
int32_t next_index(int32_t index, int32_t count) { return (clamped(index, count) + 1) % count; }

// A null list or a null entry becomes "". The index is not checked here, so the caller must limit
// it first.
const char* name_at(const char* const* names, int32_t index) {
    return names && names[index] ? names[index] : "";
}

constexpr int32_t kAntialiasing[] = {0, 2, 4, 8};
// The order of these tables is the order of the steps and need not rise: 32040 is followed by
// 32000.
constexpr int32_t kSampleRates[] = {32040, 32000, 44100, 48000};
constexpr int32_t kPresentTargets[] = {0, 90, 120, 144, 165, 240};
constexpr int32_t kRewindDepths[] = {50, 100, 150, 200};
constexpr int32_t kRewindIntervals[] = {1, 4, 8, 12, 15, 30};
constexpr int32_t kWindowWidths[] = {960, 1280, 1600, 1920};
// The position is the display_aspect value, and lumo_cycle_aspect uses the same number as a bit of
// aspect_mask. lumo_label_window_size works out its height from it too, so these must change
// together.
const char* const kBuiltinAspects[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
const char* const kBuiltinScreenModels[] = {"Raw", "CRT", "Composite", "Trinitron"};
const char* const kFullscreenModes[] = {"Off", "Borderless", "Exclusive"};

bool has_list(const void* pointer, int32_t count) { return pointer && count >= 1; }

// 4 is the length of kBuiltinScreenModels, which serves when the profile has no names.
int32_t screen_model_count(const LumoModel* m) {
    return m->profile && m->profile->screen_models ? m->profile->screen_model_count : 4;
}

// Tests the pointer alone: an id list with a count of 0 means that there are no renderers, not
// that the built-in pair applies.
bool renderer_ids(const LumoHostDesc& h) { return h.renderer_ids != nullptr; }

// The renderer label of one position: strict answers "" outside every list, otherwise a
// names-only index is clamped as the row's own label is.
const char* renderer_label(const LumoModel* m, int32_t index, bool strict) {
    const LumoHostDesc& h = m->host;
    if (renderer_ids(h)) {
        // With ids, an index outside the list gives "" whether strict or not. Limiting applies to
        // the names-only case: with 3 names, index 5 is "" when strict and the third name
        // otherwise.
        if (index < 0 || index >= h.renderer_count) return "";
        const char* name = h.renderer_names ? h.renderer_names[index] : nullptr;
        // An empty or missing name falls back to the id, so the row still shows something.
        return name && name[0] ? name : name_at(h.renderer_ids, index);
    }
    if (has_list(h.renderer_names, h.renderer_count)) {
        if (strict && (index < 0 || index >= h.renderer_count)) return "";
        return name_at(h.renderer_names, clamped(index, h.renderer_count));
    }
    if (strict && (index < 0 || index > 1)) return "";
    // Without a host list there are two renderers, and any index other than 0 means the second.
    if (m->profile && m->profile->renderer_names)
        return m->profile->renderer_names[index == 0 ? 0 : 1];
    return index == 0 ? "Software" : "OpenGL";
}

// Taking the array by reference keeps its size known to sizeof, and a plain pointer will not
// compile here. A null path empties the field.
void copy_path(char (&field)[512], const char* path) {
    text_copy_utf8(field, sizeof field, path ? path : "");
}
} // namespace

void lumo_cycle_antialiasing(LumoModel* model) {
    if (!model) return;
    int32_t& value = model->settings.antialiasing;
    value = next_of(kAntialiasing, value, 0);
}

const char* lumo_label_antialiasing(const LumoModel* model) {
    switch (model ? model->settings.antialiasing : 0) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    // A value outside the table, such as 3, still shows as on; the next step sets it to 0.
    default: return "On";
    }
}

void lumo_cycle_aspect(LumoModel* model) {
    if (!model) return;
    const LumoHostDesc& h = model->host;
    LumoSettings& s = model->settings;
    // The aspect is held when the lock and fullscreen are both set; either one alone lets it
    // change.
    if (h.has_aspect_lock && s.aspect_lock && s.fullscreen) return;
    // The host's own names win over the mask. With neither, the aspect stays as it is.
    if (has_list(h.aspect_names, h.aspect_count)) {
        // next_index limits before it steps: with 4 names a stored 9 counts as 3 and goes to 0,
        // and -5 counts as 0 and goes to 1.
        s.display_aspect = next_index(s.display_aspect, h.aspect_count);
    } else if (h.aspect_mask) {
        int32_t aspect = clamp(s.display_aspect, 0, 2);
        for (int step = 0; step < 3; ++step) {
            aspect = (aspect + 1) % 3;
            // Aspect 0 needs no bit, so three tries are enough to find a stop. With a mask of 4, a
            // step from 0 passes over 1 and takes 2, and the next returns to 0.
            if (aspect == 0 || (h.aspect_mask & (1u << aspect))) break;
        }
        s.display_aspect = aspect;
    }
}

const char* lumo_label_aspect(const LumoModel* model) {
    const int32_t aspect = model ? model->settings.display_aspect : 0;
    if (model && has_list(model->host.aspect_names, model->host.aspect_count))
        return name_at(model->host.aspect_names, clamped(aspect, model->host.aspect_count));
    return kBuiltinAspects[clamped(aspect, 3)];
}

void lumo_cycle_screen_layout(LumoModel* model) {
    if (!model || !has_list(model->host.screen_layout_names, model->host.screen_layout_count))
        return;
    int32_t& layout = model->settings.screen_layout;
    layout = next_index(layout, model->host.screen_layout_count);
}

const char* lumo_label_screen_layout(const LumoModel* model) {
    if (!model || !has_list(model->host.screen_layout_names, model->host.screen_layout_count))
        return "Default";
    return name_at(model->host.screen_layout_names,
                   clamped(model->settings.screen_layout, model->host.screen_layout_count));
}

void lumo_cycle_fmv_filter(LumoModel* model) {
    if (!model || !model->host.has_fmv_filter) return;
    int32_t& filter = model->settings.fmv_filter;
    // Runs 1, 2, 3, 4 and back to 1. An unset 0 is labelled "Bicubic" like 4, and both move on to
    // "Nearest".
    filter = (filter >= 1 && filter < 4) ? filter + 1 : 1;
}

const char* lumo_label_fmv_filter(const LumoModel* model) {
    switch (model ? model->settings.fmv_filter : 0) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
    }
}

void lumo_cycle_sample_rate(LumoModel* model) {
    if (!model) return;
    int32_t& rate = model->settings.audio_rate;
    rate = next_of(kSampleRates, rate, kSampleRates[1]);
}

const char* lumo_label_sample_rate(const LumoModel* model) {
    // The buffer holds the longest int with its unit, and the next call overwrites it.
    static char label[16];
    std::snprintf(label, sizeof label, "%d Hz", model ? model->settings.audio_rate : 0);
    return label;
}

void lumo_cycle_present_target(LumoModel* model) {
    if (!model) return;
    int32_t& target = model->settings.present_target;
    target = next_of(kPresentTargets, target, 90);
}

const char* lumo_label_present_target(const LumoModel* model) {
    static char label[16];
    const int32_t target = model ? model->settings.present_target : 0;
    // 0 follows the display and has no number to print.
    if (target == 0) return "Display refresh";
    std::snprintf(label, sizeof label, "%d fps", target);
    return label;
}

void lumo_cycle_language(LumoModel* model) {
    if (!model || !has_list(model->host.language_names, model->host.language_count)) return;
    int32_t& language = model->settings.language;
    language = next_index(language, model->host.language_count);
}

const char* lumo_label_language(const LumoModel* model) {
    if (!model || !has_list(model->host.language_names, model->host.language_count)) return "";
    return name_at(model->host.language_names,
                   clamped(model->settings.language, model->host.language_count));
}

void lumo_cycle_rewind_depth(LumoModel* model) {
    if (!model || !model->host.has_rewind) return;
    int32_t& depth = model->settings.rewind_depth;
    // A depth outside the table is labelled 50, so the step goes to 100, the entry after the one
    // shown.
    depth = next_of(kRewindDepths, depth, 100);
}

const char* lumo_label_rewind_depth(const LumoModel* model) {
    static char label[16];
    const int32_t depth = model ? model->settings.rewind_depth : 0;
    std::snprintf(label, sizeof label, "%d", one_of(kRewindDepths, depth) ? depth : 50);
    return label;
}

void lumo_cycle_rewind_interval(LumoModel* model) {
    if (!model || !model->host.has_rewind) return;
    int32_t& interval = model->settings.rewind_interval;
    // Likewise here: an unknown interval is shown as 15 and steps to 30.
    interval = next_of(kRewindIntervals, interval, 30);
}

const char* lumo_label_rewind_interval(const LumoModel* model) {
    static char label[16];
    const int32_t interval = model ? model->settings.rewind_interval : 0;
    std::snprintf(label, sizeof label, "%d", one_of(kRewindIntervals, interval) ? interval : 15);
    return label;
}

void lumo_cycle_scaling_filter(LumoModel* model) {
    if (!model || !model->host.has_scaling_filter) return;
    LumoSettings& s = model->settings;
    // Two flags hold one three-way choice: nearest (both 0), linear, sharp, then nearest again.
    // Sharp is tested first here and in the label, so if both flags are set they count as sharp
    // and this branch clears both.
    if (s.sharp_scaling) {
        s.sharp_scaling = 0;
        s.linear_filtering = 0;
    } else if (s.linear_filtering) {
        s.linear_filtering = 0;
        s.sharp_scaling = 1;
    } else {
        s.linear_filtering = 1;
    }
}

const char* lumo_label_scaling_filter(const LumoModel* model) {
    if (model && model->settings.sharp_scaling) return "Sharp fractional";
    if (model && model->settings.linear_filtering) return "Linear";
    return "Nearest";
}

void lumo_toggle_linear_filter(LumoModel* model) {
    if (!model) return;
    LumoSettings& s = model->settings;
    flip(s.linear_filtering);
    // Turning linear on ends sharp scaling, which would otherwise win in the label. Turning linear
    // off does not bring sharp back.
    if (s.linear_filtering && model->host.has_scaling_filter) s.sharp_scaling = 0;
}

void lumo_cycle_screen_model(LumoModel* model) {
    if (!model) return;
    int32_t& screen = model->settings.screen_model;
    screen = next_index(screen, screen_model_count(model));
}

const char* lumo_label_screen_model(const LumoModel* model) {
    const int32_t screen = model ? model->settings.screen_model : 0;
    if (model && model->profile && model->profile->screen_models)
        return name_at(model->profile->screen_models, clamped(screen, screen_model_count(model)));
    return kBuiltinScreenModels[clamped(screen, 4)];
}

void lumo_cycle_supersampling(LumoModel* model) {
    if (!model) return;
    int32_t& factor = model->settings.supersampling;
    // Limited to 1..4 before stepping: 3 gives 4, 4 gives 1, and an unset 0 counts as 1 and gives
    // 2.
    factor = clamp(factor, 1, 4) % 4 + 1;
}

const char* lumo_label_supersampling(const LumoModel* model) {
    static char label[8];
    const int32_t factor = model ? model->settings.supersampling : 1;
    std::snprintf(label, sizeof label, "%dx", (factor >= 2 && factor <= 4) ? factor : 1);
    return label;
}

// Returns the new width, or 0 without a model. No height is stored; the label derives it from the
// aspect.
int lumo_cycle_window_size(LumoModel* model) {
    if (!model) return 0;
    int32_t& width = model->settings.window_width;
    width = next_of(kWindowWidths, width, 1280);
    return width;
}

const char* lumo_label_window_size(const LumoModel* model) {
    static char label[32];
    int32_t width = model ? model->settings.window_width : 0;
    // A width that is not set is shown as the smallest entry of the table.
    if (width < 1) width = 960;
    const int32_t aspect = model ? model->settings.display_aspect : 0;
    // Wide enough for any width the host hands over.
    const int64_t wide = width;
    // The product is taken before the division, hence the 64-bit type. A width of 1280 gives 960
    // for 4:3, 720 for 16:9 and 548 for 21:9, rounded down.
    const int64_t height = aspect <= 0 ? wide * 3 / 4 : aspect == 1 ? wide * 9 / 16 : wide * 9 / 21;
    // The two escaped bytes are the multiplication sign in UTF-8.
    std::snprintf(label, sizeof label, "%d \xC3\x97 %lld", width, static_cast<long long>(height));
    return label;
}

const char* lumo_label_fullscreen(const LumoModel* model) {
    return kFullscreenModes[clamped(model ? model->settings.fullscreen : 0, 3)];
}

void lumo_set_fullscreen(LumoModel* model, int mode) {
    // 0 is off, 1 borderless and 2 exclusive, as in kFullscreenModes; other modes go to the
    // nearest end.
    if (model) model->settings.fullscreen = clamp(mode, 0, 2);
}

void lumo_set_window_scale(LumoModel* model, int scale) {
    if (model) model->settings.window_scale = clamp(scale, 1, 6);
}

const char* lumo_label_audio_device(const LumoModel* model) {
    // An empty name stands for the system's default device, so setting null or "" goes back to it.
    if (!model || !model->settings.audio_device[0]) return "(system default)";
    return model->settings.audio_device;
}

void lumo_audio_device_set(LumoModel* model, const char* name) {
    if (!model) return;
    text_copy_utf8(model->settings.audio_device, sizeof model->settings.audio_device,
                   name ? name : "");
}

void lumo_volume_step(LumoModel* model, int step) {
    if (!model) return;
    // Added in 64 bits so that a large step cannot overflow before the limit applies: 95 plus 10
    // ends at 100.
    const int64_t volume = static_cast<int64_t>(model->settings.volume) + step;
    model->settings.volume = static_cast<int32_t>(clamp<int64_t>(volume, 0, 100));
}

void lumo_shader_clear(LumoModel* model) {
    // Empties the path alone; the output method and renderer that lumo_set_shader chose stay.
    if (model && model->host.has_shaders) model->settings.shader_path[0] = '\0';
}

void lumo_set_shader(LumoModel* model, const char* path) {
    if (!model || !model->host.has_shaders) return;
    LumoSettings& s = model->settings;
    copy_path(s.shader_path, path);
    // An empty path just removes the shader and must not switch the renderer.
    if (!s.shader_path[0]) return;
    s.output_method = 2;
    s.renderer_index = 1;
    const LumoHostDesc& h = model->host;
    // renderer_id has to name the same entry as renderer_index, now 1. A host with fewer than two
    // ids leaves it empty, the rule lumo_renderer_sync_id follows as well.
    const char* id = (h.renderer_ids && h.renderer_count > 1) ? name_at(h.renderer_ids, 1) : "";
    text_copy_utf8(s.renderer_id, sizeof s.renderer_id, id);
}

bool lumo_internal_res_available(const LumoModel* model) {
    if (!model || !model->host.has_supersampling) return false;
    const LumoHostDesc& h = model->host;
    // Names and values are parallel lists, so both must be there before an index means anything.
    return h.internal_res_names && h.internal_res_values && h.internal_res_count >= 1;
}

int lumo_internal_res_count(const LumoModel* model) {
    // The index functions below are bounded by this count, so a null model or a missing list ends
    // here as 0 and is not dereferenced later.
    return lumo_internal_res_available(model) ? model->host.internal_res_count : 0;
}

int lumo_internal_res_index(const LumoModel* model) {
    for (int i = 0; i < lumo_internal_res_count(model); ++i) {
        // The setting holds the host's value, not a position. If the value is not in the list the
        // answer is -1, which lumo_internal_res_label_at turns into "".
        if (model->host.internal_res_values[i] == model->settings.internal_res) return i;
    }
    return -1;
}

const char* lumo_label_internal_res(const LumoModel* model) {
    return lumo_internal_res_label_at(model, lumo_internal_res_index(model));
}

const char* lumo_internal_res_label_at(const LumoModel* model, int index) {
    if (index < 0 || index >= lumo_internal_res_count(model)) return "";
    return name_at(model->host.internal_res_names, index);
}

const char* lumo_internal_res_help(const LumoModel* model) {
    return lumo_internal_res_available(model) ? model->host.internal_res_help : nullptr;
}

void lumo_set_internal_res(LumoModel* model, int index) {
    // An index outside the list is ignored, not limited as lumo_set_renderer does.
    if (index < 0 || index >= lumo_internal_res_count(model)) return;
    model->settings.internal_res = model->host.internal_res_values[index];
}

bool lumo_render_thread_shown(const LumoModel* model) {
    return model && model->host.has_render_thread && model->settings.renderer_index == 1;
}

// The stored flag survives a change of renderer but counts as off until the renderer at index 1 is
// chosen again.
bool lumo_render_thread_on(const LumoModel* model) {
    return lumo_render_thread_shown(model) && model->settings.render_thread;
}

int lumo_renderer_count(const LumoModel* model) {
    if (!model) return 2;
    const LumoHostDesc& h = model->host;
    // An id list may be empty, so 0 is a possible answer and callers must allow for it.
    if (renderer_ids(h)) return std::max(h.renderer_count, 0);
    // Names without a usable count mean the built-in pair, which renderer_label falls back to in
    // the same case.
    if (h.renderer_names) return h.renderer_count < 1 ? 2 : h.renderer_count;
    return 2;
}

const char* lumo_label_renderer(const LumoModel* model) {
    if (!model) return "Software";
    return renderer_label(model, model->settings.renderer_index, false);
}

const char* lumo_renderer_label_at(const LumoModel* model, int index) {
    if (!model) return "";
    return renderer_label(model, index, true);
}

const char* lumo_renderer_note(const LumoModel* model) {
    return model ? model->host.renderer_note : nullptr;
}

bool lumo_renderer_choice_shown(const LumoModel* model) {
    if (!model || !model->host.has_renderer_choice) return false;
    // An empty id list leaves nothing to choose, so the row is hidden even though the host offers
    // the choice.
    return !(renderer_ids(model->host) && model->host.renderer_count < 1);
}

void lumo_set_renderer(LumoModel* model, int index) {
    if (!model || !model->host.has_renderer_choice) return;
    const int count = lumo_renderer_count(model);
    // Without this an empty list would store -1 as the index.
    if (count < 1) return;
    model->settings.renderer_index = clamp(index, 0, count - 1);
    // Must follow the change of index, since the id is looked up from it.
    lumo_renderer_sync_id(model);
}

void lumo_renderer_sync_id(LumoModel* model) {
    if (!model) return;
    const LumoHostDesc& h = model->host;
    const int index = model->settings.renderer_index;
    // An index without an id empties renderer_id, so that no id of an earlier choice is left
    // behind.
    const char* id = (h.renderer_ids && index >= 0 && index < h.renderer_count)
                         ? name_at(h.renderer_ids, index)
                         : "";
    text_copy_utf8(model->settings.renderer_id, sizeof model->settings.renderer_id, id);
}

void lumo_set_run_ahead(LumoModel* model, int frames) {
    if (model && model->host.has_run_ahead) model->settings.run_ahead = clamp(frames, 0, 4);
}

void lumo_set_scanline_strength(LumoModel* model, int percent) {
    // Starts at 1 because a stored 0 means not set, which lumo_scanline_strength reads as 50.
    if (model && model->host.has_scanlines)
        model->settings.scanline_strength = clamp(percent, 1, 100);
}

int lumo_scanline_strength(const LumoModel* model) {
    const int32_t strength = model ? model->settings.scanline_strength : 0;
    return (strength >= 1 && strength <= 100) ? strength : 50;
}

void lumo_toggle_scanlines(LumoModel* model) {
    if (!model || !model->host.has_scanlines) return;
    LumoSettings& s = model->settings;
    flip(s.scanlines);
    // Applies when scanlines have just been turned on: an unset strength becomes 50, and one
    // chosen earlier is kept.
    if (s.scanlines && s.scanline_strength == 0) s.scanline_strength = 50;
}

void lumo_set_hd_pack_path(LumoModel* model, const char* path) {
    // Stored without asking the host for the feature; null clears it. The MSU-1 folder is handled
    // alike.
    if (model) copy_path(model->settings.hd_pack_path, path);
}

void lumo_set_msu1_dir(LumoModel* model, const char* path) {
    if (model) copy_path(model->settings.msu1_dir, path);
}

void lumo_set_gyro_sensitivity(LumoModel* model, float value) {
    if (model && model->host.has_gyro) model->settings.gyro_sensitivity = clamp(value, 0.25f, 4.0f);
}

void lumo_set_vsync_mode(LumoModel* model, int mode) {
    if (!model || !model->host.has_vsync_choice) return;
    // 1 is on, 2 off, 3 adaptive and 4 VRR. A mode that is not offered is ignored, since limiting
    // it would pick a different mode.
    if ((mode >= 1 && mode <= 3) || (mode == 4 && model->host.has_vrr))
        model->settings.vsync = mode;
}

void lumo_toggle_vsync(LumoModel* model) {
    if (!model || !model->host.has_vsync_choice) return;
    // Off becomes plain on, and every other mode becomes off, so adaptive or VRR does not return
    // on the second toggle.
    model->settings.vsync = model->settings.vsync == 2 ? 1 : 2;
}

const char* lumo_label_vsync_mode(const LumoModel* model) {
    switch (model ? model->settings.vsync : 1) {
    case 2: return "Off";
    case 3: return "Adaptive";
    case 4: return "VRR";
    default: return "On";
    }
}

void lumo_cycle_texture_filter(LumoModel* model) {
    if (!model) return;
    const LumoHostDesc& h = model->host;
    int32_t& filter = model->settings.texture_filter;
    // Without a host list the setting is a simple flag, nearest or bilinear.
    if (h.texture_filter_count < 1) {
        flip(filter);
        return;
    }
    // The setting holds one of the host's values, not its position. With the values 0, 3 and 5, 3
    // goes to 5, 5 wraps to 0, and an unlisted 7 goes to 0.
    int32_t next = h.texture_filter_values[0];
    for (int32_t i = 0; i < h.texture_filter_count; ++i) {
        if (h.texture_filter_values[i] == filter) {
            next = h.texture_filter_values[(i + 1) % h.texture_filter_count];
            break;
        }
    }
    filter = next;
}

const char* lumo_label_texture_filter(const LumoModel* model) {
    if (!model) return "Nearest";
    const LumoHostDesc& h = model->host;
    const int32_t filter = model->settings.texture_filter;
    if (h.texture_filter_count < 1) return filter ? "Bilinear" : "Nearest";
    for (int32_t i = 0; i < h.texture_filter_count; ++i) {
        if (h.texture_filter_values[i] == filter) return name_at(h.texture_filter_names, i);
    }
    // An unlisted value shows the first name, which is also the entry the next step selects.
    return name_at(h.texture_filter_names, 0);
}

void lumo_toggle_affine_smoothing(LumoModel* model) {
    if (model && model->host.has_affine_smoothing) flip(model->settings.affine_smoothing);
}

void lumo_toggle_frame_blend(LumoModel* model) {
    if (model && model->host.has_frame_blend) flip(model->settings.frame_blend);
}

void lumo_toggle_frame_interpolation(LumoModel* model) {
    // No host flag is asked here, nor for skip_fmv and spu_hq; the other toggles around them leave
    // the setting alone when the host lacks the feature.
    if (model) flip(model->settings.frame_interpolation);
}

void lumo_toggle_hd_textures(LumoModel* model) {
    if (model && model->host.has_hd_textures) flip(model->settings.hd_textures);
}

void lumo_toggle_integer_scaling(LumoModel* model) {
    if (model && model->host.has_integer_scaling) flip(model->settings.integer_scaling);
}

void lumo_toggle_msu1(LumoModel* model) {
    if (model && model->host.msu1_supported) flip(model->settings.msu1_enabled);
}

void lumo_toggle_rewind(LumoModel* model) {
    if (model && model->host.has_rewind) flip(model->settings.rewind_enabled);
}

void lumo_toggle_skip_fmv(LumoModel* model) {
    if (model) flip(model->settings.skip_fmv);
}

void lumo_toggle_spu_hq(LumoModel* model) {
    if (model) flip(model->settings.spu_hq);
}

// Finds a row's choices by stepping a copy of the model, so the real settings stay as they are.
// The first label emitted is the current one. With antialiasing at 4 it emits 4x, 8x, Off and 2x,
// then meets 4x again and returns 4.
int lumo_option_labels(const LumoModel* model, void (*next)(LumoModel*),
                       const char* (*label)(const LumoModel*),
                       void (*emit)(const char* text, void* user), void* user) {
    if (!model || !next || !label || !emit) return 0;
    // Both statics are shared by all calls, so emit must not call this function again, and a text
    // it wants to keep must be copied before the next listing.
    static LumoModel scratch;
    static char seen[64][64];
    scratch = *model;
    int count = 0;
    // Bounded by the room in seen, in case the labels do not repeat.
    while (count < 64) {
        const char* text = label(&scratch);
        char cut[64];
        // Copied at once because many label functions reuse one static buffer. Labels are compared
        // as cut to this size.
        text_copy_utf8(cut, sizeof cut, text ? text : "");
        bool repeated = false;
        // Compared with all labels so far, not just the first, because the start value may lie
        // outside the cycle. Antialiasing at 3 gives On, Off, 2x, 4x, 8x and then Off again, so it
        // stops at 5. A step that does nothing ends the list after one label.
        for (int i = 0; i < count && !repeated; ++i)
            repeated = std::strcmp(seen[i], cut) == 0;
        if (repeated) break;
        std::memcpy(seen[count], cut, sizeof cut);
        emit(seen[count], user);
        ++count;
        next(&scratch);
    }
    return count;
}
