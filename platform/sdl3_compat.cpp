/*
 * Presents SDL2 through an interface shaped like SDL3's, so callers use the wrapper's own handles,
 * flags and event types instead of SDL2's. Handles are SDL2 pointers under other types, converted
 * by casts, while flags and enums are either translated bit by bit or pinned equal by static
 * asserts. Events leave the SDL2 queue through one converter that fills portable fields and keeps
 * the raw event beside them; the push functions put synthetic events into the same queue. Audio
 * turns SDL2's pull callback into a stream that the host tops up. The hit-test function and the
 * last vsync request are held once for the whole process, not per window or renderer.
 */
#include "platform/sdl3_compat.h"

#include <SDL.h>

#include <cstring>

// sdl3_scancode_name checks its argument against kSdlScancodeCount before casting to SDL's enum,
// so the two limits have to agree.
static_assert(SDL_NUM_SCANCODES == kSdlScancodeCount);

// Zero is SDL_SCANCODE_UNKNOWN, which SDL also returns for a name it doesn't know, so null, empty
// and unknown names look alike to the caller.
uint32_t sdl3_scancode_from_name(const char* name) {
    if (!name || !*name) return 0;
    return static_cast<uint32_t>(SDL_GetScancodeFromName(name));
}

// Out-of-range numbers are turned away before the enum cast, and the result is an empty string
// rather than null, so it can be printed directly.
const char* sdl3_scancode_name(uint32_t scancode) {
    if (scancode >= kSdlScancodeCount) return "";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    return name ? name : "";
}

// The array belongs to SDL and must not be freed. It is indexed by scancode and changes as events
// are pumped, so a caller that needs a steady snapshot has to copy it.
const uint8_t* sdl3_keyboard_state() { return SDL_GetKeyboardState(nullptr); }

// Records both the version of the headers compiled against and the version of the library loaded
// at run time, which can differ with a shared SDL.
void sdl3_facts(SdlFacts* out) {
    SDL_version linked;
    SDL_GetVersion(&linked);
    // SDL3 reports one number, major * 1000000 + minor * 1000 + patch; SDL2 gives the parts.
    *out = SdlFacts{SDL_MAJOR_VERSION,
                    SDL_MINOR_VERSION,
                    SDL_PATCHLEVEL,
                    linked.major,
                    linked.minor,
                    linked.patch,
                    SDL_GetCurrentVideoDriver(),
                    SDL_GetCurrentAudioDriver()};
    // SDL gives null until the matching subsystem has started; the placeholder keeps both fields
    // printable.
    if (!out->video_driver) out->video_driver = "(none)";
    if (!out->audio_driver) out->audio_driver = "(none)";
}

namespace {
// Modifier bits are handed over untranslated by convert_event and sdl3_mod_state. That holds only
// while these values are equal.
static_assert(kSdlKmodLShift == KMOD_LSHIFT && kSdlKmodRShift == KMOD_RSHIFT &&
              kSdlKmodLCtrl == KMOD_LCTRL && kSdlKmodRCtrl == KMOD_RCTRL &&
              kSdlKmodLAlt == KMOD_LALT && kSdlKmodRAlt == KMOD_RALT);
// Key codes cross the interface by a plain cast, so the bit that marks a key derived from a
// scancode must be the same on both sides.
static_assert(kSdlKeyScancodeMask == SDLK_SCANCODE_MASK);

// The handle is an SDL_Window pointer under another type. sdl3_create_window makes the opposite
// cast, and null stays null.
SDL_Window* sdl_window(SdlWindow* window) { return reinterpret_cast<SDL_Window*>(window); }
} // namespace

// False can also mean that a setting of higher priority, such as an environment variable, already
// holds the hint.
bool sdl3_set_hint(const char* name, const char* value) {
    return SDL_SetHint(name, value) == SDL_TRUE;
}

// Needed before sdl3_init when the program supplies its own entry point instead of SDL's main
// wrapper.
void sdl3_set_main_ready() { SDL_SetMainReady(); }

// Flags are mapped one at a time, so a bit outside these four is dropped without an error. With no
// known bit set, SDL_Init(0) still runs.
bool sdl3_init(uint32_t flags) {
    Uint32 sdl2 = 0;
    if (flags & kSdlInitAudio) sdl2 |= SDL_INIT_AUDIO;
    if (flags & kSdlInitVideo) sdl2 |= SDL_INIT_VIDEO;
    if (flags & kSdlInitGamepad) sdl2 |= SDL_INIT_GAMECONTROLLER;
    if (flags & kSdlInitSensor) sdl2 |= SDL_INIT_SENSOR;
    return SDL_Init(sdl2) == 0;
}

void sdl3_quit() { SDL_Quit(); }

const char* sdl3_error() {
    const char* error = SDL_GetError();
    return error ? error : "";
}

// SDL signals an error with a negative number; folding it to 0 lets callers loop up to the count
// without a check.
int sdl3_render_driver_count() {
    const int count = SDL_GetNumRenderDrivers();
    return count > 0 ? count : 0;
}

// The name points to a string held by SDL, not into the local struct, so it outlives this call.
// Null means a bad index or a failed query.
const char* sdl3_render_driver_name(int index) {
    SDL_RendererInfo info;
    if (index < 0 || SDL_GetRenderDriverInfo(index, &info) != 0) return nullptr;
    return info.name;
}

// Attributes affect what is created later, so call this before sdl3_create_window and
// sdl3_gl_create_context.
void sdl3_gl_request_core_profile(int major, int minor) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
}

// High-DPI is requested for each window, so the drawable may have more pixels than the width and
// height given here. Use sdl3_window_size_in_pixels for rendering and sdl3_window_size for layout.
// Flags not tested below are ignored.
SdlWindow* sdl3_create_window(const char* title, int width, int height, uint64_t flags) {
    // SDL3's fullscreen flag is the desktop kind; a mode change is asked for separately.
    Uint32 sdl2 = SDL_WINDOW_ALLOW_HIGHDPI;
    if (flags & kSdlWindowFullscreen) sdl2 |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (flags & kSdlWindowOpenGl) sdl2 |= SDL_WINDOW_OPENGL;
    if (flags & kSdlWindowBorderless) sdl2 |= SDL_WINDOW_BORDERLESS;
    if (flags & kSdlWindowResizable) sdl2 |= SDL_WINDOW_RESIZABLE;
    if (flags & kSdlWindowHidden) sdl2 |= SDL_WINDOW_HIDDEN;
    return reinterpret_cast<SdlWindow*>(SDL_CreateWindow(
        title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, sdl2));
}

void sdl3_destroy_window(SdlWindow* window) {
    if (window) SDL_DestroyWindow(sdl_window(window));
}

// The outputs are zeroed first, so a null window reports 0 by 0 instead of leaving the caller's
// variables unset.
void sdl3_window_size_in_pixels(SdlWindow* window, int* width, int* height) {
    *width = *height = 0;
    if (!window) return;
    // For an OpenGL window the drawable size is what glViewport needs; other windows are asked for
    // their pixel size directly.
    if (SDL_GetWindowFlags(sdl_window(window)) & SDL_WINDOW_OPENGL)
        SDL_GL_GetDrawableSize(sdl_window(window), width, height);
    else
        SDL_GetWindowSizeInPixels(sdl_window(window), width, height);
}

