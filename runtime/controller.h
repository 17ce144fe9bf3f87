// Controller ports: the pads as the host set them, the $4016/$4017 serial reads and the
// auto-joypad words at $4218-$421F.
#pragma once

#include "runtime/types.h"

struct Machine;
struct StateStream;

struct JoyPorts {
    u16 seat_pads[8];
    u16 auto_words[4]; // $4218/9, $421A/B, $421C/D, $421E/F
    u8 select[2];      // WRIO bit 6 (port 1), bit 7 (port 2)
    u8 auto_valid;
    u8 seat_present[8];
    u8 multitap[2]; // kept across resets
};

extern JoyPorts g_joy;

void joy_set_buttons(u32 seat, u16 buttons);
void joy_set_multitap(u32 port, bool on);
bool joy_multitap_on(u32 port);
u32 joy_seat_count(); // 2, 5 or 8
void joy_set_wrio(Machine* m, u8 value);
u8 joy_wrio_bits();
void joy_latch(Machine* m, u8 value);
u8 joy_serial_read(Machine* m, u32 port);
void joy_auto_read(Machine* m);
u8 joy_read_reg(Machine* m, u16 address);
// The word with its bits reversed (the order the pad shifts them out); the high byte when
// the address is odd.
u8 joy_bit_reverse16(u16 word, u32 address);
void joy_reset();
void joy_sync_state(StateStream* stream);
