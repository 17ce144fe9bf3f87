/*
 * Turns the host's button words into what the two controller ports return, either bit by bit or as
 * finished words. joy_latch and joy_auto_read both go through capture, which freezes the buttons
 * and restarts the shift counts; joy_serial_read then walks the frozen words by those counts.
 * joy_serial_source decides which seat a port's line carries, from the multitap and select bytes.
 * The state lives in g_controller_ports, with the first two latched words and the plain-pad counts
 * mirrored in Machine.
 */
#include "runtime/controller.h"

#include "runtime/bus.h"
#include "runtime/save_state.h"

#include <cstring>

ControllerPorts g_controller_ports;

namespace {

bool any_multitap() { return g_controller_ports.multitap[0] || g_controller_ports.multitap[1]; }

// Swaps neighbouring bits, then pairs, nibbles and bytes: 0x0001 becomes 0x0002, 0x0008, 0x0080
// and finally 0x8000, so B lands in the top bit.
u16 reverse16(u16 w) {
    w = u16((w & 0x5555) << 1 | (w >> 1 & 0x5555));
    w = u16((w & 0x3333) << 2 | (w >> 2 & 0x3333));
    w = u16((w & 0x0F0F) << 4 | (w >> 4 & 0x0F0F));
    return u16(w << 8 | w >> 8);
}

void mark_seats_present() {
    for (u32 seat = 0; seat < joy_seat_count(); ++seat)
        g_controller_ports.seat_present[seat] = 1;
}

// The shift count a port's reads use: a multitap's two halves count apart.
u8& serial_count(u32 port) {
    ControllerPorts& p = g_controller_ports;
    return p.serial_count[port][p.multitap[port] && !p.select[port] ? 1 : 0];
}

// Latch and auto-joypad read both start from this.
void capture(Machine* m) {
    ControllerPorts& p = g_controller_ports;
    // With plain pads the Machine's words replace seats 0 and 1; with a multitap on either port
    // the words from joy_set_buttons stand.
    if (!any_multitap()) {
        p.seat_pads[0] = m->pad1 & 0x0FFF;
        p.seat_pads[1] = m->pad2 & 0x0FFF;
    }
    std::memcpy(p.latched, p.seat_pads, sizeof p.latched);
    m->latched_pad1 = p.latched[0];
    m->latched_pad2 = p.latched[1];
    std::memset(p.serial_count, 0, sizeof p.serial_count);
    m->serial_shift1 = m->serial_shift2 = 0;
}

} // namespace

void joy_set_buttons(u32 seat, PadButtons buttons) {
    if (seat < 8) g_controller_ports.seat_pads[seat] = buttons & 0x0FFF;
}

void joy_set_multitap(u32 port, bool on) {
    if (port > 1 || g_controller_ports.multitap[port] == u8(on)) return;
    g_controller_ports.multitap[port] = on;
    mark_seats_present();
}

bool joy_multitap_on(u32 port) { return port <= 1 && g_controller_ports.multitap[port]; }

u32 joy_seat_count() {
    return 2 + (g_controller_ports.multitap[0] ? 3 : 0) + (g_controller_ports.multitap[1] ? 3 : 0);
}

void joy_set_wrio(Machine*, u8 value) {
    g_controller_ports.select[0] = (value >> 6) & 1;
    g_controller_ports.select[1] = (value >> 7) & 1;
}

u8 joy_wrio_bits() {
    return u8((g_controller_ports.select[0] ? 0x40 : 0) |
              (g_controller_ports.select[1] ? 0x80 : 0));
}

void joy_latch(Machine* m, u8 value) {
    const u8 line = value & 1;
    // A write with the line high captures again, and so does the fall to 0, so the bits shifted
    // out are the buttons as of that fall. Writing 0 while the line is already 0 leaves the counts
    // running.
    if (line || line != m->joypad_latch_line) capture(m);
    m->joypad_latch_line = line;
}

