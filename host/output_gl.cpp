/*
 * Shows frames through OpenGL: begin_frame lends the caller a pixel buffer in main memory, and
 * end_frame uploads it, or takes the HD compositor's texture instead, draws that through the
 * shader preset or the plain blit, then handles the screenshot and flash and swaps. The state tied
 * to the context lives in g_out, which release wipes, so a second init starts clean. Settings that
 * must survive that are kept in separate globals. Drawing needs the context that init creates, so
 * init has to succeed first.
 */
#include "host/output_gl.h"

#include "chips/ppu_mode7_capture.h"
#include "host/config.h"
#include "host/desktop_main.h"
#include "host/frame_pacer.h"
#include "host/hd_mode7.h"
#include "host/output_sdl.h"
#include "host/shader_preset.h"
#include "platform/gl_api.h"
#include "platform/paths.h"
#include "platform/sdl3_compat.h"
#include "services/bmp_file.h"
#include "services/crash_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr char kVertexSource[] = "#version 330 core\n"
                                 "layout(location = 0) in vec3 aPos;\n"
                                 "layout(location = 1) in vec2 aTexCoord;\n"
                                 "out vec2 TexCoord;\n"
                                 "void main() {\n"
                                 "    gl_Position = vec4(aPos, 1.0);\n"
                                 "    TexCoord = aTexCoord;\n"
                                 "}\n";

// Exact nearest: every output pixel takes the texel under its centre, in integers, so a
// non-integer scale never rounds two neighbours onto one texel.  Software GL runs both sides
// of a branch, so the exact path is compiled only into the program that uses it.
constexpr char kBlitSource[] =
    "in vec2 TexCoord;\n"
    "out vec4 FragColor;\n"
    "uniform sampler2D texture1;\n"
    "uniform bool exactNearest;\n"
    "uniform ivec4 nearestViewport;\n"
    "void main() {\n"
    "#if EXACT_PATH\n"
    "    if (exactNearest) {\n"
    "        ivec2 size = textureSize(texture1, 0);\n"
    "        ivec2 p = ivec2(gl_FragCoord.xy) - nearestViewport.xy;\n"
    "        p.y = nearestViewport.w - 1 - p.y;\n"
    "        ivec2 t = ((2 * p + 1) * size) / (2 * nearestViewport.zw);\n"
    "        FragColor = vec4(texelFetch(texture1, clamp(t, ivec2(0), size - 1), 0).rgb, 1.0);\n"
    "        return;\n"
    "    }\n"
    "#endif\n"
    "    FragColor = vec4(texture(texture1, TexCoord).rgb, 1.0);\n"
    "}\n";

constexpr char kSolidSource[] = "#version 330 core\n"
                                "out vec4 FragColor;\n"
                                "uniform vec4 color;\n"
                                "void main() { FragColor = color; }\n";

// A fragment source that cannot compile, for the start-up's fallback test.
constexpr char kBrokenSource[] = "void main() { not glsl }\n";

// Four strip vertices of x, y, z, u, v. The top left corner (-1, 1) has texture coordinate (0, 0),
// so the first row of pixels lands at the top of the screen without flipping the buffer.
constexpr float kQuad[20] = {-1, 1, 0, 0, 0, -1, -1, 0, 0, 1, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1};
constexpr double kFlashSeconds = 0.15;

struct BlitProgram {
    GLuint program;
    // A uniform the program does not use has location -1, and GL ignores writes to it. That lets
    // blit set the same uniforms on both programs.
    GLint exact_nearest, nearest_viewport, texture;
};

struct GlOutput {
    SdlWindow* window;
    SdlGlContext* context;
    // Its width and height record the storage last allocated for the texture, which upload_frame
    // compares with the new frame.
    SourceTexture frame; // where the next frame is uploaded
    GLuint quad_buffer, quad_array, empty_array;
    BlitProgram blit[2]; // the plain blit, and the one with the exact path
    GLuint solid_program;
    GLint solid_color;
    // Grows but does not shrink, so it may be larger than width * height; those two fields say how
    // much of it is the current frame.
    std::vector<u32> pixels;
    int width, height;
    // These two pointers are borrowed for one frame: begin_frame clears them and end_frame reads
    // them.
    const Mode7Capture* hd_plane;
    const u32* hd_overlay;
    int hd_overlay_pitch;
    HdCompositor* hd;
    bool hd_tried; // a compositor that could not be made is not tried again
    ShaderPreset* preset;
    char preset_path[1024];
    // Tells "no path looked at yet" from "the empty path was looked at", since preset_path is
    // empty in both cases.
    bool path_taken;
    bool screenshot_requested;
    // A negative value means no flash is running.
    double flash_start = -1;
};
GlOutput g_out;