// SDL makes the new context current on the calling thread. SDL_GLContext is a void pointer, hence
// static_cast here where windows need reinterpret_cast.
SdlGlContext* sdl3_gl_create_context(SdlWindow* window) {
    if (!window) return nullptr;
    return static_cast<SdlGlContext*>(SDL_GL_CreateContext(sdl_window(window)));
}

void sdl3_gl_destroy_context(SdlGlContext* context) {
    if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

// A null context releases whichever context is current on this thread.
bool sdl3_gl_make_current(SdlWindow* window, SdlGlContext* context) {
    return SDL_GL_MakeCurrent(sdl_window(window), static_cast<SDL_GLContext>(context)) == 0;
}

// Acts on the current context, so make one current first. 0 swaps at once, 1 waits for vertical
// sync and -1 asks for adaptive sync, which a driver may refuse.
bool sdl3_gl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

void sdl3_gl_swap_window(SdlWindow* window) { SDL_GL_SwapWindow(sdl_window(window)); }

void* sdl3_gl_get_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

namespace {
// One function serves the whole process: setting a hit test for a second window also changes what
// the first window's trampoline calls.
SdlHitTestFn g_hit_test = nullptr;

// RESIZE_LEFT is the last entry of SDL's enum, so an entry added or removed before it on either
// side would shift the number and stop the build. The trampoline's bare cast relies on this.
static_assert(kSdlHitResizeLeft == static_cast<int>(SDL_HITTEST_RESIZE_LEFT));

// Calls g_hit_test without a null check; sdl3_set_window_hit_test installs this function only
// together with a non-null callback.
SDL_HitTestResult hit_test_trampoline(SDL_Window* window, const SDL_Point* point, void*) {
    // The two enums list the same areas in the same order.
    return static_cast<SDL_HitTestResult>(
        g_hit_test(reinterpret_cast<SdlWindow*>(window), point->x, point->y));
}
} // namespace

bool sdl3_set_window_hit_test(SdlWindow* window, SdlHitTestFn callback) {
    if (!window) return false;
    // Stored before the trampoline is installed, so the trampoline has a function to call from its
    // first use. A null callback removes the test from the window.
    g_hit_test = callback;
    return SDL_SetWindowHitTest(sdl_window(window), callback ? hit_test_trampoline : nullptr,
                                nullptr) == 0;
}

// A null parent is allowed and gives a box with no owner. SDL lets this be called even before
// initialisation, so it can report startup failures.
bool sdl3_show_error_box(const char* title, const char* message, SdlWindow* parent) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, sdl_window(parent)) == 0;
}

// Returns the index of the pressed button. Gives -1 for a bad count or when the box can't be
// shown, and escape_button when it is closed without a choice. Passing -1 as return_button or
// escape_button leaves that key unassigned.
int sdl3_show_choice_box(const char* title, const char* message, const char* const* buttons,
                         int count, int return_button, int escape_button) {
    // The upper limit is the size of the array below, so raise both together.
    if (count < 1 || count > 8) return -1;
    SDL_MessageBoxButtonData data[8];
    for (int i = 0; i < count; ++i) {
        data[i].flags = (i == return_button ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0) |
                        (i == escape_button ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0);
        // Using the index as the id makes SDL's answer directly usable as the return value.
        data[i].buttonid = i;
        data[i].text = buttons[i];
    }
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                    nullptr, title, message, count, data, nullptr};
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) return -1;
    // SDL reports -1 when the box is dismissed. With three buttons and escape_button 2, a
    // dismissal returns 2, just as if the third button had been pressed.
    return chosen >= 0 && chosen < count ? chosen : escape_button;
}

// The 0 selects playback rather than capture devices. SDL may return -1 when it can't list
// devices, which becomes 0 here.
int sdl3_audio_playback_device_count() {
    const int count = SDL_GetNumAudioDevices(0);
    return count > 0 ? count : 0;
}

// Indexes refer to the device list as it stood at the last count, so call
// sdl3_audio_playback_device_count before walking the names.
const char* sdl3_audio_playback_device_name(int index) {
    return index >= 0 ? SDL_GetAudioDeviceName(index, 0) : nullptr;
}

// SDL3's stream model on SDL2's pull callback: the device callback asks the host's callback
// for what the queue lacks, then drains the queue into the device's buffer.
struct SdlAudioStream {
    // Zero means no device, which is how the open function recognises failure.
    SDL_AudioDeviceID device;
    // Input and output formats are the same, so this acts as a byte queue and converts nothing.
    SDL_AudioStream* queue;
    // May be null; the device then plays only what is put into the queue from outside the
    // callback.
    SdlAudioStreamCallback callback;
    void* user;
    // The requested rate. It is also the rate the callback works at, because no format changes are
    // allowed when the device is opened.
    int frequency;
};

namespace {
// Runs on SDL's audio thread with the device locked. The host is told how many bytes are lacking
// and how many the device wants in all, and is expected to call sdl3_put_audio_stream_data from
// inside its callback. For example, with length 4096 and 1000 bytes queued it is asked for 3096;
// if it puts in only 2000, 3000 are copied out and the last 1096 are zeroed.
void device_callback(void* user, Uint8* buffer, int length) {
    auto* stream = static_cast<SdlAudioStream*>(user);
    const int queued = SDL_AudioStreamAvailable(stream->queue);
    if (stream->callback && queued < length)
        stream->callback(stream->user, stream, length - queued, length);
    const int got = SDL_AudioStreamGet(stream->queue, buffer, length);
    // A failed read is negative and counts as nothing, so the whole buffer becomes silence.
    const int filled = got > 0 ? got : 0;
    // SDL2 expects the callback to fill the whole buffer, and zero is silence for signed 16-bit
    // samples.
    if (filled < length) SDL_memset(buffer + filled, 0, static_cast<size_t>(length - filled));
}
} // namespace

// The device starts paused, so nothing plays until sdl3_resume_audio_device is called with the id
// from sdl3_audio_stream_device. Samples are signed 16-bit in native byte order. Returns null on
// failure; otherwise release it with sdl3_destroy_audio_stream.
SdlAudioStream* sdl3_open_audio_device_stream(int frequency, int channels,
                                              SdlAudioStreamCallback callback, void* user) {
    // Allocated before the device is opened because its address is the callback's user pointer and
    // must stay put for the device's lifetime.
    auto* stream = new SdlAudioStream{0, nullptr, callback, user, frequency};
    const Uint8 count = static_cast<Uint8>(channels);
    stream->queue =
        SDL_NewAudioStream(AUDIO_S16SYS, count, frequency, AUDIO_S16SYS, count, frequency);
    SDL_AudioSpec want{}, have{};
    want.freq = frequency;
    want.format = AUDIO_S16SYS;
    want.channels = count;
    // Counted in sample frames: 1024 at 48000 Hz is about 21 ms per callback.
    want.samples = 1024;
    want.callback = device_callback;
    want.userdata = stream;
    // The final 0 forbids changes to the format, so SDL converts for the hardware itself and the
    // queue's format stays right. If the queue could not be made, device stays 0 and the cleanup
    // below handles both failures.
    if (stream->queue) stream->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (stream->device == 0) {
        if (stream->queue) SDL_FreeAudioStream(stream->queue);
        delete stream;
        return nullptr;
    }
    return stream;
}

