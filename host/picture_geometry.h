// The picture's size for the coming frame, its widescreen margins, where and how the PPU
// draws, and whether the HD mode-7 capture follows the PPU.
#pragma once

#include "runtime/types.h"

constexpr int kFrameBufferWidth = 800; // the widest widescreen picture
constexpr int kFrameBufferHeight = 240;

// The host frame buffer the PPU draws into: 0x00RRGGBB.
extern u32 g_frame_pixels[kFrameBufferWidth * kFrameBufferHeight];

struct PictureGeometry {
    int width, height;
    int margin; // widescreen columns on each side
    bool widescreen;
    u32 render_flags; // bit 0 the layer path, bit 3 no sprite limit
    bool new_renderer_active;
    int output_width, output_height; // the last good output size
};

extern PictureGeometry g_geometry;

// The descriptor's picture size (or the title's picture_size answer for this output size)
// within its limits: a width outside 1..800 (1..2048 without widescreen) is 256, a height
// outside 1..240 is 224.
void picture_size_for_output(int output_width, int output_height, int* width, int* height);

void host_update_geometry();
struct Mode7CaptureSession;
// The host's own HD mode-7 capture session; null while none is attached.
Mode7CaptureSession* host_mode7_capture();
// Frees the HD mode-7 capture session (shut-down).
void host_geometry_shutdown();
