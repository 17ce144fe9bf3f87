// Software overlays the host blends over the game picture: 0xAARRGGBB canvases, clipped
// drawing primitives, the 8x8 font and the gamepad face-button icons.  Nothing allocates.
#pragma once

#include "runtime/types.h"

// What an overlay getter hands the host: its own pixels, valid until its next redraw.
struct OverlayImage {
    u32* pixels;
    int width;
    int height;
};

// The 8x8 font, codes 0x20-0x7E; eight row bytes from the top, bit 0 the leftmost pixel.
extern const u8 g_overlay_font[95][8];

void overlay_fill_rect(u32* canvas, int width, int height, int x, int y, int w, int h, u32 colour);
void overlay_draw_frame_rect(u32* canvas, int width, int height, int x, int y, int w, int h,
                             u32 colour);
void overlay_fill_circle(u32* canvas, int width, int height, int cx, int cy, int r, u32 colour);
// Menu font: lower-case letters are drawn as capitals, codes outside 0x20-0x5A as '?'.
void overlay_draw_glyph(u32* canvas, int width, int height, int x, int y, char ch, u32 colour,
                        int scale);
void overlay_draw_text(u32* canvas, int width, int height, int x, int y, const char* text,
                       u32 colour, int scale);
// Any 0x20-0x7E code of the font ('?' for others), as the on-screen display draws text.
void overlay_draw_font_glyph(u32* canvas, int width, int height, int x, int y, char ch, u32 colour,
                             int scale);
// The icon of the game's face button 'A', 'B' or (any other value) 'X', in 19x19 pixels.
void overlay_draw_button_icon(u32* canvas, int width, int height, int x, int y, char button);

// Labels of the gamepad buttons acting as the game's A, B and X (null or empty: none).
u32 overlay_set_button_labels(const char* a, const char* b, const char* x);
u32 overlay_button_labels_generation();
const char* overlay_button_label(int slot);

void overlay_blend_scaled(u32* dst, int dst_pitch_bytes, int dst_w, int dst_h, const u32* src,
                          int src_w, int src_h, int x0, int y0, int w, int h);
void overlay_blend_fit(u32* dst, int dst_pitch_bytes, int dst_w, int dst_h, const u32* src,
                       int src_w, int src_h);
void overlay_scale_copy(u32* dst, int dst_pitch_bytes, int w, int h, const u32* src,
                        int src_pitch_bytes, int src_w, int src_h);
// Nearest neighbour from a packed src_w x src_h picture into a packed w x h one, alpha
// forced opaque (thumbnails of the game picture).
void overlay_scale_opaque(u32* dst, int w, int h, const u32* src, int src_w, int src_h);
