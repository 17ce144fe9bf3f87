// The overlay self-tests as runs of the whole host on the demo: the virtual pad opens and
// closes both modals through the player's gestures, and the browser's switches save and
// load through its own buttons.
#include "host/frame_loop.h"
#include "host/overlay_selftest.h"
#include "host/title_descriptor.h"
#include "services/hashes.h"
#include "support/orrin_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace {

const std::string kRom = std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc";

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The pixels of a binary PPM of the size, as a CRC-32; 0 when the file is not one.
uint32_t ppm_crc(const std::string& path, const std::string& header) {
    const std::string bytes = read_file(path);
    if (bytes.rfind(header, 0) != 0) return 0;
    return crc32_compute(bytes.data() + header.size(), bytes.size() - header.size());
}

TEST(OverlaySelfTest, ThePadOpensAndClosesBothModals) {
    TempDir dir;
    write_file(dir.file("config.ini"), "[General]\nDisableFrameDelay = 1\n");
    const ProcessResult run = run_orrin_headless(dir.path(), {kRom},
                                                 {{"KORVATH_OVERLAY_SELFTEST_PAD", "0x1e"},
                                                  {"KORVATH_OVERLAY_DUMP", dir.file("browser.ppm")},
                                                  {"KORVATH_REWIND_DUMP", dir.file("rewind.ppm")}},
                                                 "160");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(first_out_of_order(
                  run.err, {"[overlay_selftest_pad] virtual gamepad attached\n",
                            "[overlay_selftest_pad] frame 30: holding Select+R on the pad\n",
                            "save-state browser OPEN", "save-state browser CLOSED after 16 pumps",
                            "[overlay_selftest_pad] frame 90: holding Select+R3 on the pad\n",
                            "rewind filmstrip OPEN", "rewind filmstrip CLOSED after 16 pumps",
                            "[overlay_selftest_pad] ok: browser and rewind both opened and closed "
                            "from the pad\n"}),
              nullptr)
        << run.err;
    EXPECT_TRUE(has(run.err, "[overlay_dump] wrote " + dir.file("browser.ppm") +
                                 " (512x448, save-state browser)\n"))
        << run.err;
    // Looked at: the browser over the demo at double size with its slot list and the pad's
    // button names; the strip along the bottom with its thumbnails of the sky and grass.
    EXPECT_EQ(ppm_crc(dir.file("browser.ppm"), "P6\n512 448\n255\n"), 0x55ec88f7u);
    EXPECT_EQ(ppm_crc(dir.file("rewind.ppm"), "P6\n512 448\n255\n"), 0x99327807u);
}

TEST(OverlaySelfTest, TheBrowserSavesAndLoadsThroughItsButtons) {
    TempDir dir;
    write_file(dir.file("config.ini"), "[General]\nDisableFrameDelay = 1\n");
    const ProcessResult saved = run_orrin_headless(dir.path(), {kRom},
                                                   {{"KORVATH_OVERLAY_SELFTEST", "40"},
                                                    {"KORVATH_OVERLAY_SELFTEST_SAVEONLY", "1"},
                                                    {"KORVATH_OVERLAY_SELFTEST_LOADAT", "60"}},
                                                   "80");
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(
        first_out_of_order(saved.err,
                           {"[overlay_selftest] opening save-state browser at frame 40\n",
                            "[overlay_selftest] pad X (save) only\n",
                            "[overlay_selftest] pumped 30 present passes, closed: ok\n",
                            "[overlay_selftest] loading the state saved earlier, at frame 60\n",
                            "savestate load: saves/save0.sav", "[overlay_selftest] load issued\n"}),
        nullptr)
        << saved.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("saves/save0.sav")));

    const ProcessResult both = run_orrin_headless(
        dir.path(), {kRom},
        {{"KORVATH_OVERLAY_SELFTEST", "40"}, {"KORVATH_OVERLAY_SELFTEST_SAVELOAD", "1"}}, "80");
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_TRUE(has(both.err, "[overlay_selftest] pad X (save)...\n[overlay_selftest] pad A "
                              "(load)...\n"))
        << both.err;
    EXPECT_TRUE(has(both.err, "[overlay_selftest] after load, menu is closed\n")) << both.err;
}
// Once, at its frame, and only for a title with the in-game launcher.
TEST(OverlaySelfTest, TheLauncherIsAskedForOnceAtItsFrame) {
    setenv("KORVATH_INGAME_LAUNCHER_SELFTEST", "5", 1);
    TitleDescriptor title;
    g_title = &title;
    g_loop = HostLoopFlags{};
    testing::internal::CaptureStderr();
    host_selftest_launcher_point(5);
    EXPECT_FALSE(g_loop.request_launcher) << "the title has no in-game launcher";
    title.ingame_launcher = 1;
    host_selftest_launcher_point(4);
    EXPECT_FALSE(g_loop.request_launcher);
    host_selftest_launcher_point(5);
    EXPECT_TRUE(g_loop.request_launcher);
    g_loop.request_launcher = false;
    host_selftest_launcher_point(6);
    EXPECT_FALSE(g_loop.request_launcher);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ingame_launcher_selftest] opening the launcher at frame 5\n");
    g_title = nullptr;
    unsetenv("KORVATH_INGAME_LAUNCHER_SELFTEST");
}
} // namespace
