// BMP pictures of 0x00RRGGBB frames: the one writer for every dump and screenshot.
#pragma once

#include "runtime/types.h"

#include <cstddef>
#include <vector>

// The order of the rows in the file: top-down files carry a negative height.
enum class BmpRowOrder { TopDown, BottomUp };

// The whole file: the 54-byte header, then per pixel blue, green, red (and at 32 bits per
// pixel a 0 byte, or the pixel's top byte with `alpha`: pixels read back as B, G, R, A),
// 24-bit rows padded to 4 bytes.  The picture is read top row first, rows `pitch`
// bytes apart (negative for a picture stored bottom row first).  Empty for a picture without
// pixels, a size outside 1-16384, a depth other than 24 or 32, or rows overlapping.
std::vector<u8> bmp_file_encode(const u32* pixels, ptrdiff_t pitch, int width, int height, int bits,
                                BmpRowOrder order, bool alpha = false);
// Encodes and writes the file atomically; false when either fails.
bool bmp_file_write(const char* path, const u32* pixels, ptrdiff_t pitch, int width, int height,
                    int bits, BmpRowOrder order, bool alpha = false);
