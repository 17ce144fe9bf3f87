// The SDL3 keyboard calls the host is written against, served by SDL2.  Scancode values are
// the same in both (USB usage codes), and so are the names of the keys the files use.
#pragma once

#include <cstdint>

// Number of entries in the keyboard state (SDL_SCANCODE_COUNT).
constexpr uint32_t kSdlScancodeCount = 512;

// SDL_GetScancodeFromName: the scancode whose name matches without regard to case; 0 for
// none or for an empty or null name.
uint32_t sdl3_scancode_from_name(const char* name);

// SDL_GetScancodeName: the key's name, "" when it has none; never null.
const char* sdl3_scancode_name(uint32_t scancode);

// SDL_GetKeyboardState: kSdlScancodeCount key-down flags (nonzero = down), indexed by scancode.
const uint8_t* sdl3_keyboard_state();

// The SDL the program was built with and runs on, and its current drivers ("(none)").
struct SdlFacts {
    unsigned compiled_major, compiled_minor, compiled_patch;
    unsigned linked_major, linked_minor, linked_patch;
    const char* video_driver;
    const char* audio_driver;
};
void sdl3_facts(SdlFacts* out);

// --- start-up: hints, init, drivers, windows, message boxes ---

// SDL_InitFlags of SDL3.
constexpr uint32_t kSdlInitAudio = 0x10;
constexpr uint32_t kSdlInitVideo = 0x20;
constexpr uint32_t kSdlInitGamepad = 0x2000;

// SDL_WindowFlags of SDL3; the host keeps its window flags word in these values.
constexpr uint64_t kSdlWindowFullscreen = 0x1;
constexpr uint64_t kSdlWindowOpenGl = 0x2;
constexpr uint64_t kSdlWindowBorderless = 0x10;
constexpr uint64_t kSdlWindowResizable = 0x20;
constexpr uint64_t kSdlWindowHidden = 0x8;

bool sdl3_set_hint(const char* name, const char* value);
// SDL_SetMainReady: the program's own main is the entry.
void sdl3_set_main_ready();
// SDL_Init with SDL3 flags; false with sdl3_error() set.
bool sdl3_init(uint32_t flags);
void sdl3_quit();
// SDL_GetError; never null.
const char* sdl3_error();

// The 2D renderer's drivers in SDL's order; null past the end.
int sdl3_render_driver_count();
const char* sdl3_render_driver_name(int index);

// SDL_GL_SetAttribute for a core profile context of the given version.
void sdl3_gl_request_core_profile(int major, int minor);

struct SdlWindow; // SDL_Window
SdlWindow* sdl3_create_window(const char* title, int width, int height, uint64_t flags);
void sdl3_destroy_window(SdlWindow* window);
// SDL_GetWindowSizeInPixels; zeros without a window.
void sdl3_window_size_in_pixels(SdlWindow* window, int* width, int* height);

// --- OpenGL contexts on a window made with kSdlWindowOpenGl ---

struct SdlGlContext; // SDL_GLContext
// Of the version last asked for; null with sdl3_error() set.  The new context is current.
SdlGlContext* sdl3_gl_create_context(SdlWindow* window);
void sdl3_gl_destroy_context(SdlGlContext* context);
bool sdl3_gl_make_current(SdlWindow* window, SdlGlContext* context);
// SDL3's SDL_GL_SetSwapInterval: 0 off, 1 every refresh, -1 adaptive; false when refused.
bool sdl3_gl_set_swap_interval(int interval);
void sdl3_gl_swap_window(SdlWindow* window);
// A function of the current context's driver; null when it has none.
void* sdl3_gl_get_proc_address(const char* name);

// SDL_HitTestResult of SDL3.
enum SdlHitTest : int {
    kSdlHitNormal = 0,
    kSdlHitDraggable,
    kSdlHitResizeTopLeft,
    kSdlHitResizeTop,
    kSdlHitResizeTopRight,
    kSdlHitResizeRight,
    kSdlHitResizeBottomRight,
    kSdlHitResizeBottom,
    kSdlHitResizeBottomLeft,
    kSdlHitResizeLeft,
};
using SdlHitTestFn = SdlHitTest (*)(SdlWindow* window, int x, int y);
bool sdl3_set_window_hit_test(SdlWindow* window, SdlHitTestFn callback);

// SDL_ShowSimpleMessageBox with the error icon; false when no box could be shown.
bool sdl3_show_error_box(const char* title, const char* message, SdlWindow* parent);

