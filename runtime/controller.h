// Controller ports: two ports, each with a pad or a four-pad multitap (up to eight seats),
// read serially through $4016/$4017 after a latch or as the auto-joypad words $4218-$421F.
// WRIO bits 6 and 7 choose the multitap halves.
#pragma once

#include "runtime/types.h"

#include <cstddef>

struct Machine;
struct StateStream;

// bit 0 B, 1 Y, 2 Select, 3 Start, 4 Up, 5 Down, 6 Left, 7 Right, 8 A, 9 X, 10 L, 11 R.
using PadButtons = u16;

// Laid out as its 58-byte save-state form.
struct ControllerPorts {
    u16 seat_pads[8];      // as the host set them
    u8 seat_present[8];    // the bit a multitap reports after the 16 data bits
    u8 multitap[2];        // kept across resets
    u8 select[2];          // port 1 = WRIO bit 6, port 2 = WRIO bit 7
    u16 latched[8];        // captured by the last latch or auto-joypad read
    u8 serial_count[2][2]; // per port: [0] plain pad or select 1, [1] multitap with select 0
    u16 auto_words[4];     // $4218/9, $421A/B, $421C/D, $421E/F
    u8 auto_valid;
    u8 reserved;
};
static_assert(sizeof(ControllerPorts) == 58);
static_assert(offsetof(ControllerPorts, latched) == 28 &&
              offsetof(ControllerPorts, serial_count) == 44 &&
              offsetof(ControllerPorts, auto_words) == 48 &&
              offsetof(ControllerPorts, auto_valid) == 56);

extern ControllerPorts g_controller_ports;

void joy_set_buttons(u32 seat, PadButtons buttons);
void joy_set_multitap(u32 port, bool on);
bool joy_multitap_on(u32 port);
u32 joy_seat_count(); // 2, 5 or 8
void joy_set_wrio(Machine* m, u8 value);
u8 joy_wrio_bits();
void joy_latch(Machine* m, u8 value);
u8 joy_serial_read(Machine* m, u32 port);
// One data bit of a port's line at a shift count, and the seat a line carries (-1: none).
u8 joy_serial_bit(Machine* m, u32 port, u32 line, u8 count);
i32 joy_serial_source(u32 port, u32 line);
void joy_auto_read(Machine* m);
u8 joy_read_reg(Machine* m, u16 address);
// The word with its bits reversed (the order a pad shifts them out); the high byte when the
// address is odd.
u8 joy_bit_reverse16(u16 word, u32 address);
void joy_reset();
void joy_sync_state(StateStream* stream);
