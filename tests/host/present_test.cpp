// The presenter's pieces: the letterbox, the frame blender, the PPM writer and the calling
// order of a back end without a surface.
#include "host/config.h"
#include "host/frame_blend.h"
#include "host/output_sdl.h"
#include "host/present.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// For 4:3 the height decides: 1080 * 4 / 3 = 1440 wide, and the spare 480 columns are split into
// 240 on each side. One spare column is filled by the picture, twelve become bars of 6. An output
// of 0x0 yields a 1x1 rectangle, so width and height never reach zero there.
TEST(Letterbox, FitsThePictureIntoTheOutput) {
    struct Case {
        const char* name;
        // ow and oh are the output size. The rows use aspect 0 for 4:3, 1 for 8:7 and 2 for 1:1.
        int width, height, ow, oh, aspect;
        bool ignore;
        SdlRect expect;
    } cases[] = {
        {"4:3 into 1920x1080", 256, 224, 1920, 1080, 0, false, {240, 0, 1440, 1080}},
        {"8:7 exact 3x", 256, 224, 768, 672, 1, false, {0, 0, 768, 672}},
        {"8:7 one pixel wider still fills", 256, 224, 769, 672, 1, false, {0, 0, 769, 672}},
        {"8:7 twelve pixels wider gets bars", 256, 224, 780, 672, 1, false, {6, 0, 768, 672}},
        {"aspect above 2 counts as 4:3", 256, 224, 1920, 1080, 7, false, {240, 0, 1440, 1080}},
        {"1:1 frame", 256, 224, 1000, 1000, 2, false, {0, 0, 1000, 1000}},
        {"ignored aspect stretches", 256, 224, 1920, 1080, 0, true, {0, 0, 1920, 1080}},
        {"no output size", 256, 224, 0, 0, 0, false, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SdlRect d = output_sdl_destination(c.width, c.height, c.ow, c.oh, c.aspect, c.ignore);
        EXPECT_EQ(d.x, c.expect.x);
        EXPECT_EQ(d.y, c.expect.y);
        EXPECT_EQ(d.w, c.expect.w);
        EXPECT_EQ(d.h, c.expect.h);
    }
}

// The blender overwrites the caller's pixels with the mix but stores the frame as it came in. The
// return value tells whether a mix took place.
TEST(FrameBlend, FirstFrameUnblendedThenAveragedAndRepeatsKeepTheStore) {
    FrameBlender* b = frame_blend_create();
    ASSERT_NE(b, nullptr);
    // The four pixels cover a channel going down, all channels going up, equal values and an odd
    // sum.
    std::vector<u32> first = {0x00FF0000, 0x00000000, 0x00808080, 0x00010101};
    std::vector<u32> second = {0x00000000, 0x00FFFFFF, 0x00808080, 0x00020202};
    EXPECT_FALSE(frame_blend_store(b, first.data(), 2, 2, 8)) << "nothing stored yet";
    EXPECT_EQ(first[0], 0x00FF0000u) << "shown unblended";
    // A copy, because the call writes its result in place and second is needed unchanged for the
    // later comparisons.
    std::vector<u32> shown = second;
    EXPECT_TRUE(frame_blend_store(b, shown.data(), 2, 2, 8));
    // Each channel is averaged by itself and rounded down: FF with 00 gives 7F, 01 with 02 gives
    // 01.
    EXPECT_EQ(shown, (std::vector<u32>{0x007F0000, 0x007F7F7F, 0x00808080, 0x00010101}));
    std::vector<u32> again = second;
    // This works only because the store holds the raw second frame. Had it kept the mix, the first
    // pixel's red would come out as 3F instead of 00.
    EXPECT_TRUE(frame_blend_repeat(b, again.data(), 2, 2, 8));
    EXPECT_EQ(again, second) << "the same frame averages with itself";
    EXPECT_EQ(std::vector<u32>(b->pixels, b->pixels + 4), second) << "store unchanged";

    // Forgets the stored frame but leaves the blender usable: the next store returns false, shows
    // its frame unblended and fills the store again.
    frame_blend_invalidate(b);
    std::vector<u32> after = first;
    EXPECT_FALSE(frame_blend_store(b, after.data(), 2, 2, 8)) << "after a reset or a load";
    EXPECT_EQ(after, first);
    EXPECT_FALSE(frame_blend_repeat(b, after.data(), 3, 1, 12)) << "a new size starts over";
    // The pitch counts bytes: two pixels of four bytes need 8, so 4 is refused.
    EXPECT_FALSE(frame_blend_store(b, after.data(), 2, 2, 4)) << "pitch below the width";
    EXPECT_FALSE(frame_blend_store(nullptr, after.data(), 2, 2, 8));
    frame_blend_destroy(b);
}

TEST(Ppm, BytesAreRedGreenBlueInRowOrder) {
    TempDir dir;
    // Rows lie 12 bytes apart but hold 2 pixels of 4 bytes, so a writer that ignored the pitch
    // would put FF 00 00 into the picture.
    const u32 pixels[] = {0x00112233, 0x00445566, 0xFF000000, // third word is pitch padding
                          0x00778899, 0x00AABBCC, 0xFF000000};
    const std::string path = dir.file("shot.ppm");
    ASSERT_TRUE(host_write_ppm(path.c_str(), pixels, 12, 2, 2, 5, false));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // 11 bytes of header and 2 * 2 * 3 bytes of colour make 23. The top byte of each word is left
    // out.
    EXPECT_EQ(bytes, std::string("P6\n2 2\n255\n"
                                 "\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC",
                                 23));
    EXPECT_FALSE(
        host_write_ppm(dir.file("no/such/folder.ppm").c_str(), pixels, 12, 2, 2, 5, false));
}

// Globals, because the back end's two hooks take no context argument through which a counter could
// be passed.
int g_begins = 0, g_ends = 0;
// A null pixel pointer is how a back end reports that it has no surface for this frame.
void no_surface(int, int, u32** pixels, int* pitch) {
    ++g_begins;
    *pixels = nullptr;
    *pitch = 0;
}
void count_end() { ++g_ends; }

// What the last presented picture holds: none in a fresh process, else an earlier test's.
std::vector<u32> last_presented() {
    // Returns a copy, so a picture taken before a present call can still be compared after it.
    int w = 0, h = 0;
    const u32* last = host_last_presented(&w, &h);
    return last ? std::vector<u32>(last, last + size_t(w) * size_t(h)) : std::vector<u32>{};
}

TEST(Present, WithoutASurfaceEndFrameRunsOnceAndNothingIsWritten) {
    const std::vector<u32> before = last_presented();
    g_begins = g_ends = 0;
    // g_output is shared by the whole process. It is put back before the checks, so their outcome
    // has no influence on the back end later tests see.
    const OutputBackend saved = g_output;
    g_output = OutputBackend{};
    g_output.begin_frame = no_surface;
    g_output.end_frame = count_end;
    host_present_frame(1.0);
    g_output = saved;
    EXPECT_EQ(g_begins, 1);
    EXPECT_EQ(g_ends, 1);
    EXPECT_EQ(last_presented(), before) << "nothing was composed";
}

} // namespace

