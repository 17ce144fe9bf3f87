// The platform layer's rules that need no window: launcher-window.ini and the fit of a
// requested size to the usable area.
#include "launcher/lumo_platform.h"
#include "support/env_snapshot.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The variables are preset to 1100 by 880, and a file that fails for either key must leave both as
// they were. 200 and 16384 are accepted, 150 and 16385 are not. Trailing blanks and a carriage
// return are tolerated, a leading space is not. The last line for a key decides: a later 1200
// replaces 1300, and a later "junk" spoils the earlier good value.
TEST(LumoWindowIni, TakesBothKeysOnlyWhenEachIsAValidSize) {
    struct Case {
        const char* text;
        int width, height;
    } cases[] = {
        {"logical_width=1400\nlogical_height=900\n", 1400, 900},
        {"logical_width=150\nlogical_height=900\n", 1100, 880},
        {"logical_width=1400\n", 1100, 880},
        {"logical_width=1400 \t\nlogical_height=900\r\n", 1400, 900},
        {"logical_width=1400px\nlogical_height=900\n", 1100, 880},
        {"logical_width=16385\nlogical_height=900\n", 1100, 880},
        {"logical_width=200\nlogical_height=16384\n", 200, 16384},
        {"logical_width=1300\nlogical_height=800\nlogical_width=1200\n", 1200, 800},
        {"logical_width=1300\nlogical_height=800\nlogical_width=junk\n", 1100, 880},
        {" logical_width=1300\nlogical_height=800\n", 1100, 880},
        {"", 1100, 880},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("launcher-window.ini");
        write_file(path, c.text);
        int w = 1100, h = 880;
        lumo_window_ini_read(path.c_str(), &w, &h);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
    int w = 1100, h = 880;
    lumo_window_ini_read(dir.file("missing.ini").c_str(), &w, &h);
    EXPECT_EQ(w, 1100);
}

TEST(LumoWindowIni, WrittenFileReadsBack) {
    TempDir dir;
    const std::string path = dir.file("launcher-window.ini");
    ASSERT_TRUE(lumo_window_ini_write(path.c_str(), 1234, 777));
    EXPECT_EQ(read_file(path),
              "# Launcher dimensions in logical UI units.\nlogical_width=1234\nlogical_height=777\n");
    // Zeros differ from the written values, so 1234 and 777 can come only from the file.
    int w = 0, h = 0;
    lumo_window_ini_read(path.c_str(), &w, &h);
    EXPECT_EQ(w, 1234);
    EXPECT_EQ(h, 777);
}

// The available area is the bounds less 64 each way, and one factor shrinks both sides. For
// 2000x504 that leaves 1936 by 440: the factor is 440 / 880 = 0.5, the width of 550 is raised to
// its floor of 820, and the height stays at 440 because its floor of 600 would not fit.
TEST(LumoFitSize, ShrinksToTheUsableAreaWithItsFloors) {
    struct Case {
        const char* bounds;
        int width, height; // requested
        int fit_width, fit_height;
    } cases[] = {
        {"1366x768", 1100, 880, 880, 704},   // factor 704 / 880
        {"1920x1080", 1100, 880, 1100, 880}, // fits
        {"700x504", 1100, 880, 550, 440},    // factor 0.5; no floor above the available size
        {"2000x504", 1100, 880, 820, 440},   // the width's floor
        {"2000x664", 1100, 880, 820, 600},
        {"614x2000", 1100, 880, 550, 600},   // the height's floor
        {"64x64", 1100, 880, 1100, 880},     // nothing left to fit into
        {"0x768", 1100, 880, 1100, 880},     // not a size: the display's bounds, none here
        {"1366x", 1100, 880, 1100, 880},
    };
    for (const Case& c : cases) {
        EnvSnapshot env;
        setenv("VEX_FORCE_USABLE_BOUNDS", c.bounds, 1);
        int w = c.width, h = c.height;
        lumo_fit_size_to_display(&w, &h);
        EXPECT_EQ(w, c.fit_width) << c.bounds;
        EXPECT_EQ(h, c.fit_height) << c.bounds;
    }
}

TEST(LumoText, TrimCutsBothEndsInPlace) {
    // A writable array, because the trim cuts off the end in the text itself.
    char text[] = " \t launcher \r\n";
    EXPECT_STREQ(lumo_trim(text), "launcher");
    char blank[] = "   ";
    EXPECT_STREQ(lumo_trim(blank), "");
    EXPECT_STREQ(lumo_str_or_empty(nullptr), "");
}

} // namespace
