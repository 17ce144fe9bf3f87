#include "runtime/controller.h"

#include "runtime/bus.h"
#include "runtime/save_state.h"

JoyPorts g_joy;

namespace {
u16 reverse16(u16 w) {
    w = u16((w & 0x5555) << 1 | (w >> 1 & 0x5555));
    w = u16((w & 0x3333) << 2 | (w >> 2 & 0x3333));
    w = u16((w & 0x0F0F) << 4 | (w >> 4 & 0x0F0F));
    return u16(w << 8 | w >> 8);
}
} // namespace

void joy_set_buttons(u32 seat, u16 buttons) {
    if (seat < 8) g_joy.seat_pads[seat] = buttons & 0x0FFF;
}

u32 joy_seat_count() { return 2 + 3 * g_joy.multitap[0] + 3 * g_joy.multitap[1]; }

void joy_set_multitap(u32 port, bool on) {
    if (port > 1 || g_joy.multitap[port] == u8(on)) return;
    g_joy.multitap[port] = on;
    for (u32 seat = 0; seat < joy_seat_count(); ++seat)
        g_joy.seat_present[seat] = 1;
}

bool joy_multitap_on(u32 port) { return port <= 1 && g_joy.multitap[port]; }

void joy_set_wrio(Machine*, u8 value) {
    g_joy.select[0] = (value >> 6) & 1;
    g_joy.select[1] = (value >> 7) & 1;
}

u8 joy_wrio_bits() { return u8((g_joy.select[0] ? 0x40 : 0) | (g_joy.select[1] ? 0x80 : 0)); }

void joy_latch(Machine* m, u8 value) {
    const u8 line = value & 1;
    if (line) {
        m->latched_pad1 = g_joy.seat_pads[0];
        m->latched_pad2 = g_joy.seat_pads[1];
        m->serial_shift1 = m->serial_shift2 = 0;
    }
    m->joypad_latch_line = line;
}

// Plain pads shift out B first; past the 16 data bits the line reads 1.
u8 joy_serial_read(Machine* m, u32 port) {
    u8& count = port == 0 ? m->serial_shift1 : m->serial_shift2;
    const u16 word = port == 0 ? m->latched_pad1 : m->latched_pad2;
    if (m->joypad_latch_line) return word & 1;
    const u8 bit = count < 16 ? (word >> count) & 1 : 1;
    if (count < 16) ++count;
    return bit;
}

void joy_auto_read(Machine* m) {
    m->latched_pad1 = g_joy.seat_pads[0];
    m->latched_pad2 = g_joy.seat_pads[1];
    g_joy.auto_words[0] = reverse16(m->latched_pad1);
    g_joy.auto_words[1] = reverse16(m->latched_pad2);
    g_joy.auto_words[2] = g_joy.auto_words[3] = 0;
    g_joy.auto_valid = 1;
}

u8 joy_bit_reverse16(u16 word, u32 address) {
    const u16 r = reverse16(word);
    return (address & 1) ? u8(r >> 8) : u8(r);
}

u8 joy_read_reg(Machine*, u16 address) {
    const u16 word = g_joy.auto_words[((address - 0x4218) >> 1) & 3];
    return (address & 1) ? u8(word >> 8) : u8(word);
}

void joy_reset() {
    const JoyPorts kept = g_joy;
    g_joy = JoyPorts{};
    g_joy.multitap[0] = kept.multitap[0];
    g_joy.multitap[1] = kept.multitap[1];
    for (u32 seat = 0; seat < joy_seat_count(); ++seat)
        g_joy.seat_present[seat] = 1;
}

void joy_sync_state(StateStream* s) {
    state_bytes(s, g_joy.auto_words, sizeof g_joy.auto_words);
    state_bytes(s, g_joy.select, sizeof g_joy.select);
    state_value(s, g_joy.auto_valid);
}
