// Shader presets: the .glslp and shader-file readers, and chains run on Mesa's software GL
// into a framebuffer of the test's own, read back.
#include "host/shader_preset.h"

#include "host/config.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Reads the preset file alone, without GL.
struct Parsed {
    ShaderPreset preset{};
    bool ok = false;
    std::string err;
};

// The shaders that the text names need not exist: first pass.glsl is never written, and the parse
// still succeeds. Each call overwrites the same p.glslp, whose path appears in the messages, so a
// caller can build the expected text from it.
Parsed parse(const TempDir& dir, const std::string& text) {
    write_file(dir.file("p.glslp"), text);
    Parsed p;
    testing::internal::CaptureStderr();
    p.ok = gl_shader_preset_parse(&p.preset, dir.file("p.glslp").c_str());
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

TEST(ShaderPresetParse, ReadsPassesTexturesAndParameters) {
    TempDir dir;
    // The values mix the accepted spellings: quoted or bare, with a comment behind, in upper or
    // lower case, and true, yes, on or 1 for a switch. The scale type "sideways" is unknown and
    // leaves the field unset without a message. Eleven texture names are listed, one more than is
    // kept.
    const Parsed p = parse(dir, "# a comment line\n"
                                "shaders = \"3\"\n"
                                "shader0 = \"first pass.glsl\" # quoted\n"
                                "filter_linear0 = true\n"
                                "scale_type0 = Viewport\n"
                                "scale0 = 2.0\n"
                                "shader1 = b.glsl\n"
                                "scale_type_x1 = absolute\n"
                                "scale_x1 = 320\n"
                                "scale_type_y1 = SOURCE\n"
                                "wrap_mode1 = repeat\n"
                                "float_framebuffer1 = yes\n"
                                "mipmap_input1 = on\n"
                                "shader2 = c.glsl\n"
                                "filter_linear2 = false\n"
                                "srgb_framebuffer2 = 1\n"
                                "frame_count_mod2 = 4\n"
                                "alias2 = last\n"
                                "scale_type2 = sideways\n"
                                "textures = a;b;c;d;e;f;g;h;i;j;k\n"
                                "a = pic.png\n"
                                "a_wrap_mode = clamp_to_edge\n"
                                "a_mipmap = true\n"
                                "a_linear = true\n"
                                "parameters = Strength; Width\n"
                                "Strength = 0.75\n");
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_EQ(p.err, "");
    const ShaderPreset& s = p.preset;
    ASSERT_EQ(s.pass_count, 3);
    // One more than the pass count: the shaders start at index 1, so shader0 is passes[1] and
    // shader2 is passes[3].
    ASSERT_EQ(s.passes.size(), 4u);
    const ShaderPass& a = s.passes[1];
    EXPECT_EQ(a.shader_path, "first pass.glsl");
    EXPECT_EQ(a.filter, GLenum(GL_LINEAR));
    // The key without an axis sets both of them; the _x and _y forms used for the next pass set
    // one each.
    EXPECT_EQ(a.scale_type_x, kScaleViewport);
    EXPECT_EQ(a.scale_type_y, kScaleViewport);
    EXPECT_EQ(a.scale_x, 2.0f);
    EXPECT_EQ(a.wrap_mode, GLenum(GL_CLAMP_TO_BORDER));
    const ShaderPass& b = s.passes[2];
    EXPECT_EQ(b.scale_type_x, kScaleAbsolute);
    EXPECT_EQ(b.scale_x, 320.0f);
    EXPECT_EQ(b.scale_type_y, kScaleSource);
    // No scale was given for this axis, and 1 is the default.
    EXPECT_EQ(b.scale_y, 1.0f);
    EXPECT_EQ(b.wrap_mode, GLenum(GL_REPEAT));
    EXPECT_EQ(b.float_framebuffer, 1);
    EXPECT_EQ(b.mipmap_input, 1);
    // 0 means that the preset did not choose a filter. An explicit false is GL_NEAREST, as the
    // next pass shows, so the two can be told apart.
    EXPECT_EQ(b.filter, 0u);
    const ShaderPass& c = s.passes[3];
    EXPECT_EQ(c.filter, GLenum(GL_NEAREST));
    EXPECT_EQ(c.srgb_framebuffer, 1);
    EXPECT_EQ(c.frame_count_mod, 4);
    EXPECT_EQ(c.scale_type_x, kScaleUnset);
    ASSERT_EQ(s.luts.size(), 10u) << "an eleventh name is ignored";
    EXPECT_EQ(s.luts[0].path, "pic.png");
    EXPECT_EQ(s.luts[0].wrap_mode, GLenum(GL_CLAMP_TO_EDGE));
    EXPECT_TRUE(s.luts[0].mipmap);
    EXPECT_EQ(s.luts[0].filter, GLenum(GL_LINEAR));
    // Unlike a pass, a texture without a filter key gets GL_NEAREST straight away.
    EXPECT_EQ(s.luts[1].filter, GLenum(GL_NEAREST));
    EXPECT_EQ(s.luts[1].wrap_mode, GLenum(GL_CLAMP_TO_BORDER));
    ASSERT_EQ(s.params.size(), 2u);
    EXPECT_EQ(s.params[0].name, "Strength");
    EXPECT_TRUE(s.params[0].given);
    EXPECT_EQ(s.params[0].value, 0.75f);
    EXPECT_EQ(s.params[1].name, "Width");
    // Width is named in the list but has no line of its own. It keeps its place, and the flag
    // tells that its value did not come from the preset.
    EXPECT_FALSE(s.params[1].given);
}

TEST(ShaderPresetParse, ReportsLinesItCannotUse) {
    TempDir dir;
    const Parsed p = parse(dir, "shaders = 1\n"
                                "shader0 = a.glsl\n"
                                "no equals sign here\n"
                                "shader1 = past.glsl\n"
                                "Shader0 = keys are case-sensitive\n"
                                "shader0x = more text\n");
    // Lines that cannot be used are reported and skipped; they do not fail the parse. With one
    // shader the only valid index is 0, so shader1 is as unknown as a misspelt key.
    EXPECT_TRUE(p.ok);
    const std::string at = dir.file("p.glslp");
    EXPECT_EQ(p.err, at + ":3: Expecting key=value\n" + at + ":4: Unknown key 'shader1'\n" + at +
                         ":5: Unknown key 'Shader0'\n" + at + ":6: Unknown key 'shader0x'\n");
}

// Case does not matter, and an unknown word gives the border mode, the same as a pass or texture
// without the key.
TEST(ShaderPresetParse, WrapModes) {
    const struct {
        const char* text;
        GLenum want;
    } cases[] = {{"repeat", GL_REPEAT},
                 {"REPEAT", GL_REPEAT},
                 {"clamp_to_edge", GL_CLAMP_TO_EDGE},
                 {"clamp", GL_CLAMP_TO_EDGE}, // the core profile has no legacy clamp
                 {"clamp_to_border", GL_CLAMP_TO_BORDER},
                 {"mirrored", GL_CLAMP_TO_BORDER}};
    for (const auto& c : cases)
        EXPECT_EQ(gl_shader_parse_wrap(c.text), c.want) << c.text;
}

TEST(ShaderPresetParse, ShaderFilesIncludeAndDeclareParameters) {
    TempDir dir;
    write_file(dir.file("lib.inc"), "  \t#pragma parameter Gain \"Gain of it\" 0.5 0.0 2.0 0.1\n"
                                    "float lib() { return 1.0; }\n");
    write_file(dir.file("main.glsl"), "#version 330\n#include \"lib.inc\"\n"
                                      "#pragma parameter Bare bare 3 1 4\nvoid main() {}\n");
    ShaderPreset preset{};
    std::string text;
    ASSERT_TRUE(gl_shader_read_parameters(&preset, dir.file("main.glsl").c_str(), &text));
    EXPECT_EQ(text, "#version 330\nfloat lib() { return 1.0; }\nvoid main() {}\n");
    ASSERT_EQ(preset.params.size(), 2u);
    // Gain comes first because the parameters are collected in reading order and the include
    // stands above Bare.
    EXPECT_EQ(preset.params[0].name, "Gain");
    EXPECT_EQ(preset.params[0].value, 0.5f);
    EXPECT_EQ(preset.params[0].minimum, 0.0f);
    EXPECT_EQ(preset.params[0].maximum, 2.0f);
    EXPECT_EQ(preset.params[1].name, "Bare");
    EXPECT_EQ(preset.params[1].value, 3.0f);
    EXPECT_EQ(preset.params[1].maximum, 4.0f);

    // Sixteen levels of includes are read; a seventeenth fails, as does a missing file.
    for (int depth : {16, 17}) {
        // Each file includes the next, and the one written after the loop holds plain text. With
        // deep.glsl on top, a depth of 16 nests chain0 to chain15. The second round turns chain15
        // into an include of chain16, one level too many.
        for (int i = 0; i + 1 < depth; ++i)
            write_file(dir.file("chain" + std::to_string(i) + ".inc"),
                       "#include \"chain" + std::to_string(i + 1) + ".inc\"\n");
        write_file(dir.file("chain" + std::to_string(depth - 1) + ".inc"), "float end;\n");
        write_file(dir.file("deep.glsl"), "#include \"chain0.inc\"\n");
        ShaderPreset p{};
        std::string t;
        testing::internal::CaptureStderr();
        const bool ok = gl_shader_read_parameters(&p, dir.file("deep.glsl").c_str(), &t);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, depth == 16) << depth << " " << err;
        if (depth == 17) {
            EXPECT_NE(err.find("nested deeper than 16 files"), std::string::npos);
        }
    }
    ShaderPreset p{};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gl_shader_read_parameters(&p, dir.file("none.glsl").c_str(), &text));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to read file '" + dir.file("none.glsl") + "'\n");
}

