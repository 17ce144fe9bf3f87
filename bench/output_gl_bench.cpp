// The OpenGL path's hot spots on a virtual display through Mesa's software GL, in wall time
// since Mesa draws on threads of its own: one presented frame (upload, draw, swap) of a
// 256 x 224 picture into a 1280 x 720 window through the back end's blit, through a two-pass
// shader preset, and through the SDL renderer on the same display beside them; and one HD
// mode-7 compose.
#include "host/config.h"
#include "host/hd_mode7.h"
#include "host/output_gl.h"
#include "host/output_sdl.h"
#include "platform/sdl3_compat.h"
#include "services/text_heap.h"
#include "support/mode7_capture_builder.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// SDL's video on the benchmark's own display, with the settings reset; false when absent.
bool use_display(benchmark::State& state) {
    static XvfbDisplay display;
    if (display.name().empty()) {
        state.SkipWithError("no Xvfb");
        return false;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    config_reset();
    return true;
}

void present(benchmark::State& state, const OutputBackend& backend, const char* shader) {
    if (!use_display(state)) return;
    g_config.VSync = 0; // measured, not paced
    TempDir dir;
    if (shader) {
        const std::string copy =
            "#if defined(VERTEX)\n"
            "in vec4 VertexCoord;\nin vec2 TexCoord;\nout vec2 uv;\n"
            "uniform mat4 MVPMatrix;\n"
            "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord; }\n"
            "#elif defined(FRAGMENT)\n"
            "in vec2 uv;\nout vec4 FragColor;\nuniform sampler2D Texture;\n"
            "void main() { FragColor = texture(Texture, uv); }\n#endif\n";
        write_file(dir.file("copy.glsl"), copy);
        write_file(dir.file("two.glslp"), shader);
        text_set_owned(&g_config.Shader, dir.file("two.glslp").c_str());
    }
    if (!sdl3_init(kSdlInitVideo)) {
        state.SkipWithError(sdl3_error());
        return;
    }
    OutputBackend out = backend;
    const bool gl = backend.init == nullptr;
    if (gl) {
        output_gl_install(&out);
        output_gl_set_vsync_mode(0);
    }
    SdlWindow* window = sdl3_create_window("bench", 1280, 720, gl ? kSdlWindowOpenGl : 0);
    if (!window || !out.init(window)) {
        state.SkipWithError("the back end did not start");
        sdl3_destroy_window(window);
        sdl3_quit();
        return;
    }
    std::vector<u32> picture(256 * 224);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = u32(i * 2654435761u) & 0xFFFFFF;
    for (auto _ : state) {
        u32* pixels = nullptr;
        int pitch = 0;
        out.begin_frame(256, 224, &pixels, &pitch);
        for (int y = 0; pixels && y < 224; ++y)
            std::copy(&picture[size_t(y) * 256], &picture[size_t(y) * 256] + 256,
                      reinterpret_cast<u32*>(reinterpret_cast<u8*>(pixels) + size_t(y) * pitch));
        out.end_frame();
    }
    out.destroy();
    sdl3_destroy_window(window);
    sdl3_quit();
    text_free_ptr(&g_config.Shader);
}

void BM_OpenGlBlit(benchmark::State& state) { present(state, OutputBackend{}, nullptr); }
BENCHMARK(BM_OpenGlBlit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OpenGlTwoPassPreset(benchmark::State& state) {
    present(state, OutputBackend{},
            "shaders = 2\nshader0 = copy.glsl\nscale_type0 = source\nscale0 = 2.0\n"
            "shader1 = copy.glsl\nfilter_linear1 = true\n");
}
BENCHMARK(BM_OpenGlTwoPassPreset)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SdlRendererOnTheSameDisplay(benchmark::State& state) {
    present(state, g_output_sdl, nullptr);
}
BENCHMARK(BM_SdlRendererOnTheSameDisplay)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One compose of a 256 x 224 capture whose every line is mode 7, at a scale, full-target or
// into the visible samples of a 1280 x 720 rectangle, with supersample 1 or 2.
void BM_HdCompose(benchmark::State& state) {
    const u32 scale = u32(state.range(0)), factor = u32(state.range(2));
    const bool visible = state.range(1) != 0;
    if (!use_display(state)) return;
    OutputBackend out{};
    output_gl_install(&out);
    SdlWindow* window = nullptr;
    if (sdl3_init(kSdlInitVideo)) window = sdl3_create_window("bench", 64, 64, kSdlWindowOpenGl);
    HdCompositor* c = window && out.init(window) ? hdgpu_create() : nullptr;
    if (c) {
        CaptureBuilder b(256, 224, factor);
        const u16 snapshot = b.add_snapshot(1);
        for (u32 y = 0; y < 224; ++y)
            b.mode7(y, snapshot);
        const Mode7Capture* capture = b.done();
        HdComposeResult r{};
        for (auto _ : state) {
            if (!hdgpu_compose(c, capture, scale, 1280, 720, visible, u64(1) << 27, nullptr, 0,
                               nullptr, 0, &r)) {
                state.SkipWithError("refused");
                break;
            }
            g_gl.Finish();
        }
        state.counters["target_w"] = r.width;
        state.counters["target_h"] = r.height;
        hdgpu_destroy(c);
    } else {
        state.SkipWithError("no compositor");
    }
    if (out.destroy) out.destroy();
    sdl3_destroy_window(window);
    sdl3_quit();
}
BENCHMARK(BM_HdCompose)
    ->ArgNames({"scale", "visible", "supersample"})
    ->ArgsProduct({{2, 4, 8}, {0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