// The bytes are copied into the queue, so the caller may reuse its buffer at once.
bool sdl3_put_audio_stream_data(SdlAudioStream* stream, const void* data, int bytes) {
    return stream && SDL_AudioStreamPut(stream->queue, data, bytes) == 0;
}

// The id is what the pause and resume functions take; 0 for a null stream makes them do nothing.
uint32_t sdl3_audio_stream_device(SdlAudioStream* stream) { return stream ? stream->device : 0; }

int sdl3_audio_stream_frequency(SdlAudioStream* stream) { return stream ? stream->frequency : 0; }

void sdl3_pause_audio_device(uint32_t device) {
    if (device) SDL_PauseAudioDevice(device, 1);
}

void sdl3_resume_audio_device(uint32_t device) {
    if (device) SDL_PauseAudioDevice(device, 0);
}

// The order matters: closing the device ends the callback, and only then can the queue and the
// struct it uses be freed.
void sdl3_destroy_audio_stream(SdlAudioStream* stream) {
    if (!stream) return;
    SDL_CloseAudioDevice(stream->device);
    SDL_FreeAudioStream(stream->queue);
    delete stream;
}

uint32_t sdl3_key_from_name(const char* name) {
    if (!name || !*name) return 0;
    return static_cast<uint32_t>(SDL_GetKeyFromName(name));
}

namespace {
// The device index of a connected gamepad by its SDL3-numbered id; -1 when it is gone.
int gamepad_index_of(int id) {
    // Device indexes shift as pads come and go while instance ids don't, so the index is searched
    // for afresh on each call. SDL2 instances start at 0 and SDL3 ids at 1: id 3 matches instance
    // 2.
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_IsGameController(index) && SDL_JoystickGetDeviceInstanceID(index) + 1 == id)
            return index;
    }
    return -1;
}
} // namespace

// Writes at most capacity ids and returns how many were written, so a full array may mean there
// are more pads. The ids are SDL2 instances plus one, as gamepad_index_of expects.
int sdl3_get_gamepads(int* ids, int capacity) {
    const int count = SDL_NumJoysticks();
    int found = 0;
    for (int index = 0; index < count && found < capacity; ++index) {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        // Plain joysticks are passed over, as is a device whose instance lookup failed with a
        // negative number.
        if (SDL_IsGameController(index) && instance >= 0) ids[found++] = instance + 1;
    }
    return found;
}

// The pad need not be open. Null means that no connected gamepad has this id.
const char* sdl3_gamepad_name_for_id(int id) {
    const int index = gamepad_index_of(id);
    return index >= 0 ? SDL_GameControllerNameForIndex(index) : nullptr;
}

// A full GUID takes 33 bytes, 32 hex digits and the NUL. The output is emptied first, so an
// unknown id leaves an empty string.
void sdl3_gamepad_guid_for_id(int id, char* out, int capacity) {
    if (capacity <= 0) return;
    out[0] = '\0';
    const int index = gamepad_index_of(id);
    if (index >= 0) SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), out, capacity);
}

// Ticks have no fixed unit: divide a difference by sdl3_performance_frequency to get seconds.
uint64_t sdl3_performance_counter() { return SDL_GetPerformanceCounter(); }
uint64_t sdl3_performance_frequency() { return SDL_GetPerformanceFrequency(); }
// The 64-bit count avoids the wrap that a 32-bit millisecond counter reaches after about 49 days.
uint64_t sdl3_ticks_ms() { return SDL_GetTicks64(); }
void sdl3_delay_ms(uint32_t ms) { SDL_Delay(ms); }

namespace {
SDL_Renderer* sdl_renderer(SdlRenderer* r) { return reinterpret_cast<SDL_Renderer*>(r); }
SDL_Texture* sdl_texture(SdlTexture* t) { return reinterpret_cast<SDL_Texture*>(t); }
// SDL2 keeps the vsync request it was last given; SDL3 can be asked for it.
int g_render_vsync = -2;
} // namespace

// A null driver leaves the choice to SDL. So does an unmatched name, because index then stays -1;
// compare sdl3_renderer_name afterwards if the driver matters.
SdlRenderer* sdl3_create_renderer(SdlWindow* window, const char* driver) {
    int index = -1;
    for (int i = 0; driver && i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcmp(info.name, driver) == 0) index = i;
    }
    // Back to "nothing requested", so the new renderer doesn't report the previous one's vsync
    // setting.
    g_render_vsync = -2;
    return reinterpret_cast<SdlRenderer*>(SDL_CreateRenderer(sdl_window(window), index, 0));
}

void sdl3_destroy_renderer(SdlRenderer* renderer) {
    if (renderer) SDL_DestroyRenderer(sdl_renderer(renderer));
}

const char* sdl3_renderer_name(SdlRenderer* renderer) {
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(sdl_renderer(renderer), &info) != 0) return nullptr;
    return info.name;
}

bool sdl3_set_render_vsync(SdlRenderer* renderer, int vsync) {
    // SDL2 knows on and off only; adaptive is refused as SDL3 refuses it where unsupported.
    if (!renderer || vsync < 0 || vsync > 1) return false;
    // The value is remembered only after SDL accepts it, so a refusal leaves the last successful
    // request in place.
    if (SDL_RenderSetVSync(sdl_renderer(renderer), vsync) != 0) return false;
    g_render_vsync = vsync;
    return true;
}

// Reports the last accepted request, not a state read from the driver; -2 means none since a
// renderer was last created, or a null renderer.
int sdl3_render_vsync(SdlRenderer* renderer) { return renderer ? g_render_vsync : -2; }

bool sdl3_render_output_size(SdlRenderer* renderer, int* width, int* height) {
    *width = *height = 0;
    // The outputs are zeroed again on failure, so false comes with 0 by 0 whatever SDL wrote
    // before failing.
    if (!renderer || SDL_GetRendererOutputSize(sdl_renderer(renderer), width, height) != 0) {
        *width = *height = 0;
        return false;
    }
    return true;
}

