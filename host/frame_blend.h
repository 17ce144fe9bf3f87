// Frame blending: each shown frame is the per-byte average of the new picture and the one
// before it, which smooths the flicker some games use for transparency.
#pragma once

#include "runtime/types.h"

struct FrameBlender {
    u32* pixels; // the last new frame, unblended
    u64 capacity;
    i32 width;
    i32 height;
    i32 valid;
};

FrameBlender* frame_blend_create(); // null without memory
void frame_blend_destroy(FrameBlender* blender);
void frame_blend_invalidate(FrameBlender* blender);
// Blends the frame in place with the stored one and stores the new frame; whether a blend
// happened (not on the first frame after a change of size or an invalidation).
bool frame_blend_store(FrameBlender* blender, u32* pixels, int width, int height, int pitch);
// The same frame again: blended with the stored one, which stays as it is.
bool frame_blend_repeat(FrameBlender* blender, u32* pixels, int width, int height, int pitch);
