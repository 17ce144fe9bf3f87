// An OpenGL window of the host's back end on a virtual X display of this test process, for
// tests that draw through Mesa's software GL and read the picture back.
#pragma once

#include "host/output_gl.h"
#include "platform/gl_api.h"
#include "platform/sdl3_compat.h"

#include "support/xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// SDL's video on the test display and a window with the OpenGL back end initialised on it.
class GlWindowTest : public ::testing::Test {
  protected:
    void open(int width, int height) {
        ASSERT_FALSE(test_display().name().empty()) << "scripts/setup installs Xvfb";
        setenv("DISPLAY", test_display().name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_TRUE(sdl3_init(kSdlInitVideo)) << sdl3_error();
        OutputBackend table{};
        output_gl_install(&table);
        window_ = sdl3_create_window("gl test", width, height, kSdlWindowOpenGl);
        ASSERT_NE(window_, nullptr) << sdl3_error();
        ASSERT_TRUE(output_gl_init(window_));
    }
    void TearDown() override {
        output_gl_destroy();
        sdl3_destroy_window(window_);
        sdl3_quit();
    }

    SdlWindow* window_ = nullptr;
};

// A one-pass preset shader of the RetroArch kind: the vertex stage passes the texture
// coordinate on as `uv`, and the fragment stage, which writes `FragColor`, is the body.
inline std::string shader_with_fragment(const std::string& body) {
    return "#if defined(VERTEX)\n"
           "in vec4 VertexCoord;\n"
           "in vec2 TexCoord;\n"
           "out vec2 uv;\n"
           "uniform mat4 MVPMatrix;\n"
           "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord; }\n"
           "#elif defined(FRAGMENT)\n"
           "in vec2 uv;\n"
           "out vec4 FragColor;\n" +
           body + "\n#endif\n";
}

inline const std::string kCopyShader =
    shader_with_fragment("uniform sampler2D Texture;\n"
                         "void main() { FragColor = texture(Texture, uv); }");
