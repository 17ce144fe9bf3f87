// The BMP writer, byte for byte: both headers, the pixel order and the row orders.
#include "services/bmp_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reads a little-endian number. The bytes are widened before the shift, and at + 3 has to lie
// inside the vector, since the index is not checked.
u32 get32(const std::vector<u8>& b, size_t at) {
    return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}

TEST(BmpFile, TopDown32BitHeaderAndPixels) {
    const u32 pixels[6] = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203};
    // The pitch is in bytes: 3 pixels of 4 bytes make 12.
    const std::vector<u8> f = bmp_file_encode(pixels, 12, 3, 2, 32, BmpRowOrder::TopDown);
    // The file size is 54 + 24 = 78. The height is stored as 0xFFFFFFFE, which is -2: a negative
    // height marks rows that run from the top down.
    const u8 header[54] = {'B', 'M', 78, 0, 0, 0, 0,  0, 0,    0,    54,   0,    0, 0,
                           40,  0,   0,  0, 3, 0, 0,  0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0,
                           32,  0,   0,  0, 0, 0, 24, 0, 0,    0,    0,    0,    0, 0,
                           0,   0,   0,  0, 0, 0, 0,  0, 0,    0,    0,    0};
    ASSERT_EQ(f.size(), 54u + 24u);
    EXPECT_EQ(std::vector<u8>(f.begin(), f.begin() + 54), std::vector<u8>(header, header + 54));
    // Blue, green, red, 0 per pixel, the top row first.
    const u8 first[8] = {0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0};
    EXPECT_EQ(std::vector<u8>(f.begin() + 54, f.begin() + 62), std::vector<u8>(first, first + 8));
    // Byte 12 of the pixels starts the second row, so this is pixels[3].
    EXPECT_EQ(get32(f, 54 + 12), 0xAABBCCu);
    // Pixels read back from a display keep their alpha byte when asked to.
    const u32 read_back[2] = {0xFF112233, 0x80445566};
    const std::vector<u8> a = bmp_file_encode(read_back, 8, 2, 1, 32, BmpRowOrder::TopDown, true);
    EXPECT_EQ(get32(a, 54), 0xFF112233u);
    EXPECT_EQ(get32(a, 58), 0x80445566u);
    // Without the last argument the same pixel is stored with a fourth byte of 0.
    EXPECT_EQ(get32(bmp_file_encode(read_back, 8, 2, 1, 32, BmpRowOrder::TopDown), 54), 0x112233u);
}

TEST(BmpFile, BottomUp24BitRowsLastFirst) {
    // Red holds the row number plus one and blue the column, so a single byte tells where a pixel
    // came from. Rows of 256 * 3 = 768 bytes need no padding.
    std::vector<u32> pixels(256 * 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 256; ++x)
            pixels[size_t(y * 256 + x)] = u32(y + 1) << 16 | u32(x);
    const std::vector<u8> f =
        bmp_file_encode(pixels.data(), 1024, 256, 3, 24, BmpRowOrder::BottomUp);
    ASSERT_EQ(f.size(), 54u + 768u * 3);
    EXPECT_EQ(get32(f, 2), 54u + 768u * 3);
    EXPECT_EQ(get32(f, 22), 3u) << "positive height";
    EXPECT_EQ(f[28], 24);
    EXPECT_EQ(get32(f, 34), 768u * 3);
    EXPECT_EQ(f[54 + 2], 3) << "the last row comes first";
    EXPECT_EQ(f[54 + 768 + 2], 2);
    EXPECT_EQ(f[54 + 3 * 5], 5) << "pixel 5's blue";
}

TEST(BmpFile, OddWidthRowsArePaddedAndPitchMayRunUpwards) {
    // Stored bottom row first: the picture's top row is the last one in memory.
    const u32 stored[6] = {0x000004, 0x000005, 0x000006, 0x000001, 0x000002, 0x000003};
    // The start points at the picture's top row, 1 2 3, and the pitch of -12 steps back to 4 5 6.
    const std::vector<u8> f = bmp_file_encode(stored + 3, -12, 3, 2, 24, BmpRowOrder::TopDown);
    // A row has 3 * 3 = 9 bytes and is padded to a multiple of 4, here 12.
    ASSERT_EQ(f.size(), 54u + 2 * 12);
    EXPECT_EQ(f[54], 1);
    EXPECT_EQ(f[54 + 9], 0) << "padding";
    EXPECT_EQ(f[54 + 12], 4);
}

TEST(BmpFile, RefusesUnusablePictures) {
    const u32 p[4] = {};
    struct Case {
        const char* what;
        const u32* pixels;
        ptrdiff_t pitch;
        int width, height, bits;
    };
    // Each case spoils one argument. The array holds four pixels, so the 16385 rows have to be
    // refused before any pixel is read. A pitch of 4 is less than the 8 bytes of a row.
    for (const Case& c : {Case{"no pixels", nullptr, 8, 2, 2, 32}, Case{"width 0", p, 8, 0, 2, 32},
                          Case{"too tall", p, 8, 2, 16385, 32}, Case{"16 bits", p, 8, 2, 2, 16},
                          Case{"rows overlap", p, 4, 2, 2, 32}})
        EXPECT_TRUE(
            bmp_file_encode(c.pixels, c.pitch, c.width, c.height, c.bits, BmpRowOrder::TopDown)
                .empty())
            << c.what;
}

TEST(BmpFile, WritesTheEncodedFile) {
    TempDir dir;
    const u32 p[4] = {1, 2, 3, 4};
    ASSERT_TRUE(bmp_file_write(dir.file("a.bmp").c_str(), p, 8, 2, 2, 32, BmpRowOrder::BottomUp));
    EXPECT_EQ(read_bytes(dir.file("a.bmp")),
              bmp_file_encode(p, 8, 2, 2, 32, BmpRowOrder::BottomUp));
    // The folder does not exist, so the file cannot be opened and the failure shows in the return
    // value.
    EXPECT_FALSE(
        bmp_file_write(dir.file("missing/a.bmp").c_str(), p, 8, 2, 2, 32, BmpRowOrder::TopDown));
}

} // namespace
