/*
 * Shows frames through SDL's renderer: begin_frame makes the streaming texture match the picture,
 * works out where it goes in the window and lends the caller the locked texture memory, and
 * end_frame unlocks, draws and presents it. Both share g_sdl, so the rectangle and size used for
 * drawing are those the last begin_frame stored. The rectangle arithmetic touches no state and
 * also serves other callers.
 */
#include "host/output_sdl.h"

#include "host/config.h"
#include "host/desktop_main.h"
#include "host/frame_loop.h"
#include "host/title_descriptor.h"
#include "runtime/host_link.h"

#include <cstdio>
#include <cstring>

namespace {
struct SdlOutput {
    SdlRenderer* renderer;
    SdlTexture* texture;
    int texture_width, texture_height;
    SdlRect destination;
};
SdlOutput g_sdl;

bool software_renderer() {
    const char* name = sdl3_renderer_name(g_sdl.renderer);
    return name && std::strcmp(name, "software") == 0;
}

void apply_vsync_mode() {
    if (software_renderer()) return;
    const int mode = host_vsync_mode();
    // When adaptive sync (-1) is refused, ordinary vsync is set instead.
    if (!sdl3_set_render_vsync(g_sdl.renderer, mode) && mode == -1)
        sdl3_set_render_vsync(g_sdl.renderer, 1);
}
} // namespace

// The entries are matched by position, so their order must follow the fields of OutputBackend.
const OutputBackend g_output_sdl = {output_sdl_init,        output_sdl_destroy,
                                    output_sdl_output_size, output_sdl_begin_frame,
                                    output_sdl_end_frame,   output_sdl_apply_vsync};

SdlRect output_sdl_destination(int width, int height, int ow, int oh, int display_aspect,
                               bool ignore_aspect) {
    // Width factors, as numerator and denominator: with 7:6 a 256-pixel row counts as about 298.67
    // units wide.
    static const int kAspect[3][2] = {{7, 6}, {1, 1}, {7, 8}};
    // The whole output, at least 1x1, is the answer when the aspect is ignored or any size is zero
    // or negative.
    SdlRect d{0, 0, ow > 1 ? ow : 1, oh > 1 ? oh : 1};
    if (ignore_aspect || width <= 0 || height <= 0 || ow <= 0 || oh <= 0) return d;
    const int* aspect = kAspect[display_aspect < 0 || display_aspect > 2 ? 0 : display_aspect];
    const double pw = static_cast<double>(width) * aspect[0] / aspect[1];
    const double sx = ow / pw, sy = static_cast<double>(oh) / height;
    // The smaller scale makes both sides fit. For 256x224 at 7:6 in 1920x1080, sx is about 6.43
    // and sy about 4.82, which gives 1440x1080 at x = 240.
    const double s = sx < sy ? sx : sy;
    d.h = static_cast<int>(s * height + 0.5);
    d.w = static_cast<int>(s * pw + 0.5);
    // A gap of no more than one source pixel, rounded up, is closed by filling the side. At 1920
    // across 256 that is 8 output pixels, so a width of 1912 becomes 1920.
    if (ow - d.w >= 0 && ow - d.w <= (ow + width - 1) / width) d.w = ow;
    if (oh - d.h >= 0 && oh - d.h <= (oh + height - 1) / height) d.h = oh;
    d.x = (ow - d.w) / 2;
    d.y = (oh - d.h) / 2;
    return d;
}

