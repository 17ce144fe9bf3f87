// The OpenGL output back end.
#pragma once

#include "host/present.h"

extern const OutputBackend g_gl_output_backend;

void output_gl_set_vsync(int mode); // 0 off, 1 on, 2 adaptive
void output_gl_set_viewport_hook(void (*viewport)());