// For pictures rewritten often through sdl3_lock_texture. Blending is off, so the alpha byte of
// each pixel has no effect on what is drawn.
SdlTexture* sdl3_create_streaming_texture(SdlRenderer* renderer, int width, int height,
                                          bool linear) {
    SDL_Texture* texture = SDL_CreateTexture(sdl_renderer(renderer), SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    auto* t = reinterpret_cast<SdlTexture*>(texture);
    sdl3_set_texture_linear(t, linear);
    return t;
}

// Also turns blending off. Calling it on a texture from sdl3_create_static_texture would therefore
// make its transparent parts opaque.
void sdl3_set_texture_linear(SdlTexture* texture, bool linear) {
    if (!texture) return;
    SDL_SetTextureBlendMode(sdl_texture(texture), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(sdl_texture(texture),
                            linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

void sdl3_destroy_texture(SdlTexture* texture) {
    if (texture) SDL_DestroyTexture(sdl_texture(texture));
}

// Locks the top-left width by height area for writing. Step between rows by pitch, which is in
// bytes and may exceed width * 4, and fill the whole area, since the old contents are not
// guaranteed to be there. After success, call sdl3_unlock_texture before drawing.
bool sdl3_lock_texture(SdlTexture* texture, int width, int height, void** pixels, int* pitch) {
    const SDL_Rect rect{0, 0, width, height};
    *pixels = nullptr;
    if (!texture || SDL_LockTexture(sdl_texture(texture), &rect, pixels, pitch) != 0) {
        *pixels = nullptr;
        return false;
    }
    return true;
}

void sdl3_unlock_texture(SdlTexture* texture) {
    if (texture) SDL_UnlockTexture(sdl_texture(texture));
}

// Clears to the current draw colour, which is whatever sdl3_set_draw_color or sdl3_render_dim last
// left.
void sdl3_render_clear(SdlRenderer* renderer) { SDL_RenderClear(sdl_renderer(renderer)); }

// Only the top-left width by height texels are drawn, so a texture may be larger than the picture
// it holds. The destination is fractional and stretches the picture to w by h.
void sdl3_render_texture(SdlRenderer* renderer, SdlTexture* texture, int width, int height, float x,
                         float y, float w, float h) {
    const SDL_Rect source{0, 0, width, height};
    const SDL_FRect dest{x, y, w, h};
    SDL_RenderCopyF(sdl_renderer(renderer), sdl_texture(texture), &source, &dest);
}

// Blends black over the target: alpha 0 changes nothing, 255 gives black, and 64 keeps about 75%
// of the brightness. The blend mode and black draw colour stay set on the renderer afterwards.
void sdl3_render_dim(SdlRenderer* renderer, uint8_t alpha) {
    SDL_SetRenderDrawBlendMode(sdl_renderer(renderer), SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl_renderer(renderer), 0, 0, 0, alpha);
    SDL_RenderFillRect(sdl_renderer(renderer), nullptr);
}

// The back buffer's contents are undefined after this, so each frame has to be drawn in full.
void sdl3_render_present(SdlRenderer* renderer) { SDL_RenderPresent(sdl_renderer(renderer)); }

// The reverse of the translation in sdl3_create_window, with minimised and maximised added. The
// hidden state is not reported.
uint64_t sdl3_window_flags(SdlWindow* window) {
    if (!window) return 0;
    const Uint32 f = SDL_GetWindowFlags(sdl_window(window));
    uint64_t out = 0;
    // SDL2's desktop fullscreen value contains this bit, so the test catches both kinds of
    // fullscreen.
    if (f & SDL_WINDOW_FULLSCREEN) out |= kSdlWindowFullscreen;
    if (f & SDL_WINDOW_OPENGL) out |= kSdlWindowOpenGl;
    if (f & SDL_WINDOW_BORDERLESS) out |= kSdlWindowBorderless;
    if (f & SDL_WINDOW_RESIZABLE) out |= kSdlWindowResizable;
    if (f & SDL_WINDOW_MINIMIZED) out |= kSdlWindowMinimized;
    if (f & SDL_WINDOW_MAXIMIZED) out |= kSdlWindowMaximized;
    return out;
}

void sdl3_set_window_fullscreen(SdlWindow* window, bool on) {
    if (window) SDL_SetWindowFullscreen(sdl_window(window), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void sdl3_set_window_bordered(SdlWindow* window, bool bordered) {
    if (window) SDL_SetWindowBordered(sdl_window(window), bordered ? SDL_TRUE : SDL_FALSE);
}

void sdl3_set_window_size(SdlWindow* window, int width, int height) {
    if (window) SDL_SetWindowSize(sdl_window(window), width, height);
}

void sdl3_set_window_position(SdlWindow* window, int x, int y) {
    if (window) SDL_SetWindowPosition(sdl_window(window), x, y);
}

// The centring constants are special coordinates that SDL recognises, so they can go through the
// ordinary position call.
void sdl3_center_window(SdlWindow* window) {
    sdl3_set_window_position(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// In window coordinates, which on a high-DPI display can be smaller than the pixel size.
void sdl3_window_size(SdlWindow* window, int* width, int* height) {
    *width = *height = 0;
    if (window) SDL_GetWindowSize(sdl_window(window), width, height);
}

// Returns 0 when the rate is unknown, so check before dividing by it. SDL2 stores whole numbers,
// so fractional rates are not seen here.
float sdl3_window_display_hz(SdlWindow* window) {
    if (!window) return 0;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(sdl_window(window));
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return static_cast<float>(mode.refresh_rate);
}

// The usable area leaves out space the desktop reserves, such as a taskbar. On failure bounds
// keeps its former value.
bool sdl3_window_usable_bounds(SdlWindow* window, SdlRect* bounds) {
    if (!window) return false;
    const int display = SDL_GetWindowDisplayIndex(sdl_window(window));
    SDL_Rect r;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0) return false;
    *bounds = SdlRect{r.x, r.y, r.w, r.h};
    return true;
}

// With a null window the four outputs are left as they were, so read them only after true.
bool sdl3_window_borders(SdlWindow* window, int* top, int* left, int* bottom, int* right) {
    return window && SDL_GetWindowBordersSize(sdl_window(window), top, left, bottom, right) == 0;
}

// In desktop coordinates, not relative to a window.
void sdl3_global_mouse(int* x, int* y) { SDL_GetGlobalMouseState(x, y); }

void sdl3_show_cursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

SdlPowerState sdl3_power_state() {
    switch (SDL_GetPowerInfo(nullptr, nullptr)) {
    case SDL_POWERSTATE_ON_BATTERY: return kSdlPowerOnBattery;
    case SDL_POWERSTATE_NO_BATTERY: return kSdlPowerNoBattery;
    case SDL_POWERSTATE_CHARGING: return kSdlPowerCharging;
    case SDL_POWERSTATE_CHARGED: return kSdlPowerCharged;
    default: return kSdlPowerUnknown;
    }
}

void sdl3_clear_audio_stream(SdlAudioStream* stream) {
    if (!stream) return;
    // The audio thread reads the same queue in device_callback; holding the device lock keeps the
    // callback out while the queue is emptied.
    SDL_LockAudioDevice(stream->device);
    SDL_AudioStreamClear(stream->queue);
    SDL_UnlockAudioDevice(stream->device);
}

// Adds src into dst, clamping at the 16-bit limits. Volume runs from 0 to 128: at 64, a source
// sample of 3000 adds 1500, so a destination of 1000 becomes 2500.
void sdl3_mix_audio_s16(uint8_t* dst, const uint8_t* src, int bytes, int volume) {
    SDL_MixAudioFormat(dst, src, AUDIO_S16LSB, static_cast<Uint32>(bytes), volume);
}

namespace {
// convert_event copies a whole SDL_Event into native, and sdl3_event_divide_pointer copies it back
// out; a smaller buffer would be overrun.
static_assert(sizeof(SDL_Event) <= sizeof(SdlEvent::native));

// Fields that an event type doesn't use keep their defaults, because the output is reset first.
// Read a field only after checking type.
void convert_event(const SDL_Event& e, SdlEvent* out) {
    *out = SdlEvent{};
    // The raw event is kept for code that needs SDL2's own form. Whoever changes a portable field
    // afterwards must change this copy too.
    std::memcpy(out->native, &e, sizeof e);
    switch (e.type) {
    case SDL_QUIT: out->type = kSdlEventQuit; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out->type = e.type == SDL_KEYDOWN ? kSdlEventKeyDown : kSdlEventKeyUp;
        out->key = static_cast<uint32_t>(e.key.keysym.sym);
        out->mod = e.key.keysym.mod;
        out->repeat = e.key.repeat != 0;
        out->scancode = static_cast<uint32_t>(e.key.keysym.scancode);
        out->window_id = e.key.windowID;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out->type = e.type == SDL_MOUSEBUTTONDOWN ? kSdlEventMouseButtonDown
                                                  : kSdlEventMouseButtonUp;
        out->window_id = e.button.windowID;
        out->button = e.button.button;
        out->clicks = e.button.clicks;
        out->x = static_cast<float>(e.button.x);
        out->y = static_cast<float>(e.button.y);
        break;
    case SDL_MOUSEMOTION:
        out->type = kSdlEventMouseMotion;
        out->x = static_cast<float>(e.motion.x);
        out->y = static_cast<float>(e.motion.y);
        out->rel_x = static_cast<float>(e.motion.xrel);
        out->rel_y = static_cast<float>(e.motion.yrel);
        out->window_id = e.motion.windowID;
        break;
    case SDL_TEXTINPUT:
        out->type = kSdlEventTextInput;
        // Bounded by the destination and NUL-terminated even if the text has to be cut.
        SDL_strlcpy(out->text, e.text.text, sizeof out->text);
        out->window_id = e.text.windowID;
        break;
    case SDL_MOUSEWHEEL:
        out->type = kSdlEventMouseWheel;
        // With natural scrolling SDL marks the direction as flipped; negating undoes it, so a
        // flipped -1.5 becomes 1.5 and the sign means the same on each system.
        out->wheel_y =
            e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
        out->wheel_x =
            e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseX : e.wheel.preciseX;
        out->x = static_cast<float>(e.wheel.mouseX);
        out->y = static_cast<float>(e.wheel.mouseY);
        out->window_id = e.wheel.windowID;
        break;
    case SDL_JOYAXISMOTION:
        out->type = kSdlEventJoystickAxis;
        out->which = e.jaxis.which;
        out->axis = e.jaxis.axis;
        out->value = e.jaxis.value;
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        out->type =
            e.type == SDL_JOYBUTTONDOWN ? kSdlEventJoystickButtonDown : kSdlEventJoystickButtonUp;
        out->which = e.jbutton.which;
        out->button = e.jbutton.button;
        break;
    case SDL_JOYDEVICEADDED:
        out->type = kSdlEventJoystickAdded;
        // On an added event this is a device index, fit for sdl3_open_joystick. On the removed
        // event and on axis and button events it is an instance id, so the two must not be
        // compared.
        out->which = e.jdevice.which;
        break;
    case SDL_JOYDEVICEREMOVED:
        out->type = kSdlEventJoystickRemoved;
        out->which = e.jdevice.which;
        break;
    case SDL_CONTROLLERAXISMOTION:
        out->type = kSdlEventGamepadAxis;
        out->which = e.caxis.which;
        out->axis = e.caxis.axis;
        out->value = e.caxis.value;
        // The same numbering as sdl3_get_gamepads, one above the SDL2 instance in which.
        out->pad_id = e.caxis.which + 1;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        out->type = e.type == SDL_CONTROLLERBUTTONDOWN ? kSdlEventGamepadButtonDown
                                                       : kSdlEventGamepadButtonUp;
        out->which = e.cbutton.which;
        out->button = e.cbutton.button;
        out->pad_id = e.cbutton.which + 1;
        break;
    case SDL_CONTROLLERDEVICEADDED:
        out->type = kSdlEventGamepadAdded;
        // A device index again, as for joysticks, so pad_id is not filled in. Convert it with
        // sdl3_joystick_instance_for_index to match later events.
        out->which = e.cdevice.which;
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        out->type = kSdlEventGamepadRemoved;
        out->which = e.cdevice.which;
        break;
    case SDL_WINDOWEVENT:
        // Only a close request gets its own type; moves, resizes and focus changes arrive as
        // kSdlEventOther, with their details in native.
        out->type = e.window.event == SDL_WINDOWEVENT_CLOSE ? kSdlEventWindowClose : kSdlEventOther;
        out->window_id = e.window.windowID;
        break;
    default: out->type = kSdlEventOther; break;
    }
}
} // namespace

// Doesn't wait: false means the queue is empty and out was not written. Polling also pumps the
// system's events, so call it on the thread that started video.
bool sdl3_poll_event(SdlEvent* out) {
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    convert_event(e, out);
    return true;
}

uint16_t sdl3_mod_state() { return static_cast<uint16_t>(SDL_GetModState()); }

namespace {
SDL_GameController* sdl_pad(SdlGamepad* p) { return reinterpret_cast<SDL_GameController*>(p); }
SDL_Joystick* sdl_joy(SdlJoystick* j) { return reinterpret_cast<SDL_Joystick*>(j); }
} // namespace

int sdl3_num_joysticks() { return SDL_NumJoysticks() > 0 ? SDL_NumJoysticks() : 0; }
bool sdl3_is_gamepad(int device_index) { return SDL_IsGameController(device_index) == SDL_TRUE; }
const char* sdl3_joystick_name_for_index(int device_index) {
    return SDL_JoystickNameForIndex(device_index);
}
// Returns SDL2's own instance number, without the 1 that sdl3_get_gamepads adds, or a negative
// number for a bad index.
int sdl3_joystick_instance_for_index(int device_index) {
    return SDL_JoystickGetDeviceInstanceID(device_index);
}
// SDL counts opens of the same device, so each successful open needs its own sdl3_close_gamepad.
SdlGamepad* sdl3_open_gamepad(int device_index) {
    return reinterpret_cast<SdlGamepad*>(SDL_GameControllerOpen(device_index));
}
void sdl3_close_gamepad(SdlGamepad* pad) {
    if (pad) SDL_GameControllerClose(sdl_pad(pad));
}
const char* sdl3_gamepad_name(SdlGamepad* pad) { return SDL_GameControllerName(sdl_pad(pad)); }
int sdl3_gamepad_instance(SdlGamepad* pad) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(sdl_pad(pad)));
}
int sdl3_gamepad_player_index(SdlGamepad* pad) {
    return SDL_GameControllerGetPlayerIndex(sdl_pad(pad));
}
// Like sdl3_gamepad_guid_for_id, but reads from an open pad, so no search by id is needed. A null
// pad gives an empty string.
void sdl3_gamepad_guid(SdlGamepad* pad, char* out, int capacity) {
    if (capacity <= 0) return;
    out[0] = '\0';
    SDL_Joystick* joystick = pad ? SDL_GameControllerGetJoystick(sdl_pad(pad)) : nullptr;
    if (joystick) SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick), out, capacity);
}
// Finds a pad that is already open and doesn't open one, so it adds no close for the caller to
// make. Takes the raw SDL2 instance, not the id plus one.
SdlGamepad* sdl3_gamepad_from_instance(int instance) {
    return reinterpret_cast<SdlGamepad*>(SDL_GameControllerFromInstanceID(instance));
}
// Only the three PlayStation types are told apart; other pads, and a failed query, give 0.
int sdl3_gamepad_type(SdlGamepad* pad) {
    switch (SDL_GameControllerGetType(sdl_pad(pad))) {
    case SDL_CONTROLLER_TYPE_PS3: return kSdlGamepadTypePs3;
    case SDL_CONTROLLER_TYPE_PS4: return kSdlGamepadTypePs4;
    case SDL_CONTROLLER_TYPE_PS5: return kSdlGamepadTypePs5;
    default: return 0;
    }
}
// The range check keeps invalid numbers out of the enum cast. The strings are those used in SDL
// mapping text, such as "leftshoulder".
const char* sdl3_gamepad_string_for_button(int button) {
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return nullptr;
    return SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
}
const char* sdl3_gamepad_string_for_axis(int axis) {
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return nullptr;
    return SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
}
SdlJoystick* sdl3_open_joystick(int device_index) {
    return reinterpret_cast<SdlJoystick*>(SDL_JoystickOpen(device_index));
}
void sdl3_close_joystick(SdlJoystick* joystick) {
    if (joystick) SDL_JoystickClose(sdl_joy(joystick));
}
const char* sdl3_joystick_name(SdlJoystick* joystick) {
    return SDL_JoystickName(sdl_joy(joystick));
}
int sdl3_joystick_instance(SdlJoystick* joystick) {
    return SDL_JoystickInstanceID(sdl_joy(joystick));
}
namespace {
// Returns the new device's index, or a negative number on failure. The device then shows up in the
// joystick list like a real one and must still be opened before its state can be set.
int attach_virtual(SDL_JoystickType type, const char* name, int axes, int buttons) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}
} // namespace
// The declared type is the only difference from the plain joystick below; it is what lets SDL
// treat the device as a game controller.
int sdl3_attach_virtual_gamepad(const char* name, int axes, int buttons) {
    return attach_virtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, name, axes, buttons);
}
int sdl3_attach_virtual_joystick(const char* name, int axes, int buttons) {
    return attach_virtual(SDL_JOYSTICK_TYPE_UNKNOWN, name, axes, buttons);
}
// Takes a device index, which may have moved since attaching if other devices came or went.
bool sdl3_detach_virtual_joystick(int device_index) {
    return SDL_JoystickDetachVirtual(device_index) == 0;
}
// The new state takes effect, and produces its event, at the next joystick update or event pump.
bool sdl3_virtual_set_button(SdlJoystick* joystick, int button, bool down) {
    return SDL_JoystickSetVirtualButton(sdl_joy(joystick), button, down ? 1 : 0) == 0;
}
// The value is narrowed to 16 bits, so keep it between -32768 and 32767.
bool sdl3_virtual_set_axis(SdlJoystick* joystick, int axis, int value) {
    return SDL_JoystickSetVirtualAxis(sdl_joy(joystick), axis, static_cast<Sint16>(value)) == 0;
}
// The joystick belongs to the pad: don't close it separately, and don't use it after the pad is
// closed.
SdlJoystick* sdl3_gamepad_joystick(SdlGamepad* pad) {
    return reinterpret_cast<SdlJoystick*>(SDL_GameControllerGetJoystick(sdl_pad(pad)));
}
// The string may be overwritten by the next call, so copy it if it has to last.
const char* sdl3_key_name(uint32_t key) {
    const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(key));
    return name ? name : "";
}