bool output_sdl_init(SdlWindow* window) {
    if (g_config.Shader && g_config.Shader[0])
        std::fprintf(stderr, "Warning: Shaders are supported only with the OpenGL backend\n");
    g_sdl = SdlOutput{};
    // Method 1 asks for the software renderer by name; null lets SDL choose.
    g_sdl.renderer =
        sdl3_create_renderer(window, g_config.OutputMethod == 1 ? "software" : nullptr);
    if (!g_sdl.renderer) {
        std::printf("Failed to create renderer: %s\n", sdl3_error());
        return false;
    }
    apply_vsync_mode();
    if (host_env("HOST_PROFILE") || host_env("FRAME_TIMING")) {
        const char* name = sdl3_renderer_name(g_sdl.renderer);
        std::printf("Renderer: %s (vsync=%d display_hz=%.3f simulation_hz=%.6f)\n",
                    name ? name : "(unknown)", sdl3_render_vsync(g_sdl.renderer), host_display_hz(),
                    g_host.guest_hz);
    }
    int width = 0, height = 0;
    host_picture_size(&width, &height);
    g_sdl.texture =
        sdl3_create_streaming_texture(g_sdl.renderer, width, height, g_config.LinearFiltering != 0);
    if (!g_sdl.texture) {
        std::printf("Failed to create texture: %s\n", sdl3_error());
        // A failed start leaves no renderer behind, so the null check in output_sdl_apply_vsync
        // still holds.
        sdl3_destroy_renderer(g_sdl.renderer);
        g_sdl.renderer = nullptr;
        return false;
    }
    g_sdl.texture_width = width;
    g_sdl.texture_height = height;
    return true;
}

void output_sdl_destroy() {
    // The texture goes first, because destroying a renderer also frees its textures.
    sdl3_destroy_texture(g_sdl.texture);
    sdl3_destroy_renderer(g_sdl.renderer);
    g_sdl = SdlOutput{};
}

bool output_sdl_output_size(int* width, int* height) {
    return sdl3_render_output_size(g_sdl.renderer, width, height);
}

void output_sdl_begin_frame(int width, int height, u32** pixels, int* pitch) {
    *pixels = nullptr;
    *pitch = 0;
    // A streaming texture has a fixed size, so a new picture size needs a new texture.
    if (width != g_sdl.texture_width || height != g_sdl.texture_height || !g_sdl.texture) {
        sdl3_destroy_texture(g_sdl.texture);
        g_sdl.texture = sdl3_create_streaming_texture(g_sdl.renderer, width, height,
                                                      g_config.LinearFiltering != 0);
        if (!g_sdl.texture) host_fatal_error("SDL texture allocation failed");
    }
    int ow = 0, oh = 0;
    output_sdl_output_size(&ow, &oh);
    g_sdl.destination = output_sdl_destination(width, height, ow, oh, g_config.DisplayAspect,
                                               g_config.IgnoreAspectRatio != 0);
    // The title's hook gets the computed rectangle and has the last word on it.
    if (g_title && g_title->viewport) {
        SdlRect& d = g_sdl.destination;
        ViewportRect rect{d.x, d.y, d.w, d.h};
        g_title->viewport(width, height, ow, oh, &rect);
        d = SdlRect{rect.x, rect.y, rect.w, rect.h};
    }
    g_sdl.texture_width = width;
    g_sdl.texture_height = height;
    void* locked = nullptr;
    // Locked memory need not hold the previous frame, so the caller has to write every pixel. If
    // locking fails, the pixel pointer stays null.
    if (!sdl3_lock_texture(g_sdl.texture, width, height, &locked, pitch)) {
        std::printf("Failed to lock texture: %s\n", sdl3_error());
        *pitch = 0;
        return;
    }
    *pixels = static_cast<u32*>(locked);
}

void output_sdl_end_frame() {
    // Unlocking hands the written pixels to the texture, so it must come before the draw.
    sdl3_unlock_texture(g_sdl.texture);
    // Clearing covers the whole output, so the bars hold nothing from earlier frames.
    sdl3_render_clear(g_sdl.renderer);
    const SdlRect& d = g_sdl.destination;
    sdl3_render_texture(g_sdl.renderer, g_sdl.texture, g_sdl.texture_width, g_sdl.texture_height,
                        static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.w),
                        static_cast<float>(d.h));
    sdl3_render_present(g_sdl.renderer);
}

void output_sdl_apply_vsync() {
    if (!g_sdl.renderer) return;
    apply_vsync_mode();
    // A texture made later takes its filter when it is created; this updates the one already in
    // use.
    sdl3_set_texture_linear(g_sdl.texture, g_config.LinearFiltering != 0);
}

SdlRenderer* output_sdl_renderer() { return g_sdl.renderer; }
