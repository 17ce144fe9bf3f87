/*
 * Turns the PPU's frame into the picture on the output. host_render_picture has the game draw into
 * g_frame_pixels; host_present_frame then composes or copies that into a target, blends it, keeps
 * a clean copy, adds the overlays, writes the diagnostics and passes the result to g_output. The
 * stages share g_pres and depend on their order, since each works on the pixels the one before it
 * left. One rendered frame may be presented more than once, with a different alpha.
 */
#include "host/present.h"

#include "chips/ppu.h"
#include "chips/ppu_mode7_capture.h"
#include "host/config.h"
#include "host/desktop_main.h"
#include "host/frame_blend.h"
#include "host/frame_loop.h"
#include "host/frame_pacer.h"
#include "host/output_gl.h"
#include "host/picture_geometry.h"
#include "host/title_descriptor.h"
#include "runtime/frame.h"
#include "services/crash_report.h"
#include "services/debug_dump.h"
#include "services/hashes.h"
#include "services/osd.h"
#include "services/overlay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

OutputBackend g_output;

namespace {
constexpr size_t kStagingBytes = 1966080; // 2048 x 240 pixels
// Equals 800 x 240 pixels of 4 bytes; a larger picture is shown without blending.
constexpr size_t kBlendLimitBytes = 768000;

// What lasts from one present to the next: the work buffers, the blender and the progress of the
// log and the screenshot.
struct Presenter {
    u32 staging[kStagingBytes / 4];
    // The latest picture before its overlays, in packed rows of last_width pixels; both sizes are
    // 0 until one is kept.
    u32 last[kStagingBytes / 4];
    int last_width, last_height;
    std::vector<u32> plane;
    const Mode7Capture* plane_source;
    // True only from a successful copy_hd_plane until the overlays are drawn and the plane is
    // handed over.
    bool plane_valid;
    bool title_composed;
    FrameBlender* blender;
    // The host frame counter at the last store into the blender; 0 after its history is dropped.
    u32 blend_stamp;
    bool screenshot_done;
    // The present log, read once.
    bool log_read;
    const char* shot_dir;
    const char* log_path;
    long log_from, log_to;
    std::FILE* log;
    bool log_failed;
    // Counts the logged presents, not all of them, and ties a log row to its image file.
    u32 present_index;
};
Presenter g_pres;

// The pitch is in bytes, so it is applied before the cast back to pixels.
const u32* row_of(const u32* pixels, int pitch, int y) {
    return reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(pixels) +
                                        static_cast<size_t>(pitch) * y);
}

void copy_rows(u32* dst, int dst_pitch, const u32* src, int src_pitch, int width, int height) {
    for (int y = 0; y < height; ++y)
        std::memcpy(const_cast<u32*>(row_of(dst, dst_pitch, y)), row_of(src, src_pitch, y),
                    static_cast<size_t>(width) * 4);
}

// Premultiplied-free "over" of one ARGB source pixel onto an ARGB destination pixel.
u32 over(u32 src, u32 dst) {
    // Half-clear red 0x80FF0000 has a = 128 and inv = 127; onto opaque blue 0xFF0000FF it gives
    // 0xFF80007F. Onto an empty pixel it gives 0x80800000, so a plane that starts transparent
    // collects premultiplied colour.
    const u32 a = src >> 24, inv = 255 - a;
    u32 out = (a + ((dst >> 24) * inv) / 255) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const u32 s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * inv) / 255) << shift;
    }
    return out;
}

// Nearest-pixel scaling: from 8 source columns to 4, column 3 reads source column 6. Parts outside
// the picture are skipped. The plane's rows are g_geometry.width pixels long, as copy_hd_plane
// laid them out.
void blend_into_plane(const u32* src, int sw, int sh, int x0, int y0, int w, int h) {
    const int pw = g_geometry.width, ph = g_geometry.height;
    for (int y = 0; y < h; ++y) {
        const int dy = y0 + y;
        if (dy < 0 || dy >= ph) continue;
        const u32* srow = src + static_cast<size_t>(y * sh / h) * sw;
        for (int x = 0; x < w; ++x) {
            const int dx = x0 + x;
            if (dx < 0 || dx >= pw) continue;
            u32& d = g_pres.plane[static_cast<size_t>(dy) * pw + dx];
            d = over(srow[x * sw / w], d);
        }
    }
}