// SDL_ShowMessageBox without a parent, information style, buttons placed left to right
// (at most 8): the index of the button chosen (closing the box chooses escape_button), or
// -1 when no box could be shown.
int sdl3_show_choice_box(const char* title, const char* message, const char* const* buttons,
                         int count, int return_button, int escape_button);

// --- audio ---

// Playback devices the audio driver lists; null past the end.
int sdl3_audio_playback_device_count();
const char* sdl3_audio_playback_device_name(int index);

// An SDL3 audio stream on the default playback device: signed 16-bit native-endian samples.
// The callback runs on SDL's audio thread when the device needs `additional` more bytes and
// answers by putting data with sdl3_put_audio_stream_data; what it leaves out is silence.
struct SdlAudioStream;
using SdlAudioStreamCallback = void (*)(void* user, SdlAudioStream* stream, int additional,
                                        int total);
// Opens it paused; null with sdl3_error() set.
SdlAudioStream* sdl3_open_audio_device_stream(int frequency, int channels,
                                              SdlAudioStreamCallback callback, void* user);
bool sdl3_put_audio_stream_data(SdlAudioStream* stream, const void* data, int bytes);
uint32_t sdl3_audio_stream_device(SdlAudioStream* stream);
int sdl3_audio_stream_frequency(SdlAudioStream* stream);
void sdl3_pause_audio_device(uint32_t device);
void sdl3_resume_audio_device(uint32_t device);
void sdl3_destroy_audio_stream(SdlAudioStream* stream);

// --- keyboard ---

// SDL_GetKeyFromName: the keycode (SDLK_* of SDL3: characters as themselves, other keys
// their scancode | 0x40000000); 0 for an unknown, empty or null name.
uint32_t sdl3_key_from_name(const char* name);

// SDL_Keymod bits of SDL3.
constexpr uint16_t kSdlKmodLShift = 0x0001;
constexpr uint16_t kSdlKmodRShift = 0x0002;
constexpr uint16_t kSdlKmodLCtrl = 0x0040;
constexpr uint16_t kSdlKmodRCtrl = 0x0080;
constexpr uint16_t kSdlKmodLAlt = 0x0100;
constexpr uint16_t kSdlKmodRAlt = 0x0200;
constexpr uint32_t kSdlKeyScancodeMask = 0x40000000;

// --- time ---

uint64_t sdl3_performance_counter();
uint64_t sdl3_performance_frequency();
uint64_t sdl3_ticks_ms();
void sdl3_delay_ms(uint32_t ms);

// --- 2D renderer and streaming textures ---

struct SdlRenderer; // SDL_Renderer
struct SdlTexture;  // SDL_Texture
// Null driver: SDL's choice (or the SDL_RENDER_DRIVER hint).
SdlRenderer* sdl3_create_renderer(SdlWindow* window, const char* driver);
void sdl3_destroy_renderer(SdlRenderer* renderer);
const char* sdl3_renderer_name(SdlRenderer* renderer); // null when unknown
// SDL3's SDL_SetRenderVSync: 0 off, 1 every refresh, -1 adaptive; false when refused.
bool sdl3_set_render_vsync(SdlRenderer* renderer, int vsync);
// -2 when it cannot be read.
int sdl3_render_vsync(SdlRenderer* renderer);
bool sdl3_render_output_size(SdlRenderer* renderer, int* width, int* height);
// An ARGB8888 streaming texture without blending; linear or nearest scaling.
SdlTexture* sdl3_create_streaming_texture(SdlRenderer* renderer, int width, int height,
                                          bool linear);
void sdl3_set_texture_linear(SdlTexture* texture, bool linear);
void sdl3_destroy_texture(SdlTexture* texture);
bool sdl3_lock_texture(SdlTexture* texture, int width, int height, void** pixels, int* pitch);
void sdl3_unlock_texture(SdlTexture* texture);
void sdl3_render_clear(SdlRenderer* renderer);
void sdl3_render_texture(SdlRenderer* renderer, SdlTexture* texture, int width, int height, float x,
                         float y, float w, float h);
// Black at the given alpha over the whole output (the colour stays the draw colour).
void sdl3_render_dim(SdlRenderer* renderer, uint8_t alpha);
void sdl3_render_present(SdlRenderer* renderer);

// --- windows and displays ---