i32 joy_serial_source(u32 port, u32 line) {
    const ControllerPorts& p = g_controller_ports;
    if (port >= 2 || line >= 2) return -1;
    if (p.multitap[port]) {
        const i32 half = i32(line) + (p.select[port] ? 0 : 2);
        if (port == 0) return half;
        return (p.multitap[0] ? 4 : 1) + half;
    }
    if (line == 1) return -1;
    return port == 1 && p.multitap[0] ? 4 : i32(port);
}

u8 joy_serial_bit(Machine* m, u32 port, u32 line, u8 count) {
    const ControllerPorts& p = g_controller_ports;
    const i32 seat = joy_serial_source(port, line);
    if (seat < 0) return 0;
    if (m->joypad_latch_line) {
        // While latched a pad shows B; a multitap shows its line number instead.
        if (p.multitap[port]) return u8(line);
        if (!any_multitap()) return (seat == 0 ? m->pad1 : m->pad2) & 1;
        return p.latched[seat] & 1;
    }
    if (count <= 15) return (p.latched[seat] >> count) & 1;
    if (count == 16 && p.multitap[port]) return p.seat_present[seat] ? 1 : 0;
    return 1;
}

u8 joy_serial_read(Machine* m, u32 port) {
    if (port > 1 || !m) return 1;
    u8& count = serial_count(port);
    const u8 value = u8(joy_serial_bit(m, port, 0, count) | joy_serial_bit(m, port, 1, count) << 1);
    if (!m->joypad_latch_line) {
        // Stops at 255, so a long run of reads cannot wrap to 0 and return the buttons again.
        if (count < 255) ++count;
        if (!g_controller_ports.multitap[port]) {
            u8& shift = port == 0 ? m->serial_shift1 : m->serial_shift2;
            if (shift < 16) ++shift;
        }
    }
    return value;
}

void joy_auto_read(Machine* m) {
    ControllerPorts& p = g_controller_ports;
    capture(m);
    for (u32 port = 0; port < 2; ++port) {
        for (u32 line = 0; line < 2; ++line) {
            const i32 seat = joy_serial_source(port, line);
            p.auto_words[line * 2 + port] = seat < 0 ? 0 : reverse16(p.latched[seat]);
        }
        // The 16 data bits count as already shifted out, so the next serial read gives the
        // presence bit of a multitap or 1 from a plain pad.
        serial_count(port) = 16;
    }
    m->serial_shift1 = m->serial_shift2 = 16;
    p.auto_valid = 1;
}

u8 joy_read_reg(Machine* m, u16 address) {
    const ControllerPorts& p = g_controller_ports;
    const u32 index = (address - 0x4218u) >> 1 & 3;
    // Without a multitap the registers follow the Machine's current pad words, not the captured
    // ones, and need no earlier auto-joypad read.
    if (!any_multitap()) {
        if (index >= 2) return 0;
        return joy_bit_reverse16(index == 0 ? m->pad1 : m->pad2, address);
    }
    if (!p.auto_valid) return 0;
    const u16 word = p.auto_words[index];
    return (address & 1) ? u8(word >> 8) : u8(word);
}

u8 joy_bit_reverse16(u16 word, u32 address) {
    const u16 r = reverse16(word);
    return (address & 1) ? u8(r >> 8) : u8(r);
}

void joy_reset() {
    ControllerPorts& p = g_controller_ports;
    const u8 port1 = p.multitap[0], port2 = p.multitap[1];
    p = ControllerPorts{};
    p.multitap[0] = port1;
    p.multitap[1] = port2;
    // Has to follow the restored multitap bytes, because the seat count is worked out from them.
    mark_seats_present();
}

void joy_sync_state(StateStream* s) {
    ControllerPorts block = g_controller_ports;
    state_scratch(s, &block, sizeof block);
    if (state_commits(s)) g_controller_ports = block;
}