void draw_scaled(u32* canvas, int pitch, int width, int height, const u32* src, int sw, int sh,
                 int x, int y, int w, int h) {
    // Halving can bring a one-pixel image down to 0; it is then not drawn.
    if (w <= 0 || h <= 0) return;
    overlay_blend_scaled(canvas, pitch, width, height, src, sw, sh, x, y, w, h);
    // The HD plane goes to the output separately from the canvas, so the overlay has to be drawn
    // into both.
    if (g_pres.plane_valid) blend_into_plane(src, sw, sh, x, y, w, h);
}

// Copies the finished HD mode-7 lines when a complete capture fits the picture.
void copy_hd_plane(int width, int height, bool blending) {
    // Cleared first, so that each early return below leaves the ordinary picture in use.
    g_pres.plane_valid = false;
    if (!g_config.Mode7Enabled || blending) return;
    const Mode7Capture* source = nullptr;
    // A title's own source takes precedence, even if it answers null. The host's capture is used
    // only when the title did not compose the picture, because it holds the PPU's lines and not
    // the title's.
    if (g_title && g_title->hd_plane_source)
        source = static_cast<const Mode7Capture*>(g_title->hd_plane_source());
    else if (!g_pres.title_composed && host_mode7_capture())
        source = ppu_mode7_capture_result(host_mode7_capture());
    Mode7CaptureView view{};
    if (!source || !ppu_mode7_capture_view(source, &view) ||
        view.width != static_cast<u32>(width) || view.lines != static_cast<u32>(height))
        return;
    const size_t need = static_cast<size_t>(width) * height;
    if (g_pres.plane.size() < need) {
        try {
            g_pres.plane.resize(need);
        } catch (const std::bad_alloc&) {
            // Without memory for the plane the frame is still shown, just without HD lines.
            return;
        }
    }
    // The overlay rows: transparent, for the overlays to be drawn into as premultiplied ARGB.
    for (int y = 0; y < height; ++y)
        std::memcpy(&g_pres.plane[static_cast<size_t>(y) * width], view.line[y].overlay,
                    static_cast<size_t>(width) * 4);
    g_pres.plane_source = source;
    g_pres.plane_valid = true;
}

void read_present_log_switches() {
    g_pres.log_read = true;
    g_pres.shot_dir = host_env("SCREENSHOT_DIR");
    g_pres.log_path = host_env("PRESENT_LOG");
    g_pres.log_from = host_env_long("SCREENSHOT_FROM", 0);
    g_pres.log_to = host_env_long("SCREENSHOT_TO", 2147483647);
}

void present_log(const u32* target, int pitch, int width, int height, double alpha) {
    if (!g_pres.log_read) read_present_log_switches();
    if (!g_pres.shot_dir && !g_pres.log_path) return;
    const u32 frame = g_host_frame_counter;
    // Both ends of the range are included. The log file is opened at the first present inside it,
    // so a run that does not get there creates no file.
    if (static_cast<long>(frame) < g_pres.log_from || static_cast<long>(frame) > g_pres.log_to)
        return;
    if (!g_pres.log && !g_pres.log_failed) {
        char path[kHostPathCapacity];
        if (g_pres.log_path)
            std::snprintf(path, sizeof path, "%s", g_pres.log_path);
        else
            std::snprintf(path, sizeof path, "%s/presents.csv", g_pres.shot_dir);
        g_pres.log = std::fopen(path, "w");
        if (g_pres.log)
            std::fputs("present,frame,alpha,crc32,luma\n", g_pres.log);
        else
            g_pres.log_failed = true;
    }
    if (g_pres.log) {
        u32 crc = 0;
        double sum = 0;
        for (int y = 0; y < height; ++y) {
            const u32* line = row_of(target, pitch, y);
            // Row by row over the visible pixels, so padding in the pitch does not change the sum.
            crc = crc32_update(crc, line, static_cast<size_t>(width) * 4);
            for (int x = 0; x < width; ++x)
                sum += ((line[x] >> 16) & 0xFF) + ((line[x] >> 8) & 0xFF) + (line[x] & 0xFF);
        }
        const double pixels = static_cast<double>(width) * height;
        // The luma column is the plain mean of the three channels: a picture of pure red
        // 0x00FF0000 gives 85.
        std::fprintf(g_pres.log, "%u,%u,%.4f,%08x,%.3f\n", g_pres.present_index, frame, alpha, crc,
                     pixels > 0 ? sum / (3 * pixels) : 0.0);
        std::fflush(g_pres.log);
    }
    if (g_pres.shot_dir) {
        char path[kHostPathCapacity];
        std::snprintf(path, sizeof path, "%s/present_%06u.ppm", g_pres.shot_dir,
                      g_pres.present_index);
        host_write_ppm(path, target, pitch, width, height, frame, false);
    }
    ++g_pres.present_index;
}
} // namespace