constexpr uint64_t kSdlWindowMinimized = 0x40;
constexpr uint64_t kSdlWindowMaximized = 0x80;
uint64_t sdl3_window_flags(SdlWindow* window);
void sdl3_set_window_fullscreen(SdlWindow* window, bool on);
void sdl3_set_window_bordered(SdlWindow* window, bool bordered);
void sdl3_set_window_size(SdlWindow* window, int width, int height);
void sdl3_set_window_position(SdlWindow* window, int x, int y);
void sdl3_center_window(SdlWindow* window);
void sdl3_window_size(SdlWindow* window, int* width, int* height);
// The refresh rate of the display holding the window; 0 when unknown.
float sdl3_window_display_hz(SdlWindow* window);
struct SdlRect {
    int x, y, w, h;
};
bool sdl3_window_usable_bounds(SdlWindow* window, SdlRect* bounds);
// Top, left, bottom, right; false when SDL cannot tell.
bool sdl3_window_borders(SdlWindow* window, int* top, int* left, int* bottom, int* right);
void sdl3_global_mouse(int* x, int* y);
void sdl3_show_cursor(bool visible);

// SDL_PowerState of SDL3.
enum SdlPowerState : int {
    kSdlPowerUnknown = 0,
    kSdlPowerOnBattery,
    kSdlPowerNoBattery,
    kSdlPowerCharging,
    kSdlPowerCharged,
};
SdlPowerState sdl3_power_state();

// --- audio beyond the stream ---

// Everything the stream holds but has not played.  On SDL2 the callback device keeps no
// queue of its own beyond what the host's callback put, so this empties that.
void sdl3_clear_audio_stream(SdlAudioStream* stream);
// SDL_MixAudio for signed 16-bit samples at volume 0..128 into dst.
void sdl3_mix_audio_s16(uint8_t* dst, const uint8_t* src, int bytes, int volume);

// --- events ---

enum SdlEventType : int {
    kSdlEventNone = 0,
    kSdlEventQuit,
    kSdlEventKeyDown,
    kSdlEventKeyUp,
    kSdlEventMouseButtonDown,
    kSdlEventMouseWheel,
    kSdlEventJoystickAxis,
    kSdlEventJoystickButtonDown,
    kSdlEventJoystickButtonUp,
    kSdlEventJoystickAdded,
    kSdlEventJoystickRemoved,
    kSdlEventGamepadAxis,
    kSdlEventGamepadButtonDown,
    kSdlEventGamepadButtonUp,
    kSdlEventGamepadAdded,
    kSdlEventGamepadRemoved,
    kSdlEventMouseMotion,
    kSdlEventTextInput,
    kSdlEventOther,
    kSdlEventMouseButtonUp,
    kSdlEventWindowClose, // the window's close button (SDL_EVENT_WINDOW_CLOSE_REQUESTED)
};

// One event with the SDL3 fields the host reads.  `which` is the joystick instance id for
// pad and joystick events, except for the added events, where it is the device index.
struct SdlEvent {
    SdlEventType type;
    uint32_t key;  // keycode (key events)
    uint16_t mod;  // modifiers (key events)
    bool repeat;   // key events
    int which;     // pad, joystick
    int button;    // pad, joystick and mouse buttons (1 = left)
    int clicks;    // mouse
    int axis;      // pad, joystick
    int value;     // axis value
    float wheel_y; // mouse wheel, upward positive
    float x, y;        // mouse position (motion, buttons), in the renderer's logical pixels
    uint32_t scancode; // key events
    int pad_id;        // the SDL3 id of the pad (gamepad events): instance + 1
    char text[32];     // text input
    uint32_t window_id;  // key, text and mouse events; 0 for none
    float rel_x, rel_y;  // mouse motion
    float wheel_x;       // mouse wheel, rightward positive
    // SDL's own event, for the one back end that reads it whole (the launcher's ImGui
    // platform back end); opaque everywhere else.
    alignas(8) uint8_t native[64];
};
bool sdl3_poll_event(SdlEvent* event);
uint16_t sdl3_mod_state();

// --- gamepads and joysticks ---