// Owns what the chain needs around it: a vertex array, which a core profile requires for drawing,
// a source texture and a framebuffer with a texture to draw into. The helpers check for GL errors
// after loading, rendering and freeing, so a failure names the stage that caused it.
class ShaderPresetGl : public GlWindowTest {
  protected:
    static constexpr int kW = 16, kH = 8;

    void SetUp() override {
        config_reset();
        open(64, 64);
        g_gl.GenVertexArrays(1, &vao_);
        g_gl.BindVertexArray(vao_);
        g_gl.GenTextures(1, &target_texture_);
        g_gl.GenFramebuffers(1, &target_);
        source_ = SourceTexture{0, 0, 0};
        g_gl.GenTextures(1, &source_.texture);
    }
    void TearDown() override {
        // frame passes this record to the chain by pointer, and the chain can hand back another
        // texture in it. The one deleted here need not be the one that SetUp made.
        g_gl.DeleteTextures(1, &source_.texture);
        g_gl.DeleteTextures(1, &target_texture_);
        g_gl.DeleteFramebuffers(1, &target_);
        g_gl.DeleteVertexArrays(1, &vao_);
        EXPECT_EQ(g_gl.GetError(), GLenum(GL_NO_ERROR));
        // Comes last because the deletions and the error check above still need the GL context.
        GlWindowTest::TearDown();
    }

