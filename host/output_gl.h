// The OpenGL output back end: the frame as a texture drawn into an aspect-keeping rectangle,
// through a shader preset when one is set, with BMP screenshots and their flash.
#pragma once

#include "host/present.h"
#include "host/title_descriptor.h"

struct Mode7Capture;

// Before the window exists: asks SDL for a core 3.3 context and fills the table.
void output_gl_install(OutputBackend* table);

bool output_gl_init(SdlWindow* window);
void output_gl_destroy();
bool output_gl_output_size(int* width, int* height);
void output_gl_begin_frame(int width, int height, u32** pixels, int* pitch);
void output_gl_end_frame();
// Makes the context current, sets the swap interval again and follows [Graphics] Shader.
void output_gl_apply_vsync();

// -1 adaptive, 0 off, 1 on; used from then on in place of the start value.
void output_gl_set_vsync_mode(int mode);
// The current frame's input for the HD mode-7 compositor, between begin and end frame.
void output_gl_set_hd_frame(const Mode7Capture* plane, const u32* overlay, int overlay_pitch);
using TitleViewportHook = decltype(TitleDescriptor::viewport);
void output_gl_set_viewport_hook(TitleViewportHook viewport);
// The next end frame writes a screenshot.
void output_gl_request_screenshot();
// Loads or drops the preset [Graphics] Shader names; the same path keeps the loaded one.
void output_gl_reload_shader();

// The picture rectangle for a source in an output (aspect index as [Graphics] DisplayAspect).
void output_gl_viewport(int source_width, int source_height, int output_width, int output_height,
                        int aspect, bool ignore_aspect, ViewportRect* rect);
// Reads the drawn picture back into "screenshots/screenshot_<local time>.bmp".
void output_gl_write_screenshot(int width, int height);