struct SdlGamepad;  // SDL_GameController
struct SdlJoystick; // SDL_Joystick
int sdl3_num_joysticks();
bool sdl3_is_gamepad(int device_index);
const char* sdl3_joystick_name_for_index(int device_index); // null when none
int sdl3_joystick_instance_for_index(int device_index);     // -1 when none
SdlGamepad* sdl3_open_gamepad(int device_index);
void sdl3_close_gamepad(SdlGamepad* pad);
const char* sdl3_gamepad_name(SdlGamepad* pad);
int sdl3_gamepad_instance(SdlGamepad* pad);
int sdl3_gamepad_player_index(SdlGamepad* pad); // -1 when none
// "" when unknown.
void sdl3_gamepad_guid(SdlGamepad* pad, char* out, int capacity);
SdlGamepad* sdl3_gamepad_from_instance(int instance);
// SDL_GamepadType of SDL3 for PlayStation pads: 4 PS3, 5 PS4, 6 PS5; other values otherwise.
constexpr int kSdlGamepadTypePs3 = 4, kSdlGamepadTypePs4 = 5, kSdlGamepadTypePs5 = 6;
int sdl3_gamepad_type(SdlGamepad* pad);
// SDL_GetGamepadStringForButton and SDL_GetGamepadStringForAxis: the short name of a
// gamepad button ("a", "leftshoulder", "dpup") or axis ("leftx", "righttrigger"); null for
// none.  Buttons 0..15 and 20 and axes 0..5 are numbered and named alike in SDL2 and SDL3.
const char* sdl3_gamepad_string_for_button(int button);
const char* sdl3_gamepad_string_for_axis(int axis);
SdlJoystick* sdl3_open_joystick(int device_index);
void sdl3_close_joystick(SdlJoystick* joystick);
const char* sdl3_joystick_name(SdlJoystick* joystick);
int sdl3_joystick_instance(SdlJoystick* joystick);
// A virtual joystick with the gamepad's axes and buttons; its device index or -1.
int sdl3_attach_virtual_gamepad(const char* name, int axes, int buttons);
// A plain virtual joystick (not a gamepad); its device index or -1.
int sdl3_attach_virtual_joystick(const char* name, int axes, int buttons);
bool sdl3_detach_virtual_joystick(int device_index);
// Sets a button or axis of the virtual joystick opened as this gamepad or joystick.
bool sdl3_virtual_set_button(SdlJoystick* joystick, int button, bool down);
bool sdl3_virtual_set_axis(SdlJoystick* joystick, int axis, int value);
SdlJoystick* sdl3_gamepad_joystick(SdlGamepad* pad);
// SDL's name of a keycode; "" for none.
const char* sdl3_key_name(uint32_t key);

// --- gamepads by their SDL3 ids ---

// SDL_GetGamepads: the ids of the connected gamepads in SDL's order, at most `capacity`;
// their count.  Ids are numbered as SDL3's SDL_JoystickID, where 0 is never a pad: SDL2's
// instance id + 1.
int sdl3_get_gamepads(int* ids, int capacity);
// SDL_GetGamepadNameForID; null when the pad is gone or has no name.
const char* sdl3_gamepad_name_for_id(int id);
// SDL_GetGamepadGUIDForID as SDL_GUIDToString writes it; "" when the pad is gone.
void sdl3_gamepad_guid_for_id(int id, char* out, int capacity);

// --- the menu's own window, drawing, read-back, queued sound and links ---

