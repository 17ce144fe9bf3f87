#include "platform/sdl3_compat.h"

#include <SDL.h>

static_assert(SDL_NUM_SCANCODES == kSdlScancodeCount);

uint32_t sdl3_scancode_from_name(const char* name) {
    if (!name || !*name) return 0;
    return static_cast<uint32_t>(SDL_GetScancodeFromName(name));
}

const char* sdl3_scancode_name(uint32_t scancode) {
    if (scancode >= kSdlScancodeCount) return "";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    return name ? name : "";
}

const uint8_t* sdl3_keyboard_state() { return SDL_GetKeyboardState(nullptr); }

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
    if (!out->video_driver) out->video_driver = "(none)";
    if (!out->audio_driver) out->audio_driver = "(none)";
}

namespace {
static_assert(kSdlKmodLShift == KMOD_LSHIFT && kSdlKmodRShift == KMOD_RSHIFT &&
              kSdlKmodLCtrl == KMOD_LCTRL && kSdlKmodRCtrl == KMOD_RCTRL &&
              kSdlKmodLAlt == KMOD_LALT && kSdlKmodRAlt == KMOD_RALT);
static_assert(kSdlKeyScancodeMask == SDLK_SCANCODE_MASK);

SDL_Window* sdl_window(SdlWindow* window) { return reinterpret_cast<SDL_Window*>(window); }
} // namespace

bool sdl3_set_hint(const char* name, const char* value) {
    return SDL_SetHint(name, value) == SDL_TRUE;
}

void sdl3_set_main_ready() { SDL_SetMainReady(); }

bool sdl3_init(uint32_t flags) {
    Uint32 sdl2 = 0;
    if (flags & kSdlInitAudio) sdl2 |= SDL_INIT_AUDIO;
    if (flags & kSdlInitVideo) sdl2 |= SDL_INIT_VIDEO;
    if (flags & kSdlInitGamepad) sdl2 |= SDL_INIT_GAMECONTROLLER;
    return SDL_Init(sdl2) == 0;
}

void sdl3_quit() { SDL_Quit(); }

const char* sdl3_error() {
    const char* error = SDL_GetError();
    return error ? error : "";
}

int sdl3_render_driver_count() {
    const int count = SDL_GetNumRenderDrivers();
    return count > 0 ? count : 0;
}

const char* sdl3_render_driver_name(int index) {
    SDL_RendererInfo info;
    if (index < 0 || SDL_GetRenderDriverInfo(index, &info) != 0) return nullptr;
    return info.name;
}

void sdl3_gl_request_core_profile(int major, int minor) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
}

SdlWindow* sdl3_create_window(const char* title, int width, int height, uint64_t flags) {
    // SDL3's fullscreen flag is the desktop kind; a mode change is asked for separately.
    Uint32 sdl2 = SDL_WINDOW_ALLOW_HIGHDPI;
    if (flags & kSdlWindowFullscreen) sdl2 |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (flags & kSdlWindowOpenGl) sdl2 |= SDL_WINDOW_OPENGL;
    if (flags & kSdlWindowBorderless) sdl2 |= SDL_WINDOW_BORDERLESS;
    if (flags & kSdlWindowResizable) sdl2 |= SDL_WINDOW_RESIZABLE;
    return reinterpret_cast<SdlWindow*>(SDL_CreateWindow(
        title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, sdl2));
}

void sdl3_destroy_window(SdlWindow* window) {
    if (window) SDL_DestroyWindow(sdl_window(window));
}

void sdl3_window_size_in_pixels(SdlWindow* window, int* width, int* height) {
    *width = *height = 0;
    if (!window) return;
    if (SDL_GetWindowFlags(sdl_window(window)) & SDL_WINDOW_OPENGL)
        SDL_GL_GetDrawableSize(sdl_window(window), width, height);
    else
        SDL_GetWindowSizeInPixels(sdl_window(window), width, height);
}

namespace {
SdlHitTestFn g_hit_test = nullptr;

static_assert(kSdlHitResizeLeft == static_cast<int>(SDL_HITTEST_RESIZE_LEFT));

SDL_HitTestResult hit_test_trampoline(SDL_Window* window, const SDL_Point* point, void*) {
    // The two enums list the same areas in the same order.
    return static_cast<SDL_HitTestResult>(
        g_hit_test(reinterpret_cast<SdlWindow*>(window), point->x, point->y));
}
} // namespace

