/*
 * Feeds hand-made input events to the launcher's binding captures and checks what is consumed,
 * what is stored and when a capture ends. The option capture is one global record with an owner, a
 * slot and a result text, so its tests reset it around their work. The model capture lives in
 * flags of a LumoModel: a test begins it, passes events through CaptureModel::offer and reads the
 * binding texts or settings. A true return means the event was swallowed, which is not the same as
 * bound. Where held buttons matter, the VirtualPad is changed before the event is offered.
 */
#include "launcher/pages/lumo_capture_filters.h"

#include "launcher/binds_fixture.h"
#include "launcher/lumo_bind_paths.h"
#include "launcher/lumo_binds.h"
#include "launcher/lumo_default_keybinds.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_pads.h"
#include "platform/sdl3_compat.h"
#include "support/temp_dir.h"
#include "tests/launcher/pages/virtual_pad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {
// Keycodes name the character and scancodes the physical key; the captures are given both. A key's
// stored text comes from the scancode, as scancode 4 gives "key:4" below.
constexpr uint32_t kKeyBackspace = 8, kKeyEscape = 27;
constexpr uint32_t kScancodeA = 4, kScancodeK = 14, kScancodeBackspace = 42;
constexpr int kPadA = 0, kPadSelect = 4, kPadDpadUp = 11, kPadDpadDown = 12;
constexpr int kAxisLeftX = 0;

// The event is zeroed first, so fields that a test does not set, such as the pad id, read as 0.
SdlEvent key(SdlEventType type, uint32_t keycode, uint32_t scancode, bool repeat = false,
             uint16_t mod = 0) {
    SdlEvent e{};
    e.type = type;
    e.key = keycode;
    e.scancode = scancode;
    e.repeat = repeat;
    e.mod = mod;
    return e;
}
SdlEvent key_down(uint32_t keycode, uint32_t scancode, bool repeat = false, uint16_t mod = 0) {
    return key(kSdlEventKeyDown, keycode, scancode, repeat, mod);
}
SdlEvent mouse(SdlEventType type, int button) {
    SdlEvent e{};
    e.type = type;
    e.button = button;
    return e;
}
SdlEvent wheel(float amount) {
    SdlEvent e{};
    e.type = kSdlEventMouseWheel;
    e.wheel_y = amount;
    return e;
}
SdlEvent pad_button(int pad_id, int button, bool down = true) {
    SdlEvent e{};
    e.type = down ? kSdlEventGamepadButtonDown : kSdlEventGamepadButtonUp;
    e.pad_id = pad_id;
    // The pad id is one above the SDL instance number, which leaves 0 free to mean that no pad is
    // known. Pad 1 is therefore instance 0.
    e.which = pad_id - 1;
    e.button = button;
    return e;
}
SdlEvent pad_axis(int pad_id, int axis, int value) {
    SdlEvent e{};
    e.type = kSdlEventGamepadAxis;
    e.pad_id = pad_id;
    e.which = pad_id - 1;
    e.axis = axis;
    e.value = value;
    return e;
}

// The fixed buffer is ample for the names and chords tested here; copying into a string lets the
// tests compare contents instead of pointers.
std::string binding_text(int32_t code) {
    char text[96];
    lumo_binding_text(code, text, sizeof text);
    return text;
}

