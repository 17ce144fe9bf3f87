/*
 * Checks how the launcher opens, lists, reads and closes gamepads, using virtual SDL pads in place
 * of hardware. The fixture plugs pads in and moves their controls through handles of its own,
 * while the launcher opens the same pads into slots during lumo_pads_poll. Idle state and buttons
 * are available only for a pad that has a slot, so a test polls before it reads them. Changes to
 * the virtual devices are followed by an event pump, without which SDL might still report the old
 * state.
 */
#include "launcher/lumo_pads.h"

#include "platform/sdl3_compat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Virtual gamepads plugged in and out while the launcher's slots poll them.  The test holds
// a handle of its own on each pad to move its buttons and axes.
class LumoPads : public ::testing::Test {
  protected:
    // The id is SDL's instance number plus one, the same value the launcher reports as
    // instance_id. The handle belongs to the fixture and is closed in unplug.
    struct Pad {
        int id;
        SdlGamepad* handle;
    };
    void SetUp() override {
        // The dummy driver lets video start without a display, and it has to be chosen before SDL
        // is initialized.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(sdl3_init(kSdlInitVideo | kSdlInitGamepad)) << sdl3_error();
    }
    void TearDown() override {
        // The launcher's slots go first, then the fixture's handles and devices, and SDL last,
        // since closing a pad needs SDL still running.
        lumo_pads_close_all();
        while (!pads_.empty())
            unplug(0);
        sdl3_quit();
    }
    // Attaches a pad with 6 axes and 21 buttons and returns its launcher id. The pad is added to
    // pads_ before its triggers are set, because axis finds it by its position there.
    int plug(const char* name) {
        const int index = sdl3_attach_virtual_gamepad(name, 6, 21);
        EXPECT_GE(index, 0) << sdl3_error();
        SdlGamepad* handle = sdl3_open_gamepad(index);
        EXPECT_NE(handle, nullptr);
        const int id = sdl3_gamepad_instance(handle) + 1;
        pads_.push_back({id, handle});
        // Triggers rest at their lowest; the middle of the raw range would read half pulled.
        axis(static_cast<int>(pads_.size()) - 1, 4, -32768);
        axis(static_cast<int>(pads_.size()) - 1, 5, -32768);
        return id;
    }
    // Takes a position in pads_, so removing one moves the later pads down. The instance number is
    // saved before the entry is erased.
    void unplug(size_t pad) {
        const int instance = pads_[pad].id - 1;
        sdl3_close_gamepad(pads_[pad].handle);
        pads_.erase(pads_.begin() + static_cast<long>(pad));
        // SDL detaches by device index, which shifts as pads come and go, so the right index is
        // searched for by instance.
        for (int index = 0; index < sdl3_num_joysticks(); ++index) {
            if (sdl3_joystick_instance_for_index(index) == instance)
                sdl3_detach_virtual_joystick(index);
        }
        sdl3_pump_events();
    }
    void button(int pad, int b, bool down) {
        sdl3_virtual_set_button(sdl3_gamepad_joystick(pads_[static_cast<size_t>(pad)].handle), b,
                                down);
        sdl3_pump_events();
    }
    void axis(int pad, int a, int value) {
        sdl3_virtual_set_axis(sdl3_gamepad_joystick(pads_[static_cast<size_t>(pad)].handle), a,
                              value);
        sdl3_pump_events();
    }
    // Captures the error output of one poll so that it can be compared. The capacity must not
    // exceed the 8 entries of infos_.
    int poll(int capacity, std::string* log = nullptr) {
        testing::internal::CaptureStderr();
        const int n = lumo_pads_poll(infos_, capacity, 0);
        const std::string text = testing::internal::GetCapturedStderr();
        if (log) *log = text;
        return n;
    }

    std::vector<Pad> pads_;
    LumoPadInfo infos_[8];
};
} // namespace

