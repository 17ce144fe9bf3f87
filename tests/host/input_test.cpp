// Input: the stick and trigger rules, pad slots with SDL's virtual joysticks, the hotkeys
// as SDL key events deliver them, gestures and the window's size steps.
#include "host/audio_output.h"
#include "host/command_table.h"
#include "host/config.h"
#include "host/desktop_main.h"
#include "host/frame_loop.h"
#include "host/input.h"
#include "platform/sdl3_compat.h"
#include "runtime/cpu_state.h"
#include "runtime/frame.h"
#include "runtime/state_file.h"
#include "services/osd.h"
#include "support/temp_dir.h"
#include "title_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Positive x sets 0x80, negative x 0x40, positive y 0x20 and negative y 0x10, and a diagonal is
// the sum of two, so (20000, 20000) gives 0x80 + 0x20 = 0xA0. With a dead zone of 3277, (2300,
// 2300) has a length of about 3253 and stays neutral.
TEST(Stick, EightDirectionsBeyondTheDeadZone) {
    struct Case {
        int x, y;
        u8 bits;
    } cases[] =
        {
            {20000, 0, 0x80},       {0, -20000, 0x10},     {20000, 20000, 0xA0},
            {3000, 0, 0},           {-20000, 0, 0x40},     {0, 20000, 0x20},
            {-20000, -20000, 0x50}, {-20000, 20000, 0x60}, {20000, -20000, 0x90},
            {2300, 2300, 0x00},     {20000, 3000, 0x80}, // a little off the axis is still the axis
        };
    for (const Case& c : cases)
        EXPECT_EQ(host_stick_direction(c.x, c.y, 3277), c.bits) << c.x << "," << c.y;
}

// Each test starts from the default bindings and free slots.
class Input : public ::testing::Test {
  protected:
    // The config file is empty, so what config_load leaves in place is the default bindings that
    // the hotkey tests rely on. The slots, input words, loop flags and pins are globals, so
    // without these resets one test's held buttons or pause would reach the next.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::ofstream(dir.file("config.ini")) << "";
        config_load(dir.file("config.ini").c_str());
        host_pad_slots_reset();
        g_input = HostInputWords{};
        g_loop = HostLoopFlags{};
        for (i32& pin : g_pad_pinned)
            pin = 0;
    }
    void TearDown() override { host_pad_slots_reset(); }
    TempDir dir;
};

// The press and release thresholds differ, so a trigger hovering near one value cannot chatter.
// 13000 is not enough to press, yet 14000 keeps an already pressed trigger held; the steps must
// therefore run in this order. Axis 5 shows up as bit 16 of the slot's held mask.
TEST_F(Input, TriggersActAsButtonsWithAGap) {
    // Any instance other than -1 marks the slot as taken, so the slot functions can be driven
    // directly with no device behind them.
    g_pad_slots[0].instance = 7;
    struct Step {
        int value;
        bool held;
    } steps[] = {{0, false}, {13000, false}, {16000, true}, {14000, true}, {11999, false}};
    for (const Step& s : steps) {
        host_pad_axis(0, 5, s.value);
        EXPECT_EQ((g_pad_slots[0].held >> 16) & 1, s.held ? 1u : 0u) << s.value;
    }
}

// When button 0 goes up, button 4 is already up, so looking the binding up again at that moment
// would not find the chord and Turbo would stay on. The release has to use the command remembered
// from the press.
TEST_F(Input, AChordReleasedModifierFirstStillReleasesItsCommand) {
    g_pad_slots[0].instance = 7;
    // Back (4) held, then the south button (0): Turbo.
    config_add_joypad_binding(0, 1u << 4, 69);
    host_pad_button(0, 4, true);
    host_pad_button(0, 0, true);
    EXPECT_TRUE(g_loop.turbo);
    host_pad_button(0, 4, false);
    host_pad_button(0, 0, false);
    EXPECT_FALSE(g_loop.turbo) << "the command taken at the press is released";
}