    std::string write(const std::string& name, const std::string& text) {
        write_file(dir_.file(name), text);
        return dir_.file(name);
    }

    // Uses EXPECT because the fatal ASSERT macros work only in functions that return void. The
    // callers therefore test the pointer themselves before they use it.
    ShaderPreset* load(const std::string& path) {
        ShaderPreset* preset = gl_shader_preset_load(path.c_str());
        EXPECT_NE(preset, nullptr) << path;
        EXPECT_EQ(g_gl.GetError(), GLenum(GL_NO_ERROR)) << "after load";
        return preset;
    }

    // One frame of a solid colour (0x00RRGGBB), uploaded into the record the chain gave
    // back, as the back end does; the picture drawn, as RGBA bytes in one word.
    std::vector<u32> frame(ShaderPreset* preset, u32 colour, int width = kW, int height = kH) {
        // The source is always 16 by 8; width and height change only the target.
        const std::vector<u32> pixels(size_t(kW) * kH, colour);
        g_gl.BindTexture(GL_TEXTURE_2D, source_.texture);
        // This format and type read each word as 0xAARRGGBB whatever the byte order. The colours
        // passed in have nothing in the top byte, so their alpha is 0.
        g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        pixels.data());
        source_.width = kW;
        source_.height = kH;
        // Allocated anew for each frame without any contents, so a picture from an earlier frame
        // cannot pass for this one's.
        g_gl.BindTexture(GL_TEXTURE_2D, target_texture_);
        g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        nullptr);
        g_gl.BindFramebuffer(GL_FRAMEBUFFER, target_);
        g_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  target_texture_, 0);
        gl_shader_render(preset, &source_, 0, 0, width, height);
        EXPECT_EQ(g_gl.GetError(), GLenum(GL_NO_ERROR)) << "after render";
        std::vector<u32> out(size_t(width) * height);
        // Reads from whichever framebuffer is bound at this point, so it relies on the render
        // leaving the target bound.
        g_gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return out;
    }

    // Within the class this name hides the C library's free.
    void free(ShaderPreset* preset) {
        gl_shader_preset_free(preset);
        EXPECT_EQ(g_gl.GetError(), GLenum(GL_NO_ERROR)) << "after free";
    }

    // Asks about level 0. It leaves no texture bound on the active unit, so a caller cannot count
    // on an earlier binding.
    static GLint level_parameter(GLuint texture, GLenum name) {
        GLint value = 0;
        g_gl.BindTexture(GL_TEXTURE_2D, texture);
        g_gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
        g_gl.BindTexture(GL_TEXTURE_2D, 0);
        return value;
    }

    TempDir dir_;
    GLuint vao_ = 0, target_ = 0, target_texture_ = 0;
    SourceTexture source_{};
};

