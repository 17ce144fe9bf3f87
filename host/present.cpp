// Until the SDL renderer's presentation lands, its back end opens nothing and draws nothing,
// which is all the start-up needs of it.
#include "host/present.h"

namespace {
bool sdl_init(SdlWindow*) { return true; }
void sdl_destroy() {}
void sdl_output_size(int* width, int* height) { *width = *height = 0; }
bool sdl_begin_frame() { return false; }
void sdl_end_frame() {}
void sdl_apply_vsync() {}
} // namespace

const OutputBackend g_sdl_output_backend = {
    "sdl", sdl_init, sdl_destroy, sdl_output_size, sdl_begin_frame, sdl_end_frame, sdl_apply_vsync};
const OutputBackend* g_output_backend = nullptr;

void host_frame_blend_update() {}
void host_frame_blend_destroy() {}
