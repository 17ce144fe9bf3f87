/*
 * Keeps one unblended copy of the newest picture and averages it with the next picture in place.
 * frame_blend_store blends and then replaces the copy, while frame_blend_repeat blends and leaves
 * it. The copy is tightly packed, and counts only while its size matches and valid is set.
 */
#include "host/frame_blend.h"

#include <cstdlib>
#include <cstring>

namespace {
// Averages four bytes at once, rounding down: shared bits plus half of the differing ones, so 5
// and 8 give 0 + 6. The mask drops bits shifted in from the neighbouring byte.
u32 average(u32 a, u32 b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

bool usable(const FrameBlender* b, const u32* pixels, int width, int height, int pitch) {
    return b && pixels && width > 0 && height > 0 && pitch >= width * 4;
}

// Fits the store to the size; false when it cannot grow.  A new size invalidates it.
bool fit(FrameBlender* b, int width, int height) {
    if (b->pixels && b->width == width && b->height == height) return true;
    const u64 need = static_cast<u64>(width) * static_cast<u64>(height);
    // The buffer only grows; capacity counts pixels, and a smaller size reuses the memory.
    if (!b->pixels || need > b->capacity) {
        void* grown = std::realloc(b->pixels, need * sizeof(u32));
        if (!grown) return false;
        b->pixels = static_cast<u32*>(grown);
        b->capacity = need;
    }
    b->width = width;
    b->height = height;
    b->valid = 0;
    return true;
}

u32* row(u32* pixels, int pitch, int y) {
    return reinterpret_cast<u32*>(reinterpret_cast<u8*>(pixels) + static_cast<size_t>(pitch) * y);
}
} // namespace

FrameBlender* frame_blend_create() {
    return static_cast<FrameBlender*>(std::calloc(1, sizeof(FrameBlender)));
}

void frame_blend_destroy(FrameBlender* blender) {
    if (!blender) return;
    std::free(blender->pixels);
    std::free(blender);
}

void frame_blend_invalidate(FrameBlender* blender) {
    if (blender) blender->valid = 0;
}

bool frame_blend_store(FrameBlender* b, u32* pixels, int width, int height, int pitch) {
    if (!usable(b, pixels, width, height, pitch) || !fit(b, width, height)) return false;
    const bool was_valid = b->valid != 0;
    for (int y = 0; y < height; ++y) {
        u32* line = row(pixels, pitch, y);
        u32* stored = b->pixels + static_cast<size_t>(y) * width;
        if (!was_valid) {
            std::memcpy(stored, line, static_cast<size_t>(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            // Saved before the average overwrites it; storing the blend would let old pictures
            // trail on.
            const u32 fresh = line[x];
            line[x] = average(fresh, stored[x]);
            stored[x] = fresh;
        }
    }
    b->valid = 1;
    return was_valid;
}

bool frame_blend_repeat(FrameBlender* b, u32* pixels, int width, int height, int pitch) {
    if (!usable(b, pixels, width, height, pitch)) return false;
    // Nothing to blend with at this size: the picture stays as it is.
    if (!b->pixels || b->width != width || b->height != height) {
        fit(b, width, height);
        return false;
    }
    if (!b->valid) return false;
    for (int y = 0; y < height; ++y) {
        u32* line = row(pixels, pitch, y);
        const u32* stored = b->pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            line[x] = average(line[x], stored[x]);
    }
    return true;
}
