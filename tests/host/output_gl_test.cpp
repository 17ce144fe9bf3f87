// The OpenGL back end on Mesa's software GL: the picture rectangle, the exact 3x blit and its
// BMP screenshot, and how the back end follows [Graphics] Shader, bad presets included.
#include "host/output_gl.h"

#include "host/config.h"
#include "host/frame_loop.h"
#include "services/text_heap.h"
#include "support/gl_window.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Aspect 0 is 4:3, 1 is 8:7 and 2 is 1:1. The picture takes the largest rectangle of that shape
// and is centred. For 8:7 in 1280x720 the width is 720 * 8 / 7 = 822.9, rounded to 823, and the
// left bar is (1280 - 823) / 2 = 228. In 800x1000 the width limits instead: 800 * 7 / 8 = 700
// high, with 150 above. At 962x720 the 4:3 width is 960, and the 2 left over are less than one
// source pixel (962 / 256 = 3.8), so no bars are left.
TEST(OutputGlViewport, PlacesThePictureByAspectAndFit) {
    struct Case {
        const char* name;
        int sw, sh, ow, oh, aspect;
        bool ignore;
        ViewportRect want;
    } cases[] = {
        {"4:3 in 1280x720 is 960 wide, centred", 256, 224, 1280, 720, 0, false, {160, 0, 960, 720}},
        {"a gap within one source pixel fills the width",
         256,
         224,
         962,
         720,
         0,
         false,
         {0, 0, 962, 720}},
        {"the aspect ignored fills the output", 256, 224, 1280, 720, 0, true, {0, 0, 1280, 720}},
        {"8:7 keeps square pixels: 3x fills 768x672",
         256,
         224,
         768,
         672,
         1,
         false,
         {0, 0, 768, 672}},
        {"8:7 in 1280x720", 256, 224, 1280, 720, 1, false, {228, 0, 823, 720}},
        {"1:1 narrows the pixels", 256, 224, 1280, 720, 2, false, {280, 0, 720, 720}},
        {"an unknown aspect counts as 4:3", 256, 224, 1280, 720, 9, false, {160, 0, 960, 720}},
        {"tall output letterboxes", 256, 224, 800, 1000, 1, false, {0, 150, 800, 700}},
        {"a source below 1 gives the whole output", 0, 224, 1280, 720, 0, false, {0, 0, 1280, 720}},
        {"an output below 1 is one pixel", 256, 224, 0, -5, 0, false, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a field the call leaves unwritten shows up as a mismatch.
        ViewportRect r{-1, -1, -1, -1};
        output_gl_viewport(c.sw, c.sh, c.ow, c.oh, c.aspect, c.ignore, &r);
        EXPECT_EQ(r.x, c.want.x) << c.name;
        EXPECT_EQ(r.y, c.want.y) << c.name;
        EXPECT_EQ(r.w, c.want.w) << c.name;
        EXPECT_EQ(r.h, c.want.h) << c.name;
    }
}

// A test picture whose every pixel differs from its neighbours.
Picture pattern(int width, int height) {
    // A step in x moves red by 7 and a step in y moves green by 5, modulo 256, so a picture
    // shifted by one pixel cannot compare equal. The pixel at 0,0 is black.
    Picture p{width, height, std::vector<u32>(size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels[size_t(y) * width + x] =
                u32(x * 7 % 256) << 16 | u32(y * 5 % 256) << 8 | u32((x + y) * 3 % 256);
    return p;
}

// Runs each test inside its own temporary directory, because the back end writes to a relative
// screenshots folder. Aspect 1 matches the 256x224 frames (256 / 224 = 8 / 7), so windows of that
// shape are filled without bars and pixels can be compared over the whole drawable.
class OutputGl : public GlWindowTest {
  protected:
    void SetUp() override {
        config_reset();
        g_config.OutputMethod = 2;
        g_config.DisplayAspect = 1;
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override {
        GlWindowTest::TearDown();
        // The working directory must be left before dir_ is destroyed, which happens after
        // TearDown with the fixture itself.
        fs::current_path(previous_);
        text_free_ptr(&g_config.Shader);
    }

    // Sends one frame through the back end as the host does: begin hands out the buffer, end shows
    // it. The pitch is in bytes, and only at exactly width * 4 do the rows lie without gaps, which
    // the single copy relies on.
    void draw(const Picture& p) {
        u32* pixels = nullptr;
        int pitch = 0;
        output_gl_begin_frame(p.width, p.height, &pixels, &pitch);
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(pitch, p.width * 4);
        std::copy(p.pixels.begin(), p.pixels.end(), pixels);
        output_gl_end_frame();
    }

    std::vector<std::string> screenshots() const {
        std::vector<std::string> names;
        // directory_iterator throws on a missing folder, and before the first screenshot there is
        // none.
        if (!fs::exists(dir_.file("screenshots"))) return names;
        for (const auto& e : fs::directory_iterator(dir_.file("screenshots")))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified. The names carry date and time, so sorting puts them in
        // order of time; '.' sorts before '_', so a plain name comes before its _2 twin of the
        // same second.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The drawable as the next frame's screenshot shows it.
    Picture shot(const Picture& frame) {
        const size_t before = screenshots().size();
        // Asks the back end directly, since host_request_screenshot merges requests made within
        // half a second and tests take shots faster than that. The request must come before the
        // draw, as that frame's end writes the file.
        output_gl_request_screenshot();
        draw(frame);
        const std::vector<std::string> names = screenshots();
        EXPECT_EQ(names.size(), before + 1);
        // A function that returns a value cannot use ASSERT, so a missing screenshot is recorded
        // above and an empty picture returned instead of calling back() on an empty list.
        return names.empty() ? Picture{}
                             : read_screenshot_bmp(dir_.file("screenshots/" + names.back()));
    }

    std::string write(const std::string& name, const std::string& text) {
        write_file(dir_.file(name), text);
        return dir_.file(name);
    }

    // An empty path clears the setting. The setting alone changes nothing: output_gl_apply_vsync
    // is the call where the back end compares the path, loads or drops the preset and prints its
    // errors.
    void use_shader(const std::string& path) {
        text_set_owned(&g_config.Shader, path.empty() ? nullptr : path.c_str());
        output_gl_apply_vsync();
    }

    TempDir dir_;
    fs::path previous_;
};

TEST_F(OutputGl, ScreenshotIsTheFrameScaledThreeTimesExactly) {
    // Three times 256x224, so each source pixel covers a 3x3 block.
    open(768, 672);
    int w = 0, h = 0;
    ASSERT_TRUE(output_gl_output_size(&w, &h));
    ASSERT_EQ(w, 768);
    ASSERT_EQ(h, 672);
    const Picture frame = headless_demo_frame(dir_, 120);
    ASSERT_EQ(frame.width, 256);
    ASSERT_EQ(frame.height, 224);

    testing::internal::CaptureStdout();
    // Two requests within half a second are one screenshot.
    host_request_screenshot();
    host_request_screenshot();
    draw(frame);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> names = screenshots();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(out, "Screenshot saved: screenshots/" + names[0] + "\n");
    EXPECT_EQ(names[0].rfind("screenshot_", 0), 0u);
    // Only the length of the sample name counts: 11 characters of prefix, 8 of date, an
    // underscore, 6 of time and the extension.
    EXPECT_EQ(names[0].size(), std::string("screenshot_20260101_000000.bmp").size());

    const Picture first = read_screenshot_bmp(dir_.file("screenshots/" + names[0]));
    EXPECT_EQ(scaled_mismatches(first, frame, 3), 0) << "every pixel the source pixel under it";

    // The next frame shows the flash, after its screenshot was read: the picture is the same,
    // and a name taken in the same second gets a number.
    const Picture second = shot(frame);
    EXPECT_TRUE(second.pixels == first.pixels) << "the flash is not in the screenshot";
    const std::vector<std::string> both = screenshots();
    ASSERT_EQ(both.size(), 2u);
    // The first 26 characters run through the seconds. If the clock ticked between the two shots
    // they differ and no number is added, so the suffix is checked only when they match.
    if (both[0].substr(0, 26) == both[1].substr(0, 26)) {
        EXPECT_EQ(both[1], both[0].substr(0, 26) + "_2.bmp");
    }
}

TEST_F(OutputGl, ScreenshotThatCannotBeWrittenSaysSo) {
    open(256, 224);
    // A plain file under the folder's name makes opening anything below it fail.
    write_file(dir_.file("screenshots"), "a file where the folder goes");
    testing::internal::CaptureStderr();
    output_gl_request_screenshot();
    draw(pattern(256, 224));
    const std::string err = testing::internal::GetCapturedStderr();
    // The message is checked in two halves because the timestamp between them is not known.
    EXPECT_NE(err.find("Screenshot: couldn't open 'screenshots/screenshot_"), std::string::npos)
        << err;
    EXPECT_NE(err.find(".bmp' for writing\n"), std::string::npos) << err;
}

// Red is the preset's frame counter: a reload starts it again.
constexpr char kCountShader[] = "#if defined(VERTEX)\n"
                                "in vec4 VertexCoord;\n"
                                "uniform mat4 MVPMatrix;\n"
                                "void main() { gl_Position = MVPMatrix * VertexCoord; }\n"
                                "#elif defined(FRAGMENT)\n"
                                "out vec4 FragColor;\n"
                                "uniform float FrameCount;\n"
                                "void main() { FragColor = vec4(FrameCount / 255.0, 0, 0, 1); }\n"
                                "#endif\n";

TEST_F(OutputGl, OnePassCopyPresetShowsTheBlitPicture) {
    open(512, 448);
    const Picture frame = pattern(256, 224);
    const Picture blitted = shot(frame);
    use_shader(write("copy.glsl", "#version 330\n" + kCopyShader));
    const Picture copied = shot(frame);
    EXPECT_TRUE(copied.pixels == blitted.pixels);
    // Two equally wrong pictures would pass the comparison above, so one pixel is tied to the
    // source as well.
    EXPECT_EQ(blitted.pixels[0], frame.pixels[0]);
    EXPECT_EQ(g_gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OutputGl, SameShaderPathKeepsThePresetAndAnEmptyOneDropsIt) {
    open(256, 224);
    const Picture frame = pattern(256, 224);
    // Red is FrameCount / 255, stored as a byte, so the count can be read straight from the pixel:
    // 2 gives 0x020000.
    use_shader(write("count.glsl", kCountShader));
    draw(frame);
    draw(frame);
    EXPECT_EQ(shot(frame).pixels[0], 0x020000u) << "the third frame counts 2";
    use_shader(dir_.file("count.glsl"));
    EXPECT_EQ(shot(frame).pixels[0], 0x030000u) << "not reloaded";
    use_shader("");
    // A preset still running would show 4 in red here, after the four frames it has drawn.
    EXPECT_EQ(shot(frame).pixels[0], frame.pixels[0]) << "dropped: the blit again";
    use_shader(dir_.file("count.glsl"));
    EXPECT_EQ(shot(frame).pixels[0], 0x000000u) << "loaded anew";
}

// Swaps the first match only. If the text is not found, replace throws std::out_of_range, so a
// changed kCopyShader fails the test instead of leaving the shader unbroken.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

TEST_F(OutputGl, BadPresetsSayWhyAndTheBlitShowsTheGame) {
    open(256, 224);
    const Picture frame = pattern(256, 224);
    write("copy.glsl", kCopyShader);
    write("self.inc", "#include \"self.inc\"\n");
    write("includes_self.glsl", std::string("#include \"self.inc\"\n") + kCopyShader);
    write("bad.png", "not a picture");
    write("lut.glslp", "shaders = 1\nshader0 = copy.glsl\ntextures = pic\npic = bad.png\n");
    // The misspelt output is an undeclared name, which stops the compiler. The next file declares
    // a function without a body, which compiles and fails only at the link.
    write("compile_error.glsl",
          replaced(kCopyShader, "FragColor = texture", "FragColour = texture"));
    write("link_error.glsl",
          replaced(kCopyShader, "void main() { FragColor = texture(Texture, uv); }",
                   "vec4 never_defined();\nvoid main() { FragColor = never_defined(); }"));
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    } cases[] = {
        {"a first key other than shaders", write("a.glslp", "shader0 = copy.glsl\nshaders = 1\n"),
         "a.glslp:1: Expecting 'shaders'\n"},
        {"no passes", write("b.glslp", "shaders = 0\n"), "Unable to read file '"},
        {"21 passes", write("c.glslp", "shaders = 21\n"), "Unable to read file '"},
        {"a pass without its shader", write("d.glslp", "shaders = 2\nshader0 = copy.glsl\n"),
         "shader1 attribute missing\n"},
        {"an index past the passes",
         write("e.glslp", "shaders = 3\nshader0 = copy.glsl\nshader1 = copy.glsl\n"
                          "shader2 = copy.glsl\nfilter_linear5 = true\n"),
         "e.glslp:5: Unknown key 'filter_linear5'\n"},
        {"a lookup image that cannot be read", dir_.file("lut.glslp"), "Unable to read PNG '"},
        {"a compile error", dir_.file("compile_error.glsl"),
         "Error compiling fragment shader in file '"},
        {"a link error", dir_.file("link_error.glsl"), "Error linking shader in file '"},
        {"a self-including chain", dir_.file("includes_self.glsl"), "it includes itself"},
        {"a preset that does not exist", dir_.file("missing.glslp"),
         "Unable to read file '" + dir_.file("missing.glslp") + "'\n"},
    };
    for (const Case& c : cases) {
        // Drops the previous case's path first, outside the capture, so that the captured text
        // belongs to this load alone.
        use_shader("");
        testing::internal::CaptureStderr();
        use_shader(c.path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << "\n" << err;
        const Picture shown = shot(frame);
        // The window is the size of the frame, so the plain blit is one to one and the whole
        // picture must match its source.
        EXPECT_TRUE(shown.pixels == frame.pixels) << c.name;
        EXPECT_EQ(g_gl.GetError(), GLenum(GL_NO_ERROR)) << c.name;
    }
}

} // namespace
