// Whole frames of our own ROMs, drawn as the render draws them: raster replay, HDMA between
// the lines, sprites, windows and colour math.  Each ROM's frame is pinned by its CRC-32 after
// it was looked at (ORRIN_PICTURE_DIR writes the frames as PNGs) and seen to show what the
// ROM draws; the layer path and the per-pixel path must both give it.
#include "picture_runner.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct Pinned {
    const char* rom;
    u32 crc;
};

class Pictures : public ::testing::TestWithParam<Pinned> {};

TEST_P(Pictures, BothPathsDrawThePinnedFrame) {
    const Pinned& p = GetParam();
    for (u32 flags : {PPU_RENDER_LAYER_PATH, 0u}) {
        PictureRunner run(std::string(p.rom) + ".sfc", flags);
        ASSERT_TRUE(run.run_until_ready());
        run.frame();
        run.save_png(std::string(p.rom) + (flags ? "-layer" : "-pixel"));
        EXPECT_EQ(run.crc(), p.crc)
            << (flags ? "layer" : "per-pixel") << " path, CRC 0x" << std::hex << run.crc();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roms, Pictures,
    ::testing::Values(Pinned{"bg_mode0", 0xC9D55BCD}, Pinned{"bg_mode1", 0xD5669322},
                      Pinned{"bg_mode2", 0x10E88172}, Pinned{"bg_mode3", 0x09C4B675},
                      Pinned{"bg_mode4", 0x5B1D0285}, Pinned{"bg_mode5", 0x92833A45},
                      Pinned{"bg_mode6", 0x4126068B}, Pinned{"bg_mode7", 0xF4511295},
                      Pinned{"obj_screen", 0x4E701D01}, Pinned{"math_windows", 0xFC22B1FC},
                      Pinned{"raster_fx", 0xC4304843}),
    [](const auto& info) { return std::string(info.param.rom); });

} // namespace
