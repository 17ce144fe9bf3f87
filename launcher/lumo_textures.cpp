/*
 * Turns an image file into a linear-filtered RGBA texture: the header's size is checked against
 * the pixel cap and the driver's limit, then the pixels are decoded, optionally keyed, uploaded
 * and freed. Both short entry points forward to one loader, which reads a negative tolerance as no
 * key. Its refusals return before a GL texture is created, so they leave nothing to delete.
 */
#include "launcher/lumo_textures.h"

#include "platform/gl_api.h"
#include "platform/image_file.h"

#include <cstdlib>

namespace {
bool within(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

void key_out_top_left(uint8_t* pixels, int64_t count, int tolerance) {
    const int r = pixels[0], g = pixels[1], b = pixels[2];
    // Only alpha changes, and a match counts anywhere in the picture: with a key channel of 200
    // and tolerance 10, 190 to 210 match, and all three channels must.
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        if (within(p[0], r, tolerance) && within(p[1], g, tolerance) && within(p[2], b, tolerance))
            p[3] = 0;
    }
}
} // namespace

LumoTexture lumo_texture_load(const char* path) { return lumo_texture_load_file(path, -1); }

LumoTexture lumo_texture_load_keyed(const char* path, int tolerance) {
    return lumo_texture_load_file(path, tolerance < 0 ? 0 : tolerance);
}

LumoTexture lumo_texture_load_file(const char* path, int tolerance) {
    LumoTexture texture{0, 0, 0};
    if (!path || !*path || !g_gl.GenTextures) return texture;
    int width = 0, height = 0;
    // The size is judged from the header alone, before any pixel is decoded.
    if (!image_file_size(path, &width, &height) || width <= 0 || height <= 0) return texture;
    // Multiplied in 64 bits, as 50000 by 50000 would overflow an int. 8192 by 2048 equals the cap
    // and passes.
    if (static_cast<int64_t>(width) * height > kLumoTextureMaxPixels) return texture;
    GLint max_size = 0;
    g_gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (width > max_size || height > max_size) return texture;

    int decoded_width = 0, decoded_height = 0;
    uint8_t* pixels = image_file_load(path, 4, &decoded_width, &decoded_height, nullptr);
    // A file that changed between the two reads is not trusted.
    if (!pixels || decoded_width != width || decoded_height != height) {
        image_file_free(pixels);
        return texture;
    }
    if (tolerance >= 0) key_out_top_left(pixels, static_cast<int64_t>(width) * height, tolerance);

    GLuint id = 0;
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_gl.GenTextures(1, &id);
    g_gl.BindTexture(GL_TEXTURE_2D, id);
    // The default minifying filter expects mipmaps, and only level 0 is uploaded.
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    g_gl.BindTexture(GL_TEXTURE_2D, 0);
    // GL has its own copy of the pixels by now.
    image_file_free(pixels);
    texture = {id, width, height};
    return texture;
}

void lumo_texture_delete(LumoTexture* texture) {
    if (!texture || texture->id == 0) return;
    const GLuint id = texture->id;
    g_gl.DeleteTextures(1, &id);
    texture->id = 0;
}