void sdl3_show_window(SdlWindow* window);
void sdl3_hide_window(SdlWindow* window);
void sdl3_raise_window(SdlWindow* window);
// The window's icon from 0xAARRGGBB pixels.
void sdl3_set_window_icon(SdlWindow* window, const uint32_t* pixels, int width, int height);
// SDL_SetRenderLogicalPresentation with letterboxing; mouse positions come in these pixels.
bool sdl3_set_render_logical_size(SdlRenderer* renderer, int width, int height);
// Draw calls blend with the draw colour's alpha.
void sdl3_set_render_blend(SdlRenderer* renderer);
void sdl3_set_draw_color(SdlRenderer* renderer, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void sdl3_fill_rect(SdlRenderer* renderer, float x, float y, float w, float h);
// An ARGB8888 static texture of the pixels, alpha-blended and nearest-scaled.
SdlTexture* sdl3_create_static_texture(SdlRenderer* renderer, const uint32_t* pixels, int width,
                                       int height);
bool sdl3_update_texture(SdlTexture* texture, const void* pixels, int pitch);
void sdl3_set_texture_color_mod(SdlTexture* texture, uint8_t r, uint8_t g, uint8_t b);
void sdl3_render_texture_part(SdlRenderer* renderer, SdlTexture* texture, float sx, float sy,
                              float sw, float sh, float x, float y, float w, float h);
// SDL_RenderReadPixels of the whole output as 0xAARRGGBB rows; false when it cannot be read.
bool sdl3_read_pixels(SdlRenderer* renderer, uint32_t* pixels, int width, int height);
// SDL_SaveBMP of 0x00RRGGBB rows as a 24-bit picture.
bool sdl3_save_bmp(const char* path, const uint32_t* pixels, int width, int height);
// A software renderer drawing into a surface of its own, without any window.
SdlRenderer* sdl3_create_offscreen_renderer(int width, int height);
// SDL_OpenURL: the system's handler for the address (a browser, or the file manager for
// file:// addresses).
bool sdl3_open_url(const char* url);
// SDL_GetBasePath: the executable's folder, ending with '/'; "" when unknown.
const char* sdl3_base_path();
void sdl3_start_text_input(SdlWindow* window);
void sdl3_stop_text_input(SdlWindow* window);
void sdl3_pump_events();
void sdl3_flush_events();
// A playback device that takes 32-bit float samples pushed with sdl3_queue_audio (no
// callback); started.  0 when none opens.
uint32_t sdl3_open_queued_audio_f32(int frequency, int channels);
bool sdl3_queue_audio(uint32_t device, const void* data, int bytes);

// --- the launcher window: scale, bounds, GL buffers, waiting and synthesised events ---

constexpr uint32_t kSdlInitSensor = 0x8000;
constexpr uint64_t kSdlWindowHighPixelDensity = 0x2000;

// SDL_GetWindowDisplayScale, which SDL2 lacks: drawable width over window width when they
// differ, else the display's DPI / 96, else 1.
float sdl3_window_display_scale(SdlWindow* window);
// SDL_GetDisplayUsableBounds of the primary display.
bool sdl3_primary_usable_bounds(SdlRect* bounds);
// Double buffering and the depth buffer's bits for the next GL context.
void sdl3_gl_request_buffers(bool double_buffer, int depth_bits);
uint32_t sdl3_window_id(SdlWindow* window); // 0 without a window
void sdl3_maximize_window(SdlWindow* window);
// SDL's packed version (major * 1000000 + minor * 1000 + patch) and revision text.
int sdl3_version();
const char* sdl3_revision();
// SDL_WaitEventTimeout: false when nothing came within the time.
bool sdl3_wait_event_timeout(SdlEvent* event, int milliseconds);
// Divides the pointer coordinates of a mouse event (motion with its relative motion,
// buttons, the wheel's pointer position) by the ratio, in the record and its native copy.
void sdl3_event_divide_pointer(SdlEvent* event, float ratio);
// Events put on SDL's queue as if they came from the system; false when the queue refused.
// Keys carry the key's scancode and no modifiers.
bool sdl3_push_key(SdlWindow* window, uint32_t key, bool down);
// SDL2's text event holds at most 31 bytes: a longer text is refused, never cut.
bool sdl3_push_text(SdlWindow* window, const char* text);
constexpr int kSdlTextEventBytes = 31;
void sdl3_warp_mouse(SdlWindow* window, float x, float y);
bool sdl3_push_mouse_motion(SdlWindow* window, float x, float y);
bool sdl3_push_mouse_button(SdlWindow* window, float x, float y, int button, bool down,
                            int clicks);
bool sdl3_push_gamepad_button(int instance, int button, bool down);
bool sdl3_push_gamepad_axis(int instance, int axis, int value);
// The window's icon from RGBA bytes (pitch width * 4).
void sdl3_set_window_icon_rgba(SdlWindow* window, const uint8_t* rgba, int width, int height);

// --- gamepads: mappings, state and gyro sensors ---

// SDL_GetGamepadMapping; "" when SDL has none.
void sdl3_gamepad_mapping(SdlGamepad* pad, char* out, int capacity);
bool sdl3_gamepad_button_down(SdlGamepad* pad, int button);
int sdl3_gamepad_axis_value(SdlGamepad* pad, int axis);
bool sdl3_gamepad_has_gyro(SdlGamepad* pad);
bool sdl3_gamepad_set_gyro(SdlGamepad* pad, bool on);
// Three floats of the gyro; false when there are none.
bool sdl3_gamepad_gyro(SdlGamepad* pad, float* xyz);

// --- the launcher's own pad slots ---

// SDL_OpenGamepad by SDL3 id (see sdl3_get_gamepads); null when it is gone.
SdlGamepad* sdl3_open_gamepad_id(int id);

// --- the launcher's display sync: window position and keyboard focus ---

void sdl3_window_position(SdlWindow* window, int* x, int* y);
bool sdl3_window_has_keyboard_focus(SdlWindow* window);

// --- the in-game launcher ---

// Drops every pending quit event (SDL_FlushEvent of SDL_EVENT_QUIT).
void sdl3_flush_quit_events();
