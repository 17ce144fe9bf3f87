// Draws the launcher's country-flag sheet from the system's colour emoji font: 26 x 26 cells,
// row the first letter and column the second, each regional-indicator pair the font draws as
// one flag; the other cells stay transparent (the font draws them as its unknown-flag sign,
// the picture it gives "AA", a code no country ever gets).  Run by the build: flag-sheet OUT.png
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "platform/emoji_raster.h"

namespace {

constexpr int kCellW = 32, kCellH = 30;

// F0 9F 87 A6 + n: the regional indicator of letter n.
void indicator(int letter, char* out) {
    const char bytes[4] = {'\xF0', '\x9F', '\x87', static_cast<char>(0xA6 + letter)};
    std::memcpy(out, bytes, 4);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: flag-sheet OUT.png\n");
        return 2;
    }
    const int sheet_w = kCellW * 26;
    std::vector<uint8_t> sheet(static_cast<size_t>(sheet_w) * kCellH * 26 * 4, 0);
    char unknown_pair[8];
    indicator(0, unknown_pair);
    indicator(0, unknown_pair + 4);
    int unknown_w = 0, unknown_h = 0;
    uint8_t* unknown = emoji_raster_draw(unknown_pair, sizeof unknown_pair, kCellH, &unknown_w, &unknown_h);
    int flags = 0;
    for (int first = 0; first < 26; ++first)
        for (int second = 0; second < 26; ++second) {
            char pair[8];
            indicator(first, pair);
            indicator(second, pair + 4);
            int w = 0, h = 0;
            uint8_t* pixels = emoji_raster_draw(pair, sizeof pair, kCellH, &w, &h);
            // Without a flag the font draws its unknown-flag sign, or two boxed letters twice
            // as wide.
            const bool is_unknown = unknown && w == unknown_w && h == unknown_h &&
                                    std::memcmp(pixels, unknown, static_cast<size_t>(w) * h * 4) == 0;
            if (pixels && w <= kCellW && !is_unknown) {
                const int x0 = second * kCellW + (kCellW - w) / 2, y0 = first * kCellH;
                for (int y = 0; y < h; ++y)
                    std::memcpy(&sheet[(static_cast<size_t>(y0 + y) * sheet_w + x0) * 4], pixels + static_cast<size_t>(y) * w * 4,
                                static_cast<size_t>(w) * 4);
                ++flags;
            }
            std::free(pixels);
        }
    std::free(unknown);
    if (!flags) {
        std::fprintf(stderr, "flag-sheet: the colour emoji font draws no flags\n");
        return 1;
    }
    if (!stbi_write_png(argv[1], sheet_w, kCellH * 26, 4, sheet.data(), sheet_w * 4)) {
        std::fprintf(stderr, "flag-sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("flag-sheet: %d flags\n", flags);
    return 0;
}