constexpr u32 kOpaque = 0xFF000000; // the alpha of RGBA bytes read as one word

// The part after the last slash. Without a slash rfind gives npos, and adding 1 wraps it to 0, so
// the whole string comes back.
std::string fs_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST_F(ShaderPresetGl, PassesTakeTheirScaledSizes) {
    write("copy.glsl", kCopyShader);
    ShaderPreset* two = load(write("two.glslp", "shaders = 2\nshader0 = copy.glsl\n"
                                                "scale_type0 = viewport\nscale0 = 2.0\n"
                                                "shader1 = copy.glsl\n"));
    ASSERT_NE(two, nullptr);
    // The first pass scales by the viewport: twice 40 by 30 is 80 by 60. The second has no scale
    // and takes the rectangle itself.
    const std::vector<u32> out = frame(two, 0x336699, 40, 30);
    EXPECT_EQ(two->passes[1].width, 80);
    EXPECT_EQ(two->passes[1].height, 60);
    EXPECT_EQ(level_parameter(two->passes[1].output_texture, GL_TEXTURE_WIDTH), 80);
    EXPECT_EQ(level_parameter(two->passes[1].output_texture, GL_TEXTURE_HEIGHT), 60);
    EXPECT_EQ(two->passes[2].width, 40) << "the last pass fills the rectangle";
    // The bytes 33 66 99 00 read as one little-endian word, so red and blue change places against
    // the colour passed in.
    EXPECT_EQ(out[0], 0x996633u) << "the frame's own alpha is 0";
    free(two);

    // The first pass keeps the source's 16 by 8. The second fixes only its width at 320, so its
    // height stays 8. The keys count from 0 and the passes from 1, so srgb_framebuffer0 concerns
    // passes[1] and float_framebuffer1 concerns passes[2].
    ShaderPreset* three = load(write("three.glslp", "shaders = 3\nshader0 = copy.glsl\n"
                                                    "shader1 = copy.glsl\n"
                                                    "scale_type_x1 = absolute\nscale_x1 = 320\n"
                                                    "float_framebuffer1 = true\n"
                                                    "shader2 = copy.glsl\nmipmap_input2 = true\n"
                                                    "srgb_framebuffer0 = true\n"));
    ASSERT_NE(three, nullptr);
    const std::vector<u32> out3 = frame(three, 0x336699, 40, 30);
    EXPECT_EQ(three->passes[1].width, kW) << "unset: the source's size";
    EXPECT_EQ(three->passes[2].width, 320);
    EXPECT_EQ(three->passes[2].height, kH);
    EXPECT_EQ(level_parameter(three->passes[2].output_texture, GL_TEXTURE_WIDTH), 320);
    EXPECT_EQ(level_parameter(three->passes[1].output_texture, GL_TEXTURE_INTERNAL_FORMAT),
              GL_SRGB8_ALPHA8);
    EXPECT_EQ(level_parameter(three->passes[2].output_texture, GL_TEXTURE_INTERNAL_FORMAT),
              GL_RGBA32F);
    const u32 p = out3[0];
    // The colour goes through an sRGB texture and back, which may cost a rounding step, so each
    // channel may be off by one.
    EXPECT_NEAR(int(p & 0xFF), 0x33, 1);
    EXPECT_NEAR(int(p >> 8 & 0xFF), 0x66, 1);
    EXPECT_NEAR(int(p >> 16 & 0xFF), 0x99, 1);
    free(three);
}

TEST_F(ShaderPresetGl, LookupTexturesSampleByTheirChannels) {
    write("lut.glsl", shader_with_fragment("uniform sampler2D Lut;\n"
                                           "void main() { FragColor = texture(Lut, vec2(0.5)); }"));
    // One channel is grey, spread over red, green and blue with full alpha; two are grey and
    // alpha, so 40 80 becomes 0x80404040. Three and four are taken in their order, and the colour
    // is not multiplied by the alpha.
    const struct {
        int channels;
        std::vector<u8> texel;
        u32 want; // RGBA bytes read as one word
    } cases[] = {
        {1, {0x40}, 0xFF404040},
        {2, {0x40, 0x80}, 0x80404040},
        {3, {0x10, 0x20, 0x30}, 0xFF302010},
        {4, {0x10, 0x20, 0x30, 0x80}, 0x80302010},
    };
    for (const auto& c : cases) {
        const std::string png = dir_.file("lut" + std::to_string(c.channels) + ".png");
        // The image is a single pixel, so the bytes in a row, the last argument, equal the number
        // of channels.
        ASSERT_TRUE(stbi_write_png(png.c_str(), 1, 1, c.channels, c.texel.data(), c.channels));
        ShaderPreset* preset = load(write("lut.glslp", "shaders = 1\nshader0 = lut.glsl\n"
                                                       "textures = Lut\nLut = " +
                                                           fs_name(png) + "\n"));
        ASSERT_NE(preset, nullptr);
        // The shader never reads the frame, so the black source cannot influence the result.
        EXPECT_EQ(frame(preset, 0)[0], c.want) << c.channels << " channels";
        free(preset);
    }
}