void host_picture_size(int* width, int* height) {
    *width = g_geometry.width > 0 ? g_geometry.width : 256;
    *height = g_geometry.height > 0 ? g_geometry.height : 224;
}

void host_present_frame(double alpha) {
    const double acquire_start = host_seconds();
    host_update_geometry();
    int width = 0, height = 0;
    host_picture_size(&width, &height);
    u32* surface = nullptr;
    int surface_pitch = 0;
    // From here on end_frame has to follow on each path, also when no surface came back.
    g_output.begin_frame(width, height, &surface, &surface_pitch);
    host_stage_time(kStageSurfaceAcquire, acquire_start);
    if (!surface) {
        g_output.end_frame();
        return;
    }
    const double compose_start = host_seconds();
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    // The size test keeps blending within the staging buffer, so a blended picture is always
    // staged.
    const bool blending = g_config.FrameBlend && g_pres.blender && bytes <= kBlendLimitBytes;
    const bool staged = blending || bytes <= kStagingBytes;
    u32* target = staged ? g_pres.staging : surface;
    const int pitch = staged ? width * 4 : surface_pitch;
    // Must match the row length that host_update_geometry gave the PPU.
    const int source_stride = g_title && g_title->widescreen ? width : 256;

    g_pres.title_composed = g_title && g_title->compose &&
                            g_title->compose(target, pitch, g_frame_pixels, width, height, alpha);
    if (!g_pres.title_composed) {
        // The hook is given no source stride, so it serves only rows that are exactly as long as
        // the picture is wide.
        if (source_stride == width)
            diag_frame_bmp_hook(target, pitch, g_frame_pixels, width, height);
        else
            copy_rows(target, pitch, g_frame_pixels, source_stride * 4, width, height);
    }
    if (blending) {
        // The same host frame is being shown again: storing it once more would make the blender
        // take it for a new one.
        if (g_pres.blend_stamp == g_host_frame_counter) {
            frame_blend_repeat(g_pres.blender, target, width, height, pitch);
        } else {
            frame_blend_store(g_pres.blender, target, width, height, pitch);
            g_pres.blend_stamp = g_host_frame_counter;
        }
    }
    if (bytes <= kStagingBytes) {
        // Taken after blending but before the overlays, so host_last_presented returns a picture
        // without on-screen messages.
        copy_rows(g_pres.last, width * 4, target, pitch, width, height);
        g_pres.last_width = width;
        g_pres.last_height = height;
    }
    // Has to come after compose, whose answer it reads, and before the overlays, which are drawn
    // into the plane only once it is valid.
    copy_hd_plane(width, height, blending);
    host_draw_overlays(target, pitch, width, height, 2);
    if (g_pres.plane_valid && g_config.OutputMethod == 2)
        output_gl_set_hd_frame(g_pres.plane_source, g_pres.plane.data(), width * 4);
    // Keeps later calls of host_draw_overlays from outside this function off the plane.
    g_pres.plane_valid = false;

    const u32 rt_frame = g_frame_counter;
    // The frame number is the counter less one; 0 stays 0 instead of wrapping to 4294967295.
    framedump_write_pixels(rt_frame ? rt_frame - 1 : 0, target, pitch, width, height);
    framedump_write_video(rt_frame ? rt_frame - 1 : 0, g_ppu);
    if (!g_pres.screenshot_done && host_env("SCREENSHOT")) {
        const long at = host_env_long("SCREENSHOT_FRAME", 1);
        // Taken once, at the first present on or after the frame asked for, with the overlays in
        // it.
        if (static_cast<long>(g_host_frame_counter) >= at) {
            g_pres.screenshot_done = true;
            host_write_ppm(host_env("SCREENSHOT"), target, pitch, width, height,
                           g_host_frame_counter, true);
        }
    }
    present_log(target, pitch, width, height, alpha);
    if (staged) copy_rows(surface, surface_pitch, target, pitch, width, height);
    host_stage_time(kStageCompose, compose_start);

    const double upload_start = host_seconds();
    g_output.end_frame();
    host_stage_time(kStageUploadPresent, upload_start);
    host_timing_row_append(host_seconds());
}