void sdl3_show_window(SdlWindow* window) {
    if (window) SDL_ShowWindow(sdl_window(window));
}

void sdl3_hide_window(SdlWindow* window) {
    if (window) SDL_HideWindow(sdl_window(window));
}

void sdl3_raise_window(SdlWindow* window) {
    if (window) SDL_RaiseWindow(sdl_window(window));
}

// Pixels are packed 32-bit ARGB values in rows without padding. The surface only borrows them and
// SDL copies the icon, so both the surface and the caller's array can go once this returns. The
// const_cast is there because SDL's parameter isn't const.
void sdl3_set_window_icon(SdlWindow* window, const uint32_t* pixels, int width, int height) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    if (window) SDL_SetWindowIcon(sdl_window(window), icon);
    SDL_FreeSurface(icon);
}

// Later drawing is given in this size and scaled to fit the output; 0 by 0 turns scaling off.
bool sdl3_set_render_logical_size(SdlRenderer* renderer, int width, int height) {
    return renderer && SDL_RenderSetLogicalSize(sdl_renderer(renderer), width, height) == 0;
}

void sdl3_set_render_blend(SdlRenderer* renderer) {
    SDL_SetRenderDrawBlendMode(sdl_renderer(renderer), SDL_BLENDMODE_BLEND);
}