TEST_F(ShaderPresetGl, ParametersTakeThePresetValueWithinTheirRange) {
    write("param.glsl",
          "#pragma parameter Strength \"How strong\" 0.25 0.1 0.5 0.05\n" +
              shader_with_fragment("uniform float Strength;\n"
                                   "void main() { FragColor = vec4(Strength, 0, 0, 1); }"));
    const struct {
        const char* given; // null: none
        float want;
        u32 red;
    } cases[] = {{nullptr, 0.25f, 64}, {"0.4", 0.4f, 102}, {"0.9", 0.5f, 128}, {"-3", 0.1f, 26}};
    for (const auto& c : cases) {
        std::string text = "shaders = 1\nshader0 = param.glsl\n";
        if (c.given) text += std::string("parameters = Strength\nStrength = ") + c.given + "\n";
        ShaderPreset* preset = load(write("param.glslp", text));
        ASSERT_NE(preset, nullptr);
        ASSERT_EQ(preset->params.size(), 1u);
        EXPECT_EQ(preset->params[0].value, c.want) << (c.given ? c.given : "none");
        const u32 p = frame(preset, 0)[0];
        EXPECT_NEAR(int(p & 0xFF), int(c.red), 1) << (c.given ? c.given : "none");
        EXPECT_EQ(p & 0xFFFFFF00u, kOpaque);
        free(preset);
    }
}

TEST_F(ShaderPresetGl, PrevIsThePreviousFrame) {
    // A shader file is loaded directly here, without a preset around it. The picture is the
    // difference between this frame and the one before.
    ShaderPreset* preset =
        load(write("diff.glsl", shader_with_fragment(
                                    "uniform sampler2D Texture;\nuniform sampler2D PrevTexture;\n"
                                    "void main() { FragColor = vec4(abs(texture(Texture, uv).rgb -"
                                    " texture(PrevTexture, uv).rgb), 1.0); }")));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->history_depth, 1);
    // Even the first frame has to come out black, though nothing came before it: the previous
    // frame's sampler then sees the current one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame(preset, 0x808080)[0], kOpaque) << "still, frame " << i;
    // Only blue changes, by 0x80 - 0x20 = 0x60, and blue is the third byte of the word, hence
    // 0x600000.
    EXPECT_EQ(frame(preset, 0x808020)[0], kOpaque | 0x600000u) << "moving";
    EXPECT_EQ(frame(preset, 0x808020)[0], kOpaque) << "still again";
    free(preset);
}

TEST_F(ShaderPresetGl, Prev2KeepsThreeFramesAndBindsOnlyFilledOnes) {
    ShaderPreset* preset =
        load(write("prev2.glsl",
                   shader_with_fragment("uniform sampler2D Prev2Texture;\n"
                                        "void main() { FragColor = texture(Prev2Texture, uv); }")));
    ASSERT_NE(preset, nullptr);
    // PrevTexture reaches back one frame and Prev2Texture three, so three frames have to be kept.
    EXPECT_EQ(preset->history_depth, 3);
    // Six different colours take the three kept frames round twice. Frames 3, 4 and 5 must show
    // colours 0, 1 and 2, so an entry reused too early would show up as a wrong colour.
    const u32 colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x102030, 0x405060};
    // Swaps red and blue to turn a source colour into the word read back: 0x102030 becomes
    // 0x302010, with alpha 0.
    const auto rgba = [](u32 c) { return (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16; };
    for (int i = 0; i < 6; ++i) {
        // Until three frames have passed the entry is empty, not bound, and the sampler
        // reads unit 0: the frame itself.
        const u32 want = i < 3 ? colours[i] : colours[i - 3];
        EXPECT_EQ(frame(preset, colours[i])[0], rgba(want)) << "frame " << i;
    }
    free(preset);
}

} // namespace