void host_render_picture(u32 frame) {
    // Comes before the game draws, because it gives the PPU its buffer, row length and margins.
    host_update_geometry();
    if (g_title && g_title->before_render) g_title->before_render(frame);
    const GameInfo* info = g_rt_game_info;
    if (info && info->render_frame) info->render_frame();
    if (g_title && g_title->after_render) g_title->after_render(g_frame_pixels, frame);
    if (g_title && g_title->render_observer) g_title->render_observer(g_frame_pixels, frame);
}

// Composes the current frame afresh at alpha 1.0, without overlays. The capacity counts pixels,
// not bytes. On 0 the two sizes are left untouched, as when the title has no compose or the buffer
// is too small.
int host_frame_capture(u32* dst, u32 capacity, int* width, int* height) {
    if (!g_title || !g_title->compose) return 0;
    int w = 0, h = 0;
    host_picture_size(&w, &h);
    if (static_cast<u64>(w) * static_cast<u64>(h) > capacity) return 0;
    if (!g_title->compose(dst, w * 4, g_frame_pixels, w, h, 1.0)) return 0;
    *width = w;
    *height = h;
    return 1;
}

void host_draw_overlays(u32* canvas, int pitch, int width, int height, int divisor) {
    // A divisor below 1 counts as 1. With 2, images are drawn at half size and the 4-pixel edge
    // gap becomes 2.
    const int d = divisor > 0 ? divisor : 1;
    u32* pixels = nullptr;
    int w = 0, h = 0;
    if (osd_image(&pixels, &w, &h) && w > 0 && h > 0)
        draw_scaled(canvas, pitch, width, height, pixels, w, h, 4 / d, 4 / d, w / d, h / d);
    // The volume image sits at the right edge, centred in height: 40 x 100 in a 256 x 224 picture
    // with divisor 2 starts at x 234, y 87.
    if (osd_volume_image(&pixels, &w, &h) && w > 0 && h > 0)
        draw_scaled(canvas, pitch, width, height, pixels, w, h, width - w / d - 4 / d,
                    (height - h / d) / 2, w / d, h / d);
    osd_ack_cleared();
}

// Brings the blender in line with the setting. Switching on drops old history, so that a frame
// from before is not mixed in; if no blender can be made, the setting itself is turned off.
// Switching off keeps the blender for later use.
void host_frame_blend_update() {
    if (g_config.FrameBlend) {
        if (!g_pres.blender) g_pres.blender = frame_blend_create();
        if (g_pres.blender) {
            host_frame_blend_forget();
            breadcrumb_log("frame blending on ([Graphics] FrameBlend)");
        } else {
            std::fprintf(stderr, "[video] frame blending unavailable (out of memory)\n");
            g_config.FrameBlend = 0;
        }
    } else if (g_pres.blender) {
        host_frame_blend_forget();
    }
}

void host_frame_blend_forget() {
    frame_blend_invalidate(g_pres.blender);
    // Reset together with the history, so that the next present stores its frame and does not
    // repeat a dropped one.
    g_pres.blend_stamp = 0;
}

void host_frame_blend_destroy() {
    frame_blend_destroy(g_pres.blender);
    g_pres.blender = nullptr;
    // The present log is closed here too, so this call also ends the logging output.
    if (g_pres.log) std::fclose(g_pres.log);
    g_pres.log = nullptr;
}

bool host_write_ppm(const char* path, const u32* pixels, int pitch, int width, int height,
                    u32 frame, bool log) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        breadcrumb_log("screenshot: cannot open %s", path);
        return false;
    }
    // Binary PPM: a text header, then three bytes per pixel in the order red, green, blue. The top
    // byte of each pixel is dropped.
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    std::vector<u8> line(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const u32* src = row_of(pixels, pitch, y);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = static_cast<u8>(src[x] >> 16);
            line[3 * x + 1] = static_cast<u8>(src[x] >> 8);
            line[3 * x + 2] = static_cast<u8>(src[x]);
        }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    const bool ok = std::fclose(f) == 0;
    if (log) breadcrumb_log("screenshot: wrote %s (%dx%d) at frame %u", path, width, height, frame);
    return ok;
}

// Null, with both sizes 0, until a picture has been kept. The pixels belong to the presenter and
// are overwritten by the next present, so a caller that needs them longer must copy them.
const u32* host_last_presented(int* width, int* height) {
    *width = g_pres.last_width;
    *height = g_pres.last_height;
    return g_pres.last_width > 0 ? g_pres.last : nullptr;
}
