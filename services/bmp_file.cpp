/*
 * Builds the whole picture file in memory, field by field in little-endian order, and hands it to
 * the atomic writer in one piece. An empty vector is how the encoder reports refused input, and
 * bmp_file_write turns it into false.
 */
#include "services/bmp_file.h"

#include "platform/atomic_file.h"

#include <cstdlib>

namespace {

// Keeps the sizes inside u32: 16384 by 16384 at 32 bits is 1073741824 bytes plus the header.
constexpr int kMaxSide = 16384;
constexpr u32 kHeaderSize = 54;

void put16(u8* p, u32 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}

void put32(u8* p, u32 v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

} // namespace

std::vector<u8> bmp_file_encode(const u32* pixels, ptrdiff_t pitch, int width, int height, int bits,
                                BmpRowOrder order, bool alpha) {
    if (!pixels || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        (bits != 24 && bits != 32) || std::llabs(pitch) < ptrdiff_t(width) * 4)
        return {};
    const u32 bytes = u32(bits / 8);
    // Rounds up to a multiple of 4: five pixels at 24 bits are 15 bytes, and 15 + 3 with the low
    // two bits cleared is 16.
    const u32 row_size = (u32(width) * bytes + 3) & ~3u;
    const u32 image_size = row_size * u32(height);
    // The zero fill supplies the row padding, the header fields not set below and the fourth byte
    // without alpha.
    std::vector<u8> file(kHeaderSize + image_size, 0);
    u8* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, kHeaderSize + image_size);
    put32(h + 10, kHeaderSize);
    put32(h + 14, 40);
    put32(h + 18, u32(width));
    put32(h + 22, order == BmpRowOrder::TopDown ? u32(-height) : u32(height));
    put16(h + 26, 1);
    put16(h + 28, u32(bits));
    put32(h + 34, image_size);
    const u8* base = reinterpret_cast<const u8*>(pixels);
    for (int y = 0; y < height; ++y) {
        const int source = order == BmpRowOrder::TopDown ? y : height - 1 - y;
        const u32* row = reinterpret_cast<const u32*>(base + pitch * source);
        u8* out = h + kHeaderSize + size_t(y) * row_size;
        for (int x = 0; x < width; ++x, out += bytes) {
            out[0] = u8(row[x]);
            out[1] = u8(row[x] >> 8);
            out[2] = u8(row[x] >> 16);
            if (alpha && bytes == 4) out[3] = u8(row[x] >> 24);
        }
    }
    return file;
}

bool bmp_file_write(const char* path, const u32* pixels, ptrdiff_t pitch, int width, int height,
                    int bits, BmpRowOrder order, bool alpha) {
    const std::vector<u8> file = bmp_file_encode(pixels, pitch, width, height, bits, order, alpha);
    return !file.empty() && atomic_file_write(path, file.data(), file.size());
}
