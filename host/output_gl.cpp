// Until the OpenGL path lands its back end cannot start, so the start-up falls back to the
// SDL renderer as it does on a machine without OpenGL.
#include "host/output_gl.h"

namespace {
int g_vsync = 1;
TitleViewportHook g_viewport = nullptr;

bool gl_init(SdlWindow*) { return false; }
void gl_destroy() {}
bool gl_output_size(int* width, int* height) {
    *width = *height = 0;
    return false;
}
void gl_begin_frame(int, int, u32** pixels, int* pitch) {
    *pixels = nullptr;
    *pitch = 0;
}
void gl_end_frame() {}
void gl_apply_vsync() {}
} // namespace

const OutputBackend g_gl_output_backend = {gl_init,        gl_destroy,   gl_output_size,
                                           gl_begin_frame, gl_end_frame, gl_apply_vsync};

void output_gl_set_vsync(int mode) { g_vsync = mode; }
void output_gl_set_viewport_hook(TitleViewportHook viewport) { g_viewport = viewport; }

void output_gl_request_screenshot() {}
