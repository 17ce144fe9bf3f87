// Image files decoded to 8-bit pixels: the program's one image decoder (stb_image: PNG,
// JPEG, BMP, TGA, GIF and the rest it reads), for the launcher's pictures and the shader
// presets' lookup textures alike.
#pragma once

#include <cstdint>

// The width and height from the file's header alone, no pixel decoded; false when the file
// does not open or its header is no image's.
bool image_file_size(const char* path, int* width, int* height);
// The whole picture, rows top-down, `channels` bytes a pixel (1 to 4; 0 keeps the file's own
// count); *file_channels gets the file's count.  Null when the file does not open or decode.
// Free it with image_file_free.
uint8_t* image_file_load(const char* path, int channels, int* width, int* height,
                         int* file_channels);
void image_file_free(uint8_t* pixels);