namespace {

// SDL's software renderer under the dummy video driver.
TEST(OutputSdl, SurfacesFollowThePictureSize) {
    // SDL picks its video driver during initialisation, so the variable has to be set first; with
    // it the test needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(sdl3_init(kSdlInitVideo)) << sdl3_error();
    SdlWindow* window = sdl3_create_window("present", 768, 672, 0);
    ASSERT_NE(window, nullptr);
    g_config.OutputMethod = 1;
    ASSERT_TRUE(output_sdl_init(window));
    int w = 0, h = 0;
    EXPECT_TRUE(output_sdl_output_size(&w, &h));
    EXPECT_EQ(w, 768);
    u32* pixels = nullptr;
    int pitch = 0;
    output_sdl_begin_frame(256, 224, &pixels, &pitch);
    ASSERT_NE(pixels, nullptr);
    // At least, not exactly: a locked row may be padded beyond its 4 bytes per pixel.
    EXPECT_GE(pitch, 256 * 4);
    output_sdl_end_frame();
    output_sdl_begin_frame(300, 224, &pixels, &pitch); // a new size: a new texture
    ASSERT_NE(pixels, nullptr);
    EXPECT_GE(pitch, 300 * 4);
    // Index 299 is the last pixel of the first 300-wide row; a surface still 256 wide would not
    // have it in that row.
    pixels[299] = 0x00FFFFFF; // the whole row is writable
    output_sdl_end_frame();
    // Taken down in reverse order of creation: the output uses the window, and the window needs
    // SDL still running.
    output_sdl_destroy();
    sdl3_destroy_window(window);
    sdl3_quit();
}

} // namespace
