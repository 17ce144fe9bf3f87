/*
 * Opens the launcher's SDL window with its OpenGL context, sizes it to the display and keeps the
 * mapping between UI units and window units. Opening shrinks the requested size before the window
 * exists, then measures the real scale and fits the window again with it, so the scale update has
 * to come before the fit. The forced scale and the choice to quit SDL live in file-level variables
 * shared by the window functions. The rest stands apart from the window: image loading, the saved
 * window size, the boot trace and text helpers.
 */
#include "launcher/lumo_platform.h"

#include "platform/atomic_file.h"
#include "platform/gl_api.h"
#include "platform/image_file.h"
#include "platform/sdl3_compat.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// When false, neither a failed open nor a close shuts SDL down, so it stays up for other code in
// the process.
bool g_quit_sdl_on_close = true;

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// VEX_FORCE_USABLE_BOUNDS: "%dx%d", both above 0.
bool forced_bounds(SdlRect* bounds) {
    const char* text = std::getenv("VEX_FORCE_USABLE_BOUNDS");
    int w = 0, h = 0;
    if (!text || std::sscanf(text, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return false;
    *bounds = SdlRect{0, 0, w, h};
    return true;
}

// A value of 200..16,384 followed only by white space; 0 otherwise.
int ini_value(const char* text) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a stale error would otherwise reject a
    // good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno != 0) return 0;
    // fgets leaves the newline on the line, so "1280\n" must pass while "1280px" gives 0.
    while (*end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end || v < 200 || v > 16384) return 0;
    return static_cast<int>(v);
}

// VEX_FORCE_SCALE when it is above 1 and at most 4, else 0.  Read when a window opens, not
// on every frame.
float forced_scale() {
    const char* forced = std::getenv("VEX_FORCE_SCALE");
    const float f = forced ? std::strtof(forced, nullptr) : 0;
    // NaN fails both comparisons and so also counts as no override.
    return f > 1 && f <= 4 ? f : 0;
}
// Taken once by lumo_platform_open; 0 lets the display's own scale stand.
float g_forced_scale = 0;

} // namespace

bool lumo_platform_open(LumoPlatform* p, const char* title, int width, int height) {
    *p = LumoPlatform{};
    g_forced_scale = forced_scale();
    lumo_boot_trace("lumo:platform_open:begin");
    sdl3_set_main_ready();
    sdl3_set_hint("SDL_JOYSTICK_HIDAPI_PS5", "1");
    if (!sdl3_init(kSdlInitVideo | kSdlInitGamepad | kSdlInitSensor)) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", sdl3_error());
        return false;
    }
    // The version is one packed number: 3002010 prints as 3.2.10.
    const int version = sdl3_version();
    std::fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", version / 1000000,
                 version / 1000 % 1000, version % 1000, sdl3_revision());
    // SDL applies GL attributes when a window is created, so these requests must precede it.
    sdl3_gl_request_core_profile(3, 3);
    sdl3_gl_request_buffers(true, 0);
    uint64_t flags = kSdlWindowOpenGl | kSdlWindowResizable | kSdlWindowHighPixelDensity;
    // Both variables must be non-empty; VEX_TEST_HIDDEN alone still shows the window.
    if (env_set("VEX_SCRIPT") && env_set("VEX_TEST_HIDDEN")) flags |= kSdlWindowHidden;
    int w = width, h = height;
    lumo_fit_size_to_display(&w, &h);
    const char* caption = title && *title ? title : "Launcher";
    p->window = sdl3_create_window(caption, w, h, flags);
    if (!p->window) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", sdl3_error());
        if (g_quit_sdl_on_close) sdl3_quit();
        return false;
    }
    p->gl_context = sdl3_gl_create_context(p->window);
    if (!p->gl_context) {
        std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", sdl3_error());
        sdl3_destroy_window(p->window);
        p->window = nullptr;
        if (g_quit_sdl_on_close) sdl3_quit();
        return false;
    }
    // The context is made current before the GL functions are looked up, since on some platforms
    // the addresses depend on it.
    sdl3_gl_make_current(p->window, p->gl_context);
    sdl3_gl_set_swap_interval(1);
    gl_api_load(sdl3_gl_get_proc_address);
    lumo_platform_update_scale(p);
    lumo_platform_fit_window(p, w, h);
    lumo_boot_trace("lumo:platform_open:window+gl_ready");
    return true;
}

// The context goes before the window it was made for. The cleared window pointer turns later swap,
// scale, fit and icon calls into no-ops.
void lumo_platform_close(LumoPlatform* p) {
    if (!p) return;
    sdl3_gl_destroy_context(p->gl_context);
    sdl3_destroy_window(p->window);
    p->gl_context = nullptr;
    p->window = nullptr;
    if (g_quit_sdl_on_close) sdl3_quit();
}

