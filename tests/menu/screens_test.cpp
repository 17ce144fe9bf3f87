// The screens drawn from the state they show, judged by pixels at the layout's places and by
// pictures pinned after a look.
#include "menu/screens.h"

#include "menu/toast.h"
#include "menu_screen.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// One pinned picture. set changes the freshly reset state, and crc is what the drawn result must
// give. It is a plain function pointer, so the lambdas in the tables capture nothing and reach the
// state through menu_setup() and menu_ui().
struct Picture {
    const char* name;
    void (*set)();
    uint32_t crc;
};

void rom(const char* path, bool ok, const char* status) {
    MenuSetupState& s = menu_setup();
    std::snprintf(s.rom_path, sizeof s.rom_path, "%s", path);
    std::snprintf(s.rom_status, sizeof s.rom_status, "%s", status);
    s.rom_ok = ok;
}

void building(float fraction, const char* status) {
    MenuSetupState& s = menu_setup();
    s.build_state = kMenuBuildRunning;
    s.progress.fraction = fraction;
    std::snprintf(s.progress.status, sizeof s.progress.status, "%s", status);
}

// Fills only entries 2 and 3 of the log; the others stay as the reset left them. Without a log the
// failure is told by the state and the exit code alone.
void failed(int exit_code, bool with_log) {
    MenuSetupState& s = menu_setup();
    s.build_state = kMenuBuildFailed;
    s.build_exit = exit_code;
    if (with_log) {
        std::snprintf(s.progress.log[2], 128, "cmake: the C compiler is not able to compile");
        std::snprintf(s.progress.log[3], 128,
                      "error: a line far longer than fifty characters of the build log here");
    }
}
} // namespace

TEST(MenuScreens, SetupScreenInEveryBuildState) {
    const Picture pictures[] = {
        {"setup_idle_no_rom", [] {}, 0x52ca6bf4},
        {"setup_idle_recognised",
         [] {
             rom("/home/me/roms/Glimmerfen (USA).sfc", true, "RECOGNIZED: GLIMMERFEN (USA)");
             menu_ui().setup_focus = 1;
         },
         0x92c24323},
        {"setup_idle_wrong",
         [] { rom("/home/me/roms/other.smc", false, "NOT THE USA ROM (CRC32 1234ABCD, NEEDS 0BADF00D)"); },
         0x7074cc90},
        {"setup_new_version", [] { menu_setup().new_version = true; }, 0x53943efd},
        {"setup_building", [] { building(0.45f, "Compiling the game"); }, 0xccb4d388},
        {"setup_done", [] { menu_setup().build_state = kMenuBuildDone; }, 0x3c32a67c},
        {"setup_failed_log", [] { failed(5, true); }, 0xebdfde40},
        {"setup_failed_no_log", [] { failed(-1, false); }, 0xa1eb6668},
    };
    MenuFolder folder;
    MenuCanvas canvas;
    for (const Picture& p : pictures) {
        // Each picture starts from the reset state, so its checksum does not depend on the
        // pictures before it. set() comes last because it may override what the loop has just
        // chosen, as the recognised ROM does with the focus.
        menu_reset_state(folder.path());
        menu_ui().screen = kMenuScreenSetup;
        menu_ui().frame = 45; // the blinking square and PRESS A shown
        p.set();
        const uint32_t crc = menu_keep_picture(canvas.draw(), p.name);
        // A mismatch prints the new checksum in hex, the form in which the table holds it.
        EXPECT_EQ(crc, p.crc) << p.name << std::hex << " crc " << crc;
    }
}

