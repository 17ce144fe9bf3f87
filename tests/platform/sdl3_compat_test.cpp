/*
 * Exercises the SDL3 wrapper from plain table lookups up to a live device. The key name and
 * keyboard state tests run without initialising SDL themselves; the last test initialises video
 * and audio, opens a window and then a stream, and shuts SDL down again. That test shares a
 * counter record with its audio callback, so the stream has to be gone before the record leaves
 * scope.
 */
#include "platform/sdl3_compat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// The key names keybinds.ini is written with, and their scancodes, are SDL3's.
TEST(Sdl3Compat, KeyNamesRoundTrip) {
    struct Case {
        const char* name;
        uint32_t scancode;
    };
    const Case cases[] = {
        {"A", 4},           {"X", 27},           {"Z", 29},           {"1", 30},
        {"0", 39},          {"Return", 40},      {"Escape", 41},      {"Backspace", 42},
        {"Tab", 43},        {"Space", 44},       {"F1", 58},          {"F12", 69},
        {"Right", 79},      {"Left", 80},        {"Down", 81},        {"Up", 82},
        {"Left Ctrl", 224}, {"Left Shift", 225}, {"Right Ctrl", 228}, {"Right Shift", 229}};
    for (const Case& c : cases) {
        EXPECT_EQ(sdl3_scancode_from_name(c.name), c.scancode) << c.name;
        EXPECT_EQ(std::string(sdl3_scancode_name(c.scancode)), c.name);
    }
    EXPECT_EQ(sdl3_scancode_from_name("right shift"), 229u) << "names match in any case";
    // Scancode 0 doubles as "no key": empty, null and unmatched names all map to it, and its own
    // name is an empty string, not null. The count is one past the last valid scancode and is
    // answered the same way.
    EXPECT_EQ(sdl3_scancode_from_name(""), 0u);
    EXPECT_EQ(sdl3_scancode_from_name(nullptr), 0u);
    EXPECT_EQ(sdl3_scancode_from_name("None"), 0u);
    EXPECT_STREQ(sdl3_scancode_name(0), "");
    EXPECT_STREQ(sdl3_scancode_name(kSdlScancodeCount), "");
}

TEST(Sdl3Compat, KeyboardStateBeforeAnyInput) {
    const uint8_t* state = sdl3_keyboard_state();
    ASSERT_NE(state, nullptr);
    for (uint32_t key = 0; key < kSdlScancodeCount; ++key)
        EXPECT_EQ(state[key], 0) << key;
}

TEST(Sdl3Compat, KeycodesOfKeyNames) {
    EXPECT_EQ(sdl3_key_from_name("r"), uint32_t('r'));
    EXPECT_EQ(sdl3_key_from_name("="), uint32_t('='));
    EXPECT_EQ(sdl3_key_from_name("Return"), uint32_t('\r'));
    EXPECT_EQ(sdl3_key_from_name("Tab"), uint32_t('\t'));
    // A key that types no character gets its scancode with the mask bit set, so F1 is the mask
    // plus 58, the scancode in the table above.
    EXPECT_EQ(sdl3_key_from_name("F1"), kSdlKeyScancodeMask | 58);
    EXPECT_EQ(sdl3_key_from_name("Keypad +"), kSdlKeyScancodeMask | 87);
    EXPECT_EQ(sdl3_key_from_name("Right Shift"), kSdlKeyScancodeMask | 229);
    EXPECT_EQ(sdl3_key_from_name("Nokey"), 0u);
    EXPECT_EQ(sdl3_key_from_name(""), 0u);
    EXPECT_EQ(sdl3_key_from_name(nullptr), 0u);
}

// The dummy drivers: a window of the asked size, and an audio stream whose callback is
// asked for data once the device runs.
TEST(Sdl3Compat, WindowAndAudioStreamOnTheDummyDrivers) {
    // SDL picks its drivers during initialisation, so these must be set first; the final 1
    // replaces any value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(sdl3_set_hint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "0"));
    ASSERT_TRUE(sdl3_init(kSdlInitVideo | kSdlInitAudio)) << sdl3_error();
    EXPECT_GT(sdl3_render_driver_count(), 0);
    EXPECT_EQ(sdl3_render_driver_name(-1), nullptr);
    EXPECT_EQ(sdl3_render_driver_name(sdl3_render_driver_count()), nullptr);

    SdlWindow* window = sdl3_create_window("test", 320, 240, kSdlWindowResizable);
    ASSERT_NE(window, nullptr) << sdl3_error();
    int w = 0, h = 0;
    sdl3_window_size_in_pixels(window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    sdl3_destroy_window(window);
    // The sizes still hold 320 and 240 here, so a zero proves that a null window writes the
    // outputs.
    sdl3_window_size_in_pixels(nullptr, &w, &h);
    EXPECT_EQ(w, 0);

    struct Seen {
        // Atomic because SDL may run the callback on its audio thread while this thread polls.
        std::atomic<int> calls{0};
        std::atomic<int> additional{0};
    } seen;
    auto callback = [](void* user, SdlAudioStream* stream, int additional, int) {
        auto* s = static_cast<Seen*>(user);
        s->additional = additional;
        // The request is in bytes and a sample takes two, so 4096 bytes need 2048 samples of
        // silence.
        std::vector<int16_t> block(static_cast<size_t>(additional) / 2, 0);
        sdl3_put_audio_stream_data(stream, block.data(), additional);
        // Counted last: once the polling loop sees a call, the requested size is already stored.
        ++s->calls;
    };
    SdlAudioStream* stream = sdl3_open_audio_device_stream(48000, 2, callback, &seen);
    ASSERT_NE(stream, nullptr) << sdl3_error();
    EXPECT_NE(sdl3_audio_stream_device(stream), 0u);
    EXPECT_EQ(sdl3_audio_stream_frequency(stream), 48000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(seen.calls.load(), 0) << "opened paused";
    sdl3_resume_audio_device(sdl3_audio_stream_device(stream));
    // Waits at most 200 x 10 ms, two seconds, and leaves at the first call.
    for (int i = 0; i < 200 && seen.calls.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(seen.calls.load(), 0);
    EXPECT_GT(seen.additional.load(), 0);
    sdl3_pause_audio_device(sdl3_audio_stream_device(stream));
    sdl3_destroy_audio_stream(stream);
    sdl3_quit();
}
