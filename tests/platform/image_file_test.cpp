/*
 * Checks image reading on a tiny BMP put together in memory and written to a temporary folder. The
 * same bytes serve whole, for size and pixels, and cut short, for the size alone; files that are
 * no picture must be refused by both calls.
 */
#include "platform/image_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Lowest byte first, as BMP stores its numbers: 54 becomes 36 00 00 00.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A 24-bit BMP of 2 x 1 pixels: red, then green (stored blue, green, red; rows padded to 4).
std::vector<uint8_t> two_pixel_bmp() {
    // The headers take 14 + 40 = 54 bytes, and the single row of 2 x 3 = 6 bytes is padded to 8.
    std::vector<uint8_t> b(54 + 8, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, 2);
    put32(b, 22, 1);
    b[26] = 1;
    b[28] = 24;
    const uint8_t row[8] = {0, 0, 255, 0, 255, 0, 0, 0};
    std::copy(row, row + 8, b.begin() + 54);
    return b;
}

} // namespace

TEST(ImageFile, SizeFromTheHeaderAndPixelsAtTheAskedChannelCount) {
    TempDir dir;
    const std::string whole = dir.file("two.bmp");
    write_file(whole, two_pixel_bmp());
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(image_file_size(whole.c_str(), &w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);

    // Asking for 0 channels keeps the file's own count, and the pixels come back red first
    // although the file stores blue first.
    uint8_t* own = image_file_load(whole.c_str(), 0, &w, &h, &channels);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(std::vector<uint8_t>(own, own + 6), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
    image_file_free(own);
    // Asking for 4 adds an opaque alpha of 255; the channel count may go unasked.
    uint8_t* rgba = image_file_load(whole.c_str(), 4, &w, &h, nullptr);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8),
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255}));
    image_file_free(rgba);

    // The size is read from the header alone: a file cut after it still has one.
    std::vector<uint8_t> cut = two_pixel_bmp();
    cut.resize(54);
    const std::string header_only = dir.file("cut.bmp");
    write_file(header_only, cut);
    // Cleared so that the sizes read earlier cannot satisfy the check.
    w = h = 0;
    EXPECT_TRUE(image_file_size(header_only.c_str(), &w, &h));
    EXPECT_EQ(w * h, 2);

    const std::string text = dir.file("note.txt");
    write_file(text, "not a picture");
    for (const char* path : {text.c_str(), "/nonexistent/x.png", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(image_file_size(path, &w, &h));
        EXPECT_EQ(image_file_load(path, 4, &w, &h, nullptr), nullptr);
    }
    image_file_free(nullptr);
}