TEST_F(LumoPads, SlotsFollowThePadsListed) {
    const int a = plug("Pad A");
    const int b = plug("Pad B");
    const int c = plug("Pad C");

    std::string log;
    ASSERT_EQ(poll(8, &log), 3);
    EXPECT_EQ(infos_[0].instance_id, static_cast<uint32_t>(a));
    EXPECT_STREQ(infos_[1].name, "Pad B");
    EXPECT_EQ(std::string(infos_[2].guid).size(), 32u);
    EXPECT_EQ(infos_[0].gyro_valid, 0);
    // One line per pad opened, with SDL's GUID text and the mapping that begins with it.
    std::string expected;
    // The rest of a mapping depends on SDL, so only its start is predicted. The log is checked up
    // to there, then its text through the closing quote is taken over as the expected start for
    // the next pad.
    for (int i = 0; i < 3; ++i) {
        const std::string guid = infos_[i].guid;
        expected += "[launcher] gamepad opened: id=" + std::to_string(infos_[i].instance_id) +
                    " name=\"" + infos_[i].name + "\" guid=" + guid + " mapping=\"" + guid + "," +
                    infos_[i].name + ",";
        const size_t end = log.find("\"\n", expected.size());
        ASSERT_NE(end, std::string::npos) << log;
        ASSERT_EQ(log.compare(0, expected.size(), expected), 0) << log;
        expected = log.substr(0, end + 2);
    }
    // After three rounds the expected text must be the whole log, so an extra line would show up
    // here.
    EXPECT_EQ(log, expected);
    EXPECT_EQ(poll(8, &log), 3);
    EXPECT_EQ(log, "") << "each pad opens once";

    // Capacity 2 lists two and holds no slot for the third, which the larger poll opened.
    EXPECT_EQ(poll(2), 2);
    EXPECT_NE(lumo_pad_slot_find(static_cast<uint32_t>(b)), nullptr);
    EXPECT_EQ(lumo_pad_slot_find(static_cast<uint32_t>(c)), nullptr);
    // Zero capacity or a null array returns 0 like a poll without pads, but it must leave the open
    // slots alone.
    EXPECT_EQ(poll(0), 0);
    EXPECT_EQ(lumo_pads_poll(nullptr, 8, 0), 0);
    EXPECT_NE(lumo_pad_slot_find(static_cast<uint32_t>(b)), nullptr)
        << "a refused poll changes nothing";

    // An unplugged pad's slot closes on the next poll; none left closes every slot.
    unplug(0);
    EXPECT_EQ(poll(8), 2);
    EXPECT_EQ(lumo_pad_slot_find(static_cast<uint32_t>(a)), nullptr);
    // With the first pad gone, the second moves to the front of the list but keeps its id.
    EXPECT_EQ(infos_[0].instance_id, static_cast<uint32_t>(b));
    unplug(0);
    unplug(0);
    EXPECT_EQ(poll(8), 0);
    EXPECT_EQ(lumo_pad_slot_find(static_cast<uint32_t>(b)), nullptr);
    EXPECT_EQ(lumo_pad_slot_find(static_cast<uint32_t>(c)), nullptr);
}

TEST_F(LumoPads, IdleAndButtons) {
    const int id = plug("Pad");
    const uint32_t pad = static_cast<uint32_t>(id);
    EXPECT_EQ(lumo_pad_idle(pad), 1) << "a pad without a slot counts as idle";
    EXPECT_EQ(lumo_pad_buttons(pad), 0u);
    ASSERT_EQ(poll(8), 1);
    EXPECT_EQ(lumo_pad_idle(pad), 1);

    struct Case {
        int axis, value, idle;
    };
    // Sticks count as moved from 8000 on either side of the middle, so 7999 is still idle and
    // -8000 is not. A trigger rests at -32768, which would be a full push on a stick.
    for (const Case& c : {Case{0, 7999, 1}, Case{0, 8000, 0}, Case{1, -7999, 1}, Case{1, -8000, 0},
                          Case{3, 32767, 0}, Case{5, -32768, 1}, Case{5, 32767, 0}}) {
        axis(0, c.axis, c.value);
        EXPECT_EQ(lumo_pad_idle(pad), c.idle) << c.axis << " " << c.value;
        // Puts the axis back to its own rest position, or the next case would still see it moved.
        axis(0, c.axis, c.axis >= 4 ? -32768 : 0);
    }
    EXPECT_EQ(lumo_pad_idle(pad), 1);

    for (const int b : {0, 11, 14})
        button(0, b, true);
    // A pressed button sets the bit of its number, so 0, 11 and 14 together give 0x4801.
    EXPECT_EQ(lumo_pad_buttons(pad), (1u << 0) | (1u << 11) | (1u << 14));
    EXPECT_EQ(lumo_pad_idle(pad), 0);
    button(0, 11, false);
    EXPECT_EQ(lumo_pad_buttons(pad), (1u << 0) | (1u << 14));
    button(0, 0, false);
    button(0, 14, false);
    EXPECT_EQ(lumo_pad_idle(pad), 1);
    EXPECT_EQ(lumo_pad_buttons(pad + 1), 0u);

    lumo_pads_close_all();
    EXPECT_EQ(lumo_pad_slot_find(pad), nullptr);
    // The pad is still attached and its button is really down, so the zero below comes from the
    // missing slot alone.
    button(0, 0, true);
    EXPECT_EQ(lumo_pad_buttons(pad), 0u) << "closed";
    EXPECT_EQ(lumo_pad_idle(pad), 1);
}