TEST(MenuScreens, ToastBarAndSettingsRowsSitWhereTheLayoutPutsThem) {
    MenuFolder folder;
    MenuCanvas canvas;
    menu_reset_state(folder.path());
    menu_toast("A TOAST");
    EXPECT_EQ(menu_pixel(canvas.draw(), 10, 610), menu_rgb(40, 56, 140));

    struct Rows {
        int section, pitch;
    };
    for (const Rows& r : {Rows{kMenuSectionVideo, 30}, Rows{kMenuSectionSystem, 36},
                          Rows{kMenuSectionSound, 50}}) {
        menu_reset_state(folder.path());
        menu_open_section(r.section, true);
        // The hit list is read after a draw, so the row positions are those of the section just
        // opened.
        canvas.draw();
        std::vector<float> tops;
        for (int i = 0; i < menu_hit_count(); ++i) {
            if (menu_hit(i)->kind == kMenuHitSettingsRow) tops.push_back(menu_hit(i)->y);
        }
        // At least three rows give two gaps to measure. With an empty list the loop below would
        // compare nothing and pass.
        ASSERT_GE(tops.size(), 3u) << r.section;
        for (size_t i = 1; i < tops.size(); ++i)
            EXPECT_EQ(tops[i] - tops[i - 1], static_cast<float>(r.pitch)) << r.section;
    }
}

TEST(MenuScreens, VolumeSliderShowsItsSegmentsAndPercent) {
    constexpr int kVolume = 13;
    MenuFolder folder;
    MenuCanvas canvas;
    struct Case {
        int index, green;
        const char* percent;
    };
    // Twenty steps share ten segments, so one segment stands for two steps. Step 20 lights all
    // ten, and step 1, only half a segment's worth, still lights the first.
    for (const Case& c : {Case{20, 10, "100%"}, Case{1, 1, "5%"}}) {
        menu_reset_state(folder.path());
        menu_open_section(kMenuSectionSound, false);
        menu_setting(kVolume)->current = c.index;
        const std::vector<uint32_t> pixels = canvas.draw();
        // Rows of this section are 50 apart from 216 down, so the third one starts at 216 + 100 =
        // 316.
        const int y = 216 + 2 * 50; // the third row of three
        int green = 0;
        // One pixel is taken inside each segment: they start 22 apart from x 880, so the samples
        // lie at 888, 910 and so on up to 1086.
        for (int j = 0; j < 10; ++j)
            green += menu_pixel(pixels, 880 + 22 * j + 8, y + 8) == menu_rgb(104, 216, 120);
        EXPECT_EQ(green, c.green) << c.index;
        // The percent text ends at x 1184: its first column holds ink only for the longer one.
        const int start = 1184 - static_cast<int>(std::strlen(c.percent)) * 16;
        bool ink_before = false;
        // For "5%" this covers x 1120 to 1151, where the longer text would have ink. For "100%"
        // the range is empty and the check passes by itself.
        for (int x = 1120; x < start; ++x) {
            for (int dy = 0; dy < 16; ++dy)
                ink_before = ink_before || menu_pixel(pixels, x, y + dy) == menu_rgb(200, 208, 240);
        }
        EXPECT_FALSE(ink_before) << c.percent;
        bool ink = false;
        for (int x = start; x < start + 16; ++x) {
            for (int dy = 0; dy < 16; ++dy)
                ink = ink || menu_pixel(pixels, x, y + dy) == menu_rgb(200, 208, 240);
        }
        EXPECT_TRUE(ink) << c.percent;
    }
}

TEST(MenuScreens, UpdatesPageShowsWhatTheCheckFound) {
    const Picture pictures[] = {
        {"updates_newer",
         [] {
             std::snprintf(menu_setup().update_tag, 32, "v0.2.10");
             menu_setup().update_ok = true;
         },
         0x473c7cb9},
        {"updates_up_to_date",
         [] {
             std::snprintf(menu_setup().update_tag, 32, "0.2.4");
             menu_setup().update_ok = true;
         },
         0x0f928bfc},
        {"updates_no_connection", [] {}, 0x0b08e754},
    };
    MenuFolder folder;
    MenuCanvas canvas;
    for (const Picture& p : pictures) {
        menu_reset_state(folder.path());
        menu_open_section(kMenuSectionUpdates, true);
        menu_ui().page_row = 1; // CHECK NOW
        // The check counts as finished in all three pictures. The last one sets nothing more, so a
        // finished check without update_ok is what draws the no connection page.
        menu_setup().update_state = kMenuUpdateDone;
        p.set();
        const uint32_t crc = menu_keep_picture(canvas.draw(), p.name);
        EXPECT_EQ(crc, p.crc) << p.name << std::hex << " crc " << crc;
    }
}
