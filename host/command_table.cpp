/*
 * Keeps the table that maps row names to ranges of command ids, and the default key for each id.
 * The rows are fixed, while the default keys can be replaced through hotkey_set_default_key, which
 * has to happen before bindings are built from them. An id without a default holds 0.
 */
#include "host/command_table.h"

#include "services/text.h"

#include <array>

namespace {
// Scancodes of the keys the defaults name.
enum : u16 {
    kScF1 = 58,
    kScRight = 79,
    kScLeft = 80,
    kScDown = 81,
    kScUp = 82,
    kScKeypadMinus = 86,
    kScKeypadPlus = 87,
    kScRightShift = 229,
};

constexpr u16 sc(u16 scancode) { return kPackScancode | scancode; }
// The cast through unsigned char keeps a negative char from setting the modifier bits.
constexpr u16 ch(char c) { return static_cast<u16>(static_cast<unsigned char>(c)); }

constexpr std::array<u16, kCommandCount> make_defaults() {
    std::array<u16, kCommandCount> keys{};
    const u16 controls[12] = {sc(kScUp),         sc(kScDown), sc(kScLeft), sc(kScRight),
                              sc(kScRightShift), ch('\r'),    ch('x'),     ch('z'),
                              ch('s'),           ch('a'),     ch('c'),     ch('v')};
    for (int i = 0; i < 12; ++i)
        keys[1 + i] = controls[i];
    for (int i = 0; i < 10; ++i) {
        // For i = 3 this gives F4, 0x200 | 61 = 0x23D, to command 28, and the next line gives
        // Shift+F4, 0xA3D, to command 48.
        keys[kCmdLoadFirst + i] = sc(static_cast<u16>(kScF1 + i));
        keys[45 + i] = kPackShift | sc(static_cast<u16>(kScF1 + i));
    }
    keys[65] = kPackAlt | ch('\r');
    keys[66] = kPackCtrl | ch('r');
    keys[67] = kPackShift | ch('p');
    keys[68] = ch('p');
    keys[69] = ch('\t');
    keys[72] = ch('f');
    keys[73] = ch('r');
    keys[74] = kPackAlt | ch('w');
    keys[kCmdVolumeUp] = sc(kScKeypadPlus);
    keys[kCmdVolumeDown] = sc(kScKeypadMinus);
    keys[kCmdSaveStateMenu] = sc(kScF1 + 10); // F11
    keys[kCmdRewind] = sc(kScF1 + 11);        // F12
    return keys;
}

std::array<u16, kCommandCount> g_default_keys = make_defaults();
} // namespace

// Apart from Null, a row owns the ids first to first + count - 1, so Save covers 45 to 64. These
// ranges must not overlap, and the last has to end below kCommandCount.
const HotkeyRow kHotkeyRows[kHotkeyRowCount] = {
    {"Null", 0, 65535},
    {"Controls", 1, 12},
    {"ControlsP2", 13, 12},
    {"ControlsP3", 81, 12},
    {"ControlsP4", 93, 12},
    {"ControlsP5", 105, 12},
    {"ControlsP6", 117, 12},
    {"ControlsP7", 129, 12},
    {"ControlsP8", 141, 12},
    {"Load", 25, 20},
    {"Save", 45, 20},
    {"Fullscreen", 65, 1},
    {"Reset", 66, 1},
    {"Pause", 67, 1},
    {"PauseDimmed", 68, 1},
    {"Turbo", 69, 1},
    {"WindowBigger", 70, 1},
    {"WindowSmaller", 71, 1},
    {"VolumeUp", 75, 1},
    {"VolumeDown", 76, 1},
    {"DisplayPerf", 72, 1},
    {"ToggleRenderer", 73, 1},
    {"ToggleWidescreen", 74, 1},
    {"SaveStateMenu", 77, 1},
    {"Rewind", 78, 1},
    {"Screenshot", 79, 1},
    {"OpenLauncher", 80, 1},
    {"ToggleVSync", 153, 1},
    {"ToggleFrameBlend", 154, 1},
    {"ToggleRunAhead", 155, 1},
};

int hotkey_row_find(const char* name) {
    for (int i = 0; i < kHotkeyRowCount; ++i)
        if (text_equal_nocase(name, kHotkeyRows[i].name)) return i;
    return -1;
}

// An id outside the table reads as 0, the same as a command with no key.
u16 hotkey_default_key(int command) {
    return command >= 0 && command < kCommandCount ? g_default_keys[command] : 0;
}

void hotkey_set_default_key(int command, u16 packed_key) {
    if (command >= 0 && command < kCommandCount) g_default_keys[command] = packed_key;
}
