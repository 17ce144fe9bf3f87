#include "platform/sdl3_compat.h"

#include <gtest/gtest.h>

#include <string>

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
