// Whole frames of our own ROMs, drawn as the render draws them: raster replay, HDMA between
// the lines, sprites, windows and colour math.  Each ROM's frame is pinned by its CRC-32 after
// it was looked at (ORRIN_PICTURE_DIR writes the frames as PNGs) and seen to show what the
// ROM draws; the layer path and the per-pixel path must both give it.
#include "picture_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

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
                      Pinned{"raster_fx", 0x07754C54}, Pinned{"mode7_rotation", 0x3ED1B697},
                      Pinned{"mode7_perspective", 0xD8EB3E0E}),
    [](const auto& info) { return std::string(info.param.rom); });

// The raster ROM's effects land on the lines their writes belong to: rows 32 lines apart
// share the scroll wave and BG2's checker, so they match unless a register changed between.
TEST(RasterRom, EffectsLandOnTheirLines) {
    PictureRunner run("raster_fx.sfc");
    ASSERT_TRUE(run.run_until_ready());
    run.frame();
    auto row = [&](int line) {
        return std::vector<u32>(run.pixels() + (line - 1) * 256, run.pixels() + line * 256);
    };
    EXPECT_EQ(row(1), row(33));
    EXPECT_EQ(row(24), row(56)) << "the line-56 IRQ changes BG2's scroll from line 57";
    EXPECT_NE(row(25), row(57));
    EXPECT_EQ(row(57), row(89));
    EXPECT_EQ(row(64), row(96)) << "mode 0 from line 97";
    EXPECT_NE(row(65), row(97));
    EXPECT_NE(row(97), row(129)) << "mode 1 again from line 129";
    EXPECT_EQ(row(129), row(161));
    EXPECT_NE(row(161), row(193)) << "HDMA dims the bottom lines";
    EXPECT_EQ(row(224), std::vector<u32>(256, 0)) << "brightness 0";
    EXPECT_NE(row(220), std::vector<u32>(256, 0)) << "brightness 1";
}

} // namespace