// A console's model with its binding files (keybinds.ini and config.ini) in a scratch folder.
struct CaptureModel {
    // Declared before the model, so the folder is created first and removed last; the binding
    // files keep their place for as long as the model exists.
    TempDir dir;
    std::unique_ptr<LumoModel> model;
    explicit CaptureModel(const char* system, const std::function<void(LumoHostDesc&)>& tweak = {})
        : model(binds_model(system, 2, tweak)) {
        const std::string config = dir.file("config.ini"), keys = dir.file("keybinds.ini");
        if (std::strcmp(model->profile->id, "snes") == 0) {
            // The default layout would read the program folder's keybinds.ini.
            lumo_binds_remember_config_path(config.c_str());
            // Both remembered paths must be set before the init and the refresh, because those
            // calls receive no path for keybinds.ini themselves.
            lumo_binds_remember_bindings_path(keys.c_str());
            binds_default_init(config.c_str());
            lumo_binds_refresh_all(model.get());
        } else {
            lumo_binds_init(model.get(), config.c_str(), keys.c_str());
        }
        // The hotkey and camera-key texts are filled here, so that a test can read a row's text
        // before it has captured anything.
        lumo_binds_refresh_hotkeys(model.get());
        lumo_binds_nes_refresh_keys(model.get());
    }
    LumoModel* operator->() { return model.get(); }
    LumoModel* get() { return model.get(); }
    // True means the capture consumed the event. Whether something was bound has to be read from
    // the model afterwards.
    bool offer(const SdlEvent& e) { return lumo_capture_pad_binding(model.get(), &e); }
};

// The SNES with the host's own action table: captures land in the settings arrays.
void assist_actions(LumoHostDesc& d) {
    d.has_assist_actions = 1;
    // Two actions, so the assist indexes used below are 0 and 1.
    d.assist_count = 2;
}

