// The HD mode-7 compositor: redraws the mode-7 lines of one frame's capture at a finer
// raster on the GPU, keeps every other pixel native, and hands back a texture the OpenGL
// back end shows in place of the frame.  Main thread, with the back end's context current.
#pragma once

#include "platform/gl_api.h"
#include "runtime/types.h"

#include <vector>

struct Mode7Capture;
struct Mode7CaptureView;

constexpr int kHdUnits = 9;
constexpr u32 kHdMaxLayers = 256;
constexpr int kHdTilemapSlots = 16;

struct HdComposeResult {
    GLuint texture;
    u32 width, height;
    bool visible_samples;
};

struct HdVramLayer {
    u64 hash;
    u64 used; // the frame it was last used in
    std::vector<u16> words;
};

struct HdTilemapSlot {
    u64 key;
    u32 width, height;
    u64 used;
    std::vector<u8> cells;
};

struct HdCompositor {
    GLint max_texture; // lowered by tests to try the halving
    u32 layers;
    GLuint register_program, affine_program, coordinate_program, resolve_program;
    GLuint vertex_array;
    GLuint texture[kHdUnits];
    u32 texture_width[kHdUnits], texture_height[kHdUnits];
    GLuint coordinate_framebuffer;
    GLuint supersample_texture, supersample_framebuffer;
    u32 supersample_width, supersample_height;
    GLuint result_texture, result_framebuffer;
    u32 result_width, result_height;
    u32 logged_scale, logged_width, logged_height;
    int logged_mode; // -1 none yet, 0 full target, 1 visible samples
    bool failed;
    u64 frame;
    HdVramLayer vram[kHdMaxLayers];
    HdTilemapSlot tilemap[kHdTilemapSlots];
    u64 uploads; // VRAM layers and tilemap slots uploaded so far
    // Staging rows, sized for the capture's width and lines.
    u32 staged_width, staged_lines;
    std::vector<u32> native, overlay;
    std::vector<u16> object, palette;
    std::vector<i32> metadata;
    std::vector<u32> samples; // per output row four doubles as 32-bit halves
};

// Every GL state item a compose stage may touch.
struct HdGlState {
    GLint program, vertex_array, active_texture, viewport[4], scissor[4];
    GLboolean colour_mask[4];
    GLint unpack_alignment, unpack_row_length, unpack_buffer, draw_framebuffer;
    GLboolean blend, depth_test, cull_face, scissor_test, srgb;
    GLint texture_2d[kHdUnits], texture_2d_array[kHdUnits];
};

// Null, with nothing left behind, when the context lacks what the compositor needs.
HdCompositor* hdgpu_create();
void hdgpu_destroy(HdCompositor* compositor);
// The capture composed at scale 1..64 into the result texture; false keeps the native frame.
// Picture and overlay rows may be null: the capture's own rows are used.
bool hdgpu_compose(HdCompositor* compositor, const Mode7Capture* capture, u32 scale,
                   u32 viewport_width, u32 viewport_height, bool visible_samples, u64 budget,
                   const u32* picture, int picture_pitch, const u32* overlay, int overlay_pitch,
                   HdComposeResult* result);
bool hdgpu_resolve(HdCompositor* compositor, const Mode7Capture* capture, u32 scale, u32 width,
                   u32 height, const u32* picture, int picture_pitch, const u32* overlay,
                   int overlay_pitch);
bool hdgpu_render_planes(HdCompositor* compositor, const Mode7Capture* capture, u32 raster_scale,
                         u32 width, u32 height, const u32* picture, int picture_pitch,
                         const u32* overlay, int overlay_pitch, u32 sampling);
void hdgpu_save_gl_state(HdGlState* state);
void hdgpu_restore_gl_state(const HdGlState& state);
GLuint hdgpu_build_program(const char* fragment_source, bool affine);
GLuint hdgpu_compile_shader(GLenum stage, const char* source, bool affine);
void hdgpu_upload_texture(HdCompositor* compositor, int unit, GLint internal_format, u32 width,
                          u32 height, GLenum format, GLenum type, const void* data);
void hdgpu_bind_texture(HdCompositor* compositor, int unit);