// Turbo follows the key, on at press and off at release, while Pause flips on each press. That is
// why the second Shift+p, made with the other Shift key, resumes.
TEST_F(Input, HotkeysFromKeyEvents) {
    const u32 tab = sdl3_key_from_name("Tab"), p = 'p';
    host_key_down(tab, 0, true);
    EXPECT_TRUE(g_loop.turbo) << "Turbo is held";
    // The release is sent as a command with false, and the command number comes from the same key
    // lookup that the bindings use.
    host_command(config_key_lookup(tab, 0), false);
    EXPECT_FALSE(g_loop.turbo);
    host_key_down(p, kSdlKmodLShift, true);
    EXPECT_TRUE(g_loop.paused) << "Shift+p pauses";
    host_key_down(p, kSdlKmodRShift, true);
    EXPECT_FALSE(g_loop.paused);

    // A step is 5 and the result is held within 0 to 100: 98 + 5 stops at 100, 3 - 5 stops at 0,
    // and 50 becomes 55.
    struct Volume {
        int from, command, to;
    } volumes[] = {{98, kCmdVolumeUp, 100}, {3, kCmdVolumeDown, 0}, {50, kCmdVolumeUp, 55}};
    for (const Volume& v : volumes) {
        g_config.Volume = v.from;
        g_settings_changed = 0;
        host_command(v.command, true);
        EXPECT_EQ(g_config.Volume, v.to);
        EXPECT_EQ(g_settings_changed, 1);
        EXPECT_EQ(osd_volume_image(nullptr, nullptr, nullptr), 1) << "the bar shows";
        // The percentage maps to a mixer scale of 0 to 128, and the added 50 rounds to nearest: 55
        // gives (7040 + 50) / 100 = 70, and 100 gives 128.
        EXPECT_EQ(host_mixer_scale(), (v.to * 128 + 50) / 100);
    }
    // This starts from the 55 left by the last row of the table, so the order of the rows matters
    // here.
    host_key_down(sdl3_key_from_name("Keypad +"), 0, true);
    EXPECT_EQ(g_config.Volume, 60) << "Keypad + is VolumeUp";
}

// Command 155 steps the depth through 1 to 4 and then back to 0. Six presses show both the wrap
// and that counting starts again after it.
TEST_F(Input, RunAheadHotkeyWrapsToOff) {
    int seen[6];
    g_config.RunAhead = 0;
    for (int& depth : seen) {
        host_command(155, true);
        depth = g_config.RunAhead;
    }
    EXPECT_EQ(std::vector<int>(seen, seen + 6), (std::vector<int>{1, 2, 3, 4, 0, 1}));
    // The loop ends at depth 1, so the value is put at the top, where one more press wraps it to
    // 0.
    g_config.RunAhead = 4;
    host_command(155, true); // off again for the other tests
}

// Pause, Turbo and the save menu are ignored while the netplay flag is set, but volume and
// controller input still work. SetUp clears the flag again for the next test.
TEST_F(Input, DuringNetplayOnlyTheSevenCommandsAct) {
    g_loop.netplay = true;
    g_config.Volume = 50;
    host_command(67, true); // Pause
    host_command(69, true); // Turbo
    host_command(77, true); // SaveStateMenu
    EXPECT_FALSE(g_loop.paused);
    EXPECT_FALSE(g_loop.turbo);
    EXPECT_FALSE(g_loop.request_save_menu);
    host_command(kCmdVolumeUp, true);
    EXPECT_EQ(g_config.Volume, 55);
    host_command(1, true); // controller bits always act
    EXPECT_EQ(g_input.keyboard12, 0x10u);
}

// Parsing fills controller_bits for buttons the game's controller has and pad_buttons for extra
// ones such as L3 and R3. A text that fails in any part is dropped whole and the default is used,
// so no half-parsed gesture survives.
TEST_F(Input, GesturesFallBackAndFireOncePerPress) {
    PadGesture g;
    host_gesture_parse(&g, "Select", "Select+R3", "rewind", "RewindGesture");
    EXPECT_EQ(g.controller_bits, 0x004);
    EXPECT_EQ(g.pad_buttons, kPadButtonR3) << "one button is not usable: the default";
    host_gesture_parse(&g, "start + L + bogus", "Select+L3", "launcher", "LauncherGesture");
    EXPECT_EQ(g.pad_buttons, kPadButtonL3) << "an unknown word: the default";
    // The word none is a valid setting that disables the gesture, unlike the bad texts above,
    // which bring in the default.
    host_gesture_parse(&g, "none", "Select+R3", "rewind", "RewindGesture");
    EXPECT_EQ(g.enabled, 0);
    // back stands for the same bit as Select, 0x004, and a adds 0x100, giving 0x104.
    host_gesture_parse(&g, "back+a", "Select+R3", "rewind", "RewindGesture");
    EXPECT_EQ(g.controller_bits, 0x104);
    EXPECT_FALSE(host_gesture_fires(&g, 0x004, 0));
    EXPECT_TRUE(host_gesture_fires(&g, 0x104, 0));
    EXPECT_FALSE(host_gesture_fires(&g, 0x104, 0)) << "held: fires once";
    // Letting go of the buttons re-arms the gesture; without this call the next line would still
    // count as the same press.
    EXPECT_FALSE(host_gesture_fires(&g, 0, 0));
    // 0x10C holds an extra button, 0x008, besides the two required, so the match asks for the
    // gesture's bits to be present and not for an exact equality.
    EXPECT_TRUE(host_gesture_fires(&g, 0x10C, 0));
}