// Settings handed in before the back end starts; they outlive it.
int g_vsync_mode = 1;
// Until a mode is handed in, the swap interval follows the DisableFrameDelay setting.
bool g_vsync_given = false;
TitleViewportHook g_viewport_hook = nullptr;

// A shader or program that did not build prints its log and is deleted: 0 then.
GLuint built(GLuint object, bool program) {
    char log[512];
    if (gl_api_built(object, program, log, sizeof log)) return object;
    std::printf("%s\n", log);
    (program ? g_gl.DeleteProgram : g_gl.DeleteShader)(object);
    return 0;
}

GLuint compile_shader(GLenum stage, const char* source) {
    const GLuint shader = g_gl.CreateShader(stage);
    g_gl.ShaderSource(shader, 1, &source, nullptr);
    g_gl.CompileShader(shader);
    return built(shader, false);
}

// The vertex shader stays the caller's, since three programs share it. The fragment shader is
// deleted on every path; a linked program no longer needs it.
GLuint link_program(GLuint vertex, const char* fragment_source) {
    const GLuint fragment = compile_shader(GL_FRAGMENT_SHADER, fragment_source);
    // The fragment is compiled before the vertex shader is checked, so it may exist and need
    // deleting when the vertex shader is the one that failed.
    if (!vertex || !fragment) {
        if (fragment) g_gl.DeleteShader(fragment);
        return 0;
    }
    const GLuint program = gl_api_link(vertex, fragment);
    g_gl.DeleteShader(fragment);
    return built(program, true);
}

void apply_swap_interval() {
    const int mode = g_vsync_given ? g_vsync_mode : g_config.DisableFrameDelay ? 0 : 1;
    // Adaptive sync (-1) is not supported everywhere; when it is refused, plain vsync is set
    // instead.
    if (!sdl3_gl_set_swap_interval(mode) && mode < 0) sdl3_gl_set_swap_interval(1);
}

void create_objects() {
    g_gl.GenTextures(1, &g_out.frame.texture);
    g_gl.GenBuffers(1, &g_out.quad_buffer);
    g_gl.GenVertexArrays(1, &g_out.quad_array);
    g_gl.GenVertexArrays(1, &g_out.empty_array);
    g_gl.BindVertexArray(g_out.quad_array);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, g_out.quad_buffer);
    g_gl.BufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    // A vertex is five floats, 20 bytes: the position starts at byte 0 and the texture coordinate
    // at byte 12, after three floats.
    g_gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    g_gl.EnableVertexAttribArray(0);
    g_gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    g_gl.EnableVertexAttribArray(1);
    g_gl.BindVertexArray(0);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, 0);

    const GLuint vertex = compile_shader(GL_VERTEX_SHADER, kVertexSource);
    for (int exact = 0; exact < 2; ++exact) {
        BlitProgram& b = g_out.blit[exact];
        // GLSL wants #version ahead of everything else, so the EXACT_PATH define goes between it
        // and the shared body. Setting GL_BROKEN_BLIT makes both programs fail, which makes init
        // return false.
        const std::string source = std::string("#version 330 core\n#define EXACT_PATH ") +
                                   (exact ? "1\n" : "0\n") +
                                   (host_env("GL_BROKEN_BLIT") ? kBrokenSource : kBlitSource);
        b.program = link_program(vertex, source.c_str());
        b.exact_nearest = g_gl.GetUniformLocation(b.program, "exactNearest");
        b.nearest_viewport = g_gl.GetUniformLocation(b.program, "nearestViewport");
        b.texture = g_gl.GetUniformLocation(b.program, "texture1");
    }
    g_out.solid_program = link_program(vertex, kSolidSource);
    if (vertex) g_gl.DeleteShader(vertex);
    g_out.solid_color = g_gl.GetUniformLocation(g_out.solid_program, "color");
}

// Deletes what the context holds of ours and the context itself.
void release() {
    // GL objects can be deleted only while their context exists, so the context goes last.
    if (g_out.context) {
        hdgpu_destroy(g_out.hd);
        gl_shader_preset_free(g_out.preset);
        if (g_out.frame.texture) g_gl.DeleteTextures(1, &g_out.frame.texture);
        for (const BlitProgram& b : g_out.blit)
            if (b.program) g_gl.DeleteProgram(b.program);
        if (g_out.solid_program) g_gl.DeleteProgram(g_out.solid_program);
        if (g_out.quad_array) g_gl.DeleteVertexArrays(1, &g_out.quad_array);
        if (g_out.empty_array) g_gl.DeleteVertexArrays(1, &g_out.empty_array);
        if (g_out.quad_buffer) g_gl.DeleteBuffers(1, &g_out.quad_buffer);
        sdl3_gl_destroy_context(g_out.context);
    }
    // Besides the handles, this forgets the preset path, the failed HD attempt and any pending
    // screenshot, so the next init loads and tries everything again.
    g_out = GlOutput{};
}

