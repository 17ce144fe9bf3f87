/*
 * Loads picture files through the launcher's texture loaders into a real OpenGL context and checks
 * what arrives there. The fixture opens a hidden window on a virtual display, makes the context
 * and fills the function table g_gl, which the read-back helper then draws on. Each test writes
 * its own pictures into a temporary folder, loads them, and looks at the returned id and size or
 * at the pixels read back. A failed load is recognised by a texture whose id, width and height are
 * all zero.
 */
#include "launcher/lumo_textures.h"

#include "platform/gl_api.h"
#include "platform/sdl3_compat.h"

#include "support/png_file.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
// A GL 3.3 core context on a hidden window of a virtual display, for uploads to land in.
class LumoTextures : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(test_display().name().empty()) << "scripts/setup installs Xvfb";
        // Both variables have to be set before sdl3_init, since SDL picks its video driver and
        // connects to the display while it starts.
        setenv("DISPLAY", test_display().name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_TRUE(sdl3_init(kSdlInitVideo)) << sdl3_error();
        // The profile is an attribute for windows and contexts made later, so it is requested
        // before either exists.
        sdl3_gl_request_core_profile(3, 3);
        window_ = sdl3_create_window("textures", 64, 64, kSdlWindowOpenGl | kSdlWindowHidden);
        ASSERT_NE(window_, nullptr) << sdl3_error();
        context_ = sdl3_gl_create_context(window_);
        ASSERT_NE(context_, nullptr) << sdl3_error();
        // Entry points can be looked up once a context is there. The result is compared as a
        // two-digit version, 33 for OpenGL 3.3.
        ASSERT_GE(gl_api_load(sdl3_gl_get_proc_address), 33);
    }
    void TearDown() override {
        // GoogleTest runs this even when an assertion in SetUp failed, so the window or the
        // context may still be null. The context goes before the window it was made for.
        if (context_) sdl3_gl_destroy_context(context_);
        if (window_) sdl3_destroy_window(window_);
        // The loaded pointers belong to the context that has just gone; an empty table keeps them
        // from being carried into the next test.
        g_gl = GlApi{};
        sdl3_quit();
    }

    // The texture's pixels as RGBA bytes, read back through a framebuffer.
    static std::vector<uint8_t> read_back(const LumoTexture& texture) {
        GLuint fbo = 0;
        g_gl.GenFramebuffers(1, &fbo);
        g_gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        // A core profile reads pixels from a framebuffer, so the texture is attached to a
        // temporary one.
        g_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id,
                                  0);
        std::vector<uint8_t> pixels(static_cast<size_t>(texture.width) * texture.height * 4);
        // Rows are packed without padding, which matches the buffer of width * height * 4 bytes.
        g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.ReadPixels(0, 0, texture.width, texture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
        g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        g_gl.DeleteFramebuffers(1, &fbo);
        return pixels;
    }

    // A PPM of the size, every pixel black; only the header when `pixels` is false.
    static void write_ppm(const std::string& path, int width, int height, bool pixels) {
        std::ofstream file(path, std::ios::binary);
        file << "P6\n" << width << " " << height << "\n255\n";
        if (pixels) {
            // One black row is written again for each line, so 4096 by 4096 pixels need a
            // 12,288-byte buffer and not the full 50,331,648 bytes.
            const std::vector<char> row(static_cast<size_t>(width) * 3, 0);
            for (int y = 0; y < height; ++y)
                file.write(row.data(), static_cast<long>(row.size()));
        }
    }

    TempDir dir_;
    SdlWindow* window_ = nullptr;
    SdlGlContext* context_ = nullptr;
};

// All three fields count: a deleted texture has id 0 but keeps its size, so it is not zero in this
// sense.
bool is_zero(const LumoTexture& t) { return t.id == 0 && t.width == 0 && t.height == 0; }
} // namespace

TEST_F(LumoTextures, SizeLimitsAreJudgedFromTheHeader) {
    const std::string largest = dir_.file("largest.ppm");
    // Exactly 4096 on both sides is still accepted; the refused sizes further down start at 4097.
    write_ppm(largest, 4096, 4096, true);
    LumoTexture texture = lumo_texture_load(largest.c_str());
    EXPECT_NE(texture.id, 0u);
    EXPECT_EQ(texture.width, 4096);
    EXPECT_EQ(texture.height, 4096);
    lumo_texture_delete(&texture);
    EXPECT_EQ(texture.id, 0u);
    EXPECT_EQ(texture.width, 4096) << "the size stays";
    lumo_texture_delete(&texture); // a zero texture: nothing happens
    lumo_texture_delete(nullptr);

    // Refused on the header alone: these files hold no pixels to decode.
    for (const auto& [width, height] : {std::pair{4097, 4096}, {4096, 4097}, {16385, 1}}) {
        const std::string path = dir_.file("big.ppm");
        write_ppm(path, width, height, false);
        EXPECT_TRUE(is_zero(lumo_texture_load(path.c_str()))) << width << "x" << height;
    }
}