void sdl3_set_draw_color(SdlRenderer* renderer, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SDL_SetRenderDrawColor(sdl_renderer(renderer), r, g, b, a);
}

void sdl3_fill_rect(SdlRenderer* renderer, float x, float y, float w, float h) {
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderFillRectF(sdl_renderer(renderer), &rect);
}

// For images uploaded once. Unlike streaming textures it blends by alpha and uses nearest scaling.
// Rows must be packed: a width of 64 means 256 bytes per row.
SdlTexture* sdl3_create_static_texture(SdlRenderer* renderer, const uint32_t* pixels, int width,
                                       int height) {
    SDL_Texture* texture = SDL_CreateTexture(sdl_renderer(renderer), SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, width, height);
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture, nullptr, pixels, width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    return reinterpret_cast<SdlTexture*>(texture);
}

// Replaces the whole texture, so pixels must hold all its rows; pitch is the byte distance between
// them.
bool sdl3_update_texture(SdlTexture* texture, const void* pixels, int pitch) {
    return texture && SDL_UpdateTexture(sdl_texture(texture), nullptr, pixels, pitch) == 0;
}

// Multiplies each colour channel when drawn: 255 leaves it alone and 128 about halves it. It stays
// in force until set again.
void sdl3_set_texture_color_mod(SdlTexture* texture, uint8_t r, uint8_t g, uint8_t b) {
    if (texture) SDL_SetTextureColorMod(sdl_texture(texture), r, g, b);
}