void upload_frame() {
    SourceTexture& f = g_out.frame;
    g_gl.ActiveTexture(GL_TEXTURE0);
    g_gl.BindTexture(GL_TEXTURE_2D, f.texture);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A frame of unchanged size reuses the texture's storage. The recorded size starts at 0x0, so
    // the first frame takes the other branch and allocates it.
    if (f.width == g_out.width && f.height == g_out.height) {
        g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g_out.width, g_out.height, GL_BGRA,
                           GL_UNSIGNED_INT_8_8_8_8_REV, g_out.pixels.data());
    } else {
        g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, g_out.width, g_out.height, 0, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, g_out.pixels.data());
        f.width = u16(g_out.width);
        f.height = u16(g_out.height);
    }
}

void blit(const ViewportRect& r, int gl_y, bool exact) {
    g_gl.Viewport(r.x, gl_y, r.w, r.h);
    const BlitProgram& b = g_out.blit[exact ? 1 : 0];
    g_gl.UseProgram(b.program);
    g_gl.Uniform1i(b.texture, 0);
    g_gl.Uniform1i(b.exact_nearest, exact ? 1 : 0);
    // The exact path works from this rectangle. With 256 texels across 600 pixels, pixel 1 takes
    // texel 3 * 256 / 1200 = 0 and pixel 2 takes 5 * 256 / 1200 = 1.
    g_gl.Uniform4i(b.nearest_viewport, r.x, gl_y, r.w, r.h);
    // Filtering belongs to the texture, and the one bound may be the frame or the compositor's, so
    // it is set at each draw.
    const GLint filter = g_config.LinearFiltering ? GL_LINEAR : GL_NEAREST;
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    g_gl.BindVertexArray(g_out.quad_array);
    g_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    g_gl.BindVertexArray(0);
    g_gl.UseProgram(0);
}

void draw_flash(int width, int height) {
    if (g_out.flash_start < 0) return;
    const double t = host_seconds() - g_out.flash_start;
    if (t >= kFlashSeconds) {
        g_out.flash_start = -1;
        return;
    }
    g_gl.Viewport(0, 0, width, height);
    g_gl.Enable(GL_BLEND);
    g_gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g_gl.UseProgram(g_out.solid_program);
    // White fades from half opacity to nothing: 0.5 at the start, 0.25 after 0.075 seconds.
    g_gl.Uniform4f(g_out.solid_color, 1, 1, 1, float((1 - t / kFlashSeconds) * 0.5));
    g_gl.BindVertexArray(g_out.quad_array);
    g_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    g_gl.BindVertexArray(0);
    g_gl.UseProgram(0);
    // Blending is left off again so that the next frame's picture is written opaque.
    g_gl.Disable(GL_BLEND);
}

// Returning false is the ordinary way to say "show the native frame"; end_frame then uploads the
// pixels itself.
bool compose_hd(const ViewportRect& r, HdComposeResult* result) {
    // The frame's rows stand in for the capture's only when they are the same picture.
    Mode7CaptureView view{};
    if (!ppu_mode7_capture_view(g_out.hd_plane, &view) || view.width != u32(g_out.width) ||
        view.lines != u32(g_out.height))
        return false;
    if (!g_out.hd_tried) {
        g_out.hd_tried = true;
        g_out.hd = hdgpu_create();
    }
    constexpr u64 kBudget = u64(1) << 27;
    // This matches the case in which end_frame draws the HD texture with the exact blit: no preset
    // and no linear filtering.
    const bool visible = !g_config.LinearFiltering && !g_out.preset;
    return g_out.hd &&
           hdgpu_compose(g_out.hd, g_out.hd_plane, g_config.Mode7Scale, u32(std::max(r.w, 0)),
                         u32(std::max(r.h, 0)), visible, kBudget, g_out.pixels.data(),
                         g_out.width * 4, g_out.hd_overlay, g_out.hd_overlay_pitch, result);
}

// "screenshots/screenshot_<time>.bmp", or with "_2", "_3", ... when that is taken.
std::string screenshot_name() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char base[96];
    std::snprintf(base, sizeof base, "screenshots/screenshot_%04d%02d%02d_%02d%02d%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    std::string name = std::string(base) + ".bmp";
    // The name is only fine to the second, so a second shot within the same second gets "_2".
    for (int n = 2; file_exists(name.c_str()) && n < 100000; ++n)
        name = std::string(base) + "_" + std::to_string(n) + ".bmp";
    return name;
}

} // namespace

