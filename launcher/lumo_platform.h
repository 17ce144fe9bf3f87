// The launcher's window: an SDL window with an OpenGL 3.3 core context, its scale and how it
// fits the display, launcher-window.ini, the checkpoint trace, and a few text helpers the
// whole launcher uses.  Main thread only.
#pragma once

#include <cstdint>

struct SdlWindow;
struct SdlGlContext;

struct LumoPlatform {
    SdlWindow* window;
    SdlGlContext* gl_context;
    int32_t logical_width, logical_height; // launcher UI units
    int32_t pixel_width, pixel_height;
    float content_scale;
    float pixels_per_unit;
    uint8_t quit_requested; // a window close or quit event came
};

// Zeroes the record, starts SDL and opens the window at the logical size fitted to the
// display; false (with the SDL error logged) when SDL, the window or the context fails.
bool lumo_platform_open(LumoPlatform* platform, const char* title, int logical_width,
                        int logical_height);
void lumo_platform_close(LumoPlatform* platform);
void lumo_platform_swap(LumoPlatform* platform);
// Re-reads the window's sizes and scale (VEX_FORCE_SCALE above 1 and at most 4, as it was
// when the window opened, wins).
void lumo_platform_update_scale(LumoPlatform* platform);
void lumo_platform_fit_window(LumoPlatform* platform, int logical_width, int logical_height);
struct SdlRect;
void lumo_platform_center_window(SdlWindow* window, const SdlRect* bounds, int width, int height,
                                 int top, int left, int bottom, int right);
// Shrinks a request that does not fit the usable bounds (VEX_FORCE_USABLE_BOUNDS, else the
// primary display's) less 64 in each direction.
void lumo_fit_size_to_display(int* width, int* height);
void lumo_platform_set_icon(LumoPlatform* platform, const char* image_path);
// Whether closing the launcher also quits SDL (initially yes).
void lumo_platform_set_quit_sdl(bool quit_sdl);

// RGBA pixels of an image file, or null when it does not decode or has no area; freed with
// lumo_image_free.
uint8_t* lumo_image_load_rgba(const char* path, int* width, int* height);
void lumo_image_free(uint8_t* pixels);

// The logical size kept in launcher-window.ini; unchanged unless both keys hold 200..16,384.
void lumo_window_ini_read(const char* path, int* width, int* height);
// Writes "logical_width=" and "logical_height=" whole; false when the file cannot be written.
bool lumo_window_ini_write(const char* path, int width, int height);

// A "[boot-timing] ..." line when PSX_LAUNCHER_BOOT_TIMING or VEX_BOOT_TIMING asks for it.
void lumo_boot_trace(const char* tag);

// Cuts leading and trailing white space in place; the first kept character.
char* lumo_trim(char* text);
// "" for an absent text.
const char* lumo_str_or_empty(const char* text);
