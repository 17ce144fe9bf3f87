// The whole way from a setup build to the playable game: a setup pack assembled from this
// repository's sources with the recompiler stand-in, `orrin --prepare --rom` run by a setup
// build, and the program it built playing the demo ROM to the same frame 60 as snes-run.
// It builds Orrin once more, so it has a ctest label of its own ("rebuild_e2e").
#include "host/rebuild_fixture.h"
#include "platform/image_file.h"
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {
// The repository's sources, without build trees, version control or generated output.
void copy_sources(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        // The names are compared only at the top level; a folder called src or build further down
        // is copied with its parent.
        if (name == "build" || name == ".git" || name == "src") continue;
        fs::copy(entry.path(), to / name, fs::copy_options::recursive);
    }
}
} // namespace

TEST(PrepareEndToEnd, ASetupBuildBuildsThePlayableGame) {
    TempDir dir;
    const std::string pack = dir.file("pack"), app = dir.file("app"), demo = dir.file("demo.sfc");
    copy_sources(ORRIN_SOURCE_DIR, pack);
    fs::create_directories(pack + "/korvath");
    fs::create_directories(pack + "/tessel");
    fs::copy_file(std::string(ORRIN_SOURCE_DIR) + "/tools/korvath_cli.py", pack + "/korvath/korvath_cli.py");
    write_file(pack + "/tessel/bank00.cfg", "# marker\n");
    fs::copy_file(std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc", demo);
    // Computed from the copied ROM rather than written down, so a changed demo needs no edit here.
    write_file(pack + "/rom_identity.txt", SetupPackFixture::sha256_hex(read_file(demo)) + "\n");
    fs::create_directories(app);
    // The program runs from a folder of its own, apart from the pack, and rom.cfg is expected
    // beside it afterwards.
    fs::copy_file(ORRIN_SETUP_PROGRAM, app + "/orrin");

    ProcessRequest prepare;
    prepare.program = app + "/orrin";
    prepare.cwd = app;
    prepare.args = {"--prepare", "--rom", demo};
    // HOME points into the temporary folder, which keeps the build away from the user's real home.
    prepare.env = {{"KORVATH_PROJECT_ROOT", pack}, {"KORVATH_BUILD_DIR", "\x7f"}, {"OSTREL_TOOLCHAIN_DIR", "\x7f"},
                   {"OSTREL_TOOLCHAIN_CACHE", "\x7f"}, {"HOME", dir.file("home")}, {"CMAKE", "\x7f"},
                   {"PYTHON", "\x7f"}, {"CMAKE_BUILD_PARALLEL_LEVEL", "3"}};
    // 25 minutes, because this step compiles the whole program.
    prepare.timeout_seconds = 1500;
    const ProcessResult built = run_process(prepare);
    // Shows at most the last 6000 bytes of standard error: from 10000 bytes it prints those after
    // 4000, from 6000 or fewer all of them.
    ASSERT_EQ(built.status, 0) << built.out << built.err.substr(built.err.size() > 6000 ? built.err.size() - 6000 : 0);
    EXPECT_NE(built.out.find("progress 1.00 Ready to play\n"), std::string::npos);
    EXPECT_EQ(read_file(app + "/rom.cfg"), demo + "\n");
    ASSERT_TRUE(fs::is_regular_file(pack + "/build/orrin"));
    // copy_sources left out the top-level src, so the module named here must have been generated
    // during this run.
    EXPECT_NE(read_file(pack + "/build/korvath_rebuild.log").find("src/gen/game_module.cpp"), std::string::npos)
        << "the generated module was not built";

    ProcessRequest play;
    play.program = pack + "/build/orrin";
    play.cwd = pack + "/build";
    play.args = {"--no-launcher", "--rom", demo};
    // SDL's dummy drivers let the game run without a display or sound device. The run stops at
    // frame 60, the same frame the screenshot is taken at.
    play.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"KORVATH_RUN_FRAMES", "60"},
                {"KORVATH_SCREENSHOT", dir.file("shot.ppm")}, {"KORVATH_SCREENSHOT_FRAME", "60"},
                {"KORVATH_NO_HANDOFF", "\x7f"}, {"KORVATH_SETUP_HANDOFF", "\x7f"}};
    const ProcessResult ran = run_process(play);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("exit: RUN_FRAMES reached after 60 frames"), std::string::npos) << ran.err;

    ProcessRequest headless;
    headless.program = ORRIN_SNES_RUN;
    headless.args = {demo, "--frames", "60", "--png-at", "60", "--out", dir.file("headless")};
    ASSERT_EQ(run_process(headless).status, 0);
    int w = 0, h = 0;
    // Asking for 3 channels gives plain RGB bytes, the layout of a binary PPM's pixels.
    uint8_t* png = image_file_load(dir.file("headless/frame_000060.png").c_str(), 3, &w, &h, nullptr);
    ASSERT_NE(png, nullptr);
    // The pixels are copied before the image is freed. At 256 by 224 they are 172032 bytes, and
    // another size would fail the comparison by its length.
    const std::string expected(reinterpret_cast<const char*>(png), size_t(w) * h * 3);
    image_file_free(png);
    const std::string ppm = read_file(dir.file("shot.ppm"));
    const std::string header = "P6\n256 224\n255\n";
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both images as text on a mismatch.
    EXPECT_TRUE(ppm.substr(header.size()) == expected) << "frame 60 differs from snes-run's";
}