void output_gl_install(OutputBackend* table) {
    sdl3_gl_request_core_profile(3, 3);
    *table = OutputBackend{output_gl_init,        output_gl_destroy,   output_gl_output_size,
                           output_gl_begin_frame, output_gl_end_frame, output_gl_apply_vsync};
}

bool output_gl_init(SdlWindow* window) {
    // Anything from an earlier init is dropped first, so init may be called again.
    release();
    g_out.window = window;
    // A 4.0 context is tried first; 3.3 is the fallback and the least the "#version 330" shaders
    // accept.
    sdl3_gl_request_core_profile(4, 0);
    g_out.context = sdl3_gl_create_context(window);
    if (!g_out.context) {
        sdl3_gl_request_core_profile(3, 3);
        g_out.context = sdl3_gl_create_context(window);
    }
    if (!g_out.context) return false;
    apply_swap_interval();
    // GL entry points are looked up with the new context current. The version is major * 10 +
    // minor, so 33 means 3.3.
    const int version = gl_api_load(sdl3_gl_get_proc_address);
    if (version < 33) {
        std::fprintf(stderr, "[video] the OpenGL context is version %d.%d; 3.3 is needed\n",
                     version / 10, version % 10);
        release();
        return false;
    }
    breadcrumb_log("graphics: %s", reinterpret_cast<const char*>(g_gl.GetString(GL_RENDERER)));
    create_objects();
    // Without the blit nothing would ever show; the SDL renderer takes over instead.
    if (!g_out.blit[0].program || !g_out.blit[1].program) {
        release();
        return false;
    }
    // The preset comes last and has no say in the result: without one, end_frame uses the plain
    // blit.
    output_gl_reload_shader();
    return true;
}

void output_gl_destroy() { release(); }

bool output_gl_output_size(int* width, int* height) {
    sdl3_window_size_in_pixels(g_out.window, width, height);
    // False when either side is 0, as there is then no area to draw into.
    return *width > 0 && *height > 0;
}

void output_gl_begin_frame(int width, int height, u32** pixels, int* pitch) {
    // The HD input holds for one frame only. Clearing it here keeps an old plane from being drawn
    // over a new picture, and means output_gl_set_hd_frame must be called after this.
    g_out.hd_plane = nullptr;
    g_out.hd_overlay = nullptr;
    g_out.hd_overlay_pitch = 0;
    const size_t need = size_t(width) * size_t(height);
    // The buffer is zeroed only when it grows. Otherwise it still holds earlier pixels, so the
    // caller has to write the whole picture.
    if (g_out.pixels.size() < need) {
        try {
            g_out.pixels.assign(need, 0);
        } catch (const std::bad_alloc&) {
            // The empty buffer makes end_frame skip the upload, and the null pointer tells the
            // caller there is nothing to draw into.
            g_out.pixels = std::vector<u32>();
            *pixels = nullptr;
            *pitch = 0;
            return;
        }
    }
    g_out.width = width;
    g_out.height = height;
    *pixels = g_out.pixels.data();
    *pitch = width * 4;
}

