// The open save-state menu over a test ROM's frame, written as a PNG to look at: the frame
// goes in as the thumbnail of a saved slot.
#include "rom_runner.h"

#include "chips/ppu.h"
#include "runtime/interp_frame.h"
#include "services/slot_menu.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <filesystem>

namespace {

TEST(SlotMenuPicture, OpenMenuOverTheDemoFrame) {
    TempDir dir;
    const std::string previous = std::filesystem::current_path();
    RomRunner runner("demo.sfc");
    runner.run_frames(60, 0x0080); // walk right a little
    std::vector<u32> frame(256 * 224, 0);
    ASSERT_TRUE(ppu_set_output(g_ppu, frame.data(), 256 * 4, 0));
    rt_render_frame();
    ASSERT_NE(std::count(frame.begin(), frame.end(), frame[0]), long(frame.size()))
        << "the demo draws a scene";

    std::filesystem::current_path(dir.path());
    slot_menu_feed_frame(frame.data(), 256, 224);
    if (slot_menu_is_open()) slot_menu_close();
    slot_menu_filter_pad(0); // no chord still held from an earlier test
    slot_menu_try_open(0);
    ASSERT_EQ(slot_menu_try_open(0x804), 1);
    slot_menu_on_pad(0x804, 0);
    slot_menu_on_pad(0, 0);
    while (slot_menu_selected() != 0) // the menu opens where it was last left
        slot_menu_move(1);
    slot_menu_on_pad(0x200, 10); // X: save slot 01 with the thumbnail
    EXPECT_STREQ(slot_menu_message(), "SAVED SLOT 01");
    u32* pixels = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(slot_menu_image(&pixels, &w, &h), 1);
    std::filesystem::current_path(previous);

    std::vector<u8> rgb(size_t(w) * h * 3);
    for (int i = 0; i < w * h; ++i) {
        rgb[3 * i] = u8(pixels[i] >> 16);
        rgb[3 * i + 1] = u8(pixels[i] >> 8);
        rgb[3 * i + 2] = u8(pixels[i]);
    }
    ASSERT_TRUE(stbi_write_png("slot_menu_over_demo.png", w, h, 3, rgb.data(), w * 3));
    // The thumbnail box of the first row holds the frame, scaled twice: box (10, 10) is
    // thumbnail (11, 11), which is frame pixel (22, 22).
    EXPECT_EQ(pixels[(52 + 3 + 10) * w + 108 + 10] & 0xFFFFFF, frame[22 * 256 + 22] & 0xFFFFFF);
    slot_menu_close();
}

} // namespace