bool sdl3_set_window_hit_test(SdlWindow* window, SdlHitTestFn callback) {
    if (!window) return false;
    g_hit_test = callback;
    return SDL_SetWindowHitTest(sdl_window(window), callback ? hit_test_trampoline : nullptr,
                                nullptr) == 0;
}

bool sdl3_show_error_box(const char* title, const char* message, SdlWindow* parent) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, sdl_window(parent)) == 0;
}

int sdl3_audio_playback_device_count() {
    const int count = SDL_GetNumAudioDevices(0);
    return count > 0 ? count : 0;
}

const char* sdl3_audio_playback_device_name(int index) {
    return index >= 0 ? SDL_GetAudioDeviceName(index, 0) : nullptr;
}

// SDL3's stream model on SDL2's pull callback: the device callback asks the host's callback
// for what the queue lacks, then drains the queue into the device's buffer.
struct SdlAudioStream {
    SDL_AudioDeviceID device;
    SDL_AudioStream* queue;
    SdlAudioStreamCallback callback;
    void* user;
    int frequency;
};

namespace {
void device_callback(void* user, Uint8* buffer, int length) {
    auto* stream = static_cast<SdlAudioStream*>(user);
    const int queued = SDL_AudioStreamAvailable(stream->queue);
    if (stream->callback && queued < length)
        stream->callback(stream->user, stream, length - queued, length);
    const int got = SDL_AudioStreamGet(stream->queue, buffer, length);
    const int filled = got > 0 ? got : 0;
    if (filled < length) SDL_memset(buffer + filled, 0, static_cast<size_t>(length - filled));
}
} // namespace

SdlAudioStream* sdl3_open_audio_device_stream(int frequency, int channels,
                                              SdlAudioStreamCallback callback, void* user) {
    auto* stream = new SdlAudioStream{0, nullptr, callback, user, frequency};
    const Uint8 count = static_cast<Uint8>(channels);
    stream->queue =
        SDL_NewAudioStream(AUDIO_S16SYS, count, frequency, AUDIO_S16SYS, count, frequency);
    SDL_AudioSpec want{}, have{};
    want.freq = frequency;
    want.format = AUDIO_S16SYS;
    want.channels = count;
    want.samples = 1024;
    want.callback = device_callback;
    want.userdata = stream;
    if (stream->queue) stream->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (stream->device == 0) {
        if (stream->queue) SDL_FreeAudioStream(stream->queue);
        delete stream;
        return nullptr;
    }
    return stream;
}

bool sdl3_put_audio_stream_data(SdlAudioStream* stream, const void* data, int bytes) {
    return stream && SDL_AudioStreamPut(stream->queue, data, bytes) == 0;
}

uint32_t sdl3_audio_stream_device(SdlAudioStream* stream) { return stream ? stream->device : 0; }

int sdl3_audio_stream_frequency(SdlAudioStream* stream) { return stream ? stream->frequency : 0; }

void sdl3_pause_audio_device(uint32_t device) {
    if (device) SDL_PauseAudioDevice(device, 1);
}

void sdl3_resume_audio_device(uint32_t device) {
    if (device) SDL_PauseAudioDevice(device, 0);
}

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
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_IsGameController(index) && SDL_JoystickGetDeviceInstanceID(index) + 1 == id)
            return index;
    }
    return -1;
}
} // namespace

int sdl3_get_gamepads(int* ids, int capacity) {
    const int count = SDL_NumJoysticks();
    int found = 0;
    for (int index = 0; index < count && found < capacity; ++index) {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        if (SDL_IsGameController(index) && instance >= 0) ids[found++] = instance + 1;
    }
    return found;
}

const char* sdl3_gamepad_name_for_id(int id) {
    const int index = gamepad_index_of(id);
    return index >= 0 ? SDL_GameControllerNameForIndex(index) : nullptr;
}

void sdl3_gamepad_guid_for_id(int id, char* out, int capacity) {
    if (capacity <= 0) return;
    out[0] = '\0';
    const int index = gamepad_index_of(id);
    if (index >= 0) SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), out, capacity);
}

int sdl3_attach_virtual_gamepad(const char* name, int axes, int buttons) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

bool sdl3_detach_virtual_joystick(int device_index) {
    return SDL_JoystickDetachVirtual(device_index) == 0;
}
