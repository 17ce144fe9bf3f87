/*
 * Wraps stb_image, compiled privately into this unit, so that callers see only paths, sizes and
 * pixel buffers.
 */
#include "platform/image_file.h"

// Private to this unit: the toolkit's libraries bring a copy of their own.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

bool image_file_size(const char* path, int* width, int* height) {
    int channels = 0;
    // stbi_info wants a place for the channel count too, which is dropped here.
    return path && stbi_info(path, width, height, &channels) != 0;
}

uint8_t* image_file_load(const char* path, int channels, int* width, int* height,
                         int* file_channels) {
    int own = 0;
    // The reported count is the file's, not the requested one: an RGB file loaded with channels 4
    // has four bytes a pixel, yet *file_channels is 3.
    return path ? stbi_load(path, width, height, file_channels ? file_channels : &own, channels)
                : nullptr;
}

// Must be stb_image's own release function, to match its allocator; null is accepted.
void image_file_free(uint8_t* pixels) { stbi_image_free(pixels); }
