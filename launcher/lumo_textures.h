// OpenGL textures made from image files (cover art, pad pictures, icons), optionally with
// the colour of the top-left pixel keyed out.  A GL context must be current and g_gl loaded
// for it (platform/gl_api).
#pragma once

#include <cstdint>

// Returned by value; the caller owns the GL texture.  id 0 is no texture.
struct LumoTexture {
    uint32_t id;
    int32_t width;
    int32_t height;
};

// Larger pictures are refused before any pixel is decoded.
constexpr int64_t kLumoTextureMaxPixels = 4096 * 4096;

// Without a colour key.
LumoTexture lumo_texture_load(const char* path);
// Pixels within tolerance (per channel, negative counts as 0) of the top-left pixel become
// transparent.
LumoTexture lumo_texture_load_keyed(const char* path, int tolerance);
// The loader; tolerance below 0 means no colour key.  Any failure gives the zero texture.
LumoTexture lumo_texture_load_file(const char* path, int tolerance);
// Deletes the GL texture and clears id (width and height stay); null or id 0 does nothing.
void lumo_texture_delete(LumoTexture* texture);
