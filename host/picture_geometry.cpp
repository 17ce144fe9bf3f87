/*
 * Settles the picture's size from the output and the title, then points the PPU at g_frame_pixels
 * with matching row length, margin and flags. The results stay in g_geometry, which also carries
 * the layer-path flag and the last good output size from one update to the next.
 */
#include "host/picture_geometry.h"

#include "chips/ppu.h"
#include "chips/ppu_mode7_capture.h"
#include "host/config.h"
#include "host/desktop_main.h"
#include "host/present.h"
#include "host/title_descriptor.h"
#include "platform/sdl3_compat.h"

u32 g_frame_pixels[kFrameBufferWidth * kFrameBufferHeight];
PictureGeometry g_geometry;

namespace {
Mode7CaptureSession* g_capture = nullptr;

// Asks the back end, then the window, and falls back on the last good size when both give nothing
// usable.
void output_size(int* width, int* height) {
    *width = *height = 0;
    if (g_output.output_size) g_output.output_size(width, height);
    if (*width <= 0 || *height <= 0) sdl3_window_size_in_pixels(g_window, width, height);
    if (*width <= 0 || *height <= 0) {
        *width = g_geometry.output_width;
        *height = g_geometry.output_height;
        return;
    }
    g_geometry.output_width = *width;
    g_geometry.output_height = *height;
}
} // namespace

void picture_size_for_output(int output_width, int output_height, int* width, int* height) {
    const bool wide = g_title && g_title->widescreen;
    *width = g_title && g_title->picture_width >= 1 ? g_title->picture_width : 256;
    *height = g_title && g_title->picture_height >= 1 ? g_title->picture_height : 224;
    if (g_title && g_title->picture_size)
        g_title->picture_size(output_width, output_height, width, height);
    // Checked last, so that the title's own answer is held to the limits too.
    if (*width < 1 || *width > (wide ? 800 : 2048)) *width = 256;
    if (*height < 1 || *height > 240) *height = 224;
}

void host_update_geometry() {
    int out_w = 0, out_h = 0;
    output_size(&out_w, &out_h);
    PictureGeometry& g = g_geometry;
    picture_size_for_output(out_w, out_h, &g.width, &g.height);
    const bool wide = g_title && g_title->widescreen;
    // A width of 400 gives 72 columns on each side of the 256.
    g.margin = wide ? (g.width - 256) / 2 : 0;
    g.widescreen = g.margin != 0;
    g.new_renderer_active = (g.render_flags & PPU_RENDER_LAYER_PATH) != 0;
    g.render_flags = (g.render_flags & PPU_RENDER_LAYER_PATH) |
                     (g_config.NoSpriteLimits ? PPU_RENDER_NO_SPRITE_LIMIT : 0);

    Ppu* ppu = g_ppu;
    if (!ppu) return;
    // A margin forces the layer path for the PPU alone; the stored flags and new_renderer_active
    // do not show it.
    const u32 flags = g.render_flags | (g.margin ? PPU_RENDER_LAYER_PATH : 0);
    // The row length is in bytes: 1024 without widescreen, whatever the picture's width.
    // host_present_frame reads the rows back with the same stride.
    ppu_set_output(ppu, g_frame_pixels, 4 * (wide ? g.width : 256), flags);
    ppu_set_widescreen_margin(ppu, g.margin);

    if (g_config.Mode7Enabled && !(g_title && g_title->hd_plane_source) &&
        g_config.OutputMethod == 2) {
        // Made at first need; later it is only detached, and kept for reuse until shut-down.
        if (!g_capture) g_capture = ppu_mode7_capture_new();
        ppu_mode7_capture_set_supersample(g_capture, g_config.Mode7Supersample);
        ppu_mode7_capture_attach(g_capture, ppu, static_cast<u32>(g.height));
    } else if (g_capture) {
        ppu_mode7_capture_attach(g_capture, nullptr, 0);
    }
}

Mode7CaptureSession* host_mode7_capture() { return g_capture; }

void host_geometry_shutdown() {
    if (!g_capture) return;
    // Detached first, so that the PPU is not left with a freed session.
    ppu_mode7_capture_attach(g_capture, nullptr, 0);
    ppu_mode7_capture_free(g_capture);
    g_capture = nullptr;
}