void lumo_platform_swap(LumoPlatform* p) {
    if (p && p->window) sdl3_gl_swap_window(p->window);
}

void lumo_platform_update_scale(LumoPlatform* p) {
    if (!p || !p->window) return;
    sdl3_window_size(p->window, &p->logical_width, &p->logical_height);
    sdl3_window_size_in_pixels(p->window, &p->pixel_width, &p->pixel_height);
    float scale = sdl3_window_display_scale(p->window);
    if (scale <= 0) scale = 1;
    if (g_forced_scale > 0) scale = g_forced_scale;
    p->content_scale = scale;
    p->pixels_per_unit = 1;
    // Equal sizes mean the window is measured in raw pixels, so the scale has to be applied here.
    // Where they differ, the window size is already in scaled units and pixels_per_unit stays 1.
    const bool unscaled_window =
        p->logical_width == p->pixel_width && p->logical_height == p->pixel_height;
    if (scale > 1 && unscaled_window) {
        // At scale 1.5, 1000 pixels become 666 units. The ratio is then taken from the truncated
        // width, about 1.5015, so that units times ratio gives the pixel width back. A width that
        // truncates to 0 leaves the ratio at 1 and avoids dividing by zero.
        p->logical_width = static_cast<int>(static_cast<float>(p->pixel_width) / scale);
        p->logical_height = static_cast<int>(static_cast<float>(p->pixel_height) / scale);
        if (p->logical_width > 0)
            p->pixels_per_unit =
                static_cast<float>(p->pixel_width) / static_cast<float>(p->logical_width);
    }
}

// Centres the window, borders included, within the bounds. With bounds 1920x1040 at the origin, a
// 1280x720 window and a 30 high title bar, x is 640 / 2 = 320 and y is 30 + 290 / 2 = 175. Without
// spare room it sits at the bounds' top left, inside the borders.
void lumo_platform_center_window(SdlWindow* window, const SdlRect* b, int width, int height,
                                 int top, int left, int bottom, int right) {
    sdl3_set_window_size(window, width, height);
    const int spare_x = b->w - width - left - right, spare_y = b->h - height - top - bottom;
    sdl3_set_window_position(window, b->x + left + (spare_x > 0 ? spare_x / 2 : 0),
                             b->y + top + (spare_y > 0 ? spare_y / 2 : 0));
}

