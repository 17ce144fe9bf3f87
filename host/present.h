// Picture output: the table every back end fills, the active one, and the presenter that
// turns the host frame buffer into the shown picture.
#pragma once

#include "runtime/types.h"

struct SdlWindow;

struct OutputBackend {
    bool (*init)(SdlWindow* window);
    void (*destroy)();
    // The drawable size in pixels; zeros and false when the back end cannot tell.
    bool (*output_size)(int* width, int* height);
    // A writable width x height surface of 0x00RRGGBB pixels; null when none is available.
    void (*begin_frame)(int width, int height, u32** pixels, int* pitch);
    void (*end_frame)();
    void (*apply_vsync)();
};

extern OutputBackend g_output; // the active back end; empty before start-up picks one

// The picture size of this frame (geometry and the title's picture_size hook).
void host_picture_size(int* width, int* height);

// One presentation of the current picture at this fraction of the frame interval.
void host_present_frame(double alpha);
// Renders the guest picture of that frame into the host frame buffer.
void host_render_picture(u32 frame);
// The save-state menu's thumbnail source: 1 when the title composed the picture into dst.
int host_frame_capture(u32* dst, u32 capacity, int* width, int* height);
// The toast, status and volume overlays onto a canvas (pitch in bytes), shrunk by divisor.
void host_draw_overlays(u32* canvas, int pitch, int width, int height, int divisor);
// The frame blender follows [Graphics] FrameBlend; forgets its frame after a load or reset.
void host_frame_blend_update();
void host_frame_blend_forget();
void host_frame_blend_destroy();
// Binary PPM, RR GG BB per pixel in row order; false when the file cannot be written.
bool host_write_ppm(const char* path, const u32* pixels, int pitch, int width, int height,
                    u32 frame, bool log);
// The last presented picture, the background of the modal overlays; null before the first.
const u32* host_last_presented(int* width, int* height);