void output_gl_end_frame() {
    int ow = 0, oh = 0;
    output_gl_output_size(&ow, &oh);
    ViewportRect r{};
    output_gl_viewport(g_out.width, g_out.height, ow, oh, g_config.DisplayAspect,
                       g_config.IgnoreAspectRatio != 0, &r);
    // The title's hook runs last and may move or resize the rectangle, so everything derived from
    // it has to come after.
    if (g_viewport_hook) g_viewport_hook(g_out.width, g_out.height, ow, oh, &r);
    // The rectangle counts rows from the top, GL from the bottom.
    const int gl_y = oh - r.y - r.h;
    // The HD picture is the compositor's texture: a chain that keeps previous frames would
    // take it into its ring, so such a chain is shown the native frame.
    HdComposeResult hd{};
    // compose_hd stands last so that its work is done only when the other conditions already hold.
    const bool hd_shown = g_out.hd_plane && g_config.Mode7Enabled &&
                          !(g_out.preset && g_out.preset->history_depth > 0) && compose_hd(r, &hd);
    // An HD picture needs no upload, as the compositor was handed the pixels directly.
    if (!hd_shown && g_out.width > 0 && g_out.height > 0 && !g_out.pixels.empty()) upload_frame();
    g_gl.ClearColor(0, 0, 0, 1);
    // Clearing ignores the viewport, so this blackens the whole output, including the bars beside
    // the picture.
    g_gl.Clear(GL_COLOR_BUFFER_BIT);
    if (g_out.preset) {
        SourceTexture hd_source{hd.texture, u16(hd.width), u16(hd.height)};
        // A core profile refuses to draw without a vertex array bound, even one with no
        // attributes.
        g_gl.BindVertexArray(g_out.empty_array);
        gl_shader_render(g_out.preset, hd_shown ? &hd_source : &g_out.frame, r.x, gl_y, r.w, r.h);
        g_gl.BindVertexArray(0);
    } else {
        g_gl.ActiveTexture(GL_TEXTURE0);
        g_gl.BindTexture(GL_TEXTURE_2D, hd_shown ? hd.texture : g_out.frame.texture);
        blit(r, gl_y, hd_shown && !g_config.LinearFiltering);
    }
    // Read back before the flash, so an earlier shot's flash is not in the picture, and before the
    // swap, after which the back buffer's contents are undefined. Clearing the flag first means a
    // failed shot is not repeated every frame.
    if (g_out.screenshot_requested) {
        g_out.screenshot_requested = false;
        output_gl_write_screenshot(ow, oh);
    }
    draw_flash(ow, oh);
    sdl3_gl_swap_window(g_out.window);
}

void output_gl_apply_vsync() {
    if (!g_out.context) return;
    sdl3_gl_make_current(g_out.window, g_out.context);
    apply_swap_interval();
    output_gl_reload_shader();
}

// Only stores the mode; the swap interval changes at the next output_gl_apply_vsync or init.
void output_gl_set_vsync_mode(int mode) {
    g_vsync_mode = mode;
    g_vsync_given = true;
}

void output_gl_set_hd_frame(const Mode7Capture* plane, const u32* overlay, int overlay_pitch) {
    // The pointers are kept, not the data, so both must stay valid until the frame ends.
    g_out.hd_plane = plane;
    g_out.hd_overlay = overlay;
    g_out.hd_overlay_pitch = overlay_pitch;
}

void output_gl_set_viewport_hook(TitleViewportHook viewport) { g_viewport_hook = viewport; }

void output_gl_request_screenshot() { g_out.screenshot_requested = true; }

void output_gl_reload_shader() {
    // As large as the stored path, so the copy below always brings the terminator along. Longer
    // paths are cut to fit.
    char wanted[sizeof g_out.preset_path] = "";
    if (g_config.Shader) std::snprintf(wanted, sizeof wanted, "%s", g_config.Shader);
    if (g_out.path_taken && std::strcmp(wanted, g_out.preset_path) == 0) return;
    gl_shader_preset_free(g_out.preset);
    g_out.preset = nullptr;
    // The path is recorded before the load, so a preset that fails is not tried again at each
    // call, only once the path changes or the back end restarts.
    std::memcpy(g_out.preset_path, wanted, sizeof wanted);
    g_out.path_taken = true;
    if (wanted[0]) g_out.preset = gl_shader_preset_load(wanted);
}

void output_gl_viewport(int source_width, int source_height, int output_width, int output_height,
                        int aspect, bool ignore_aspect, ViewportRect* rect) {
    // Shares the SDL back end's arithmetic, so both place the picture alike.
    const SdlRect d = output_sdl_destination(source_width, source_height, output_width,
                                             output_height, aspect, ignore_aspect);
    *rect = ViewportRect{d.x, d.y, d.w, d.h};
}

void output_gl_write_screenshot(int width, int height) {
    if (width < 1 || height < 1) return;
    std::vector<u32> pixels;
    try {
        pixels.resize(size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        return;
    }
    g_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    g_gl.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    mkdir("screenshots", 0777); // a folder that cannot be made fails the write below
    const std::string name = screenshot_name();
    // Read back bottom row first: handed over top row first, the file keeps that order.
    const ptrdiff_t pitch = ptrdiff_t(width) * 4;
    // Starts at the last row read, the top of the picture, and steps back with a negative pitch:
    // for 1080 rows it begins at row 1079 and ends at row 0.
    if (bmp_file_write(name.c_str(), pixels.data() + size_t(height - 1) * size_t(width), -pitch,
                       width, height, 32, BmpRowOrder::BottomUp, true)) {
        std::printf("Screenshot saved: %s\n", name.c_str());
        // Only a saved file starts the flash, and draw_flash shows it later in the same end_frame.
        g_out.flash_start = host_seconds();
    } else {
        std::fprintf(stderr, "Screenshot: couldn't open '%s' for writing\n", name.c_str());
    }
}