// The source is cut to whole texels, so sx 3.9 reads from column 3, while the destination keeps
// its fractions.
void sdl3_render_texture_part(SdlRenderer* renderer, SdlTexture* texture, float sx, float sy,
                              float sw, float sh, float x, float y, float w, float h) {
    const SDL_Rect source{static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(sw),
                          static_cast<int>(sh)};
    const SDL_FRect dest{x, y, w, h};
    SDL_RenderCopyF(sdl_renderer(renderer), sdl_texture(texture), &source, &dest);
}

// Call after drawing and before sdl3_render_present, since presenting invalidates the back buffer.
// The array must hold width * height values.
bool sdl3_read_pixels(SdlRenderer* renderer, uint32_t* pixels, int width, int height) {
    if (!renderer) return false;
    // SDL2 reads within the logical viewport; the whole output is wanted.
    SDL_Renderer* r = sdl_renderer(renderer);
    // The logical size is saved, switched off for the read and restored afterwards. With it on,
    // the rectangle would be measured from the scaled picture's viewport and miss any borders
    // around it.
    int logical_w = 0, logical_h = 0;
    SDL_RenderGetLogicalSize(r, &logical_w, &logical_h);
    SDL_RenderSetLogicalSize(r, 0, 0);
    SDL_RenderSetViewport(r, nullptr);
    const SDL_Rect rect{0, 0, width, height};
    const bool ok =
        SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_ARGB8888, pixels, width * 4) == 0;
    // Zero means none was in use, so there is nothing to restore.
    if (logical_w > 0) SDL_RenderSetLogicalSize(r, logical_w, logical_h);
    return ok;
}

// The top byte of each pixel is ignored, as the source format has no alpha.
bool sdl3_save_bmp(const char* path, const uint32_t* pixels, int width, int height) {
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_RGB888);
    if (!source) return false;
    // Converting to 24 bits gives a file with no fourth channel for a viewer to take as
    // transparency. The source surface is no longer needed after this.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_BGR24, 0);
    SDL_FreeSurface(source);
    if (!rgb) return false;
    const bool ok = SDL_SaveBMP(rgb, path) == 0;
    SDL_FreeSurface(rgb);
    return ok;
}

// Draws into memory without a window; fetch the result with sdl3_read_pixels.
SdlRenderer* sdl3_create_offscreen_renderer(int width, int height) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    // The surface lives as long as the program: the renderer draws into it.
    return reinterpret_cast<SdlRenderer*>(SDL_CreateSoftwareRenderer(surface));
}

bool sdl3_open_url(const char* url) { return url && SDL_OpenURL(url) == 0; }

// Returns the same static buffer each time, so don't free it. If SDL can't tell the path, the
// buffer keeps its earlier contents, which are empty at the start. Paths are cut at 1023 bytes.
const char* sdl3_base_path() {
    static char path[1024];
    if (char* base = SDL_GetBasePath()) {
        SDL_strlcpy(path, base, sizeof path);
        SDL_free(base);
    }
    return path;
}

// Text input in SDL2 is one switch for the whole program, so the window is not used.
void sdl3_start_text_input(SdlWindow*) { SDL_StartTextInput(); }
void sdl3_stop_text_input(SdlWindow*) { SDL_StopTextInput(); }
// Gathers system input and refreshes the keyboard state without taking events off the queue.
void sdl3_pump_events() { SDL_PumpEvents(); }
// Throws away what is queued at this moment, including quit and window events.
void sdl3_flush_events() { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

// With no callback set, SDL plays from its own queue, which sdl3_queue_audio fills. It starts at
// once and is silent while that queue is empty. Returns 0 on failure; the id also works with the
// pause and resume functions.
uint32_t sdl3_open_queued_audio_f32(int frequency, int channels) {
    SDL_AudioSpec want{}, have{};
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 512;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device) SDL_PauseAudioDevice(device, 0);
    return device;
}

bool sdl3_queue_audio(uint32_t device, const void* data, int bytes) {
    return device && SDL_QueueAudio(device, data, static_cast<Uint32>(bytes)) == 0;
}

// --- the launcher window: scale, bounds, GL buffers, waiting and synthesised events ---

float sdl3_window_display_scale(SdlWindow* window) {
    if (!window) return 1.0f;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(sdl_window(window), &w, &h);
    sdl3_window_size_in_pixels(window, &pw, &ph);
    // Where the system scales windows itself, the pixel width differs from the window width: 2560
    // pixels for a width of 1280 gives 2.0.
    if (w > 0 && pw > 0 && pw != w) return static_cast<float>(pw) / static_cast<float>(w);
    float dpi = 0;
    const int display = SDL_GetWindowDisplayIndex(sdl_window(window));
    // Equal sizes don't prove a scale of 1, so the display's DPI is tried next against the usual
    // base of 96: 144 gives 1.5.
    if (display >= 0 && SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) == 0 && dpi > 0)
        return dpi / 96.0f;
    return 1.0f;
}

bool sdl3_primary_usable_bounds(SdlRect* bounds) {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
    *bounds = SdlRect{r.x, r.y, r.w, r.h};
    return true;
}

// Call before creating the window, because its pixel format is chosen then.
void sdl3_gl_request_buffers(bool double_buffer, int depth_bits) {
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, double_buffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
}

// Matches window_id in events. Zero stands for no window, and the push functions use it for a null
// one.
uint32_t sdl3_window_id(SdlWindow* window) {
    return window ? SDL_GetWindowID(sdl_window(window)) : 0;
}

void sdl3_maximize_window(SdlWindow* window) {
    if (window) SDL_MaximizeWindow(sdl_window(window));
}

// Parts 2, 4 and 6 give 2004006, so versions can be compared as plain numbers.
int sdl3_version() {
    SDL_version v;
    SDL_GetVersion(&v);
    return v.major * 1000000 + v.minor * 1000 + v.patch;
}

const char* sdl3_revision() { return SDL_GetRevision(); }

// Blocks for up to the given time, and false means a timeout or an error. Out is written only on
// true.
bool sdl3_wait_event_timeout(SdlEvent* out, int milliseconds) {
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, milliseconds)) return false;
    convert_event(e, out);
    return true;
}