TEST(LumoOptionCapture, FilterTakesKeysButtonsAndAllowedWheelTurns) {
    // The columns keep three outcomes apart: consumed, result written, and still armed. A refused
    // key or button is swallowed with an empty result, so it cannot act elsewhere, while a key
    // repeat, mouse motion and pad events are passed on untouched. Scancodes 0 and 512 give no
    // text.
    const struct {
        const char* name;
        bool armed, wheel_allowed;
        SdlEvent event;
        bool consumed;
        const char* result;
        bool still_armed;
    } cases[] = {
        {"idle", false, true, key_down('a', kScancodeA), false, "", false},
        {"key", true, false, key_down('a', kScancodeA), true, "key:4", true},
        {"key repeat", true, false, key_down('a', kScancodeA, true), false, "", true},
        {"no scancode", true, false, key_down('a', 0), true, "", true},
        {"scancode 512", true, false, key_down('a', 512), true, "", true},
        {"escape", true, false, key_down(kKeyEscape, 41), true, "", false},
        {"key up", true, false, key(kSdlEventKeyUp, 'a', kScancodeA), true, "", true},
        {"mouse 5", true, false, mouse(kSdlEventMouseButtonDown, 5), true, "mouse:5", true},
        {"mouse 6", true, false, mouse(kSdlEventMouseButtonDown, 6), true, "", true},
        {"mouse up", true, false, mouse(kSdlEventMouseButtonUp, 1), true, "", true},
        {"wheel not allowed", true, false, wheel(1.0f), true, "", true},
        {"wheel up", true, true, wheel(1.0f), true, "wheel:up", true},
        {"wheel down", true, true, wheel(-0.5f), true, "wheel:down", true},
        {"wheel still", true, true, wheel(0.0f), true, "", true},
        {"mouse motion", true, true, mouse(kSdlEventMouseMotion, 0), false, "", true},
        {"pad button", true, true, pad_button(1, kPadA), false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lumo_option_capture_reset();
        // Owner 77 is an arbitrary non-zero id, since owner 0 marks an idle capture. The 10 is the
        // frame stamp, which this test does not use further.
        if (c.armed) lumo_option_capture_arm(77, 2, c.wheel_allowed, 10);
        EXPECT_EQ(lumo_capture_binding_event(&c.event), c.consumed);
        EXPECT_STREQ(g_lumo_option_capture.result, c.result);
        // Writing a result does not disarm the capture; among the armed cases Escape alone clears
        // the owner.
        EXPECT_EQ(g_lumo_option_capture.owner != 0, c.still_armed);
        if (c.still_armed) {
            EXPECT_EQ(g_lumo_option_capture.slot, 2u);
        }
    }
    // The record is global, so a capture left armed here would take events in the next test.
    lumo_option_capture_reset();
}

// SDL2 reports a flipped wheel with the sign turned; the text is that of the physical turn.
TEST(LumoOptionCapture, FlippedWheelGivesThePhysicalDirection) {
    ASSERT_TRUE(sdl3_init(kSdlInitGamepad)) << sdl3_error(); // brings the event queue
    SDL_Event raw{};
    raw.type = SDL_MOUSEWHEEL;
    raw.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    // The raw turn is -1 with the flipped flag, so undoing the flip gives +1 and the expected text
    // is "wheel:up". Both the whole and the precise amount are set, so they agree whichever is
    // read.
    raw.wheel.y = -1;
    raw.wheel.preciseY = -1.0f;
    ASSERT_EQ(SDL_PushEvent(&raw), 1);
    SdlEvent e{};
    ASSERT_TRUE(sdl3_poll_event(&e));
    lumo_option_capture_arm(5, 0, true, 1);
    EXPECT_TRUE(lumo_capture_binding_event(&e));
    EXPECT_STREQ(g_lumo_option_capture.result, "wheel:up");
    lumo_option_capture_reset();
    sdl3_quit();
}

TEST(LumoOptionCapture, RowNotDrawnForTwoFramesOrUnfocusedIsDropped) {
    // With the stamp at 10, frame 11 is one frame later and keeps the capture, while frame 12 is
    // two later and drops it. Losing focus drops it even on frame 10 itself.
    const struct {
        int32_t frame;
        bool focused, dropped;
    } cases[] = {{10, true, false}, {11, true, false}, {12, true, true}, {10, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        lumo_option_capture_arm(9, 1, false, 10);
        EXPECT_EQ(lumo_option_capture_expire(c.frame, c.focused), c.dropped);
        EXPECT_EQ(g_lumo_option_capture.owner == 0, c.dropped);
    }
    // A row drawn every frame keeps its capture.
    lumo_option_capture_arm(9, 1, false, 10);
    // The stamp moves on by hand, as drawing the row would do. Frame 12 is then one frame after
    // 11, though two after the arming.
    g_lumo_option_capture.stamp = 11;
    EXPECT_FALSE(lumo_option_capture_expire(12, true));
    lumo_option_capture_reset();
    // With nothing armed there is nothing to drop, so the answer is false even at a late frame
    // without focus.
    EXPECT_FALSE(lumo_option_capture_expire(100, false));
}

TEST(LumoModelCapture, EscapeCancelsEveryKindAndBindsNothing) {
    const struct {
        const char* name;
        std::function<void(LumoModel*)> begin;
    } cases[] = {
        {"key", [](LumoModel* m) { lumo_capture_begin_button(m, 6); }},
        {"pad", [](LumoModel* m) { lumo_capture_begin_button_pad(m, 6); }},
        {"hotkey", [](LumoModel* m) { lumo_capture_begin_hotkey(m, 3); }},
        {"map all", [](LumoModel* m) { lumo_capture_map_all_start(m); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureModel m("PLAYSTATION");
        c.begin(m.get());
        // The texts are copied after the capture has begun and before Escape, so the later
        // comparison shows that cancelling wrote nothing to either row.
        const std::string key = m->key_text[0][6], hotkey = m->hotkey_text[3];
        EXPECT_TRUE(m.offer(key_down(kKeyEscape, 41)));
        // All four flags are checked together because each kind of capture sets its own, and one
        // left set would go on taking input.
        EXPECT_FALSE(m->capture_active || m->hotkey_active || m->keyfile_active ||
                     m->map_all_active);
        EXPECT_EQ(m->key_text[0][6], key);
        EXPECT_EQ(m->hotkey_text[3], hotkey);
        // Idle again: nothing more is taken.
        EXPECT_FALSE(m.offer(key_down('a', kScancodeA)));
    }
    // Keyboard file rows are tried on the NES model, so this kind stands outside the PlayStation
    // table.
    CaptureModel nes("NINTENDO ENTERTAINMENT SYSTEM");
    lumo_capture_begin_keyfile(nes.get(), 2);
    EXPECT_TRUE(nes.offer(key_down(kKeyEscape, 41)));
    EXPECT_FALSE(nes->keyfile_active);
}

TEST(LumoModelCapture, BackspaceUnbindsOnceAndARepeatDoesNothing) {
    const struct {
        const char* name;
        const char* system;
        std::function<void(LumoModel*)> begin;
        std::function<std::string(LumoModel*)> text;
    } cases[] = {
        {"psx key", "PLAYSTATION", [](LumoModel* m) { lumo_capture_begin_button(m, 6); },
         [](LumoModel* m) { return std::string(m->key_text[0][6]); }},
        {"hotkey", "PLAYSTATION", [](LumoModel* m) { lumo_capture_begin_hotkey(m, 1); },
         [](LumoModel* m) { return std::string(m->hotkey_text[1]); }},
        {"keyboard file row", "NINTENDO ENTERTAINMENT SYSTEM", [](LumoModel* m) { lumo_capture_begin_keyfile(m, 0); },
         [](LumoModel* m) { return std::string(m->camera_key_text[0]); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureModel m(c.system);
        c.begin(m.get());
        const std::string before = c.text(m.get());
        // The row must start bound; otherwise the final "(unbound)" would hold without Backspace
        // having done anything.
        ASSERT_NE(before, "(unbound)");
        // The repeat is swallowed but neither unbinds nor ends the capture. A Backspace held down
        // since before the capture began therefore cannot clear the row.
        EXPECT_TRUE(m.offer(key_down(kKeyBackspace, kScancodeBackspace, true)));
        EXPECT_EQ(c.text(m.get()), before);
        EXPECT_TRUE(m->capture_active || m->hotkey_active || m->keyfile_active);
        EXPECT_TRUE(m.offer(key_down(kKeyBackspace, kScancodeBackspace)));
        EXPECT_EQ(c.text(m.get()), "(unbound)");
        EXPECT_FALSE(m->capture_active || m->hotkey_active || m->keyfile_active);
    }
}

TEST(LumoModelCapture, KeysAndMouseButtonsGoToTheConsoleStore) {
    CaptureModel m("PLAYSTATION");
    lumo_capture_begin_button(m.get(), 6);
    EXPECT_TRUE(m.offer(mouse(kSdlEventMouseButtonUp, 2))); // swallowed
    EXPECT_TRUE(m->capture_active);
    EXPECT_TRUE(m.offer(mouse(kSdlEventMouseButtonDown, 2)));
    EXPECT_STREQ(m->key_text[0][6], "Mouse2");
    EXPECT_FALSE(m->capture_active);

    // Mode 1 sends the capture to the alternative text. The first key, "Mouse2", has to survive
    // it.
    lumo_capture_begin_button_mode(m.get(), 6, 1); // the second key
    EXPECT_TRUE(m.offer(key_down('k', kScancodeK)));
    EXPECT_STREQ(m->alt_key_text[0][6], "K");
    EXPECT_STREQ(m->key_text[0][6], "Mouse2");

    // The keyboard file's camera rows take a key each.
    CaptureModel nes("NINTENDO ENTERTAINMENT SYSTEM");
    lumo_capture_begin_keyfile(nes.get(), 3);
    // These rows accept keys alone: the mouse press is consumed without binding and the row goes
    // on waiting.
    EXPECT_TRUE(nes.offer(mouse(kSdlEventMouseButtonDown, 1)));
    EXPECT_TRUE(nes->keyfile_active);
    EXPECT_TRUE(nes.offer(key_down('k', kScancodeK)));
    EXPECT_STREQ(nes->camera_key_text[3], "K");
    EXPECT_FALSE(nes->keyfile_active);
}

TEST(LumoModelCapture, HotkeyIgnoresALoneModifierAndTakesItWithTheKey) {
    CaptureModel m("PLAYSTATION");
    lumo_capture_begin_hotkey(m.get(), 2);
    // Scancodes 224 to 231 are the eight modifier keys, left Ctrl to right GUI. SDL forms their
    // keycode by setting bit 30 on the scancode, so 225 (0xe1) gives 0x400000e1.
    for (uint32_t scancode = 224; scancode <= 231; ++scancode) {
        EXPECT_TRUE(m.offer(key_down(0x400000e0 + scancode - 224, scancode, false,
                                     kSdlKmodLCtrl)));
        EXPECT_TRUE(m->hotkey_active) << scancode;
    }
    // The modifiers come from the event's mod field, not from the presses before it. Left Ctrl and
    // right Shift become plain "Ctrl+Shift+", as the text does not keep the side.
    EXPECT_TRUE(m.offer(key_down('k', kScancodeK, false, kSdlKmodLCtrl | kSdlKmodRShift)));
    EXPECT_FALSE(m->hotkey_active);
    EXPECT_STREQ(m->hotkey_text[2], "Ctrl+Shift+K");
}

TEST(LumoModelCapture, AxisBindsOnlyBeyond19999) {
    // The limit itself does not bind: 19999 is swallowed and ignored, 20000 is taken. The sign
    // picks the half of the axis, so -20000 gives "leftx-".
    const struct {
        int value;
        bool binds;
        const char* text;
    } cases[] = {{19999, false, ""}, {-19999, false, ""}, {20000, true, "leftx+"},
                 {-20000, true, "leftx-"}};
    for (const bool assist : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(assist ? "assist " : "button ") + std::to_string(c.value));
            CaptureModel m("SUPER NINTENDO", assist_actions);
            if (assist) lumo_capture_begin_assist(m.get(), 1, 1);
            else lumo_capture_begin_button_pad(m.get(), 2);
            // Both branches name a setting of the same type, so this refers to the stored value
            // itself and sees what the capture writes.
            int32_t& stored = assist ? m->settings.assist_button[1] : m->settings.pad_binding[0][2];
            stored = 0;
            // The test ties no pad to the player, and an event from pad 3 is still accepted.
            EXPECT_TRUE(m.offer(pad_axis(3, kAxisLeftX, c.value)));
            EXPECT_EQ(m->capture_active == 0, c.binds);
            EXPECT_EQ(c.binds ? binding_text(stored) : std::to_string(stored),
                      c.binds ? c.text : "0");
        }
    }
}

TEST(LumoModelCapture, SelectChordBindsAnAssistActionWhileSelectAloneIsIgnored) {
    VirtualPad pad;
    ASSERT_TRUE(pad.ready()) << sdl3_error();
    CaptureModel m("SUPER NINTENDO", assist_actions);
    lumo_capture_begin_assist(m.get(), 0, 1);
    m->settings.assist_button[0] = 0;

    // The chord is built from the buttons held on the pad, so the held state has to change before
    // the matching event is offered.
    pad.hold(kPadSelect, true);
    // Select is swallowed without being stored, since it may be the first half of a chord; the
    // capture stays open for the second button.
    EXPECT_TRUE(m.offer(pad_button(pad.id(), kPadSelect)));
    EXPECT_TRUE(m->capture_active);
    EXPECT_EQ(m->settings.assist_button[0], 0);

    pad.hold(kPadA, true);
    EXPECT_TRUE(m.offer(pad_button(pad.id(), kPadA)));
    EXPECT_FALSE(m->capture_active);
    // A chord is 1000 plus one bit for each button: 1000 + (1 << 0) + (1 << 4) = 1017.
    EXPECT_EQ(m->settings.assist_button[0], 1000 + (1 << kPadA) + (1 << kPadSelect));
    EXPECT_EQ(binding_text(m->settings.assist_button[0]), "a + select");

    // A single other button is the button itself.
    pad.hold(kPadSelect, false);
    pad.hold(kPadA, false);
    lumo_capture_begin_assist(m.get(), 0, 1);
    EXPECT_TRUE(m.offer(pad_button(pad.id(), kPadA)));
    // A single button is stored as its number plus one, so that 0 can mean unbound; button 0
    // becomes 1.
    EXPECT_EQ(m->settings.assist_button[0], kPadA + 1);
}

TEST(LumoModelCapture, PadCaptureWaitsForReleaseAndTakesOnlyThePlayersPad) {
    VirtualPad pad;
    ASSERT_TRUE(pad.ready()) << sdl3_error();
    CaptureModel m("PLAYSTATION");
    m->settings.input_source[0] = 2;
    // The player is tied to the virtual pad by both its GUID and its instance. The last part of
    // the test clears both to reach the state without a known pad.
    std::snprintf(m->settings.pad_guid[0], sizeof m->settings.pad_guid[0], "%s",
                  pad.guid().c_str());
    m->pad_instance[0] = pad.id();
    lumo_capture_begin_button_pad(m.get(), 0); // d-pad up
    // Makes the capture wait until the pad is idle, so that a button still down from an earlier
    // step is not bound by accident.
    m->map_all_wait_idle = 1;

    pad.hold(kPadA, true);
    // A is still held, so this press is swallowed and the wait goes on, even though d-pad up is
    // the button wanted.
    EXPECT_TRUE(m.offer(pad_button(pad.id(), kPadDpadUp)));
    EXPECT_TRUE(m->map_all_wait_idle);
    pad.hold(kPadA, false);
    // The release arrives with nothing held any more, which ends the wait. It binds nothing
    // itself, so the capture remains active.
    EXPECT_TRUE(m.offer(pad_button(pad.id(), kPadA, false)));
    EXPECT_FALSE(m->map_all_wait_idle);
    EXPECT_TRUE(m->capture_active);

    // Another pad, and the wrong d-pad direction, are swallowed.
    EXPECT_TRUE(m.offer(pad_button(pad.id() + 1, kPadDpadUp)));
    // The row for d-pad up accepts its own direction and refuses down, though the event comes from
    // the right pad.
    EXPECT_TRUE(m.offer(pad_button(pad.id(), kPadDpadDown)));
    EXPECT_TRUE(m->capture_active);
    EXPECT_TRUE(m.offer(pad_button(pad.id(), kPadDpadUp)));
    EXPECT_FALSE(m->capture_active);
    EXPECT_STRNE(m->pad_source_text[0][0], "(unbound)");

    // Without a known pad the PlayStation listens to none.
    m->pad_instance[0] = 0;
    m->settings.pad_guid[0][0] = '\0';
    lumo_capture_begin_button_pad(m.get(), 0);
    EXPECT_TRUE(m.offer(pad_button(pad.id(), kPadDpadUp)));
    EXPECT_TRUE(m->capture_active);
}

TEST(LumoBindingText, NamesButtonsAxesAndChords) {
    // Small codes are the button number plus one, so 5 is button 4, "select". Codes from 101 are
    // axis halves, and one without a known axis reads "axis-". Above 1000 comes a button mask:
    // 0x411 has bits 0, 4 and 10, giving "a + select + r1". An empty mask, like a negative code,
    // is unbound.
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "(unbound)"},           {-5, "(unbound)"},   {1, "a"},
        {5, "select"},              {8, "l3"},           {10, "l1"},
        {11, "r1"},                 {12, "dpup"},        {101, "leftx+"},
        {108, "lefttrigger-"},      {998, "axis-"},      {1000, "(unbound)"},
        {1000 + 0x411, "a + select + r1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(binding_text(c.code), c.text) << c.code;

    char small[5] = "xxxx";
    // A size of 0 must leave the buffer untouched, as there is no room even for the terminator.
    lumo_binding_text(1, small, 0);
    EXPECT_STREQ(small, "xxxx");
    // Five bytes hold four characters and the terminator, so "(unbound)" is cut to "(unb".
    lumo_binding_text(0, small, sizeof small);
    EXPECT_STREQ(small, "(unb");
    // A null buffer is accepted and ignored; a crash here would end the test run.
    lumo_binding_text(0, nullptr, 8);
    EXPECT_STREQ(lumo_gamepad_button_name(99), "button");
}
} // namespace