// Takes UI units and multiplies them by pixels_per_unit to get the window size, so that field must
// be current. The scale is read again after each resize here, because the stored sizes are then
// stale.
void lumo_platform_fit_window(LumoPlatform* p, int width, int height) {
    if (!p || !p->window) return;
    const float s = p->pixels_per_unit > 0 ? p->pixels_per_unit : 1;
    const int sw = static_cast<int>(static_cast<float>(width) * s);
    const int sh = static_cast<int>(static_cast<float>(height) * s);
    SdlRect bounds{};
    if (!forced_bounds(&bounds) && !sdl3_window_usable_bounds(p->window, &bounds)) {
        // Without known bounds SDL does the centring, and at ratio 1 the window is left as it is.
        if (s != 1) {
            sdl3_set_window_size(p->window, sw, sh);
            sdl3_center_window(p->window);
            lumo_platform_update_scale(p);
        }
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    sdl3_window_borders(p->window, &top, &left, &bottom, &right);
    const int margin = 2 * static_cast<int>(16 * s);
    const int free_w = bounds.w - margin - left - right;
    const int free_h = bounds.h - margin - top - bottom;
    // Bounds too small to leave any free area count as a fit, which keeps zero or negative sizes
    // out of the clamp below.
    if (free_w < 1 || free_h < 1 || (sw <= free_w && sh <= free_h)) {
        lumo_platform_center_window(p->window, &bounds, sw, sh, top, left, bottom, right);
    } else {
        lumo_platform_center_window(p->window, &bounds, sw < free_w ? sw : free_w,
                                    sh < free_h ? sh : free_h, top, left, bottom, right);
        sdl3_maximize_window(p->window);
    }
    lumo_platform_update_scale(p);
}

void lumo_fit_size_to_display(int* width, int* height) {
    SdlRect bounds{};
    if (!forced_bounds(&bounds) && !sdl3_primary_usable_bounds(&bounds)) return;
    if (bounds.w <= 64 || bounds.h <= 64) return;
    const int avail_w = bounds.w - 64, avail_h = bounds.h - 64;
    if (*width <= avail_w && *height <= avail_h) return;
    const float fw = static_cast<float>(avail_w) / static_cast<float>(*width);
    const float fh = static_cast<float>(avail_h) / static_cast<float>(*height);
    const float factor = fw < fh ? fw : fh;
    if (factor <= 0 || factor >= 1) return;
    int w = static_cast<int>(static_cast<float>(*width) * factor);
    int h = static_cast<int>(static_cast<float>(*height) * factor);
    if (w < 820 && avail_w >= 820) w = 820;
    if (h < 600 && avail_h >= 600) h = 600;
    *width = w < avail_w ? w : avail_w;
    *height = h < avail_h ? h : avail_h;
}

void lumo_platform_set_icon(LumoPlatform* p, const char* path) {
    if (!p || !p->window || !path || !*path) return;
    int w = 0, h = 0;
    uint8_t* pixels = lumo_image_load_rgba(path, &w, &h);
    if (!pixels) return;
    sdl3_set_window_icon_rgba(p->window, pixels, w, h);
    lumo_image_free(pixels);
}

void lumo_platform_set_quit_sdl(bool quit_sdl) { g_quit_sdl_on_close = quit_sdl; }

// The sizes are zeroed first, so a failure reports 0x0; either pointer may be null. An image
// without area is freed here because the caller gets only null.
uint8_t* lumo_image_load_rgba(const char* path, int* width, int* height) {
    int w = 0, h = 0;
    if (width) *width = 0;
    if (height) *height = 0;
    uint8_t* pixels = image_file_load(path, 4, &w, &h, nullptr);
    if (!pixels) return nullptr;
    if (w <= 0 || h <= 0) {
        image_file_free(pixels);
        return nullptr;
    }
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

void lumo_image_free(uint8_t* pixels) { image_file_free(pixels); }

// The last line for a key wins, even a bad one: a valid width followed by "logical_width=50" ends
// as 0, and then neither output is touched.
void lumo_window_ini_read(const char* path, int* width, int* height) {
    FILE* file = path ? std::fopen(path, "r") : nullptr;
    if (!file) return;
    int w = 0, h = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        static const char kWidth[] = "logical_width=", kHeight[] = "logical_height=";
        if (std::strncmp(line, kWidth, sizeof kWidth - 1) == 0)
            w = ini_value(line + sizeof kWidth - 1);
        if (std::strncmp(line, kHeight, sizeof kHeight - 1) == 0)
            h = ini_value(line + sizeof kHeight - 1);
    }
    std::fclose(file);
    if (w && h) {
        *width = w;
        *height = h;
    }
}

// The range is not checked here, but lumo_window_ini_read ignores sizes outside its limits. The
// text takes at most 96 characters with 32-bit numbers, so the buffer cannot cut it.
bool lumo_window_ini_write(const char* path, int width, int height) {
    char text[128];
    const int n = std::snprintf(text, sizeof text,
                                "# Launcher dimensions in logical UI units.\nlogical_width=%d\n"
                                "logical_height=%d\n",
                                width, height);
    return path && n > 0 && atomic_file_write(path, text, static_cast<size_t>(n));
}

// The first call settles the switch for the whole run and starts the clock, so later changes to
// the environment have no effect. A value starting with "0" turns tracing off, and VEX_BOOT_TIMING
// counts only when the other variable is unset or empty.
void lumo_boot_trace(const char* tag) {
    static bool checked = false, enabled = false;
    static uint64_t frequency = 1, start = 0, previous = 0;
    if (!checked) {
        checked = true;
        const char* value = std::getenv("PSX_LAUNCHER_BOOT_TIMING");
        if (!value || !*value) value = std::getenv("VEX_BOOT_TIMING");
        enabled = value && *value && value[0] != '0';
        frequency = sdl3_performance_frequency();
        if (!frequency) frequency = 1;
        start = previous = sdl3_performance_counter();
    }
    if (!enabled) return;
    const uint64_t now = sdl3_performance_counter();
    const double step = static_cast<double>(now - previous) * 1000.0 / static_cast<double>(frequency);
    const double total = static_cast<double>(now - start) * 1000.0 / static_cast<double>(frequency);
    // Makes the next step count from this checkpoint, while the total keeps counting from the
    // first call.
    previous = now;
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", step, total,
                 tag ? tag : "?");
    std::fflush(stderr);
}

// The result points into the caller's buffer, so an allocated text must still be freed through its
// original pointer. Text of white space alone gives an empty string, and null comes back as null.
char* lumo_trim(char* text) {
    if (!text) return text;
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    size_t n = std::strlen(text);
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1])))
        text[--n] = 0;
    return text;
}

const char* lumo_str_or_empty(const char* text) { return text ? text : ""; }
