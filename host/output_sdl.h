// The SDL 2D renderer back end: a streaming texture of the picture's size, scaled into a
// letter-boxed rectangle of the window.
#pragma once

#include "host/present.h"
#include "platform/sdl3_compat.h"

bool output_sdl_init(SdlWindow* window);
void output_sdl_destroy();
bool output_sdl_output_size(int* width, int* height);
void output_sdl_begin_frame(int width, int height, u32** pixels, int* pitch);
void output_sdl_end_frame();
void output_sdl_apply_vsync();

extern const OutputBackend g_output_sdl;

// Where a width x height picture goes in an output of that size: [Graphics] DisplayAspect
// (0 4:3, 1 8:7, 2 1:1; any other value counts as 0) widens the pixels, the fit keeps the aspect
// unless it is ignored, and a fit within one source pixel of an edge fills it.
SdlRect output_sdl_destination(int width, int height, int output_width, int output_height,
                               int display_aspect, bool ignore_aspect);

// The renderer, for the dimmed pause; null without the SDL back end.
SdlRenderer* output_sdl_renderer();
