// The OpenGL output back end.
#pragma once

#include "host/present.h"
#include "host/title_descriptor.h"

extern const OutputBackend g_gl_output_backend;

void output_gl_set_vsync(int mode); // 0 off, 1 on, 2 adaptive
using TitleViewportHook = decltype(TitleDescriptor::viewport);
void output_gl_set_viewport_hook(TitleViewportHook viewport);
// The screenshot request of the OpenGL back end.
void output_gl_request_screenshot();
