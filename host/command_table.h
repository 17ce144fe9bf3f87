// One id space for the controller buttons and the host's commands, named by the rows that
// config.ini's [KeyMap] and [GamepadMap] bind, and the keys each command has by default.
#pragma once

#include "runtime/types.h"

// A packed key: the keycode's low nine bits, 0x200 for keys of the scancode class, and the
// modifiers that must be held.
constexpr u16 kPackScancode = 0x200;
constexpr u16 kPackAlt = 0x400;
constexpr u16 kPackShift = 0x800;
constexpr u16 kPackCtrl = 0x1000;

constexpr int kCommandCount = 156; // ids 0..155

constexpr u16 kCmdLoadFirst = 25;
constexpr u16 kCmdSaveLast = 64;
constexpr u16 kCmdVolumeUp = 75;
constexpr u16 kCmdVolumeDown = 76;
constexpr u16 kCmdSaveStateMenu = 77;
constexpr u16 kCmdRewind = 78;
constexpr u16 kCmdOpenLauncher = 80;

struct HotkeyRow {
    const char* name;
    u16 first;
    u16 count;
};

constexpr int kHotkeyRowCount = 30;
// In matching order; row 0 is `Null` (command 0 for every entry), rows 1..8 the players'
// controller rows `Controls` to `ControlsP8`.
extern const HotkeyRow kHotkeyRows[kHotkeyRowCount];

// The row of that name, without regard to case; -1 for none.
int hotkey_row_find(const char* name);

// The built-in default packed key of a command (0: none).  The title's key variant and its
// in-game launcher change a few before settings are read.
u16 hotkey_default_key(int command);
void hotkey_set_default_key(int command, u16 packed_key);