// Rescales pointer coordinates, for instance from pixels to scaled units, in both the portable
// fields and the raw event so that readers of either agree. Call it once per event, since a second
// call divides again. A ratio of zero or less changes nothing.
void sdl3_event_divide_pointer(SdlEvent* event, float ratio) {
    if (!event || ratio <= 0) return;
    SDL_Event e;
    std::memcpy(&e, event->native, sizeof e);
    // The raw fields are integers and lose the fraction: at ratio 2, x 301 becomes 150 there but
    // 150.5 in the portable field, and a movement of 1 becomes 0 against 0.5.
    const auto divide = [ratio](Sint32 v) { return static_cast<Sint32>(static_cast<float>(v) / ratio); };
    switch (event->type) {
    case kSdlEventMouseMotion:
        e.motion.x = divide(e.motion.x);
        e.motion.y = divide(e.motion.y);
        e.motion.xrel = divide(e.motion.xrel);
        e.motion.yrel = divide(e.motion.yrel);
        event->rel_x /= ratio;
        event->rel_y /= ratio;
        break;
    case kSdlEventMouseButtonDown:
    case kSdlEventMouseButtonUp:
        e.button.x = divide(e.button.x);
        e.button.y = divide(e.button.y);
        break;
    // Only the pointer position is rescaled; the scroll amounts are not distances on screen.
    case kSdlEventMouseWheel:
        e.wheel.mouseX = divide(e.wheel.mouseX);
        e.wheel.mouseY = divide(e.wheel.mouseY);
        break;
    // Returning here skips the shared division below, which would otherwise alter events that have
    // no pointer position.
    default: return;
    }
    event->x /= ratio;
    event->y /= ratio;
    std::memcpy(event->native, &e, sizeof e);
}

bool sdl3_push_key(SdlWindow* window, uint32_t key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = sdl3_window_id(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = static_cast<SDL_Keycode>(key);
    // The scancode is looked up through the current layout, so handlers that read either field see
    // the key. Modifiers stay zero, and the state from sdl3_keyboard_state is not changed.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(key));
    // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative number on
    // error; only the first counts as success.
    return SDL_PushEvent(&e) == 1;
}

bool sdl3_push_text(SdlWindow* window, const char* text) {
    // Text that is too long is refused whole, since cutting it could split a UTF-8 character. The
    // static assert ties the limit to SDL's buffer, leaving one byte for the NUL.
    if (!text || std::strlen(text) > static_cast<size_t>(kSdlTextEventBytes)) return false;
    static_assert(sizeof(SDL_TextInputEvent::text) == kSdlTextEventBytes + 1);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = sdl3_window_id(window);
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    return SDL_PushEvent(&e) == 1;
}

// Moves the real cursor, unlike sdl3_push_mouse_motion, which only queues an event. Fractions are
// dropped.
void sdl3_warp_mouse(SdlWindow* window, float x, float y) {
    if (window) SDL_WarpMouseInWindow(sdl_window(window), static_cast<int>(x), static_cast<int>(y));
}

// Relative movement is left at zero, so handlers that use rel_x and rel_y see no motion.
bool sdl3_push_mouse_motion(SdlWindow* window, float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = sdl3_window_id(window);
    e.motion.x = static_cast<Sint32>(x);
    e.motion.y = static_cast<Sint32>(y);
    return SDL_PushEvent(&e) == 1;
}

// Position fractions are dropped. Clicks is passed on as given: 2 marks a double click.
bool sdl3_push_mouse_button(SdlWindow* window, float x, float y, int button, bool down,
                            int clicks) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = sdl3_window_id(window);
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = static_cast<Uint8>(clicks);
    e.button.x = static_cast<Sint32>(x);
    e.button.y = static_cast<Sint32>(y);
    return SDL_PushEvent(&e) == 1;
}

// Takes the SDL2 instance number; convert_event later derives pad_id by adding one.
bool sdl3_push_gamepad_button(int instance, int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = instance;
    e.cbutton.button = static_cast<Uint8>(button);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return SDL_PushEvent(&e) == 1;
}

// The value is narrowed to 16 bits, as for a virtual axis.
bool sdl3_push_gamepad_axis(int instance, int axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = instance;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return SDL_PushEvent(&e) == 1;
}

// Here the bytes lie in memory as red, green, blue, alpha on any machine, unlike the packed ARGB
// values that sdl3_set_window_icon takes.
void sdl3_set_window_icon_rgba(SdlWindow* window, const uint8_t* rgba, int width, int height) {
    if (!window || !rgba || width <= 0 || height <= 0) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(sdl_window(window), surface);
    SDL_FreeSurface(surface);
}

// --- gamepads: mappings, state and gyro sensors ---

void sdl3_gamepad_mapping(SdlGamepad* pad, char* out, int capacity) {
    if (!out || capacity <= 0) return;
    // Emptied before anything can fail, so a null pad or a pad without a mapping gives an empty
    // string.
    out[0] = 0;
    if (!pad) return;
    // SDL allocates this string for the caller, so it is copied, cut to capacity if need be, and
    // freed here.
    if (char* mapping = SDL_GameControllerMapping(sdl_pad(pad))) {
        SDL_strlcpy(out, mapping, static_cast<size_t>(capacity));
        SDL_free(mapping);
    }
}

// Shows the state at the last event pump or update, so it doesn't change while events go unread.
bool sdl3_gamepad_button_down(SdlGamepad* pad, int button) {
    return pad && SDL_GameControllerGetButton(sdl_pad(pad),
                                              static_cast<SDL_GameControllerButton>(button)) != 0;
}

// Sticks run from -32768 to 32767 and triggers from 0 to 32767. A null pad reads as 0, the same as
// a centred stick.
int sdl3_gamepad_axis_value(SdlGamepad* pad, int axis) {
    return pad ? SDL_GameControllerGetAxis(sdl_pad(pad), static_cast<SDL_GameControllerAxis>(axis))
               : 0;
}

bool sdl3_gamepad_has_gyro(SdlGamepad* pad) {
    return pad && SDL_GameControllerHasSensor(sdl_pad(pad), SDL_SENSOR_GYRO) == SDL_TRUE;
}

// The sensor is off until enabled here; do that before reading sdl3_gamepad_gyro.
bool sdl3_gamepad_set_gyro(SdlGamepad* pad, bool on) {
    return pad && SDL_GameControllerSetSensorEnabled(sdl_pad(pad), SDL_SENSOR_GYRO,
                                                     on ? SDL_TRUE : SDL_FALSE) == 0;
}

// The array must have room for three floats, which are rotation speeds in radians per second.
bool sdl3_gamepad_gyro(SdlGamepad* pad, float* xyz) {
    return pad && xyz && SDL_GameControllerGetSensorData(sdl_pad(pad), SDL_SENSOR_GYRO, xyz, 3) == 0;
}

// --- the launcher's own pad slots ---

SdlGamepad* sdl3_open_gamepad_id(int id) {
    // The id is resolved to the current device index just before opening; null means the pad has
    // gone or could not be opened.
    const int index = gamepad_index_of(id);
    return index >= 0 ? sdl3_open_gamepad(index) : nullptr;
}

// --- the launcher's display sync: window position and keyboard focus ---

void sdl3_window_position(SdlWindow* window, int* x, int* y) {
    *x = *y = 0;
    if (window) SDL_GetWindowPosition(sdl_window(window), x, y);
}

bool sdl3_window_has_keyboard_focus(SdlWindow* window) {
    // The null check matters: SDL returns null when none of the program's windows has focus, and a
    // null window would then compare equal.
    return window && SDL_GetKeyboardFocus() == sdl_window(window);
}

// --- the in-game launcher ---

void sdl3_flush_quit_events() { SDL_FlushEvent(SDL_QUIT); }