TEST_F(LumoTextures, BrokenFilesGiveTheZeroTexture) {
    const uint32_t pixels[4] = {0x112233, 0x445566, 0x778899, 0xaabbcc};
    const std::string good = dir_.file("good.png");
    ASSERT_TRUE(write_png(good, pixels, 2, 2, 2));
    std::string bytes = read_file(good);
    const size_t idat = bytes.find("IDAT");
    // Without this stop, a missing chunk name would leave npos in idat and send the writes below
    // to the wrong place.
    ASSERT_NE(idat, std::string::npos);
    // The four bytes after the chunk name are skipped, so the damage lands in the first eight
    // bytes of the compressed data and the chunk's length and name stay whole.
    std::string corrupt = bytes;
    for (size_t i = idat + 4; i < idat + 12; ++i)
        corrupt[i] = static_cast<char>(0xff);
    write_file(dir_.file("corrupt.png"), corrupt);
    // Ends just before the chunk name, so the image header is there but no pixel data follows.
    write_file(dir_.file("cut.png"), bytes.substr(0, idat));
    // TGA headers: an RLE image of 13 bits per pixel, and one of width 0.
    write_file(dir_.file("bits.tga"),
               std::string("\0\0\x0a\0\0\0\0\0\0\0\0\0\x04\0\x04\0\x0d\0", 18));
    // The length is passed explicitly because the header contains zero bytes, at which a plain
    // literal would end.
    write_file(dir_.file("empty.tga"),
               std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\0\0\x04\0\x18\0", 18));
    write_file(dir_.file("text.png"), "not a picture");

    for (const char* name :
         {"corrupt.png", "cut.png", "bits.tga", "empty.tga", "text.png", "gone.png"})
        EXPECT_TRUE(is_zero(lumo_texture_load(dir_.file(name).c_str()))) << name;
    EXPECT_TRUE(is_zero(lumo_texture_load(nullptr)));
    EXPECT_TRUE(is_zero(lumo_texture_load("")));

    // The undamaged picture still loads after the failures, which shows that the damage was the
    // reason for them.
    LumoTexture texture = lumo_texture_load(good.c_str());
    ASSERT_NE(texture.id, 0u);
    const std::vector<uint8_t> rgba = read_back(texture);
    // The first two pixels of the top row come first: 0x112233 becomes 11 22 33, and the alpha is
    // filled with ff.
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 8),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0xff, 0x44, 0x55, 0x66, 0xff}));
    lumo_texture_delete(&texture);
}

// Only the colour is compared with the top-left pixel's, each channel on its own.
TEST_F(LumoTextures, ColourKeyTolerance) {
    // The key is 64, 96, 128 in decimal. The second pixel is 24 above it in each channel and the
    // third is 25 above in red alone. The fifth is at most 24 below, and the seventh is 25 below
    // in red.
    const uint32_t base = 0x406080;
    const std::vector<uint32_t> row = {base,     0x587898, 0x597898, 0x406099,
                                       0x285868, 0x406080, 0x277088, 0xffffff};
    const std::string path = dir_.file("key.png");
    ASSERT_TRUE(
        write_png(path, row.data(), static_cast<int>(row.size()), 1, static_cast<int>(row.size())));
    struct Case {
        int tolerance;
        bool keyed; // lumo_texture_load_keyed, else the plain loader
        std::array<int, 8> alpha;
    };
    // The limit is inclusive and works both ways: at 24 the pixels that are 24 away turn
    // transparent and those 25 away stay, and at 25 those go too. Pixel 5 equals the key and is
    // cleared even at tolerance 0.
    const Case cases[] = {
        {24, true, {0, 0, 255, 255, 0, 0, 255, 255}},
        {25, true, {0, 0, 0, 0, 0, 0, 0, 255}},
        {0, true, {0, 255, 255, 255, 255, 0, 255, 255}},
        {-5, true, {0, 255, 255, 255, 255, 0, 255, 255}}, // keyed: below 0 counts as 0
        {0, false, {255, 255, 255, 255, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        LumoTexture texture = c.keyed ? lumo_texture_load_keyed(path.c_str(), c.tolerance)
                                      : lumo_texture_load(path.c_str());
        ASSERT_NE(texture.id, 0u);
        const std::vector<uint8_t> rgba = read_back(texture);
        for (size_t i = 0; i < row.size(); ++i) {
            EXPECT_EQ(rgba[i * 4 + 3], c.alpha[i]) << "tolerance " << c.tolerance << " pixel " << i;
            // Keying may change the alpha alone, so a transparent pixel still carries its old red
            // value.
            EXPECT_EQ(rgba[i * 4], static_cast<uint8_t>(row[i] >> 16)) << "the colour stays";
        }
        lumo_texture_delete(&texture);
    }
}
