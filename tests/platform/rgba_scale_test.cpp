#include "platform/rgba_scale.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, 4>;

std::vector<Pixel> scale(const std::vector<Pixel>& src, int sw, int sh, int ow, int oh) {
    std::vector<Pixel> out(static_cast<size_t>(ow) * oh);
    rgba_box_scale(src[0].data(), sw * 4, sw, sh, out[0].data(), ow, oh);
    return out;
}

} // namespace

TEST(RgbaBoxScale, TransparentPixelsLendNoColour) {
    const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear_green{0, 255, 0, 0};
    // One box over all four: colour from the two opaque pixels, alpha from all four.
    EXPECT_EQ(scale({red, blue, clear_green, clear_green}, 2, 2, 1, 1)[0], (Pixel{128, 0, 128, 128}));
    // Half-transparent red weighs half as much as opaque blue.
    EXPECT_EQ(scale({{255, 0, 0, 128}, blue}, 2, 1, 1, 1)[0], (Pixel{85, 0, 170, 192}));
    // A box without weight is transparent black.
    EXPECT_EQ(scale({clear_green, clear_green}, 2, 1, 1, 1)[0], (Pixel{0, 0, 0, 0}));
}

TEST(RgbaBoxScale, BoxesFollowTheFloorRule) {
    const Pixel a{10, 0, 0, 255}, b{20, 0, 0, 255}, c{40, 0, 0, 255};
    // 3 -> 2: boxes [0,1) and [1,3).
    const auto down = scale({a, b, c}, 3, 1, 2, 1);
    EXPECT_EQ(down[0], a);
    EXPECT_EQ(down[1], (Pixel{30, 0, 0, 255}));
    // Enlarging repeats source pixels (each box is at least one pixel).
    const auto up = scale({a, c}, 2, 1, 4, 2);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(up[y * 4 + 0], a);
        EXPECT_EQ(up[y * 4 + 1], a);
        EXPECT_EQ(up[y * 4 + 2], c);
        EXPECT_EQ(up[y * 4 + 3], c);
    }
}

TEST(RgbaBoxScale, ReadsASubRectangleThroughTheStride) {
    // A 2 x 1 box taken from the right half of a 4 x 1 picture.
    const std::vector<Pixel> src = {{1, 1, 1, 255}, {2, 2, 2, 255}, {100, 0, 0, 255}, {200, 0, 0, 255}};
    Pixel out{};
    rgba_box_scale(src[2].data(), 16, 2, 1, out.data(), 1, 1);
    EXPECT_EQ(out, (Pixel{150, 0, 0, 255}));
}