// The dump goes to stderr, so the capture must start before the call. Each expected text ends in a
// newline, which pins the whole key name, and a command with no key among those probed still gets
// a line.
TEST_F(Input, KeymapDumpNamesTheProbedKeys) {
    testing::internal::CaptureStderr();
    host_keymap_dump();
    const std::string out = testing::internal::GetCapturedStderr();
    for (const char* line : {"[keymap] VolumeUp = Keypad +\n", "[keymap] SaveStateMenu = F11\n",
                             "[keymap] Pause = Shift+P\n", "[keymap] Reset = Ctrl+R\n",
                             "[keymap] Screenshot = (unbound among the probed keys)\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

// Height decides the first case: 4 x 240 = 960 fits in 1080 and 5 x 240 = 1200 does not, though
// the width has room for 5. With no usable area given, the answer is the upper limit of 10.
TEST(Window, BiggerStopsAtTheLargestScaleThatFits) {
    const SdlRect usable{0, 0, 1920, 1080};
    const int borders[4] = {31, 1, 1, 1};
    EXPECT_EQ(host_window_largest_scale(320, 240, &usable, borders), 4);
    EXPECT_EQ(host_window_largest_scale(320, 240, nullptr, borders), 10);
}

// Virtual pads under the dummy video driver.
class Pads : public Input {
  protected:
    // The base SetUp has to run first, because SDL reads the dummy driver variables when it
    // starts. If the assertion fails, the test body is skipped but TearDown still runs.
    void SetUp() override {
        Input::SetUp();
        ASSERT_TRUE(sdl3_init(kSdlInitGamepad)) << sdl3_error();
    }
    // The slots are reset while SDL and the devices still exist. Detaching from the highest index
    // down keeps the remaining indices valid as the list shrinks.
    void TearDown() override {
        Input::TearDown();
        for (int i = sdl3_num_joysticks() - 1; i >= 0; --i)
            sdl3_detach_virtual_joystick(i);
        sdl3_quit();
    }
    // Returns a device index, negative on failure. The index is what opens or detaches a device,
    // whereas slots record its instance id, so the two must not be mixed.
    int attach() { return sdl3_attach_virtual_gamepad("test pad", 6, 15); }
    // Virtual button changes and unplugging reach the host only as queued events, so a test must
    // call this after each change and before checking the result.
    void pump() {
        SdlEvent e;
        while (sdl3_poll_event(&e))
            host_handle_device_event(e);
    }
};

TEST_F(Pads, SlotRules) {
    const int index = attach();
    ASSERT_GE(index, 0) << sdl3_error();
    ASSERT_TRUE(sdl3_is_gamepad(index)) << "SDL maps virtual gamepads";
    const int instance = sdl3_joystick_instance_for_index(index);
    // The pad is opened briefly only to read its GUID, then closed so that host_gamepad_open does
    // the real opening in each case.
    SdlGamepad* probe = sdl3_open_gamepad(index);
    char guid[40];
    sdl3_gamepad_guid(probe, guid, sizeof guid);
    sdl3_close_gamepad(probe);
    struct Case {
        const char* name;
        int pinned_slot; // -1 none
        int guid_slot;   // -1 none
        int disabled;    // -1 none
        int expect;
    } cases[] = {
        {"first free slot", -1, -1, -1, 0}, {"pinned", 1, -1, -1, 1},
        {"by GUID", -1, 1, -1, 1},          {"disabled slot skipped", -1, -1, 0, 1},
        {"pinned beats GUID", 0, 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_pad_slots_reset();
        for (i32& pin : g_pad_pinned)
            pin = 0;
        for (auto& g : g_config.GuidP)
            g[0] = '\0';
        g_config.EnableGamepad[0] = g_config.EnableGamepad[1] = 1;
        // Pins are stored as instance + 1, which leaves 0 free to mean no pin.
        if (c.pinned_slot >= 0) g_pad_pinned[c.pinned_slot] = instance + 1;
        if (c.guid_slot >= 0) std::snprintf(g_config.GuidP[c.guid_slot], 40, "%s", guid);
        if (c.disabled >= 0) g_config.EnableGamepad[c.disabled] = 0;
        host_gamepad_open(index);
        EXPECT_EQ(host_pad_slot_by_instance(instance), c.expect);
    }
    g_config.EnableGamepad[0] = 1;

    // A plain joystick goes to the first free slot as a raw joystick.
    host_pad_slots_reset();
    host_gamepad_open(index);
    const int raw_index = sdl3_attach_virtual_joystick("stick", 2, 4);
    ASSERT_GE(raw_index, 0) << sdl3_error();
    ASSERT_FALSE(sdl3_is_gamepad(raw_index));
    host_gamepad_open(raw_index);
    const int raw_slot = host_pad_slot_by_instance(sdl3_joystick_instance_for_index(raw_index));
    EXPECT_EQ(raw_slot, 1);
    // The slot is used as an array index next, so a -1 must stop the test here, which the EXPECT
    // above would not do.
    ASSERT_GE(raw_slot, 0);
    EXPECT_EQ(g_pad_slots[raw_slot].is_raw, 1);
    host_pad_slots_reset();
    sdl3_detach_virtual_joystick(raw_index);

    // A device that cannot be opened leaves the slots as they were.
    host_pad_slots_reset();
    host_gamepad_open(index);
    host_gamepad_open(99);
    EXPECT_EQ(host_pad_slot_by_instance(instance), 0);
    for (int s = 1; s < kPadSlots; ++s)
        EXPECT_EQ(g_pad_slots[s].instance, -1);
}

TEST_F(Pads, ButtonsReachTheGuestAndUnpluggingReleasesThem) {
    TitleRunner title("demo.sfc");
    const int index = attach();
    ASSERT_GE(index, 0);
    host_gamepad_open(index);
    ASSERT_EQ(g_pad_slots[0].instance, sdl3_joystick_instance_for_index(index));
    SdlGamepad* pad = sdl3_gamepad_from_instance(g_pad_slots[0].instance);
    ASSERT_NE(pad, nullptr);
    SdlJoystick* joystick = sdl3_gamepad_joystick(pad);
    pump();

    // The demo title keeps the controller word it read at 0x16 and 0x17 of its RAM, low byte
    // first, so this shows what the guest saw and not just what the host sent.
    auto pad_word = [] { return u16(g_ram[0x16] | g_ram[0x17] << 8); };
    sdl3_virtual_set_button(joystick, 1, true); // east: the game's A
    pump();
    for (int i = 0; i < 3; ++i)
        rt_run_frame(g_input.pad12 | 1u << 30);
    EXPECT_EQ(pad_word(), 0x0080) << "A in the auto-joypad word";
    sdl3_virtual_set_button(joystick, 1, false);
    sdl3_virtual_set_button(joystick, 0, true); // south: the game's B
    pump();
    for (int i = 0; i < 3; ++i)
        rt_run_frame(g_input.pad12 | 1u << 30);
    // Exact equality also proves that A was released: a stuck A would give 0x8080.
    EXPECT_EQ(pad_word(), 0x8000);

    // B must still be down at this point, otherwise the zero expected after unplugging would prove
    // nothing.
    EXPECT_NE(g_input.pad12, 0u);
    sdl3_detach_virtual_joystick(index);
    pump();
    EXPECT_EQ(g_input.pad12, 0u) << "unplugging released B";
    EXPECT_EQ(g_pad_slots[0].instance, -1);
}

TEST_F(Pads, SlotFileAndFullscreenHotkeys) {
    TitleRunner title("demo.sfc");
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory(dir.file("saves"));
    const u32 f1 = sdl3_key_from_name("F1");
    for (int i = 0; i < 10; ++i)
        rt_run_frame(0);
    // This RAM byte changes as the title runs, so it serves as a mark of the saved moment. The
    // check after ten more frames confirms it has moved on before the load brings it back.
    const u8 byte = g_ram[0x14];
    host_key_down(f1, kSdlKmodLShift, true); // Save 1
    char path[512];
    ASSERT_TRUE(rt_slot_path(0, path, sizeof path));
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    for (int i = 0; i < 10; ++i)
        rt_run_frame(0);
    EXPECT_NE(g_ram[0x14], byte);
    // Cleared first so that a true value afterwards can only come from the load.
    g_loop.reanchor = false;
    host_key_down(f1, 0, true); // Load 1
    EXPECT_EQ(g_ram[0x14], byte) << "the saved moment is back";
    EXPECT_TRUE(g_loop.reanchor) << "and the after-load step ran";
    std::filesystem::current_path(cwd);

    SdlWindow* window = sdl3_create_window("pads", 320, 240, 0);
    ASSERT_NE(window, nullptr);
    // The host acts on the global window, so the test's own window is swapped in and the old
    // pointer is put back before the window is destroyed, leaving no dangling pointer.
    SdlWindow* saved = g_window;
    g_window = window;
    g_settings_changed = 0;
    // Windowed, as the empty config.ini opens it: an earlier test may have left it toggled.
    g_host.window_flags &= ~kSdlWindowFullscreen;
    const u32 enter = sdl3_key_from_name("Return");
    host_key_down(enter, kSdlKmodLAlt, true);
    EXPECT_EQ(g_config.Fullscreen, 1);
    EXPECT_EQ(g_settings_changed, 1);
    host_key_down(enter, kSdlKmodLAlt, true);
    EXPECT_EQ(g_config.Fullscreen, 0);
    g_window = saved;
    sdl3_destroy_window(window);
}

} // namespace
