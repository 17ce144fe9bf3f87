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

// --- gamepads ---

// SDL_GetGamepads: the ids of the connected gamepads in SDL's order, at most `capacity`;
// their count.  Ids are numbered as SDL3's SDL_JoystickID, where 0 is never a pad: SDL2's
// instance id + 1.
int sdl3_get_gamepads(int* ids, int capacity);
// SDL_GetGamepadNameForID; null when the pad is gone or has no name.
const char* sdl3_gamepad_name_for_id(int id);
// SDL_GetGamepadGUIDForID as SDL_GUIDToString writes it; "" when the pad is gone.
void sdl3_gamepad_guid_for_id(int id, char* out, int capacity);
// A virtual joystick with the gamepad's axes and buttons; its device index or -1.
int sdl3_attach_virtual_gamepad(const char* name, int axes, int buttons);
bool sdl3_detach_virtual_joystick(int device_index);
